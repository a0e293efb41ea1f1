// The walk over every media path of a project, and the missing-media report.
#include "model/MediaWalker.h"
#include "model/MissingMedia.h"
#include "model/ProjectState.h"
#include "model/SamplerState.h"
#include "model/WinPath.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

using morvellan::ProjectState;

namespace {

using Visit = std::pair<QString, QString>; // path, label

// The checks are EXPECT because ASSERT needs a function returning void; after a failed load the
// caller still gets a state. Each call reads the file again, so tests can change their copy
// freely.
ProjectState loadFixture()
{
    QFile f(QString::fromStdString(testsupport::dataDir()) + "/model/media_project.json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    bool ok = false;
    ProjectState s = morvellan::readProjectDocument(f.readAll(), &ok);
    EXPECT_TRUE(ok);
    return s;
}

// Records the walk in visiting order, including empty paths and repeats, through the overload that
// takes a const state.
QList<Visit> visitsOf(const ProjectState& s)
{
    QList<Visit> out;
    missingmedia::forEachMediaPath(s, [&](const QString& p, const QString& l) { out.append({p, l}); });
    return out;
}

// Creates an empty file along with its parent folders; these tests depend only on whether a file
// exists. A failing ASSERT leaves this helper but not the test that called it.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

morvellan::ClipState audioClip(const QString& path)
{
    morvellan::ClipState c;
    c.filePath = path;
    return c;
}

// Puts all paths on one track in the given order, so clips[i] in a test belongs to paths[i].
ProjectState withClips(const QStringList& paths)
{
    ProjectState s;
    morvellan::TrackState t;
    for (const QString& p : paths)
        t.clips.append(audioClip(p));
    s.tracks = {t};
    return s;
}

// Returns the zone paths as the raw bytes stored in the blob, so a comparison also covers their
// encoding.
QList<QByteArray> zonePaths(const QByteArray& blob)
{
    SamplerState s;
    EXPECT_TRUE(decodeSamplerState(blob, s));
    QList<QByteArray> out;
    for (const SamplerZone& z : s.zones)
        out.append(z.path);
    return out;
}

} // namespace

TEST(MediaWalker, VisitsEveryPlaceInOrder)
{
    // The order is part of the contract, since the missing-media list takes its own order from it.
    // Paths arrive exactly as stored, with backslashes and relative forms intact, and unset ones
    // are visited as empty strings, so a visitor has to cope with those itself.
    const QList<Visit> expected = {
        {"Audio/Take 1.wav", "Audio clip"},
        {"", "Pattern sample"},
        {"", "Audio clip"},
        {"Samples/Own.wav", "Pattern sample"},
        {"Samples/Lane A.wav", "Step sequencer lane"},
        {"C:\\Kits\\Lane B.wav", "Step sequencer lane"},
        {"D:/Old/Song/Audio/Missing.wav", "Audio clip"},
        {"", "Pattern sample"},
        {"Audio/Take 1.wav", "Audio clip"}, // the arrangement's copy
        {"", "Pattern sample"},
        {"Samples/Pattern.wav", "Pattern sample"},
        {"Samples/Pattern Lane.wav", "Step sequencer lane"},
        {"Audio/Bin.wav", "Audio Asset Bin"},
        {"Pads/Kick.wav", "Pad Sampler pad"},
        {"Pads/Snare.wav", "Pad Sampler pad"},
        {"Zones/Low.wav", "Sampler sample"},
        {"E:\\Zones\\High.wav", "Sampler sample"},
        {"SoundFonts/Piano.sf2", "SoundFont Player"},
    };
    EXPECT_EQ(visitsOf(loadFixture()), expected);
    EXPECT_TRUE(visitsOf(ProjectState()).isEmpty());
}

TEST(MediaWalker, UnchangedPathsKeepEveryBlobByteForByte)
{
    ProjectState s = loadFixture();
    const ProjectState before = s;
    int visits = 0;
    // This overload hands out paths that may be changed. Assigning equal text must not count as a
    // change, or a blob might be encoded again and come out with different bytes.
    missingmedia::forEachMediaPath(s, [&](QString& p, const QString&) {
        p = QString(p); // same text, fresh string
        ++visits;
    });
    // Same number as the entries expected from the read-only walk, so both overloads cover the
    // same places.
    EXPECT_EQ(visits, 18);
    EXPECT_EQ(s, before);
}

TEST(MediaWalker, ChangedPathsAreStoredBackIntoStates)
{
    ProjectState s = loadFixture();
    const ProjectState before = s;
    // The new paths differ in length from the old ones, so a path inside a plugin blob can't
    // simply be overwritten in place. Matching by label changes both pads at once.
    missingmedia::forEachMediaPath(s, [](QString& p, const QString& label) {
        if (p == "E:\\Zones\\High.wav" || p == "SoundFonts/Piano.sf2" || p == "Samples/Lane A.wav"
            || label == missingmedia::kPadSamplerPad)
            p = "/new/" + winpath::fileName(p) + "-longer";
    });
    EXPECT_EQ(s.tracks[0].clips[1].stepLanes[0].assetPath, "/new/Lane A.wav-longer");
    EXPECT_EQ(s.padKit.pads[1].filePath, "/new/Snare.wav-longer");
    // The zone that was not renamed comes through the re-encoding with its path intact.
    EXPECT_EQ(zonePaths(s.plugins[0].stateChunk), (QList<QByteArray>{"Zones/Low.wav", "/new/High.wav-longer"}));
    SamplerState sampler;
    ASSERT_TRUE(decodeSamplerState(s.plugins[0].stateChunk, sampler));
    // Settings that are not paths must survive decoding and encoding as well.
    EXPECT_EQ(sampler.maxVoices, 8);
    EXPECT_EQ(sampler.zones[0].rootKey, 48);
    // Records that are not walked keep their blobs.
    for (int i : {1, 2, 4})
        EXPECT_EQ(s.plugins[i].stateChunk, before.plugins[i].stateChunk) << i;
    // The blob may grow only by the difference between the paths: 21 characters replace 20, so one
    // byte. The bytes after the path have to move along unharmed.
    const QByteArray& sf = s.plugins[3].stateChunk;
    EXPECT_EQ(sf.size(), before.plugins[3].stateChunk.size() + QByteArray("/new/Piano.sf2-longer").size()
                             - QByteArray("SoundFonts/Piano.sf2").size());
    EXPECT_TRUE(sf.endsWith("/new/Piano.sf2-longerTAIL"));

    // The SoundFont walk alone.
    QStringList fonts;
    // Reading the path back through the walk shows that its stored length was updated with the
    // text; a stale length would cut off the last character.
    forEachSoundFontPlayerPath(s, [&](QString& p) { fonts.append(p); });
    EXPECT_EQ(fonts, QStringList{"/new/Piano.sf2-longer"});
}

TEST(MissingMedia, CollectsMissingFilesOnceWithTheirUsers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // Fixture paths not listed here have no file and should turn up as missing.
    for (const char* f : {"Audio/Take 1.wav", "Samples/Own.wav", "Samples/Pattern.wav", "Pads/Kick.wav",
                          "Zones/Low.wav", "SoundFonts/Piano.sf2"})
        touch(root + "/" + f);
    ProjectState s = loadFixture();
    // The same missing file through a lane and, in other forms, through clips.
    s.tracks[1].clips.append(audioClip(root + "/Samples/Lane A.wav"));
    // Once resolved, this is the same file as the clip above and the relative lane path, so all
    // three uses share one item.
    s.tracks[1].clips.append(audioClip(root + "/./Samples/../Samples/Lane A.wav"));
    const ProjectState before = s;

    const QList<missingmedia::Item> items = missingmedia::collectMissing(s, root);
    // Collecting only reads: resolved paths go into the items, not back into the state.
    EXPECT_EQ(s, before);
    QStringList paths;
    for (const auto& i : items)
        paths.append(i.path);
    // Items follow the first visit of each file. Relative paths are resolved against root, and
    // drive paths get forward slashes but keep their letter case.
    EXPECT_EQ(paths, (QStringList{root + "/Samples/Lane A.wav", "C:/Kits/Lane B.wav", "D:/Old/Song/Audio/Missing.wav",
                                  root + "/Samples/Pattern Lane.wav", root + "/Audio/Bin.wav", root + "/Pads/Snare.wav",
                                  "E:/Zones/High.wav"}));
    // Each kind of user is listed once, so the two clips add a single "Audio clip".
    EXPECT_EQ(items[0].usedBy, (QStringList{"Step sequencer lane", "Audio clip"}));
    EXPECT_EQ(items[0].fileName, "Lane A.wav");
    EXPECT_EQ(items[0].key, root + "/Samples/Lane A.wav");
    // The key folds the case of a drive path, while the path shown to the user does not. A native
    // path, as in items[0], keeps its case in the key too.
    EXPECT_EQ(items[1].key, "c:/kits/lane b.wav");
    EXPECT_EQ(items[1].fileName, "Lane B.wav");
    EXPECT_EQ(items[6].usedBy, QStringList{"Sampler sample"});
    // Collecting leaves found empty; filling it is the job of the folder search or the dialog.
    for (const auto& i : items)
        EXPECT_TRUE(i.found.isEmpty());
}

TEST(MissingMedia, WindowsNamesFoldCaseAndNativeNamesDoNot)
{
    QTemporaryDir dir;
    touch(dir.path() + "/Kick.wav");
    // The two drive paths differ only in case and become one item. Kick.wav exists in the folder,
    // so just its lower-case twin is added as a second item.
    const ProjectState s = withClips({"C:/Audio/Kick.wav", "c:/audio/kick.WAV", "Kick.wav", "kick.wav"});
    const auto items = missingmedia::collectMissing(s, dir.path());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].path, "C:/Audio/Kick.wav");
    EXPECT_EQ(items[0].usedBy, QStringList{"Audio clip"});
    // On a case-sensitive file system kick.wav is another, missing file.
    EXPECT_EQ(items[1].path, dir.path() + "/kick.wav");

    ProjectState relinked = s;
    const missingmedia::RelinkMap map = {{items[0].key, dir.path() + "/Kick.wav"}};
    // apply() counts changed paths, not files: one map entry reaches both clips that share the
    // key. The clip whose key is not in the map keeps its relative text.
    EXPECT_EQ(missingmedia::apply(relinked, dir.path(), map), 2);
    EXPECT_EQ(relinked.tracks[0].clips[0].filePath, dir.path() + "/Kick.wav");
    EXPECT_EQ(relinked.tracks[0].clips[1].filePath, dir.path() + "/Kick.wav");
    EXPECT_EQ(relinked.tracks[0].clips[3].filePath, "kick.wav");
}

