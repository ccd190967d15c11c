#include "WindowFixture.h"

#include "UsbPort.h"

#include "app/ControlIds.h"
#include "browser/CLastDirSetting.h"
#include "jobs/LinkMonitor.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <fstream>

// Qt and GLib are built without the thread sanitizer. Qt converts large images on its own
// thread pool while the window is drawn, and those threads share data (their names, GLib's
// allocator) in ways the sanitizer cannot see, so races reported inside Qt's and GLib's
// libraries are not ours to mend. Only the reports are suppressed: the locks those libraries
// take stay visible, so a call queued from a worker onto the window's thread is still seen
// to come after what the worker did before it.
//
// The sanitizer does not see opendir() create its descriptor (libc opens it inside), so when a
// test inspects the settop's disk while a job's thread has just closed a converter pipe of the
// same number, the directory's closedir() looks like a race with that pipe's creation. The
// descriptor is the only thing shared there.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so.6\n"
           "race:libQt6Gui.so.6\n"
           "race:libglib-2.0.so.0\n"
           "race:closedir\n";
}

namespace revazavu::test {

bool WaitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WindowFixture::SetUp() {
    std::filesystem::create_directories(dir / "settop");
    std::filesystem::permissions(dir / "settop", std::filesystem::perms::owner_all);
    QFile::remove(CLastDirSetting::FilePath());
}

void WindowFixture::TearDown() {
    // The settop first: its going away ends the event reader's pending read at once.
    if (sim)
        sim->stop();
    dlg.reset();
    sim.reset();
}

void WindowFixture::StartSettop(const std::function<void(SimulatorConfig&)>& configure) {
    SimulatorConfig config;
    config.socketPath = (dir / "settop" / "box.sock").string();
    config.diskDir = SettopDisk().string();
    if (configure)
        configure(config);
    // Under the virtual USB settop's runner the window reaches it through libusb only.
    std::string error;
    sim = StartOnTestPort(config, &error);
    ASSERT_TRUE(sim) << error;
}

CDownloaderDlg& WindowFixture::OpenWindow(bool timerRunning) {
    dlg = std::make_unique<CDownloaderDlg>();
    if (!timerRunning)
        dlg->statusTimer().stop();
    QObject::connect(
        dlg.get(), &CDownloaderDlg::messageShown, dlg.get(), [this](const QString& text) {
            messages << text;
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Ok)->click();
            });
        });
    dlg->show();
    return *dlg;
}

bool WindowFixture::WaitForLink(int32_t state) {
    return WaitUntil([this, state] { return Monitor().linkState.load() == state; });
}

void WindowFixture::ConfirmConnection() {
    ASSERT_TRUE(WaitForLink(ST_CONNECTED));
    Tick();
    Tick();
    ASSERT_EQ(Monitor().linkConfirm.load(), 3);
    ASSERT_TRUE(WaitForStatusReply());
}

bool WindowFixture::WaitForFigures(QStringList* seen, int ms) {
    const CTextProgressCtrl& bar = *dlg->progressBar(IDC_DOWNLOAD_PROGRESS);
    const QRegularExpression figures(
        QStringLiteral("^\\d{1,3}%  \\d+\\.\\d MB/s  \\d+:\\d\\d left$"));
    return WaitUntil(
        [&] {
            if (seen->isEmpty() || seen->back() != bar.GetWindowText())
                seen->push_back(bar.GetWindowText());
            return figures.match(bar.GetWindowText()).hasMatch();
        },
        ms);
}

bool WindowFixture::WaitForStatusReply() {
    // The status is asked for on a thread of its own; its reply comes as a queued step.
    return WaitUntil([&] { return !dlg->engine().statusReadPending(); }, 10000);
}

} // namespace revazavu::test
