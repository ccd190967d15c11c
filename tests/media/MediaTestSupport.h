#pragma once
// Helpers of the media suites: a recorder for the media message port, byte-level file access,
// and a guard that makes read-only files read-only even for root.

#include "media/MediaUi.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace revazavu::test {

class MessageRecorder : public MediaUi {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
// Copies a file of the shared MP3 test data into `dir`, writable by its owner.
std::filesystem::path CopyMp3(const std::string& name, const std::filesystem::path& dir);
// Bytes of a string literal, embedded zeros included.
template <std::size_t N> Bytes Lit(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}
Bytes Be32(uint32_t value);
// `text` followed by zero bytes up to `width`.
std::string Padded(std::string_view text, std::size_t width);
// Names in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& dir);

// For the life of the object the process obeys file permissions even when it runs as root
// (which may override them); `active()` is false where that cannot be arranged.
class ObeyPermissions {
public:
    ObeyPermissions();
    ~ObeyPermissions();
    ObeyPermissions(const ObeyPermissions&) = delete;
    ObeyPermissions& operator=(const ObeyPermissions&) = delete;
    bool active() const { return m_active; }

private:
    bool m_dropped = false;
    bool m_active = false;
};

} // namespace revazavu::test
