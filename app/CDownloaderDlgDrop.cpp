// Files dropped on the main window: anywhere on it, the text fields included, a drag that
// carries files is the window's, and what is dropped goes to the file drop.

#include "app/CDownloaderDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

namespace revazavu {

void CDownloaderDlg::AcceptFileDrops() {
    setAcceptDrops(true);
    // A text field would take a dropped file's name as text; files go to the window instead.
    // Text dragged between the fields stays theirs.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
}

bool CDownloaderDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (qobject_cast<QLineEdit*>(watched) &&
            FileDrop::Carries(static_cast<QDropEvent*>(event)->mimeData())) {
            if (event->type() == QEvent::Drop)
                dropEvent(static_cast<QDropEvent*>(event));
            else
                static_cast<QDropEvent*>(event)->acceptProposedAction();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CDownloaderDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Taken even while a download runs, so that the drop can say why it is refused.
    if (FileDrop::Carries(event->mimeData()))
        event->acceptProposedAction();
}

void CDownloaderDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (FileDrop::Carries(event->mimeData()))
        event->acceptProposedAction();
}

void CDownloaderDlg::dropEvent(QDropEvent* event) {
    if (!FileDrop::Carries(event->mimeData()))
        return;
    event->acceptProposedAction();
    // The file manager waits until the drop returns: the batch starts (its status read
    // included) after that.
    QMetaObject::invokeMethod(
        this,
        [this, urls = event->mimeData()->urls()] {
            if (!m_closing)
                m_drop->Drop(urls);
        },
        Qt::QueuedConnection);
}

} // namespace revazavu
