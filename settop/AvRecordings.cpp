/*
 * Stores the settop's recordings as numbered folders under the disk's av folder. list reads each
 * folder's section sizes and its own header, if it has one, and record turns an entry into the
 * 52-byte list record. A new recording is written into a hidden folder made by startIncoming.
 * commit then renames that folder to the next free number, and removeIncoming clears hidden
 * folders that were left behind. StoreAvRecording runs that sequence for sections held in memory,
 * and SeedDemoRecordings uses it to fill an empty disk with generated demo recordings.
 */
#include "settop/AvRecordings.h"

#include "settop/ByteOrder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace revazavu::sim {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view INCOMING_PREFIX = ".incoming-";
constexpr std::string_view HEADER_MAGIC = "RZFH";
constexpr size_t TITLE_BYTES = 30;
constexpr size_t OWN_HEADER_BYTES = 38;

// The whole name must be decimal digits. "0001" gives 1, while "12a", ".incoming-..." and numbers
// too large for 32 bits give nothing.
std::optional<uint32_t> FolderNumber(const fs::path& p) {
    const std::string name = p.filename().string();
    uint32_t n = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (ec != std::errc() || end != name.data() + name.size() || name.empty())
        return std::nullopt;
    return n;
}

std::string FolderName(uint32_t number) {
    char text[16];
    // The number is padded to four digits: 7 gives "0007", and 12345 stays "12345". FolderNumber
    // reads both back as the same number.
    std::snprintf(text, sizeof text, "%04u", number);
    return text;
}

void ReadOwnHeader(AvRecording& r) {
    // This title is kept when the header is shorter than 38 bytes or does not begin with the
    // magic; the duration then stays 0.
    r.title = "Recording " + std::to_string(r.number);
    std::ifstream in(AvRecordings::sectionPath(r.folder, AvSection::Header), std::ios::binary);
    std::array<char, OWN_HEADER_BYTES> head{};
    if (!in.read(head.data(), head.size()) ||
        std::string_view(head.data(), HEADER_MAGIC.size()) != HEADER_MAGIC)
        return;
    // strnlen stops at 30, so a title that fills all 30 bytes with no NUL is still read correctly.
    r.title.assign(head.data() + 4, strnlen(head.data() + 4, TITLE_BYTES));
    r.durationSeconds = GetBe32(reinterpret_cast<const uint8_t*>(head.data()) + 34);
}

bool WriteWhole(const fs::path& path, std::span<const uint8_t> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty section skips fwrite and leaves an empty file. The fclose result counts too, so a
    // buffered write that fails is reported.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A transport stream look-alike: 188-byte packets with the sync byte, a PID and a running
// continuity counter, so a copy that shifts or drops bytes shows.
std::vector<uint8_t> DemoStream(size_t length, uint16_t pid) {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i) {
        const size_t packet = i / 188;
        const size_t at = i % 188;
        // Filler bytes are (packet*7 + offset*13) mod 256. Bytes 0-3 of each 188-byte packet are
        // then overwritten: with i = 190, the packet is 1 and the offset 2, so that byte is the
        // PID's low byte. Byte 3 of packet 17 is 0x11.
        uint8_t b = static_cast<uint8_t>(packet * 7 + at * 13);
        if (at == 0)
            b = 0x47;
        else if (at == 1)
            b = static_cast<uint8_t>(pid >> 8);
        else if (at == 2)
            b = static_cast<uint8_t>(pid);
        else if (at == 3)
            b = static_cast<uint8_t>(0x10 | (packet & 0x0F));
        out[i] = b;
    }
    return out;
}

} // namespace

AvRecordings::AvRecordings(fs::path diskRoot) : m_root(std::move(diskRoot)) {}

fs::path AvRecordings::sectionPath(const fs::path& folder, AvSection s) {
    // Indexes by the enum value, so AvSection::Capmt names "capmt".
    return folder / AV_SECTION_FILES[static_cast<size_t>(s)];
}

std::vector<AvRecording> AvRecordings::list() const {
    std::vector<AvRecording> out;
    std::error_code ec;
    // An error while reading the folder ends the loop, and the list holds what was found up to
    // then.
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        std::optional<uint32_t> number = FolderNumber(it->path());
        // Hidden incoming folders and other names that are not numbers are skipped, and so are
        // entries that are not folders.
        if (!number || !it->is_directory(typeEc))
            continue;
        AvRecording r;
        r.folder = it->path();
        r.number = *number;
        for (size_t s = 0; s < AV_SECTION_FILES.size(); ++s) {
            std::error_code sizeEc;
            uint64_t size = fs::file_size(sectionPath(r.folder, AvSection(s)), sizeEc);
            // A section file that is missing counts as 0 bytes.
            r.sectionBytes[s] = sizeEc ? 0 : size;
        }
        out.push_back(std::move(r));
    }
    // Headers are read after sorting, so list position 0 is the lowest number.
    std::sort(out.begin(), out.end(),
              [](const AvRecording& a, const AvRecording& b) { return a.number < b.number; });
    for (AvRecording& r : out)
        ReadOwnHeader(r);
    return out;
}

