// Articulation maps as the user keeps them: adding and finding articulations,
// the ".mvartic" file (byte for byte against a golden file), what reading
// repairs, the file-name rule, and the My Maps folder with its listing and the
// lookup by instrument name.
#include "model/ArticulationMap.h"

#include "support/TestSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Calling this is what makes the folder exist, because SetUp() has just removed it; a test that
// needs the folder absent must do its check before the first call.
QString mapsFolder()
{
    QDir().mkpath(articulationMapsFolder());
    return articulationMapsFolder();
}

// A failed open ends only this helper, since ASSERT_TRUE returns from the function it stands in;
// the calling test goes on and fails later at its own checks. The file is closed when `f` goes out
// of scope, so the text is on disk by the time the caller reads it.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QList<int32_t> idsOf(const artic::Map& m)
{
    QList<int32_t> out;
    for (const artic::Item& item : m.items)
        out.append(item.id);
    return out;
}

// Each case starts from a My Maps folder that is not there.
class ArticulationFiles : public ::testing::Test
{
protected:
    // Files left by one case would otherwise turn up in the listing and the name lookup of
    // another.
    void SetUp() override { QDir(articulationMapsFolder()).removeRecursively(); }
};

QString golden()
{
    return QString::fromStdString(testsupport::dataDir()) + QStringLiteral("/model/strings.mvartic");
}

} // namespace

TEST_F(ArticulationFiles, addItemAndFindFollowIdsAndTheDefault)
{
    artic::Map m;
    EXPECT_EQ(m.find(1), nullptr);
    EXPECT_EQ(m.addItem(QStringLiteral("Sustain")).id, 1);
    // The reference points into the map's own list, so it is checked before the next addItem(),
    // which may move the items.
    artic::Item& pizz = m.addItem(QStringLiteral("Pizzicato"));
    EXPECT_EQ(pizz.id, 2);
    EXPECT_EQ(pizz.sign, 9);
    EXPECT_EQ(pizz.keyVelocity, 100);
    EXPECT_EQ(m.nextId, 3);
    m.items[0].id = 7; // an id above nextId: the next one goes past it
    EXPECT_EQ(m.addItem(QStringLiteral("Staccato")).id, 8);
    // A nextId above all ids in use (7, 2 and 8 here) is taken as it stands, so the new item gets
    // 20 rather than 9.
    m.nextId = 20;
    EXPECT_EQ(m.addItem(QStringLiteral("x")).id, 20);
    EXPECT_EQ(m.nextId, 21);

    // Id 2 is Pizzicato, which is not the first item, so the lookups below can tell a fallback to
    // the default from a fallback to the first.
    m.defaultId = 2;
    EXPECT_EQ(m.find(8)->name, "Staccato");
    EXPECT_EQ(m.find(99)->name, "Pizzicato"); // the default
    EXPECT_EQ(m.find(0)->name, "Pizzicato");
    m.defaultId = 5; // names nothing: the first
    EXPECT_EQ(m.find(-1)->name, "Sustain");
}

TEST_F(ArticulationFiles, readingRepairsWhatTheFileHolds)
{
    const QString path = mapsFolder() + QStringLiteral("/Violins.mvartic");
    // The first 3 is valid and stays; the second 3 and the 0 are renumbered past it to 4 and 5, so
    // nextId must rise from 2 to at least 6. No item ends up with id 7, so the default is reset to
    // 0 and find(7) falls through to the first item.
    writeText(path, R"({"items": [
        {"id": 3, "name": "a", "keys": [60, 61, 62, 63, 64], "keyVelocity": 0},
        {"id": 3, "name": "b", "earlyMs": 900, "sign": 13, "colour": "#A0B0C0"},
        {"id": 0, "name": "c", "colour": "A0B0C0", "cc": [[1, 2, 3], [4], 5, [200, -1]]}],
        "default": 7, "nextId": 2})");
    artic::Map m;
    ASSERT_TRUE(readArticulationMapFile(path, m));
    EXPECT_EQ(idsOf(m), (QList<int32_t> {3, 4, 5}));
    EXPECT_GE(m.nextId, 6);
    EXPECT_EQ(m.name, "Violins"); // no name: the file's base name
    EXPECT_EQ(m.defaultId, 0);
    EXPECT_EQ(m.find(7)->name, "a");
    // Four keys at most: the fifth, 64, is dropped from the end.
    EXPECT_EQ(m.items[0].keys, (QList<int32_t> {60, 61, 62, 63}));
    EXPECT_EQ(m.items[0].keyVelocity, 1);
    EXPECT_EQ(m.items[1].earlyMs, 500.0);
    // A sign out of range goes back to 0 instead of being held to the nearest limit, unlike
    // earlyMs above, where 900 becomes 500.
    EXPECT_EQ(m.items[1].sign, 0);
    EXPECT_EQ(m.items[1].colour, 0xA0B0C0u);
    // Without the leading "#" the text is not taken as a colour, and the value stays 0.
    EXPECT_EQ(m.items[2].colour, 0u);
    // A controller entry needs two numbers: [1, 2, 3] gives its first two, [4] and the bare 5 are
    // dropped, and [200, -1] is kept but held to 0..127.
    EXPECT_EQ(m.items[2].cc, (QList<std::pair<int32_t, int32_t>> {{1, 2}, {127, 0}}));
    EXPECT_EQ(articulationMapToJson(m).value("items").toArray()[1].toObject().value("colour").toString(), "#a0b0c0");

    struct Row { const char* text; bool ok; const char* name; };
    // A false result does not mean the map was left alone: the first row has no articulations and
    // is refused, yet its name has been read. An empty name counts as a missing one and gives the
    // file's base name, and an array at the top level is refused even though its content looks
    // like an item.
    const Row rows[] = {
        {R"({"name": "Empty", "items": []})", false, "Empty"},
        {R"({"name": "", "items": [{"name": "x"}]})", true, "Other"},
        {R"([{"name": "x"}])", false, ""},
        {"not json", false, ""},
    };
    for (const Row& r : rows) {
        const QString other = mapsFolder() + QStringLiteral("/Other.mvartic");
        writeText(other, r.text);
        // A new map for each row, so that a name read from the row before cannot pass for this
        // one's.
        artic::Map read;
        EXPECT_EQ(readArticulationMapFile(other, read), r.ok) << r.text;
        EXPECT_EQ(read.name, r.name) << r.text;
    }
    artic::Map none;
    EXPECT_FALSE(readArticulationMapFile(mapsFolder() + QStringLiteral("/missing.mvartic"), none));
}

