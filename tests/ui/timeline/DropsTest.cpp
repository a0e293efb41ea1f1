// Drops onto the timeline and the track headers: file kinds, lanes and times,
// the drop box and its length, the duration probe, and plug-in drags.

#include "TimelineTestSupport.h"

#include "model/AssetState.h"
#include "model/media/AudioFiles.h"
#include "support/TestSandbox.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineDrops.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Feeds scripted drag events to a timeline view and to track headers, then checks the signals they
// emit, the highlight they show and the lengths they compute. Sound files are made once per
// process in a sandbox folder, and small builders wrap file names, plug-in references or patterns
// in mime data. The fixture turns a track and a time into a viewport point, and the drag helper
// sends enter, move and, if wanted, drop to it. Plug-in drags also need the process-wide origin
// test replaced first, because a scripted event has no source widget.
QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/drops/") + name;
}

// Blocks until the program ends. A program that can't be started or that crashes gives a negative
// result, so a missing tool reads as false just like a failing one.
bool run(const QString& program, const QStringList& args) { return QProcess::execute(program, args) == 0; }

/** Sound fixtures made once: a.wav 2 s, b.flac 1.5 s, c.wv 1 s, d.ogg 1.25 s, notes.txt. */
void makeFixtures()
{
    static bool made = false;
    if (made)
        return;
    // Set before the work starts, so a call that fails half way is not repeated by later tests. A
    // failed ASSERT leaves this function only; the calling test goes on and meets the missing
    // files itself.
    made = true;
    QDir().mkpath(sandboxPath(QString()));
    const auto tone = [](const QString& name, double seconds) {
        // The -n stands for an empty input; the options after it belong to the output file, so
        // their order matters.
        QStringList args { "-n", "-r", "44100", "-c", "1" };
        // Vorbis has no sample size in bits, so the option is left out for .ogg.
        if (!name.endsWith(".ogg"))
            args << "-b" << "16";
        return run("sox", args + QStringList { sandboxPath(name), "synth", QString::number(seconds), "sine", "440",
                                               "vol", "0.5" });
    };
    ASSERT_TRUE(tone("a.wav", 2.0));
    ASSERT_TRUE(tone("b.wav", 1.5));
    // The -f here and the -y for wavpack below let the tools overwrite files left by an earlier
    // run.
    ASSERT_TRUE(run("flac", { "-s", "-f", "-o", sandboxPath("b.flac"), sandboxPath("b.wav") }));
    ASSERT_TRUE(tone("c.wav", 1.0));
    ASSERT_TRUE(run("wavpack", { "-q", "-y", sandboxPath("c.wav"), "-o", sandboxPath("c.wv") }));
    ASSERT_TRUE(tone("d.ogg", 1.25));
    QFile notes(sandboxPath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a sound\n");
    notes.close();
    // A FLAC stream under a .wav name, and an Ogg Vorbis stream inside a WAV file.
    QFile::remove(sandboxPath("flac-named.wav"));
    // QFile::copy refuses to replace an existing file, hence the removal just before.
    ASSERT_TRUE(QFile::copy(sandboxPath("b.flac"), sandboxPath("flac-named.wav")));
    QFile ogg(sandboxPath("d.ogg"));
    ASSERT_TRUE(ogg.open(QIODevice::ReadOnly));
    const QByteArray stream = ogg.readAll();
    // Writes the low byte first, as WAV headers need: le(44100, 4) gives the bytes 44 AC 00 00,
    // since 44100 is 0xAC44.
    const auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    // The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. The size field in the next statement
    // is taken from the array, so it follows if a field is added.
    QByteArray fmt = le(0x6771, 2) + le(1, 2) + le(44100, 4) + le(16000, 4) + le(1, 2) + le(0, 2);
    QByteArray body = QByteArray("WAVE") + "fmt " + le(quint32(fmt.size()), 4) + fmt + "data"
                      + le(quint32(stream.size()), 4) + stream;
    // RIFF chunks start at even offsets, so an odd stream gets one padding byte. It counts in the
    // RIFF size written below but not in the data chunk's own size, which is already set.
    if (stream.size() & 1)
        body.append('\0');
    QFile wav(sandboxPath("ogg-inside.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(QByteArray("RIFF") + le(quint32(body.size()), 4) + body);
}

// The caller owns the result. The names need not exist on disk: tests pass song.mid and
// keys.mvinst, which no fixture creates, to check what is decided by name alone.
QMimeData* filesMime(const QStringList& names, bool fromBin = false)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(sandboxPath(name)));
    mime->setUrls(urls);
    if (fromBin)
        mime->setData(timelinedrops::kBinAssetType, "1");
    return mime;
}

QMimeData* pluginMime(const QString& ref)
{
    auto* mime = new QMimeData;
    mime->setData(timelinedrops::kPluginType, ref.toUtf8());
    return mime;
}

// Empty steps leave the format out, which differs from passing "0", where the format is present
// with no steps in it.
QMimeData* patternMime(const QString& id, const QByteArray& steps)
{
    auto* mime = new QMimeData;
    mime->setData(timelinedrops::kPatternIdType, id.toUtf8());
    if (!steps.isEmpty())
        mime->setData(timelinedrops::kPatternStepsType, steps);
    return mime;
}

/** Scripted drags have no source; `inside` tells whether they count as started here. */
struct DragOrigin
{
    explicit DragOrigin(bool inside)
    {
        // The hook is one for the whole process, so two origins can't be in force together: the
        // later one replaces the earlier, and the end of either clears the hook instead of
        // bringing the former one back.
        timelinedrops::startedHereTest() = [inside](const QDropEvent*) { return inside; };
    }
    ~DragOrigin() { timelinedrops::startedHereTest() = nullptr; }
};

// A flag stays false if its event was never sent, so dropAccepted says nothing after a drag
// without a drop.
struct DragResult
{
    bool enterAccepted = false;
    bool moveAccepted = false;
    bool dropAccepted = false;
};

/** Enter, move and drop at a viewport position; the mime data is the caller's. */
DragResult dragAndDrop(QWidget* target, QMimeData* mime, QPointF pos, bool drop = true)
{
    DragResult r;
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    r.enterAccepted = enter.isAccepted();
    // Move and drop are sent even when the enter was refused, so each flag shows what the target
    // did with that event by itself.
    QDragMoveEvent move(pos.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    r.moveAccepted = move.isAccepted();
    if (drop) {
        QDropEvent event(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        r.dropAccepted = event.isAccepted();
    }
    return r;
}

// Stands in for the host's length lookup with a table keyed by bare file name. A name not in it
// gives 0, which the view takes as unknown length. The log keeps each request in order, so tests
// can also check how often the view asks.
struct DropHost : tltest::FakeHost
{
    QHash<QString, double> lengths;
    QStringList asked;
    double expectedClipSeconds(const QString& path) override
    {
        asked.append(QFileInfo(path).fileName());
        return lengths.value(QFileInfo(path).fileName(), 0.0);
    }
};

struct DropFixture
{
    // Declared before the view so that it is destroyed after it; the view holds a pointer to this
    // host.
    DropHost host;
    std::unique_ptr<TimelineView> view;

    DropFixture()
    {
        makeFixtures();
        view = std::make_unique<TimelineView>(static_cast<TimelineHost*>(&host), nullptr);
        // The host can learn of the view only now, as the view needs the host to be built.
        host.view = view.get();
        view->resize(800, 400);
        view->setTrackCount(4);
        // Gives the rows their tops and heights, which the point helpers below read.
        view->relayoutRows();
        view->setSnapEnabled(true);
        view->setSnapMode(1); // beats: 0.5 s at 120 BPM
        view->setZoomPercent(100.0);
        // With both scroll bars at 0, time 0 and the first row start at the edge of the view.
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
    }
    QWidget* port() const { return view->viewport(); }
    /** A viewport point inside a track's row at a time. */
    QPointF at(int track, double seconds) const
    {
        // The row is used unchecked, so the track must be one that has been laid out. The point
        // lies at half the row's height, well away from its neighbours.
        const TimelineRows::Row* row = view->trackRows.trackRow(track);
        const QPointF scene(seconds / view->secondsPerPixel(), row->top + row->height / 2.0);
        // Mapping to the viewport rounds to whole pixels, so the time can be off by a fraction of
        // a pixel. Snapping to beats takes that out again before the drop time is compared.
        return QPointF(view->mapFromScene(scene));
    }
    QPointF belowRows(double seconds) const
    {
        return QPointF(view->mapFromScene(QPointF(seconds / view->secondsPerPixel(), view->trackRows.totalHeight + 20)));
    }
};

} // namespace

TEST(TimelineDrops, FilesAreSortedByNameOnly)
{
    struct Case { const char* name; bool media, midi, instrument; };
    // Only the last suffix counts, in any letter case: "archive.wav.zip" is no sound, and a bare
    // "wav" has no suffix at all. Video files count as media here, though the audio test below
    // refuses them.
    const Case cases[] = {
        { "a.wav", true, false, false },     { "A.FLAC", true, false, false },  { "loop.ogg", true, false, false },
        { "x.wma", true, false, false },     { "c.wv", true, false, false },    { "clip.webm", true, false, false },
        { "film.MOV", true, false, false },  { "song.mid", false, true, false }, { "song.MIDI", false, true, false },
        { "keys.MvInst", false, false, true }, { "notes.txt", false, false, false }, { "wav", false, false, false },
        { "archive.wav.zip", false, false, false },
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(timelinedrops::isMediaFile(name), c.media) << c.name;
        EXPECT_EQ(media::isMidiFileName(name), c.midi) << c.name;
        EXPECT_EQ(timelinedrops::isInstrumentFile(name), c.instrument) << c.name;
    }
    EXPECT_FALSE(media::isAudioFile("clip.mp4")) << "video is not audio";
}

TEST(TimelineDrops, TheProbeMeasuresEachFormatFromItsHeaderAndOpensAnUnchangedFileOnce)
{
    makeFixtures();
    struct Case { const char* name; double seconds; };
    // The content decides, not the name: the FLAC stream under a .wav name still measures 1.5 s. A
    // text file and a missing file both give 0 instead of an error.
    const Case cases[] = {
        { "a.wav", 2.0 }, { "b.flac", 1.5 }, { "c.wv", 1.0 }, { "flac-named.wav", 1.5 }, { "ogg-inside.wav", 1.25 },
        { "notes.txt", 0.0 }, { "missing.wav", 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(media::probeDurationSeconds(sandboxPath(c.name)), c.seconds, 0.01) << c.name;

    // Read after the first pass, when each case has been measured once. The second pass must leave
    // the number as it is, including for the two names that gave 0.
    const int opens = media::probeFileOpens();
    for (const Case& c : cases)
        media::probeDurationSeconds(sandboxPath(c.name));
    EXPECT_EQ(media::probeFileOpens(), opens) << "unchanged files come from the cache";

    // A changed file is measured again.
    const QString path = sandboxPath("grow.wav");
    ASSERT_TRUE(run("sox", { "-n", "-r", "8000", "-c", "1", path, "synth", "1", "sine", "300" }));
    EXPECT_NEAR(media::probeDurationSeconds(path), 1.0, 0.01);
    // The new sound is three times as long, so the file's size changes too and the change shows
    // even if both writes fall within one tick of the file time.
    ASSERT_TRUE(run("sox", { "-n", "-r", "8000", "-c", "1", path, "synth", "3", "sine", "300" }));
    EXPECT_NEAR(media::probeDurationSeconds(path), 3.0, 0.01);
    // One open for each of the two measurements of the growing file; the cached cases in between
    // add none.
    EXPECT_EQ(media::probeFileOpens(), opens + 2);
}

TEST(TimelineDrops, TheExpectedLengthFollowsTheEditOrTheBinEntry)
{
    makeFixtures();
    morvellan::AssetState bin;
    // The base entry for a sound of 10 s. Its window of 4 s counts from the trim, so the trim is
    // not taken off again: 4 * 2 = 8 s.
    bin.trimStartSeconds = 1.0;
    bin.sourceWindowSeconds = 4.0;
    bin.timeStretchRatio = 2.0;
    morvellan::AssetState noWindow = bin;
    // Without a window the length is what the trim leaves, stretched: (10 - 1) * 2 = 18 s.
    noWindow.sourceWindowSeconds = 0.0;
    morvellan::AssetEditState edit;
    edit.present = true;
    // An edit that is present replaces the bin's values as a whole: 10 - 0.5 = 9.5 s at its own
    // ratio of 1, with neither the window nor the ratio of the bin applied.
    edit.trimStartSeconds = 0.5;
    edit.timeStretchRatio = 1.0;
    morvellan::AssetEditState fixedEdit = edit;
    fixedEdit.durationSeconds = 3.25;
    morvellan::AssetState trimmedAway = bin;
    // The trim lies beyond the 10 s of sound, so it is dropped and the window of 4 s with it; the
    // ratio still applies and gives 20 s.
    trimmedAway.trimStartSeconds = 12.0;
    morvellan::AssetState noRatio = bin;
    noRatio.timeStretchRatio = 0.0;

    struct Case { const char* what; double loaded; const morvellan::AssetEditState* edit;
                  const morvellan::AssetState* bin; double expected; };
    const Case cases[] = {
        { "window 4, trim 1, ratio 2", 10.0, nullptr, &bin, 8.0 },
        { "no window", 10.0, nullptr, &noWindow, 18.0 },
        { "plain file", 10.0, nullptr, nullptr, 10.0 },
        { "an edit wins over the bin", 10.0, &edit, &bin, 9.5 },
        { "an edit's own duration", 10.0, &fixedEdit, &bin, 3.25 },
        { "a trim past the end keeps the whole sound", 10.0, nullptr, &trimmedAway, 10.0 * 2.0 },
        { "a ratio of 0 reads 1", 10.0, nullptr, &noRatio, 4.0 },
    };
    const QString path = sandboxPath("a.wav");
    for (const Case& c : cases)
        EXPECT_NEAR(timelinedrops::expectedClipSeconds(path, c.loaded, c.edit, c.bin), c.expected, 1e-9) << c.what;
    // A loaded length of 0 means not known yet, so the file itself is measured.
    EXPECT_NEAR(timelinedrops::expectedClipSeconds(path, 0.0, nullptr, nullptr), 2.0, 0.01) << "probed";
    // A file that can't be measured gives 0 even though the bin entry has a window of 4 s, and an
    // empty path gives 0 even with a loaded length.
    EXPECT_EQ(timelinedrops::expectedClipSeconds(sandboxPath("notes.txt"), 0.0, nullptr, &bin), 0.0);
    EXPECT_EQ(timelinedrops::expectedClipSeconds(QString(), 10.0, nullptr, &bin), 0.0);
}

TEST(TimelineDrops, SeveralFilesLandOnOneLaneAThenEveryOneAndAQuarterSeconds)
{
    DropFixture f;
    QSignalSpy clips(f.view.get(), &TimelineView::clipPlaced);
    QSignalSpy midi(f.view.get(), &TimelineView::midiFileDropped);
    QSignalSpy plugins(f.view.get(), &TimelineView::pluginDroppedOnTrack);
    // The text file in second place takes no time slot. The four others start at 3.5, 4.75, 6.0
    // and 7.25 s, in the order of the list and whatever their kind.
    std::unique_ptr<QMimeData> mime(filesMime({ "a.wav", "notes.txt", "b.flac", "song.mid", "c.wv" }));
    const DragResult r = dragAndDrop(f.port(), mime.get(), f.at(2, 3.3));
    EXPECT_TRUE(r.enterAccepted);
    EXPECT_TRUE(r.dropAccepted);
    ASSERT_EQ(clips.size(), 3);
    ASSERT_EQ(midi.size(), 1);
    EXPECT_EQ(plugins.size(), 0);
    // Beats are 0.5 s apart and 3.3 s is nearest to 3.5 s. The later starts are added to this one
    // and not snapped themselves, as 4.75 s shows.
    const double t = f.view->snapSeconds(3.3);
    EXPECT_NEAR(t, 3.5, 1e-6) << "the first start is snapped";
    // The entries refer to the spies' own records, so they are good only until the next drop adds
    // to a spy.
    const struct { const QList<QVariant>& args; const char* name; double start; } expected[] = {
        { clips[0], "a.wav", t }, { clips[1], "b.flac", t + 1.25 }, { midi[0], "song.mid", t + 2.5 },
        { clips[2], "c.wv", t + 3.75 },
    };
    for (const auto& e : expected) {
        EXPECT_EQ(QFileInfo(e.args[0].toString()).fileName(), QString::fromLatin1(e.name));
        EXPECT_EQ(e.args[1].toInt(), 2) << e.name;
        EXPECT_NEAR(e.args[2].toDouble(), e.start, 1e-9) << e.name;
    }
    EXPECT_TRUE(clips[0][3].toBool()) << "a file from the computer";

    // The same file with the bin's mark differs in the fourth argument alone, which tells a
    // receiver whether the sound is new to the project.
    std::unique_ptr<QMimeData> fromBin(filesMime({ "a.wav" }, true));
    dragAndDrop(f.port(), fromBin.get(), f.at(1, 0.0));
    ASSERT_EQ(clips.size(), 4);
    EXPECT_FALSE(clips[3][3].toBool()) << "a sound out of the bin";

    std::unique_ptr<QMimeData> text(filesMime({ "notes.txt" }));
    const DragResult refused = dragAndDrop(f.port(), text.get(), f.at(1, 0.0));
    EXPECT_FALSE(refused.enterAccepted);
    EXPECT_FALSE(refused.dropAccepted);
    EXPECT_EQ(clips.size(), 4);
}

TEST(TimelineDrops, AnInstrumentFileLoadsOnTheTrackUnderTheCursorAndEndsTheDrop)
{
    DropFixture f;
    // The drop aims at a VCA track on purpose: an instrument stays on it, while sounds move on to
    // track 2.
    f.view->setTrackKind(1, TimelineView::Vca);
    struct Case { QStringList files; int clips; const char* what; };
    // Files are handled in order up to the instrument. In the second case two sounds are placed
    // before it and c.wv after it is left out, so two clips come from three sounds.
    const Case cases[] = {
        { { "keys.mvinst", "a.wav", "b.flac" }, 0, "first" },
        { { "a.wav", "b.flac", "KEYS.MVINST", "c.wv" }, 2, "after two sounds" },
    };
    for (const Case& c : cases) {
        QSignalSpy clips(f.view.get(), &TimelineView::clipPlaced);
        QSignalSpy plugins(f.view.get(), &TimelineView::pluginDroppedOnTrack);
        std::unique_ptr<QMimeData> mime(filesMime(c.files));
        EXPECT_TRUE(dragAndDrop(f.port(), mime.get(), f.at(1, 1.0)).dropAccepted) << c.what;
        ASSERT_EQ(plugins.size(), 1) << c.what;
        EXPECT_EQ(plugins[0][0].toInt(), 1) << "the track itself, VCA or not: " << c.what;
        EXPECT_TRUE(plugins[0][1].toString().endsWith(".mvinst", Qt::CaseInsensitive));
        EXPECT_EQ(clips.size(), c.clips) << c.what;
        for (const auto& args : clips)
            EXPECT_EQ(args[1].toInt(), 2) << "sounds pass the VCA lane on";
    }
}

TEST(TimelineDrops, FilesStepOverLanesThatTakeNoClipsWhilePluginsStay)
{
    DropFixture f;
    f.view->setTrackCount(6);
    f.view->relayoutRows();
    struct Case { QList<int> kinds; int cursorTrack; int fileLane; const char* what; };
    // Kind 0 takes clips; kinds 1, 2 and 4 do not. The search goes forward first and turns back if
    // nothing after the cursor fits, as in the second case, where tracks 4 and 5 are both unfit
    // and track 3 gets the file.
    const Case cases[] = {
        { { 0, 2, 0, 0, 0, 0 }, 1, 2, "a VCA passes to the next track" },
        { { 0, 0, 0, 0, 1, 4 }, 4, 3, "nothing shown after: the nearest before" },
        { { 0, 0, 0, 2, 2, 0 }, 3, 5, "past two VCAs to the next track" },
        { { 2, 2, 2, 2, 2, 2 }, 3, 3, "none takes clips: the lane stays" },
        { { 0, 0, 0, 0, 0, 0 }, 5, 5, "an ordinary track" },
    };
    for (const Case& c : cases) {
        // Sets the kind of all six tracks, so nothing is left over from the case before.
        for (int t = 0; t < c.kinds.size(); ++t)
            f.view->setTrackKind(t, c.kinds[t]);
        QSignalSpy clips(f.view.get(), &TimelineView::clipPlaced);
        std::unique_ptr<QMimeData> mime(filesMime({ "a.wav" }));
        dragAndDrop(f.port(), mime.get(), f.at(c.cursorTrack, 1.0));
        ASSERT_EQ(clips.size(), 1) << c.what;
        EXPECT_EQ(clips[0][1].toInt(), c.fileLane) << c.what;

        // Needed for the plug-in part only, and gone at the end of each round, so the file drop of
        // the next case runs without it.
        DragOrigin inside(true);
        QSignalSpy plugins(f.view.get(), &TimelineView::pluginDroppedOnTrack);
        std::unique_ptr<QMimeData> plugin(pluginMime("/usr/lib/vst3/Synth.vst3\nvst3:0A1B"));
        EXPECT_TRUE(dragAndDrop(f.port(), plugin.get(), f.at(c.cursorTrack, 1.0)).dropAccepted);
        ASSERT_EQ(plugins.size(), 1) << c.what;
        EXPECT_EQ(plugins[0][0].toInt(), c.cursorTrack) << c.what;
        // The reference holds a line break between path and id and must arrive unchanged.
        EXPECT_EQ(plugins[0][1].toString(), "/usr/lib/vst3/Synth.vst3\nvst3:0A1B");
    }
}

TEST(TimelineDrops, ThePlainRowsDecideDropsAboveBelowAndInClosedFolders)
{
    TimelineView view;
    view.setTrackCount(5);
    view.tree.setTrackCount(5);
    // Track 3 is a folder holding track 4; closed, track 4's row is hidden.
    view.setTrackKind(3, TimelineView::Folder);
    ASSERT_TRUE(view.moveTrackIntoFolder(4, 3));
    view.setFolderCollapsed(3, true);
    const TimelineRows& rows = view.trackRows;
    ASSERT_TRUE(rows.trackRow(4) && rows.trackRow(4)->hidden);
    // Asks the row layout directly, with no drag events, so points outside the rows can be tried
    // without a viewport.
    const auto lane = [&](double y) { return rows.laneForDropAtY(y, view.tree.kinds); };
    EXPECT_EQ(rows.firstPlainTrack(), 0);
    EXPECT_EQ(lane(-50), 0) << "above the rows: the first track";
    // The last row on show is the closed folder 3, which takes no clips. Its hidden child 4 is no
    // candidate either, so the search goes back to track 2.
    EXPECT_EQ(lane(rows.totalHeight + 100), 2) << "below: the last plain track, stepping off the folder";
    EXPECT_EQ(lane(rows.trackRow(3)->top + 5), 2) << "a folder takes no clips and nothing shown follows";
    EXPECT_EQ(lane(rows.trackRow(1)->top + 5), 1);
}

TEST(TimelineDrops, PluginDragsFromOtherApplicationsAreIgnored)
{
    DropFixture f;
    TrackHeaderWidget header(QStringLiteral("Bass"), 2);
    QSignalSpy timeline(f.view.get(), &TimelineView::pluginDroppedOnTrack);
    QSignalSpy onHeader(&header, &TrackHeaderWidget::pluginDropped);
    std::unique_ptr<QMimeData> mime(pluginMime("/tmp/evil.so"));
    {
        // The block ends the replaced origin test before the next part, which relies on there
        // being none.
        DragOrigin outside(false);
        const DragResult r = dragAndDrop(f.port(), mime.get(), f.at(1, 1.0));
        EXPECT_FALSE(r.enterAccepted);
        EXPECT_FALSE(r.moveAccepted);
        EXPECT_FALSE(r.dropAccepted);
        // A refused drag must not leave a lane marked either; -1 means that no track is the
        // target.
        EXPECT_EQ(f.view->dropTargetTrack(), -1);
        const DragResult h = dragAndDrop(&header, mime.get(), QPointF(20, 20));
        EXPECT_FALSE(h.enterAccepted);
        EXPECT_FALSE(h.dropAccepted);
    }
    EXPECT_EQ(timeline.size(), 0);
    EXPECT_EQ(onHeader.size(), 0);
    {
        // Without a replaced test a scripted drag has no source, so it counts as from outside.
        EXPECT_FALSE(dragAndDrop(f.port(), mime.get(), f.at(1, 1.0)).dropAccepted);
        EXPECT_EQ(timeline.size(), 0);
    }
    // The very same data is taken once the drag counts as started here, so the refusals above come
    // from the origin and not from the content.
    DragOrigin inside(true);
    EXPECT_TRUE(dragAndDrop(&header, mime.get(), QPointF(20, 20)).dropAccepted);
    ASSERT_EQ(onHeader.size(), 1);
    EXPECT_EQ(onHeader[0][0].toInt(), 2);
    EXPECT_EQ(onHeader[0][1].toString(), "/tmp/evil.so");
}

TEST(TimelineDrops, AHeaderTakesSoundsAndInstrumentsButRefusesMidi)
{
    makeFixtures();
    TrackHeaderWidget header(QStringLiteral("Keys"), 3);
    header.resize(220, 72);
    QSignalSpy samples(&header, &TrackHeaderWidget::sampleDropped);
    struct Case { QStringList files; const char* taken; };
    // A header takes one file, the first it can use in list order: b.flac wins over a.wav behind
    // it, and song.mid is passed over for the instrument that follows. Without a usable file the
    // enter event is already refused.
    const Case cases[] = {
        { { "song.mid" }, nullptr },
        { { "notes.txt", "song.mid" }, nullptr },
        { { "song.mid", "keys.mvinst" }, "keys.mvinst" },
        { { "notes.txt", "b.flac", "a.wav" }, "b.flac" },
        { { "clip.webm" }, "clip.webm" },
    };
    for (const Case& c : cases) {
        // One spy serves all the cases, so it is emptied to keep the counts apart.
        samples.clear();
        std::unique_ptr<QMimeData> mime(filesMime(c.files));
        const DragResult r = dragAndDrop(&header, mime.get(), QPointF(30, 30));
        EXPECT_EQ(r.enterAccepted, c.taken != nullptr) << c.files.join(',').toStdString();
        EXPECT_EQ(r.dropAccepted, c.taken != nullptr) << c.files.join(',').toStdString();
        if (!c.taken) {
            EXPECT_EQ(samples.size(), 0);
            continue;
        }
        ASSERT_EQ(samples.size(), 1);
        EXPECT_EQ(samples[0][0].toInt(), 3);
        EXPECT_EQ(QFileInfo(samples[0][1].toString()).fileName(), QString::fromLatin1(c.taken));
    }
}

TEST(TimelineDrops, TheDropBoxIsSizedLikeTheClipToCome)
{
    DropFixture f;
    // Deliberately not the real 2 s of the file, so a box of 8 s proves that the length came from
    // the host.
    f.host.lengths.insert("a.wav", 8.0);
    const double g = f.view->secondsPerPixel();
    const TimelineRows::Row* row = f.view->trackRows.trackRow(1);
    struct Case { QMimeData* mime; double boxSeconds; bool inside; const char* what; };
    // The table holds bare pointers; each is taken over by a unique_ptr in its own round of the
    // loop. The pattern's 2 s come from four steps to a beat: 16 steps are 4 beats of 0.5 s.
    Case cases[] = {
        { filesMime({ "a.wav" }), 8.0, false, "the host's expected length" },
        { filesMime({ "b.flac" }), 0.0, false, "unknown length: the whole lane" },
        { patternMime("pat-1", "16"), 2.0, false, "16 steps at 120 BPM" },
        { patternMime("pat-1", "0"), 0.0, false, "no steps" },
        { pluginMime("/usr/lib/lv2/x.so"), 0.0, true, "a plug-in marks the lane" },
    };
    for (Case& c : cases) {
        std::unique_ptr<QMimeData> owned(c.mime);
        DragOrigin origin(c.inside);
        // Stops short of the drop, so the highlight is still there to be read.
        dragAndDrop(f.port(), c.mime, f.at(1, 1.0), false);
        ASSERT_EQ(f.view->dropTargetTrack(), 1) << c.what;
        const QRectF box = f.view->dropTargetRect();
        EXPECT_EQ(box.top(), row->top) << c.what;
        EXPECT_EQ(box.height(), row->height) << c.what;
        // A known length puts the box at the 1 s mark with the clip's width. Otherwise it starts
        // at 0 and spans the whole scene, marking the lane without promising a length.
        if (c.boxSeconds > 0) {
            EXPECT_NEAR(box.left(), 1.0 / g, 1e-6) << c.what;
            EXPECT_NEAR(box.width(), c.boxSeconds / g, 1e-6) << c.what;
        } else {
            EXPECT_EQ(box.left(), 0.0) << c.what;
            EXPECT_EQ(box.width(), f.view->scene()->sceneRect().width()) << c.what;
        }
        QDragLeaveEvent leave;
        // Leaving must clear the target, the highlight and the remembered length together, or the
        // next case would start with the state of this one.
        QApplication::sendEvent(f.port(), &leave);
        EXPECT_EQ(f.view->dropTargetTrack(), -1) << c.what;
        EXPECT_FALSE(f.view->dropRectShown());
        EXPECT_EQ(f.view->dragGhostSeconds(), 0.0);
    }
    // Each drag sends an enter and a move, yet each file is asked for once, so the length is kept
    // for the rest of the drag.
    EXPECT_EQ(f.host.asked, QStringList({ "a.wav", "b.flac" })) << "only media files are measured";
}

TEST(TimelineDrops, TheHighlightGlidesToEachNewTargetAndStops)
{
    DropFixture f;
    f.host.lengths.insert("a.wav", 2.0);
    std::unique_ptr<QMimeData> mime(filesMime({ "a.wav" }));
    QDragEnterEvent enter(f.at(0, 1.0).toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.port(), &enter);
    EXPECT_TRUE(f.view->mediaDragActive());
    const auto move = [&](QPointF pos) {
        QDragMoveEvent event(pos.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.port(), &event);
    };
    move(f.at(0, 1.0));
    EXPECT_TRUE(f.view->dropRectShown());
    EXPECT_EQ(f.view->shownDropRect(), f.view->dropTargetRect()) << "the first target is shown at once";
    EXPECT_FALSE(f.view->dropGlideRunning());

    move(f.at(2, 4.0));
    const QRectF from = f.view->shownDropRect();
    const QRectF to = f.view->dropTargetRect();
    ASSERT_NE(from, to);
    EXPECT_TRUE(f.view->dropGlideRunning());
    // The glide goes by elapsed time, so some time has to pass before a step moves anything. Steps
    // are called by hand because no event loop runs here to drive them.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.view->stepDropGlide();
    const QRectF mid = f.view->shownDropRect();
    EXPECT_GT(mid.top(), from.top());
    EXPECT_LT(mid.top(), to.top()) << "part of the way";
    // The limit of 400 steps of at least 5 ms gives the glide about 2 s or more to finish and
    // keeps a glide that never ends from hanging the test.
    for (int i = 0; i < 400 && f.view->dropGlideRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        f.view->stepDropGlide();
    }
    EXPECT_FALSE(f.view->dropGlideRunning());
    // Compared exactly: the last step has to set the target itself and not just come close to it.
    EXPECT_EQ(f.view->shownDropRect(), to);

    // With panel animation off the highlight jumps.
    const bool animate = uiprefs::current().animatePanels;
    // The preference is shared by the process, so it is put back below. The checks in between are
    // of the kind that goes on after a failure, so that line is reached.
    uiprefs::current().animatePanels = false;
    move(f.at(1, 0.0));
    f.view->stepDropGlide();
    EXPECT_EQ(f.view->shownDropRect(), f.view->dropTargetRect());
    EXPECT_FALSE(f.view->dropGlideRunning());
    uiprefs::current().animatePanels = animate;

    QDropEvent drop(f.at(1, 0.0), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.port(), &drop);
    EXPECT_FALSE(f.view->mediaDragActive());
    EXPECT_EQ(f.view->dropTargetTrack(), -1);
}

TEST(TimelineDrops, TheEmptyHintHidesWhileASoundIsDragged)
{
    DropFixture f;
    f.view->show();
    QApplication::processEvents();
    ASSERT_TRUE(f.view->dropHintShown());
    std::unique_ptr<QMimeData> mime(filesMime({ "a.wav" }));
    // Enter and move without a drop keep the drag hovering, which is the state under test. No clip
    // is placed, so the hint can return after the leave.
    dragAndDrop(f.port(), mime.get(), f.at(1, 1.0), false);
    EXPECT_FALSE(f.view->dropHintShown());
    QDragLeaveEvent leave;
    QApplication::sendEvent(f.port(), &leave);
    EXPECT_TRUE(f.view->dropHintShown());

    std::unique_ptr<QMimeData> pattern(patternMime("p", "16"));
    dragAndDrop(f.port(), pattern.get(), f.at(1, 1.0), false);
    EXPECT_TRUE(f.view->dropHintShown()) << "a pattern drag keeps the hint";
}

TEST(TimelineDrops, BelowTheRowsTheZoneMakesANewTrackElseTheLastTrackTakesIt)
{
    DropFixture f;
    // Taller than the fixture's default, to give the point below the last row more room.
    f.view->resize(800, 600);
    QSignalSpy clips(f.view.get(), &TimelineView::clipPlaced);
    std::unique_ptr<QMimeData> mime(filesMime({ "a.wav" }));
    dragAndDrop(f.port(), mime.get(), f.belowRows(1.0));
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips[0][1].toInt(), 3) << "no zone: the last track";

    QList<double> asked;
    int answer = -1;
    // The function reads the answer by reference, so changing the variable later changes what the
    // zone replies. A reply of -1 refuses the new track.
    f.view->setNewTrackDropZone(QStringLiteral("Drop a loop or an audio, MIDI or video file"), [&](double y) {
        asked.append(y);
        return answer;
    });
    QDragEnterEvent enter(f.belowRows(1.0).toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.port(), &enter);
    QDragMoveEvent move(f.belowRows(1.0).toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.port(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_TRUE(f.view->newTrackZoneHot());
    EXPECT_EQ(f.view->dropTargetTrack(), -1) << "the zone has no lane highlight";
    // Moving back onto a row has to cool the zone, though the drag is still going on.
    QDragMoveEvent back(f.at(0, 1.0).toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.port(), &back);
    EXPECT_FALSE(f.view->newTrackZoneHot());

    dragAndDrop(f.port(), mime.get(), f.belowRows(1.0));
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips[1][1].toInt(), 3) << "a refused new track leaves the lane under the cursor";
    // One call in all: the hovering above asked nothing, so a track is made on a real drop and not
    // while the pointer passes by.
    ASSERT_EQ(asked.size(), 1);
    // The function gets the bottom edge of the rows, not the cursor's height, which is 20 units
    // lower.
    EXPECT_EQ(asked[0], double(f.view->trackRows.totalHeight));

    // Now the reply names a real track, the fifth, with index 4, and the sound must go there.
    answer = f.host.addTrack();
    ASSERT_EQ(answer, 4);
    dragAndDrop(f.port(), mime.get(), f.belowRows(1.0));
    ASSERT_EQ(clips.size(), 3);
    EXPECT_EQ(clips[2][1].toInt(), 4);
    EXPECT_FALSE(f.view->newTrackZoneHot());
}

TEST(TimelineDrops, BelowTheRowsTheEmptyHintsFunctionPicksTheTrack)
{
    DropFixture f;
    f.view->resize(800, 600);
    QSignalSpy clips(f.view.get(), &TimelineView::clipPlaced);
    std::unique_ptr<QMimeData> mime(filesMime({ "a.wav" }));
    int asked = 0;
    struct Case { QString text; int answer; int track; };
    // A valid reply picks the track, -1 falls back to the last track, index 3, and an empty text
    // switches the function off, so its reply of 2 has no effect.
    for (const Case& c : { Case { QStringLiteral("Drop a loop or an audio, MIDI or video file"), 1, 1 },
                           Case { QStringLiteral("Drop a loop or an audio, MIDI or video file"), -1, 3 },
                           Case { QString(), 2, 3 } }) {
        f.view->setEmptyDropHint(c.text, [&asked, a = c.answer] { ++asked; return a; });
        dragAndDrop(f.port(), mime.get(), f.belowRows(1.0));
        ASSERT_FALSE(clips.isEmpty());
        // Takes the record out of the spy, so the next round sees its own drop alone.
        EXPECT_EQ(clips.takeLast()[1].toInt(), c.track) << c.answer;
    }
    EXPECT_EQ(asked, 2) << "without a hint text the function is not asked";
    // Onto a row the row decides.
    f.view->setEmptyDropHint(QStringLiteral("Drop a loop or an audio, MIDI or video file"), [&asked] { ++asked; return 1; });
    dragAndDrop(f.port(), mime.get(), f.at(0, 1.0));
    EXPECT_EQ(clips.takeLast()[1].toInt(), 0);
    EXPECT_EQ(asked, 2);
}

TEST(TimelineDrops, ADroppedSoundBecomesAClipThatUndoAndRedoTakeAndGiveBack)
{
    DropFixture f;
    // Plays the part of the application: the view only announces a placement, and the receiver
    // makes the clip.
    QObject::connect(f.view.get(), &TimelineView::clipPlaced, f.view.get(),
                     [&](const QString& path, int track, double start, bool) {
                         morvellan::ClipData clip;
                         clip.kind = QStringLiteral("audio");
                         clip.filePath = path;
                         clip.trackIndex = track;
                         clip.timelinePositionSeconds = start;
                         clip.clipLengthSeconds = media::probeDurationSeconds(path);
                         ClipItem* item = f.view->createClipFromData(clip, false);
                         ASSERT_NE(item, nullptr);
                         // The clip is already in the view when the command is pushed, and pushing
                         // runs the command once. The comparison below shows that no second clip
                         // comes of it. Each sound has its own command, so one undo takes back one
                         // sound.
                         f.host.stack.push(new AddClipCommand(f.view.get(), *item->clip));
                     });
    std::unique_ptr<QMimeData> mime(filesMime({ "a.wav", "b.flac" }));
    dragAndDrop(f.port(), mime.get(), f.at(2, 2.0));
    const auto placed = [&] {
        QList<std::pair<QString, double>> out;
        for (ClipItem* item : f.view->clipItems())
            out.append({ QFileInfo(item->clip->filePath).fileName(), item->clip->timelinePositionSeconds });
        // Sorted by name and start, so the comparison doesn't depend on the order in which the
        // view lists its clips.
        std::sort(out.begin(), out.end());
        return out;
    };
    // The second start is 2.0 + 1.25 = 3.25 s, the fixed step between files, though a.wav itself
    // lasts 2 s.
    const QList<std::pair<QString, double>> both { { "a.wav", 2.0 }, { "b.flac", 3.25 } };
    EXPECT_EQ(placed(), both);
    EXPECT_FALSE(f.view->dropHintShown());
    f.host.stack.undo();
    EXPECT_EQ(placed(), (QList<std::pair<QString, double>> { { "a.wav", 2.0 } }));
    f.host.stack.undo();
    EXPECT_TRUE(placed().isEmpty());
    f.host.stack.redo();
    f.host.stack.redo();
    EXPECT_EQ(placed(), both);
    // The track has to survive undo and redo as well, which the list of names and starts would not
    // show.
    for (ClipItem* item : f.view->clipItems())
        EXPECT_EQ(item->clip->trackIndex, 2);
}

TEST(TimelineDropShots, TheDropBoxAndTheNewTrackZone)
{
    DropFixture f;
    f.view->resize(720, 420);
    f.host.lengths.insert("a.wav", 6.0);
    f.view->setNewTrackDropZone(QStringLiteral("Drop a loop or an audio, MIDI or video file"), [](double) { return -1; });
    f.view->show();
    QApplication::processEvents();
    std::unique_ptr<QMimeData> mime(filesMime({ "a.wav" }));
    // Left hovering, so the box from 2 s to 8 s is still drawn when the picture is taken.
    dragAndDrop(f.port(), mime.get(), f.at(1, 2.0), false);
    f.view->viewport()->repaint();
    const QImage img = f.view->grab().toImage();
    const QString suffix = qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX");
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(img.save(QString(MORVELLAN_ARTEFACTS_DIR) + "/drop-target" + suffix + ".png"));
    // The box's top edge is drawn in the accent colour across the clip's span only.
    const QRect box = f.view->mapFromScene(f.view->dropTargetRect()).boundingRect();
    // The picture is in device pixels while the box is in view units. With a ratio of 2, a box
    // starting at 100 is probed at (100 + 20) * 2 = 240.
    const double ratio = img.devicePixelRatio();
    // Both probes lie on the same line, half a unit below the box's top: one 20 units inside its
    // left end, the other 20 units past its right end. A highlight running over the whole lane
    // would give them the same colour.
    const QColor inside = img.pixelColor(QPoint(int((box.left() + 20) * ratio), int((box.top() + 0.5) * ratio)));
    const QColor outside = img.pixelColor(QPoint(int((box.right() + 20) * ratio), int((box.top() + 0.5) * ratio)));
    EXPECT_NE(inside, outside);
}
