// revazavu-cli's tag commands on a song another program writes to while its tag is cut, and
// on a song with two names: the song keeps every byte, and the refusal names it.

#include "CliFixture.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(CliTest, TagCommandsRefuseToSplitASongWithTwoNames) {
    const std::string song = copy("mp3/lame_vbr.mp3", "a.mp3"); // ID3v2 header, no ID3v1
    fs::create_hard_link(song, dir / "files" / "b.mp3");
    const std::string before = Slurp(song);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"tag", "remove", song},
                                                 {"tag", "set", song, "--title", "Harbour"}}) {
        SCOPED_TRACE(args[1]);
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(Contains(result.err, "Can't remove the tag of " + song +
                                             " : it has 2 hard links, and rewriting it would "
                                             "split them into separate files; the file is left "
                                             "as it was"))
            << result.err;
        EXPECT_EQ(Slurp(song), before); // no tag appended either
        EXPECT_TRUE(fs::equivalent(song, dir / "files" / "b.mp3"));
    }
}

TEST_F(CliTest, TagRemoveWhileAnotherProgramAppendsKeepsEveryByte) {
    // A long song behind an ID3v2 header: its copy takes long enough for the writer to act.
    const std::string song = copy("mp3/lame_vbr.mp3", "long.mp3");
    std::ofstream(song, std::ios::binary | std::ios::app) << std::string(24 << 20, '\x55');
    const std::string before = Slurp(song);

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "files").c_str(), IN_CREATE), 0);
    std::atomic<bool> done{false};
    std::string appended;
    // A recorder still writing the song: it starts once the rewrite's copy appears beside it.
    std::thread writer([&] {
        pollfd ready{watch, POLLIN, 0};
        while (!done && ::poll(&ready, 1, 20) == 0) {
        }
        while (!done) {
            const std::string more = "sound " + std::to_string(appended.size()) + "\n";
            std::ofstream(song, std::ios::binary | std::ios::app) << more;
            appended += more;
            std::this_thread::sleep_for(1ms);
        }
    });
    const CliResult result = RunCli({"tag", "remove", song});
    done = true;
    writer.join();
    ::close(watch);

    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(Contains(result.err, "Can't remove the tag of " + song +
                                         " : another program changed it while its copy was "
                                         "written; the file is left as it was"))
        << result.err;
    ASSERT_FALSE(appended.empty());
    const std::string after = Slurp(song);
    EXPECT_EQ(after.size(), before.size() + appended.size());
    EXPECT_TRUE(after == before + appended); // not printed: 24 MiB
    EXPECT_EQ(Names(dir / "files"), std::vector<std::string>{"long.mp3"});
}

} // namespace
} // namespace revazavu::test
