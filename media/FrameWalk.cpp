#include "media/FrameWalk.h"

#include "media/FileIo.h"
#include "media/MpegFrame.h"

#include <algorithm>
#include <vector>

namespace revazavu {
namespace {

constexpr std::size_t kWindow = 1 << 16;
// A gap without frames this long ends the audio: what follows is a trailing tag or other data,
// and the walk need not read it all.
constexpr int64_t kMaxJunk = 1 << 16;
// Past this much audio (over an hour at 128 kbit/s) the rest is taken to hold frames like the
// part walked, so that even a huge file costs a bounded read.
constexpr int64_t kMaxWalk = int64_t{64} << 20;

// Reads the file forward through one window.
class Window {
public:
    Window(int fd, int64_t end) : m_fd(fd), m_end(end), m_buffer(kWindow) {}

    // The `count` bytes at `pos`, or null when they lie (partly) past the end.
    const uint8_t* at(int64_t pos, std::size_t count) {
        if (pos < 0 || pos + static_cast<int64_t>(count) > m_end)
            return nullptr;
        if (pos < m_base || pos + static_cast<int64_t>(count) > m_base + m_have) {
            const int64_t got = ReadAt(m_fd, pos, m_buffer.data(), m_buffer.size());
            m_base = pos;
            m_have = got < 0 ? 0 : got;
            if (static_cast<int64_t>(count) > m_have)
                return nullptr;
        }
        return m_buffer.data() + (pos - m_base);
    }

private:
    int m_fd;
    int64_t m_end;
    std::vector<uint8_t> m_buffer;
    int64_t m_base = 0;
    int64_t m_have = 0;
};

bool FrameAt(Window& window, int64_t pos, MpegFrame& frame) {
    const uint8_t* header = window.at(pos, 4);
    return header != nullptr && DecodeMpegFrame(header, frame);
}

// A frame of the stream, or the end of the audio, at `pos`.
bool StreamGoesOn(Window& window, int64_t pos, int64_t end, const MpegFrame& first) {
    if (pos + 4 > end)
        return true;
    MpegFrame next;
    return FrameAt(window, pos, next) && next.sameStream(first);
}

} // namespace

FrameWalk WalkFrames(int fd, int64_t start, int64_t end) {
    FrameWalk walk;
    Window window(fd, end);
    MpegFrame first;
    if (!FrameAt(window, start, first))
        return walk;
    walk.sampleRate = first.sampleRate;
    walk.chained = StreamGoesOn(window, start + first.length, end, first);
    if (!walk.chained)
        return walk;

    bool inStep = true; // at the place the previous frame's length pointed to
    int64_t junk = 0;
    int64_t pos = start;
    while (pos + 4 <= end && junk < kMaxJunk && pos - start < kMaxWalk) {
        MpegFrame frame;
        // Out of step, a header counts only when the next frame confirms it.
        if (FrameAt(window, pos, frame) && frame.sameStream(first) &&
            (inStep || StreamGoesOn(window, pos + frame.length, end, first))) {
            ++walk.frames;
            walk.bytes += std::min<int64_t>(frame.length, end - pos);
            walk.samples += frame.samplesPerFrame;
            walk.variable = walk.variable || frame.bitrateIndex != first.bitrateIndex;
            pos += frame.length;
            inStep = true;
            junk = 0;
        } else {
            ++pos;
            ++junk;
            inStep = false;
        }
    }
    if (pos - start >= kMaxWalk && pos < end) {
        const double whole = static_cast<double>(end - start) / static_cast<double>(pos - start);
        walk.frames = static_cast<int64_t>(static_cast<double>(walk.frames) * whole);
        walk.bytes = static_cast<int64_t>(static_cast<double>(walk.bytes) * whole);
        walk.samples = static_cast<int64_t>(static_cast<double>(walk.samples) * whole);
    }
    return walk;
}

} // namespace revazavu
