// Links to shared projects and packs, packing a pack into a zip, the
// shared-pack records, and the sharing service's requests and dialogs against
// a stand-in service on 127.0.0.1.
#include "ShareServer.h"

#include "services/collab/Links.h"
#include "services/collab/PackShares.h"
#include "services/collab/ServiceAddress.h"
#include "ui/startscreen/PackPacking.h"
#include "ui/startscreen/PackShareDialogs.h"
#include "ui/theme/BuiltInThemes.h"

#include "StartTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kId = QStringLiteral("abcdefghjkmnpqrs");

// Creates the parent folders first, so nested names such as Tool.app/Contents/info.wav need no
// preparation. An existing file is emptied before writing. ASSERT_TRUE needs a void function and
// leaves just this helper: the calling test goes on after a failure here, with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every text goes through both readers, so a row proves what one takes and also what the other
// refuses. A bare id names no kind and therefore passes both.
TEST(Links, ProjectAndPackTexts)
{
    // Has to be set before the table runs, because the http, port 444 and foreign host rows are
    // refused by comparison with this address. It stays in the settings afterwards; the Service
    // fixture writes its own address over it.
    QSettings().setValue(QStringLiteral("sharing/serviceUrl"), QStringLiteral("https://share.example.org"));
    // An empty project or pack means that reader must give back an empty text for the row.
    struct Case { const char* text; const char* project; const char* pack; };
    // Letter case is treated differently by form: the scheme link in capitals yields the
    // lower-case id, while the same sixteen capitals on their own yield nothing. A project link
    // may end in one slash but not in two, and not in /info. A pack link may also carry /file or
    // /info, since those are addresses under the same share, yet /other is refused.
    const Case cases[] = {
        {"abcdefghjkmnpqrs", "abcdefghjkmnpqrs", "abcdefghjkmnpqrs"},
        {"  abcdefghjkmnpqrs \n", "abcdefghjkmnpqrs", "abcdefghjkmnpqrs"},
        {"ABCDEFGHJKMNPQRS", "", ""},                        // a bare id in capitals
        {"abcdefghjkmnpqr0", "", ""},                        // 0 and 1 never occur
        {"abcdefghjkmnpqr", "", ""},                         // fifteen
        {"MORVELLAN://PROJECT/ABCDEFGHJKMNPQRS", "abcdefghjkmnpqrs", ""},
        {"morvellan://project/abcdefghjkmnpqrs/", "abcdefghjkmnpqrs", ""},
        {"morvellan://pack/abcdefghjkmnpqrs", "", ""},       // not taken by either text reader
        {"https://share.example.org/p/abcdefghjkmnpqrs", "abcdefghjkmnpqrs", ""},
        {"https://SHARE.example.org/p/abcdefghjkmnpqrs/", "abcdefghjkmnpqrs", ""},
        {"https://share.example.org/p/abcdefghjkmnpqrs/info", "", ""},
        {"https://share.example.org/p/abcdefghjkmnpqrs//", "", ""},
        {"http://share.example.org/p/abcdefghjkmnpqrs", "", ""},       // scheme
        {"https://share.example.org:444/p/abcdefghjkmnpqrs", "", ""},  // port
        {"https://evil.example.org/p/abcdefghjkmnpqrs", "", ""},       // host
        {"https://share.example.org/l/abcdefghjkmnpqrs", "", "abcdefghjkmnpqrs"},
        {"https://share.example.org/l/abcdefghjkmnpqrs/file", "", "abcdefghjkmnpqrs"},
        {"https://share.example.org/l/abcdefghjkmnpqrs/info/", "", "abcdefghjkmnpqrs"},
        {"https://share.example.org/l/abcdefghjkmnpqrs/other", "", ""},
        {"https://evil.example.org/l/abcdefghjkmnpqrs", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(links::projectIdFromText(QLatin1String(c.text)), QLatin1String(c.project)) << c.text;
        EXPECT_EQ(links::packIdFromText(QLatin1String(c.text)), QLatin1String(c.pack)) << c.text;
    }
    // Building a link does not check the id: three dots go in unchanged, which the readers above
    // would not accept back.
    EXPECT_EQ(collab::shareLinkUrl(QStringLiteral("...")), QStringLiteral("https://share.example.org/p/..."));
}

// Sources live under packs/ and output under work-<name>/ in one temporary folder, so a zip being
// written can't turn up among the files being packed. googletest builds a new fixture for each
// test, which gives every test an empty folder and an empty list of fractions.
class Packing : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to paths built
    // from an invalid temporary folder.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // Builds the path and nothing more; the folder comes into being when writeFile puts the first
    // file in it.
    QString pack(const QString& name) { return tmp.path() + QStringLiteral("/packs/") + name; }
    // Packs with a work folder of its own for each name. A test that packs one folder twice has to
    // pass two names, as the video case does, to keep the second zip apart from the first.
    libshare::PackResult run(const QString& folder, const QString& name)
    {
        const QString work = tmp.path() + QStringLiteral("/work-") + name;
        QDir().mkpath(work);
        return libshare::packPack(folder, name, [this](double f) { fractions.append(f); }, work);
    }
    // Reads the zip with the external unzip program, so the packing code is not checked by its own
    // idea of the format. If unzip can't be started the result is one empty line, and checks that
    // look for an entry fail.
    QStringList zipList(const QString& zip)
    {
        QProcess p;
        // -Z switches unzip to its listing mode and -v makes that listing verbose, which is where
        // the "compression method:" lines that methodOf looks for come from.
        p.start(QStringLiteral("unzip"), {QStringLiteral("-Z"), QStringLiteral("-v"), zip});
        p.waitForFinished(20000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    }
    QTemporaryDir tmp;
    // Progress values in the order they arrived, added up over every run within one test.
    QList<double> fractions;
};

// The case name serves as source folder, as top folder in the zip and as the tail of the work
// folder, so the rows can't mix. The video folder is then used again with a sound added, which
// turns its refusal into a pack.
TEST_F(Packing, WhatGoesIntoAPack)
{
    // Sounds counts the files that make a pack worth sharing; leftOut counts what was refused and
    // is worth telling the user. A file can fall under neither.
    struct Case { const char* name; QList<std::pair<const char*, int>> files; const char* error; int sounds; int leftOut; };
    // In wavexe the .wav counts and the .exe is left out. Two programs alone give "no sounds" with
    // two left out, but a lone .DS_Store is passed over without being counted, so that folder is
    // "empty". The video and the text file are allowed company, hence neither sounds nor left out.
    // Tool.app is refused as one item, and the .wav inside it doesn't count as a sound; a.WAV
    // does, in capitals.
    const Case cases[] = {
        {"wavexe", {{"kick.wav", 100}, {"setup.exe", 10}}, "", 1, 1},
        {"exeonly", {{"a.exe", 10}, {"b.EXE", 10}}, "That pack has no sounds in it.", 0, 2},
        {"dsstore", {{".DS_Store", 10}}, "That pack is empty.", 0, 0},
        {"video", {{"clip.mp4", 10}, {"notes.txt", 5}}, "That pack has no sounds in it.", 0, 0},
        {"inst", {{"Piano.mvinst", 20}}, "", 1, 0},
        {"app", {{"Tool.app/Contents/info.wav", 20}, {"Loops/a.WAV", 20}}, "", 1, 1},
    };
    for (const Case& c : cases) {
        // All contents are the letter x, so the verdicts expected above can come from file names
        // alone.
        for (const auto& f : c.files)
            writeFile(pack(QLatin1String(c.name)) + QLatin1Char('/') + QLatin1String(f.first), QByteArray(f.second, 'x'));
        const libshare::PackResult r = run(pack(QLatin1String(c.name)), QLatin1String(c.name));
        EXPECT_EQ(r.error, QLatin1String(c.error)) << c.name;
        // Success and an empty error text have to agree; a result with neither or both would fail
        // here.
        EXPECT_EQ(r.ok, QLatin1String(c.error).isEmpty()) << c.name;
        EXPECT_EQ(r.sounds, c.sounds) << c.name;
        EXPECT_EQ(r.leftOut, c.leftOut) << c.name;
    }
    // A video is packed without counting as a sound.
    writeFile(pack(QStringLiteral("video")) + QStringLiteral("/hit.wav"), "RIFF");
    // The same folder is packed under the name video2, and the entry is then found below video2/:
    // the top folder in the zip follows the name passed in, not the folder on disk.
    const libshare::PackResult v = run(pack(QStringLiteral("video")), QStringLiteral("video2"));
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.sounds, 1);
    EXPECT_TRUE(zipList(v.zipPath).join(QLatin1Char('\n')).contains(QStringLiteral("video2/clip.mp4")));
}

