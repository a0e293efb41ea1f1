// Library item documents: the pattern document with its instrument, inserts
// and re-targeted automation, plug-in references, curve documents, and a
// saved WAV with its effect chain beside it.
#include "LibraryFixtures.h"

#include "interchange/media/WavIo.h"
#include "ui/browser/library/ItemDocuments.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sndfile.h>

using morvellan::AutomationLaneState;

namespace {

/** The sample encoding of a sound file (SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, ...); 0 when unreadable. */
int encodingOf(const QString& path)
{
    // libsndfile wants the format field to be zero when it opens a file for reading, hence the
    // braces.
    SF_INFO info {};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return 0;
    sf_close(f);
    // The format also holds the container type; the mask leaves only the sample encoding. info is
    // a local copy, so it can still be read after the file is closed.
    return info.format & SF_FORMAT_SUBMASK;
}

constexpr std::int32_t kInstrument = 900010; // in-house range
constexpr std::int32_t kEq = 900011;
constexpr std::int32_t kPathless = 12;
constexpr std::int32_t kComp = 13;

// Answers the document builder's questions about a plug-in from fixed values. An id without a
// case, such as kPathless or 77, gets an empty module path.
libdocs::PluginFacts facts()
{
    libdocs::PluginFacts f;
    f.modulePath = [](std::int32_t id) -> QString {
        switch (id) {
        case kInstrument: return "/usr/lib/morvellan/Morvellan Synth.so";
        case kEq: return "/usr/lib/morvellan/Dynamic EQ.so";
        case kComp: return "/usr/lib/vst3/ZamComp.vst3";
        default: return {};
        }
    };
    // Also answers for ids outside the in-house range, so the missing stockUid of ZamComp cannot
    // come from an empty answer.
    f.inHouseUid = [](std::int32_t id) { return id == kEq ? QString("morvellan.dyneq") : QString("morvellan.synth"); };
    f.clapId = [](std::int32_t) { return QString(); };
    // The empty state for kComp is there to show that the key is then left out and not written as
    // an empty text.
    f.state = [](std::int32_t id) { return id == kComp ? QByteArray() : QByteArray("state-of-" + QByteArray::number(id)); };
    return f;
}

AutomationLaneState lane(int kind, std::int32_t plugin, const QString& pattern = {})
{
    AutomationLaneState l;
    l.laneId = plugin + kind;
    l.targetKind = kind;
    l.pluginRefId = plugin;
    l.patternId = pattern;
    l.name = "lane";
    return l;
}

morvellan::PatternInfo entry()
{
    morvellan::PatternInfo p;
    p.name = "Bass";
    p.pluginId = kInstrument;
    p.steps = 32;
    p.beats = 8.0;
    p.durationSeconds = 4.0;
    p.lengthLocked = true; // not carried
    morvellan::Note n;
    n.note = 48;
    n.startStep = 2;
    n.lengthSteps = 3;
    p.notes = { n };
    return p;
}

// The entry without a path sits in the middle on purpose: leaving it out moves ZamComp from place
// 2 to place 1, which the automation numbers depend on.
const QList<QPair<std::int32_t, QString>> kInserts { { kEq, "Dynamic EQ" }, { kPathless, "Lost" }, { kComp, "ZamComp" } };

} // namespace

