// Collaboration records and shares read and written, the install key and the
// user's name, the guards on names and media paths, the file-hash cache and
// plug-in name matching.
#include "services/collab/CollabPlaces.h"
#include "services/collab/CollabRecords.h"
#include "services/collab/PluginList.h"

#include "support/TestSandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Roots each test's files under one folder of the test sandbox, so a relative name such as
// "hash/a.wav" never lands in a real user folder. It only builds the path; writeFile() creates the
// folders.
QString sandbox(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + "/collab-tables/" + name;
}

// Creates the parent folders first, because QFile does not. The file closes as the function
// returns, so the bytes are on disk before the caller reads them, and handing the path back lets
// calls be nested inside the call under test.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

collab::ShareRecord record(const QString& id, const QString& path = {}, const QString& name = {})
{
    collab::ShareRecord r;
    r.id = id;
    r.path = path;
    r.name = name;
    return r;
}

// Parses the stored setting directly instead of going through loadRecords(), so a test can check
// the written form apart from the reader. The records live as one JSON string under a single key;
// text that does not parse comes out as an empty array.
QJsonArray storedArray()
{
    return QJsonDocument::fromJson(QSettings().value("collab/records").toString().toUtf8()).array();
}

// Settings outlive a single test, so the records key is cleared before each one. Only that key is
// touched; other settings stay as they were.
class CollabRecords : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().remove("collab/records"); }
};

TEST_F(CollabRecords, UnreadableStoresReadAsNothing)
{
    // Four ways to hold no records: no key at all, an empty string, broken JSON, and valid JSON
    // whose top level is an object instead of an array.
    const QList<QVariant> stores{QVariant(), QString(), QStringLiteral("not json {"), QStringLiteral(R"({"id":"a"})")};
    for (const QVariant& v : stores) {
        // Only the default QVariant is invalid, and it stands for the missing key. A QVariant
        // holding an empty QString is still valid, so that case is really stored.
        if (v.isValid())
            QSettings().setValue("collab/records", v);
        else
            QSettings().remove("collab/records");
        EXPECT_TRUE(collab::loadRecords().isEmpty()) << v.toString().toStdString();
    }
}

TEST_F(CollabRecords, EveryKeyIsWrittenAndOldRecordsReadWithDefaults)
{
    collab::ShareRecord r = record("aaaaaaaaaaaaaaaa");
    r.created = QDateTime(QDate(2026, 5, 1), QTime(12, 30, 5), Qt::UTC);
    r.standIns = QJsonArray{QJsonObject{{"file", "x.wav"}}};
    r.theirPlugins = QJsonObject{{"plugins", QJsonArray{"Echo"}}};
    r.save();
    const QJsonObject o = storedArray().first().toObject();
    // QJsonObject returns its keys sorted, so this list must stay alphabetical. A new key in the
    // record has to be added here even when its value is a default.
    EXPECT_EQ(o.keys(), QStringList({"created", "expires", "id", "lastSent", "lastTaken", "name", "noticed", "other",
                                     "path", "projectId", "role", "sendBack", "standIns", "theirPlugins", "url"}));
    // An unset date is written as an empty string rather than left out, and must read back as an
    // invalid QDateTime.
    EXPECT_EQ(o["expires"].toString(), "");
    EXPECT_EQ(o["created"].toString(), "2026-05-01T12:30:05Z");
    const collab::ShareRecord back = collab::loadRecords().first();
    EXPECT_FALSE(back.expires.isValid());
    EXPECT_EQ(back.created, r.created);
    EXPECT_EQ(back.standIns, r.standIns);
    EXPECT_EQ(back.theirPlugins, r.theirPlugins);

    // A record written before the newer keys existed.
    QSettings().setValue("collab/records",
                         R"([{"id":"bbbbbbbbbbbbbbbb","noticed":[2,"x"],"expires":"garbage"},{"name":"no id"},7])");
    // Of the three array entries, the object without an id and the bare number 7 are dropped,
    // which leaves one record.
    const QList<collab::ShareRecord> old = collab::loadRecords();
    ASSERT_EQ(old.size(), 1);
    // sendBack defaults to -1 while lastSent defaults to 0, so a missing sendBack can be told from
    // a stored 0.
    EXPECT_EQ(old[0].sendBack, -1);
    EXPECT_EQ(old[0].lastSent, 0);
    // A non-number in the list becomes 0 instead of being skipped, so [2,"x"] reads as {2, 0}. An
    // unreadable date likewise gives an invalid one and does not reject the record.
    EXPECT_EQ(old[0].noticed, QList<int>({2, 0}));
    EXPECT_FALSE(old[0].expires.isValid());
    EXPECT_TRUE(old[0].standIns.isEmpty());
    old[0].save();
    EXPECT_EQ(storedArray().size(), 1); // the record without an id is gone
}

