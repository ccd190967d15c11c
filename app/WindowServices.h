#pragma once
// What a panel of the main window may ask of the window that holds it: copy every panel's
// texts into the controls or back, show a box, repaint, and whether a transfer runs.

#include <QString>

#include <functional>

namespace revazavu {

class WindowServices {
public:
    virtual ~WindowServices() = default;
    // true: controls into the panels' members (false after the box about a too-long field);
    // false: members into controls.
    virtual bool UpdateData(bool saveAndValidate = true) = 0;
    // A modal box with the program's title, a warning icon and one OK button.
    virtual int MessageBox(const QString& text) = 0;
    // The same without waiting: shown once the boxes before it are closed.
    virtual void QueueMessageBox(const QString& text) = 0;
    virtual void Repaint() = 0;
    // A batch or a single job is running: its controls stay as it set them.
    virtual bool TransferRunning() const = 0;
    // Runs `action` on the window's thread (at once when called there); dropped once the
    // window is closing.
    virtual void RunOnUiThread(std::function<void()> action) = 0;
};

} // namespace revazavu