TEST(ItemDocuments, PatternWithItsInstrumentInsertsAndAutomation)
{
    // Three of the six lanes are expected back: those of the instrument and of ZamComp, and the
    // pattern's own. The pathless insert, the unknown id 77 and the lane of p2 have nothing in the
    // document to refer to.
    const QList<AutomationLaneState> lanes {
        lane(2, kInstrument), lane(2, kComp), lane(2, kPathless), lane(2, 77), lane(1, 0, "p1"), lane(1, 0, "p2"),
    };
    const QJsonObject doc = libdocs::patternDocument("p1", entry(), false, kInserts, lanes, facts());
    EXPECT_EQ(doc["kind"].toString(), "morvellan.pattern");
    EXPECT_EQ(doc["schema"].toInt(), 29);
    EXPECT_EQ(doc["id"].toString(), "p1");
    // The id from the project, 900010, is not carried over; the instrument object describes the
    // plug-in instead.
    EXPECT_EQ(doc["pluginId"].toInt(), 0);
    EXPECT_FALSE(doc["patternLengthLocked"].toBool());
    EXPECT_EQ(doc["patternSteps"].toInt(), 32);
    EXPECT_EQ(doc["midiNotes"].toArray().size(), 1);

    const QJsonObject instrument = doc["instrument"].toObject();
    // Matches the file name of the module without its folder and suffix.
    EXPECT_EQ(instrument["name"].toString(), "Morvellan Synth");
    EXPECT_EQ(instrument["stockUid"].toString(), "morvellan.synth");
    EXPECT_EQ(QByteArray::fromBase64(instrument["state"].toString().toLatin1()), "state-of-900010");

    const QJsonArray inserts = doc["inserts"].toArray();
    ASSERT_EQ(inserts.size(), 2); // the pathless one is left out
    EXPECT_EQ(inserts[0].toObject()["label"].toString(), "Dynamic EQ");
    EXPECT_EQ(inserts[0].toObject()["stockUid"].toString(), "morvellan.dyneq");
    const QJsonObject comp = inserts[1].toObject();
    EXPECT_EQ(comp["label"].toString(), "ZamComp");
    EXPECT_FALSE(comp.contains("stockUid"));
    EXPECT_FALSE(comp.contains("state"));
    EXPECT_FALSE(comp.contains("clapPluginId"));

    // Instrument 1, ZamComp 2 + its place 1, the pattern's own lane 0; the rest left out.
    QList<int> refs;
    for (const QJsonValue& v : doc["automation"].toArray())
        refs << v.toObject()["pluginRefId"].toInt();
    // The place is counted among the inserts that were written. In kInserts ZamComp is at 2, which
    // would give 4, but in the document it is at 1, so its lane gets 3.
    EXPECT_EQ(refs, (QList<int> { 1, 3, 0 }));
}

TEST(ItemDocuments, NotesOnlyAndPathlessInstruments)
{
    const QList<AutomationLaneState> lanes { lane(2, kInstrument), lane(1, 0, "p1") };
    // The third argument asks for notes only: the three keys are missing altogether, not present
    // and empty.
    const QJsonObject notes = libdocs::patternDocument("p1", entry(), true, kInserts, lanes, facts());
    for (const char* key : { "instrument", "inserts", "automation" })
        EXPECT_FALSE(notes.contains(QLatin1String(key))) << key;
    EXPECT_EQ(notes["midiNotes"].toArray().size(), 1);

    // An instrument without a module path: no instrument, no inserts, its lane still 1.
    morvellan::PatternInfo lost = entry();
    lost.pluginId = kPathless;
    // The inserts go together with the instrument, even though two of them could be described by
    // themselves.
    const QJsonObject doc = libdocs::patternDocument("p1", lost, false, kInserts, { lane(2, kPathless) }, facts());
    EXPECT_FALSE(doc.contains("instrument"));
    EXPECT_FALSE(doc.contains("inserts"));
    ASSERT_EQ(doc["automation"].toArray().size(), 1);
    EXPECT_EQ(doc["automation"].toArray()[0].toObject()["pluginRefId"].toInt(), 1);
    EXPECT_TRUE(libdocs::describePlugin(kPathless, facts()).isEmpty());
}

TEST(ItemDocuments, CurveKeepsTheEnteredName)
{
    AutomationLaneState l = lane(2, kEq);
    l.clips.append(morvellan::AutomationClipState {});
    // The entered name replaces "lane" and keeps its colon and slash, since it is text in the
    // document and not a file name. The plug-in reference is set to 0, while the clip stays.
    const QJsonObject doc = libdocs::curveDocument(l, "Filter: up/down");
    EXPECT_EQ(doc["kind"].toString(), "morvellan.automation");
    EXPECT_EQ(doc["schema"].toInt(), 29);
    EXPECT_EQ(doc["lane"].toObject()["name"].toString(), "Filter: up/down");
    EXPECT_EQ(doc["lane"].toObject()["pluginRefId"].toInt(), 0);
    EXPECT_EQ(doc["lane"].toObject()["clips"].toArray().size(), 1);
}

