#include "media/FileReplace.h"

#include "media/FileIo.h"
#include "media/UniqueFd.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace revazavu {
namespace {

constexpr std::size_t kCopyChunk = 1 << 16;

std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

bool CopyTail(int from, int64_t offset, int64_t length, int to) {
    std::vector<char> chunk(kCopyChunk);
    int64_t out = 0;
    for (int64_t in = offset; in < length;) {
        int64_t n = ReadAt(from, in, chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            break; // the file shrank under us: what was there is what we copy
        if (!WriteAt(to, out, chunk.data(), static_cast<std::size_t>(n)))
            return false;
        in += n;
        out += n;
    }
    return true;
}

// Gives the new file the old one's mode and, when allowed, its owner: a song shared in a
// group folder must not turn private because its tag was edited.
bool CopyOwnership(int to, const struct stat& from) {
    if (::fchmod(to, from.st_mode & 07777) != 0)
        return false;
    struct stat now {};
    if (::fstat(to, &now) == 0 && (now.st_uid != from.st_uid || now.st_gid != from.st_gid))
        (void)!::fchown(to, from.st_uid, from.st_gid); // only root or the group's member may
    return true;
}

void SyncDirectory(const std::string& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

std::string LinkRefusal(nlink_t links) {
    return "it has " + std::to_string(links) +
           " hard links, and rewriting it would split them into separate files";
}

// The same file, untouched since `before` was taken: same identity, size and modification
// time, and no name added (a new hard link would be split off by the rename).
bool Unchanged(const struct stat& before, const struct stat& now) {
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
           now.st_size == before.st_size && now.st_nlink == before.st_nlink &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

} // namespace

ReplaceResult ReplaceWithTail(const std::string& path, int64_t offset,
                              const std::function<void()>& beforeRename) {
    std::string target = ResolvedPath(path);
    if (target.empty())
        return {};
    UniqueFd source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!source || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (info.st_nlink > 1)
        return {false, LinkRefusal(info.st_nlink)};

    std::string::size_type slash = target.rfind('/');
    std::string dir = target.substr(0, slash == 0 ? 1 : slash);
    std::string temp = dir + (dir == "/" ? "." : "/.") + target.substr(slash + 1) + ".XXXXXX";
    UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out)
        return {};

    bool ok = CopyTail(source.get(), offset, info.st_size, out.get()) &&
              CopyOwnership(out.get(), info) && ::fsync(out.get()) == 0;
    ok = out.reset() && ok;
    std::string refusal;
    if (ok) {
        if (beforeRename)
            beforeRename();
        // Both the open file and the name: an editor that saved by renaming its own copy
        // over the name leaves our descriptor on the old file, which looks untouched.
        struct stat nowOpen {};
        struct stat nowNamed {};
        if (::fstat(source.get(), &nowOpen) != 0 || ::stat(target.c_str(), &nowNamed) != 0 ||
            !Unchanged(info, nowOpen) || !Unchanged(info, nowNamed)) {
            ok = false;
            refusal = nowNamed.st_nlink > 1 && nowNamed.st_ino == info.st_ino
                          ? LinkRefusal(nowNamed.st_nlink)
                          : "another program changed it while its copy was written";
        }
    }
    // The last check and the rename are a few system calls apart; a write in between is the
    // one this cannot see without a lock that every writer would have to take.
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return {false, refusal};
    }
    SyncDirectory(dir);
    return {true, {}};
}

} // namespace revazavu
