// bmp2mpg: the picture converter that the background and photo jobs run.

#include "converter/ClipThumbnail.h"
#include "converter/ConverterCommandLine.h"
#include "converter/PictureConverter.h"

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    using namespace revazavu;
    // The codec library's own chatter would drown the one line a failure owes the user.
    av_log_set_level(AV_LOG_QUIET);

    auto command = ParseConverterArguments({argv + 1, static_cast<std::size_t>(argc - 1)});
    if (!command) {
        std::fprintf(stderr, "bmp2mpg: %s\n", OneLine(command.error()).c_str());
        return 2;
    }
    if (command->showHelp) {
        std::fputs(ConverterUsage().c_str(), stdout);
        return 0;
    }
    const ConvertJob& job = command->job;
    Status s = command->clipThumbnail ? WriteClipThumbnail(job.picturePath, job.workDirectory)
                                      : ConvertPicture(job);
    if (!s) {
        std::fprintf(stderr, "bmp2mpg: %s\n", OneLine(s.error()).c_str());
        return 1;
    }
    return 0;
}
