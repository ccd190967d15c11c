#pragma once
// The simulated settop's hard disk: a folder that keeps what the settop received, so it can
// be inspected and survives restarts. Every figure (counts, free space) is taken from the
// folder itself each time it is asked for.
//
// Layout under the disk folder:
//   fav1/ .. fav8/          songs of "FAV 1" .. "FAV 8": the MP3 data, prefix block removed,
//                           under the display name from the header
//   album1/ .. album8/      photos of albums 1 .. 8: the stream after the information block,
//                           under the picture name
//   background/slot1.mpg .. slot8.mpg   one background per slot; a new one replaces it
//   firmware/               the last firmware image, under its name (older ones are removed)
//   database/               the last database, likewise
//   clips/                  MPEG clips as streamed (50,688-byte thumbnail, then the clip),
//                           under their names
//   dvd/dvd.rom             the last DVD data
//   demo/demo.bin           the last demo data
// Beside every stored file F lies a hidden ".F.meta": the 512-byte header block as received,
// followed, for songs and photos, by the 512-byte prefix block (tag image and play
// time of a song, title/artist/album of a photo). A name already taken in a list gets
// " (2)", " (3)" ... before its extension, as a settop keeps two entries of one name.
// A transfer under way writes a hidden ".incoming-*.part" file in its target folder; such
// files are never counted and are removed when the settop starts.

#include "settop/ReceivedHeader.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace revazavu::sim {

inline constexpr uint32_t LIST_COUNT = 8;
inline constexpr uint64_t MIB = 1024 * 1024;

struct StoredFile {
    std::string relativePath; // "fav1/song.mp3"
    uint64_t size = 0;
};

struct DiskFigures {
    uint32_t capacityMb = 0;
    uint32_t freeMb = 0;
    std::array<uint16_t, LIST_COUNT> songs{};    // per favourite list
    std::array<uint16_t, LIST_COUNT> pictures{}; // per album
};

class SimulatorDisk {
public:
    SimulatorDisk(std::string root, uint32_t capacityMb, uint32_t initialFreeMb);

    // Creates the layout and removes what interrupted transfers left behind.
    bool prepare(std::string* error);
    const std::string& root() const { return m_root; }

    uint64_t freeBytes() const;
    DiskFigures figures() const;
    // Songs in a favourite list or pictures in an album (0 for other kinds).
    uint32_t entries(ContentKind kind, uint32_t listIndex) const;

    // A fresh hidden file name in the target folder of an incoming stream.
    std::string incomingPath(ContentKind kind, uint32_t listIndex);
    // Moves a finished stream into place with its sidecar; the stored file's relative path.
    std::optional<std::string> store(const std::string& incoming, ContentKind kind,
                                     uint32_t listIndex, std::string_view headerName,
                                     std::span<const uint8_t> sidecar, std::string* error);

    std::vector<StoredFile> files() const;
    // The sidecar of a stored file (header block, then prefix block when there was one).
    std::optional<std::vector<uint8_t>> sidecar(const std::string& relativePath) const;

private:
    std::string folderOf(ContentKind kind, uint32_t listIndex) const;
    uint64_t usedBytes() const;
    uint32_t countIn(const std::string& folder) const;

    std::string m_root;
    uint32_t m_capacityMb;
    uint32_t m_initialFreeMb;
    mutable std::mutex m_mutex; // keeps scans apart from a file being moved into place
    uint64_t m_incomingSerial = 0;
};

} // namespace revazavu::sim
