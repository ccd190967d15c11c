// The two regions of the main window: collapsed to the upper region, or expanded to show the
// job buttons and the test panel below the divider.

#include "app/CDownloaderDlg.h"

#include <QGuiApplication>
#include <QScreen>

namespace revazavu {

void CDownloaderDlg::LayoutRegions(bool expanded) {
    setFixedSize(expanded ? m_fullSize : m_collapsedSize);
    SetControlText(IDC_EXPAND, expanded ? QStringLiteral("Hide") : QStringLiteral("Show"));
    // The demo download and the photo mode belong to the tools: shown with them.
    for (int id : {IDC_DEMO_DOWN, IDC_PHOTO_MODE_GROUP, IDC_BACKGROUND, IDC_PHOTO_ALBUM})
        ShowControl(id, expanded);
    // A control outside the window cannot be reached, so it is disabled; one inside gets back
    // what the window's logic wants for it.
    m_controls.ApplyWanted();
    CentreWindow();
}

void CDownloaderDlg::OnExpand() {
    m_expanded = !m_expanded;
    LayoutRegions(m_expanded);
}

// Over the owner, or the screen when there is none; never with the caption off the top or
// left of the available area, however tall the expanded window is on a small screen.
void CDownloaderDlg::CentreWindow() {
    QRect area;
    if (QWidget* owner = parentWidget())
        area = owner->frameGeometry();
    else if (const QScreen* screen =
                 this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    const QSize frame = frameGeometry().size().expandedTo(size());
    QPoint topLeft(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2);
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
    move(topLeft);
}

} // namespace revazavu