TEST(MissingMedia, RelinkMapKeepsFoundItemsLastWins)
{
    // k2 has no found path and is left out. k1 appears twice, and the later "/b" replaces "/a".
    const QList<missingmedia::Item> items = {
        {"k1", "p1", "n1", {}, "/a"}, {"k2", "p2", "n2", {}, {}}, {"k1", "p1", "n1", {}, "/b"}};
    EXPECT_EQ(missingmedia::relinkMap(items), (missingmedia::RelinkMap{{"k1", "/b"}}));
}

TEST(MissingMedia, SearchesTheProjectFolder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/Song/Audio/Take 1.wav");
    touch(root + "/Audio/Take 1.wav");
    touch(root + "/Audio/Snare.wav");
    touch(root + "/Hat.wav");
    // This file shares two trailing parts with G:/Song/x/Take 2.wav, the one below shares three.
    // Names are compared without regard to case, as the lower-case file on disk still matches.
    touch(root + "/deep/a/x/TAKE 2.wav");
    touch(root + "/deep/b/Song/x/take 2.wav");
    touch(root + "/.hidden/Ghost.wav");
    const ProjectState s = withClips({"D:\\Old\\Song\\Audio\\Take 1.wav", "E:/elsewhere/Snare.wav",
                                      "F:/Hat.wav", "G:/Song/x/Take 2.wav", "H:/Ghost.wav", "I:/Nowhere.wav"});
    QList<missingmedia::Item> items = missingmedia::collectMissing(s, root);
    // None of the drive paths exists here as written, so all six start out missing.
    ASSERT_EQ(items.size(), 6);
    missingmedia::searchProjectFolder(items, root);
    // Both Song/Audio/Take 1.wav and Audio/Take 1.wav exist under root. The longer match is tried
    // first, so the copy in the right song folder wins.
    EXPECT_EQ(items[0].found, root + "/Song/Audio/Take 1.wav"); // three trailing parts before "Audio/"
    EXPECT_EQ(items[1].found, root + "/Audio/Snare.wav");
    EXPECT_EQ(items[2].found, root + "/Hat.wav");
    EXPECT_EQ(items[3].found, root + "/deep/b/Song/x/take 2.wav"); // most shared trailing parts
    EXPECT_EQ(items[4].found, QString());                        // hidden folders are not searched
    EXPECT_EQ(items[5].found, QString());

    // The copy already holds search results, so this also shows that an empty folder doesn't clear
    // what was found earlier.
    QList<missingmedia::Item> none = items;
    missingmedia::searchProjectFolder(none, QString());
    EXPECT_EQ(none, items);
    // Leading parts are dropped until a file fits: x/Song/Audio/Take 1.wav doesn't exist,
    // Song/Audio/Take 1.wav does.
    EXPECT_EQ(findByTrailingComponents(root, {"x", "Song", "Audio", "Take 1.wav"}), root + "/Song/Audio/Take 1.wav");
    // No Take 1.wav lies directly in root, and this function doesn't descend to the copies in
    // deeper folders.
    EXPECT_EQ(findByTrailingComponents(root, {"Take 1.wav"}), QString());
}

