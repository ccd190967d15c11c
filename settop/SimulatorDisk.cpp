/*
 * Keeps received files in a folder tree and works out every figure from a fresh scan. A transfer
 * first gets a hidden incoming name from incomingPath. Then store writes the sidecar beside it and
 * renames the sidecar and the data into the list folder, under a cleaned name that no other file
 * uses. For firmware and the database it also clears out the older files. One mutex per disk keeps
 * the scans, the naming and the moves apart; the private scanners take no lock and rely on their
 * callers holding it, while sidecar reads without it.
 */
#include "settop/SimulatorDisk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace revazavu::sim {
namespace fs = std::filesystem;
namespace {

// Room for the " (n)" of a repeated name and the ".meta" of the sidecar within NAME_MAX.
inline constexpr size_t MAX_STORED_NAME = 240;
// Files whose names start with this prefix are transfers under way: usedBytes skips them,
// RemoveAllBut keeps them and prepare deletes them, which covers both the .part file and its
// .part.meta.
inline constexpr std::string_view INCOMING_PREFIX = ".incoming-";

// Together with fav1..fav8 and album1..album8, these make up the 22 folders that prepare creates.
static constexpr std::array<std::string_view, 6> SINGLE_FOLDERS = {
    "background", "firmware", "database", "clips", "dvd", "demo"};

// Hidden means a leading dot, which covers every sidecar and every incoming file, so listings and
// counts see only stored files.
bool IsHidden(const fs::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

// Header names come from the other side of the cable: keep them inside their folder and
// out of the hidden names the settop uses for itself.
std::string SafeName(std::string_view headerName, std::string_view fallback) {
    // Each control byte, DEL and '/' becomes '_', so "a/b\n.mp3" is stored as "a_b_.mp3". A name
    // is cut to MAX_STORED_NAME bytes, empty input gives the fallback, and a leading dot becomes
    // '_', so ".." turns into "_.".
    std::string name;
    for (char c : headerName) {
        auto u = static_cast<unsigned char>(c);
        name += (u < 0x20 || u == 0x7F || c == '/') ? '_' : c;
    }
    if (name.size() > MAX_STORED_NAME)
        name.resize(MAX_STORED_NAME);
    if (name.empty())
        return std::string(fallback);
    if (name[0] == '.')
        name[0] = '_';
    return name;
}

// For "fav1/song.mp3" this gives "fav1/.song.mp3.meta".
fs::path SidecarOf(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".meta");
}

// A name counts as taken when either the file or its sidecar exists; symlink_status makes a link
// count even when it points nowhere.
bool Taken(const fs::path& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file, ec)) ||
           fs::exists(fs::symlink_status(SidecarOf(file), ec));
}

// "name.mp3", "name (2).mp3", "name (3).mp3", ...
fs::path FreeNameIn(const fs::path& folder, const std::string& name) {
    // Tries n = 2, 3, ... until neither the file nor its sidecar exists: when "song.mp3" is taken,
    // the result is "song (2).mp3". The base is shortened by the suffix length so the result stays
    // within MAX_STORED_NAME.
    fs::path candidate = folder / name;
    for (unsigned n = 2; Taken(candidate); ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        std::string base = name.substr(0, MAX_STORED_NAME - suffix.size());
        size_t dot = base.rfind('.');
        // With no dot, or only a leading one, the suffix goes at the end: "README" becomes "README
        // (2)".
        if (dot == 0 || dot == std::string::npos)
            dot = base.size();
        candidate = folder / (base.substr(0, dot) + suffix + base.substr(dot));
    }
    return candidate;
}

// Everything in `folder` but `keep` and its sidecar (transfers under way stay too).
void RemoveAllBut(const fs::path& folder, const fs::path& keep) {
    // All paths are collected before any is removed, so the directory iteration never runs over
    // entries being deleted. Removal errors are ignored, and fs::remove leaves a non-empty
    // directory in place.
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p != keep && p != SidecarOf(keep) &&
            !p.filename().string().starts_with(INCOMING_PREFIX))
            doomed.push_back(p);
    }
    for (const fs::path& p : doomed) {
        std::error_code ignored;
        fs::remove(p, ignored);
    }
}

// True only when every byte was written and the close succeeded; an empty span gives an empty
// file.
bool WriteWhole(const fs::path& path, std::span<const uint8_t> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0) && ok;
}

} // namespace

