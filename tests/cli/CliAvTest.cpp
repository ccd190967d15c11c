// revazavu-cli av against the simulator: the list, copies both ways, the refusals of the
// Video-mode panel, and Ctrl-C during a copy from the settop.

#include "CliFixture.h"
#include "settop/AvRecordings.h"

#include <QJsonArray>
#include <QJsonObject>

#include <csignal>
#include <fstream>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives n bytes that depend only on n and the seed, so a rerun gives the same recording. The two
// calls in seed use seeds 1 and 2, which gives the header section and the stream different
// contents.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // Each byte is the top byte of the running state; the low bits of this kind of generator
        // repeat after a short cycle.
        b = uint8_t(x >> 24);
    }
    return bytes;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened, this gives an empty string rather than an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliAvTest : public CliTest {
protected:
    // The recording is written straight into the simulator's disk folder, so the CLI sees it on
    // its first list.
    void seed(const std::string& title, size_t streamLength) {
        ASSERT_TRUE(sim::StoreAvRecording(dir / "disk", sim::AvHeaderSection(title, 95, 1024),
                                          Pattern(188, 1), Pattern(streamLength, 2)));
    }
    fs::path folder(const std::string& name) {
        fs::create_directories(dir / name);
        return dir / name;
    }
    // If the output does not parse, Json gives a null document, and array() on it is empty; a
    // failed list therefore shows up as size 0.
    QJsonArray list() { return Json(RunCli({"av", "list", "--json"}).out).array(); }
    // The lines of the history log the copies wrote.
    std::vector<std::string> history() const {
        return ReadLines(dir / "state" / "revazavu" / "history.log");
    }

    // The state folder is pointed into the test's own folder for the fixture's lifetime, so each
    // copy's history log starts empty.
    ScopedEnv state{"XDG_STATE_HOME", (dir / "state").string()};
};

TEST_F(CliAvTest, ARecordingCopiedOffAndBackIsTheSameByteForByte) {
    seed("Harbour at dawn", 300000);
    const QJsonArray before = list();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0]["title"].toString(), "Harbour at dawn");
    EXPECT_EQ(before[0]["number"].toInt(), 1);

    const fs::path first = folder("first");
    const CliResult got = RunCli({"av", "get", "1", first.string()});
    ASSERT_EQ(got.exitCode, 0) << got.err;
    // The copy is named after the recording's number with ".kvf", and its path is the only thing
    // printed on standard output.
    EXPECT_EQ(got.out, (first / "1.kvf").string() + "\n");
    // The manager's diagnostics never reach standard output.
    const CliResult put = RunCli({"av", "put", (first / "1.kvf").string()});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    EXPECT_TRUE(put.out.empty()) << put.out;

    const QJsonArray after = list();
    ASSERT_EQ(after.size(), 2);
    // The copy sent back shows up as a second recording, number 2, with the same title.
    EXPECT_EQ(after[1]["title"].toString(), "Harbour at dawn");
    const fs::path second = folder("second");
    ASSERT_EQ(RunCli({"av", "get", "2", second.string()}).exitCode, 0);
    // Recording 2 is fetched back and compared byte for byte with the first copy, which proves
    // that get and put are each other's inverse.
    EXPECT_EQ(Bytes(second / "2.kvf"), Bytes(first / "1.kvf"));
    // The copy holds more than the 300000 bytes of the stream, because the header and the section
    // are saved with it.
    EXPECT_GT(fs::file_size(first / "1.kvf"), 300000u);

    // Each copy is in the history, as the window's Video mode writes it.
    const auto lines = history();
    ASSERT_EQ(lines.size(), 3u);
    // The size has a tab on each side, so it can only match as a whole field, never as part of a
    // longer number.
    const std::string size = "\t" + std::to_string(fs::file_size(first / "1.kvf")) + "\t";
    EXPECT_TRUE(
        Contains(lines[0], "\tSent\tPC, from recording No. 1" + size + (first / "1.kvf").string()))
        << lines[0];
    EXPECT_TRUE(Contains(lines[1], "\tSent\tRecordings" + size + (first / "1.kvf").string()))
        << lines[1];
    EXPECT_TRUE(Contains(lines[2], "\tSent\tPC, from recording No. 2")) << lines[2];
}

TEST_F(CliAvTest, AnExistingCopyIsNeverReplaced) {
    seed("Harbour at dawn", 5000);
    const fs::path out = folder("out");
    std::ofstream(out / "1.kvf") << "mine";
    const CliResult result = RunCli({"av", "get", "1", out.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, "Same file name already exists.")) << result.err;
    EXPECT_TRUE(Contains(result.err, (out / "1.kvf").string())) << result.err;
    // The refused copy leaves the old file's contents, "mine", as they were.
    EXPECT_EQ(Bytes(out / "1.kvf"), "mine");
    const auto lines = history();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], "\tRefused\t")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "\tSame file name already exists. (" + (out / "1.kvf").string()))
        << lines[0];
}

TEST_F(CliAvTest, ABusySettopIsLeftAlone) {
    seed("Harbour at dawn", 5000);
    const fs::path out = folder("out");
    // With the busy fault set, listing and copying both fail in the same way, and no file gets
    // created.
    SimulatorFaults busy;
    busy.busy = true;
    sim->setFaults(busy);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"av", "list"}, {"av", "get", "1", out.string()}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1) << args[1];
        EXPECT_TRUE(Contains(result.err, "Settop is busy.")) << result.err;
    }
    EXPECT_FALSE(fs::exists(out / "1.kvf"));
}

class CliSmallDisk : public CliAvTest {
    // A 3 MB free disk is smaller than the 3500000-byte stream: taking the recording off the
    // settop still works, but sending it back has to be refused.
    void configure(SimulatorConfig& config) override { config.freeMb = 3; }
};

TEST_F(CliSmallDisk, ARecordingLargerThanTheFreeSpaceIsRefusedByName) {
    seed("Evening news", 3500000);
    const fs::path out = folder("out");
    ASSERT_EQ(RunCli({"av", "get", "1", out.string()}).exitCode, 0);
    const std::string copy = (out / "1.kvf").string();
    const CliResult result = RunCli({"av", "put", copy});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, copy + ": HDD is full.")) << result.err;
    // The refused put added nothing to the settop's list.
    EXPECT_EQ(list().size(), 1);
}

TEST_F(CliAvTest, CtrlCDuringACopyCancelsItOnTheSettopAndLeavesNoFile) {
    // A 48 MiB stream keeps the copy running long after the 1 MiB point at which the signal is
    // sent.
    seed("Mountain railway", 48u << 20);
    const fs::path out = folder("out");
    const fs::path copy = out / "1.kvf";
    CliProcess process({"av", "get", "1", out.string()});
    // Once the stream is under way.
    const CliResult result = process.finish(
        [&] {
            std::error_code error;
            // When the file does not exist yet, file_size with an error code returns the largest
            // value it can; without the !error check, that failure would pass as "over 1 MiB".
            return fs::file_size(copy, error) > (1u << 20) && !error;
        },
        SIGINT);
    EXPECT_EQ(result.exitCode, 1);
    // The process must end within 5 seconds of SIGINT, which shows that the copy stopped and did
    // not run to its end.
    EXPECT_LT(result.afterSignal, 5s);
    EXPECT_TRUE(Contains(result.err, "Interrupted")) << result.err;
    // The partial copy is deleted when the process is interrupted.
    EXPECT_FALSE(fs::exists(copy));
    // The settop is free again and still has its recording.
    EXPECT_EQ(list().size(), 1);
}

} // namespace
} // namespace revazavu::test
