/*
 * Picks the picture converter's work folder. $TEMP is returned as given. Otherwise it uses a
 * per-user folder under the system temporary directory, or /tmp, which is created or found and
 * then checked with lstat. The folder must be a real folder owned by this user, and its mode is
 * narrowed to 0700.
 */
#include "jobs/WorkDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

// Why `dir` cannot be this user's private work folder, or empty when it can (made private).
std::string Unusable(const std::string& dir) {
    const std::string folder = "the work folder " + dir;
    struct stat st {};
    // lstat, not stat, so a link planted at the name is seen as a link rather than followed.
    if (::lstat(dir.c_str(), &st) != 0)
        return "can't use " + folder + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return folder + " is a symbolic link, not a folder of this user's own";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != ::getuid())
        return folder + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    // The mode is changed only when group or other bits are set; a folder with none of them is
    // left as it is.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return "can't make " + folder + " private: " + std::strerror(errno);
    return {};
}

} // namespace

std::string ResolveTempDir(std::string* error) {
    if (const char* temp = std::getenv("TEMP"); temp && *temp)
        return temp;
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty())
        base = "/tmp";
    const std::string dir = base + "/revazavu-" + std::to_string(::getuid());
    std::string why;
    // An existing folder is not an error here: it goes through the same checks in Unusable as one
    // just made.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        why = "can't create the work folder " + dir + ": " + std::strerror(errno);
    else
        why = Unusable(dir); // someone else may have made it first
    if (why.empty())
        return dir;
    if (error)
        *error = why;
    return {};
}

} // namespace revazavu