// Touches no file; prepare must run before the disk is used.
SimulatorDisk::SimulatorDisk(std::string root, uint32_t capacityMb, uint32_t initialFreeMb)
    : m_root(std::move(root)), m_capacityMb(capacityMb), m_initialFreeMb(initialFreeMb) {}

bool SimulatorDisk::prepare(std::string* error) {
    // Stops at the first folder that fails and keeps the ones made before it. A folder that
    // already exists is fine, while a plain file of that name fails the is_directory check.
    std::lock_guard lock(m_mutex);
    std::vector<std::string> folders;
    for (uint32_t i = 1; i <= LIST_COUNT; ++i) {
        folders.push_back("fav" + std::to_string(i));
        folders.push_back("album" + std::to_string(i));
    }
    folders.insert(folders.end(), SINGLE_FOLDERS.begin(), SINGLE_FOLDERS.end());
    for (const std::string& folder : folders) {
        fs::path dir = fs::path(m_root) / folder;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir, ec)) {
            if (error)
                *error = "cannot create the disk folder " + dir.string() + ": " +
                         (ec ? ec.message() : std::string("not a directory"));
            return false;
        }
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().starts_with(INCOMING_PREFIX)) {
                std::error_code ignored;
                fs::remove(it->path(), ignored);
            }
        }
    }
    return true;
}

std::string SimulatorDisk::folderOf(ContentKind kind, uint32_t listIndex) const {
    // listIndex counts from zero: 0 gives "fav1" and "album1". Kinds without lists ignore it.
    std::string n = std::to_string(listIndex + 1);
    switch (kind) {
    case ContentKind::Song:
        return "fav" + n;
    case ContentKind::Photo:
        return "album" + n;
    case ContentKind::Background:
        return "background";
    case ContentKind::Program:
        return "firmware";
    case ContentKind::Database:
        return "database";
    case ContentKind::Clip:
        return "clips";
    case ContentKind::Dvd:
        return "dvd";
    case ContentKind::Demo:
        return "demo";
    }
    // Reached only by a kind value outside the enumerators.
    return "clips";
}

uint64_t SimulatorDisk::usedBytes() const {
    // Callers hold m_mutex. Sidecars count towards the used bytes but incoming files do not, so
    // space is charged only once a transfer is stored.
    uint64_t used = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeEc;
        if (!it->is_regular_file(sizeEc) ||
            it->path().filename().string().starts_with(INCOMING_PREFIX))
            continue;
        uint64_t size = it->file_size(sizeEc);
        if (!sizeEc)
            used += size;
    }
    return used;
}

uint64_t SimulatorDisk::freeBytes() const {
    std::lock_guard lock(m_mutex);
    // The configured free space minus what the folder holds, never below zero: with 30000 MiB free
    // and a 5 MiB song plus its 1,024-byte sidecar, 31,452,036,096 bytes remain.
    uint64_t initial = uint64_t(m_initialFreeMb) * MIB;
    uint64_t used = usedBytes();
    return used >= initial ? 0 : initial - used;
}

uint32_t SimulatorDisk::countIn(const std::string& folder) const {
    // Callers hold m_mutex. Counts only visible regular files directly in the folder, not those in
    // subfolders.
    uint32_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(m_root) / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && !IsHidden(it->path()))
            ++count;
    }
    return count;
}

DiskFigures SimulatorDisk::figures() const {
    DiskFigures f;
    f.capacityMb = m_capacityMb;
    // freeBytes takes m_mutex itself, so it runs before the lock below; std::mutex is not
    // recursive, and locking first would deadlock. The division rounds down: 31,452,036,096 free
    // bytes are reported as 29994.
    f.freeMb = static_cast<uint32_t>(freeBytes() / MIB);
    std::lock_guard lock(m_mutex);
    for (uint32_t i = 0; i < LIST_COUNT; ++i) {
        // Counts are clamped to 0xFFFF so they fit the 16-bit fields.
        f.songs[i] = static_cast<uint16_t>(
            std::min<uint32_t>(countIn(folderOf(ContentKind::Song, i)), 0xFFFF));
        f.pictures[i] = static_cast<uint16_t>(
            std::min<uint32_t>(countIn(folderOf(ContentKind::Photo, i)), 0xFFFF));
    }
    return f;
}

uint32_t SimulatorDisk::entries(ContentKind kind, uint32_t listIndex) const {
    // Only song and photo lists 0..7 have entries; any other kind or index answers 0 without a
    // scan.
    if ((kind != ContentKind::Song && kind != ContentKind::Photo) || listIndex >= LIST_COUNT)
        return 0;
    std::lock_guard lock(m_mutex);
    return countIn(folderOf(kind, listIndex));
}

