/*
 * Takes an exclusive flock per settop on a lock file in the private settop folder. The holder
 * writes its name into the file, so a second program can say who holds the settop. A claim whose
 * descriptor is -1 is a grant without a lock. Moving a claim passes the descriptor on and leaves
 * the source at -1, and the destructor closes it.
 */
#include "link/SettopClaim.h"

#include "link/SettopFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace revazavu {
namespace {

// A settop's path names its lock: the same in every process, and short whatever the path.
std::string PathKey(const std::string& devicePath) {
    // FNV-1a over the path's bytes, printed as 16 lowercase hex digits, so every path gives a file
    // name of the same length.
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : devicePath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return key;
}

std::string ThisProgram() {
    const char* name = program_invocation_short_name; // the whole name, unlike comm's 15
    return std::string(name && *name ? name : "a program") + " (pid " + std::to_string(::getpid()) +
           ")";
}

std::string ReadHolder(int fd) {
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return "another program";
    return std::string(text, size_t(n));
}

} // namespace

std::string SettopClaim::LockPath(const std::string& devicePath) {
    const std::string folder = SettopDirectory();
    // No folder, or one failing the checks (created here if missing), gives no lock path, and Take
    // then grants a claim without a lock.
    if (folder.empty() || !SettopFolderProblem(folder, ::getuid(), true).empty())
        return {};
    return folder + "/.transfer-" + PathKey(devicePath) + ".lock";
}

std::optional<SettopClaim> SettopClaim::Take(const std::string& devicePath, std::string* holder) {
    const std::string path = LockPath(devicePath);
    if (path.empty())
        return SettopClaim(-1);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return SettopClaim(-1);
    int locked;
    // Retried only when a signal interrupts the call; LOCK_NB makes a lock held elsewhere fail at
    // once with EWOULDBLOCK instead of waiting.
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const bool taken = errno == EWOULDBLOCK;
        if (taken && holder)
            *holder = ReadHolder(fd);
        ::close(fd);
        if (taken)
            return std::nullopt;
        return SettopClaim(-1);
    }
    // Who holds it, for the program that comes second.
    const std::string me = ThisProgram();
    // Truncating first keeps a longer name left by an earlier holder from trailing after this one.
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, me.data(), me.size(), 0) < 0) {
        // The name is a courtesy; the lock is what counts.
    }
    return SettopClaim(fd);
}

SettopClaim::SettopClaim(SettopClaim&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

SettopClaim& SettopClaim::operator=(SettopClaim&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

SettopClaim::~SettopClaim() {
    // Closing the descriptor ends the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace revazavu
