/*
 * Wraps pread and pwrite in loops that resume after EINTR and after short transfers, moving
 * forward from the given offset until the whole count is done.
 */
#include "media/FileIo.h"

#include <cerrno>
#include <unistd.h>

namespace revazavu {

int64_t ReadAt(int fd, int64_t offset, void* buffer, std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool WriteAt(int fd, int64_t offset, const void* data, std::size_t count) {
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A pwrite that writes 0 bytes counts as failure, since retrying might never progress.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace revazavu
