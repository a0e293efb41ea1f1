// Package archives: the directory checks, install into the packages home
// with its bounds, export and the round trip, and removal.
#include "extensions/packages/PackageArchive.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/packages/PackageState.h"

#include "PackageTestFolders.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pkgtest;

namespace {

// Python that patches sizes or CRCs in both the local and the directory records.
const char* kPatch = R"(
import struct, sys
def patch(path, name, field, value):
    b = bytearray(open(path, 'rb').read())
    n = name.encode()
    i = b.find(b'PK\x03\x04')
    while i >= 0:
        if b[i + 30:i + 30 + len(n)] == n and struct.unpack_from('<H', b, i + 26)[0] == len(n):
            struct.pack_into('<I', b, i + {'crc': 14, 'size': 22}[field], value)
        i = b.find(b'PK\x03\x04', i + 4)
    i = b.find(b'PK\x01\x02')
    while i >= 0:
        if b[i + 46:i + 46 + len(n)] == n and struct.unpack_from('<H', b, i + 28)[0] == len(n):
            struct.pack_into('<I', b, i + {'crc': 16, 'size': 24}[field], value)
        i = b.find(b'PK\x01\x02', i + 4)
    open(path, 'wb').write(b)
)";

// Must stay on one line and free of single quotes, because pyZip pastes it into a Python string
// between single quotes.
const char* kManifest = R"({"format":"morvellan.package","formatVersion":1,"id":"com.test.zip","name":"Zip","version":"1","author":"A","provides":["theme"]})";

// True only if the program started, ended normally within two minutes and returned 0. An empty dir
// leaves the working directory of the test process in use.
bool run(const QString& program, const QStringList& args, const QString& dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** Writes an archive with python3 zipfile: `body` uses z (the ZipFile), M (a manifest) and patch(out, ...). */
bool pyZip(const QString& out, const QString& body)
{
    // The order matters: patch is defined first, then out, M and z, and the body uses them all.
    // The arg() call applies only to the middle literal, so a percent sign in the body, as in
    // 'f%d' % i, is left alone.
    const QString script = QString::fromUtf8(kPatch) + QStringLiteral("import zipfile\nout = sys.argv[1]\nM = '%1'\n"
                                                                      "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\n")
                                                           .arg(QString::fromUtf8(kManifest))
                           + body + QLatin1Char('\n');
    // The output path travels as a program argument, so it needs no quoting inside the script. The
    // body has to close z itself, and before calling patch, since the directory records are
    // written on closing.
    return run(QStringLiteral("python3"), { QStringLiteral("-c"), script, out });
}

// Describes a folder as one line per file, with its relative path and SHA-256, so two folders in
// different places compare equal when names and bytes agree. Hidden files count; empty folders
// leave no trace.
QByteArray folderDigest(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        lines << QDir(folder).relativeFilePath(path) + QLatin1Char(' ')
                     + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    // The iterator promises no order, so the lines are sorted to make equal folders give equal
    // text.
    lines.sort();
    return lines.join(QLatin1Char('\n')).toUtf8();
}

class PackageArchive : public ::testing::Test
{
protected:
    // Each test gets an empty packages home through the environment variable and starts without
    // stored package settings, so it touches neither a real home nor what an earlier test left
    // behind.
    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
        app::openSettings()->remove(QStringLiteral("packages"));
        Packages::installScanner();
    }
    // The variable, the settings and both hooks are shared by the whole process, so they are reset
    // here even after a failed assertion.
    void TearDown() override
    {
        qunsetenv("MORVELLAN_PACKAGES_HOME");
        app::openSettings()->remove(QStringLiteral("packages"));
        Packages::scanHook() = {};
        PackageInstall::moveHook() = {};
    }
    // Hidden entries are listed as well, so a leftover working folder whose name starts with a dot
    // would also be noticed.
    QStringList homeEntries() const { return QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    // Builds a package folder with a theme and an icon, plus two pieces of macOS clutter that
    // export is expected to skip. Each call uses the same "src" folder, so a test that needs a
    // fresh one removes it first.
    QString source(const QString& id = "com.test.pkg")
    {
        const QString folder = makePackage(work.path(), "src", manifest(id, R"("theme","icons")"));
        writeFile(folder + "/icons/20/a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"/>)");
        writeFile(folder + "/theme.json", R"({"name":"T"})");
        writeFile(folder + "/.DS_Store", "junk");
        writeFile(folder + "/__MACOSX/x", "junk");
        return folder;
    }
    QTemporaryDir home, work;
};

TEST_F(PackageArchive, ExportInstallRoundTripIsByteIdentical)
{
    const QString folder = source();
    const QString archive = work.filePath("x.mvpkg");
    const PackageInstall::Result exported = PackageInstall::exportToArchive(Packages::readPackageFolder(folder, false), archive);
    ASSERT_TRUE(exported.ok) << exported.message.toStdString();
    // A separate tool tests the archive, so a mistake shared by our writer and reader would not go
    // unnoticed.
    EXPECT_TRUE(run("unzip", { "-t", "-q", archive }));

    const PackageInstall::Result installed = PackageInstall::installFromArchive(archive, {});
    ASSERT_TRUE(installed.ok) << installed.message.toStdString();
    EXPECT_EQ(installed.id, "com.test.pkg");
    // The result of the install is not taken at its word: a new scan of the home has to find the
    // package, valid and enabled.
    const Packages::PackageList list = scanPackages();
    const Packages::Package* p = Packages::findById(list, "com.test.pkg");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->valid && p->enabled);
    QDir(folder).removeRecursively(); // leaves what export skipped out of the comparison
    // Rebuilds the source and deletes the clutter by hand, which gives the content the installed
    // copy should have. The digests then also prove that export skipped those files.
    const QString again = source();
    QFile::remove(again + "/.DS_Store");
    QDir(again + "/__MACOSX").removeRecursively();
    EXPECT_EQ(folderDigest(home.filePath("com.test.pkg")), folderDigest(again));

    // exporting into the package itself is refused; an invalid record is not exported
    EXPECT_EQ(PackageInstall::exportToArchive(*p, p->folder + "/icons/x.mvpkg").message,
              "Save the .mvpkg outside the package's own folder, or it would try to include itself.");
    // Only the copy is marked invalid, so the refusal has to come from the record and its problem
    // text, not from the files on disk.
    Packages::Package broken = *p;
    broken.valid = false;
    broken.problem = "The manifest has no \"version\".";
    EXPECT_EQ(PackageInstall::exportToArchive(broken, work.filePath("y.mvpkg")).message,
              "Fix this first: The manifest has no \"version\".");
}