// Ids are not forced to be unique in the store. Finding returns the first match, saving overwrites
// every match in place, and removing deletes them all.
TEST_F(CollabRecords, SavingFindingAndRemovingWithDuplicateIds)
{
    QSettings().setValue("collab/records", R"([{"id":"dup","name":"first"},{"id":"other"},{"id":"dup","name":"second"}])");
    collab::ShareRecord found;
    ASSERT_TRUE(collab::findRecord("dup", &found));
    EXPECT_EQ(found.name, "first");
    // Ids are compared with case, unlike the paths in the lookup by path.
    EXPECT_FALSE(collab::findRecord("DUP", nullptr));

    record("dup", {}, "both").save();
    QList<collab::ShareRecord> list = collab::loadRecords();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].name, "both");
    EXPECT_EQ(list[1].id, "other");
    EXPECT_EQ(list[2].name, "both");
    // An id not yet in the store is appended, so list order runs from oldest to newest; the lookup
    // by path depends on this.
    record("new").save();
    EXPECT_EQ(collab::loadRecords().last().id, "new");

    collab::removeRecord("dup");
    list = collab::loadRecords();
    // Both "dup" entries go in one call, leaving "other" and the appended "new".
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, "other");
}

// Both paths come down to the same one once case and the "./" step are ignored. The record saved
// later wins, unless a role is passed, which limits the search to records with that role.
TEST_F(CollabRecords, FindingByPathIgnoresCaseAndDotStepsAndTakesTheNewest)
{
    collab::ShareRecord a = record("a", "/Songs/Mix.morvellan", "older");
    a.role = "editor";
    collab::ShareRecord b = record("b", "/songs/./mix.MORVELLAN", "newer");
    b.role = "sender";
    collab::saveRecords({a, b});
    collab::ShareRecord found;
    ASSERT_TRUE(collab::findRecordByPath("/SONGS/mix.morvellan", &found));
    EXPECT_EQ(found.name, "newer");
    ASSERT_TRUE(collab::findRecordByPath("/Songs/Mix.morvellan", &found, "editor"));
    EXPECT_EQ(found.name, "older");
    // An empty path matches nothing, so records that have no path are not found by accident.
    EXPECT_FALSE(collab::findRecordByPath("", &found));
}

TEST_F(CollabRecords, MarkingSeenAddsOnceAndStillRewrites)
{
    collab::ShareRecord r = record("m");
    r.noticed = {1};
    r.save();
    // JSON allows trailing white space, so the added blank leaves the records readable but
    // vanishes as soon as the string is written again. It shows that marking version 1, already in
    // the list, still saves.
    QSettings().setValue("collab/records", QSettings().value("collab/records").toString() + " ");
    collab::markVersionSeen("m", 1);
    EXPECT_FALSE(QSettings().value("collab/records").toString().endsWith(' ')); // rewritten
    collab::markVersionSeen("m", 2);
    // An id with no record is ignored; the size check below confirms that no new record is made
    // for it.
    collab::markVersionSeen("nobody", 3);
    EXPECT_EQ(collab::loadRecords().first().noticed, QList<int>({1, 2}));
    EXPECT_EQ(collab::loadRecords().size(), 1);
}

