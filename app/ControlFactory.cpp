/*
 * Turns one ControlTemplate into a positioned child widget. CreateControl converts the template
 * rectangle from dialog units to pixels, MakeWidget picks the widget class by kind, then the combo
 * height and the text fit adjust the rectangle before it is applied. Sizing reads the widget's
 * size hint, so it depends on the text and font already given to the widget.
 */
#include "app/ControlFactory.h"

#include "browser/CShellTreeCtrl.h"
#include "widgets/CPathLabel.h"
#include "widgets/CTextProgressCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace revazavu {
namespace {

QLabel* MakeStatic(const ControlTemplate& entry, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(entry.text), parent);
    // Vertical centring only with FlagVCenter, otherwise top. For the horizontal part, FlagCenter
    // beats FlagRight, which beats left.
    Qt::Alignment align = (entry.flags & FlagVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    if (entry.flags & FlagCenter)
        align |= Qt::AlignHCenter;
    else if (entry.flags & FlagRight)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    label->setAlignment(align);
    // A sunken frame wins when FlagBorder is also set. The 3-pixel indent keeps the text off the
    // sunken edge.
    if (entry.flags & FlagSunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(3);
    } else if (entry.flags & FlagBorder) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    return label;
}

QComboBox* MakeCombo(const ControlTemplate& entry, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    if (entry.kind == ControlKind::ComboEdit) {
        combo->setEditable(true);
        // A typed text is never added as an item; one that matches no item selects nothing.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    return combo;
}

QLabel* MakeBitmap(const ControlTemplate& entry, const QRect& rect, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The template text is used as the image's file name; an image that fails to load leaves an
    // empty label.
    const QPixmap pixmap(QString::fromLatin1(entry.text));
    if (!pixmap.isNull())
        label->setPixmap(pixmap.scaled(rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A flat list with columns: no expand decoration, and whole rows selected, several at a time.
QTreeWidget* MakeReportList(QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    return list;
}

QWidget* MakeWidget(const ControlTemplate& entry, const QRect& rect, QWidget* parent) {
    const QString text = QString::fromLatin1(entry.text);
    switch (entry.kind) {
    case ControlKind::Tree:
        return new CShellTreeCtrl(parent);
    case ControlKind::PathLine:
        return new CPathLabel(CPathLabel::FormatNoPrefix | CPathLabel::FormatVCenter, 0, parent);
    case ControlKind::Static:
        return MakeStatic(entry, parent);
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        // Enter does nothing in this window, not even on a focused button.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::Radio:
        return new QRadioButton(text, parent);
    case ControlKind::CheckBox:
        return new QCheckBox(text, parent);
    case ControlKind::Edit:
        return new QLineEdit(text, parent);
    case ControlKind::ComboEdit:
    case ControlKind::ComboList:
        return MakeCombo(entry, parent);
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::Divider: {
        auto* line = new QFrame(parent);
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return line;
    }
    case ControlKind::TextProgress:
        return new CTextProgressCtrl(parent);
    case ControlKind::ReportList:
        return MakeReportList(parent);
    case ControlKind::Bitmap:
        return MakeBitmap(entry, rect, parent);
    }
    // Reached only for a kind value outside the listed cases; it still gets a plain placeholder,
    // so the caller never receives null.
    return new QWidget(parent);
}

// A caption, radio button or check box whose text is wider than its place at this desktop's
// font grows (to the left when its text is right-aligned), so that its text is never cut.
void FitText(const ControlTemplate& entry, QWidget* widget, QRect& rect) {
    // Framed statics keep their template width, because their frame is part of the layout; only
    // unframed statics, radio buttons and check boxes grow.
    const bool framedStatic =
        entry.kind == ControlKind::Static && (entry.flags & (FlagSunken | FlagBorder));
    const bool fits = entry.kind == ControlKind::Radio || entry.kind == ControlKind::CheckBox ||
                      (entry.kind == ControlKind::Static && !framedStatic);
    const int needed = widget->sizeHint().width();
    if (!fits || needed <= rect.width())
        return;
    // For width 80 and needed 100, extra is 20. Right-aligned: the left edge moves 20 to the left.
    // Centred: 10 on each side. An odd 21 gives -10 and +11, so the total is exactly 21. Otherwise
    // the width becomes 100.
    const int extra = needed - rect.width();
    if (entry.flags & FlagRight)
        rect.setLeft(rect.left() - extra);
    else if (entry.flags & FlagCenter)
        rect.adjust(-extra / 2, 0, extra - extra / 2, 0);
    else
        rect.setWidth(needed);
}

} // namespace

QWidget* CreateControl(const ControlTemplate& entry, const DialogUnits& units, QWidget* parent) {
    QRect rect = units.toPixels(entry.x, entry.y, entry.w, entry.h);
    // The bitmap is scaled to the template rectangle before any adjustment below changes it.
    QWidget* widget = MakeWidget(entry, rect, parent);
    if (entry.kind == ControlKind::ComboEdit || entry.kind == ControlKind::ComboList)
        rect.setHeight(widget->sizeHint().height());
    FitText(entry, widget, rect);
    widget->setObjectName(QStringLiteral("control%1").arg(entry.id));
    widget->setGeometry(rect);
    // Hidden is applied last, after the geometry is set, so a control shown later already has its
    // place.
    if (entry.flags & FlagHidden)
        widget->hide();
    return widget;
}

} // namespace revazavu
