/*
 * Checks the job's paths, clears what an earlier conversion left, then decodes the picture, lays
 * it on the still frame, encodes the still and shrinks it to the thumbnail, writing the thumbnail
 * before the still. Once the old outputs are gone, any failure removes both outputs again, so the
 * work directory holds both new files or neither. An empty work directory passes the path checks
 * but is refused by CheckWorkDirectory inside Convert, after the old still has been removed.
 */
#include "converter/PictureConverter.h"

#include "converter/FitMode.h"
#include "converter/OutputFile.h"
#include "converter/PictureDecoder.h"
#include "converter/StillComposer.h"
#include "converter/StillEncoder.h"
#include "converter/Thumbnail.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {

Status CheckWorkDirectory(const std::string& dir) {
    if (dir.empty())
        return Failure{"no work directory given"};
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0)
        return Failure{"\"" + dir + "\": cannot use the work directory (" + std::strerror(errno) +
                       ")"};
    if (!S_ISDIR(info.st_mode))
        return Failure{"\"" + dir + "\": the work directory is not a directory"};
    // Said before the picture is decoded, and of the folder rather than of an output in it.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return Failure{"\"" + dir + "\": the work directory is not writable (" +
                       std::strerror(errno) + ")"};
    return {};
}

namespace {

// True when both paths exist and lead to one file: removing the outputs must not remove the
// picture.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // A path that does not exist never matches, so an output not yet written cannot clash with
    // anything.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Status Convert(const ConvertJob& job, const std::string& thumbnailPath) {
    // The directory is checked before the picture is read, so a bad folder fails without any
    // decoding.
    if (Status s = CheckWorkDirectory(job.workDirectory); !s)
        return s;
    auto fit = ParseFitDigit(job.fitDigit);
    if (!fit)
        return fit.failure();
    auto picture = DecodePictureFile(job.picturePath);
    if (!picture)
        return picture.failure();
    auto still = ComposeStill(*picture, *fit);
    if (!still)
        return Failure{"\"" + job.picturePath + "\": " + still.error()};
    // The still is a frame of its own, so the decoded picture can go before encoding and
    // thumbnailing, which lowers the peak memory.
    picture->frame.reset(); // the full-size picture is no longer needed
    auto stream = EncodeStill(**still);
    if (!stream)
        return Failure{"\"" + job.picturePath + "\": " + stream.error()};
    auto thumbnail = MakeThumbnail(**still);
    if (!thumbnail)
        return Failure{"\"" + job.picturePath + "\": " + thumbnail.error()};

    // The thumbnail goes first: a reader that finds the still finds its thumbnail beside it.
    if (Status s = WriteFileWhole(thumbnailPath, *thumbnail); !s)
        return s;
    return WriteFileWhole(job.outputPath, *stream);
}

} // namespace

std::string ThumbnailPath(const ConvertJob& job) {
    std::string dir = job.workDirectory;
    // Trailing slashes are dropped but a lone root is kept: "/work//" gives "/work/input2.ppm" and
    // "///" gives "/input2.ppm".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir == "/" ? dir + kThumbnailFileName : dir + "/" + kThumbnailFileName;
}

Status ConvertPicture(const ConvertJob& job) {
    if (job.outputPath.empty())
        return Failure{"no output path given"};
    const std::string thumbnailPath = ThumbnailPath(job);
    if (job.outputPath == thumbnailPath || SameFile(job.outputPath, thumbnailPath))
        return Failure{"\"" + job.outputPath + "\": the still would overwrite the thumbnail"};
    if (SameFile(job.picturePath, job.outputPath) ||
        (!job.workDirectory.empty() && SameFile(job.picturePath, thumbnailPath)))
        return Failure{"\"" + job.picturePath + "\": the picture is also named as an output"};

    Status removed = RemoveOutput(job.outputPath);
    // With an empty work directory ThumbnailPath gives "/input2.ppm", which is not this job's
    // file, so it is neither removed nor compared with the picture.
    if (!job.workDirectory.empty()) {
        Status other = RemoveOutput(thumbnailPath);
        // Both removals are tried, and the still's failure is reported ahead of the thumbnail's.
        if (removed)
            removed = other;
    }
    if (!removed)
        return removed;

    Status result = Convert(job, thumbnailPath);
    if (!result) {
        (void)RemoveOutput(job.outputPath);
        if (!job.workDirectory.empty())
            (void)RemoveOutput(thumbnailPath);
    }
    return result;
}

} // namespace revazavu
