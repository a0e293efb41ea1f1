// Audio import through an injected file chooser: which files count, the
// reasons for the rest, the status texts, the remembered folder, the
// pitch-mode placements, and the folders carried by a drag.
#include "LibraryFixtures.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/media/AudioFiles.h"
#include "interchange/media/WavIo.h"
#include "ui/browser/library/AudioImport.h"
#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/ImportChecks.h"
#include "ui/timeline/AssetBinList.h"

#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

using namespace libtest;

namespace {

// Runs the audio import against hooks instead of a real dialog and window. Window feeds the import
// its chosen files and records what comes back through the lambdas, so a test compares lists after
// one call. The remembered folder lives in the native settings, which the tests share, so those
// that import with a remembered folder or store one remove the key when they end. The window test
// goes through the registered action and a real MainWindow instead, and the last test covers only
// how folders are picked out of a drag.
TEST(AudioImport, SuffixesAndReasons)
{
    // The comparison includes the order, and the dialog filter checked further down lists the
    // audio suffixes in this same order.
    EXPECT_EQ(media::audioFileSuffixes(),
              (QStringList { "wav", "mp3", "flac", "aiff", "aif", "aifc", "m4a", "aac", "wv", "wma", "ogg" }));
    // Only the last suffix decides, in any case: archive.wav.zip is refused as ZIP. clip.mov
    // passes although mov is not in the audio list above, because video files can be imported too.
    const struct { const char* name; bool importable; const char* reason; } cases[] = {
        { "Loop.WAV", true, "" },          { "x.Mp3", true, "" },      { "clip.mov", true, "" },
        { "x.pdf", false, "PDF files are not supported" },             { "README", false, "file has no extension" },
        { "archive.wav.zip", false, "ZIP files are not supported" },   { "c.Mid", false, "MID files are not supported" },
        { "/a/readme", false, "file has no extension" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audioimport::isImportable(c.name), c.importable) << c.name;
        if (!c.importable)
            EXPECT_EQ(audioimport::unsupportedReason(c.name), c.reason) << c.name;
    }
}

// A test sets chosen, refused, loaded and playhead before the call; the other members record what
// the import did. The hooks capture this object by pointer, so it must stay in place and outlive
// them.
struct Window
{
    QStringList chosen;
    QString caption, start, filter;
    QStringList assets;
    QStringList refused; // addAssetFile says no
    QStringList status;
    QStringList loaded;
    QStringList placed, pending, loading;
    double playhead = 12.5;

