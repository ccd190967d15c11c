#include "media/Mp3File.h"

#include "media/FileIo.h"
#include "media/FrameWalk.h"
#include "media/MediaUi.h"
#include "media/MpegFrame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace revazavu {
namespace {

// Bits per second by layer number (rows 1..4) and bit-rate index; index 0 ("free") and 15
// ("bad") give 0. Row 4 holds the MPEG-2/2.5 Layer III rates, which the reserved layer code
// also reaches.
static constexpr std::array<std::array<int32_t, 16>, 4> kBitrates = {{
    {0, 32000, 64000, 96000, 128000, 160000, 192000, 224000, 256000, 288000, 320000, 352000, 384000,
     416000, 448000, 0},
    {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
     320000, 384000, 0},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000,
     256000, 320000, 0},
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000,
     160000, 0},
}};
constexpr int kLowRateRow = 3; // kBitrates row of MPEG-2/2.5 Layer III

static constexpr std::array<int32_t, 4> kSampleRates = {44100, 48000, 32000, 0};

// The frame estimate multiplies by 1/144 held in single precision; keeping that rounding keeps
// the frame counts the settop has always been given.
constexpr float kInverse144 = 1.0f / 144.0f;

// What AnalyseFrame reads after the 0xFF byte: h1, h2, h3 and the first 508 body bytes. The
// deepest Xing field read (quality, after flags, frames, bytes and the 100-byte table) ends at
// 35 + 4 + 4 + 4 + 4 + 100 + 4 = 155, the VBRI frame count at 35 + 18 = 53, well inside.
constexpr std::size_t kFrameBytes = 511;

constexpr std::size_t kScanChunk = 1 << 16;

// An encoder that writes a VBRI header puts it right after 32 bytes of side information,
// whatever the version and channel mode.
constexpr std::size_t kVbriOffset = 36;

bool HasMp3Extension(std::string_view path) {
    if (path.size() < 4)
        return false;
    std::string_view ext = path.substr(path.size() - 4);
    return ext == ".mp3" || ext == ".MP3" || ext == ".Mp3" || ext == ".mP3";
}

bool IsSync(uint8_t first, uint8_t second) {
    return first == 0xFF && (second & 0xE0) == 0xE0;
}

// The first frame sync at or after `start`: a 0xFF byte followed by a byte with its three top
// bits set, both inside the file. The search advances one byte per step and gives up when the
// step count reaches `limit` (a match on that last step counts as a failure too). Reads in
// large chunks; -1 when nothing matched.
int64_t FindFrameSync(int fd, int64_t start, int64_t fileLength, int64_t limit) {
    // A match at q is step q - start + 1, which must stay below the limit.
    int64_t last = std::min(fileLength - 2, start + limit - 2);
    std::vector<uint8_t> chunk(kScanChunk);
    for (int64_t pos = start; pos <= last;) {
        std::size_t want = static_cast<std::size_t>(
            std::min<int64_t>(static_cast<int64_t>(chunk.size()), last + 2 - pos));
        int64_t got = ReadAt(fd, pos, chunk.data(), want);
        if (got < 2)
            return -1;
        const uint8_t* begin = chunk.data();
        const int64_t pairs = got - 1; // the final byte only completes a pair
        for (int64_t i = 0; i < pairs; ++i) {
            if (IsSync(begin[i], begin[i + 1]))
                return pos + i;
        }
        pos += got - 1;
    }
    return -1;
}

int32_t PlayingSeconds(int64_t length, int32_t bitrate) {
    // length * 8 / bitrate without forming length * 8, which overflows for huge lengths.
    int64_t seconds = length / bitrate * 8 + length % bitrate * 8 / bitrate;
    return static_cast<int32_t>(std::min<int64_t>(seconds, std::numeric_limits<int32_t>::max()));
}

} // namespace

