// Window commands: the window's context menu (showing or hiding the tools of the lower region,
// the transfer history, and the About command, standing in for a system menu the desktop may
// not offer), and coming forward when the program is started again.

#include "app/CAboutDlg.h"
#include "app/CDownloaderDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace revazavu {
namespace {

// The About item's text; an empty text means no About item.
const char* const kAboutMenuText = "&About ...";

} // namespace

void CDownloaderDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (!*kAboutMenuText) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    // The lower region's own Show button lies inside it, out of reach while collapsed: the
    // menu and Ctrl+E are the ways in.
    QAction* tools =
        menu.addAction(IsExpanded() ? QStringLiteral("Hide tools") : QStringLiteral("Show tools"),
                       this, [this] { OnExpand(); });
    tools->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    QAction* history = menu.addAction(QStringLiteral("History..."), this, [this] { OnHistory(); });
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menu.addAction(QString::fromLatin1(kAboutMenuText), this,
                   [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.exec(event->globalPos());
}

void CDownloaderDlg::OnSysCommand(int id) {
    if (id != IDM_ABOUTBOX)
        return;
    CAboutDlg about(m_icon, this);
    about.exec();
}

void CDownloaderDlg::OnHistory() {
    if (!m_historyDialog)
        m_historyDialog = new HistoryDialog(m_engine.history(), this);
    m_historyDialog->show();
    m_historyDialog->raise();
    m_historyDialog->activateWindow();
}

void CDownloaderDlg::BringToFront() {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // The box or About box open in this window comes forward with it, on top.
    for (QWidget* popup : {QApplication::activeModalWidget(), QApplication::activePopupWidget()}) {
        if (popup && popup != this) {
            popup->raise();
            popup->activateWindow();
        }
    }
    emit broughtToFront();
}

} // namespace revazavu