// A symbolic link in the folder never takes what it points at into the share.
TEST_F(Packing, LinksAreLeftOut)
{
    // The target lies beside packs/, not inside it, so its name can reach the listing only if a
    // link is followed.
    writeFile(tmp.path() + QStringLiteral("/private/secret.wav"), "private");
    writeFile(pack(QStringLiteral("p")) + QStringLiteral("/kick.wav"), "RIFF");
    // QFile::link takes the target first and the link's own path second.
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/private/secret.wav"), pack(QStringLiteral("p")) + QStringLiteral("/snare.wav")));
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/private"), pack(QStringLiteral("p")) + QStringLiteral("/more")));
    const libshare::PackResult r = run(pack(QStringLiteral("p")), QStringLiteral("p"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sounds, 1);
    EXPECT_EQ(r.leftOut, 1); // the file link; the folder link is not walked into
    const QString listing = zipList(r.zipPath).join(QLatin1Char('\n'));
    // The two names catch different mistakes. Walking into the folder link would list
    // more/secret.wav, and packing the file link would list snare.wav with the private contents.
    EXPECT_FALSE(listing.contains(QStringLiteral("secret")));
    EXPECT_FALSE(listing.contains(QStringLiteral("snare")));
}

TEST_F(Packing, TheZipItsNameLayoutCompressionAndDigest)
{
    const QString folder = pack(QStringLiteral("Drums"));
    // All three files are runs of one byte and would shrink equally well. That the .flac and the
    // .PNG are expected as stored, and only the .wav as deflated, shows that the method is picked
    // by kind of file and not by trying.
    writeFile(folder + QStringLiteral("/Kicks/kick.wav"), QByteArray(20000, 'a'));
    writeFile(folder + QStringLiteral("/loop.flac"), QByteArray(20000, 'b'));
    writeFile(folder + QStringLiteral("/cover.PNG"), QByteArray(3000, 'c'));
    // A name that starts with a dot is unusable, so both the zip and its top folder fall back to
    // Sound Pack.
    const libshare::PackResult r = run(folder, QStringLiteral(".hidden"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(QFileInfo(r.zipPath).fileName(), QStringLiteral("Sound Pack.zip"));
    EXPECT_EQ(r.sounds, 2);
    // The size reported is that of the finished zip, not the 43000 bytes that went in.
    EXPECT_EQ(r.bytes, QFileInfo(r.zipPath).size());
    const QStringList listing = zipList(r.zipPath);
    // The verbose listing names an entry on a line by itself and describes it on the lines after.
    // Once the name has been met, the next method line belongs to that entry. An entry that isn't
    // listed gives an empty text, which matches neither expected method.
    auto methodOf = [&](const QString& entry) {
        bool inEntry = false;
        for (const QString& line : listing) {
            if (line.trimmed() == entry)
                inEntry = true;
            else if (inEntry && line.contains(QStringLiteral("compression method:")))
                return line.section(QLatin1Char(':'), 1).trimmed();
        }
        return QString();
    };
    EXPECT_EQ(methodOf(QStringLiteral("Sound Pack/Kicks/kick.wav")), QStringLiteral("deflated"));
    EXPECT_EQ(methodOf(QStringLiteral("Sound Pack/loop.flac")), QStringLiteral("none (stored)"));
    EXPECT_EQ(methodOf(QStringLiteral("Sound Pack/cover.PNG")), QStringLiteral("none (stored)"));
    // An entry written as Kicks/kick.wav, without the top folder, would contain /kick.wav but not
    // start with Sound Pack/, and fail here.
    for (const QString& line : listing)
        if (line.trimmed().startsWith(QStringLiteral("Sound Pack/")) || line.contains(QStringLiteral("/kick.wav")))
            EXPECT_TRUE(line.trimmed().startsWith(QStringLiteral("Sound Pack/"))) << line.toStdString();

    // The sha256sum tool prints the digest, then blanks and the file name, so the first field is
    // the digest. It is taken over the zip on disk, which is what the receiver will check.
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {r.zipPath});
    ASSERT_TRUE(sum.waitForFinished(20000));
    EXPECT_EQ(r.sha256, QString::fromLatin1(sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);

    struct Name { const char* in; const char* out; };
    // Eight different forbidden characters each become a hyphen, so the length stays the same.
    // Outer blanks are trimmed while the inner blank and hyphen of Lo-fi Keys survive. A name with
    // nothing left, or one that starts with a dot, becomes Sound Pack.
    const Name names[] = { {"a/b:c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i"}, {"  ", "Sound Pack"}, {".x", "Sound Pack"},
                           {" Lo-fi Keys ", "Lo-fi Keys"} };
    for (const Name& n : names)
        EXPECT_EQ(libshare::packSafeName(QLatin1String(n.in)), QLatin1String(n.out)) << n.in;
    EXPECT_EQ(libshare::packSafeName(QString(100, QLatin1Char('k'))).size(), 80);
}

// Sparse files stand for packs at the size limit.
TEST_F(Packing, TheSizeLimit)
{
    const QString folder = pack(QStringLiteral("big"));
    writeFile(folder + QStringLiteral("/a.wav"), QByteArray());
    writeFile(folder + QStringLiteral("/b.wav"), QByteArray());
    QFile a(folder + QStringLiteral("/a.wav"));
    QFile b(folder + QStringLiteral("/b.wav"));
    // ReadWrite opens without emptying, and the handles stay open so that b can be resized again
    // between the scans.
    ASSERT_TRUE(a.open(QIODevice::ReadWrite) && b.open(QIODevice::ReadWrite));
    // Together the files come to (limit - 1000) + 1000, the limit itself, which is still allowed.
    // Growing b to 1001 puts the pack one byte over.
    ASSERT_TRUE(a.resize(libshare::kMaxPackedBytes - 1000));
    ASSERT_TRUE(b.resize(1000));
    EXPECT_TRUE(libshare::scanPack(folder).error.isEmpty());
    EXPECT_EQ(libshare::scanPack(folder).totalBytes, libshare::kMaxPackedBytes);
    ASSERT_TRUE(b.resize(1001));
    EXPECT_EQ(libshare::scanPack(folder).error, QStringLiteral("That pack is over 2 GB, the most one link can hold."));
    // packPack has to refuse with the same text as the scan, as the dialog shows whatever error
    // the packing returns.
    EXPECT_EQ(run(folder, QStringLiteral("big")).error, QStringLiteral("That pack is over 2 GB, the most one link can hold."));
}

// Needs an empty list of shared packs at the start. Storing compares the folder text as written,
// whereas finding compares cleaned paths, and the records are chosen to show both.
TEST(SharedPacks, RecordsByIdAndFolder)
{
    // In UTC, so that its ISO text is the very one looked for in the stored JSON further down.
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(3);
    libshare::rememberSharedPack({QStringLiteral("id1"), QStringLiteral("o1"), QStringLiteral("/packs/Drums"),
                                  QStringLiteral("Drums"), QStringLiteral("u1"), later});
    libshare::rememberSharedPack({QStringLiteral("id2"), QStringLiteral("o2"), QStringLiteral("/packs/Keys/"),
                                  QStringLiteral("Keys"), QStringLiteral("u2"), later});
    // The same folder text replaces, whatever the id.
    libshare::rememberSharedPack({QStringLiteral("id3"), QStringLiteral("o3"), QStringLiteral("/packs/Drums"),
                                  QStringLiteral("Drums"), QStringLiteral("u3"), later});
    // Another text for the same folder stays beside it.
    libshare::rememberSharedPack({QStringLiteral("id4"), QStringLiteral("o4"), QStringLiteral("/packs/./Keys"),
                                  QStringLiteral("Keys"), QStringLiteral("u4"), later});
    QList<libshare::SharedPack> all = libshare::loadSharedPacks();
    ASSERT_EQ(all.size(), 3);
    // id3 took the place of id1 but stands at the end, after id2: a replaced record is removed and
    // the new one appended.
    EXPECT_EQ(all[0].id, QStringLiteral("id2"));
    EXPECT_EQ(all[1].id, QStringLiteral("id3"));
    EXPECT_EQ(all[2].id, QStringLiteral("id4"));
    // id2 and id4 both clean to /packs/Keys; the earlier record in the list wins.
    EXPECT_EQ(libshare::findSharedPack(QStringLiteral("/packs/Keys"))->id, QStringLiteral("id2"));
    EXPECT_EQ(libshare::findSharedPack(QStringLiteral("/packs/Drums/."))->owner, QStringLiteral("o3"));
    EXPECT_FALSE(libshare::findSharedPack(QStringLiteral("/packs/drums")).has_value());
    const QString stored = QSettings().value(QStringLiteral("library/sharedPacks")).toString();
    // QJsonObject writes its keys in alphabetical order, so dir comes first. The trailing slash
    // shows that the folder is kept as it was given.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("[{\"dir\":\"/packs/Keys/\""))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\"expires\":\"") + later.toString(Qt::ISODate)));
    // The owner tokens are kept apart, in a file only the user can read.
    EXPECT_FALSE(stored.contains(QStringLiteral("o3"))) << stored.toStdString();
    QFile owners(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                 + QStringLiteral("/private/share-owners.json"));
    ASSERT_TRUE(owners.exists());
    // The mask holds the group and other bits, so the user's own rights don't matter here; any bit
    // left over means someone else could read or write the tokens.
    EXPECT_EQ(owners.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                      | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    libshare::forgetSharedPack(QStringLiteral("id2"));
    EXPECT_EQ(libshare::loadSharedPacks().size(), 2);

    // Expired or unreadable expiry: never read.
    QSettings().setValue(QStringLiteral("library/sharedPacks"),
                         QStringLiteral("[{\"id\":\"a\",\"expires\":\"2001-01-01T00:00:00Z\"},{\"id\":\"b\",\"expires\":\"soon\"},"
                                        "{\"id\":\"\",\"expires\":\"2099-01-01T00:00:00Z\"},{\"id\":\"c\",\"expires\":\"2099-01-01T00:00:00Z\"}]"));
    // Of the four records a has expired, b has a date that can't be read and the third has an
    // empty id. Only c is left, although it has no folder or name.
    all = libshare::loadSharedPacks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].id, QStringLiteral("c"));
    QSettings().setValue(QStringLiteral("library/sharedPacks"), QStringLiteral("{not an array"));
    EXPECT_TRUE(libshare::loadSharedPacks().isEmpty());
}

TEST(SharedPacks, InfoAnswers)
{
    const QString hex64(64, QLatin1Char('a'));
    struct Case { double bytes; QString sha; bool ok; };
    // The size must lie between 1 and 2147483648 bytes, the same 2 GB the packing allows. The
    // digest rows fit a check of the decoded length: 62 hex digits make 31 bytes and are refused,
    // 63 round up to the 32 bytes of a SHA-256.
    const Case cases[] = {
        {1000, hex64, true},
        {0, hex64, false},
        {-5, hex64, false},
        {2147483648.0, hex64, true},
        {2147483649.0, hex64, false},
        {1000, QString(62, QLatin1Char('b')), false},
        {1000, QString(63, QLatin1Char('b')), true},
        {1000, QStringLiteral("zz") + hex64, true}, // non-hex characters are skipped
    };
    for (const Case& c : cases) {
        const auto info = libshare::readLinkInfo(kId, QJsonObject{{"name", "Keys"}, {"bytes", c.bytes}, {"sha256", c.sha}, {"sounds", 4}});
        EXPECT_EQ(info.has_value(), c.ok) << c.bytes << " " << c.sha.size();
    }
    struct Mb { qint64 bytes; int sounds; const char* text; };
    // One MB is 1048576 bytes here: 1572864 gives 1.5, and 1048575 rounds up to 1.0. With no
    // sounds the count is dropped instead of reading "0 sounds".
    const Mb mbs[] = { {1048575, 0, "Keys: 1.0 MB."}, {1572864, 3, "Keys: 3 sounds, 1.5 MB."}, {52428800, 0, "Keys: 50.0 MB."} };
    for (const Mb& m : mbs) {
        libshare::LinkInfo info;
        info.name = QStringLiteral("Keys");
        info.bytes = m.bytes;
        info.sounds = m.sounds;
        EXPECT_EQ(libshare::describePackInfo(info), QLatin1String(m.text));
    }
}

class Service : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // Written for every test, since another test may have left a different address, as
        // ErrorTexts does with port 1.
        QSettings().setValue(QStringLiteral("sharing/serviceUrl"), server.base());
        ASSERT_TRUE(tmp.isValid());
    }
    // Not a real zip, since the upload sends bytes without looking into them. The file name is
    // fixed, so each call replaces the file of the one before.
    QString zipOf(qint64 bytes)
    {
        QByteArray data(bytes, Qt::Uninitialized);
        // The pattern repeats every 256 bytes, which does not divide the part size of 1000. Parts
        // 1, 2 and 3 therefore begin with 3, 91 and 179, and a part read from the wrong offset
        // shows up in the reassembled file.
        for (qint64 i = 0; i < bytes; ++i)
            data[i] = char(i * 7 + 3);
        const QString path = tmp.path() + QStringLiteral("/pack.zip");
        writeFile(path, data);
        return path;
    }
    ShareServer server;
    QTemporaryDir tmp;
    QNetworkAccessManager network;
};

