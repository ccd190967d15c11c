// Painting of the main window: the preview of a selected picture inside the picture frame.

#include "app/CDownloaderDlg.h"

#include "jobs/FileClassifier.h"

#include <QPaintEvent>
#include <QPainter>

namespace revazavu {
namespace {

constexpr double kHimetricPerInch = 2540.0;
// The preview is drawn at its physical size times its fit factor times this.
constexpr double kPreviewEnlargement = 1.4;
constexpr int kFrameMargin = 6; // pixels between the frame's border and the picture

} // namespace

// Where the preview goes: inside the picture frame, centred. The picture keeps the size the
// fit factor gives it; only on a screen too small for that is it shrunk to fit the frame.
QRect CDownloaderDlg::PreviewRect() const {
    const QWidget* frame = control(IDC_PICTURE_FRAME);
    const QSize himetric = m_preview.GetSize();
    if (!frame || himetric.isEmpty())
        return QRect();
    const QRect area = frame->geometry().adjusted(
        kFrameMargin, kFrameMargin + fontMetrics().height() / 2, -kFrameMargin, -kFrameMargin);
    const double scale = m_state.previewZoom * kPreviewEnlargement;
    QSizeF size(himetric.width() / kHimetricPerInch * logicalDpiX() * scale,
                himetric.height() / kHimetricPerInch * logicalDpiY() * scale);
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    const QSize pixels = size.toSize().expandedTo(QSize(1, 1));
    return QRect(area.center().x() - pixels.width() / 2, area.center().y() - pixels.height() / 2,
                 pixels.width(), pixels.height());
}

void CDownloaderDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_state.fileKind == KIND_PICTURE && m_nAvMode == 0 && m_preview.isLoaded()) {
        const QRect target = PreviewRect();
        if (target.isValid() && target.intersects(event->rect())) {
            QPainter painter(this);
            m_preview.Draw(painter, target.x(), target.y(), target.width(), target.height());
        }
    }
    // The counter follows the stored counts; the texts reach the controls with the next copy.
    UpdateCounter(false);
}

} // namespace revazavu
