// The transfer history's log: one whole line per file whatever its name holds, kept under its
// size limit with one older file, in the folder the user's environment names.

#include "engine/HistoryLog.h"
#include "TempDir.h"
#include "engine/TransferHistory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;

// Builds an entry stamped now, with target "FAV 1" and size 4096; the line test reads these back
// as the third and fourth fields.
HistoryEntry Entry(const std::string& file, TransferResult result = TransferResult::Sent,
                   const std::string& reason = "") {
    HistoryEntry entry;
    entry.time = std::chrono::system_clock::now();
    entry.file = file;
    entry.target = "FAV 1";
    entry.size = 4096;
    entry.result = result;
    entry.reason = reason;
    return entry;
}

// Reads a file's lines without their newlines; a file that doesn't exist yields an empty vector,
// since the first getline fails.
std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits on tabs; getline fails when nothing follows the last tab, so a trailing empty field is
// not counted.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// Control characters and backslashes in the name or reason must come out escaped, while other
// bytes, such as accented UTF-8 letters, pass through unchanged.
TEST(HistoryLog, ANameCanNeitherSplitNorForgeALine) {
    const struct {
        std::string file;
        std::string reason;
        std::string fileField;
        std::string reasonField;
    } cases[] = {
        {"/music/plain.mp3", "", "/music/plain.mp3", ""},
        {"/music/two\nlines.mp3", "", "/music/two\\nlines.mp3", ""},
        {"/music/tab\there.mp3", "a\tb", "/music/tab\\there.mp3", "a\\tb"},
        {"/music/back\\slash.mp3", "", "/music/back\\\\slash.mp3", ""},
        {"/music/bell\a\r.mp3", "", "/music/bell\\x07\\x0d.mp3", ""},
        {"/música/canción.mp3", "Can't open /música/canción.mp3 !!!", "/música/canción.mp3",
         "Can't open /música/canción.mp3 !!!"},
    };
    for (const auto& c : cases) {
        const std::string line = HistoryLog::Line(Entry(c.file, TransferResult::Failed, c.reason));
        ASSERT_EQ(line.back(), '\n');
        // The only newline is the terminating one, so a newline in a name can't start a second,
        // forged line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        const auto fields = Fields(line.substr(0, line.size() - 1));
        // Field 0 is not checked; the reason counts as a sixth field only when it is non-empty.
        ASSERT_EQ(fields.size(), c.reason.empty() ? 5u : 6u) << line;
        EXPECT_EQ(fields[1], "Failed");
        EXPECT_EQ(fields[2], "FAV 1");
        EXPECT_EQ(fields[3], "4096");
        EXPECT_EQ(fields[4], c.fileField);
        if (!c.reason.empty()) {
            EXPECT_EQ(fields[5], c.reasonField);
        }
    }
}

