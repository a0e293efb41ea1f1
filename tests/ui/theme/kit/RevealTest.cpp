// Revealing a file: one URI reaches a fake file manager on a private session
// bus; without one, or for folders, the folder opens.
#include "ui/theme/KitUtilities.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QMutex lock;
    QList<QStringList> calls;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker hold(&lock);
        calls.append(uris);
    }
};

// The fake runs on its own thread and connection, so the blocking call from
// the main thread gets its answer.
class FakeThread : public QThread
{
public:
    FakeFileManager* fake = nullptr;
    bool registered = false;
    QMutex ready;

protected:
    void run() override
    {
        FakeFileManager object;
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
        registered = bus.registerService("org.freedesktop.FileManager1")
            && bus.registerObject("/org/freedesktop/FileManager1", &object, QDBusConnection::ExportScriptableSlots);
        fake = &object;
        exec();
        bus.unregisterService("org.freedesktop.FileManager1");
        fake = nullptr;
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }
};

class Opened : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(Reveal, AFileReachesTheFileManagerAsOneUri)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    Opened opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    QTemporaryDir dir;
    const QString folder = dir.filePath("Mix \"final\" 'v2'");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/take one\nsecond line.wav";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }

    // No file manager on the bus: the folder opens instead.
    shell::revealInExplorer(path);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(folder));

    FakeThread thread;
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.fake != nullptr; }, 10000));
    ASSERT_TRUE(thread.registered);
    shell::revealInExplorer(path);
    {
        QMutexLocker hold(&thread.fake->lock);
        ASSERT_EQ(thread.fake->calls.size(), 1);
        ASSERT_EQ(thread.fake->calls[0].size(), 1);
        const QUrl uri(thread.fake->calls[0][0]);
        EXPECT_EQ(uri.scheme(), "file");
        EXPECT_EQ(uri.toLocalFile(), QFileInfo(path).absoluteFilePath());
    }
    EXPECT_EQ(opened.urls.size(), 1); // nothing opened this time

    // A folder opens itself; a deleted file opens its former folder.
    shell::revealInExplorer(folder);
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(folder));
    QFile::remove(path);
    shell::revealInExplorer(path);
    ASSERT_EQ(opened.urls.size(), 3);
    EXPECT_EQ(opened.urls[2], QUrl::fromLocalFile(folder));
    shell::revealInExplorer("");
    EXPECT_EQ(opened.urls.size(), 3);
    {
        QMutexLocker hold(&thread.fake->lock);
        EXPECT_EQ(thread.fake->calls.size(), 1);
    }
    thread.quit();
    thread.wait();
    QDesktopServices::unsetUrlHandler("file");
}

} // namespace

#include "RevealTest.moc"