    audioimport::Hooks hooks()
    {
        audioimport::Hooks h;
        h.chooseFiles = [this](const QString& c, const QString& s, const QString& f) {
            caption = c;
            start = s;
            filter = f;
            return chosen;
        };
        h.addAssetFile = [this](const QString& path, bool force) {
            EXPECT_FALSE(force);
            // A refused file returns false before it reaches assets, which is how a test tells a
            // file the bin turned down from one with an unsupported format.
            if (refused.contains(path))
                return false;
            assets << path;
            return true;
        };
        h.flashStatus = [this](const QString& t) { status << t; };
        h.playheadSeconds = [this] { return playhead; };
        h.isLoaded = [this](const QString& p) { return loaded.contains(p); };
        h.placePianoRollClip = [this](const QString& p, int track, double at) {
            placed << QStringLiteral("%1@%2:%3").arg(p).arg(track).arg(at);
        };
        h.addPendingPlacement = [this](const QString& p, const QList<double>& v) {
            // value() gives 0 for an index past the end, so a list that is too short shows up as a
            // wrong text and not as a failed access.
            pending << QStringLiteral("%1@%2:%3:%4").arg(p).arg(v.value(0)).arg(v.value(1)).arg(v.value(2));
        };
        h.ensureAudioLoaded = [this](const QString& p) { loading << p; };
        return h;
    }
};

TEST(AudioImport, ImportAudioFileSaysWhatHappened)
{
    auto settings = app::openNativeSettings();
    // Without this a folder left in the settings would replace the Music folder expected as the
    // first case's start.
    settings->remove(settingskey::lastAudioDir);
    // A refused file is not counted as skipped: with b.wav refused, the text names a.wav as a
    // single import. In the last row nothing is added, and the one skip is README.
    const struct { QStringList chosen; QStringList refused; const char* text; } cases[] = {
        { { "/s/Drums/a.wav", "/s/b.wav", "/s/c.wav" }, {}, "Imported 3 files to the Asset Bin" },
        { { "/s/Drums/a.wav", "/s/notes.pdf" }, {}, "Imported 1; skipped 1 (unsupported format)" },
        { { "/s/Drums/one.flac" }, {}, "Imported one.flac" },
        { { "/s/Drums/a.wav", "/s/b.wav" }, { "/s/b.wav" }, "Imported a.wav" },
        { { "/s/Drums/a.wav", "/s/README" }, { "/s/Drums/a.wav" }, "Imported 0; skipped 1 (unsupported format)" },
    };
    bool first = true;
    for (const auto& c : cases) {
        Window w;
        w.chosen = c.chosen;
        w.refused = c.refused;
        audioimport::importAudio(w.hooks());
        EXPECT_EQ(w.status, QStringList { c.text });
        EXPECT_EQ(w.caption, "Import Audio");
        EXPECT_EQ(w.filter, "Audio & Video (*.wav *.mp3 *.flac *.aiff *.aif *.aifc *.m4a *.aac *.wv *.wma *.ogg "
                            "*.mp4 *.mov *.m4v *.avi *.wmv *.webm);;Audio Files (*.wav *.mp3 *.flac *.aiff *.aif "
                            "*.aifc *.m4a *.aac *.wv *.wma *.ogg);;Video Files (*.mp4 *.mov *.m4v *.avi *.wmv *.webm)");
        // The cases depend on their order: the first finds no stored folder, and each later one
        // starts from what the case before it stored.
        EXPECT_EQ(w.start, first ? QStandardPaths::writableLocation(QStandardPaths::MusicLocation) : QString("/s/Drums"))
            << "the next dialog opens where the last import came from";
        first = false;
        // The folder comes from the first chosen file, even when others lie in /s. The last case
        // shows that this file need not be accepted: a.wav is refused and its folder is still
        // stored.
        EXPECT_EQ(app::openNativeSettings()->value(settingskey::lastAudioDir).toString(), "/s/Drums");
    }

    // Nothing chosen: nothing said, nothing stored; no status label: nothing said.
    app::openNativeSettings()->setValue(settingskey::lastAudioDir, "/kept");
    Window none;
    audioimport::importAudio(none.hooks());
    EXPECT_TRUE(none.status.isEmpty());
    EXPECT_EQ(app::openNativeSettings()->value(settingskey::lastAudioDir).toString(), "/kept");
    Window quiet;
    quiet.chosen = { "/q/a.wav" };
    audioimport::Hooks h = quiet.hooks();
    h.flashStatus = nullptr;
    audioimport::importAudio(h);
    EXPECT_EQ(quiet.assets, QStringList { "/q/a.wav" });
    app::openNativeSettings()->remove(settingskey::lastAudioDir);
}

TEST(AudioImport, PitchModePlacesAtThePlayheadOfTheChoice)
{
    // A marker value: the empty start and the unchanged key checked below show that this import
    // neither uses nor replaces the remembered folder.
    app::openNativeSettings()->setValue(settingskey::lastAudioDir, "/kept");
    Window w;
    // One file for each path through the code: ready.wav is loaded and placed at once, later.wav
    // has to wait for loading, and refused.wav must appear in neither list. The "/./" must be
    // cleaned away before the lookup, since loaded holds the plain path.
    w.chosen = { "/p/./ready.wav", "/p/later.wav", "/p/refused.wav" };
    w.refused = { "/p/refused.wav" };
    w.loaded = { "/p/ready.wav" };
    audioimport::importAudioForPitchMode(w.hooks());
    EXPECT_EQ(w.caption, "Import Audio for Piano Roll Pitch Mode");
    EXPECT_TRUE(w.start.isEmpty());
    EXPECT_EQ(w.placed, QStringList { "/p/ready.wav@0:12.5" });
    EXPECT_EQ(w.pending, QStringList { "/p/later.wav@0:12.5:1" }) << "placed once loaded, at the time chosen";
    EXPECT_EQ(w.loading, QStringList { "/p/later.wav" });
    EXPECT_TRUE(w.status.isEmpty());
    EXPECT_EQ(app::openNativeSettings()->value(settingskey::lastAudioDir).toString(), "/kept");
    app::openNativeSettings()->remove(settingskey::lastAudioDir);
}

TEST(AudioImport, TheWindowsActionFillsTheAssetBin)
{
    const QString dir = freshFolder("window-import");
    QStringList chosen;
    for (const char* name : { "a.wav", "b.wav", "c.wav" }) {
        ASSERT_TRUE(wavio::writeWav(dir + "/" + name, std::vector<float>(441, 0.1f), 441, 1, 44100));
        chosen << dir + "/" + name;
    }
    MainWindow w;
    // Captures the list by reference, so assigning chosen again below changes what the second
    // trigger receives.
    w.chooseAudioAssets = [&] { return chosen; };
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.importAudio")));
    EXPECT_EQ(w.statusText, "Imported 3 files to the Asset Bin");
    // notes.pdf is never created, so its name alone gets it skipped. a.wav is already in the bin
    // and counts as imported, yet the bin stays at three rows.
    chosen = { dir + "/a.wav", dir + "/notes.pdf" };
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.importAudio")));
    EXPECT_EQ(w.statusText, "Imported 1; skipped 1 (unsupported format)") << "a.wav in the bin already counts";
    EXPECT_EQ(w.assetList->count(), 3);
    app::openNativeSettings()->remove(settingskey::lastAudioDir);
}

TEST(AudioImport, FoldersOfADrag)
{
    const QString base = freshFolder("drag");
    QDir().mkpath(base + "/A");
    QDir().mkpath(base + "/B");
    QDir().mkpath(base + "/a"); // the same folder where names ignore case
    writeFile(base + "/A/x.wav");
    QMimeData mime;
    // Two folders remain of seven URLs. The file, the web address and the missing folder drop out,
    // and so do the repeat of A and its lower-case spelling; the first spelling and the order of
    // the drag are kept.
    mime.setUrls({ QUrl::fromLocalFile(base + "/A"), QUrl::fromLocalFile(base + "/A/x.wav"),
                   QUrl::fromLocalFile(base + "/B"), QUrl::fromLocalFile(base + "/a"), QUrl::fromLocalFile(base + "/A"),
                   QUrl("https://example.org/A"), QUrl::fromLocalFile(base + "/gone") });
    EXPECT_EQ(foldersFromMime(&mime), (QStringList { base + "/A", base + "/B" }));
    EXPECT_TRUE(foldersFromMime(nullptr).isEmpty());
    QMimeData text;
    // A path carried as plain text is not a URL, so it yields no folder.
    text.setText("/tmp");
    EXPECT_TRUE(foldersFromMime(&text).isEmpty());
}

} // namespace
