#pragma once
// The picture converter that turns a picture into "output.mpg" (an MPEG still) and
// "input2.ppm" (a 176 x 144 thumbnail) in the work directory. It is its own program, so a
// picture that crashes a decoder cannot take the window with it.

#include "jobs/DownloadJobs.h"

#include <chrono>
#include <string>

namespace revazavu {

inline constexpr std::chrono::seconds CONVERTER_TIME_LIMIT{30};

// The command line, word for word as the converter has always been called:
// BMP2MPG.EXE "<picture>" "<work>/output.mpg"  <0 padding | 1 cropping> "<work>"
std::string BuildConverterCommandLine(const std::string& picture, const std::string& workDir,
                                      bool padding);

// The program that answers to "BMP2MPG.EXE": $REVAZAVU_BMP2MPG when set, else `bmp2mpg` next
// to this program's executable, else `bmp2mpg` on PATH. Empty when there is none.
std::string ResolveConverter();

// Runs the converter on the selected picture and waits at most 30 s, on the job's thread.
// False after telling the user why ("Can't Execute BMP2MPG.EXE File", "Timeout !!!", why
// there is no work folder, or the converter's own message naming the picture or the folder);
// false without a word when the job is asked to stop (the converter is ended first).
bool RunConverter(JobState& state, const std::string& picture);

// False after a message naming `file` and why there is no work folder (a fallback folder
// taken by another user, say) when the job has none; the converter is then not run.
bool HaveWorkFolder(JobState& state, const std::string& file);

} // namespace revazavu
