/*
 * Gives a test a private copy of what the store reads from outside: folders, environment
 * variables, a list key and a web server. servePackages() zips two packages, starts the server
 * over their folder and stores its address in servedBase(). entryJson() then takes size and digest
 * from an Archive and completes community addresses from servedBase(), so servePackages() has to
 * run first. listPayload() wraps the entries, and a test signs the result with the fixture's key.
 * StoreFixture swaps process-wide state and puts it back in TearDown(), so a derived fixture must
 * call both base methods.
 */
#pragma once
// Shared by the store and level tests: an isolated packages home, a signing
// key, zip-made package archives, a bounded python3 HTTP server on 127.0.0.1
// that serves a folder (with a theme and a script package in it), and a loop
// that waits for a condition.

#include "../packages/PackageTestFolders.h"
#include "../updates/UpdateTestSupport.h"
#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/store/ExtensionStore.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace storetest {

// The condition is tested before the deadline on each pass, so one that already holds returns at
// once, and the last round of events still gets its check before false is returned.
inline bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // processEvents() does not deliver deferred deletes when no event loop is running. Without
        // this line a wait for a deleteLater() object to vanish would run into the deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline QString artefact(const QString& name)
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

/** Saves the widget as `name` and, drawn at pixel ratio 2, as `name` with "@2x". */
inline void shootBoth(QWidget* w, const QString& name)
{
    EXPECT_TRUE(w->grab().save(artefact(name)));
    // Twice the size in pixels with the ratio set to 2 keeps the logical size equal to the
    // widget's, so render() fills the whole image. The fill is needed because a new QImage holds
    // undefined pixels.
    QImage twice(w->size() * 2, QImage::Format_ARGB32_Premultiplied);
    twice.setDevicePixelRatio(2.0);
    twice.fill(Qt::transparent);
    w->render(&twice);
    QString at2 = name;
    at2.insert(name.lastIndexOf('.'), "@2x");
    EXPECT_TRUE(twice.save(artefact(at2)));
}