std::array<uint8_t, AV_RECORD_BYTES> AvRecordings::record(const AvRecording& r, uint32_t index) {
    std::array<uint8_t, AV_RECORD_BYTES> out{};
    // Size in 512-byte blocks, rounded up: 1024 + 188 + 1572864 = 1574076 bytes gives 3075 blocks.
    uint64_t total = r.sectionBytes[0] + r.sectionBytes[1] + r.sectionBytes[2];
    // Layout: 0 is the position plus 1 as BE16, 2 is the title in 30 bytes zero-padded, 32 the
    // number, 36 the duration, 40 the block count, and bytes 44-51 stay zero.
    PutBe16(out.data(), static_cast<uint16_t>(index + 1));
    std::memcpy(out.data() + 2, r.title.data(), std::min(r.title.size(), TITLE_BYTES));
    PutBe32(out.data() + 32, r.number);
    PutBe32(out.data() + 36, r.durationSeconds);
    PutBe32(out.data() + 40,
            static_cast<uint32_t>(std::min<uint64_t>((total + 511) / 512, UINT32_MAX)));
    return out;
}

std::optional<fs::path> AvRecordings::startIncoming(std::string* error) {
    std::error_code ec;
    fs::create_directories(folder(), ec);
    // The process id and a per-object serial keep two processes, or two calls, from choosing the
    // same folder.
    fs::path dir = folder() / (std::string(INCOMING_PREFIX) + std::to_string(::getpid()) + "-" +
                               std::to_string(++m_serial));
    fs::create_directory(dir, ec);
    // Only the last call's error is checked here: a failure of create_directories surfaces as a
    // failure of create_directory.
    if (ec) {
        if (error)
            *error = "cannot create " + dir.string() + ": " + ec.message();
        return std::nullopt;
    }
    return dir;
}

std::optional<fs::path> AvRecordings::commit(const fs::path& incoming, std::string* error) {
    // The next number is the highest present plus 1, starting at 1. With 0001 and 0003 present,
    // the new folder is 0004, and gaps are never filled.
    uint32_t next = 1;
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
        if (std::optional<uint32_t> number = FolderNumber(it->path()))
            next = std::max(next, *number + 1);
    fs::path target = folder() / FolderName(next);
    // One rename moves the whole folder, so a listing finds either no folder under that number or
    // the complete recording.
    fs::rename(incoming, target, ec);
    if (ec) {
        if (error)
            *error = "cannot store " + target.string() + ": " + ec.message();
        return std::nullopt;
    }
    return target;
}

void AvRecordings::removeIncoming() const {
    std::error_code ec;
    std::vector<fs::path> doomed;
    // Paths are gathered first and removed afterwards, so the folder is not changed while it is
    // being iterated. Every name with the prefix goes, whichever process made it.
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(INCOMING_PREFIX))
            doomed.push_back(it->path());
    for (const fs::path& p : doomed) {
        std::error_code ignored;
        fs::remove_all(p, ignored);
    }
}

std::vector<uint8_t> AvHeaderSection(const std::string& title, uint32_t durationSeconds,
                                     size_t length) {
    // The section is never shorter than 38 bytes, and all bytes past the duration are zeros. A
    // title longer than 30 characters is cut.
    std::vector<uint8_t> out(std::max(length, OWN_HEADER_BYTES));
    std::memcpy(out.data(), HEADER_MAGIC.data(), HEADER_MAGIC.size());
    std::memcpy(out.data() + 4, title.data(), std::min(title.size(), TITLE_BYTES));
    PutBe32(out.data() + 34, durationSeconds);
    return out;
}

std::optional<fs::path> StoreAvRecording(const fs::path& diskRoot, std::span<const uint8_t> header,
                                         std::span<const uint8_t> capmt,
                                         std::span<const uint8_t> stream) {
    AvRecordings store(diskRoot);
    std::optional<fs::path> incoming = store.startIncoming(nullptr);
    if (!incoming)
        return std::nullopt;
    // The order header, capmt, stream matches AvSection 0, 1 and 2, so AvSection(s) names each
    // file.
    const std::array<std::span<const uint8_t>, 3> sections = {header, capmt, stream};
    for (size_t s = 0; s < sections.size(); ++s) {
        if (!WriteWhole(AvRecordings::sectionPath(*incoming, AvSection(s)), sections[s])) {
            std::error_code ignored;
            // A section that cannot be written takes the whole hidden folder with it, so no
            // partial recording is committed.
            fs::remove_all(*incoming, ignored);
            return std::nullopt;
        }
    }
    return store.commit(*incoming, nullptr);
}

bool SeedDemoRecordings(const fs::path& diskRoot, std::string* error) {
    AvRecordings store(diskRoot);
    // Any listed recording means the disk is left as it is.
    if (!store.list().empty())
        return true;
    struct Demo {
        const char* title;
        uint32_t seconds;
        size_t headerBytes;
        size_t capmtBytes;
        size_t streamBytes;
    };
    static constexpr std::array<Demo, 3> DEMOS = {{
        {"Harbour at dawn", 95, 1024, 188, 1536 * 1024},
        {"Evening news", 1800, 2048, 0, 6 * 1024 * 1024 + 4000},
        {"Mountain railway", 3725, 4096, 376, 12 * 1024 * 1024 + 188},
    }};
    uint16_t pid = 0x100;
    // Each demo gets its own stream PID, counting up from 0x100, and all of them share 0x20 for
    // the capmt. If one demo fails, the demos already stored stay on the disk.
    for (const Demo& d : DEMOS) {
        std::vector<uint8_t> capmt = DemoStream(d.capmtBytes, 0x20);
        if (!StoreAvRecording(diskRoot, AvHeaderSection(d.title, d.seconds, d.headerBytes), capmt,
                              DemoStream(d.streamBytes, pid++))) {
            if (error)
                *error = "cannot write the demo recordings under " + store.folder().string();
            return false;
        }
    }
    return true;
}

} // namespace revazavu::sim
