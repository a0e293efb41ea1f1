// The browser's footer: the details panel's texts, chips, height and heart,
// the rows of the file tree and the library lists that start auditions, the
// selection following the bar, and real loops of the sample package.
#include "ui/browser/AuditionBar.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/DetailsPanel.h"
#include "ui/browser/NavStack.h"
#include "ui/browser/library/SoundRows.h"
#include "ui/shared/AudioLoader.h"

#include "tests/support/PcmWav.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using browsernav::AuditionBar;
using browsernav::DetailsPanel;
using browsernav::Selection;

namespace {

// mkpath() also succeeds when the folder exists, so repeated calls do no harm.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// A 16-bit WAV with a click every `every` seconds (none when 0).
void writeWav(const QString& path, int rate, int channels, double seconds, double every = 0.5)
{
    // Counted in frames, not samples: click starts are frame numbers too, and are multiplied by
    // the channel count when indexing the interleaved buffer.
    const std::size_t frames = std::size_t(std::llround(seconds * rate));
    std::vector<qint16> pcm(frames * std::size_t(channels), 0);
    // An interval of 0 fails the condition at once and leaves the file silent; otherwise the loop
    // ends at the first click that would begin past the last frame.
    for (int k = 0; every > 0.0; ++k) {
        const std::size_t start = std::size_t(std::llround(k * every * rate));
        if (start >= frames)
            break;
        // A click lasts 8 ms, 352 frames at 44100, and is cut short at the end of the file. The
        // same value goes to each channel.
        for (int i = 0; i < int(0.008 * rate) && start + std::size_t(i) < frames; ++i)
            for (int c = 0; c < channels; ++c)
                pcm[(start + std::size_t(i)) * std::size_t(channels) + std::size_t(c)] =
                    qint16(20000.0 * std::exp(-i / (0.002 * rate)) * std::sin(2.0 * M_PI * 1500.0 * i / rate));
    }
    writePcm16Wav(path, pcm, rate, channels);
}

// Makes a file whose size matters and whose contents do not. A failed ASSERT leaves just this
// helper, and the calling test goes on.
void writeBytes(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(int(size), 'x'));
}

// Sends the help event straight to the widget, without the hover delay, and gives an empty string
// when no tip is showing.
QString tipAt(QWidget& w, QPoint at)
{
    QHelpEvent e(QEvent::ToolTip, at, w.mapToGlobal(at));
    QApplication::sendEvent(&w, &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST(DetailsPanel, FileTitlesSubtitlesAndChips)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Drums/Kicks"));
    // The trailing slash lets file names be appended directly.
    const QString folder = dir.filePath(QStringLiteral("Drums/Kicks/"));
    writeWav(folder + "kick.wav", 44100, 2, 3.5);
    writeWav(folder + "pad.wav", 96000, 1, 72.0, 0.0);
    // Not real MP3 data: the suffix makes it a sound, kind 5, but these bytes hold no format to
    // show, so the title keeps the suffix and the chips give the size.
    writeBytes(folder + "song.mp3", 5000000);
    writeBytes(folder + "notes.txt", 1023);
    writeBytes(folder + "half.txt", 1536);

    struct Case { const char* file; int kind; const char* title; QStringList chips; };
    // Sizes are in units of 1024: 5000000 bytes are about 4.77 MB, shown as 4.8; 1023 stays in
    // bytes; 1536, which is 1.5 KB, is cut to 1. A length of 72 s is shown as 1:12, one of 3.5 s
    // with two decimals.
    const Case cases[] = {
        { "kick.wav", 5, "kick", { "WAV", "44.1 kHz", "16-bit", "Stereo", "3.50 s" } },
        { "pad.wav", 5, "pad", { "WAV", "96 kHz", "16-bit", "Mono", "1:12" } },
        { "song.mp3", 5, "song.mp3", { "MP3", "4.8 MB" } },
        { "notes.txt", 6, "notes.txt", { "TXT", "1023 bytes" } },
        { "half.txt", 6, "half.txt", { "TXT", "1 KB" } },
    };
    DetailsPanel panel;
    panel.resize(320, 44);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Selection s = browsernav::detailsForFile(folder + c.file);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.name, QString::fromLatin1(c.file));
        panel.setSelection(s);
        EXPECT_EQ(panel.titleText(), QString::fromLatin1(c.title));
        // Just the two nearest folders are named, so the temporary directory above them does not
        // appear.
        EXPECT_EQ(panel.subtitleText(), QStringLiteral("Drums  \u203a  Kicks"));
        EXPECT_EQ(panel.chipTexts(), c.chips);
        // One row of chips under a subtitle: 20 + 40 + 16 + 12.
        EXPECT_EQ(panel.height(), 88);
    }
    panel.setSelection(browsernav::detailsForFile(folder + "kick.wav"));
    panel.show();
    panel.grab().save(artefact(QStringLiteral("details_wav_320.png")));

    // Cut, not rounded, unlike the bar's formatMinSec(): 125.9 s stays at 2:05. Shorter lengths
    // are given in seconds, 12.34 with one decimal.
    EXPECT_EQ(browsernav::formatDuration(125.9), QStringLiteral("2:05"));
    EXPECT_EQ(browsernav::formatDuration(12.34), QStringLiteral("12.3 s"));
    // A file in a top folder: the folder's name alone.
    panel.setSelection(browsernav::detailsForFile(QStringLiteral("/samples/x.wav")));
    // The file need not exist; the subtitle comes from the path's text.
    EXPECT_EQ(panel.subtitleText(), QStringLiteral("samples"));
}