namespace {

// Plays the part of the window for missingmedia::report() and records what is asked of it. The
// callbacks hold a pointer to this object, so it must outlive the hooks and stay where it is.
struct FakeWindow {
    bool headless = false;
    int dialogRuns = 0;
    bool cancel = false;
    QString locate; // what the user finds for the first still-missing item
    QStringList notes;
    QStringList failures;

    missingmedia::ReportHooks hooks()
    {
        missingmedia::ReportHooks h;
        // Copied when hooks() is called, so it has to be set before that. cancel and locate are
        // read only when the dialog runs.
        h.headless = headless;
        // The dialog answers by filling in found in the list it is given; returning false means
        // the user cancelled. Just the first open item is filled, so a test can leave the others
        // missing.
        h.runDialog = [this](QList<missingmedia::Item>& items, const QString& name) {
            ++dialogRuns;
            EXPECT_EQ(name, "Song");
            if (cancel)
                return false;
            for (auto& i : items)
                if (i.found.isEmpty() && !locate.isEmpty()) {
                    i.found = locate;
                    break;
                }
            return true;
        };
        h.addRunNote = [this](const QString& n) { notes.append(n); };
        h.addReportedFailure = [this](const QString& p) { failures.append(p); };
        return h;
    }
};

ProjectState reportFixture()
{
    ProjectState s = withClips({"D:/Old/Song/Audio/Take 1.wav", "Audio/Here.wav"});
    s.assetBin = {morvellan::AssetState{}};
    // Same file as the clip's, in other letter case. With the sampler zone below, three places
    // refer to one missing file and should give one item.
    s.assetBin[0].path = "d:/old/song/audio/take 1.WAV";
    SamplerState sampler;
    sampler.zones = {SamplerZone{}};
    sampler.zones[0].path = "D:/Old/Song/Audio/Take 1.wav";
    morvellan::PluginState p;
    p.stockUid = morvellan::kStockSamplerUid;
    p.stateChunk = encodeSamplerState(sampler);
    morvellan::PluginState sf;
    sf.stockUid = morvellan::kStockSoundFontUid;
    // The blob is assembled by hand, with explicit sizes because zero bytes would end a C string.
    // The four bytes before the path hold its length, lowest byte first: 0x0b is 11, the length of
    // Fonts/a.sf2, and must change with the text.
    sf.stateChunk = QByteArray("MSF2\x01\0\0\0\0\0\0\0", 12) + QByteArray(12, '\0') + QByteArray("\x0b\0\0\0", 4)
                  + "Fonts/a.sf2";
    s.plugins = {p, sf};
    return s;
}

// Needs a non-const state because the walk hands out changeable paths. With several SoundFont
// players it would return the last path; the states used here hold one.
QString soundFontPath(ProjectState& s)
{
    QString out;
    forEachSoundFontPlayerPath(s, [&](QString& p) { out = p; });
    return out;
}

} // namespace

