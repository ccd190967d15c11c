// The program revazavu-settop-sim run as scripts run it: in the background, found through
// its socket, ended by a signal.

#include "SimTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The spawned program's environment is built from this process's environment.
extern char** environ;

namespace revazavu::simtest {
namespace {

namespace fs = std::filesystem;

// One run of the program with its standard output and error collected.
class ProgramRun {
public:
    // The child gets this process's environment with any REVAZAVU_SETTOP_DIR replaced by
    // settopDir, so it puts its socket under the test's directory.
    ProgramRun(const std::vector<std::string>& args, const std::string& settopDir) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("REVAZAVU_SETTOP_DIR="))
                env.push_back(*e);
        env.push_back("REVAZAVU_SETTOP_DIR=" + settopDir);
        std::vector<std::string> argv = {REVAZAVU_SETTOP_SIM};
        argv.insert(argv.end(), args.begin(), args.end());

        // Both pipes are close-on-exec. The dup2 actions give the child its copies on descriptors
        // 1 and 2, which do not carry that flag. If pipe2 fails, the run is left unstarted.
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // posix_spawn takes arrays ending in nullptr. Their pointers point into argv and env,
        // which outlive the call.
        std::vector<char*> cargs, cenv;
        for (auto& a : argv)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        // When the spawn fails, m_pid is -1, so started() is false and the destructor kills
        // nothing.
        if (posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, cargs.data(), cenv.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }

    // A run still going is killed and reaped so that no child outlives the test.
    ~ProgramRun() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait(10000);
        }
        for (int fd : {m_out, m_err})
            if (fd >= 0)
                ::close(fd);
    }

    bool started() const { return m_pid > 0; }
    void signal(int sig) { ::kill(m_pid, sig); }

    // The exit code, or -1 when the program did not end in time (or died of a signal).
    int wait(int timeoutMs) {
        // Polls with WNOHANG every 10 ms. A 10000 ms time-out gives about a thousand tries.
        for (int waited = 0; m_pid > 0 && waited <= timeoutMs; waited += 10) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // Output is collected only once the child has been reaped, so output() and
                // errors() are empty before wait succeeds.
                m_output = drain(m_out);
                m_errors = drain(m_err);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // On a time-out m_pid stays set, so the destructor still kills the child.
        return -1;
    }

    const std::string& output() const { return m_output; }
    const std::string& errors() const { return m_errors; }

private:
    // Reads until end of file or an error and keeps everything read up to then.
    static std::string drain(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_output;
    std::string m_errors;
};

// Each test gets a fresh temporary directory. The settop directory and the disk live inside it,
// and the socket sits at settop/box.sock.
class SimulatorProgram : public ::testing::Test {
protected:
    TempDir m_tmp;
    std::string settopDir() const { return (m_tmp.path() / "settop").string(); }
    std::string socket() const { return settopDir() + "/box.sock"; }
    std::string disk() const { return (m_tmp.path() / "disk").string(); }
};

// Both option forms must reach the status reply. 1234 is 0x04D2 and 567 is 0x0237, big-endian in
// the first eight bytes; the model text starts at byte 44, and every other byte is zero.
TEST_F(SimulatorProgram, AnswersAStatusReadOfAPlainClient) {
    ProgramRun run({"--disk", disk(), "--capacity-mb", "1234", "--free-mb=567", "--model",
                    "PROGBOX", "--verbose"},
                   settopDir());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket()); })) << "no socket at " << socket();

    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    auto status = device.controlRead(STATUS, 128);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 1);
    std::vector<uint8_t> expected(128, 0);
    const std::vector<uint8_t> head = {0x00, 0x00, 0x04, 0xD2, 0x00, 0x00, 0x02, 0x37};
    std::copy(head.begin(), head.end(), expected.begin());
    const std::string model = "PROGBOX";
    std::copy(model.begin(), model.end(), expected.begin() + 44);
    EXPECT_EQ(status->bytes, expected);
    device.close();

    // SIGTERM must give exit code 0 and remove the socket. The verbose log is checked only after
    // wait, because it is drained then.
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(10000), 0) << run.errors();
    EXPECT_FALSE(fs::exists(socket()));
    EXPECT_NE(run.output().find("settop ready on " + socket()), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("G REQ_STATUS 128 -> ok 128"), std::string::npos) << run.output();
    // The disk's list folders exist after start, even though nothing was stored.
    EXPECT_TRUE(fs::is_directory(disk() + "/fav8"));
}

// With 64 connections held, the 65th is refused at once, and the log names it by number. Once the
// 64 close, a new client is served again.
TEST_F(SimulatorProgram, RefusesOneConnectionPastTheCapAtOnceAndSaysSo) {
    ProgramRun run({"--disk", disk(), "--verbose"}, settopDir());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket()); }));
    std::vector<RawSettopClient> held(64);
    for (RawSettopClient& c : held)
        ASSERT_TRUE(c.open(socket(), ""));
    RawSettopClient extra;
    EXPECT_FALSE(extra.open(socket(), ""));
    held.clear();
    RawSettopClient after;
    // Retried, since the settop notices the closed connections only some time after they close.
    EXPECT_TRUE(WaitUntil([&] { return after.open(socket(), ""); }));
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(10000), 0) << run.errors();
    EXPECT_NE(run.output().find("#65 refused: 64 connections open"), std::string::npos)
        << run.output();
}

// SIGUSR1 unplugs, which removes the socket and closes open connections. SIGUSR2 plugs in again,
// and SIGINT ends the program with 0, as SIGTERM does.
TEST_F(SimulatorProgram, UnplugsAndReplugsOnSignals) {
    ProgramRun run({"--disk", disk()}, settopDir());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket()); }));
    RawSettopClient events;
    ASSERT_TRUE(events.open(socket(), "PIPE00"));

    run.signal(SIGUSR1);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(socket()); }));
    EXPECT_TRUE(events.closedByPeer(5000));
    run.signal(SIGUSR2);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket()); }));
    ASSERT_TRUE(events.open(socket(), "PIPE00"));

    run.signal(SIGINT);
    EXPECT_EQ(run.wait(10000), 0) << run.errors();
}

// A program that finds its socket taken exits with 1 and names the path on standard error.
TEST_F(SimulatorProgram, SecondProgramOnTheSameSocketSaysWhy) {
    ProgramRun first({"--disk", disk()}, settopDir());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket()); }));
    ProgramRun second({"--disk", disk(), "--socket", socket()}, settopDir());
    EXPECT_EQ(second.wait(10000), 1);
    EXPECT_NE(second.errors().find(socket()), std::string::npos) << second.errors();
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(10000), 0);
}

// --help exits 0, lists every option and leaves the settop directory uncreated. A value that is
// not a number exits 2 and names its option.
TEST_F(SimulatorProgram, HelpAndBadOptions) {
    ProgramRun help({"--help"}, settopDir());
    EXPECT_EQ(help.wait(10000), 0);
    for (const char* option : {"--socket PATH", "--disk DIR", "--capacity-mb N", "--free-mb N",
                               "--model TEXT", "--verbose", "--unplug-after BYTES"})
        EXPECT_NE(help.output().find(option), std::string::npos) << option;
    EXPECT_FALSE(fs::exists(settopDir())) << "--help must not set anything up";

    ProgramRun bad({"--capacity-mb", "lots"}, settopDir());
    EXPECT_EQ(bad.wait(10000), 2);
    EXPECT_NE(bad.errors().find("--capacity-mb"), std::string::npos) << bad.errors();
}

} // namespace
} // namespace revazavu::simtest