TEST(DetailsPanel, NothingPluginsNarrowChipsAndHeart)
{
    DetailsPanel panel;
    panel.resize(320, 44);
    panel.show();
    panel.setSelection({});
    EXPECT_EQ(panel.height(), 44);
    panel.grab().save(artefact(QStringLiteral("details_none_320.png")));

    // Filled by position: kind, name and path come first, the fifth value is shown as the subtitle
    // and the sixth as the first chip.
    Selection clap { 3, QStringLiteral("Glass Delay"), QStringLiteral("/usr/lib/clap/glass.clap"),
                     QStringLiteral("com.glass.delay"), QStringLiteral("Glass Audio"), QStringLiteral("Effect") };
    // Plays the part of the user's library. The panel changes it through onSave and onRemove and
    // asks isInLibrary how to draw the heart, so the callbacks are set before the selections that
    // need them.
    std::set<QString> library;
    int saves = 0;
    panel.onSave = [&](const QString& p) { ++saves; library.insert(p); };
    panel.onRemove = [&](const QString& p) { library.erase(p); };
    panel.isInLibrary = [&](const QString& p) { return library.count(p) > 0; };
    panel.setSelection(clap);
    EXPECT_EQ(panel.titleText(), QStringLiteral("Glass Delay"));
    EXPECT_EQ(panel.subtitleText(), QStringLiteral("Glass Audio"));
    EXPECT_EQ(panel.chipTexts(), (QStringList { "Effect", "CLAP" }));
    // The heart is for sounds; a plugin, kind 3 here, has none.
    EXPECT_FALSE(panel.heartShown());
    EXPECT_EQ(tipAt(panel, QPoint(100, 20)), clap.path);
    panel.grab().save(artefact(QStringLiteral("details_plugin_320.png")));

    // A chip wider than the panel is cut to width - 28.
    panel.setSelection({ 1, QStringLiteral("x"), {}, {}, {}, QString(200, QLatin1Char('W')) });
    // 100 - 28 leaves 72 pixels, 14 on either side. The long chip fills its row, so the second one
    // begins at the left margin of the next.
    const QList<QRect> chips = panel.layoutChips(100);
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0].width(), 72);
    EXPECT_EQ(chips[1].topLeft(), QPoint(14, 25)); // wrapped

    // The heart: save pops, remove shows the outline again; a file already kept shows filled without a pop.
    const QString sound = QStringLiteral("/tmp/no-such-folder/kick.wav");
    // The folder's absence does not matter: the name's suffix is enough to make this a sound and
    // offer the heart.
    panel.setSelection(browsernav::detailsForFile(sound));
    ASSERT_TRUE(panel.heartShown());
    EXPECT_FALSE(panel.heartFilled());
    // Read once and reused, as the heart keeps its place whether filled or not.
    const QPoint heart = panel.heartRect().center();
    EXPECT_EQ(tipAt(panel, heart), QStringLiteral("Save to My Library"));
    QTest::mouseClick(&panel, Qt::LeftButton, {}, heart);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(panel.heartFilled());
    // popPhase() starts near 1 on a save and runs down to 0 with time, so it is read right after
    // the click, before the event loop runs again.
    EXPECT_GT(panel.popPhase(), 0.9);
    ASSERT_TRUE(waitFor([&] { return panel.popPhase() == 0.0; }, 3000));
    EXPECT_EQ(tipAt(panel, heart), QStringLiteral("Remove from My Library"));
    QTest::mouseClick(&panel, Qt::LeftButton, {}, heart);
    EXPECT_FALSE(panel.heartFilled());
    // Changed without the panel's knowledge, so the panel has to ask again when the selection is
    // set.
    library.insert(sound);
    panel.setSelection(browsernav::detailsForFile(sound));
    EXPECT_TRUE(panel.heartFilled());
    EXPECT_EQ(panel.popPhase(), 0.0);
    // A save that fails leaves the heart as the library says.
    library.clear();
    // Counts the call but stores nothing. The heart stays an outline because its state comes from
    // isInLibrary, not from the click.
    panel.onSave = [&](const QString&) { ++saves; };
    panel.setSelection(browsernav::detailsForFile(sound));
    QTest::mouseClick(&panel, Qt::LeftButton, {}, heart);
    EXPECT_FALSE(panel.heartFilled());
}