std::string SimulatorDisk::incomingPath(ContentKind kind, uint32_t listIndex) {
    std::lock_guard lock(m_mutex);
    // The pid and a per-disk serial, taken under the lock, keep names apart, as in
    // ".incoming-4242-7.part".
    std::string name = std::string(INCOMING_PREFIX) + std::to_string(getpid()) + "-" +
                       std::to_string(++m_incomingSerial) + ".part";
    return (fs::path(m_root) / folderOf(kind, listIndex) / name).string();
}

std::optional<std::string> SimulatorDisk::store(const std::string& incoming, ContentKind kind,
                                                uint32_t listIndex, std::string_view headerName,
                                                std::span<const uint8_t> sidecar,
                                                std::string* error) {
    std::lock_guard lock(m_mutex);
    std::string folder = folderOf(kind, listIndex);
    fs::path dir = fs::path(m_root) / folder;
    std::error_code ec;
    fs::path target;
    // Song, photo and clip names come from the header and get a free variant. Background, DVD and
    // demo take fixed names that the rename overwrites. Firmware and the database keep the header
    // name and replace a file of the same name.
    switch (kind) {
    case ContentKind::Song:
        target = FreeNameIn(dir, SafeName(headerName, "song.mp3"));
        break;
    case ContentKind::Photo:
        target = FreeNameIn(dir, SafeName(headerName, "photo.pta"));
        break;
    case ContentKind::Clip:
        target = FreeNameIn(dir, SafeName(headerName, "clip.mpg"));
        break;
    case ContentKind::Background:
        target = dir / ("slot" + std::to_string(listIndex + 1) + ".mpg");
        break;
    case ContentKind::Dvd:
        target = dir / "dvd.rom";
        break;
    case ContentKind::Demo:
        target = dir / "demo.bin";
        break;
    case ContentKind::Program:
        target = dir / SafeName(headerName, "firmware.bin");
        break;
    case ContentKind::Database:
        target = dir / SafeName(headerName, "database.bin");
        break;
    }

    fs::path meta = SidecarOf(target);
    // The sidecar is first written under the incoming name plus ".meta", which still carries the
    // incoming prefix, so prepare clears it if the process stops before the rename.
    fs::path metaIncoming = fs::path(incoming).string() + ".meta";
    if (!WriteWhole(metaIncoming, sidecar)) {
        std::error_code ignored;
        fs::remove(metaIncoming, ignored);
        if (error)
            *error = "cannot write " + metaIncoming.string();
        return std::nullopt;
    }
    // The sidecar goes first so that a stored file is never seen without it.
    fs::rename(metaIncoming, meta, ec);
    if (!ec)
        fs::rename(incoming, target, ec);
    // When either rename fails, both sidecar names are removed and nullopt is returned.
    if (ec) {
        std::error_code ignored;
        fs::remove(metaIncoming, ignored);
        fs::remove(meta, ignored);
        if (error)
            *error = "cannot store " + target.string() + ": " + ec.message();
        return std::nullopt;
    }
    // The settop holds one firmware image and one database: the new one replaces the old.
    if (kind == ContentKind::Program || kind == ContentKind::Database)
        RemoveAllBut(dir, target);
    // A relative path with a forward slash, such as "fav1/song (2).mp3".
    return folder + "/" + target.filename().string();
}

std::vector<StoredFile> SimulatorDisk::files() const {
    std::lock_guard lock(m_mutex);
    std::vector<StoredFile> out;
    std::error_code ec;
    // Hidden files are skipped and the result is sorted by relative path, so the order does not
    // depend on directory iteration.
    for (fs::recursive_directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc) || IsHidden(it->path()))
            continue;
        uint64_t size = it->file_size(typeEc);
        out.push_back({fs::relative(it->path(), m_root, typeEc).string(), typeEc ? 0 : size});
    }
    std::sort(out.begin(), out.end(), [](const StoredFile& a, const StoredFile& b) {
        return a.relativePath < b.relativePath;
    });
    return out;
}

std::optional<std::vector<uint8_t>> SimulatorDisk::sidecar(const std::string& relativePath) const {
    // Reads without m_mutex; returns nullopt when the sidecar cannot be opened and its whole
    // content otherwise.
    std::ifstream in(SidecarOf(fs::path(m_root) / relativePath), std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace revazavu::sim
