// revazavu-cli against the simulator: the settop's status, sending, the single jobs, what it
// says of files and tags, its exit codes, and Ctrl-C during a transfer.

#include "CliFixture.h"
#include "link/SettopClaim.h"
#include "link/SettopDevice.h"

#include <QJsonArray>
#include <QJsonObject>

#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks whether part appears anywhere in text.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(CliTest, StatusPrintsTheSettopForPeopleAndForScripts) {
    // Without --json, status prints one "key: value" line per field and writes nothing to standard
    // error.
    const CliResult lines = RunCli({"status"});
    EXPECT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_TRUE(Contains(lines.out, "connected: true\n")) << lines.out;
    EXPECT_TRUE(Contains(lines.out, "model: REVAZAVU-SIM\n")) << lines.out;
    EXPECT_TRUE(Contains(lines.out, "capacity_mb: 40000\n")) << lines.out;
    EXPECT_TRUE(lines.err.empty()) << lines.err;

    const QJsonObject json = Json(RunCli({"status", "--json"}).out).object();
    EXPECT_TRUE(json["connected"].toBool());
    // The free space in the JSON must equal what the simulator itself reports.
    EXPECT_EQ(json["free_mb"].toInt(), int(sim->freeMb()));
    EXPECT_EQ(json["fav8_songs"].toInt(), 0);
}

TEST_F(CliTest, WithoutASettopStatusAndSendFailAndSaySo) {
    // Once the simulator is stopped, nothing listens on the socket, and both commands must exit
    // with 1 and give the same message.
    sim->stop();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"status"}, {"send", copy("mp3/lame.mp3", "a.mp3")}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_TRUE(Contains(result.err, "STB Not Connected")) << result.err;
    }
}

TEST_F(CliTest, SendPutsSongsAndAPictureOnTheChosenListsInOrder) {
    const std::vector<std::string> files = {
        copy("mp3/silence-44-s-v1.mp3", "a.mp3"), copy("mp3/lame_cbr.mp3", "b.mp3"),
        copy("mp3/apev2-lyricsv2.mp3", "c.mp3"), copy("pictures/hopper.jpg", "d.jpg")};
    // "--fav 2" picks the second list, which is index 1 in the simulator's counts; index 0 is FAV
    // 1, where a send with no --fav goes.
    std::vector<std::string> args = {"send", "--fav", "2"};
    args.insert(args.end(), files.begin(), files.end());
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Standard error is no terminal here: no progress line, no words at all.
    EXPECT_TRUE(result.err.empty()) << result.err;

    // The simulator records the headers in the order they arrived, so the three songs must come in
    // the order given on the command line.
    const auto headers = sim->receivedHeaders();
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[0].header.fileName, "a.mp3");
    EXPECT_EQ(headers[1].header.fileName, "b.mp3");
    EXPECT_EQ(headers[2].header.fileName, "c.mp3");
    EXPECT_EQ(sim->songCounts()[1], 3);
    // The picture is counted under the same chosen list, apart from the songs.
    EXPECT_EQ(sim->pictureCounts()[1], 1);
    EXPECT_EQ(sim->songCounts()[0], 0);
}

// A named socket is the only place looked at: a second simulator outside the folder gets the
// song, the one in the folder nothing; a name where no settop listens fails, saying where it
// looked, though a settop is in the folder.
TEST_F(CliTest, SettopNamesOneSimulatorAndTheLookupGoesNowhereElse) {
    // This second simulator sits outside the folder named by REVAZAVU_SETTOP_DIR, so only an
    // explicit --settop can reach it.
    SimulatorConfig config;
    config.socketPath = (dir / "other.sock").string();
    config.diskDir = (dir / "other-disk").string();
    SettopSimulator other(config);
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;

    const QJsonObject json =
        Json(RunCli({"--settop", config.socketPath, "status", "--json"}).out).object();
    // The device is reported as "sim:" followed by the socket path that was given.
    EXPECT_EQ(json["device"].toString().toStdString(), "sim:" + config.socketPath);

    const CliResult sent =
        RunCli({"send", "--settop=" + config.socketPath, copy("mp3/lame_cbr.mp3", "a.mp3")});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(other.receivedHeaders().size(), 1u);
    // The simulator in the folder receives nothing, so the lookup did not fall back on it.
    EXPECT_TRUE(sim->receivedHeaders().empty());
    other.stop();

    const std::string nowhere = (dir / "nobody.sock").string();
    const CliResult missing = RunCli({"status", "--settop", nowhere});
    // Nothing listens at this name. The command still fails, although the folder's simulator is
    // running.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Contains(missing.err, "STB Not Connected (looked at " + nowhere + ")"))
        << missing.err;
}