// XDG_STATE_HOME is used only when set to an absolute path, otherwise HOME/.local/state; with
// neither, the path is empty.
TEST(HistoryLog, LivesInTheStateFolderTheEnvironmentNames) {
    const struct {
        const char* state; // nullptr: unset
        const char* home;
        const char* path;
    } cases[] = {
        {"/x/state", "/home/u", "/x/state/revazavu/history.log"},
        {nullptr, "/home/u", "/home/u/.local/state/revazavu/history.log"},
        {"relative/state", "/home/u", "/home/u/.local/state/revazavu/history.log"},
        {"", "/home/u", "/home/u/.local/state/revazavu/history.log"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv state("XDG_STATE_HOME", c.state ? c.state : "");
        ScopedEnv home("HOME", c.home ? c.home : "");
        // For an unset case the variable is set empty through ScopedEnv and then removed, so unset
        // is tested apart from the explicit empty-string case.
        if (!c.state)
            ::unsetenv("XDG_STATE_HOME");
        if (!c.home)
            ::unsetenv("HOME");
        EXPECT_EQ(HistoryLog::DefaultPath().string(), c.path)
            << (c.state ? c.state : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(HistoryLog, MovesAsideBeforePassingItsLimitAndKeepsOneOlderFile) {
    TempDir dir;
    const fs::path path = dir / "state" / "revazavu" / "history.log";
    const uint64_t limit = 1000;
    const HistoryLog log(path, limit);
    std::vector<std::string> written;
    // Each line holds at least 34 bytes besides the time (a 16-byte name, "Sent", "FAV 1", "4096",
    // four tabs, a newline), so forty lines exceed 1000 bytes and force at least one rotation.
    for (int i = 0; i < 40; ++i) {
        const HistoryEntry entry = Entry("/music/song" + std::to_string(i) + ".mp3");
        ASSERT_EQ(log.append(entry), "");
        written.push_back(HistoryLog::Line(entry));
        // Checked after every append: the log rotates before a line would carry it over the limit,
        // not after.
        ASSERT_LE(fs::file_size(path), limit) << i;
    }
    // The names of the files sent are the user's own business, and so is their folder.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The newest lines, whole and in order, across the older file and the current one.
    std::vector<std::string> kept = Lines(log.oldPath());
    const auto current = Lines(path);
    ASSERT_FALSE(kept.empty());
    kept.insert(kept.end(), current.begin(), current.end());
    ASSERT_LT(kept.size(), written.size());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i] + "\n", written[written.size() - kept.size() + i]) << i;
    EXPECT_FALSE(fs::exists(path.string() + ".2"));
}

// The window and the command line may write at the same moment: no line is torn or lost
// within a file, and rotation by one does not swallow the other's line.
TEST(HistoryLog, TwoWritersAtOnceLeaveOnlyWholeLines) {
    TempDir dir;
    const fs::path path = dir / "history.log";
    // Each name is at least 65 bytes ("/w0/0" plus sixty x), so the 1200 lines exceed 64 KiB.
    const uint64_t limit = 64 * 1024; // rotates a few times on the way
    constexpr int PER_WRITER = 600;
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            // Each thread opens its own log on the same path, as two separate programs would.
            const HistoryLog log(path, limit);
            for (int i = 0; i < PER_WRITER; ++i)
                EXPECT_EQ(log.append(Entry("/w" + std::to_string(w) + "/" + std::to_string(i) +
                                           std::string(60, 'x'))),
                          "");
        });
    }
    for (std::thread& t : writers)
        t.join();
    // The older file sits at the log's path plus ".1"; lines lost to earlier rotations appear in
    // neither file.
    std::vector<std::string> lines = Lines(path.string() + ".1");
    const auto current = Lines(path);
    lines.insert(lines.end(), current.begin(), current.end());
    int last[2] = {-1, -1};
    for (const std::string& line : lines) {
        const auto fields = Fields(line);
        ASSERT_EQ(fields.size(), 5u) << line;
        // For "/w1/37xxx…" the character at index 2 gives writer 1, and stoi reads 37, stopping at
        // the first x.
        const int writer = fields[4][2] - '0';
        const int number = std::stoi(fields[4].substr(4));
        // Each writer's lines in the order it wrote them, none twice.
        EXPECT_GT(number, last[writer]) << line;
        last[writer] = number;
    }
    // Each writer's last line must survive, so no rotation swallowed a final write.
    EXPECT_EQ(last[0], PER_WRITER - 1);
    EXPECT_EQ(last[1], PER_WRITER - 1);
}

TEST(TransferHistory, AnUnwritableLogIsNamedAndTheSessionKeepsTheEntry) {
    TempDir dir;
    std::ofstream(dir / "taken").put('x'); // a file where the folder should be
    // Every append to this log fails, since its folder can't be created under a regular file.
    TransferHistory history(HistoryLog(dir / "taken" / "revazavu" / "history.log"));
    std::vector<std::string> heard;
    history.setListener([&](const HistoryEntry& entry) { heard.push_back(entry.file); });
    // Although the write fails, add keeps the entry in memory and still calls the listener; the
    // failure shows only in logProblem.
    history.add(Entry("/music/a.mp3", TransferResult::Failed, "Ack Time out!"));

    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].reason, "Ack Time out!");
    EXPECT_EQ(heard, std::vector<std::string>{"/music/a.mp3"});
    EXPECT_NE(history.logProblem().find((dir / "taken").string()), std::string::npos)
        << history.logProblem();
}

} // namespace
} // namespace revazavu::test
