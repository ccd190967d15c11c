#pragma once
// One copy of the program per user and desktop. The first copy listens on a local socket
// whose name comes from the window title, the user and the display; a later copy finds it
// there, asks it to come forward and ends without showing anything.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace revazavu {

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& windowTitle, QObject* parent = nullptr);

    // The socket name both copies agree on: the title, the user id and the display
    // ($WAYLAND_DISPLAY, else $DISPLAY).
    static QString ServerName(const QString& windowTitle);

    // True when no other copy runs; this copy then listens for later starts. False when
    // another copy was found and asked to come forward. A failed lookup counts as none found.
    bool FindRunningInstance();

    QString serverName() const { return m_strName; }

signals:
    // A later start asked this copy to bring its window forward.
    void raiseRequested();

private:
    bool AskRunningCopy();
    void Listen();
    void OnNewConnection();

    QString m_strName;
    QLocalServer m_server;
};

} // namespace revazavu
