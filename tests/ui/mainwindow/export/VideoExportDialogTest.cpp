/*
 * Checks how the export dialog adapts to the kind of export it is opened for and to the song it is
 * given: which rows it shows, which depths and rates it offers, what its summary says and whether
 * the export button is enabled. The dialog tests build an ExportContext with songContext, change
 * it where a case needs it, and call named, because the button stays off without a file name and a
 * folder. They then set the dialog's controls directly and read its state back; no export is
 * started. The last test uses a real TimelineView to check the video flag and plan function taken
 * from it.
 */
#include "ui/mainwindow/export/ExportDialog.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/video/VideoExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using exportui::ExportContext;
using exportui::detail::ExportDialog;
using exportui::detail::formatDuration;

namespace {

ExportContext songContext(bool video)
{
    ExportContext c;
    c.songSeconds = 125.0;
    c.stemChannels = 3;
    c.hasVideo = video;
    c.patterns = QStringList { "Drums", "Bass" };
    c.patternSeconds = [](const QString& name) { return name == "Drums" ? 8.0 : 4.0; };
    // The planner is set even when the song has no video, so in that case the missing clip, and
    // not a missing planner, is what keeps the button off.
    c.videoPlanSource = [](videoexport::Plan&, double) {};
    return c;
}

void named(ExportDialog& d)
{
    d.fileName->setText("Song");
    d.folder->setText("/tmp/out");
}

// QComboBox has no call that tells whether one entry is enabled, so the answer comes from the item
// model it uses by default. The index must be that of an existing entry; the -1 that findData
// returns for an unknown value has no item.
bool itemOn(QComboBox* combo, int index)
{
    return qobject_cast<QStandardItemModel*>(combo->model())->item(index)->isEnabled();
}

// Saves a picture of the dialog at a fixed width and the height its visible content asks for. The
// dialog stays shown afterwards, and the height check in the video test relies on that.
void shot(ExportDialog& d, const QString& name)
{
    d.resize(560, d.sizeHint().height());
    d.show();
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(d.grab().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name));
}

} // namespace

