#pragma once
// Sees the settop come and go without polling: the folder where settop sockets appear (inotify,
// through QFileSystemWatcher) and USB devices arriving and leaving (libusb hot-plug, where
// libusb has it). Each change nudges the settop event reader to look at once; each change of
// what the reader then reports is handed to `reported` on this object's thread, where the
// window runs its status tick early. The reader's own once-a-second look and the 500 ms
// timer go on as before, so nothing depends on a watch that cannot be set up.

#include "link/UsbHotplug.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace revazavu {

struct LinkMonitor;

class LinkWatcher : public QObject {
    Q_OBJECT
public:
    LinkWatcher(LinkMonitor& monitor, std::function<void()> reported, QObject* parent = nullptr);
    ~LinkWatcher() override;

    // The folder of settop sockets watched, and whether USB hot-plug events arrive.
    QString SocketFolder() const { return m_folder; }
    bool UsbHotplug() const { return m_usb.running(); }

private:
    void WatchFolder();
    void OnFolderChanged();
    QStringList Sockets() const;

    LinkMonitor& m_monitor;
    std::function<void()> m_reported;
    QString m_folder;
    // The socket names looked for in it: every "*.sock", or the one named settop.
    QString m_names;
    QStringList m_sockets;
    QFileSystemWatcher m_watcher;
    UsbHotplugWatch m_usb;
};

} // namespace revazavu