namespace {

// A browser with a file tree over a proxy and two library lists, one of waveform rows.
struct Footer
{
    // Puts the views into their host widgets, then gives the hosts to build(). The models are
    // children of the tree and the waveform delegate is a child of its list, so they go when those
    // do.
    explicit Footer(const QString& root)
    {
        files = new QWidget;
        tree = new QTreeView(files);
        model = new QFileSystemModel(tree);
        // Starts reading the folder in the background; rows appear later, so a test has to wait
        // for rowCount() before it presses one.
        model->setRootPath(root);
        proxy = new QSortFilterProxyModel(tree);
        proxy->setSourceModel(model);
        tree->setModel(proxy);
        // The view's model is the proxy, so the source index has to be mapped; an index of the
        // file system model would not belong to the view.
        tree->setRootIndex(proxy->mapFromSource(model->index(root)));
        tree->resize(300, 400);
        library = new QWidget;
        waveList = new QListWidget(library);
        // The role has to match the one the list items keep their path under. setItemDelegate()
        // does not take ownership, hence the parent.
        waveList->setItemDelegate(new wfrow::WaveformRowDelegate(Qt::UserRole + 2, waveList));
        plainList = new QListWidget(library);
        panel.resize(320, 720);
        BrowserPanel::Hosts h;
        h.files = files;
        h.library = library;
        panel.build(h);
        panel.show();
        QApplication::processEvents();
    }
    // Finds a direct child of the root by its displayed name. An invalid index means that there is
    // no such row, or that it has not been read yet.
    QModelIndex row(const QString& name) const
    {
        const QModelIndex root = tree->rootIndex();
        for (int r = 0; r < proxy->rowCount(root); ++r)
            if (proxy->index(r, 0, root).data().toString() == name)
                return proxy->index(r, 0, root);
        return {};
    }
    void press(const QString& name, Qt::MouseButton button = Qt::LeftButton)
    {
        const QModelIndex i = row(name);
        ASSERT_TRUE(i.isValid()) << name.toStdString();
        // A row outside the visible part would put the click outside the viewport, so it is
        // scrolled in before its rectangle is taken.
        tree->scrollTo(i);
        // Item views handle the mouse in their viewport, so the events go there and not to the
        // tree itself.
        QTest::mousePress(tree->viewport(), button, {}, tree->visualRect(i).center());
        QTest::mouseRelease(tree->viewport(), button, {}, tree->visualRect(i).center());
    }
    BrowserPanel panel;
    QWidget* files = nullptr;
    QTreeView* tree = nullptr;
    QFileSystemModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
    QWidget* library = nullptr;
    QListWidget* waveList = nullptr;
    QListWidget* plainList = nullptr;
};

} // namespace

