/*
 * Maps template ids to widgets and keeps a second map of the enabled state the logic wants. The
 * enabled state on screen is always "wanted and inside the window", whether it is set by
 * EnableControl for one control or by ApplyWanted for all. The text accessors pick the handling by
 * the widget's class, and the first class that matches wins.
 */
#include "app/ControlRegistry.h"

#include "widgets/CPathLabel.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace revazavu {

void ControlRegistry::add(int id, QWidget* widget) {
    // A new control starts out wanted enabled. Adding an id again replaces the earlier widget and
    // resets its wanted flag to true.
    m_controls.insert(id, widget);
    m_wanted.insert(id, true);
}

void ControlRegistry::EnableControl(int id, bool enable) {
    QWidget* widget = control(id);
    // An unknown id is ignored, and its wanted state is not recorded.
    if (!widget)
        return;
    m_wanted.insert(id, enable);
    // The window's rect starts at (0,0), and the widget's geometry is in its parent's coordinates.
    // A control below the bottom of a collapsed window fails this test and is disabled, while its
    // wanted flag stays as given.
    widget->setEnabled(enable && m_window.rect().intersects(widget->geometry()));
}

void ControlRegistry::ShowControl(int id, bool show) {
    if (QWidget* widget = control(id))
        widget->setVisible(show);
}

void ControlRegistry::ApplyWanted() {
    const QRect window = m_window.rect();
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        it.value()->setEnabled(m_wanted.value(it.key()) &&
                               window.intersects(it.value()->geometry()));
}

QString ControlRegistry::ControlText(int id) const {
    // An unknown id gives null, no cast matches, and the result is an empty string.
    const QWidget* widget = control(id);
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* path = qobject_cast<const CPathLabel*>(widget))
        return path->GetWindowText();
    if (const auto* bar = qobject_cast<const CTextProgressCtrl*>(widget))
        return bar->GetWindowText();
    return QString();
}

void ControlRegistry::SetControlText(int id, const QString& text) {
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Only typing is limited; a text set here may be longer, as with an edit control.
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        // A text named for screen readers (the status line, a figure) tells what it shows.
        if (!label->accessibleName().isEmpty())
            label->setAccessibleDescription(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setEditText(text);
    } else if (auto* path = qobject_cast<CPathLabel*>(widget)) {
        path->SetWindowText(text);
    } else if (auto* bar = qobject_cast<CTextProgressCtrl*>(widget)) {
        bar->SetWindowText(text);
    }
}

} // namespace revazavu
