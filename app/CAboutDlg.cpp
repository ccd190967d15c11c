/*
 * Builds a fixed-size About box holding an icon, a version caption and an OK button. Their places
 * are template rectangles in dialog units, turned into pixels from the dialog's own font by
 * DialogUnits.
 */
#include "app/CAboutDlg.h"

#include "app/DialogUnits.h"

#include <QLabel>
#include <QPushButton>

namespace revazavu {
namespace {

// The box's template in dialog units.
constexpr int kWidth = 217;
constexpr int kHeight = 77;
// A rectangle in dialog units: top-left corner x, y and size w, h.
struct Place {
    int x, y, w, h;
};
constexpr Place kIcon{7, 7, 20, 20};
constexpr Place kText{40, 10, 119, 8};
constexpr Place kOk{178, 7, 32, 14};

} // namespace

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits units(font());
    // The 217 by 77 unit template becomes a font-dependent pixel size, and the window cannot be
    // resized.
    setFixedSize(units.toPixels(QSize(kWidth, kHeight)));

    auto* picture = new QLabel(this);
    const QRect iconRect = units.toPixels(kIcon.x, kIcon.y, kIcon.w, kIcon.h);
    picture->setGeometry(iconRect);
    // The pixmap is taken at the slot's pixel size, so the icon fills the 20 by 20 unit square.
    picture->setPixmap(icon.pixmap(iconRect.size()));
    picture->setObjectName(QStringLiteral("aboutIcon"));

    auto* text = new QLabel(QStringLiteral("USB Downloader Ver. 1.2"), this);
    QRect textRect = units.toPixels(kText.x, kText.y, kText.w, kText.h);
    text->setGeometry(textRect);
    text->setObjectName(QStringLiteral("aboutText"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.toPixels(kOk.x, kOk.y, kOk.w, kOk.h));
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("aboutOk"));
    // OK ends the box through accept, so exec() returns Accepted.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace revazavu