CMp3File::CMp3File(std::string path, MediaUi* ui) : m_strPath(std::move(path)), m_pUi(ui) {
    if (!HasMp3Extension(m_strPath))
        return;
    // Non-blocking so that a FIFO named like a song cannot hang the caller; only regular files
    // are songs.
    m_file.reset(::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!m_file || ::fstat(m_file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        m_file.reset();
        ShowMessage("Can't open " + m_strPath + " !!!");
        return;
    }
    m_nFileLength = info.st_size;
    if (m_nFileLength == 0)
        return;
    ReadTags();
    m_bRead = 1;
    // The search starts after a leading ID3v2 header even when an ID3v1 tag makes the file
    // "kind 1": cover art in that header is full of 0xFF 0xE0 pairs that would pass for a frame.
    AnalyseFrame(m_nId3v2Size); // without a frame header the file is still read, stream fields 0
    m_file.reset();
}

CMp3File::~CMp3File() = default;

uint32_t CMp3File::ReadBigEndian32(std::span<const uint8_t, 4> bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           uint32_t{bytes[3]};
}

bool CMp3File::AnalyseFrame(int64_t start) {
    int64_t sync = FindFrameSync(m_file.get(), start, m_nFileLength, m_nFileLength);
    if (sync < 0)
        return false;
    // Bytes past the end of the file read as zero.
    std::array<uint8_t, kFrameBytes> frame{};
    if (ReadAt(m_file.get(), sync + 1, frame.data(), frame.size()) < 0)
        return false;

    m_bVbr = 0;
    m_nXingQuality = 0xFFFFFFFF;
    const uint8_t h1 = frame[0], h2 = frame[1], h3 = frame[2];
    const int versionCode = (h1 >> 3) & 3;
    m_nVersion = static_cast<int16_t>(4 - versionCode);
    m_nLayer = static_cast<int16_t>(4 - ((h1 >> 1) & 3));
    m_nBitrate = kBitrates[m_nLayer - 1][h2 >> 4];
    m_nSampleRate = kSampleRates[(h2 >> 2) & 3];
    m_nChannelMode = h3 >> 6;

    // Where a Xing header starts, counted from the 0xFF byte: after the side information, whose
    // size depends on the version and on whether the frame is single-channel.
    const bool mpeg1Sized = (versionCode & 1) != 0;
    const bool mono = m_nChannelMode == 3;
    const std::size_t xingOffset = mpeg1Sized ? (mono ? 21 : 36) : (mono ? 13 : 21);
    const uint8_t* xing = frame.data() + xingOffset - 1;
    const uint8_t* vbri = frame.data() + kVbriOffset - 1;
    m_timing = Timing{(h1 >> 3) & 3, (h1 >> 1) & 3, (h2 >> 2) & 3, sync};
    if (std::memcmp(xing, "Xing", 4) == 0) {
        DecodeXing(xing);
    } else if (std::memcmp(vbri, "VBRI", 4) == 0) {
        DecodeVbri(vbri);
    } else {
        DecodeConstantRate(h2 >> 4);
        m_nSeconds = m_nBitrate > 0 ? PlayingSeconds(m_nFileLength, m_nBitrate) : 0;
        TimeByFrames();
    }
    return true;
}

void CMp3File::ScaleLowSampleRate() {
    if (m_nLayer == 3) {
        if (m_nVersion == 2)
            m_nSampleRate /= 2;
        else if (m_nVersion == 4)
            m_nSampleRate /= 4;
    }
}

void CMp3File::DecodeXing(const uint8_t* xing) {
    ScaleLowSampleRate();
    m_bVbr = 1;

    auto next = [p = xing + 4]() mutable {
        uint32_t value = ReadBigEndian32(std::span<const uint8_t, 4>(p, 4));
        p += 4;
        return value;
    };
    const uint32_t flags = next();
    // A count with its top bit set is negative here, as the settop has always read it, and
    // gives no bit rate.
    m_nFrames = (flags & 1) ? static_cast<int32_t>(next()) : 0;
    const int64_t byteCount = (flags & 2) ? next() : 0;
    if (flags & 4) {
        for (int i = 0; i < 25; ++i) // the 100-byte table of contents is not used
            next();
    }
    if (flags & 8)
        m_nXingQuality = next();

    TimeVariableRate(byteCount);
}

void CMp3File::DecodeConstantRate(int bitrateIndex) {
    // MPEG-2 and 2.5 Layer III have their own rates; Layers I and II keep the MPEG-1 rows.
    if (m_nLayer == 3 && (m_nVersion == 2 || m_nVersion == 4)) {
        m_nBitrate = kBitrates[kLowRateRow][bitrateIndex];
        m_nSampleRate /= m_nVersion == 2 ? 2 : 4;
    }
    m_nFrames = 0;
    if (m_nBitrate > 0) {
        m_nFrames = static_cast<int64_t>(static_cast<double>(m_nFileLength) *
                                         static_cast<double>(m_nSampleRate) *
                                         static_cast<double>(kInverse144) / m_nBitrate);
    }
}

void CMp3File::ShowMessage(const std::string& text) const {
    if (m_pUi != nullptr)
        m_pUi->showMessage(text);
}

} // namespace revazavu