TEST_F(CliTest, ARefusedFileIsNamedTheOthersStillGoAndTheExitSaysSomethingFailed) {
    // The history log goes into the test's folder, and only for the length of this test.
    const ScopedEnv state("XDG_STATE_HOME", (dir / "state").string());
    const std::string empty = (dir / "files" / "empty.mp3").string();
    // This writes a zero-byte file, which send refuses.
    std::ofstream(empty).flush();
    const CliResult result =
        RunCli({"send", copy("mp3/lame.mp3", "a.mp3"), empty, copy("mp3/lame_cbr.mp3", "c.mp3")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, empty)) << result.err;
    // The summary line counts the files that were sent against the files that were given: 2 of 3.
    EXPECT_TRUE(Contains(result.err, "2 of 3 files sent")) << result.err;
    // a.mp3 and c.mp3 both reach the settop, on FAV 1, despite the refusal between them.
    EXPECT_EQ(sim->songCounts()[0], 2);

    // The window's history log has the command line's files too, the refusal with its reason.
    const auto lines = ReadLines(dir / "state" / "revazavu" / "history.log");
    // The log has one line per file, in command-line order, with the refused file in the middle.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(Contains(lines[0], "\tSent\tFAV 1\t")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "\tRefused\t")) << lines[1];
    EXPECT_TRUE(Contains(lines[1], empty + " download file size is zero")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], "\tSent\tFAV 1\t")) << lines[2];
}

// The window (here: this test) sending to the settop: the command line sends nothing and
// names who holds the settop, instead of making the settop drop the window's song.
TEST_F(CliTest, WhileAnotherProgramSendsNothingIsSentAndTheHolderIsNamed) {
    const std::string song = copy("mp3/lame_cbr.mp3", "a.mp3");
    std::string holder;
    // While this claim is held, this test process counts as the program sending to the settop.
    // holder is printed only if taking the claim fails.
    auto window = SettopClaim::Take(OpenSettopDevice().path(), &holder);
    ASSERT_TRUE(window) << holder;
    const CliResult refused = RunCli({"send", song});
    EXPECT_EQ(refused.exitCode, 1);
    // The refusal names the holder by its program name (the test binary, cli_tests) and its
    // process id.
    EXPECT_TRUE(Contains(refused.err, "Can't send " + song + " : cli_tests (pid " +
                                          std::to_string(::getpid()) +
                                          ") is sending to the settop; wait for it to end"))
        << refused.err;
    EXPECT_TRUE(sim->receivedHeaders().empty());

    // Dropping the claim frees the settop, so the same send now goes through.
    window.reset();
    const CliResult sent = RunCli({"send", song});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sim->songCounts()[0], 1);
}

TEST_F(CliTest, EveryCommandNamesTheFileItCouldNotUse) {
    const std::string missing = (dir / "files" / "gone").string();
    // In each case the last argument is the file that cannot be used. All but the last case name a
    // missing file; the last passes an existing song to "av put".
    const std::vector<std::vector<std::string>> cases = {
        {"send", missing + ".mp3"},
        {"mpeg", missing + ".mpg"},
        {"program", missing + ".bin"},
        {"info", missing + ".mp3"},
        {"tag", "remove", missing + ".mp3"},
        {"av", "put", missing + ".kvf"},
        {"av", "put", copy("mp3/lame.mp3", "a.mp3")},
    };
    for (const auto& args : cases) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1) << args[0] << " " << args.back();
        EXPECT_TRUE(Contains(result.err, args.back())) << args[0] << ": " << result.err;
    }
    // None of the failures got as far as sending a header to the settop.
    EXPECT_TRUE(sim->receivedHeaders().empty());
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndHelpWithZero) {
    // Each of these command lines is a usage error. It must exit with 2, explain itself on
    // standard error, and print nothing on standard output.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"launch"},
        {"send"},
        {"send", "--fav", "9", "a.mp3"},
        {"send", "--fav", "1", "--background", "2", "a.jpg"},
        {"send", "--colour", "a.mp3"},
        {"program"},
        {"program", "a.bin", "b.bin"},
        {"info"},
        {"tag", "rename", "a.mp3"},
        {"tag", "set", "a.mp3", "--genre", "No Such Genre"},
        {"av"},
        {"av", "get", "x", "dir"},
        {"status", "--verbose"},
        {"status", "--settop"},
        {"--settop=", "status"},
    };
    for (const auto& args : wrong) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    // Help for the program or for any command goes to standard output and exits with 0.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"send", "--help"},
                                                                  {"dvd", "--help"},
                                                                  {"info", "--help"},
                                                                  {"tag", "--help"},
                                                                  {"av", "list", "--help"},
                                                                  {"status", "--help"}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 0) << args[0];
        EXPECT_TRUE(Contains(result.out, "Usage: revazavu-cli")) << args[0];
    }
}

TEST_F(CliTest, InfoTellsWhatTheSelectionPanelKnowsOfASong) {
    // The shared test files are read in place, not copied, since info only reads them.
    const std::string tagged = TestData("mp3/id3v1v2-combined.mp3").string();
    const std::string plain = TestData("mp3/lame.mp3").string();
    const CliResult lines = RunCli({"info", tagged, plain});
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    // The combined file is reported by its ID3v1 tag; the plain file reports "tag_kind: none".
    for (const char* line :
         {"kind: mp3\n", "layer: III\n", "sample_rate: 44100\n", "tag_kind: ID3v1\n",
          "title: cosmic american\n", "track: 3\n", "comment: v1 comment\n", "tag_kind: none\n"})
        EXPECT_TRUE(Contains(lines.out, line)) << line << " in\n" << lines.out;

    const QJsonArray json = Json(RunCli({"info", "--json", tagged, plain}).out).array();
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[0]["artist"].toString(), "Anais Mitchell");
    EXPECT_EQ(json[0]["tag_size"].toInt(), 128);
    EXPECT_EQ(json[1]["path"].toString().toStdString(), plain);
    // A song with no tag has no title key at all, rather than an empty one.
    EXPECT_FALSE(json[1].toObject().contains("title"));
}

