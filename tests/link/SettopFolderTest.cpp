// The shared socket folder and settop sockets of another local user: nothing in a folder
// another user could write to is used, and nothing is sent to a socket another user serves.

#include "link/SettopFolder.h"
#include "TempDir.h"
#include "link/SettopDevice.h"
#include "link/SocketTransport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace revazavu {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// A user id nobody on the test machine works as.
constexpr uid_t kStranger = 64123;

struct FolderCase {
    const char* name;
    // Makes the folder (or not) at the path given; returns the owner the check expects.
    uid_t (*make)(const fs::path& folder);
    const char* problem; // part of the refusal, or "" when the folder is used
};

uid_t Missing(const fs::path&) {
    return ::getuid();
}

uid_t Private(const fs::path& f) {
    fs::create_directory(f);
    ::chmod(f.c_str(), 0700);
    return ::getuid();
}

// The check is asked for another owner than the folder's: the folder belongs to someone else.
uid_t SomeoneElses(const fs::path& f) {
    Private(f);
    return ::getuid() + 1;
}

uid_t OpenToAll(const fs::path& f) {
    Private(f);
    ::chmod(f.c_str(), 01777);
    return ::getuid();
}

uid_t OpenToGroup(const fs::path& f) {
    Private(f);
    ::chmod(f.c_str(), 0770);
    return ::getuid();
}

uid_t LinkToAFolder(const fs::path& f) {
    fs::create_directory(f.string() + "-target");
    fs::create_directory_symlink(f.string() + "-target", f);
    return ::getuid();
}

const FolderCase kFolderCases[] = {
    {"MissingIsCreatedPrivate", Missing, ""},
    {"PrivateIsUsed", Private, ""},
    {"AnotherUsersIsRefused", SomeoneElses, "belongs to another user"},
    {"WritableByAllIsRefused", OpenToAll, "can be written by other users (mode 1777)"},
    {"WritableByTheGroupIsRefused", OpenToGroup, "can be written by other users (mode 0770)"},
    {"ALinkIsRefused", LinkToAFolder, "is not a folder of its own"},
};

class SettopFolderTest : public ::testing::TestWithParam<FolderCase> {
protected:
    TempDir dir;
};

TEST_P(SettopFolderTest, OnlyAFolderOfTheUsersOwnIsUsed) {
    const FolderCase& c = GetParam();
    const fs::path folder = dir / "revazavu-settop";
    const uid_t owner = c.make(folder);
    const std::string problem = PrivateFolderProblem(folder.string(), owner, true);
    if (*c.problem == '\0') {
        EXPECT_EQ(problem, "");
        struct stat st;
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_NE(problem.find(folder.string()), std::string::npos) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, SettopFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program and the simulator share the rule only for the shared fallback: a folder the
// user named may be open to the group.
TEST(SettopFolderRuleTest, TheSimulatorHoldsOnlyTheSharedFallbackClosed) {
    TempDir dir;
    const fs::path named = dir / "named";
    fs::create_directory(named);
    ::chmod(named.c_str(), 0775);
    EXPECT_EQ(SettopFolderProblem(named.string(), ::getuid(), true), "");
    EXPECT_NE(SettopFolderProblem(named.string(), ::getuid() + 1, true), "");
}

// Runs `command` through the shell; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 512> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p))
        out.append(buffer.data(), n);
    const int rc = ::pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A user whose shared fallback folder was made by someone else hears why the settop there is
// not used, from the status command, the way a settop on USB without permission is named.
TEST(SettopFolderProbeTest, AFallbackFolderOfAnotherUserIsNamedAndNotUsed) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to act as a second user";
    const std::string folder = FallbackSettopDirectory(kStranger);
    fs::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0); // root's, in the stranger's place
    int status = -1;
    const std::string out =
        RunCommand("env -u XDG_RUNTIME_DIR -u REVAZAVU_SETTOP_DIR REVAZAVU_USB_ID=ffff:ffff "
                   "/usr/bin/setpriv --reuid " +
                       std::to_string(kStranger) + " --regid " + std::to_string(kStranger) +
                       " --clear-groups " REVAZAVU_CLI_STATUS " 2>&1",
                   &status);
    fs::remove_all(folder);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("the settop folder " + folder + " belongs to another user (uid 0)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("not used"), std::string::npos) << out;
}

// A socket another user listens on (here a child that gave up root before listening) gets
// nothing: not even the open request.
TEST(SettopPeerTest, ASocketServedByAnotherUserIsRefusedBeforeAnythingIsSent) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to serve a socket as a second user";
    TempDir dir;
    ScopedEnv settopDir("REVAZAVU_SETTOP_DIR", dir.str());
    const std::string path = (dir / "box.sock").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::setgid(kStranger) != 0 || ::setuid(kStranger) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        char go = 1;
        [[maybe_unused]] ssize_t w = ::write(ready[1], &go, 1);
        // The open and the probe each connect once; a byte from either is a failure.
        for (int i = 0; i < 2; ++i) {
            int client = ::accept(fd, nullptr, nullptr);
            char byte = 0;
            if (client >= 0 && ::recv(client, &byte, 1, 0) > 0)
                ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);

    LinkError failure = LinkError::None;
    EXPECT_EQ(SocketTransport::open(path, "", &failure), nullptr);
    EXPECT_EQ(failure, LinkError::ForeignPeer);
    std::string where;
    EXPECT_FALSE(ProbeSettopDevice(&where, &failure));
    EXPECT_EQ(failure, LinkError::ForeignPeer);
    EXPECT_EQ(SettopOpenFailureText(failure, where),
              "the settop socket " + path + " is served by another user; nothing is sent to it");

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's socket received bytes";
}

} // namespace
} // namespace revazavu