TEST(BrowserFooter, FileRowsAuditionWithTheirFolderAndTheSelectionFollows)
{
    QTemporaryDir dir;
    QStringList sounds;
    for (const char* n : { "a.wav", "b.wav", "c.wav" }) {
        sounds << dir.filePath(QString::fromLatin1(n));
        writeWav(sounds.last(), 22050, 1, 1.2, 0.0);
    }
    writeBytes(dir.filePath("readme.txt"), 10);
    writeBytes(dir.filePath("cover.png"), 10);
    QDir(dir.path()).mkpath(QStringLiteral("more"));

    Footer f(dir.path());
    ASSERT_TRUE(f.panel.openSection(QStringLiteral("Files"), false));
    f.panel.navStack->popTo(0, false);
    ASSERT_TRUE(f.panel.openSection(QStringLiteral("Files"), false)); // a second visit hooks nothing more
    f.tree->resize(300, 400);
    // Three sounds, two other files and one folder.
    ASSERT_TRUE(waitFor([&] { return f.proxy->rowCount(f.tree->rootIndex()) == 6; }));
    AuditionBar* bar = f.panel.auditionBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(f.panel.footer->isVisible());

    f.press(QStringLiteral("b.wav"), Qt::RightButton); // side buttons start nothing
    EXPECT_TRUE(bar->currentPath().isEmpty());
    f.press(QStringLiteral("more"));                    // folders show nothing
    EXPECT_FALSE(f.panel.footer->isVisible());

    f.press(QStringLiteral("b.wav"));
    EXPECT_EQ(bar->currentPath(), sounds[1]);
    EXPECT_EQ(bar->decodesRunning(), 1) << "one hook per view";
    // The siblings: the folder's sounds in the model's row order.
    QStringList siblings = bar->siblingPaths();
    // Compared before the sort below, since the index refers to the model's own order.
    EXPECT_EQ(bar->siblingIndex(), siblings.indexOf(sounds[1]));
    // The row order is up to the model, so the contents are compared sorted; the list is then read
    // again in its true order to work out the next step.
    std::sort(siblings.begin(), siblings.end());
    EXPECT_EQ(siblings, sounds);
    siblings = bar->siblingPaths();
    EXPECT_TRUE(f.panel.footer->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(f.panel.details->shownSelection().kind, 5);
    ASSERT_TRUE(waitFor([&] { return bar->loadedPath() == sounds[1]; }));
    f.panel.grab().save(artefact(QStringLiteral("browser_footer_playing_320x720.png")));

    // The bar moves on by itself: the tree selects and shows that row.
    const int at = bar->siblingIndex();
    // Steps forward when there is a next file and back from the last one, because the buttons do
    // not wrap. x = 73 is the next button and x = 21 the previous one.
    const QPoint step(at < 2 ? 73 : 21, bar->height() - 15);
    const QString target = siblings[at < 2 ? at + 1 : at - 1];
    QTest::mouseClick(bar, Qt::LeftButton, {}, step);
    EXPECT_EQ(bar->currentPath(), target);
    // UserRole + 1 is QFileSystemModel's file path role, which the proxy passes through.
    EXPECT_EQ(f.tree->currentIndex().data(Qt::UserRole + 1).toString(), target);
    EXPECT_EQ(f.panel.details->shownSelection().path, target);

    // Progress reaches the panel for the rows.
    ASSERT_TRUE(waitFor([&] { return bar->loadedPath() == target; }));
    // The path comes with a progress report, so it may arrive some time after loading.
    ASSERT_TRUE(waitFor([&] { return f.panel.auditionedPath == target; }));

    // Another file: details without the bar.
    f.press(QStringLiteral("readme.txt"));
    EXPECT_EQ(f.panel.details->shownSelection().kind, 6);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(f.panel.footer->isVisible());

    // Any navigation clears the footer and the sound.
    f.panel.navStack->popTo(0, false);
    EXPECT_FALSE(f.panel.footer->isVisible());
    EXPECT_TRUE(bar->currentPath().isEmpty());
    // -1 means that nothing is playing; 0 would be a position at the start.
    EXPECT_EQ(f.panel.auditionProgress, -1.0f);
    EXPECT_TRUE(f.panel.auditionedPath.isEmpty());
    EXPECT_EQ(bar->height(), 76);
}

TEST(BrowserFooter, OnlyWaveformListsAreHookedAndTheirRowsPlay)
{
    QTemporaryDir dir;
    QStringList sounds;
    for (const char* n : { "one.wav", "two.wav" }) {
        sounds << dir.filePath(QString::fromLatin1(n));
        writeWav(sounds.last(), 22050, 1, 1.0, 0.0);
    }
    Footer f(dir.path());
    // Passing the list to the item's constructor also appends the item. The path goes under
    // UserRole + 2, the role given to the delegate.
    auto add = [](QListWidget* list, const QString& path) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), list);
        item->setData(Qt::UserRole + 2, path);
        return item;
    };
    QListWidgetItem* first = add(f.waveList, sounds[0]);
    add(f.waveList, dir.filePath("notes.txt"));
    QListWidgetItem* second = add(f.waveList, sounds[1]);
    add(f.plainList, sounds[0]);
    ASSERT_TRUE(f.panel.openSection(QStringLiteral("Library"), false));
    // The property marks a hooked list. The plain list holds one of the same sounds but has no
    // waveform delegate, and stays unhooked.
    EXPECT_TRUE(f.waveList->property("morvellanAuditionAttached").toBool());
    EXPECT_FALSE(f.plainList->property("morvellanAuditionAttached").toBool());

    auto* delegate = dynamic_cast<wfrow::WaveformRowDelegate*>(f.waveList->itemDelegate());
    // Nothing in this test sets progressFor; it is filled in when the panel hooks the list.
    ASSERT_TRUE(delegate && delegate->progressFor);
    // Emitting the signal does what a double click would, without needing the row's place on
    // screen.
    emit f.waveList->itemDoubleClicked(second);
    AuditionBar* bar = f.panel.auditionBar;
    EXPECT_EQ(bar->currentPath(), sounds[1]);
    EXPECT_EQ(bar->siblingPaths(), sounds);
    // Index 1 although it is row 2: notes.txt lies between the sounds and is not counted as a
    // sibling.
    EXPECT_EQ(bar->siblingIndex(), 1);
    // Set by hand so that the checks do not depend on how far playback has come.
    f.panel.auditionedPath = sounds[1];
    f.panel.auditionProgress = 0.25f;
    EXPECT_DOUBLE_EQ(delegate->progressFor(sounds[1]), 0.25);
    EXPECT_DOUBLE_EQ(delegate->progressFor(sounds[0]), -1.0);
    EXPECT_DOUBLE_EQ(delegate->progressFor(QString()), -1.0);

    // Previous: the list selects the first row.
    ASSERT_TRUE(waitFor([&] { return bar->loadedPath() == sounds[1]; }));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(21, bar->height() - 15));
    EXPECT_EQ(bar->currentPath(), sounds[0]);
    EXPECT_EQ(f.waveList->currentItem(), first);

    // A row the delegate does not draw as a sound shows details only.
    delegate->showsWave = [](const QModelIndex& i) { return i.row() != 2; };
    // second is row 2, the one that showsWave now turns down. Its path still names a sound, so the
    // delegate's answer decides and not the suffix.
    emit f.waveList->itemDoubleClicked(second);
    EXPECT_EQ(bar->currentPath(), sounds[0]); // no new audition
    EXPECT_EQ(f.panel.details->shownSelection().path, sounds[1]);
    // Lets the decode of the first sound end before the widgets go.
    ASSERT_TRUE(waitFor([&] { return bar->decodesRunning() == 0; }));
}

