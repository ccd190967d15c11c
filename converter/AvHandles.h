#pragma once
// Ownership of the codec library's picture frames.

#include "converter/Expected.h"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace revazavu {

struct AvFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;

// A frame with its own buffers of the given size and pixel format.
Expected<AvFramePtr> AllocateFrame(int width, int height, AVPixelFormat format);

} // namespace revazavu
