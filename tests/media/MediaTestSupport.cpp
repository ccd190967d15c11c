/*
 * Helpers for the media tests: whole-file byte reads and writes, copying MP3 test data, big-endian
 * words, zero-padded strings and sorted folder listings. ObeyPermissions clears CAP_DAC_OVERRIDE
 * from the effective set when running as root. It then decides whether permissions hold by trying
 * to open a read-only file for writing. Its destructor re-raises the capability only if the
 * constructor cleared it.
 */
#include "MediaTestSupport.h"

#include "TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;

// Reads the capability sets and flips the CAP_DAC_OVERRIDE bit, which lives in the first 32-bit
// word. It can only be raised if it is in the permitted set. Returns false if capget or capset
// fails.
bool SetFileOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const uint32_t bit = 1u << CAP_DAC_OVERRIDE;
    if (on)
        data[0].effective |= bit & data[0].permitted;
    else
        data[0].effective &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

fs::path CopyMp3(const std::string& name, const fs::path& dir) {
    fs::path to = dir / name;
    WriteBytes(to, ReadBytes(TestData("mp3/" + name)));
    // Mode 0644 is set so the copy is writable by its owner whatever the source file's mode.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    return to;
}

// Example: 0x01020304 becomes {1, 2, 3, 4}, most significant byte first.
Bytes Be32(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// Padded("ab", 4) gives "ab\0\0". Text longer than width is cut to width.
std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    out.resize(width, '\0');
    return out;
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ObeyPermissions::ObeyPermissions() {
    if (::geteuid() == 0)
        m_dropped = SetFileOverride(false);
    // Whatever the reason, what counts is whether a read-only file now refuses writing.
    TempDir probeDir;
    fs::path probe = probeDir / "probe";
    WriteBytes(probe, {1});
    fs::permissions(probe, fs::perms::owner_read);
    // A failed open means writes to read-only files are now refused, so the guard is active.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
    m_active = fd < 0;
    if (fd >= 0)
        ::close(fd);
}

ObeyPermissions::~ObeyPermissions() {
    if (m_dropped)
        SetFileOverride(true);
}

} // namespace revazavu::test
