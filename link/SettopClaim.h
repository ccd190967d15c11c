#pragma once
// One program at a time sends to a settop. A second header, or a second stream, from another
// program (the window and the command line, two command lines) makes the settop drop the file
// on its way: the program that comes second is refused before it sends anything, and told
// who holds the settop. The claim is an advisory lock in the user's private settop folder,
// one per settop, and ends with the process that holds it, however it ends.

#include <optional>
#include <string>

namespace revazavu {

class SettopClaim {
public:
    // Claims the settop at `devicePath`. Empty when another program holds it; `holder` then
    // names it ("revazavu-cli (pid 1234)", or "another program"). When no private folder can
    // hold the lock the claim is granted without one: nothing is refused that was sent before.
    static std::optional<SettopClaim> Take(const std::string& devicePath, std::string* holder);

    SettopClaim(SettopClaim&& other) noexcept;
    SettopClaim& operator=(SettopClaim&& other) noexcept;
    SettopClaim(const SettopClaim&) = delete;
    SettopClaim& operator=(const SettopClaim&) = delete;
    ~SettopClaim();

    // The lock file of the settop at `devicePath`; empty when there is no private folder.
    static std::string LockPath(const std::string& devicePath);

private:
    explicit SettopClaim(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace revazavu