TEST_F(Service, PartsGoAtTheirOffsetsThenTheShareCompletes)
{
    struct Case { qint64 bytes; int parts; };
    // With parts of 1000 bytes, 2500 goes as 1000, 1000 and 500. Exactly 3000 must not add an
    // empty fourth part, and 400 is a single short one.
    const Case cases[] = { {2500, 3}, {3000, 3}, {400, 1} };
    for (const Case& c : cases) {
        server.requests.clear();
        server.parts.clear();
        // The upload lives on the stack and its callbacks refer to locals of this round, so the
        // round may end only once finished has been called.
        libshare::PartUpload up;
        up.network = &network;
        up.zipPath = zipOf(c.bytes);
        up.fileBytes = c.bytes;
        up.id = kId;
        up.owner = QStringLiteral("tok");
        up.partBytes = 1000;
        bool done = false;
        QString error;
        QList<int> progress;
        up.progress = [&](int p) { progress.append(p); };
        up.finished = [&](const QString& e, const QJsonObject&) {
            error = e;
            done = true;
        };
        // Starts the first part; the later parts and the completing request follow from the
        // answers without another call.
        up.sendPart(1);
        ASSERT_TRUE(waitFor([&] { return done; })) << c.bytes;
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(server.requests.size(), c.parts + 1) << c.bytes;
        for (int n = 1; n <= c.parts; ++n) {
            const ShareRequest& r = server.requests[n - 1];
            EXPECT_EQ(r.method, "PUT");
            EXPECT_EQ(r.path, QStringLiteral("/share/part?id=%1&n=%2").arg(kId).arg(n));
            EXPECT_EQ(r.headers.value("content-type"), "application/octet-stream");
            EXPECT_EQ(r.headers.value("x-share-owner"), "tok");
            EXPECT_EQ(r.headers.value("user-agent"), "Morvellan");
            // The owner token travels in a header, and the address must stay free of it, because
            // addresses tend to end up in logs.
            EXPECT_FALSE(r.path.contains(QStringLiteral("tok")));
        }
        QFile zip(up.zipPath);
        ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
        EXPECT_EQ(server.reassembled(), zip.readAll());
        const ShareRequest& complete = server.requests.last();
        EXPECT_EQ(complete.method, "POST");
        EXPECT_EQ(complete.path, QStringLiteral("/share/complete"));
        const QJsonObject body = QJsonDocument::fromJson(complete.body).object();
        EXPECT_EQ(body.value("owner").toString(), QStringLiteral("tok"));
        EXPECT_EQ(body.value("parts").toArray().size(), c.parts);
        EXPECT_EQ(body.value("parts").toArray().last().toObject().value("etag").toString(), QStringLiteral("e%1").arg(c.parts));
        // Progress is counted in thousandths: it may repeat a value but must not fall or pass
        // 1000.
        for (int i = 0; i < progress.size(); ++i) {
            EXPECT_GE(progress[i], i ? progress[i - 1] : 0);
            EXPECT_LE(progress[i], 1000);
        }
    }
}