TEST_F(ArticulationFiles, aSavedMapEqualsTheGoldenFileByteForByte)
{
    artic::Map m;
    m.name = QStringLiteral("Strings");
    m.addItem(QStringLiteral("Sustain"));
    // The settings below go through this reference straight into the map, so they have to be made
    // before another item is added.
    artic::Item& s = m.addItem(QStringLiteral("Staccato"));
    s.colour = 0x0a0b0c;
    s.keys = {24, 25};
    s.keyVelocity = 90;
    s.cc = {{1, 64}};
    s.earlyMs = 35.5;
    m.defaultId = 1;
    const QString path = mapsFolder() + QLatin1Char('/') + articulationMapFileName(m.name);
    ASSERT_TRUE(writeArticulationMapFile(path, m));
    QFile written(path), expected(golden());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    // Key order, indentation and number format all count here, so any change to how maps are
    // written needs a new golden file too.
    EXPECT_EQ(written.readAll().toStdString(), expected.readAll().toStdString());
    artic::Map back;
    ASSERT_TRUE(readArticulationMapFile(path, back));
    EXPECT_EQ(back, m);

    // A map at its defaults writes only "id" and "name" per articulation.
    artic::Map plain;
    plain.addItem(QStringLiteral("Plain"));
    // The map's own "name" and "nextId" are written even at their defaults, while a default of 0
    // is left out. QJsonObject keeps its keys sorted, which fixes the order in this text.
    EXPECT_EQ(QJsonDocument(articulationMapToJson(plain)).toJson(QJsonDocument::Compact),
              R"({"items":[{"id":1,"name":"Plain"}],"name":"","nextId":2})");
    // Writing does not create missing parent folders; it reports failure.
    EXPECT_FALSE(writeArticulationMapFile(mapsFolder() + QStringLiteral("/no/such/folder/x.mvartic"), plain));
}

TEST_F(ArticulationFiles, fileNamesAndTheMyMapsListing)
{
    struct Row { const char* name; const char* file; };
    // Each character that is not allowed becomes one space, so ": " turns into two spaces and runs
    // are not merged. Spaces at the ends are trimmed, and a name with nothing left falls back to
    // "Articulations".
    const Row rows[] = {
        {"Strings: Legato/Short", "Strings  Legato Short.mvartic"},
        {"   ", "Articulations.mvartic"},
        {" a\\b*c?d\"e<f>g|h ", "a b c d e f g h.mvartic"},
        {"Brass", "Brass.mvartic"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(articulationMapFileName(QString::fromUtf8(r.name)), QString::fromUtf8(r.file));

    EXPECT_TRUE(articulationMapsFolder().endsWith(QStringLiteral("/Documents/Morvellan/Articulation Maps")));
    EXPECT_TRUE(listSavedArticulationMaps().isEmpty()); // the folder is not there yet
    const QString folder = mapsFolder();
    // The files are written out of name order, so the sorted result below cannot come from the
    // order of creation.
    writeText(folder + QStringLiteral("/b.mvartic"), R"({"name": "Cello", "items": [{"name": "long"}]})");
    writeText(folder + QStringLiteral("/a.mvartic"), R"({"name": "cello", "items": []})");
    writeText(folder + QStringLiteral("/.hidden.mvartic"), R"({"name": "Flute", "items": [{"name": "x"}]})");
    writeText(folder + QStringLiteral("/c.mvartic"), R"({"name": "CELLO", "items": [{"name": "short"}]})");
    writeText(folder + QStringLiteral("/notes.txt"), "{}");
    // A folder whose name ends like a map file must not be listed.
    QDir().mkpath(folder + QStringLiteral("/d.mvartic"));
    QStringList names;
    for (const QString& p : listSavedArticulationMaps()) {
        EXPECT_TRUE(QDir::isAbsolutePath(p));
        names.append(QFileInfo(p).fileName());
    }
    EXPECT_EQ(names, (QStringList {".hidden.mvartic", "a.mvartic", "b.mvartic", "c.mvartic"}));

    // The first map of that name with articulations, whatever the case.
    artic::Map found;
    found.name = QStringLiteral("untouched");
    // The lookup follows the listing's order: a.mvartic matches but has no articulations and is
    // passed over, b.mvartic gives "long", and c.mvartic, which would give "short", comes too
    // late.
    ASSERT_TRUE(findSavedArticulationMap(QStringLiteral("CeLLo"), found));
    EXPECT_EQ(found.items.first().name, "long");
    EXPECT_TRUE(findSavedArticulationMap(QStringLiteral("flute"), found));
    artic::Map kept;
    kept.name = QStringLiteral("untouched");
    // When nothing matches, the caller's map keeps what it held.
    EXPECT_FALSE(findSavedArticulationMap(QStringLiteral("Viola"), kept));
    EXPECT_EQ(kept.name, "untouched");
}
