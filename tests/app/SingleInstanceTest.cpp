// One copy per user and desktop: two starts of the real program, off-screen.

#include "TempDir.h"
#include "app/CSingleInstance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

namespace revazavu::test {
namespace {

// One start of the program, with everything it writes kept.
struct Program {
    QProcess process;
    QByteArray output;

    // Merged channels put the program's log lines into the same stream that waitFor searches; the
    // start may take up to ten seconds.
    bool start(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(REVAZAVU_PROGRAM), {});
        return process.waitForStarted(10000);
    }
    // Waits until the program has written `text`.
    bool waitFor(const char* text) {
        QElapsedTimer clock;
        clock.start();
        // Polls in 100 ms steps for up to 15 seconds and appends all that was read, so a marker
        // split across two reads is still found.
        while (!output.contains(text) && clock.elapsed() < 15000) {
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        return output.contains(text);
    }
    // Kills a program still running when the test ends, so a failed test leaves no copy listening
    // for the next one.
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // The program with a private socket folder, settings and settop folder, and its
    // single-instance log switched on.
    QProcessEnvironment Environment(const QString& display = QStringLiteral(":77")) const {
        // Starts from the real environment and overrides everything that places the instance. That
        // means offscreen drawing, plus TMPDIR and the config and settop folders under the test's
        // temp dir.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(dir.str()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QString::fromStdString((dir / "config").string()));
        env.insert(QStringLiteral("REVAZAVU_SETTOP_DIR"),
                   QString::fromStdString((dir / "settop").string()));
        // Turns on the info category whose lines, such as listening as and raise requested, the
        // tests wait for.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("revazavu.instance.info=true"));
        env.insert(QStringLiteral("DISPLAY"), display);
        // With WAYLAND_DISPLAY gone, the DISPLAY set here is what tells two desktops apart.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    bool StartListening(Program& program, const QProcessEnvironment& env) {
        return program.start(env) && program.waitFor("listening as");
    }

    TempDir dir;
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstAndEndsSilently) {
    Program first;
    ASSERT_TRUE(StartListening(first, Environment()));

    Program second;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(second.start(Environment()));
    ASSERT_TRUE(second.process.waitForFinished(10000));
    // The second start must end well inside its 10-second wait, with exit code 0 and without ever
    // listening.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(second.process.readAll().contains("listening as"));

    // The first copy logs the raise request and keeps running.
    EXPECT_TRUE(first.waitFor("raise requested"));
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, AnotherDesktopGetsItsOwnCopy) {
    Program first, other;
    ASSERT_TRUE(StartListening(first, Environment(QStringLiteral(":77"))));
    // A different DISPLAY gives a different server name, so both copies listen.
    EXPECT_TRUE(StartListening(other, Environment(QStringLiteral(":78"))));
    EXPECT_EQ(other.process.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, ASocketLeftBehindDoesNotStopTheNextStart) {
    Program first, next;
    ASSERT_TRUE(StartListening(first, Environment()));
    first.process.kill(); // no chance to remove its socket
    first.process.waitForFinished(5000);
    // The next start must get past the socket left by the killed copy and listen itself.
    EXPECT_TRUE(StartListening(next, Environment()));
}

TEST(SingleInstanceNameTest, DependsOnTitleAndDisplay) {
    // An empty WAYLAND_DISPLAY leaves DISPLAY to decide the name.
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    ScopedEnv display("DISPLAY", ":1");
    const QString a = CSingleInstance::ServerName(QStringLiteral("REVAZAVU USB Downloader"));
    EXPECT_EQ(a, CSingleInstance::ServerName(QStringLiteral("REVAZAVU USB Downloader")));
    EXPECT_NE(a, CSingleInstance::ServerName(QStringLiteral("Another Title")));
    ScopedEnv other("DISPLAY", ":2");
    // Only DISPLAY changed between these two calls with the same title.
    EXPECT_NE(a, CSingleInstance::ServerName(QStringLiteral("REVAZAVU USB Downloader")));
}

} // namespace
} // namespace revazavu::test
