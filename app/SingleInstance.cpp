/*
 * Carries a project path or link from a second launch to the running instance. The sender
 * connects, checks the peer's user, writes one line and waits until it has been taken from the
 * socket. The receiver splits the incoming bytes into lines, posts them to its event loop and
 * routes each one to the link or file handler. File-open events join at that routing step without
 * using the socket. Both ends take the address from serverPath, so they meet only while they
 * compute the same folder and user name.
 */
#include "app/SingleInstance.h"

#include "app/LaunchArguments.h"
#include "app/SingleInstanceSocket.h"
#include "platform/PrivateFolder.h"
#include "services/collab/Links.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace projectlaunch {
namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kDisconnectTimeoutMs = 1000;
constexpr int kProbeTimeoutMs = 200;
constexpr int kRetryIntervalMs = 3000;

bool isOwnUser(const QLocalSocket& socket)
{
    return detail::peerIsSameUser(int(socket.socketDescriptor()));
}

// Waits until the running instance has taken the bytes out of the socket.
// A connection into a hung instance otherwise "succeeds" into the kernel's
// buffer and the project is never opened.
bool waitUntilRead(QLocalSocket& socket, const QDeadlineTimer& deadline)
{
    const int fd = int(socket.socketDescriptor());
    for (;;) {
        // The queue is looked at before the deadline, so bytes already taken count as success even
        // when the time has just run out. A queue that cannot be measured counts as failure.
        const long unread = detail::unreadBytes(fd);
        if (unread < 0)
            return false;
        if (unread == 0)
            return !detail::peerHungUp(fd);  // a refusing peer drops the bytes and closes
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

} // namespace

QString serverName()
{
    QString user = qEnvironmentVariable("USERNAME");
    // An unset and an empty USERNAME are treated alike. With USER "ana" the name becomes
    // "MorvellanOpenProject-ana".
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    return QStringLiteral("MorvellanOpenProject-%1").arg(user);
}

QString serverPath()
{
    const std::string folder = platform::privateRuntimeFolder();
    if (folder.empty())
        return {};
    return QString::fromStdString(folder) + QLatin1Char('/') + serverName();
}

bool sendToRunningInstance(const QString& text, int writeTimeoutMs)
{
    const QString path = serverPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    if (!isOwnUser(socket)) {
        socket.abort();
        return false;
    }
    // The Windows build allows the running instance to take the foreground
    // here; X11 window managers decide that themselves.

    const QDeadlineTimer deadline(writeTimeoutMs);
    QByteArray bytes = text.toUtf8();
    // The receiver takes complete lines only, so without this line feed the text would stay in its
    // buffer and never be dispatched. A line feed inside the text would split it into two.
    bytes.append('\n');
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        // The deadline is shared by writing and by the wait for the peer to read; connecting has
        // its own limit before it. The lower bound of 1 ms covers a deadline that runs out between
        // the two checks.
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    if (!waitUntilRead(socket, deadline)) {
        socket.abort();
        return false;
    }
    socket.disconnectFromServer();
    // The disconnect may already be complete. The result of the wait is ignored because the peer
    // has taken the line by now.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kDisconnectTimeoutMs);
    return true;
}

bool isLaunchLink(const QString& text)
{
    return !links::parsePackLink(text).isEmpty() || !links::parseProjectLink(text).isEmpty();
}

bool isHandOverEligible(const QStringList& arguments)
{
    // Needs the application object to exist, since both the program path and the platform name
    // come from it.
    return isHandOverEligible(arguments, QCoreApplication::applicationFilePath(), QGuiApplication::platformName());
}

bool isHandOverEligible(const QStringList& arguments, const QString& programPath, const QString& platform)
{
    // baseName stops at the first point: "/opt/Morvellan.bin" gives "Morvellan" and may hand over,
    // while "Morvellan-2.1" gives "Morvellan-2" and may not.
    const QString base = QFileInfo(programPath).baseName();
    if (base.compare(QLatin1String("Morvellan"), Qt::CaseInsensitive) != 0)
        return false;
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Only a double dash counts here. A single-dash argument such as "-x" leaves the launch
        // eligible, yet it stops the search for a link or project file.
        if (arguments.at(i).startsWith(QLatin1String("--")))
            return false;
    }
    return true;
}

