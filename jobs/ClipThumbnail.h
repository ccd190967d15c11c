#pragma once
// The thumbnail an MPEG clip is sent with: the converter decodes the clip's first picture into
// "input2.ppm" in the work directory, so the clip never goes out with the thumbnail of some
// earlier picture.

#include "jobs/DownloaderState.h"

#include <string>

namespace revazavu {

// Runs `bmp2mpg --clip-thumbnail <clip> <work directory>` and waits at most the converter's
// 30 s. False after telling the user why: "Can't Execute BMP2MPG.EXE File", "Timeout !!!", or
// the converter's own line naming the clip that cannot be decoded.
bool MakeClipThumbnail(JobState& state, const std::string& clip);

} // namespace revazavu