// The JSON leaves out maxDays, maxEditors and live to show their defaults. 5e9 does not fit in 32
// bits, so the byte counts need a 64-bit type, and the fractional 1234.9 is cut to 1234, not
// rounded.
TEST(CollabShare, ReadsDefaultsAndNamesTheOtherPerson)
{
    const QJsonObject o = QJsonDocument::fromJson(R"({"id":"s","role":"sender","bytes":5e9,
        "editors":[{"name":""},{"name":"Ada","me":true,"claimed":"2026-01-02T03:04:05Z"}],
        "versions":[{"v":3,"base":2,"packageBytes":1234.9,"packageSha256":"ab","files":[{"sha256":"cd","bytes":7}]}]})")
                              .object();
    const collab::Share s = collab::Share::fromJson(o);
    EXPECT_EQ(s.maxDays, 30);
    EXPECT_EQ(s.maxEditors, 1);
    EXPECT_TRUE(s.live);
    EXPECT_EQ(s.bytes, 5000000000LL);
    // With the role "sender" the other person is an editor, so the name comes from the editors
    // list, skipping the blank first entry.
    EXPECT_EQ(s.senderName(), "Ada");
    ASSERT_EQ(s.versions.size(), 1);
    EXPECT_EQ(s.versions[0].base, 2);
    EXPECT_EQ(s.versions[0].packageBytes, 1234);
    EXPECT_EQ(s.versions[0].files.first().bytes, 7);
    EXPECT_TRUE(s.editors[1].me);

    collab::Share noNames = collab::Share::fromJson(QJsonDocument::fromJson(R"({"role":"sender","senderName":"Me",
        "editors":[{"name":""}]})").object());
    // A sender whose editors have no names gets an empty string, not their own senderName.
    // Switching the role to "editor" makes that same field the answer.
    EXPECT_EQ(noNames.senderName(), "");
    noNames.role = "editor";
    EXPECT_EQ(noNames.senderName(), "Me");
}

TEST(CollabPlaces, InstallKeyAndName)
{
    // The planted key has the right length but upper-case letters, so it fails the lower-case hex
    // pattern. A new key must replace it, be stored, and stay the same on the next call.
    QSettings().setValue("collab/installKey", QString(64, 'A'));
    const QString key = collab::installKey();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(key).hasMatch());
    EXPECT_EQ(collab::installKey(), key);
    EXPECT_EQ(QSettings().value("collab/installKey").toString(), key);

    const QString sixty = QString(60, 'n').replace(0, 1, "N");
    // Spaces are trimmed before the cut to 40. Cutting first would use up two places on the
    // leading blanks and leave only 38 letters.
    collab::setMyName("  " + sixty + "  ");
    EXPECT_EQ(collab::myName(), sixty.left(40));
}

TEST(CollabPlaces, FoldersLieUnderTheDataHome)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(collab::folder(), data + "/Morvellan/Collaboration");
    EXPECT_EQ(collab::versionFolder("abc", 3), data + "/Morvellan/Collaboration/abc/v3");
    EXPECT_EQ(collab::hashCachePath(), data + "/Morvellan/Collaboration/file-hashes.json");
}

