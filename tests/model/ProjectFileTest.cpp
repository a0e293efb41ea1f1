/*
 * Checks how a whole project document is read from JSON into a ProjectState and written back. Text
 * goes through readProjectDocument, which also reports success through a flag, while the tests on
 * single records call fromJson and toJson directly. A fixture is compared byte for byte with a
 * stored golden text, and the same fixture is then damaged node by node to show that wrong types
 * still lead to a state that writes stable text. Refused documents are held against one shared
 * description of the default state.
 */
#include "ProjectFileTestUtil.h"

#include <QJsonArray>


using namespace morvellan;
using projtest::obj;

namespace {

void expectDefaultState(const ProjectState& s)
{
    // Equality alone would still hold if a default changed, because both sides would change
    // together. The literal values below pin the defaults themselves.
    EXPECT_EQ(s, ProjectState());
    EXPECT_EQ(s.metadata.projectName, QStringLiteral("Untitled"));
    EXPECT_EQ(s.metadata.tempo, 120.0);
    EXPECT_EQ(s.metadata.timeSignatureNumerator, 4);
    EXPECT_EQ(s.metadata.timeSignatureDenominator, 4);
    EXPECT_EQ(s.metadata.masterVolumeLinear, 1.0);
    EXPECT_EQ(s.metadata.schemaVersion, 29);
    EXPECT_TRUE(s.tracks.isEmpty());
}

} // namespace

