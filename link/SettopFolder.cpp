/*
 * Locates the settop socket folder and checks whether a folder is real, owned by the given user
 * and, where required, closed to other writers. The environment may choose the folder, and without
 * it the /tmp fallback is used. SettopDirectoryProblem checks only that fallback, creating it if
 * needed and holding it to the closed test.
 */
#include "link/SettopFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {

std::string FallbackSettopDirectory(uid_t uid) {
    return "/tmp/revazavu-settop-" + std::to_string(uid);
}

std::string SettopDirectory() {
    if (const char* dir = std::getenv("REVAZAVU_SETTOP_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/revazavu-settop";
    return FallbackSettopDirectory(::getuid());
}

namespace {

// lstat means a link at the folder's name fails the folder test instead of being followed.
std::string FolderProblem(const std::string& dir, uid_t owner, bool create, bool closed) {
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create the settop folder " + dir + ": " + std::strerror(errno);
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
        return "cannot look at the settop folder " + dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "the settop folder " + dir + " is not a folder of its own";
    if (st.st_uid != owner)
        return "the settop folder " + dir + " belongs to another user (uid " +
               std::to_string(st.st_uid) + ")";
    // Only group and other write bits count: mode 0755 passes, while 0775 fails and is reported as
    // "(mode 0775)".
    if (closed && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return "the settop folder " + dir + " can be written by other users (mode " + mode + ")";
    }
    return {};
}

} // namespace

std::string PrivateFolderProblem(const std::string& dir, uid_t owner, bool create) {
    return FolderProblem(dir, owner, create, true);
}

std::string SettopFolderProblem(const std::string& dir, uid_t owner, bool create) {
    // The closed test applies only when dir is this owner's /tmp fallback; folders chosen through
    // the environment need only be real and owned.
    return FolderProblem(dir, owner, create, dir == FallbackSettopDirectory(owner));
}

std::string SettopDirectoryProblem() {
    const std::string dir = SettopDirectory();
    if (dir != FallbackSettopDirectory(::getuid()))
        return {};
    return PrivateFolderProblem(dir, ::getuid(), true);
}

} // namespace revazavu
