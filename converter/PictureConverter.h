#pragma once
// One conversion as the download jobs order it: a picture in, "output.mpg" (the still) and
// "input2.ppm" (the album thumbnail) out.

#include "converter/Expected.h"

#include <string>

namespace revazavu {

inline constexpr const char* kThumbnailFileName = "input2.ppm";

struct ConvertJob {
    std::string picturePath;
    std::string outputPath;    // the still; by the jobs' convention work directory + "/output.mpg"
    std::string fitDigit;      // "0" padding, "1" cropping
    std::string workDirectory; // receives kThumbnailFileName
};

// work directory + "/input2.ppm".
std::string ThumbnailPath(const ConvertJob& job);

// The work directory is given, is a directory and may be written; else a message naming it
// and the reason.
Status CheckWorkDirectory(const std::string& dir);

// First removes the outputs of any earlier conversion, then converts. On success both outputs
// are complete; on any failure neither exists, so a job that sends them afterwards finds
// nothing rather than the previous picture under the new picture's name. The message names the
// file or the argument at fault.
Status ConvertPicture(const ConvertJob& job);

} // namespace revazavu
