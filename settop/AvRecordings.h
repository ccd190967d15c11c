#pragma once
// The settop's AV recordings on its disk folder. Each recording is a folder of three
// section files, named by its number:
//   av/0001/header   the file-header section
//   av/0001/capmt    the capmt section (may be empty)
//   av/0001/stream   the stream section
// The list is the folders in number order; index 0 is the lowest number. A recording that is
// still arriving lives in a hidden "av/.incoming-*" folder and is renamed into place whole.
//
// The settop's own file-header section begins with
//   0 "RZFH" | 4 title, 30 characters NUL-padded | 34 u32 BE duration in seconds
// and is padded with zeros to its length. Any other file-header section is taken as it is,
// and its recording is listed as "Recording <number>" of unknown duration.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace revazavu::sim {

inline constexpr size_t AV_RECORD_BYTES = 52;
inline constexpr std::array<const char*, 3> AV_SECTION_FILES = {"header", "capmt", "stream"};
enum class AvSection : uint8_t { Header = 0, Capmt = 1, Stream = 2 };

struct AvRecording {
    std::filesystem::path folder;
    uint32_t number = 0;
    std::string title;
    uint32_t durationSeconds = 0;
    std::array<uint64_t, 3> sectionBytes{}; // by AvSection
};

class AvRecordings {
public:
    explicit AvRecordings(std::filesystem::path diskRoot);

    std::filesystem::path folder() const { return m_root / "av"; }
    // Every stored recording, in list order.
    std::vector<AvRecording> list() const;
    // The 52-byte list record of `r` at list position `index`, numbers big-endian.
    static std::array<uint8_t, AV_RECORD_BYTES> record(const AvRecording& r, uint32_t index);
    static std::filesystem::path sectionPath(const std::filesystem::path& folder, AvSection s);

    // A fresh hidden folder for a recording that is arriving.
    std::optional<std::filesystem::path> startIncoming(std::string* error);
    // Moves a complete incoming recording into place under the next number; its folder.
    std::optional<std::filesystem::path> commit(const std::filesystem::path& incoming,
                                                std::string* error);
    // Removes what interrupted downloads left behind.
    void removeIncoming() const;

private:
    std::filesystem::path m_root;
    uint64_t m_serial = 0;
};

// A file-header section in the settop's own layout, `length` bytes (at least 38).
std::vector<uint8_t> AvHeaderSection(const std::string& title, uint32_t durationSeconds,
                                     size_t length);
// Stores a recording with these sections under the next number; its folder.
std::optional<std::filesystem::path> StoreAvRecording(const std::filesystem::path& diskRoot,
                                                      std::span<const uint8_t> header,
                                                      std::span<const uint8_t> capmt,
                                                      std::span<const uint8_t> stream);
// Gives an empty disk a few recordings of different sizes to show; false when it cannot
// write them. A disk that holds recordings already is left as it is.
bool SeedDemoRecordings(const std::filesystem::path& diskRoot, std::string* error);

} // namespace revazavu::sim
