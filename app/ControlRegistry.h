#pragma once
// The main window's controls by their template ids, and what the window's logic wants of each:
// enabled or not, shown or not, its text. A control outside the window (the lower region of a
// collapsed window) is disabled on screen without the registry forgetting what is wanted.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

namespace revazavu {

class ControlRegistry {
public:
    explicit ControlRegistry(QWidget& window) : m_window(window) {}

    void add(int id, QWidget* widget);
    QWidget* control(int id) const { return m_controls.value(id, nullptr); }
    template <typename T> T* controlAs(int id) const { return qobject_cast<T*>(control(id)); }
    QList<int> ids() const { return m_controls.keys(); }

    void EnableControl(int id, bool enable);
    bool ControlWanted(int id) const { return m_wanted.value(id, false); }
    void ShowControl(int id, bool show);
    void SetControlText(int id, const QString& text);
    QString ControlText(int id) const;
    // After the window changed size: each control enabled as wanted, if it lies inside.
    void ApplyWanted();

private:
    QWidget& m_window;
    QHash<int, QWidget*> m_controls;
    QHash<int, bool> m_wanted;
};

} // namespace revazavu