TEST(ExportDialogRefresh, DurationsRoundToWholeSeconds)
{
    // Rounding comes before the split into minutes and seconds: 59.6 becomes 60 and carries over
    // to 1:00. Minutes do not turn into hours: 7384.2 becomes 7384 = 123 x 60 + 4, so 123:04.
    const struct {
        double seconds;
        const char* text;
    } cases[] = { { 59.6, "1:00" }, { 125.0, "2:05" }, { 0.0, "0:00" }, { 0.49, "0:00" }, { 9.5, "0:10" },
                  { 3600.0, "60:00" }, { 7384.2, "123:04" } };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(ExportDialogRefresh, VideoSummariesAndTheExportButton)
{
    ExportDialog withVideo(songContext(true), ExportDialog::Video);
    // The tail counts towards the length: 125 + 2 = 127 s, shown as 2:07.
    withVideo.tail->setValue(2.0);
    named(withVideo);
    EXPECT_EQ(withVideo.summary->text().toStdString(),
              "2:07  -  MP4 video (H.264 picture, AAC sound)\nThe picture is what the arrangement's video panel "
              "shows: each piece of a video at its own frame, gaps fading to black.");
    EXPECT_TRUE(withVideo.exportButton->isEnabled());
    // The controls are of different widget types, and a braced list in a loop needs one common
    // type, hence the casts.
    for (QWidget* hidden : { static_cast<QWidget*>(withVideo.what), static_cast<QWidget*>(withVideo.pattern),
                             static_cast<QWidget*>(withVideo.repeats), static_cast<QWidget*>(withVideo.fileType),
                             static_cast<QWidget*>(withVideo.bitDepth), static_cast<QWidget*>(withVideo.sampleRate),
                             static_cast<QWidget*>(withVideo.bitrate), static_cast<QWidget*>(withVideo.dither) })
        EXPECT_FALSE(withVideo.rowShown(hidden));
    EXPECT_TRUE(withVideo.rowShown(withVideo.tail));
    shot(withVideo, "export-dialog-video.png");
    // Typing into the shown dialog keeps its size: no hidden row shows for a moment.
    const int height = withVideo.height();
    withVideo.fileName->setText("My song");
    QCoreApplication::processEvents();
    EXPECT_EQ(withVideo.height(), height);
    // A name made only of spaces counts as no name.
    withVideo.fileName->setText("   ");
    EXPECT_FALSE(withVideo.exportButton->isEnabled());

    // Song, file name and folder are all in order here, so the missing planner alone turns the
    // button off.
    ExportContext noPlanner = songContext(true);
    noPlanner.videoPlanSource = nullptr;
    ExportDialog planless(noPlanner, ExportDialog::Video);
    named(planless);
    EXPECT_FALSE(planless.exportButton->isEnabled());

    ExportDialog without(songContext(false), ExportDialog::Video);
    named(without);
    EXPECT_EQ(without.summary->text().toStdString(),
              "This song has no video clip yet. Drag a video file (MP4, MOV) onto a track first.");
    EXPECT_FALSE(without.exportButton->isEnabled());
    EXPECT_TRUE(without.rowShown(without.tail));
    shot(without, "export-dialog-no-video.png");
}

TEST(ExportDialogRefresh, FormatsSwitchDepthAndRate)
{
    ExportDialog d(songContext(false), ExportDialog::AudioFile);
    // A fixed engine rate makes the summary predictable. At 48000 it has no line about resampling;
    // the 44100 chosen for M4A further down brings that line in.
    d.engineRate = [] { return 48000; };
    named(d);
    // This rate is chosen before the switch to MP3, which does not offer it. The selection then
    // has to move to a rate that MP3 allows.
    d.sampleRate->setCurrentIndex(d.sampleRate->findData(192000));
    d.fileType->setCurrentIndex(d.fileType->findData(3)); // MP3
    EXPECT_EQ(d.sampleRate->currentData().toInt(), 48000);
    EXPECT_TRUE(d.rowShown(d.bitrate));
    EXPECT_FALSE(d.rowShown(d.bitDepth));
    EXPECT_FALSE(d.rowShown(d.dither));
    EXPECT_TRUE(itemOn(d.sampleRate, d.sampleRate->findData(32000)));
    EXPECT_FALSE(itemOn(d.sampleRate, d.sampleRate->findData(96000)));
    EXPECT_EQ(d.summary->text().toStdString(), "2:05  -  MP3");
    EXPECT_TRUE(d.exportButton->isEnabled());
    shot(d, "export-dialog-mp3.png");

    d.fileType->setCurrentIndex(d.fileType->findData(0)); // WAV
    // Chosen while WAV still offers it. FLAC disables this entry, so the depth has to drop to
    // 24-bit.
    d.bitDepth->setCurrentIndex(2);                       // 32-bit float
    d.fileType->setCurrentIndex(d.fileType->findData(2)); // FLAC
    EXPECT_EQ(d.bitDepth->currentText(), "24-bit");
    EXPECT_FALSE(itemOn(d.bitDepth, 2));
    EXPECT_TRUE(itemOn(d.sampleRate, d.sampleRate->findData(192000)));
    EXPECT_FALSE(itemOn(d.sampleRate, d.sampleRate->findData(32000)));

    d.fileType->setCurrentIndex(d.fileType->findData(4)); // M4A: only 44.1 and 48 kHz
    d.sampleRate->setCurrentIndex(d.sampleRate->findData(44100));
    EXPECT_FALSE(itemOn(d.sampleRate, d.sampleRate->findData(32000)));
    EXPECT_EQ(d.summary->text().toStdString(),
              "2:05  -  M4A (AAC)\nThe engine is running at 48.0 kHz, so the render will be resampled to 44.1 kHz "
              "on the way out.");

    d.fileType->setCurrentIndex(d.fileType->findData(0));
    d.bitDepth->setCurrentIndex(0); // 16-bit shows the dither box
    EXPECT_TRUE(d.rowShown(d.dither));
    EXPECT_TRUE(d.dither->isEnabled());
}

TEST(ExportDialogRefresh, ScopesStemsMidiAndProjects)
{
    ExportDialog d(songContext(false), ExportDialog::AudioFile);
    d.engineRate = [] { return 48000; };
    named(d);
    d.what->setCurrentIndex(1); // one pattern: 8 s x 2 repeats
    d.repeats->setValue(2);
    EXPECT_TRUE(d.rowShown(d.pattern));
    EXPECT_TRUE(d.rowShown(d.repeats));
    // The 8 s belong to Drums, the first pattern in the list, which is selected without being set
    // here.
    EXPECT_EQ(d.summary->text().toStdString(), "0:16  -  WAV");

    ExportContext empty = songContext(false);
    empty.patterns.clear();
    ExportDialog noPatterns(empty, ExportDialog::AudioFile);
    named(noPatterns);
    noPatterns.what->setCurrentIndex(1);
    EXPECT_FALSE(noPatterns.exportButton->isEnabled());
    EXPECT_FALSE(noPatterns.pattern->isEnabled());

    // The three files in the summary come from the context's three stem channels.
    ExportDialog stems(songContext(false), ExportDialog::Stems);
    stems.engineRate = [] { return 48000; };
    named(stems);
    EXPECT_FALSE(stems.rowShown(stems.what));
    EXPECT_EQ(stems.summary->text().toStdString(),
              "2:05  -  WAV  -  3 files\nEach channel is rendered on its own pass with that channel soloed, so a "
              "sidechain keyed from another channel will not duck in the stems.");
    EXPECT_TRUE(stems.exportButton->isEnabled());
    stems.folder->setText("");
    EXPECT_FALSE(stems.exportButton->isEnabled());

    ExportDialog midi(songContext(false), ExportDialog::Midi);
    named(midi);
    EXPECT_FALSE(midi.rowShown(midi.fileType));
    EXPECT_FALSE(midi.rowShown(midi.tail));
    midi.what->setCurrentIndex(1);
    EXPECT_TRUE(midi.rowShown(midi.instrument));
    EXPECT_FALSE(midi.rowShown(midi.repeats));
    // The text is compared with what the dialog itself returns for scope 1, so the test checks the
    // choice of text and leaves its wording free.
    EXPECT_EQ(midi.summary->text(), midi.midiScopeText(1));
    EXPECT_TRUE(midi.exportButton->isEnabled());

    const struct {
        int destination;
        const char* text;
    } projects[] = {
        { 2, "Your sounds go in a folder beside the .flp. FL Studio is a trademark of Image-Line Software." },
        { 6, "Your sounds go in a folder beside the .rpp. REAPER is a trademark of Cockos." },
        { 7, "Your sounds go in a folder beside the .als. Ableton and Ableton Live are trademarks of Ableton AG." },
        { 3, "Your sounds go inside the file." },
    };
    // The two dialogs of a round differ only in projectExport, so the button's state depends on
    // whether a project writer is there.
    for (const auto& p : projects) {
        ExportDialog without(songContext(false), p.destination);
        named(without);
        EXPECT_EQ(without.summary->text().toStdString(), p.text);
        EXPECT_FALSE(without.exportButton->isEnabled()) << p.destination; // no project writer
        ExportContext writer = songContext(false);
        writer.projectExport = [](int, const QString&) { return true; };
        ExportDialog with(writer, p.destination);
        named(with);
        EXPECT_TRUE(with.exportButton->isEnabled()) << p.destination;
    }
}

TEST(ExportDialogRefresh, TakesTheVideoFlagAndPlanFromTheTimeline)
{
    ExportContext context = songContext(false);
    // The planner that songContext had set must be gone after this call: without a timeline there
    // is nothing to plan from.
    ExportDialog::takeVideoFrom(nullptr, context);
    EXPECT_FALSE(context.hasVideo);
    EXPECT_FALSE(context.videoPlanSource);

    auto view = std::make_unique<TimelineView>();
    morvellan::ClipData clip;
    clip.id = 1;
    // No clip kind is set, so the clip counts as video by its .mov path.
    clip.filePath = "/videos/missing.mov";
    clip.clipLengthSeconds = 2.0;
    view->addClipItem(&clip, false);
    ExportDialog::takeVideoFrom(view.get(), context);
    EXPECT_TRUE(context.hasVideo);
    ASSERT_TRUE(context.videoPlanSource);
    videoexport::Plan plan;
    context.videoPlanSource(plan, 1.0);
    EXPECT_EQ(plan.sources, QStringList { "/videos/missing.mov" });
    // One second of the two-second clip was asked for, which gives 30 frames, that is 30 a second.
    EXPECT_EQ(plan.frames.size(), 30u);
    // The clip is a local of this test, so the view has to give it up before it is destroyed.
    view->takeClips();
    view.reset();
    // The plan is emptied so that the check shows the second call adding nothing. The function
    // outlives the view and has to notice that it is gone.
    plan.reset();
    context.videoPlanSource(plan, 1.0); // the timeline is gone: nothing
    EXPECT_TRUE(plan.sources.isEmpty());
}