TEST_F(CliTest, InfoOnAFileThatCannotBeReadNamesItAndFails) {
    const std::string missing = (dir / "files" / "gone.mp3").string();
    const CliResult result = RunCli({"info", missing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, missing)) << result.err;
}

TEST_F(CliTest, TagSetKeepsWhatWasNotGivenAndRemoveLeavesNoTag) {
    const std::string song = copy("mp3/id3v1v2-combined.mp3", "a.mp3");
    const auto before = fs::file_size(song);
    // Only title and genre are given; the genre, given as "rock", is stored in the form "Rock".
    ASSERT_EQ(RunCli({"tag", "set", song, "--title", "Harbour", "--genre", "rock"}).exitCode, 0);
    const QJsonObject tag = Json(RunCli({"info", "--json", song}).out).array()[0].toObject();
    EXPECT_EQ(tag["title"].toString(), "Harbour");
    EXPECT_EQ(tag["artist"].toString(), "Anais Mitchell");
    EXPECT_EQ(tag["genre"].toString(), "Rock");
    EXPECT_EQ(tag["tag_kind"].toString(), "ID3v1");
    // The old tag made way: one tag, not two.
    EXPECT_LE(fs::file_size(song), before);

    ASSERT_EQ(RunCli({"tag", "remove", song}).exitCode, 0);
    const QJsonObject bare = Json(RunCli({"info", "--json", song}).out).array()[0].toObject();
    // The ID3v2 header at the start is no ID3v1 tag: it stays, as in the tag editor.
    EXPECT_EQ(bare["tag_kind"].toString(), "ID3v2");
    EXPECT_FALSE(bare.contains("title"));
}

TEST_F(CliTest, TagOnAFileThatIsNoSongFailsNamingIt) {
    const std::string picture = copy("pictures/hopper.jpg", "a.jpg");
    const CliResult result = RunCli({"tag", "set", picture, "--title", "x"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, picture)) << result.err;
}

TEST_F(CliTest, OnATerminalASendShowsItsProgressUnlessQuiet) {
    SimulatorFaults slow;
    slow.ackDelayMs = 150; // every 64 KiB: the song takes about three seconds, long enough
    sim->setFaults(slow);  // for speed and time left
    const std::string song = copy("mp3/silence-44-s-v1.mp3", "long.mp3");
    std::ofstream(song, std::ios::binary | std::ios::app) << std::string(1400000, '\x55');

    // Standard error is a pseudo-terminal here, so the progress line is drawn on it.
    const CliResult shown = CliProcess({"send", song}, true).finish();
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(Contains(shown.err, " MB/s ")) << shown.err;
    EXPECT_TRUE(Contains(shown.err, " left")) << shown.err;

    const CliResult quiet = CliProcess({"send", "--quiet", song}, true).finish();
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    // With --quiet, nothing is written to standard error, even on a terminal.
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

TEST_F(CliTest, CtrlCDuringASlowSendStopsPromptlySaysSoAndTheSettopKeepsNoPart) {
    const ScopedEnv state("XDG_STATE_HOME", (dir / "state").string());
    SimulatorFaults slow;
    // At 400 ms per 64 KiB, the roughly 2 MB song needs about 31 acknowledgements, some 12
    // seconds, so the signal lands in the middle of the transfer.
    slow.ackDelayMs = 400; // every 64 KiB
    sim->setFaults(slow);
    const std::string song = copy("mp3/silence-44-s-v1.mp3", "long.mp3");
    std::ofstream(song, std::ios::binary | std::ios::app) << std::string(2000000, '\x55');

    CliProcess process({"send", song});
    // A header reaching the simulator is the sign that the transfer has started, and that is when
    // SIGINT is sent.
    const CliResult result =
        process.finish([&] { return !sim->receivedHeaders().empty(); }, SIGINT);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_LT(result.afterSignal, 5s);
    EXPECT_TRUE(Contains(result.err, "Interrupted")) << result.err;
    EXPECT_TRUE(Contains(result.err, song)) << result.err;
    // The song is not counted on any list.
    EXPECT_EQ(sim->songCounts()[0], 0);
    // The settop drops the transfer the closed pipe left unfinished.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!sim->storedFiles().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(sim->storedFiles().empty());

    // The history says what became of the song.
    std::ifstream log(dir / "state" / "revazavu" / "history.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    // The first line of the log records the song as Failed, with the interruption as its reason.
    EXPECT_TRUE(Contains(line, "\tFailed\tFAV 1\t")) << line;
    EXPECT_TRUE(Contains(line, song + "\tInterrupted while it was being sent")) << line;
}

} // namespace
} // namespace revazavu::test