TEST(ProjectDocument, FullFixtureWritesTheGoldenFileAndReadsBackEqual)
{
    // The flag starts at the opposite of the expected result, so a reader that leaves it untouched
    // fails the test.
    bool ok = false;
    const ProjectState first = readProjectDocument(projtest::readData(QStringLiteral("full.morvellan")), &ok);
    ASSERT_TRUE(ok);
    const QByteArray golden = projtest::readData(QStringLiteral("full.golden.morvellan"));
    const QByteArray written = projtest::indented(first);
    // A byte comparison also covers key order, number format and indentation, which comparing
    // states would miss.
    EXPECT_EQ(written, golden);

    const ProjectState second = readProjectDocument(written, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(second, first);
    EXPECT_EQ(projtest::indented(second), golden);

    // The compact form reads the same.
    EXPECT_EQ(readProjectDocument(QJsonDocument(first.toJson()).toJson(QJsonDocument::Compact)), first);

    // A few values that show every record was reached.
    ASSERT_EQ(first.tracks.size(), 2);
    ASSERT_EQ(first.tracks[0].clips.size(), 2);
    EXPECT_EQ(first.tracks[0].clips[1].midiNotes.size(), 2);
    ASSERT_TRUE(first.tracks[0].clips[1].midiNotes[0].expression);
    EXPECT_EQ(first.plugins[0].midiFx.size(), 2);
    EXPECT_EQ(first.plugins[0].articulations.items.size(), 2);
    // The length 10 is given because the chunk holds zero bytes; without it the array would end at
    // the first one and be empty.
    EXPECT_EQ(first.plugins[0].stateChunk, QByteArray("\x00\x01\x02\xff\x00\x00MSMP", 10));
    // This id is above 2147483647, so it would not survive a signed 32-bit field.
    EXPECT_EQ(first.automation[0].paramId, 3000000000u);
    EXPECT_EQ(first.arrangements.size(), 2);
    EXPECT_EQ(first.assetBin.size(), 2); // the legacy path list is ignored
    EXPECT_EQ(first.padKit.pads.size(), 1);

    // Copies share their lists until one is changed.
    ProjectState copy = first;
    EXPECT_TRUE(copy.tracks.isSharedWith(first.tracks));
    // Writing through the non-const index makes the copy detach its list first, so the original
    // track keeps its name.
    copy.tracks[0].trackName = QStringLiteral("Changed");
    EXPECT_EQ(first.tracks[0].trackName, QStringLiteral("Lead"));
}

TEST(ProjectDocument, WrittenKeysAreInAscendingOrder)
{
    const ProjectState s = readProjectDocument(projtest::readData(QStringLiteral("full.morvellan")));
    const QByteArray text = projtest::indented(s);
    // Walk the text: keys of one object level must rise.
    QList<QStringList> stack;
    // A small scanner is used on the text because a parsed QJsonObject hands out its keys sorted
    // and could not show the written order. The stack holds one list of the keys seen so far for
    // each open object.
    int pos = 0;
    bool inString = false;
    QByteArray current;
    while (pos < text.size()) {
        const char ch = text[pos];
        if (inString) {
            // A backslash and the byte after it are taken together, so an escaped quote does not
            // end the string.
            if (ch == '\\') {
                current += text.mid(pos, 2);
                pos += 2;
                continue;
            }
            if (ch == '"') {
                inString = false;
                int next = pos + 1;
                // A string is a key when the next byte after blanks and line breaks is a colon;
                // other strings are values and are not compared.
                while (next < text.size() && (text[next] == ' ' || text[next] == '\n'))
                    ++next;
                if (next < text.size() && text[next] == ':' && !stack.isEmpty()) {
                    const QString key = QString::fromUtf8(current);
                    if (!stack.last().isEmpty()) {
                        // The comparison is strict, so a key written twice in one object fails as
                        // well.
                        EXPECT_LT(stack.last().last(), key) << "at byte " << pos;
                    }
                    stack.last().append(key);
                }
            } else {
                current += ch;
            }
        } else if (ch == '"') {
            inString = true;
            current.clear();
        } else if (ch == '{') {
            // Braces inside strings never get here, since the string branch comes first. Arrays
            // need no level of their own, because each object in them opens a fresh list.
            stack.append(QStringList());
        } else if (ch == '}') {
            stack.removeLast();
        }
        ++pos;
    }
}

TEST(ProjectDocument, BadDocumentsGiveTheDefaultStateWithTheFlagDown)
{
    // Empty text, roots that are not objects, broken or cut-off text and the number 1e400, which
    // is too large for a double, all refuse the whole document.
    const char* cases[] = {"", "[]", "[1,2]", "42", "\"text\"", "null", "not json", "{\"tracks\": [", "{\"a\":1",
                           "{\"metadata\": {\"tempo\": 1e400}}"};
    for (const char* text : cases) {
        bool ok = true;
        const ProjectState s = readProjectDocument(QByteArray(text), &ok);
        EXPECT_FALSE(ok) << text;
        expectDefaultState(s);
    }
    bool ok = false;
    expectDefaultState(readProjectDocument("{}", &ok));
    EXPECT_TRUE(ok);
    // Sections of the wrong type inside a valid object are no failure: each falls back to its
    // defaults and the flag stays up.
    expectDefaultState(readProjectDocument("{\"metadata\": 3, \"padKit\": [], \"tracks\": 5}", &ok));
    EXPECT_TRUE(ok);
}

TEST(ProjectDocument, DeepNestingIsRefusedOrReadWithoutHarm)
{
    // The brackets are never closed, so the read has to fail in any case. What counts is that
    // 100000 open levels, of arrays or of objects, end in a normal return and do not exhaust the
    // stack.
    for (const QByteArray& open : {QByteArray("["), QByteArray("{\"a\":")}) {
        QByteArray text = "{\"tracks\":[{\"clips\":";
        text += open.repeated(100000);
        bool ok = true;
        const ProjectState s = readProjectDocument(text, &ok);
        EXPECT_FALSE(ok);
        expectDefaultState(s);
    }
    // Nesting within the parser's limit reads, the unknown depth is ignored.
    QByteArray text = "{\"tracks\":[" + QByteArray("[").repeated(500) + QByteArray("]").repeated(500) + "]}";
    bool ok = false;
    const ProjectState s = readProjectDocument(text, &ok);
    EXPECT_TRUE(ok);
    // The track list holds one element, itself an array and not an object, so it is read as one
    // default track.
    ASSERT_EQ(s.tracks.size(), 1);
    EXPECT_EQ(s.tracks[0], TrackState());
}

TEST(ProjectDocument, RootListsAndTheirPresenceInTheFile)
{
    // An entry that is no object still yields a default track, so the list keeps its length.
    ProjectState s = ProjectState::fromJson(obj("{\"tracks\": [5]}"));
    ASSERT_EQ(s.tracks.size(), 1);
    EXPECT_EQ(s.tracks[0], TrackState());

    const QJsonObject root = ProjectState().toJson();
    // These keys are written even for an empty project. The four lists filled further down appear
    // once they have an entry.
    EXPECT_EQ(projtest::keysOf(root),
              (QStringList{"assetBin", "automation", "metadata", "padKit", "patterns", "plugins", "tracks"}));
    EXPECT_EQ(root.value("padKit").toObject(), obj("{\"layoutOverride\": 0, \"pads\": []}"));
    for (const char* key : {"assetBin", "automation", "patterns", "plugins", "tracks"})
        EXPECT_TRUE(root.value(key).isArray() && root.value(key).toArray().isEmpty()) << key;

    s = ProjectState();
    s.assetGroups.append(AssetGroup{"g", "G", false});
    s.effectRacks.append(RackState());
    s.markers.append(MarkerState());
    s.arrangements.append(ArrangementState());
    const QJsonObject full = s.toJson();
    for (const char* key : {"assetGroups", "effectRacks", "markers", "arrangements"})
        EXPECT_TRUE(full.contains(key)) << key;
    // The third member is false here and leaves no key in the file.
    EXPECT_EQ(full.value("assetGroups").toArray().at(0).toObject(), obj("{\"id\": \"g\", \"name\": \"G\"}"));
}

TEST(ProjectDocument, LegacyAssetPathsOnlyWhenTheBinIsEmpty)
{
    // The empty path and the number are skipped, so one of the three legacy entries becomes an
    // asset. With an entry in the bin, as in the second read, the legacy list is not consulted.
    ProjectState s = ProjectState::fromJson(
        obj("{\"assetBin\": [], \"assetBinPaths\": [\"/music/a.wav\", \"\", 3]}"));
    ASSERT_EQ(s.assetBin.size(), 1);
    AssetState expected;
    expected.path = QStringLiteral("/music/a.wav");
    EXPECT_EQ(s.assetBin[0], expected);

    s = ProjectState::fromJson(obj("{\"assetBin\": [{\"path\": \"b.wav\"}], \"assetBinPaths\": [\"a.wav\"]}"));
    ASSERT_EQ(s.assetBin.size(), 1);
    EXPECT_EQ(s.assetBin[0].path, QStringLiteral("b.wav"));
}

TEST(ProjectMetadataJson, DefaultsClampsAndOptionalKeys)
{
    // A missing name and a name of the wrong type differ: the first gives "Untitled", the second
    // an empty string. The fractional numerator 3.5 is not rounded but replaced by the default 4.
    EXPECT_EQ(ProjectMetadata::fromJson(obj("{}")).projectName, QStringLiteral("Untitled"));
    EXPECT_EQ(ProjectMetadata::fromJson(obj("{\"projectName\": 7}")).projectName, QString());
    EXPECT_EQ(ProjectMetadata::fromJson(obj("{\"timeSignatureNumerator\": 3.5}")).timeSignatureNumerator, 4);

    // The height -20 is raised to 0, and 0 is not written. A rollKey that is no object counts as
    // absent.
    ProjectMetadata m = ProjectMetadata::fromJson(obj("{\"trackHeight\": -20, \"rollKey\": 5}"));
    EXPECT_EQ(m.trackHeight, 0);
    EXPECT_FALSE(m.hasRollKey);
    QJsonObject written = m.toJson();
    EXPECT_FALSE(written.contains("trackHeight"));
    EXPECT_FALSE(written.contains("rollKey"));
    EXPECT_FALSE(written.contains("songTempoView"));
    EXPECT_FALSE(written.contains("coverArt"));
    EXPECT_FALSE(written.contains("projectId"));
    EXPECT_FALSE(written.contains("lineage"));
    EXPECT_FALSE(written.contains("patternOrder"));
    EXPECT_EQ(written.value("schemaVersion").toInt(), 29);

    // The presence of the object switches the key on, even when it is empty; both numbers then
    // default to 0 and are written.
    m = ProjectMetadata::fromJson(obj("{\"rollKey\": {}}"));
    EXPECT_TRUE(m.hasRollKey);
    EXPECT_EQ(m.rollKeyRoot, 0);
    EXPECT_EQ(m.toJson().value("rollKey").toObject(), obj("{\"root\": 0, \"scaleIndex\": 0}"));

    m = ProjectMetadata::fromJson(obj("{\"songTempoView\": {\"row\": true}, \"lineage\": [\"a\", 1, \"b\"],"
                                      " \"schemaVersion\": 31, \"coverArt\": \"\\u00e9x\"}"));
    EXPECT_TRUE(m.songTempoRow);
    EXPECT_FALSE(m.songTempoTabs);
    EXPECT_EQ(m.lineage, (QStringList{"a", "b"}));
    // A schema version above the current 29 is kept and not lowered.
    EXPECT_EQ(m.schemaVersion, 31);
    // Each character of the cover string stands for one byte: U+00E9 is read as the byte E9.
    // Writing turns it back into the same character, which takes two bytes in UTF-8.
    EXPECT_EQ(m.coverArt, QByteArray("\xe9x"));
    written = m.toJson();
    EXPECT_EQ(written.value("songTempoView").toObject(),
              obj("{\"tabs\": false, \"unlocked\": false, \"row\": true}"));
    EXPECT_EQ(written.value("coverArt").toString(), QString::fromUtf8("\xc3\xa9x"));
}

TEST(ProjectDocument, WrongTypesAnywhereGiveAStableReadableState)
{
    // Replace every node of the full fixture, one at a time, by values of other
    // types and by out-of-range numbers. Each read must give a state whose file
    // text is a fixed point: it reads back into a state that writes the same
    // text again. (Level ranges are only read: their ramps are rescaled anew by
    // every normalisation when one ramp is huge.)
    const QJsonObject base = QJsonDocument::fromJson(projtest::readData(QStringLiteral("full.morvellan"))).object();
    const QJsonValue replacements[] = {QJsonValue(QStringLiteral("x")), QJsonValue(true), QJsonValue(1e300),
                                       QJsonValue(-1e300)};
    struct Walk {
        // Visits the tree parent first and numbers the nodes as it goes. The order is the same on
        // each run, so a number found while counting names the same node later. The default target
        // -1 matches no node, so that walk counts them all.
        int target = -1;
        QJsonValue with;
        int counter = 0;
        bool inLevels = false;
        QJsonValue operator()(const QJsonValue& v, bool levels)
        {
            if (counter++ == target) {
                // Remembers whether the replaced node lies below a "levels" key, whose results are
                // not compared.
                inLevels = levels;
                return with;
            }
            if (v.isObject()) {
                QJsonObject o = v.toObject();
                for (auto it = o.begin(); it != o.end(); ++it)
                    *it = (*this)(it.value(), levels || it.key() == QLatin1String("levels"));
                return o;
            }
            if (v.isArray()) {
                QJsonArray a = v.toArray();
                for (qsizetype i = 0; i < a.size(); ++i)
                    a[i] = (*this)(a.at(i), levels);
                return a;
            }
            return v;
        }
    };
    Walk count;
    count(base, false);
    int checked = 0;
    // Node 0 is the root itself; replacing it would leave no object to read, so the loop starts at
    // 1.
    for (int target = 1; target < count.counter; ++target) {
        for (const QJsonValue& with : replacements) {
            Walk walk{target, with};
            const QJsonObject doc = walk(base, false).toObject();
            // The read and the write run before the levels check, so damaged level ranges are
            // exercised too.
            const QByteArray text = QJsonDocument(ProjectState::fromJson(doc).toJson()).toJson(QJsonDocument::Compact);
            if (walk.inLevels)
                continue;
            bool ok = false;
            const ProjectState again = readProjectDocument(text, &ok);
            ASSERT_TRUE(ok);
            ++checked;
            // Text is compared instead of states, since the promise is about what a second save
            // writes. The first unstable node ends the test.
            if (QJsonDocument(again.toJson()).toJson(QJsonDocument::Compact) != text) {
                ADD_FAILURE() << "unstable after replacing node " << target << " by "
                              << QJsonDocument(QJsonArray{with}).toJson(QJsonDocument::Compact).toStdString();
                return;
            }
        }
    }
    // Guards against a fixture or walk that shrinks unnoticed: with four replacements a node, more
    // than 250 nodes must have been compared.
    EXPECT_GT(checked, 1000);
}