TEST_F(PackageArchive, AZipMadeArchiveInstallsAndALinkIsNotExported)
{
    const QString folder = source("com.test.zipped");
    // Run inside the folder with "." so that manifest.json lands at the root of the archive. zip
    // also stores entries for directories and the clutter files, and the install has to accept
    // both.
    ASSERT_TRUE(run("zip", { "-q", "-r", work.filePath("z.mvpkg"), "." }, folder));
    const PackageInstall::Result r = PackageInstall::installFromArchive(work.filePath("z.mvpkg"), {});
    EXPECT_TRUE(r.ok) << r.message.toStdString();

    // Added after the zip was made, so the link affects only the export. The message names it by
    // its path relative to the package.
    QFile::link(folder + "/theme.json", folder + "/icons/link.json");
    const PackageInstall::Result e =
        PackageInstall::exportToArchive(Packages::readPackageFolder(folder, false), work.filePath("l.mvpkg"));
    EXPECT_EQ(e.message, "\"icons/link.json\" is a link or shortcut, which a package cannot contain. Replace it with the real file.");
}

TEST_F(PackageArchive, HostileArchivesGiveTheirMessagesAndLeaveTheHomeUntouched)
{
    const QString linkDir = work.filePath("linkpkg");
    writeFile(linkDir + "/manifest.json", kManifest);
    QFile::link("/etc/passwd", linkDir + "/theme.json");
    // The -y option stores the link itself; without it zip would follow the link and pack the
    // target's content.
    ASSERT_TRUE(run("zip", { "-q", "-y", "-r", work.filePath("symlink.mvpkg"), "." }, linkDir));
    // The -fz option forces ZIP64 records even for this tiny file.
    ASSERT_TRUE(run("zip", { "-q", "-fz", "-r", work.filePath("zip64.mvpkg"), "manifest.json" }, linkDir));
    // One byte less than the 22-byte end record that each ZIP file must contain.
    writeFile(work.filePath("21.mvpkg"), QByteArray(21, 'x'));

    // A null python field means the file was made above or, for "none.mvpkg", does not exist.
    // Sizes sit just past a limit where there is one: 4097 files against 4096. The lying archive
    // holds 40 MiB of zeros but declares 1024 bytes, so the declared size cannot be relied on
    // while unpacking. In "nomanifest.mvpkg" neither a manifest in a subfolder nor one with a
    // capital M counts.
    const struct { const char* file; const char* python; const char* message; } cases[] = {
        { "lying.mvpkg", "z.writestr('manifest.json', M); z.writestr('theme.json', b'\\0' * (40 << 20)); z.close(); patch(out, 'theme.json', 'size', 1024)",
          "The file \"theme.json\" unpacked far larger than the archive declared." },
        { "crc.mvpkg", "z.writestr('manifest.json', M); z.writestr('theme.json', b'{}'); z.close(); patch(out, 'theme.json', 'crc', 7)",
          "The file \"theme.json\" could not be decompressed." },
        { "ratio.mvpkg", "z.writestr('manifest.json', M); z.writestr('theme.json', b'\\0' * 65537); z.close()",
          "The file \"theme.json\" is compressed " },
        { "many.mvpkg", "[z.writestr('f%d' % i, b'') for i in range(4097)]; z.close()",
          "The package has 4097 files; the limit is 4096." },
        { "evil.mvpkg", "z.writestr('manifest.json', M); z.writestr(zipfile.ZipInfo('../evil'), b'x'); z.close()",
          "The package entry \"../evil\" tries to escape the package directory." },
        { "empty.mvpkg", "z.close()", "The package is empty." },
        { "nomanifest.mvpkg", "z.writestr('sub/manifest.json', M); z.writestr('Manifest.json', M); z.close()",
          "The package has no manifest.json at its root." },
        { "symlink.mvpkg", nullptr, "The package contains a symbolic link (\"theme.json\"), which is not allowed." },
        { "zip64.mvpkg", nullptr, "ZIP64 archives are not supported." },
        { "21.mvpkg", nullptr, "That file is too small to be a package." },
        { "none.mvpkg", nullptr, "That file does not exist." },
    };
    for (const auto& c : cases) {
        const QString path = work.filePath(c.file);
        if (c.python) {
            ASSERT_TRUE(pyZip(path, c.python)) << c.file;
        }
        const PackageInstall::Result r = PackageInstall::installFromArchive(path, {});
        EXPECT_FALSE(r.ok) << c.file;
        // Compares the beginning only, because the ratio message goes on with text that is not
        // spelled out in the table.
        EXPECT_TRUE(r.message.startsWith(QString::fromUtf8(c.message))) << c.file << ": " << r.message.toStdString();
        // The home is checked after every case, so a refused archive may leave no half-unpacked
        // folder behind.
        EXPECT_TRUE(homeEntries().isEmpty()) << c.file;
    }
    EXPECT_EQ(QFileInfo(work.filePath("22.mvpkg")).size(), 0); // never made
    // An archive without entries is just the 22-byte end record. It passes the size check and is
    // reported as empty, while the 21-byte file is called too small.
    EXPECT_EQ(QFileInfo(work.filePath("empty.mvpkg")).size(), 22);
}

