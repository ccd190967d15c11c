#pragma once
// The thumbnail of an MPEG clip ("input2.ppm" beside the clip's download): its first picture,
// decoded and shrunk to the 176 x 144 RGB565 format of the album thumbnail. A clip fills the
// settop's screen, so its picture fills the thumbnail.

#include "converter/AvHandles.h"
#include "converter/Expected.h"

#include <string>

namespace revazavu {

// The first picture of the clip's first video stream. Failure messages name the clip.
Expected<AvFramePtr> DecodeFirstClipPicture(const std::string& clipPath);

// Removes an earlier "input2.ppm" in `workDirectory`, then writes the clip's; on failure none is
// left, so a job that sends it afterwards cannot send another picture's.
Status WriteClipThumbnail(const std::string& clipPath, const std::string& workDirectory);

} // namespace revazavu
