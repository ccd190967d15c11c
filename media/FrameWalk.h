#pragma once
// Counts the frames of an MPEG audio stream by following each frame's length from one header to
// the next, for songs whose first frame does not say how long they are. Junk between frames is
// skipped by looking for the next header of the same stream that is followed by another one.
// One forward pass through a small window over at most 64 MiB of audio (a longer song is
// taken to go on as it began), so the work stays bounded.

#include <cstdint>

namespace revazavu {

struct FrameWalk {
    int64_t frames = 0;
    int64_t bytes = 0;     // audio bytes the frames cover
    int64_t samples = 0;   // samples per channel the frames decode to
    int sampleRate = 0;    // Hz, as the decoder plays it
    bool chained = false;  // the first frame is followed by a second of the same stream, or ends
                           // the audio: the first header is a real frame, not a stray sync
    bool variable = false; // the bit rate changes from frame to frame
};

// Walks from the header at `start` to `end` (where the audio stops: the file's end or an
// ID3v1 tag). Nothing is counted when `start` holds no valid frame header.
FrameWalk WalkFrames(int fd, int64_t start, int64_t end);

} // namespace revazavu
