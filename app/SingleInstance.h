#pragma once

// Hand-over of a project path or link from a second launch to the instance
// that already runs. One UTF-8 line per connection over a local socket named
// "MorvellanOpenProject-<user>"; no header and no reply. The socket lives in
// a folder private to the user and both ends check the peer's uid.
// Everything here is [[ gui_thread ]].

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace projectlaunch {

/** "MorvellanOpenProject-" followed by USERNAME, or USER when that is empty. */
QString serverName();

/** The full socket path in the user's private folder; empty when there is
    no private folder (the hand-over is then off). */
QString serverPath();

/** Writes the text and a line feed to a listening instance of this user and
    waits until that instance has read it. True when it did so within the
    write time-out; false when none listens, the peer is another user, or the
    peer does not read in time (a hung instance). Blocks. */
bool sendToRunningInstance(const QString& text, int writeTimeoutMs);

/** True for a pack link or a project link. */
bool isLaunchLink(const QString& text);

/** Whether this launch may hand over: the executable is named "Morvellan"
    (letter case ignored), the platform is neither "offscreen" nor "minimal",
    and no argument after the program path begins with "--". */
bool isHandOverEligible(const QStringList& arguments);

/** The same rule for a given program path and windowing platform name. */
bool isHandOverEligible(const QStringList& arguments, const QString& programPath, const QString& platformName);

/** The first argument that is a pack or project link, trimmed; empty when
    any argument after the program path begins with "-". */
QString launchLinkFromArguments(const QStringList& arguments);

/** The receiving end: listens for as long as it lives and routes each
    received line to the file or link handler. When another instance holds
    the name it retries every 3 s and so takes over soon after that one ends. */
class Receiver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString&)>;

    Receiver(Handler fileHandler, Handler linkHandler, QObject* parent = nullptr);
    ~Receiver() override;

    /** Listens unless another instance already does; removes a stale socket. */
    void tryListen();
    bool isListening() const;

    /** Reads the complete lines of one connection and posts them for dispatch. */
    void readLines(QLocalSocket* connection);

    /** Routes one text: links to the link handler, existing project files
        and folders to the file handler, anything else is dropped. */
    Q_INVOKABLE void dispatch(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void acceptConnections();

    Handler m_fileHandler;
    Handler m_linkHandler;
    QLocalServer* m_server = nullptr;
    QTimer* m_retryTimer = nullptr;
};

} // namespace projectlaunch
