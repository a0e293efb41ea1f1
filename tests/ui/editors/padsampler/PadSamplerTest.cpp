// The pad sampler's data side against the real engine pads, in sandboxed data folders.
#include "engine/pads/PadSampler.h"
#include "model/AssetBin.h"
#include "ui/editors/cliprender/TransientDetection.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>

namespace {

// Returns a path inside a fixtures folder under the generic data location. It makes the folder but
// not the file, so tests can also use it to name a file that is meant to be absent.
QString dataDir(const QString& name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/fixtures";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// A mono 44.1 kHz ramp of that many frames.
QString rampFile(const QString& name, int frames)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    // A sine of amplitude 0.5 with a step of 0.05 radians, so one cycle takes about 126 frames and
    // the peak stays below full scale.
    for (int i = 0; i < frames; ++i)
        v[std::size_t(i)] = 0.5f * float(std::sin(i * 0.05));
    const QString path = dataDir(name);
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void. After a failed write the path is still returned and the test runs on.
    EXPECT_TRUE(writePadWav(path, v.data(), frames, 1, 44100));
    return path;
}

// Takes the first argument of each recorded emission, in order, so last() is the newest message.
// Calling last() needs at least one emission, since the list is empty otherwise.
QStringList messages(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

SF_INFO infoOf(const QString& path)
{
    // libsndfile expects the format field to be zero before a file is opened for reading, hence
    // the empty initialiser.
    SF_INFO info {};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (f)
        sf_close(f);
    return info;
}

} // namespace

// Default notes run from 36 on pad 0 to 51 on pad 15. The engine half of the test edits a note
// through the panel and then asks the engine, by that note, which pad answers.
TEST(PadSlots, aNewPanelHasSixteenDefaultPadsInStepWithTheEngine)
{
    PadSamplerPanel panel;
    ASSERT_EQ(panel.padSlots().size(), 16);
    for (int i = 0; i < 16; ++i) {
        const PadSlot& s = panel.padSlots()[i];
        EXPECT_EQ(s.params.note, 36 + i);
        EXPECT_EQ(s.params.gain, 1.0f);
        EXPECT_EQ(s.params.release, 8.0f);
        EXPECT_EQ(s.params.velAmt, 1.0f);
        EXPECT_EQ(s.params.outChannel, -1);
        EXPECT_FALSE(s.loaded);
        EXPECT_TRUE(s.accent.isValid());
    }
    panel.selectPad(2);
    // Note 77 lies outside the default range 36 to 51, so the lookup below can only find pad 2 if
    // the edit has reached the engine.
    panel.editSelectedPad([](PadSlot& s) { s.params.note = 77; });
    EXPECT_EQ(engine::padForNote(77), 2);
    EXPECT_EQ(panel.kitNameText(), QString("No kit"));
}

TEST(PadSlots, loadsClampTheirRangeAndStoreTheWholeFileAsZeroZero)
{
    const QString path = rampFile("kick.wav", 5000);
    // The decode cache outlives a single panel, so it is emptied here. Otherwise files decoded
    // earlier would be included in the count checked after the loop.
    clearDecodedPadFiles();
    PadSamplerPanel panel;
    struct Case {
        std::int64_t start, end, storedStart, storedEnd;
        double seconds;
    };
    // The file has 5000 frames. An end before the start means "to the end of the file", so 1000 to
    // 500 becomes 1000 to 5000 and lasts 4000 frames. A start past the end, or a range covering
    // everything, is stored as 0, 0. An end past the file is cut to 5000, and 100 to 200 is kept
    // as given.
    const Case cases[] = {
        { 1000, 500, 1000, 5000, 4000 / 44100.0 },
        { 6000, 7000, 0, 0, 5000 / 44100.0 },
        { 0, 5000, 0, 0, 5000 / 44100.0 },
        { 1000, 9000, 1000, 5000, 4000 / 44100.0 },
        { 100, 200, 100, 200, 100 / 44100.0 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(panel.loadSampleOntoPad(0, path, c.start, c.end, QString()));
        const PadSlot& s = panel.padSlots()[0];
        EXPECT_EQ(s.sliceStart, c.storedStart) << c.start << " " << c.end;
        EXPECT_EQ(s.sliceEnd, c.storedEnd) << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ(s.sourceSeconds, c.seconds);
        EXPECT_EQ(s.name, QString("kick"));
        EXPECT_TRUE(s.loaded);
    }
    EXPECT_EQ(decodedPadFileCount(), 1); // one decode served every load

    // The spy is attached after the successful loads, so the failed one must account for exactly
    // one message.
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    // A copy of the whole slot, so the comparison below catches any field that a failed load might
    // have changed, not just the file path.
    const PadSlot before = panel.padSlots()[0];
    EXPECT_FALSE(panel.loadSampleOntoPad(0, dataDir("nothere.wav"), 0, 0, QString()));
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(messages(status)[0].startsWith("Could not load nothere.wav")) << messages(status)[0].toStdString();
    EXPECT_EQ(panel.padSlots()[0], before);
    // Pads are numbered 0 to 15, so 16 is the first index out of range. The file itself is good,
    // which leaves the index as the reason for refusal.
    EXPECT_FALSE(panel.loadSampleOntoPad(16, path, 0, 0, QString()));
}

// Checks both directions of the project format: first which pads the panel writes out, then how
// entries read from a project map onto the sixteen slots.
TEST(PadSlots, theProjectKitKeepsOnlyPadsThatDifferAndReadsFractions)
{
    const QString path = rampFile("snare.wav", 3000);
    PadSamplerPanel panel;
    panel.selectPad(1);
    panel.editSelectedPad([](PadSlot& s) { s.params.note = 40; });
    panel.selectPad(5);
    panel.editSelectedPad([](PadSlot& s) { s.params.gain = 0.5f; }); // not loaded, note and choke as default
    ASSERT_TRUE(panel.loadSampleOntoPad(3, path, 0, 0, "Snare"));
    const morvellan::PadKitState kit = panel.padKitState();
    // Pad 1 is kept because its note moved from 37 to 40, and pad 3 because it holds a sample. Pad
    // 5 differs in gain alone and is left out, so entries must be matched by padIndex and not by
    // their place in the list.
    ASSERT_EQ(kit.pads.size(), 2);
    EXPECT_EQ(kit.pads[0].padIndex, 1);
    EXPECT_EQ(kit.pads[0].midiNote, 40);
    EXPECT_EQ(kit.pads[1].padIndex, 3);
    EXPECT_EQ(kit.pads[1].filePath, path);
    EXPECT_TRUE(kit.pads[1].accentHex.startsWith('#'));

    morvellan::PadKitState in;
    in.layoutOverride = 8;
    morvellan::PadState a;
    a.padIndex = 2;
    a.startOffsetPct = 0.25;
    a.midiNote = 50;
    morvellan::PadState b = a;
    b.midiNote = 51; // a later entry for the same pad wins
    morvellan::PadState c;
    // Index 16 is one past the last slot. The entry has to be ignored on reading, as there is no
    // slot to receive it.
    c.padIndex = 16;
    in.pads = { a, b, c };
    const QList<PadSlot> slotsIn = padSlotsFromKitState(in);
    // The start offset is a fraction of the sample, not a percentage: 0.25 goes into params.start
    // unchanged.
    EXPECT_EQ(slotsIn[2].params.start, 0.25f);
    EXPECT_EQ(slotsIn[2].params.note, 51);
    // Pad 3 has no entry in this state, so it falls back to its default note, 36 + 3.
    EXPECT_EQ(slotsIn[3].params.note, 39);
    // Applying a state replaces the kit and does not merge into it: the sample loaded onto pad 3
    // above is gone afterwards.
    panel.applyPadKitState(in);
    EXPECT_EQ(panel.padLayoutChoice(), 8);
    EXPECT_FALSE(panel.padSlots()[3].loaded);
}

// Saves a kit with unusual values and requires the pads read back to compare equal, then checks
// how single fields of the wrong JSON type are read.
TEST(PadKitFile, writesAndReadsBackEqualPadsWithTheTypeRules)
{
    const QString sample = rampFile("hat.wav", 2000);
    QList<PadSlot> kit(16);
    for (int i = 0; i < 16; ++i)
        kit[i].params.note = 36 + i;
    kit[0].name = "Hat";
    kit[0].filePath = sample;
    kit[0].loaded = true;
    kit[0].sliceStart = 10;
    // 2^52 + 3 is 4503599627370499, a sixteen-digit whole number that a double still holds
    // exactly. If the writer rounded to fewer digits, the comparison after loading would fail.
    kit[0].sliceEnd = (std::int64_t(1) << 52) + 3;
    kit[0].accent = QColor(10, 200, 30);
    kit[0].customAccent = true;
    kit[0].params.gain = 0.1f;
    kit[0].params.choke = 2;
    kit[0].drumClass = 2;
    const QString path = dataDir("kit.mvkit");
    ASSERT_TRUE(PadSamplerPanel::saveKitFile(path, kit, 16));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The nearest float to 0.1, widened to double, prints as 0.10000000149011612. Having these
    // digits in the file means the stored gain converts back to the same float.
    EXPECT_TRUE(text.contains("0.10000000149011612"));
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(root["schema"].toInt(), 1);
    EXPECT_EQ(root["kind"].toString(), QString("morvellan.padkit"));
    QList<PadSlot> back;
    int layout = -1;
    ASSERT_TRUE(PadSamplerPanel::loadKitFile(path, back, layout));
    EXPECT_EQ(layout, 16);
    EXPECT_EQ(back, kit);

    // Each field has the wrong type: a number for a flag, a string for a class, a flag for a
    // number and a fraction for a note. Each one reads as its default and is not converted, so
    // 37.5 gives note 36 and not 37, and "2" gives class -1.
    const QJsonObject pad = QJsonDocument::fromJson(R"({"loaded": 1, "drumClass": "2", "params": {"muted": true, "note": 37.5}})").object();
    const PadSlot odd = padKitReadPad(pad);
    EXPECT_EQ(odd.params.muted, 0);
    EXPECT_FALSE(odd.loaded);
    EXPECT_EQ(odd.params.note, 36);
    EXPECT_EQ(odd.drumClass, -1);
    EXPECT_EQ(padKitReadPad(QJsonObject {}), PadSlot {});
}

// The first half covers files that must be rejected with a message naming them. The second half
// covers a valid kit whose samples are gone, which must still load and report what is missing.
TEST(PadKitFile, refusesWhatIsNotAKitAndNamesMissingSamples)
{
    struct Case {
        const char* name;
        QByteArray content;
        const char* error;
    };
    // Three different stages of refusal: text that is not JSON, valid JSON whose root is a list
    // and not an object, and an object whose kind differs from the expected one only in letter
    // case.
    const Case cases[] = {
        { "empty.mvkit", "", "empty.mvkit is not a valid kit file." },
        { "list.mvkit", "[1, 2]", "list.mvkit is not a valid kit file." },
        { "upper.mvkit", R"({"kind": "Morvellan.Padkit"})", "upper.mvkit is not a Morvellan pad kit." },
    };
    for (const Case& c : cases) {
        QFile f(dataDir(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        QList<PadSlot> kit;
        int layout = 0;
        QString error;
        EXPECT_FALSE(PadSamplerPanel::loadKitFile(f.fileName(), kit, layout, nullptr, &error));
        EXPECT_EQ(error, QString(c.error));
    }
    QList<PadSlot> kit;
    int layout = 0;
    QString error;
    EXPECT_FALSE(PadSamplerPanel::loadKitFile(dataDir("absent.mvkit"), kit, layout, nullptr, &error));
    EXPECT_EQ(error, QString("Could not open absent.mvkit"));

    QList<PadSlot> pads(16);
    // Five pads point at files that do not exist. The message counts all five but lists just a, b
    // and c, so the unnamed fourth pad and the fifth appear only in the number.
    const QString names[] = { "a", "b", "c", "", "e" };
    for (int i = 0; i < 5; ++i) {
        pads[i].name = names[i];
        pads[i].filePath = dataDir(QString("gone%1.wav").arg(i));
        pads[i].loaded = true;
    }
    pads[6].loaded = true; // no file: never reported
    ASSERT_TRUE(PadSamplerPanel::saveKitFile(dataDir("Gone Kit.v2.mvkit"), pads, 0));
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    ASSERT_TRUE(panel.loadKitFromFile(dataDir("Gone Kit.v2.mvkit")));
    EXPECT_EQ(messages(status).last(), QString("Loaded Gone Kit.v2 - 5 sample(s) could not be found: a, b, c"));
    // Only the last suffix is removed to form the kit name, so the dot in "Gone Kit.v2" survives.
    EXPECT_EQ(panel.kitName(), QString("Gone Kit.v2"));
    // Missing samples do not mark the kit as edited.
    EXPECT_TRUE(panel.isKitUnchanged());
}

// Slice positions out of range (as a damaged or hostile file may hold) read as
// whole frames from 0 to 2^53, never as an overflowing conversion.
TEST(PadKitFile, slicePositionsOutOfRangeAreClamped)
{
    // Start and end are raw JSON text pasted into the file unquoted, which lets one table hold
    // numbers, a quoted string and a literal true.
    struct Case {
        const char* start;
        const char* end;
        std::int64_t wantStart;
        std::int64_t wantEnd;
    };
    // 9007199254740992 is 2^53, the upper limit, and anything negative becomes 0. Fractions are
    // cut and not rounded, so 12.9 gives 12. Strings and booleans count as 0 even when the string
    // looks like a number.
    const Case cases[] = {
        { "1e300", "-1e300", 9007199254740992, 0 },
        { "-5", "12.9", 0, 12 },
        { "\"12\"", "true", 0, 0 },
        { "4800", "96000", 4800, 96000 },
    };
    for (const Case& c : cases) {
        QFile f(dataDir("range.mvkit"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral(R"({"kind": "morvellan.padkit", "pads": [{"sliceStart": %1, "sliceEnd": %2}]})")
                    .arg(QLatin1String(c.start), QLatin1String(c.end))
                    .toUtf8());
        f.close();
        QList<PadSlot> kit;
        int layout = 0;
        ASSERT_TRUE(PadSamplerPanel::loadKitFile(f.fileName(), kit, layout)) << c.start;
        // The list has as many slots as the file has pad entries, here one. It is not filled up to
        // sixteen, so callers must check the size before indexing.
        ASSERT_EQ(kit.size(), 1);
        EXPECT_EQ(kit[0].sliceStart, c.wantStart) << c.start;
        EXPECT_EQ(kit[0].sliceEnd, c.wantEnd) << c.end;
    }
}

// Walks one panel through saving, replacing, loading and deleting, with the dialogs replaced by
// callbacks. The steps depend on each other: each relies on the files and the edited state left by
// the one before.
TEST(SavedKits, saveAsksBeforeReplacingAndLoadAndDeleteAskToo)
{
    const QString sample = rampFile("tom.wav", 2000);
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    QStringList asked;
    bool answer = false;
    // Captures by reference, so changing answer later in the test changes what the next question
    // returns, and asked collects the titles in order.
    panel.askQuestion = [&](const QString& title, const QString&, bool) {
        asked << title;
        return answer;
    };
    panel.askText = [](const QString&, const QString&, const QString& proposed) -> std::optional<QString> {
        EXPECT_EQ(proposed, QString("My Kit"));
        // The padding must be trimmed before the name is used, as the file checked below is "My
        // Kit.mvkit".
        return QString("  My Kit  ");
    };
    ASSERT_TRUE(panel.loadSampleOntoPad(0, sample, 0, 0, "Tom"));
    panel.saveKitAs();
    EXPECT_EQ(messages(status).last(), QString("Saved kit My Kit"));
    EXPECT_TRUE(QFileInfo::exists(padKitsFolder() + "/My Kit.mvkit"));
    // Compares the full list, which only holds if the kits folder was empty at the start. This
    // test therefore needs a data folder of its own.
    EXPECT_EQ(listSavedKits(), QStringList { "My Kit" });
    EXPECT_TRUE(asked.isEmpty());

    panel.askText = [](const QString&, const QString&, const QString&) -> std::optional<QString> { return QString("My Kit"); };
    panel.selectPad(0);
    panel.editSelectedPad([](PadSlot& s) { s.params.gain = 0.25f; });
    answer = false;
    panel.saveKitAs();
    EXPECT_EQ(asked, QStringList { "Replace kit?" });
    QList<PadSlot> onDisk;
    int layout = 0;
    ASSERT_TRUE(PadSamplerPanel::loadKitFile(savedKitFile("My Kit"), onDisk, layout));
    EXPECT_EQ(onDisk[0].params.gain, 1.0f); // No kept the old file
    answer = true;
    panel.saveKitAs();
    ASSERT_TRUE(PadSamplerPanel::loadKitFile(savedKitFile("My Kit"), onDisk, layout));
    EXPECT_EQ(onDisk[0].params.gain, 0.25f);

    // Another kit with changed pads asks before loading.
    ASSERT_TRUE(PadSamplerPanel::saveKitFile(savedKitFile("Other"), QList<PadSlot>(16), 0));
    // Saving left the kit unchanged, so this edit is what makes loading another kit ask first.
    panel.editSelectedPad([](PadSlot& s) { s.params.gain = 0.5f; });
    asked.clear();
    answer = false;
    panel.loadSavedKit("Other");
    EXPECT_EQ(asked, QStringList { "Load Other?" });
    // After a No the pads must be untouched. The kit in "Other" is empty, so a loaded pad 0 shows
    // that it was not applied.
    EXPECT_TRUE(panel.padSlots()[0].loaded);
    answer = true;
    panel.loadSavedKit("Other");
    EXPECT_FALSE(panel.padSlots()[0].loaded);
    EXPECT_EQ(messages(status).last(), QString("Loaded kit Other"));

    answer = false;
    panel.deleteSavedKit("Other");
    EXPECT_TRUE(QFileInfo::exists(savedKitFile("Other")));
    answer = true;
    panel.deleteSavedKit("Other");
    EXPECT_EQ(messages(status).last(), QString("Deleted kit Other"));
    EXPECT_EQ(panel.savedKitNames(), QStringList { "My Kit" });
}

// Tries names that would escape the folder, hide the file or hold a separator or control
// character, through both saving and deleting.
TEST(SavedKits, namesThatLeaveTheKitsFolderAreRefused)
{
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    const QString outside = QFileInfo(padKitsFolder() + "/../x.mvkit").absoluteFilePath();
    for (const char* name : { "../x", "a/b", "a\\b", ".hidden", "tab\tname", ".." }) {
        panel.askText = [&](const QString&, const QString&, const QString&) -> std::optional<QString> { return QString(name); };
        panel.saveKitAs();
        EXPECT_FALSE(messages(status).isEmpty()) << name;
        // Looks at the newest message on each pass: whatever the refusal says, it must not report
        // a save.
        EXPECT_FALSE(messages(status).last().startsWith("Saved kit")) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_TRUE(listSavedKits().isEmpty());
    // Nor is anything deleted outside it.
    QFile keep(QFileInfo(padKitsFolder() + "/../keep.mvkit").absoluteFilePath());
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // Answers Yes to every question, so that the name check alone has to keep the file outside the
    // folder from being deleted.
    panel.askQuestion = [](const QString&, const QString&, bool) { return true; };
    panel.deleteSavedKit("../keep");
    EXPECT_TRUE(keep.exists());
    // Dots inside a name are fine. Refusing a leading dot and ".." must not go so far as to forbid
    // "My Kit 2.1".
    EXPECT_TRUE(kitNameProblem("My Kit 2.1").isEmpty());
}

TEST(SavedKits, aFailedWriteKeepsTheOldKit)
{
    PadSamplerPanel panel;
    const QString path = savedKitFile("Keep");
    // The first save has 16 pads and layout 8, the second attempt 3 pads and layout 16. Their
    // contents differ, so the byte comparison would notice even a partly completed write.
    ASSERT_TRUE(PadSamplerPanel::saveKitFile(path, QList<PadSlot>(16), 8));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // An immutable kit file cannot be replaced, not even by root: the write must fail whole.
    if (QProcess::execute("chattr", { "+i", path }) != 0)
        GTEST_SKIP() << "chattr not usable here";
    QString error;
    const bool saved = PadSamplerPanel::saveKitFile(path, QList<PadSlot>(3), 16, &error);
    // The flag is lifted before any check, with the result held in saved. A failing ASSERT returns
    // at once and would otherwise leave behind a file that cannot be deleted.
    QProcess::execute("chattr", { "-i", path });
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, QString("Could not write to Keep.mvkit"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Hidden files are listed as well, so a temporary file left beside the kit would show up.
    EXPECT_EQ(QDir(padKitsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList { "Keep.mvkit" }); // no leftovers
}

// Reads the written files back with libsndfile to check encoding and sample rate, then checks how
// a slice's file name is built from its pad name.
TEST(SliceFiles, theWavFormatFollowsThePeakAndNamesAreFiltered)
{
    // The peak of 1.5 is beyond what 16-bit samples can hold, so this data must be stored as
    // float. The second set reaches exactly 1.0 and still counts as fitting 16 bits.
    const std::vector<float> loud { 0.5f, 1.5f, -0.2f, 0.0f };
    const std::vector<float> full { 0.5f, 1.0f, -1.0f, 0.0f };
    // The arguments after the data are frames, channels and rate: four values make 2 stereo frames
    // here and 4 mono frames below. A rate of 0 falls back to 44100.
    ASSERT_TRUE(writePadWav(dataDir("loud.wav"), loud.data(), 2, 2, 48000));
    ASSERT_TRUE(writePadWav(dataDir("full.wav"), full.data(), 4, 1, 0));
    EXPECT_EQ(infoOf(dataDir("loud.wav")).format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(infoOf(dataDir("loud.wav")).samplerate, 48000);
    EXPECT_EQ(infoOf(dataDir("full.wav")).format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(infoOf(dataDir("full.wav")).samplerate, 44100);
    // Zero frames are refused, so no empty file counts as written.
    EXPECT_FALSE(writePadWav(dataDir("none.wav"), loud.data(), 0, 1, 44100));

    // Unsuitable characters are dropped and the pad number is counted from one, so index 2 gives
    // "_pad3". If nothing is left of the name, the last argument takes its place.
    EXPECT_EQ(padSliceBaseName("Kick 1!", 2, "slice"), QString("Kick 1_pad3"));
    EXPECT_EQ(padSliceBaseName("!!", 11, "slice"), QString("slice_pad12"));
    EXPECT_EQ(padSliceBaseName("!!", 11, "pad"), QString("pad_pad12"));
}

// Slices one pad twice under the same name and checks that the second take gets a new file,
// because clips may still refer to the first.
TEST(SliceFiles, aSliceFileIsNeverRewrittenWithOtherAudio)
{
    const QString loop = rampFile("loop.wav", 8000);
    PadSamplerPanel panel;
    ASSERT_TRUE(panel.loadSampleOntoPad(2, loop, 0, 1000, "Kick 1!"));
    const int note = panel.padSlots()[2].params.note;
    const QString first = panel.sampleFileForNote(note);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(QFileInfo(first).fileName(), QString("Kick 1_pad3.wav"));
    EXPECT_EQ(QFileInfo(first).absolutePath(), scratchFolder("Slices"));
    QFile a(first);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = a.readAll();
    a.close();
    EXPECT_EQ(panel.sampleFileForNote(note), first); // cached
    ASSERT_FALSE(AssetBin::instance().entries().isEmpty());
    // The bin entry keeps the name as given, with its exclamation mark, while the file name is the
    // filtered one.
    EXPECT_EQ(AssetBin::instance().entries().last().name, QString("Kick 1!"));
    EXPECT_EQ(AssetBin::instance().entries().last().kind, int(AssetBin::Slice));

    // The new range must drop the cached file for this pad. The base name is already taken by
    // different audio, so the next file gets the suffix " (2)".
    ASSERT_TRUE(panel.loadSampleOntoPad(2, loop, 4000, 6000, "Kick 1!")); // re-sliced, same name
    const QString second = panel.sampleFileForNote(note);
    EXPECT_EQ(QFileInfo(second).fileName(), QString("Kick 1_pad3 (2).wav"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), firstBytes); // clips of the earlier take keep their sound

    ASSERT_TRUE(panel.loadSampleOntoPad(4, loop, 0, 0, "Whole"));
    EXPECT_EQ(panel.padSampleFile(4), loop); // a whole-file pad is its own file
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    // Returns the shared source file and fills in the ranges. Pad 4 plays the whole file and adds
    // none, leaving the one from pad 2.
    EXPECT_EQ(panel.collectSliceRanges(ranges), loop);
    EXPECT_EQ(ranges, (std::vector<std::pair<std::int64_t, std::int64_t>> { { 4000, 6000 } }));
}

TEST(PadOperations, swapClearAndRoutingTexts)
{
    const QString sample = rampFile("clap.wav", 2000);
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    ASSERT_TRUE(panel.loadSampleOntoPad(0, sample, 0, 0, QString()));
    // A swap moves the sound but not the note: pad 0 keeps 36 and pad 1 keeps 37, so the keys that
    // trigger each position stay the same.
    panel.swapPads(0, 1);
    EXPECT_EQ(messages(status).last(), QString("Swapped pad 1 and pad 2"));
    EXPECT_FALSE(panel.padSlots()[0].loaded);
    EXPECT_EQ(panel.padSlots()[0].params.note, 36);
    EXPECT_TRUE(panel.padSlots()[1].loaded);
    EXPECT_EQ(panel.padSlots()[1].params.note, 37);

    panel.setTrackNames({ "Drums", "Bass", "Keys" });
    panel.setPadOutput(3, 1);
    EXPECT_EQ(messages(status).last(), QString("Pad 4 -> Bass"));
    EXPECT_EQ(panel.padSlots()[3].params.outChannel, 1);
    // Outputs are counted from zero. With three track names known, 1 reads as "Bass", while 7 has
    // no name and is shown as "Track 8".
    panel.setPadOutput(1, 7);
    EXPECT_EQ(messages(status).last(), QString("clap -> Track 8"));
    // Any negative output tested here means direct out and is stored as -1, not as the -5 passed
    // in.
    panel.setPadOutput(1, -5);
    EXPECT_EQ(messages(status).last(), QString("clap -> direct out"));
    EXPECT_EQ(panel.padSlots()[1].params.outChannel, -1);

    panel.selectPad(1);
    panel.editSelectedPad([](PadSlot& s) { s.params.note = 49; });
    bool answer = false;
    panel.askQuestion = [&](const QString& title, const QString& text, bool defaultYes) {
        EXPECT_EQ(title, QString("Clear all pads?"));
        EXPECT_EQ(text, QString("This empties all 1 loaded pad(s). Save the kit first if you want it back."));
        EXPECT_FALSE(defaultYes);
        return answer;
    };
    panel.clearAllPads();
    EXPECT_TRUE(panel.padSlots()[1].loaded);
    answer = true;
    panel.clearAllPads();
    EXPECT_EQ(messages(status).last(), QString("Cleared 1 pad(s)."));
    EXPECT_FALSE(panel.padSlots()[1].loaded);
    EXPECT_EQ(panel.padSlots()[1].params.note, 49); // a learned note survives
    // The callback above is still in place and expects a text about 1 loaded pad, so a question
    // about an empty kit would fail the test. The message must come without asking.
    panel.clearAllPads();
    EXPECT_EQ(messages(status).last(), QString("The kit is already empty."));
}

// Needs a sample loop from the system and the sox tool, and skips when either is missing. The
// number of hits is left open, so the checks compare the results with each other.
TEST(LoopSlicing, aBreakIsSlicedOntoEmptyPadsByClass)
{
    const QString ogg = "/usr/share/lmms/samples/beats/break01.ogg";
    if (!QFileInfo::exists(ogg))
        GTEST_SKIP() << "lmms-common missing";
    const QString wav = dataDir("break01.wav");
    if (QProcess::execute("sox", { ogg, wav }) != 0)
        GTEST_SKIP() << "sox missing";
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    // False means fill only empty pads. On a new panel all pads are empty, so the hits land on
    // pads 0 to loaded - 1, which the loop below relies on.
    const int loaded = panel.sliceLoopOntoPads(wav, false);
    ASSERT_GT(loaded, 3);
    EXPECT_EQ(messages(status).last(), QString("Sliced break01 into %1 hits across %2 pads").arg(loaded).arg(loaded));
    QStringList names;
    for (int i = 0; i < loaded; ++i) {
        const PadSlot& s = panel.padSlots()[i];
        names << s.name;
        EXPECT_TRUE(s.customAccent);
        EXPECT_GE(s.drumClass, 0);
        // Closed and open hats share choke group 1, while other classes stay in group 0.
        const bool hat = s.drumClass == int(DrumClass::ClosedHat) || s.drumClass == int(DrumClass::OpenHat);
        EXPECT_EQ(s.params.choke, hat ? 1 : 0) << s.name.toStdString();
        EXPECT_LT(s.sliceStart, s.sliceEnd);
    }
    EXPECT_TRUE(names.contains("Kick 1")) << names.join(", ").toStdString();
    std::printf("%s\n", qPrintable(names.join(", ")));

    // Fill every pad, then ask for empty ones.
    for (int i = 0; i < 16; ++i)
        if (!panel.padSlots()[i].loaded)
            ASSERT_TRUE(panel.loadSampleOntoPad(i, wav, 0, 0, QString()));
    EXPECT_EQ(panel.sliceLoopOntoPads(wav, false), 0);
    EXPECT_EQ(messages(status).last(), QString("No empty pads left - use \"Slice and replace\" to overwrite."));
    // True overwrites loaded pads, so the full kit is no obstacle and the missing file is what
    // stops the slicing.
    EXPECT_EQ(panel.sliceLoopOntoPads(dataDir("nothing.wav"), true), 0);
    EXPECT_EQ(messages(status).last(), QString("Could not analyse nothing.wav"));
}

TEST(SliceFiles, exportNumbersEveryRangeAndTimelineFilesAreProjectFiles)
{
    const QString loop = rampFile("loop2.wav", 6000);
    const QString out = dataDir("export");
    QDir().mkpath(out);
    QString message;
    // The file has 6000 frames, so the second range lies wholly beyond it and is skipped. It still
    // uses up its number: the exported files are 01 and 03, which keeps each number tied to its
    // place in the list.
    const SliceRanges ranges { { 0, 1000 }, { 7000, 8000 }, { 2000, 3000 } };
    EXPECT_EQ(exportSlicesToFolder(loop, ranges, out, message), 2);
    EXPECT_EQ(message, QString("Exported 2 slices to %1").arg(out));
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList { "loop2_slice01.wav", "loop2_slice03.wav" }));
    EXPECT_EQ(exportSlicesToFolder(dataDir("gone.wav"), ranges, out, message), 0);
    EXPECT_EQ(message, QString("Could not read gone.wav"));

    const auto files = sliceFilesForTimeline(loop, ranges);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(QFileInfo(files[0].first).fileName(), QString("loop2_slice01.wav"));
    // The second value of each pair is the length in seconds. Entry 1 is the third range, since
    // the skipped one leaves no gap in this list.
    EXPECT_DOUBLE_EQ(files[1].second, 1000.0 / 44100.0);
    EXPECT_EQ(infoOf(files[1].first).frames, 1000);
    // Placing them again reuses the same files; other audio under the name gets a new one.
    EXPECT_EQ(sliceFilesForTimeline(loop, ranges)[0].first, files[0].first);
    // This is again the first range of its list and wants the name slice01, but 1500 frames are
    // not the 1000 already stored there.
    EXPECT_EQ(QFileInfo(sliceFilesForTimeline(loop, { { 0, 1500 } })[0].first).fileName(), QString("loop2_slice01 (2).wav"));
}

TEST(SliceFiles, aDraggedRegionIsWrittenClampedAndNoted)
{
    const QString loop = rampFile("drag.wav", 3000);
    PadSamplerPanel panel;
    ASSERT_TRUE(panel.loadSampleOntoPad(11, loop, 0, 0, "!!"));
    // The end is cut from 9000 to the file's 3000 frames, which leaves 500. The name "!!" filters
    // down to nothing, so the file is called after the fallback word and pad 12.
    const QString path = panel.prepareSliceDrag(11, 2500, 9000);
    EXPECT_EQ(QFileInfo(path).fileName(), QString("slice_pad12.wav"));
    EXPECT_EQ(infoOf(path).frames, 500);
    EXPECT_EQ(AssetBin::instance().entries().last().name, QString("!! slice"));
    EXPECT_TRUE(panel.prepareSliceDrag(11, 4000, 5000).isEmpty()); // nothing left after clamping
    // A reversed range yields nothing here, unlike loading onto a pad, where an end before the
    // start means "to the end of the file".
    EXPECT_TRUE(panel.prepareSliceDrag(11, 200, 100).isEmpty());
    EXPECT_TRUE(panel.prepareSliceDrag(3, 0, 100).isEmpty()); // an empty pad
}
