// The window as the jobs, the workers and the media files see it, and its message boxes.
// A call from another thread is queued onto the window's thread and returns at once, so no
// worker ever waits for the user.

#include "app/CDownloaderDlg.h"

#include "widgets/CTextProgressCtrl.h"

#include <QMessageBox>
#include <QThread>

namespace revazavu {

void CDownloaderDlg::RunOnUiThread(std::function<void()> action) {
    if (QThread::currentThread() == thread())
        action();
    else
        QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

int CDownloaderDlg::MessageBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(APP_TITLE), text, QMessageBox::Ok,
                    this);
    emit messageShown(text);
    return box.exec();
}

void CDownloaderDlg::setStatusText(const std::string& text) {
    RunOnUiThread([this, text = QString::fromStdString(text)] {
        m_strStatus = text;
        SetControlText(IDC_STATUS, text);
    });
}

void CDownloaderDlg::refreshDisplay() {
    RunOnUiThread([this] { UpdateData(false); });
}

void CDownloaderDlg::setProgress(int position) {
    RunOnUiThread([this, position] { progressBar(IDC_DOWNLOAD_PROGRESS)->SetPos(position); });
}

void CDownloaderDlg::setProgressText(const std::string& text) {
    RunOnUiThread([this, text = QString::fromStdString(text)] {
        progressBar(IDC_DOWNLOAD_PROGRESS)->SetWindowText(text);
    });
}

void CDownloaderDlg::showMessage(const std::string& text) {
    RunOnUiThread([this, text = QString::fromStdString(text)] { MessageBox(text); });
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

} // namespace revazavu
