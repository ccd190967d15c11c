/*
 * Keeps one running copy per user, title and display by pairing a local-socket client with a
 * local-socket server under one shared name. FindRunningInstance first tries to reach an existing
 * copy through AskRunningCopy, and calls Listen only when nothing answers. Incoming connections go
 * to OnNewConnection, which answers one raise line and emits raiseRequested.
 */
#include "app/CSingleInstance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <unistd.h>

namespace revazavu {
namespace {

Q_LOGGING_CATEGORY(lcInstance, "revazavu.instance", QtWarningMsg)

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
const QByteArray kRaiseAnswer = QByteArrayLiteral("ok\n");
constexpr int kTimeoutMs = 2000;

} // namespace

// Socket options take effect when listen is called, so they are set here, before
// FindRunningInstance can call Listen.
CSingleInstance::CSingleInstance(const QString& windowTitle, QObject* parent)
    : QObject(parent), m_strName(ServerName(windowTitle)) {
    // Only this user may ask the running copy for anything.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
}

QString CSingleInstance::ServerName(const QString& windowTitle) {
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    // NUL separators keep the parts apart, so that different titles and displays cannot join into
    // the same key. For uid 1000 the name is "revazavu-1000-" followed by the first 24 hex
    // characters of the hash.
    const QByteArray key =
        windowTitle.toUtf8() + '\0' + QByteArray::number(::getuid()) + '\0' + display;
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("revazavu-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.left(24)));
}

bool CSingleInstance::FindRunningInstance() {
    // Asking comes before listening because Listen removes a socket it cannot bind; done first,
    // that would remove a live copy's socket.
    if (AskRunningCopy()) {
        qCInfo(lcInstance) << "another copy runs; asked it to come forward";
        return false;
    }
    Listen();
    return true;
}

bool CSingleInstance::AskRunningCopy() {
    QLocalSocket socket;
    socket.connectToServer(m_strName);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return false;
    // The answer says the other copy heard it; a copy too stuck to answer still runs.
    socket.waitForReadyRead(kTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void CSingleInstance::Listen() {
    if (m_server.listen(m_strName)) {
        qCInfo(lcInstance) << "listening as" << m_strName;
        return;
    }
    // Nobody answered, so a socket left behind by a copy that ended abnormally is in the way.
    QLocalServer::removeServer(m_strName);
    if (m_server.listen(m_strName))
        qCInfo(lcInstance) << "listening as" << m_strName;
    else
        qCWarning(lcInstance) << "cannot listen as" << m_strName << m_server.errorString();
}

void CSingleInstance::OnNewConnection() {
    // One newConnection signal may stand for several clients, so the loop drains all of them.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto answer = [this, socket] {
            // An incomplete line leaves the data unread, and the next readyRead tries again. A
            // complete line other than the request is consumed and gets no answer.
            if (!socket->canReadLine() || socket->readLine() != kRaiseRequest)
                return;
            qCInfo(lcInstance) << "raise requested";
            socket->write(kRaiseAnswer);
            socket->flush();
            emit raiseRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, answer);
        // Data that came before the connect above would raise no further readyRead.
        answer(); // the request may already be there
    }
}

} // namespace revazavu