TEST(BrowserFooter, AuditionPathPlaysOneFileAlone)
{
    QTemporaryDir dir;
    const QString hit = dir.filePath("hit.wav");
    writeWav(hit, 22050, 1, 1.0, 0.0);
    Footer f(dir.path());
    // Called with no section open, so there is no list to take siblings from and the path becomes
    // its own single sibling.
    f.panel.auditionPath(hit);
    EXPECT_EQ(f.panel.auditionBar->currentPath(), hit);
    EXPECT_EQ(f.panel.auditionBar->siblingPaths(), QStringList { hit });
    ASSERT_TRUE(waitFor([&] { return f.panel.auditionBar->decodesRunning() == 0; }));
}

TEST(AuditionRealLoops, SamplePackageLoopsAndTheirFacts)
{
    const QString folder = QStringLiteral("/usr/share/sonic-pi/samples/");
    if (!QFileInfo::exists(folder + "loop_breakbeat.flac"))
        GTEST_SKIP() << "sonic-pi-samples is not installed";
    // A frames value of -1 means that the length is not checked. tempo and beats are the
    // full-speed reading, which the estimate may halve.
    struct Case { const char* file; std::int64_t frames; double tempo; double beats; };
    for (const Case& c : { Case { "loop_breakbeat.flac", 84000, 126.0, 4.0 }, Case { "loop_compus.flac", -1, 148.0, 16.0 } }) {
        SCOPED_TRACE(c.file);
        const QString path = folder + c.file;
        // Filled by hand from the loader; samples, channels and rate have to be in place before
        // findLoopTempo() is called.
        AuditionBar::Decoded d;
        std::vector<float> raw;
        const AudioFile file = audio::loadFile(path, raw);
        ASSERT_TRUE(file.ok);
        d.samples = raw;
        d.channels = file.channels;
        d.sampleRate = file.sampleRate;
        if (c.frames > 0) {
            // raw is interleaved, so its size is divided by the channels to get frames.
            EXPECT_EQ(std::int64_t(raw.size()) / file.channels, c.frames);
        }
        d.findLoopTempo(path);
        const double seconds = double(raw.size()) / file.channels / file.sampleRate;
        // For the breakbeat, 84000 frames at 44100 last 1.9048 s, and 4 * 60 / 126 gives the same.
        // The check also holds for a halved reading, since tempo and beats halve together.
        EXPECT_NEAR(d.loopBeats * 60.0 / d.loopTempo, seconds, 0.01) << "a whole loop";
        if (c.beats == 4) {
            EXPECT_NEAR(d.loopTempo, c.tempo, 0.5);
            EXPECT_EQ(d.loopBeats, c.beats);
        } else {
            // Without a song tempo the loop grids favour the slower reading: half of 148 over 8 beats.
            EXPECT_NEAR(d.loopTempo, c.tempo / 2, 0.5);
            // 8 beats at 74 BPM last as long as 16 at 148, about 6.49 s.
            EXPECT_EQ(d.loopBeats, c.beats / 2);
        }
    }

    const QString breakbeat = folder + "loop_breakbeat.flac";
    AuditionBar bar;
    bar.audition(breakbeat);
    ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == breakbeat; }));
    EXPECT_EQ(bar.statusText(), QStringLiteral("   126 BPM loop"));
    // Compared exactly because the tempo follows from the length: 4 * 60 * 44100 / 84000 is 126.
    EXPECT_EQ(browsernav::rememberedLoopTempo(breakbeat.toLower()), 126.0);

    DetailsPanel panel;
    panel.resize(320, 44);
    panel.setSelection(browsernav::detailsForFile(breakbeat));
    EXPECT_EQ(panel.chipTexts(), (QStringList { "FLAC", "44.1 kHz", "16-bit", "Stereo", "1.90 s" }));
}

TEST(BrowserFooter, ThePanelWaitsForRunningDecodesWhenItGoes)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("long.wav");
    // Two minutes of stereo, 5,292,000 frames, so that the decode is likely still running when the
    // panel is destroyed.
    writeWav(big, 44100, 2, 120.0);
    auto f = std::make_unique<Footer>(dir.path());
    f->panel.auditionPath(big);
    // Read before the event loop can deliver a result, so the count is 1 even if the decode has
    // already ended.
    ASSERT_EQ(f->panel.auditionBar->decodesRunning(), 1);
    f.reset();
    // A limit of 0 just asks, so the waiting has to have happened while the panel was being
    // destroyed.
    EXPECT_TRUE(AuditionBar::waitForDecodes(0)) << "no decode outlives the panel";
    QTest::qWait(20); // a late result finds no bar
}