TEST(CollabPlaces, SafeFileNames)
{
    // Each forbidden character, the tab included, becomes one underscore, so the length is
    // unchanged by that step. Dots and blanks at the end are dropped, a name with nothing left
    // becomes "Project", and 80 characters is the limit.
    const QList<std::pair<QString, QString>> cases{{" . . .. ", "Project"},
                                                   {"a:b?c", "a_b_c"},
                                                   {"x/y\\z|\"<>*\t", "x_y_z______"},
                                                   {"Song...", "Song"},
                                                   {QString(100, 'q'), QString(80, 'q')}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(collab::safeFileName(in), out) << in.toStdString();
}

TEST(CollabPlaces, SafeMediaPaths)
{
    // An empty result means the path was refused. A path must be relative, stay inside the root
    // and name something below an "Audio" folder, matched without case but returned as spelled.
    // Backslashes count as separators and "./" steps are removed.
    const QList<std::pair<QString, QString>> cases{
        {"Audio/kick.wav", "/root/Audio/kick.wav"},
        {"audio/Drums/./kick.wav", "/root/audio/Drums/kick.wav"},
        {"Audio\\win\\kick.wav", "/root/Audio/win/kick.wav"},
        {"../x.wav", ""},
        {"Audio/../../x.wav", ""},
        {"/etc/passwd", ""},
        {"C:/Audio/x.wav", ""},
        {"Samples/kick.wav", ""},
        {"Audio", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(collab::safeMediaPath("/root", in), out) << in.toStdString();
}

TEST(CollabPlaces, TheHashCacheFollowsTheFileAndEmptiesPastItsBound)
{
    const QString path = writeFile(sandbox("hash/a.wav"), "one");
    std::int64_t size = 0;
    const QString first = collab::fileSha256(path, &size);
    EXPECT_EQ(first, QString::fromLatin1(QCryptographicHash::hash("one", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(size, 3);
    const collab::HashEntry entry = collab::hashCache().value(collab::hashKey(QFileInfo(path).absoluteFilePath()));
    // The stamp joins the size and the modification time in milliseconds; "one" has three bytes,
    // hence the "3:" in front.
    EXPECT_EQ(entry.stamp,
              QStringLiteral("3:%1").arg(QFileInfo(path).lastModified().toMSecsSinceEpoch()));

    // "two" has the same length as "one", so the size cannot reveal the change. Moving the time
    // five seconds ahead makes the stamp differ even where file times are coarse.
    writeFile(path, "two");
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_NE(collab::fileSha256(path), first);
    EXPECT_TRUE(collab::fileSha256(sandbox("hash")).isEmpty());
    // Keys for drive-letter paths are lower-cased, while paths starting with a slash keep their
    // case.
    EXPECT_EQ(collab::hashKey("C:/Songs/A.wav"), "c:/songs/a.wav");
    EXPECT_EQ(collab::hashKey("/Songs/A.wav"), "/Songs/A.wav");

    collab::saveFileHashes();
    QFile saved(collab::hashCachePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(written.value(collab::hashKey(QFileInfo(path).absoluteFilePath())).toObject()["h"].toString(),
              collab::fileSha256(path));

    // This is a reference to the shared cache, so clearing and filling it here changes what
    // fileSha256() sees. With 19,999 made-up entries, b brings it to 20,000 and c goes past the
    // bound; c's hash is still returned although nothing stays cached.
    collab::HashCache& cache = collab::hashCache();
    cache.clear();
    for (int i = 0; i < 19999; ++i)
        cache.insert(QStringLiteral("/k%1").arg(i), collab::HashEntry());
    const QString b = writeFile(sandbox("hash/b.wav"), "b");
    collab::fileSha256(b); // the 20,000th entry stays
    EXPECT_EQ(cache.size(), 20000);
    const QString c = writeFile(sandbox("hash/c.wav"), "c");
    EXPECT_FALSE(collab::fileSha256(c).isEmpty()); // the 20,001st empties it
    EXPECT_EQ(cache.size(), 0);
}

TEST(PluginNames, Normalising)
{
    // A trailing number goes only when a space precedes the "#", so "Synth#3" keeps it. It is
    // looked for before "(32-bit)" is removed: in "Synth X #2 (32-bit)" the number is not yet
    // last, so it stays.
    const QList<std::pair<QString, QString>> cases{{"Pro Synth #2", "pro synth"},
                                                   {"pro synth (32-bit)", "pro synth"},
                                                   {"  PRO SYNTH  ", "pro synth"},
                                                   {"Synth (32-BIT) #3", "synth"},
                                                   {"Synth#3", "synth#3"},
                                                   {"Synth (32-bit) Pro", "synth pro"},
                                                   {"Synth X #2 (32-bit)", "synth x #2"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalisePluginName(in), out) << in.toStdString();
}

TEST(PluginNames, ReadingListFiles)
{
    // The starting entry shows that a failed read leaves the caller's set alone, whether the
    // marker key is absent, the top level is an array or the file is missing.
    QSet<QString> names{"kept"};
    EXPECT_FALSE(readPluginList(writeFile(sandbox("lists/none.mvplugins"), R"({"plugins":["A"]})"), names));
    EXPECT_FALSE(readPluginList(writeFile(sandbox("lists/bad.mvplugins"), "[1,2]"), names));
    EXPECT_FALSE(readPluginList(sandbox("lists/missing.mvplugins"), names));
    EXPECT_EQ(names, QSet<QString>({"kept"}));
    // The marker key only has to be present; null or false will do. A successful read replaces the
    // set: "Echo #2" and "echo" merge into one name, and the number 5 becomes an empty name.
    ASSERT_TRUE(readPluginList(
        writeFile(sandbox("lists/ok.mvplugins"), R"({"morvellanPluginList":null,"plugins":["Echo #2","echo",5]})"), names));
    EXPECT_EQ(names, QSet<QString>({"echo", ""}));
    ASSERT_TRUE(readPluginList(writeFile(sandbox("lists/empty.mvplugins"), R"({"morvellanPluginList":false})"), names));
    EXPECT_TRUE(names.isEmpty());
}

} // namespace
