// Playing time of a variable-rate song: from the frame count of its VBR header, or, without
// one, by counting its frames. Each frame holds a fixed number of samples by version and layer
// (576 for MPEG-2 and 2.5 Layer III, half an MPEG-1 frame), so frames turn into seconds only
// through that number and the true sampling rate.

#include "media/FrameWalk.h"
#include "media/Mp3File.h"
#include "media/MpegFrame.h"

#include <algorithm>
#include <limits>

namespace revazavu {
namespace {

// MPEG-1's frame size, for the reserved codes that a stray sync can carry.
constexpr int kMpeg1Samples = 1152;

int32_t RoundedRate(int64_t bitrate) {
    bitrate = std::min<int64_t>(bitrate, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(bitrate - bitrate % 1000);
}

// To the nearest second: a frame count gives the time exactly, and the nearest whole second
// keeps a song of 250.8 s at 251 as its length and bit rate have always said.
int32_t WholeSeconds(double seconds) {
    return static_cast<int32_t>(
        std::clamp<double>(seconds + 0.5, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace

int CMp3File::TimingSamplesPerFrame() const {
    if (m_timing.versionCode == 1 || m_timing.layerCode == 0)
        return kMpeg1Samples;
    return SamplesPerFrame(m_timing.versionCode, m_timing.layerCode);
}

int CMp3File::TimingSampleRate() const {
    const int rate = TrueSampleRate(m_timing.versionCode, m_timing.sampleIndex);
    return rate != 0 ? rate : m_nSampleRate;
}

int64_t CMp3File::AudioEnd() const {
    return m_nFileLength - (m_nTagKind == TAG_ID3V1 ? m_nTagSize : 0);
}

void CMp3File::DecodeVbri(const uint8_t* vbri) {
    ScaleLowSampleRate();
    m_bVbr = 1;
    // "VBRI", then 16-bit version, delay and quality, then 32-bit byte and frame counts.
    const int64_t byteCount = ReadBigEndian32(std::span<const uint8_t, 4>(vbri + 10, 4));
    m_nFrames = static_cast<int32_t>(ReadBigEndian32(std::span<const uint8_t, 4>(vbri + 14, 4)));
    TimeVariableRate(byteCount);
}

void CMp3File::TimeVariableRate(int64_t byteCount) {
    m_nBitrate = 0;
    m_nSeconds = 0;
    const int samples = TimingSamplesPerFrame();
    const int rate = TimingSampleRate();
    if (m_nFrames <= 0 || rate <= 0)
        return;
    const int64_t bytes = byteCount != 0 ? byteCount : m_nFileLength;
    const int64_t frameSize = bytes / m_nFrames;
    // A frame size past 2^31 saturates the rate anyway; the cap keeps the product in range.
    const int64_t capped = std::min<int64_t>(frameSize, int64_t{1} << 31);
    m_nBitrate = RoundedRate(capped * 8 * rate / samples);
    if (m_nBitrate == 0)
        return;
    double seconds = static_cast<double>(m_nFrames) * samples / rate;
    // A file shorter than the audio its header counts was cut from a longer one: it plays only
    // the part of the header's frames that it holds.
    if (byteCount > m_nFileLength)
        seconds *= static_cast<double>(AudioEnd() - m_timing.sync) / static_cast<double>(byteCount);
    m_nSeconds = WholeSeconds(seconds);
}

void CMp3File::TimeByFrames() {
    if (m_nBitrate <= 0)
        return;
    const FrameWalk walk = WalkFrames(m_file.get(), m_timing.sync, AudioEnd());
    // A constant rate keeps the time from the length; so does a first header that no second
    // frame follows, which is a stray sync rather than audio.
    if (!walk.chained || !walk.variable || walk.samples == 0 || walk.sampleRate == 0)
        return;
    m_bVbr = 1;
    m_nFrames = walk.frames;
    m_nBitrate = RoundedRate(
        static_cast<int64_t>(static_cast<double>(walk.bytes) * 8 * walk.sampleRate / walk.samples));
    m_nSeconds =
        m_nBitrate > 0 ? WholeSeconds(static_cast<double>(walk.samples) / walk.sampleRate) : 0;
}

} // namespace revazavu