// The owner token never follows a redirect to another host.
TEST_F(Service, ACrossHostRedirectIsNotFollowedWithTheOwnerToken)
{
    ShareServer elsewhere;
    const QString target = QStringLiteral("http://localhost:%1/share/stop").arg(elsewhere.serverPort());
    // A 307 keeps the method and the body, so following it would post the JSON with the owner
    // token to the other host.
    server.handler = [&](const ShareRequest&) {
        return ShareAnswer{307, QByteArray(), "Location: " + target.toLatin1() + "\r\n"};
    };
    bool done = false;
    QString error;
    libshare::postJson(&network, QStringLiteral("/share/stop"), QJsonObject{{"id", kId}, {"owner", "tok"}},
                       [&](int, const QJsonObject&, const QString& e) {
                           error = e;
                           done = true;
                       });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // Leaves a followed request time to arrive; without the pause an empty list would prove
    // little.
    QTest::qWait(100);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(elsewhere.requests.isEmpty());

    // Without the token a same-scheme redirect is followed.
    server.requests.clear();
    const QString same = QStringLiteral("http://localhost:%1/l/%2/info").arg(elsewhere.serverPort()).arg(kId);
    server.handler = [&](const ShareRequest&) { return ShareAnswer{307, QByteArray(), "Location: " + same.toLatin1() + "\r\n"}; };
    done = false;
    // The info request carries no token, so it may follow the same kind of redirect. Without this
    // half, a client that refused every redirect would pass too.
    libshare::describeServerError(network.get(libshare::makeRequest(QStringLiteral("/l/%1/info").arg(kId))),
                                  [&](int, const QJsonObject&, const QString&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(elsewhere.requests.size(), 1);
}

TEST_F(Service, ErrorTexts)
{
    struct Case { int status; QByteArray body; const char* error; };
    // A JSON error text from the server is shown as it is; a body that can't be read falls back to
    // a sentence with the status.
    const Case cases[] = {
        {200, "{}", ""},
        {403, "{\"error\":\"Not yours.\"}", "Not yours."},
        {500, "oops", "The sharing server said no (500)."},
    };
    for (const Case& c : cases) {
        server.handler = [&](const ShareRequest&) { return ShareAnswer{c.status, c.body, {}}; };
        bool done = false;
        QString error;
        libshare::postJson(&network, QStringLiteral("/share/x"), {}, [&](int, const QJsonObject&, const QString& e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_EQ(error, QLatin1String(c.error)) << c.status;
    }
    server.close();
    bool done = false;
    QString error;
    // Nothing is expected to listen on port 1, so the connection fails before any HTTP answer
    // exists and the status is 0.
    QSettings().setValue(QStringLiteral("sharing/serviceUrl"), QStringLiteral("http://127.0.0.1:1"));
    libshare::postJson(&network, QStringLiteral("/share/x"), {}, [&](int status, const QJsonObject&, const QString& e) {
        EXPECT_EQ(status, 0);
        error = e;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not reach the sharing server ("))) << error.toStdString();
}

TEST_F(Service, StopQuietlyForgetsAtOnce)
{
    libshare::SharedPack p{kId, QStringLiteral("tok"), QStringLiteral("/packs/Keys"), QStringLiteral("Keys"),
                           QStringLiteral("u"), QDateTime::currentDateTimeUtc().addDays(1)};
    libshare::rememberSharedPack(p);
    // Counts the managers that are direct children of the application object, where stopQuietly
    // puts the one it makes. The count is compared with an earlier one, since others may already
    // be there.
    const auto managers = [] {
        return QCoreApplication::instance()->findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly).size();
    };
    const auto before = managers();
    libshare::stopQuietly(p);
    // Checked before events are processed: the record goes at once and doesn't wait for the server
    // to agree.
    EXPECT_TRUE(libshare::loadSharedPacks().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !server.requests.isEmpty(); }));
    EXPECT_EQ(server.requests[0].path, QStringLiteral("/share/stop"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests[0].body).object().value("owner").toString(), QStringLiteral("tok"));
    // The request's own network manager goes once the answer is in; a test that ends
    // before then leaves a live reply behind for the application's teardown.
    EXPECT_TRUE(waitFor([&] { return managers() == before; }));
}

TEST_F(Service, TheShareDialogPacksUploadsShowsAndStops)
{
    theme::applyBuiltInTheme(1);
    const QString folder = tmp.path() + QStringLiteral("/Lo-fi Keys");
    for (int i = 0; i < 4; ++i)
        writeFile(folder + QStringLiteral("/key%1.wav").arg(i), QByteArray(1500 + i * 333, char('a' + i)));
    writeFile(folder + QStringLiteral("/install.exe"), "MZ");
    server.partBytes = 700;

    libshare::ShareDialog d({QStringLiteral("Lo-fi Keys"), folder}, nullptr);
    // Packing in the calling thread keeps the test's steps in order.
    d.runPacking = [](std::function<libshare::PackResult()> work, std::function<void(libshare::PackResult)> done) {
        done(work());
    };
    int changes = 0;
    d.onChanged = [&] { ++changes; };
    d.show();
    QTest::qWait(30);
    // isHidden is used because it tells whether a widget was hidden on its own account, which also
    // works for the second dialog below, which is not shown.
    EXPECT_FALSE(d.createButton->isHidden());
    EXPECT_TRUE(d.linkField->isHidden());
    EXPECT_EQ(d.daysCombo->currentData().toInt(), 7);
    EXPECT_EQ(d.closeButton->text(), QStringLiteral("Cancel"));
    d.grab().save(artefacts() + QStringLiteral("share-dialog-idle.png"));

    d.createButton->click();
    // The click has to raise busy before it returns, or this wait could end before the upload had
    // begun.
    ASSERT_TRUE(waitFor([&] { return !d.busy; }));
    EXPECT_TRUE(d.error->isHidden()) << d.error->text().toStdString();
    EXPECT_EQ(d.linkField->text(), server.base() + QStringLiteral("/l/") + kId);
    // The link reaches the clipboard without a press of the copy button.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), d.linkField->text());
    EXPECT_EQ(d.copyButton->text(), QStringLiteral("Copied"));
    EXPECT_EQ(d.note->text(), QStringLiteral("1 file was left out: a pack can only hold sounds and their pictures and "
                                             "notes, not programs or other archives."));
    EXPECT_EQ(changes, 1);
    const QJsonObject create = QJsonDocument::fromJson(server.requests.first().body).object();
    EXPECT_EQ(create.value("days").toInt(), 7);
    EXPECT_EQ(create.value("sounds").toInt(), 4);
    // The digest announced in the first request must fit the bytes that arrived in the parts, so
    // the zip may not change between the two.
    EXPECT_EQ(QCryptographicHash::hash(server.reassembled(), QCryptographicHash::Sha256).toHex(),
              create.value("sha256").toString().toLatin1());
    ASSERT_TRUE(libshare::findSharedPack(folder).has_value());
    EXPECT_EQ(libshare::findSharedPack(folder)->owner, QStringLiteral("owner-token"));
    d.grab().save(artefacts() + QStringLiteral("share-dialog-shared.png"));
    d.copyButton->click();
    EXPECT_EQ(d.copyButton->text(), QStringLiteral("Copied"));

    // A later dialog for the folder opens shared; stopping ends it.
    libshare::ShareDialog again({QStringLiteral("Lo-fi Keys"), folder}, nullptr);
    EXPECT_FALSE(again.stopButton->isHidden());
    EXPECT_EQ(again.closeButton->text(), QStringLiteral("Close"));
    again.stopButton->click();
    // The dialog empties its share once the stop is through; the record and the last request are
    // checked after that.
    ASSERT_TRUE(waitFor([&] { return again.share.id.isEmpty(); }));
    EXPECT_EQ(again.note->text(), QStringLiteral("Sharing stopped: the old link no longer works."));
    EXPECT_FALSE(libshare::findSharedPack(folder).has_value());
    EXPECT_EQ(server.requests.last().path, QStringLiteral("/share/stop"));
}

TEST_F(Service, PickAPackAndAddFromALink)
{
    theme::applyBuiltInTheme(1);
    QList<libshare::PackRef> packs;
    for (const char* n : {"Lo-fi Keys", "Dusty Drums", "Tape Loops", "Field Recordings", "Synth Bass"})
        packs.append({QLatin1String(n), tmp.path() + QLatin1Char('/') + QLatin1String(n)});
    libshare::PickPackDialog pick(packs, nullptr);
    pick.show();
    QTest::qWait(30);
    pick.grab().save(artefacts() + QStringLiteral("pick-pack.png"));
    // The filter ignores letter case and leaves rows 1 and 3, Dusty Drums and Field Recordings.
    // Row 0 stays current though hidden, so Down has to look for a visible row: first 1, then past
    // the hidden 2 to 3. Page Down finds nothing further and stays.
    QTest::keyClicks(pick.search, QStringLiteral("d"));
    EXPECT_FALSE(pick.okButton->isEnabled()); // the current row is hidden
    QTest::keyClick(pick.search, Qt::Key_Down);
    EXPECT_EQ(pick.list->currentRow(), 1); // the first visible one
    EXPECT_TRUE(pick.okButton->isEnabled());
    QTest::keyClick(pick.search, Qt::Key_Down);
    EXPECT_EQ(pick.list->currentRow(), 3);
    QTest::keyClick(pick.search, Qt::Key_PageDown);
    EXPECT_EQ(pick.list->currentRow(), 3);
    pick.search->setText(QStringLiteral("nothing"));
    EXPECT_FALSE(pick.okButton->isEnabled());
    QTest::keyClick(pick.search, Qt::Key_Down);
    pick.search->setText(QStringLiteral("tape"));
    pick.list->setCurrentRow(2);
    pick.okButton->click();
    EXPECT_EQ(pick.chosen.name, QStringLiteral("Tape Loops"));

    const QByteArray file(5000, 'z');
    // One handler plays both addresses: /info returns the details with the true digest, anything
    // else the file itself.
    server.handler = [&](const ShareRequest& r) {
        if (r.path.endsWith(QStringLiteral("/info")))
            return ShareServer::json({{"name", "Tape Loops"}, {"bytes", double(file.size())}, {"sounds", 12},
                                      {"sha256", QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex())}});
        return ShareAnswer{200, file, {}};
    };
    QString downloaded;
    libshare::AddFromLinkDialog add(nullptr, libshare::packShareUrl(kId), true);
    add.completion = [&](const QString& path) { downloaded = path; };
    add.show();
    EXPECT_TRUE(add.linkField->isReadOnly());
    // The details are fetched without a click, because the dialog was given its link when it was
    // made.
    ASSERT_TRUE(waitFor([&] { return add.addButton->isEnabled() && !add.info.id.isEmpty(); }));
    EXPECT_EQ(add.infoLine->text(), QStringLiteral("Tape Loops: 12 sounds, 0.0 MB."));
    add.grab().save(artefacts() + QStringLiteral("add-from-link.png"));
    add.addButton->click();
    ASSERT_TRUE(waitFor([&] { return !downloaded.isEmpty(); }));
    QFile got(downloaded);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), file);
    QDir(QFileInfo(downloaded).absolutePath()).removeRecursively();

    // A bad answer is told in the dialog.
    server.handler = [&](const ShareRequest&) { return ShareServer::json({{"name", "X"}, {"bytes", 0}}); };
    libshare::AddFromLinkDialog bad(nullptr, kId, true);
    // Zero bytes is a size readLinkInfo refuses, so the answer arrives but counts as unreadable.
    ASSERT_TRUE(waitFor([&] { return !bad.error->text().isEmpty(); }));
    EXPECT_EQ(bad.error->text(), QStringLiteral("That link's details could not be read."));
}

} // namespace
