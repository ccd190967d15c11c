/*
 * Allocates a codec-library frame together with its pixel buffers, or returns a Failure when
 * either allocation fails.
 */
#include "converter/AvHandles.h"

#include <string>

namespace revazavu {

Expected<AvFramePtr> AllocateFrame(int width, int height, AVPixelFormat format) {
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        return Failure{"out of memory"};
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Width, height and format must be set before this call, because the buffer size comes from
    // them.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Failure{"out of memory for a " + std::to_string(width) + " x " +
                       std::to_string(height) + " picture"};
    return frame;
}

} // namespace revazavu