inline bool run(const QString& program, const QStringList& args, const QString& dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    // False covers a program that cannot start, one still running after 60 s, a crash and a
    // non-zero exit code.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** Serves `root` on 127.0.0.1; "/drop..." closes the connection unanswered, "/status/N/..."
    answers with HTTP status N. Ends itself after 240 s. */
class Server
{
public:
    // The script binds port 0, so the system picks a free port and parallel runs do not collide.
    // It prints that port, flushed because stdout is a pipe, and the constructor reads it back.
    // Each GET is logged before it is answered, so dropped and failed requests count as hits too.
    explicit Server(const QString& root)
    {
        static const char* script = R"(
import http.server, os, sys, threading
root = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(root, 'hits.log'), 'a') as log:
            log.write(self.path + '\n')
        if self.path.startswith('/status/'):
            self.send_error(int(self.path.split('/')[2]))
            return
        if self.path.startswith('/drop'):
            self.connection.shutdown(2)
            self.close_connection = True
            return
        p = os.path.join(root, self.path.lstrip('/'))
        if not os.path.isfile(p) or self.path.endswith('hits.log'):
            self.send_error(404)
            return
        b = open(p, 'rb').read()
        self.send_response(200)
        self.send_header('Content-Length', str(len(b)))
        self.end_headers()
        self.wfile.write(b)
    def log_message(self, *a):
        pass
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
print(s.server_address[1], flush=True)
threading.Timer(240, lambda: os._exit(0)).start()
s.serve_forever()
)";
        m_root = root;
        m_process.start(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromUtf8(script), root });
        // If python3 does not start or prints nothing in time, the port stays 0, which is what
        // callers test for.
        if (m_process.waitForStarted(20000) && m_process.waitForReadyRead(20000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~Server()
    {
        m_process.kill();
        // Waits for the killed process to end, so the QProcess is not destroyed while its child
        // still runs.
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    // An empty path gives the base address with its closing slash, ready for a file name to be
    // appended.
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }
    QStringList hits() const
    {
        // The log is created by the first request, so a missing file means no hits. Entries keep
        // their leading slash, as in "/theme.mvpkg".
        QFile f(m_root + QStringLiteral("/hits.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QString m_root;
    int m_port = 0;
};

// Empty bytes mean that zipping or reading back failed; the path is set either way.
struct Archive
{
    QString path;
    QByteArray bytes;
    QByteArray sha256() const { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }
};

/** A package folder zipped with `zip` into `out`. */
inline Archive zipPackage(const QString& work, const QString& out, const QString& id, const QString& provides,
                          const QString& extra, const QStringList& files, const QString& version = QStringLiteral("1.0"))
{
    const QString folderName = QStringLiteral("src-") + QFileInfo(out).completeBaseName();
    // Files left by an earlier call with the same output name would otherwise be zipped in as
    // well.
    QDir(work + QLatin1Char('/') + folderName).removeRecursively();
    QByteArray m = pkgtest::manifest(id, provides, extra);
    // Works on the exact text of the manifest, so the version changes only where it is written as
    // "version":"1.0" without spaces.
    m.replace("\"version\":\"1.0\"", "\"version\":\"" + version.toUtf8() + "\"");
    const QString folder = pkgtest::makePackage(work, folderName, m, files);
    // zip adds to an archive that already exists, so the old one has to go first.
    QFile::remove(out);
    Archive a;
    a.path = out;
    // Run inside the folder with ".", which puts the files at the archive's root. The output path
    // must therefore be absolute.
    if (!run(QStringLiteral("zip"), { QStringLiteral("-q"), QStringLiteral("-r"), out, QStringLiteral(".") }, folder))
        return a;
    QFile f(out);
    if (f.open(QIODevice::ReadOnly))
        a.bytes = f.readAll();
    return a;
}

/** The "served" folder of a test with "theme.mvpkg" (com.test.theme) and "script.mvpkg"
    (com.test.script) in it, and the server over it. */
/** The address the served folder is at; community entries are hosted there "by their author". */
inline QString& servedBase()
{
    static QString base;
    return base;
}

struct ServedPackages
{
    // The assertions only leave this method, so a caller needs ASSERT_NO_FATAL_FAILURE around it
    // to stop as well.
    void servePackages(const QTemporaryDir& work)
    {
        served = work.filePath(QStringLiteral("served"));
        QDir().mkpath(served);
        theme = zipPackage(work.path(), served + "/theme.mvpkg", "com.test.theme", R"("theme")", {}, { "theme.json" });
        script = zipPackage(work.path(), served + "/script.mvpkg", "com.test.script", R"("scripts")",
                            R"("apiLevel":1,"entry":"scripts/main.lua")", { "scripts/main.lua" });
        ASSERT_FALSE(theme.bytes.isEmpty());
        ASSERT_FALSE(script.bytes.isEmpty());
        server = std::make_unique<Server>(served);
        ASSERT_GT(server->port(), 0);
        servedBase() = server->url(QString());
    }
    QString served;
    Archive theme, script;
    std::unique_ptr<Server> server;
};

inline QJsonObject entryJson(const QString& id, const QString& name, const QString& version, const QString& tier,
                             const QString& url, const Archive& archive, bool code = false)
{
    QJsonObject o;
    o.insert("id", id);
    o.insert("name", name);
    o.insert("version", version);
    o.insert("tier", tier);
    // A community entry is hosted by its author: an absolute address.
    o.insert("url", tier == "community" && QUrl(url).isRelative() ? servedBase() + url : url);
    o.insert("size", double(archive.bytes.size()));
    o.insert("sha256", QString::fromLatin1(archive.sha256().toHex()));
    o.insert("kind", code ? "code" : "data");
    o.insert("apiLevel", 1);
    o.insert("author", "Test Maker");
    o.insert("blurb", QStringLiteral("A test entry named %1.").arg(name));
    o.insert("source", QStringLiteral("maker/%1@v1").arg(id));
    return o;
}

inline QByteArray listPayload(const QJsonArray& entries)
{
    QJsonObject o;
    o.insert("kind", "extensions");
    o.insert("format", 1);
    o.insert("extensions", entries);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

/** An empty packages home, a fresh key trusted for lists and a script side that records calls. */
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
        app::openSettings()->remove(QStringLiteral("packages"));
        Packages::installScanner();
        savedKeys = extstore::listKeys();
        // The test key replaces the whole list, so a list signed with one of the usual keys is not
        // accepted by key id here.
        extstore::listKeys() = { { key.id, key.publicKey } };
        savedSide = extstore::scriptSide();
        extstore::scriptSide().unload = [this](const QString& id) { unloaded << id; };
        // launchAnswer is read at the time of the call, so a test can change it after SetUp() to
        // make a launch fail.
        extstore::scriptSide().launch = [this](const Packages::Package&) { return launchAnswer; };
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_PACKAGES_HOME");
        qunsetenv("MORVELLAN_EXTENSIONS_URL");
        app::openSettings()->remove(QStringLiteral("packages"));
        Packages::scanHook() = {};
        extstore::listKeys() = savedKeys;
        extstore::scriptSide() = savedSide;
    }
    QStringList downloadsLeft() const
    {
        // Names of files a download left behind, hidden ones included; those in the subfolder
        // carry its prefix. Missing folders simply add nothing.
        const QString folder = extstore::downloadsFolder(nullptr);
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& f : QDir(folder + "/.downloads").entryList(QDir::Files | QDir::Hidden))
            left << ".downloads/" + f;
        return left;
    }
    QTemporaryDir home, work;
    updtest::TestKey key;
    QList<signedjson::TrustedKey> savedKeys;
    extstore::ScriptSide savedSide;
    QStringList unloaded;
    std::pair<bool, QString> launchAnswer { true, QString() };
};

/** The store fixture with an empty sound-packs home and a folder to serve pack lists from. */
class PacksFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        packsHome = work.filePath("packs");
        QDir().mkpath(packsHome);
        qputenv("MORVELLAN_SOUND_PACKS_HOME", packsHome.toUtf8());
        served = work.filePath("served");
        QDir().mkpath(served);
    }
    void TearDown() override
    {
        // The server stops before the base class puts the shared state back. SetUp() does not
        // start one; a test that needs it does.
        server.reset();
        qunsetenv("MORVELLAN_SOUND_PACKS_HOME");
        qunsetenv("MORVELLAN_PACKS_URL");
        StoreFixture::TearDown();
    }
    QString packsHome, served;
    std::unique_ptr<Server> server;
};

} // namespace storetest
