#pragma once
// The picture laid out on the still frame: turned upright, fitted by padding or cropping, scaled
// with square picture pixels onto the frame's 16:15 pixels, black outside the picture.

#include "converter/AvHandles.h"
#include "converter/Expected.h"
#include "converter/FitMode.h"
#include "converter/PictureDecoder.h"
#include "converter/StillFormat.h"

namespace revazavu {

// A frame of format.width x format.height, YUV 4:2:0 with BT.601 colours in the 16..235 range
// that MPEG-2 uses.
Expected<AvFramePtr> ComposeStill(const DecodedPicture& picture, FitMode fit,
                                  const StillFrameFormat& format = kStillFrame);

// Scales `source` whole into `target`, which has its own buffers (any size and format).
Status ScaleFrame(const AVFrame& source, AVFrame& target);

} // namespace revazavu