TEST_F(PackageArchive, ADeclinedPromptAndAFailedMoveKeepTheInstalledCopy)
{
    const QString archive = work.filePath("p.mvpkg");
    ASSERT_TRUE(pyZip(archive, "z.writestr('manifest.json', M); z.writestr('theme.json', b'{\"name\":\"New\"}'); z.close()"));
    // Puts an installed copy in place by hand under the id from kManifest, so that installing the
    // archive means replacing it.
    writeFile(home.filePath("com.test.zip/manifest.json"), kManifest);
    writeFile(home.filePath("com.test.zip/theme.json"), R"({"name":"Old"})");
    const QByteArray before = folderDigest(home.filePath("com.test.zip"));

    // The callback sees the package read from the archive before anything is replaced. Returning
    // false gives a cancelled result with no message, since a refusal by the user is not an error,
    // but the name is still filled in.
    const PackageInstall::Result declined = PackageInstall::installFromArchive(archive, [](const Packages::Package& p) {
        EXPECT_EQ(p.id, "com.test.zip");
        return false;
    });
    EXPECT_TRUE(declined.cancelled);
    EXPECT_TRUE(declined.message.isEmpty());
    EXPECT_EQ(declined.name, "Zip");
    EXPECT_EQ(folderDigest(home.filePath("com.test.zip")), before);

    // Stands in for the move into the home and fails after creating part of the destination. The
    // install then has to clear away the "half" file and leave the old copy as it was.
    PackageInstall::moveHook() = [](const QString&, const QString& to) {
        QDir().mkpath(to); // a partly filled destination
        writeFile(to + "/half", "x");
        return false;
    };
    // An empty callback means that nobody is asked, so this call gets as far as the move.
    EXPECT_EQ(PackageInstall::installFromArchive(archive, {}).message, "The package could not be moved into the packages folder.");
    EXPECT_EQ(folderDigest(home.filePath("com.test.zip")), before);
    // Neither the partly filled folder nor a backup of the old copy may remain beside the package.
    EXPECT_EQ(homeEntries(), QStringList{ "com.test.zip" });

    PackageInstall::moveHook() = {};
    // Installing a package again also enables it. Its id was the only one in the disabled list, so
    // the whole key is gone afterwards.
    app::openSettings()->setValue(settingskey::disabledPackages, QStringList{ "com.test.zip" });
    ASSERT_TRUE(PackageInstall::installFromArchive(archive, {}).ok);
    // A changed digest shows that "Old" was really replaced by "New".
    EXPECT_NE(folderDigest(home.filePath("com.test.zip")), before);
    EXPECT_EQ(homeEntries(), QStringList{ "com.test.zip" });
    EXPECT_FALSE(app::openSettings()->contains(settingskey::disabledPackages));
}

