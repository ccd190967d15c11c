/*
 * Writes outputs all at once. WriteFileWhole fills a uniquely named temporary file beside the
 * target, gives it the usual permissions, syncs it and renames it over the path, unlinking the
 * temporary on any error. RemoveOutput deletes an earlier output and accepts that none exists.
 */
#include "converter/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

Failure SystemFailure(const std::string& path, const char* what, int error) {
    return Failure{"\"" + path + "\": " + what + " (" + std::strerror(error) + ")"};
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and a partial write continues from where it stopped.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would otherwise loop forever; EIO gives the failure message a
        // reason.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

mode_t NewFileMode() {
    // The umask can only be read by setting it; this program runs one thread.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemp creates the file with mode 0600; this restores the mode a plain create would give,
    // for example 0644 under umask 022.
    return 0666 & ~mask;
}

} // namespace

Status WriteFileWhole(const std::string& path, std::span<const uint8_t> bytes) {
    std::string temp = path + ".part-XXXXXX";
    // The X's are replaced in place. Creating the file beside the target keeps the rename on one
    // filesystem.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return SystemFailure(path, "cannot create the output", errno);
    int error = 0;
    if (!WriteAll(fd, bytes) || ::fchmod(fd, NewFileMode()) != 0 || ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The rename happens only after a full write, sync and close, so the path never holds a
    // partial file.
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return SystemFailure(path, "cannot write the output", error);
    }
    return {};
}

Status RemoveOutput(const std::string& path) {
    // ENOTDIR means a component of the path is not a directory, so there is no file to remove
    // there either.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return SystemFailure(path, "cannot remove the previous output", errno);
    return {};
}

} // namespace revazavu
