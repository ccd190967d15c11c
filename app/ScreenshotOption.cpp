/*
 * Runs the window without a user for the documentation's pictures. ArmScreenshot polls every 100
 * ms until ControlWanted reports the Download control or 10 s pass. It then either saves the
 * window after one settling tick, or selects the files, presses Download and hands over to
 * ShootTransfer. ShootTransfer polls for up to 60 s until the bar shows time left or the engine is
 * no longer busy. Every save ends the dialog with done(0).
 */
#include "app/ScreenshotOption.h"

#include "app/CDownloaderDlg.h"
#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"
#include "widgets/CTextProgressCtrl.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace revazavu {
namespace {

constexpr int kPollMs = 100;
constexpr int kWaitLimitMs = 10000;
constexpr int kSendLimitMs = 60000;
constexpr int kSettleMs = 600; // one more tick, so the counter and the bars are current

// No one is there to close a box.
void CloseBox(CDownloaderDlg& dlg) {
    // Any modal widget other than the window itself is closed; the polls call this each time, so
    // boxes raised during a batch do not hold it up.
    if (QWidget* box = QApplication::activeModalWidget(); box && box != &dlg)
        box->close();
}

void Save(CDownloaderDlg& dlg, QWidget& what, const QString& path) {
    CloseBox(dlg);
    // A failed write is reported on stderr and the window still closes.
    if (!what.grab().save(path))
        std::fprintf(stderr, "revazavu: cannot write %s\n", qPrintable(path));
    dlg.done(0);
}

// Selects `files` in the tree as Ctrl-clicks would, from their folder as the last directory.
void SelectFiles(CDownloaderDlg& dlg, const QStringList& files) {
    // The roots are rebuilt from the setting just written, so LastDirItem is that folder; only the
    // first file's folder is used for all of them.
    CLastDirSetting::Write(QFileInfo(files.first()).absolutePath());
    CShellTreeCtrl* tree = dlg.tree();
    tree->RebuildRoots();
    tree->expandItem(tree->LastDirItem());
    tree->clearSelection();
    for (const QString& file : files) {
        for (int i = 0; i < tree->LastDirItem()->childCount(); ++i) {
            QTreeWidgetItem* item = tree->LastDirItem()->child(i);
            if (item->text(0) == QFileInfo(file).fileName()) {
                item->setSelected(true);
                // NoUpdate moves the current item without touching the selection, so every file
                // already selected stays selected.
                tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            }
        }
    }
}

// After Download: waits for the moment the picture shows, then takes it.
void ShootTransfer(CDownloaderDlg& dlg, const QString& path, bool history) {
    auto* poll = new QTimer(&dlg);
    const QDeadlineTimer deadline(kSendLimitMs);
    QObject::connect(poll, &QTimer::timeout, &dlg, [&dlg, poll, deadline, path, history] {
        CloseBox(dlg);
        const bool ready =
            history ? !dlg.engine().busy()
                    : dlg.progressBar(IDC_DOWNLOAD_PROGRESS)->GetWindowText().endsWith(" left");
        // Once the deadline passes the picture is taken anyway, in whatever state the window is.
        if (!ready && !deadline.hasExpired())
            return;
        poll->stop();
        if (!history) {
            Save(dlg, dlg, path);
            return;
        }
        // The batch's last box comes a moment after its end.
        QTimer::singleShot(kSettleMs, &dlg, [&dlg, path] {
            CloseBox(dlg);
            dlg.OnHistory();
            QTimer::singleShot(kSettleMs, &dlg,
                               [&dlg, path] { Save(dlg, *dlg.historyDialog(), path); });
        });
    });
    poll->start(kPollMs);
}

} // namespace

void ArmScreenshot(CDownloaderDlg& dlg) {
    const QString path = qEnvironmentVariable("REVAZAVU_SCREENSHOT");
    if (path.isEmpty())
        return;
    if (qEnvironmentVariableIntValue("REVAZAVU_SCREENSHOT_EXPANDED") != 0)
        dlg.OnExpand();
    const QStringList send =
        qEnvironmentVariable("REVAZAVU_SCREENSHOT_SEND").split(u':', Qt::SkipEmptyParts);
    const bool history = qEnvironmentVariableIntValue("REVAZAVU_SCREENSHOT_HISTORY") != 0;

    auto* poll = new QTimer(&dlg);
    const QDeadlineTimer deadline(kWaitLimitMs);
    QObject::connect(poll, &QTimer::timeout, &dlg, [&dlg, poll, deadline, path, send, history] {
        const bool confirmed = dlg.ControlWanted(IDC_DOWNLOAD);
        if (!confirmed && !deadline.hasExpired())
            return;
        poll->stop();
        // Named files are sent only when the settop was confirmed; after a timeout the window
        // alone is saved.
        if (!send.isEmpty() && confirmed) {
            SelectFiles(dlg, send);
            dlg.jobs().OnDownload();
            ShootTransfer(dlg, path, history);
            return;
        }
        QTimer::singleShot(kSettleMs, &dlg, [&dlg, path] { Save(dlg, dlg, path); });
    });
    poll->start(kPollMs);
}

} // namespace revazavu