TEST(MissingMediaReport, RelinksWhatItFindsWithoutAsking)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/Audio/Here.wav");
    touch(root + "/Song/Audio/Take 1.wav");
    touch(root + "/Fonts/a.sf2");
    ProjectState s = reportFixture();
    FakeWindow w;
    // The result is 1 although three places are relinked, so it is not a count of changed paths.
    EXPECT_EQ(missingmedia::report(s, root, "Song", w.hooks()), 1);
    EXPECT_EQ(w.dialogRuns, 0);
    const QString found = root + "/Song/Audio/Take 1.wav";
    EXPECT_EQ(s.tracks[0].clips[0].filePath, found);
    // A clip whose file exists keeps its relative path; only missing media is rewritten.
    EXPECT_EQ(s.tracks[0].clips[1].filePath, "Audio/Here.wav");
    EXPECT_EQ(s.assetBin[0].path, found);
    EXPECT_EQ(zonePaths(s.plugins[0].stateChunk), QList<QByteArray>{found.toUtf8()});
    // The SoundFont file was never missing, yet its path is resolved against root and stored in
    // absolute form.
    EXPECT_EQ(soundFontPath(s), root + "/Fonts/a.sf2");

    // Nothing missing: 0, and only the SoundFont path was made absolute.
    ProjectState fine = withClips({"Audio/Here.wav"});
    fine.plugins = {reportFixture().plugins[1]};
    EXPECT_EQ(missingmedia::report(fine, root, "Song", w.hooks()), 0);
    EXPECT_EQ(w.dialogRuns, 0);
    EXPECT_EQ(fine.tracks[0].clips[0].filePath, "Audio/Here.wav");
    EXPECT_EQ(soundFontPath(fine), root + "/Fonts/a.sf2");
}