QString launchLinkFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(QLatin1Char('-')))
            return {};
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isLaunchLink(arguments.at(i)))
            return arguments.at(i).trimmed();
    }
    return {};
}

Receiver::Receiver(Handler fileHandler, Handler linkHandler, QObject* parent)
    : QObject(parent)
    , m_fileHandler(std::move(fileHandler))
    , m_linkHandler(std::move(linkHandler))
    , m_server(new QLocalServer(this))
    , m_retryTimer(new QTimer(this))
{
    // The option is applied when the server starts to listen, so it must be set before the first
    // tryListen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &Receiver::acceptConnections);
    m_retryTimer->setInterval(kRetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        tryListen();
        if (m_server->isListening())
            m_retryTimer->stop();
    });
    tryListen();
    // The timer runs only while another instance holds the name or listening failed; its own
    // callback stops it on success.
    if (!m_server->isListening())
        m_retryTimer->start();
}

Receiver::~Receiver()
{
    m_retryTimer->stop();
    m_server->close();
}

bool Receiver::isListening() const
{
    return m_server->isListening();
}

void Receiver::tryListen()
{
    if (m_server->isListening())
        return;
    const QString path = serverPath();
    if (path.isEmpty())
        return;
    {
        // The inner scope destroys the probe before this instance tries to listen. The instance
        // that answers sees a connection without a line and dispatches nothing.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kProbeTimeoutMs)) {
            const bool ours = isOwnUser(probe);
            probe.disconnectFromServer();
            if (ours)
                return;  // another instance of this user listens
        }
    }
    if (m_server->listen(path))
        return;
    // A socket file left by an instance that ended abruptly makes the first listen fail. It is
    // removed only after the probe found no instance of this user, since removing a live one's
    // file would cut it off from later launches.
    QLocalServer::removeServer(path);
    m_server->listen(path);
}

void Receiver::acceptConnections()
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* connection = m_server->nextPendingConnection()) {
        if (!isOwnUser(*connection)) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        // The socket deletes itself on disconnect while the lambda is tied to the receiver, so the
        // guard turns null instead of dangling.
        QPointer<QLocalSocket> guarded(connection);
        connect(connection, &QLocalSocket::readyRead, this, [this, guarded] {
            if (guarded)
                readLines(guarded);
        });
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        // The line may have arrived before readyRead was connected, and no further signal would
        // come for it.
        readLines(connection);
    }
}

void Receiver::readLines(QLocalSocket* connection)
{
    QStringList texts;
    // An incomplete line stays in the socket's buffer until a later readyRead completes it.
    while (connection->canReadLine())
        texts.append(QString::fromUtf8(connection->readLine()).trimmed());
    // Queuing lets the socket code return before a handler runs, so a handler that takes long or
    // opens a dialog does not run inside the read. The method is found by its name, so renaming
    // dispatch means changing this string and keeping it invokable.
    for (const QString& text : texts)
        QMetaObject::invokeMethod(this, "dispatch", Qt::QueuedConnection, Q_ARG(QString, text));
}

void Receiver::dispatch(const QString& text)
{
    if (isLaunchLink(text)) {
        if (m_linkHandler)
            m_linkHandler(text.trimmed());
        // A link ends here even without a link handler, so it never reaches the file test.
        return;
    }
    if (!m_fileHandler || !hasProjectExtension(text))
        return;
    const QFileInfo info(text);
    // Folders count because some projects are bundles. A relative path would be resolved against
    // this process's working directory, not the sender's, so senders need to pass absolute ones.
    if (info.isFile() || info.isDir())
        m_fileHandler(text);
}

bool Receiver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        auto* open = static_cast<QFileOpenEvent*>(event);
        QString text = open->file();
        // The file name is empty when the event carries a URL that is not local, which is how a
        // link gets here.
        if (text.isEmpty())
            text = open->url().toString();
        dispatch(text);
        // The event is consumed even when dispatch dropped its text.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace projectlaunch
