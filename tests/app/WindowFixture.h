#pragma once
// A test of the real main window, off-screen, with a settop simulator of its own in this
// process (on a socket in a temporary folder) when the test starts one. The window's timer
// is stopped unless asked for, so that a test can drive the status ticks one by one.

#include "TempDir.h"
#include "app/CDownloaderDlg.h"
#include "settop/SettopSimulator.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace revazavu::test {

// Processes events until `condition` holds or `ms` have passed.
bool WaitUntil(const std::function<bool()>& condition, int ms = 5000);

// Writes `bytes` to `path`.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

class WindowFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Starts the settop; `configure` may change its figures first.
    void StartSettop(const std::function<void(SimulatorConfig&)>& configure = {});
    // Opens the window, shown; its status timer runs only when asked.
    CDownloaderDlg& OpenWindow(bool timerRunning = false);
    // One status tick, as timer 1 gives it.
    void Tick() { dlg->OnTimer(CDownloaderDlg::STATUS_TIMER); }
    // Waits until the settop event reader has reported `state`.
    bool WaitForLink(int32_t state);
    // Connects to the settop as the window sees it: reported, then confirmed on two ticks.
    void ConfirmConnection();
    // Waits until the status read a tick asked for has been shown.
    bool WaitForStatusReply();
    // Waits until the download bar shows a transfer's figures ("42%  3.1 MB/s  0:12 left");
    // `seen` gets every text the bar showed meanwhile.
    bool WaitForFigures(QStringList* seen, int ms = 20000);
    // What the window's jobs, workers and reader share.
    LinkMonitor& Monitor() { return dlg->engine().monitor(); }
    // The inputs the engine's jobs read.
    DownloaderState& State() { return dlg->engine().state(); }

    std::filesystem::path SettopDisk() const { return dir / "disk"; }

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir / "settop").string()};
    // The window's history log, in this test's own folder.
    ScopedEnv stateDir{"XDG_STATE_HOME", (dir / "state").string()};
    std::unique_ptr<SettopSimulator> sim;
    std::unique_ptr<CDownloaderDlg> dlg;
    // Every message box the window showed, in order; each was closed with OK at once.
    QStringList messages;
};

} // namespace revazavu::test