TEST(MissingMediaReport, HeadlessRunNotesEachFileLeftMissing)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/Audio/Here.wav");
    touch(root + "/Fonts/a.sf2");
    // Lets the folder search find the extra clip by its name, so the run has one file to relink
    // and one left over.
    touch(root + "/Audio/Kick.wav");
    ProjectState s = reportFixture();
    s.tracks[0].clips.append(audioClip("E:/x/Kick.wav"));
    FakeWindow w;
    w.headless = true;
    EXPECT_EQ(missingmedia::report(s, root, "Song", w.hooks()), 1);
    // Without a user the folder search still runs; only the question is left out.
    EXPECT_EQ(w.dialogRuns, 0);
    // One note for the file, in the spelling met first, although a clip, an asset and a zone all
    // use it.
    EXPECT_EQ(w.notes, QStringList{"missing media: D:/Old/Song/Audio/Take 1.wav"});
    EXPECT_EQ(w.failures, QStringList{"D:/Old/Song/Audio/Take 1.wav"});
    EXPECT_EQ(s.tracks[0].clips[2].filePath, root + "/Audio/Kick.wav");
    // A file that stays missing keeps its old path in the project, so it can still be relinked
    // later.
    EXPECT_EQ(s.tracks[0].clips[0].filePath, "D:/Old/Song/Audio/Take 1.wav");
}

TEST(MissingMediaReport, AsksAboutTheRestAndHonoursCancel)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/Audio/Here.wav");
    // The name differs from Take 1.wav, so the search can't find it and the dialog is needed.
    // Fonts/a.sf2 isn't created either, which makes a second missing item.
    touch(root + "/Chosen/Take.wav");
    FakeWindow w;
    w.cancel = true;
    ProjectState s = reportFixture();
    const ProjectState before = s;
    // A cancelled dialog gives -1, apart from the 0 for nothing missing.
    EXPECT_EQ(missingmedia::report(s, root, "Song", w.hooks()), -1);
    EXPECT_EQ(w.dialogRuns, 1);
    EXPECT_EQ(s.tracks, before.tracks);
    EXPECT_EQ(s.assetBin, before.assetBin);
    // Only the sampler is compared, since the SoundFont player's path has been made absolute by
    // now.
    EXPECT_EQ(s.plugins[0], before.plugins[0]);
    EXPECT_EQ(soundFontPath(s), root + "/Fonts/a.sf2"); // the one change kept on cancel

    w.cancel = false;
    w.locate = root + "/Chosen/Take.wav";
    // The same state is reported again. The clip comes before the plugins in the walk, so the
    // located file goes to Take 1 and the SoundFont stays open.
    EXPECT_EQ(missingmedia::report(s, root, "Song", w.hooks()), 1);
    EXPECT_EQ(w.dialogRuns, 2);
    EXPECT_EQ(s.tracks[0].clips[0].filePath, w.locate);
    EXPECT_EQ(s.assetBin[0].path, w.locate);
    // The list has gathered entries over both runs, so the cancelled one reported no failure.
    // Notes stay empty because they belong to headless runs.
    EXPECT_EQ(w.failures, QStringList{root + "/Fonts/a.sf2"}); // still missing after the dialog
    EXPECT_TRUE(w.notes.isEmpty());
}

