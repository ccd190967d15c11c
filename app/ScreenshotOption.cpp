#include "app/ScreenshotOption.h"

#include "app/CDownloaderDlg.h"

#include <QDeadlineTimer>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace revazavu {
namespace {

constexpr int kPollMs = 100;
constexpr int kWaitLimitMs = 10000;
constexpr int kSettleMs = 600; // one more tick, so the counter and the bars are current

} // namespace

void ArmScreenshot(CDownloaderDlg& dlg) {
    const QString path = qEnvironmentVariable("REVAZAVU_SCREENSHOT");
    if (path.isEmpty())
        return;
    if (qEnvironmentVariableIntValue("REVAZAVU_SCREENSHOT_EXPANDED") != 0)
        dlg.OnExpand();

    auto* poll = new QTimer(&dlg);
    const QDeadlineTimer deadline(kWaitLimitMs);
    QObject::connect(poll, &QTimer::timeout, &dlg, [&dlg, poll, deadline, path] {
        const bool confirmed = dlg.ControlWanted(IDC_DOWNLOAD);
        if (!confirmed && !deadline.hasExpired())
            return;
        poll->stop();
        QTimer::singleShot(kSettleMs, &dlg, [&dlg, path] {
            if (!dlg.grab().save(path))
                std::fprintf(stderr, "revazavu: cannot write %s\n", qPrintable(path));
            dlg.done(0);
        });
    });
    poll->start(kPollMs);
}

} // namespace revazavu