TEST_F(PackageArchive, RemoveRefusesIdsOutsideTheHome)
{
    writeFile(home.filePath("com.test.a/manifest.json"), "{}");
    writeFile(home.filePath("keep/file"), "x");
    // "." and "keep/.." both lead to the home itself, and ".." and "../x" lead out of it. Removing
    // any of these would delete far more than one package, so the resolved path matters and not
    // just the look of the id.
    const struct { const char* id; const char* message; } cases[] = {
        { "", "No package was selected." },
        { ".", "That package is not inside the packages folder." },
        { "..", "That package is not inside the packages folder." },
        { "keep/..", "That package is not inside the packages folder." },
        { "../x", "That package is not inside the packages folder." },
        { "com.test.none", "That package is not installed here (bundled packages can only be disabled)." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Packages::removePackage(c.id).message, c.message) << c.id;
    // The refused "keep/.." must not have touched the folder it passes through.
    EXPECT_TRUE(QFileInfo::exists(home.filePath("keep/file")));
    app::openSettings()->setValue(settingskey::activeTheme, "com.test.a");
    // Origins are stored per id as a map; the third value given here, "ab", comes back under
    // "sha256".
    Packages::rememberOrigin("com.test.a", { "store", "https://x/a.mvpkg", "ab", "1" });
    Packages::rememberOrigin("com.test.b", { "store", "https://x/b.mvpkg", "cd", "2" });
    EXPECT_EQ(app::openSettings()->value(settingskey::packageOrigins).toMap().value("com.test.a").toMap().value("sha256"), "ab");
    writeFile(home.filePath(".state/com.test.a.json"), "{}");
    writeFile(home.filePath(".state/com.test.b.json"), "{}");
    // Removal takes the folder, the script state, the remembered origin and the active theme
    // setting along. Everything stored for com.test.b has to stay.
    EXPECT_TRUE(Packages::removePackage("com.test.a").ok);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(".state/com.test.a.json"))); // its script state goes with it
    EXPECT_TRUE(QFileInfo::exists(home.filePath(".state/com.test.b.json")));
    EXPECT_EQ(app::openSettings()->value(settingskey::packageOrigins).toMap().keys(), QStringList{ "com.test.b" });
    // Forgetting the last origin drops the settings key and does not leave an empty map.
    Packages::forgetOrigin("com.test.b");
    EXPECT_FALSE(app::openSettings()->contains(settingskey::packageOrigins));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("com.test.a")));
    EXPECT_TRUE(activeThemeId().isEmpty());
}