TEST(ItemDocuments, SavedAudioWithAndWithoutItsChain)
{
    const QString folder = libtest::freshFolder("docs");
    const QString wav = folder + "/Take.wav";
    // 441 frames of two interleaved channels. 0.25 is exactly 8192 / 32768, so 16 bits would lose
    // nothing and the float format checked below is a rule, not a need.
    const std::vector<float> samples(2 * 441, 0.25f);
    const QJsonObject chain = libdocs::audioFxDocument(kInserts, facts());
    ASSERT_EQ(chain["inserts"].toArray().size(), 2);
    EXPECT_EQ(chain["kind"].toString(), "morvellan.audiofx");

    ASSERT_TRUE(libdocs::writeAudioWithChain(wav, samples, 441, 2, 44100, chain));
    EXPECT_EQ(encodingOf(wav), SF_FORMAT_FLOAT) << "saved sounds are float even when 16 bits would hold them";
    // The suffix is added to the whole name, giving Take.wav.mvfx, so the chain stays tied to this
    // one sound file.
    QFile side(wav + ".mvfx");
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(side.readAll()).object(), chain);
    side.close();

    // Saved again without effects: the old chain goes.
    EXPECT_TRUE(libdocs::audioFxDocument({ { kPathless, "Lost" } }, facts()).isEmpty());
    // An empty chain must remove the side file; a later load would otherwise find effects that no
    // longer belong to the sound.
    ASSERT_TRUE(libdocs::writeAudioWithChain(wav, samples, 441, 2, 44100, {}));
    EXPECT_TRUE(QFileInfo::exists(wav));
    EXPECT_FALSE(QFileInfo::exists(wav + ".mvfx"));

    // A chain that cannot be written fails the save and takes the WAV away.
    QDir().mkpath(folder + "/Blocked.wav.mvfx/inside");
    // A folder already has the chain's name, and the one inside it keeps it from being empty, so
    // no file can take its place.
    EXPECT_FALSE(libdocs::writeAudioWithChain(folder + "/Blocked.wav", samples, 441, 2, 44100, chain));
    EXPECT_FALSE(QFileInfo::exists(folder + "/Blocked.wav"));
    // A WAV that cannot be written touches no chain.
    EXPECT_FALSE(libdocs::writeAudioWithChain(folder + "/missing/x.wav", samples, 441, 2, 44100, chain));
    EXPECT_FALSE(QFileInfo::exists(folder + "/missing/x.wav.mvfx"));
}

TEST(ItemDocuments, WavEncodings)
{
    const QString folder = libtest::freshFolder("wavs");
    const std::vector<float> quiet(100, 0.5f);
    std::vector<float> loud = quiet;
    // 1.5 lies above full scale and would be clipped in 16 bits, so the compact writer must fall
    // back to float for this one sample.
    loud[7] = 1.5f;
    struct Case {
        const char* name;
        bool compact;
        const std::vector<float>* samples;
        int encoding;
    } cases[] = {
        { "plain.wav", false, &quiet, SF_FORMAT_FLOAT },
        { "compact.wav", true, &quiet, SF_FORMAT_PCM_16 },
        { "loud.wav", true, &loud, SF_FORMAT_FLOAT },
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name;
        // 50 frames of two channels use exactly the 100 samples. The call after the loop asks for
        // 51, which needs 102, and must be refused.
        ASSERT_TRUE(c.compact ? wavio::writeWavCompact(path, *c.samples, 50, 2, 48000)
                              : wavio::writeWav(path, *c.samples, 50, 2, 48000))
            << c.name;
        EXPECT_EQ(encodingOf(path), c.encoding) << c.name;
    }
    EXPECT_FALSE(wavio::writeWav(folder + "/short.wav", quiet, 51, 2, 48000)) << "more frames than samples";
}
