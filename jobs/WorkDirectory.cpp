#include "jobs/WorkDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {

std::string ResolveTempDir(std::string* error) {
    if (const char* temp = std::getenv("TEMP"); temp && *temp)
        return temp;
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty())
        base = "/tmp";
    const std::string dir = base + "/revazavu-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "Can't create " + dir + ": " + std::strerror(errno);
        return {};
    }
    // Someone else may have made it first: accept only our own real directory, private.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (error)
            *error = dir + " is not a private directory of this user";
        return {};
    }
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        if (error)
            *error = "Can't make " + dir + " private: " + std::strerror(errno);
        return {};
    }
    return dir;
}

} // namespace revazavu