TEST(PackageArchiveChecks, PicturesAreOpenedAndBounded)
{
    QTemporaryDir dir;
    // The format is separate from the name, so a JPEG can be written under a .png name. Missing
    // parent folders are created first, because QImage::save does not make them.
    const auto png = [&](const QString& name, int w, int h, const char* format = "PNG") {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        image.save(dir.filePath(name), format);
    };
    // A null message means the folder must pass. 4096 pixels a side is still allowed and 4097 is
    // not. The heavy file has 4194305 bytes, one more than 4096 KB, and in whole KB that is shown
    // as 4096 again, which is why its message names the same number twice.
    const struct { const char* setUp; const char* message; } cases[] = {
        { "big-ok", nullptr }, { "wide", "The asset \"wide.png\" is 4097x1; the limit is 4096 pixels on a side." },
        { "jpeg-named-png", nullptr }, { "heavy", "The asset \"heavy.gif\" is 4096 KB; the limit is 4096 KB." },
        { "svg-no-size", nullptr }, { "svg-broken", "The asset \"b.svg\" is not a readable SVG." },
        { "png-broken", "The asset \"c.png\" is not a readable image." }, { "other", nullptr },
    };
    for (const auto& c : cases) {
        // The check looks at the whole folder, so the file of the previous case has to go. The
        // folder itself is deleted too and must be made again.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        const QByteArray what = c.setUp;
        if (what == "big-ok")
            png("icons/a.png", 4096, 4096);
        else if (what == "wide")
            png("deep/er/wide.png", 4097, 1);
        else if (what == "jpeg-named-png")
            png("x.png", 8, 8, "JPEG");
        else if (what == "heavy")
            writeFile(dir.filePath("heavy.gif"), QByteArray((4 << 20) + 1, 'x'));
        else if (what == "svg-no-size")
            writeFile(dir.filePath("a.svg"), R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)");
        else if (what == "svg-broken")
            writeFile(dir.filePath("b.svg"), "not svg");
        else if (what == "png-broken")
            writeFile(dir.filePath("c.png"), "not png");
        else
            writeFile(dir.filePath("notes.txt"), "not a picture");
        QString message;
        // The result has to be true exactly when the case has no message.
        EXPECT_EQ(PackageInstall::checkAssets(dir.path(), &message), c.message == nullptr) << c.setUp;
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.setUp;
        }
    }
}

TEST(PackageArchiveChecks, EntryPathRules)
{
    // A null reason marks a path that is accepted. The limits are tested from both sides: 200
    // characters pass and 201 do not, 12 components pass and 13 do not. A doubled slash inside a
    // path and a slash at the end are allowed, but "//" counts as absolute, not as empty. U+FFFD
    // is the character that decoding puts in place of invalid UTF-8.
    const struct { QString path; const char* reason; } cases[] = {
        { "a//b/c.png", nullptr }, { "icons/", nullptr }, { QString(200, 'a'), nullptr },
        { QString(201, 'a'), "has too long a path" }, { "./a", "contains a \".\" component" },
        { "a/./b", "contains a \".\" component" }, { "a/../b", "tries to escape the package directory" },
        { "/a", "is an absolute path" }, { "C:x", "names a drive or stream" }, { "a\\b", "uses backslash separators" },
        { "", "has an empty name" }, { "//", "is an absolute path" }, { QString("a\x01"), "contains a control character" },
        { QString(QChar(0xFFFD)), "is not valid UTF-8" },
        { QStringList(12, "d").join('/'), nullptr }, { QStringList(13, "d").join('/'), "is nested too deeply" },
    };
    for (const auto& c : cases) {
        QString message;
        EXPECT_EQ(PackageInstall::checkEntryPath(c.path, &message), c.reason == nullptr) << c.path.toStdString();
        if (c.reason) {
            EXPECT_EQ(message, QString("The package entry \"%1\" %2.").arg(c.path, c.reason));
        }
    }
    // A folder counts as inside itself. "/a/b2" begins with the text "/a/b" but is a sibling, so a
    // plain prefix comparison would be wrong, and the last case shows that upper and lower case
    // are kept apart.
    EXPECT_TRUE(Packages::isInsideFolder("/a/b", "/a/b"));
    EXPECT_TRUE(Packages::isInsideFolder("/a/b", "/a/b/c"));
    EXPECT_FALSE(Packages::isInsideFolder("/a/b", "/a/b2"));
    EXPECT_FALSE(Packages::isInsideFolder("/a/b", "/a/B/c"));
}

} // namespace