TEST(MissingMedia, PointsMissingFilesAtASearchFolder)
{
    QTemporaryDir base, search;
    touch(search.path() + "/Audio/Bass.wav");
    touch(search.path() + "/Loops/Drum.wav");
    touch(base.path() + "/Loops/Here.wav");
    const ProjectState original = withClips({"E:/x/Bass.wav", "Loops\\Drum.wav", "Loops/Here.wav", "E:/x/Gone.wav", ""});
    ProjectState s = original;
    // An empty search folder changes nothing.
    pointMissingMediaAt(s, QString(), base.path());
    EXPECT_EQ(s, original);
    pointMissingMediaAt(s, search.path(), base.path());
    const auto& c = s.tracks[0].clips;
    // Only the file name matches here; the folder Audio doesn't occur in the stored path.
    EXPECT_EQ(c[0].filePath, search.path() + "/Audio/Bass.wav");
    // The backslash is read as a separator, so the file is missing in the base folder but found
    // under Loops in the search folder.
    EXPECT_EQ(c[1].filePath, search.path() + "/Loops/Drum.wav");
    // The file exists in the base folder, so its path is not even rewritten to absolute form.
    EXPECT_EQ(c[2].filePath, "Loops/Here.wav");
    EXPECT_EQ(c[3].filePath, "E:/x/Gone.wav");
    EXPECT_EQ(c[4].filePath, "");
}

TEST(WinPath, ResolvesWindowsPathsOnLinux)
{
    EXPECT_TRUE(winpath::isAbsoluteAnyPlatform("E:/x"));
    EXPECT_TRUE(winpath::isAbsoluteAnyPlatform("e:\\x"));
    EXPECT_TRUE(winpath::isAbsoluteAnyPlatform("\\\\host\\share\\a.wav"));
    EXPECT_TRUE(winpath::isAbsoluteAnyPlatform("/home/a.wav"));
    EXPECT_FALSE(winpath::isAbsoluteAnyPlatform("Audio\\a.wav"));
    // A drive letter without a slash after it is relative to that drive's current folder, so it
    // doesn't count as absolute.
    EXPECT_FALSE(winpath::isAbsoluteAnyPlatform("C:relative.wav"));
    EXPECT_EQ(winpath::fileName("D:\\Old\\Take 1.wav"), "Take 1.wav");
    // Backslashes become slashes before the path is joined and cleaned: /p/Audio/../Take.wav gives
    // /p/Take.wav.
    EXPECT_EQ(winpath::resolve("/p", "Audio\\..\\Take.wav"), "/p/Take.wav");
    EXPECT_EQ(winpath::resolve("/p", "D:\\Old\\.\\Take.wav"), "D:/Old/Take.wav");
    EXPECT_EQ(winpath::resolve("", "a/../b.wav"), "b.wav");
    // An empty path stays empty; joining it to the base would turn "no file" into the folder
    // itself.
    EXPECT_EQ(winpath::resolve("/p", ""), "");
    EXPECT_EQ(winpath::identityKey("D:/Old/Take.WAV"), "d:/old/take.wav");
    EXPECT_EQ(winpath::identityKey("/home/Take.WAV"), "/home/Take.WAV");
    // Empty parts are dropped, both from the leading double backslash and from the double slash.
    EXPECT_EQ(winpath::components("\\\\host\\share//a.wav"), (QStringList{"host", "share", "a.wav"}));

    // A folder named like a drive in the working folder is not the drive.
    QTemporaryDir dir;
    // "C:" is a legal folder name on Linux, so Qt resolves C:/x.wav against the working folder and
    // finds this file.
    touch(dir.path() + "/C:/x.wav");
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_TRUE(QFileInfo::exists("C:/x.wav"));
    EXPECT_FALSE(winpath::exists("C:/x.wav"));
    // The working folder belongs to the whole process, so it is put back before dir deletes the
    // folder it points to.
    QDir::setCurrent(cwd);
}
