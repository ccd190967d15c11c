// The window as the jobs, the workers and the media files see it, and its message boxes.
// A call from another thread is queued onto the window's thread and returns at once, so no
// worker ever waits for the user.

#include "app/CDownloaderDlg.h"

#include "widgets/CTextProgressCtrl.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace revazavu {

void CDownloaderDlg::RunOnUiThread(std::function<void()> action) {
    // Once Exit is pressed nothing a stopping worker says reaches the user.
    if (m_closing)
        return;
    if (QThread::currentThread() == thread()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, action = std::move(action)] {
            if (!m_closing)
                action();
        },
        Qt::QueuedConnection);
}

int CDownloaderDlg::MessageBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(APP_TITLE), text, QMessageBox::Ok,
                    this);
    emit messageShown(text);
    return box.exec();
}

void CDownloaderDlg::setStatusText(const std::string& text) {
    RunOnUiThread([this, text = QString::fromStdString(text)] { m_status->SetStatusText(text); });
}

void CDownloaderDlg::refreshDisplay() {
    RunOnUiThread([this] { UpdateData(false); });
}

void CDownloaderDlg::setProgress(int position) {
    RunOnUiThread([this, position] { progressBar(IDC_DOWNLOAD_PROGRESS)->SetPos(position); });
}

void CDownloaderDlg::setProgressText(const std::string& text) {
    RunOnUiThread([this, text = QString::fromStdString(text)] { m_figures->SetJobText(text); });
}

void CDownloaderDlg::showMessage(const std::string& text) {
    RunOnUiThread([this, text = QString::fromStdString(text)] { QueueMessageBox(text); });
}

void CDownloaderDlg::QueueMessageBox(const QString& text) {
    m_queuedMessages.push_back(text);
    if (!m_queuedMessageOpen)
        QMetaObject::invokeMethod(
            this, [this] { ShowNextQueuedMessage(); }, Qt::QueuedConnection);
}

void CDownloaderDlg::ShowNextQueuedMessage() {
    if (m_queuedMessageOpen || m_queuedMessages.empty() || m_closing)
        return;
    m_queuedMessageOpen = true;
    while (!m_queuedMessages.empty() && !m_closing) {
        const QString text = m_queuedMessages.front();
        m_queuedMessages.pop_front();
        MessageBox(text);
    }
    m_queuedMessageOpen = false;
}

void CDownloaderDlg::setDownloadCaption(const std::string& caption) {
    RunOnUiThread([this, caption = QString::fromStdString(caption)] {
        SetControlText(IDC_DOWNLOAD, caption);
    });
}

void CDownloaderDlg::setDownloadEnabled(bool enabled) {
    RunOnUiThread([this, enabled] { EnableControl(IDC_DOWNLOAD, enabled); });
}

void CDownloaderDlg::setTreeEnabled(bool enabled) {
    RunOnUiThread([this, enabled] { EnableControl(IDC_TREE, enabled); });
}

void CDownloaderDlg::runAfter(std::chrono::milliseconds delay, std::function<void()> step) {
    // The engine's settop reads ask from their own threads; the timer is started on ours.
    if (QThread::currentThread() != thread()) {
        RunOnUiThread([this, delay, step = std::move(step)] { runAfter(delay, step); });
        return;
    }
    QTimer::singleShot(delay, this, [this, step = std::move(step)] {
        if (!m_closing)
            step();
    });
}

} // namespace revazavu
