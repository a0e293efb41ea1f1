// Moved media: the keys of the moved-file table, the relinker of absolute
// paths, the check for unresolved files and a moved SoundFont.
#include "model/MediaWalker.h"
#include "model/MissingMedia.h"
#include "model/ProjectState.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using morvellan::ProjectState;

namespace {

// Puts the clips on a single track in the order given, so clipPaths can return them in that order.
ProjectState withClips(const QStringList& paths)
{
    ProjectState s;
    morvellan::TrackState t;
    for (const QString& p : paths) {
        morvellan::ClipState c;
        c.filePath = p;
        t.clips.append(c);
    }
    s.tracks = {t};
    return s;
}

// value(0) gives an empty track when there is none, so the result is then an empty list and not an
// access out of range.
QStringList clipPaths(const ProjectState& s)
{
    QStringList out;
    for (const morvellan::ClipState& c : s.tracks.value(0).clips)
        out << c.filePath;
    return out;
}

} // namespace

TEST(MovedMedia, AbsolutePathsMoveByTheirKeyAndRelativeOnesStay)
{
    struct Case {
        const char* moved;   // the old path as the table got it
        const char* stored;  // a clip's path
        bool moves;
    };
    // Keys are cleaned paths, so "Audio/../Audio" still matches. Case counts in a native path,
    // while a path with a drive letter is folded in both case and separators.
    const Case cases[] = {
        {"/songs/Audio/Kick.wav", "/songs/Audio/Kick.wav", true},
        {"/songs/Audio/Kick.wav", "/songs/Audio/../Audio/Kick.wav", true},
        // Native names differ by case: another file.
        {"/songs/Audio/Kick.wav", "/songs/audio/kick.WAV", false},
        // Paths written on Windows fold case and separators.
        {"C:\\Songs\\Audio\\Kick.wav", "c:/songs/AUDIO/kick.wav", true},
        // A relative path is left alone even when it resolves to the moved file.
        {"/songs/Audio/Kick.wav", "Audio/Kick.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ProjectState s = withClips({QString::fromLatin1(c.stored), QStringLiteral("/other/Snare.wav")});
        // The key is built by movedKey, as the lookup expects. A raw Windows path used as the key
        // would not match its folded form.
        const missingmedia::RelinkMap moved{{missingmedia::movedKey(QString::fromLatin1(c.moved)),
                                              QStringLiteral("/new/Kick.wav")}};
        EXPECT_EQ(missingmedia::applyAbsolute(s, moved), c.moves ? 1 : 0);
        // The snare is not in the table and must keep its path, and a clip that does not move must
        // keep its text exactly as stored.
        EXPECT_EQ(clipPaths(s), (QStringList{c.moves ? QStringLiteral("/new/Kick.wav") : QString::fromLatin1(c.stored),
                                             QStringLiteral("/other/Snare.wav")}));
    }
}

TEST(MovedMedia, UnresolvedWhileAnyItemHasNoFoundPath)
{
    missingmedia::Item found;
    found.found = QStringLiteral("/x/kick.wav");
    // A default Item has an empty found path, which is what counts as unresolved.
    const missingmedia::Item missing;
    EXPECT_FALSE(missingmedia::hasUnresolved({}));
    EXPECT_FALSE(missingmedia::hasUnresolved({found, found}));
    EXPECT_TRUE(missingmedia::hasUnresolved({found, missing}));
    EXPECT_TRUE(missingmedia::hasUnresolved({missing}));
}

TEST(MovedMedia, AMovedSoundFontIsListedAndRelinkedInsideThePlayerState)
{
    const QString font = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    // The test links to a real SoundFont, so it is skipped on a machine without one.
    if (!QFileInfo::exists(font))
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    QFile fixture(QString::fromStdString(testsupport::dataDir()) + "/model/media_project.json");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    bool ok = false;
    ProjectState s = morvellan::readProjectDocument(fixture.readAll(), &ok);
    ASSERT_TRUE(ok);

    // Only the SoundFont player's file remains; it was moved into the project's "Sounds" folder.
    QTemporaryDir project;
    ASSERT_TRUE(QDir(project.path()).mkpath(QStringLiteral("Sounds")));
    // A link stands in for the moved file and avoids copying the font.
    ASSERT_TRUE(QFile::link(font, project.filePath(QStringLiteral("Sounds/FluidR3_GM.sf2"))));
    ProjectState players;
    for (const morvellan::PluginState& p : s.plugins)
        if (p.stockUid == QLatin1String(morvellan::kStockSoundFontUid))
            players.plugins.append(p);
    // If the fixture held no SoundFont player, the steps below would have nothing to relink.
    ASSERT_FALSE(players.plugins.isEmpty());
    s = players;
    // The callback gets each path by reference, so assigning to it changes the player's stored
    // state. The folder does not exist, but the file name is the same as that of the link in
    // "Sounds".
    forEachSoundFontPlayerPath(s, [](QString& path) { path = QStringLiteral("/gone/Fonts/FluidR3_GM.sf2"); });

    const QList<missingmedia::Item> items = missingmedia::collectMissing(s, project.path());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].fileName, QStringLiteral("FluidR3_GM.sf2"));
    EXPECT_EQ(items[0].usedBy, QStringList{QString::fromLatin1(missingmedia::kSoundFontPlayer)});

    missingmedia::ReportHooks hooks;
    // No other hook is set, so the new path has to be found and written without asking anyone.
    hooks.headless = true;
    EXPECT_EQ(missingmedia::report(s, project.path(), QStringLiteral("demo"), hooks), 1);
    QStringList after;
    forEachSoundFontPlayerPath(s, [&](QString& path) { after << path; });
    // An empty list would let the loop below pass without checking a path.
    ASSERT_FALSE(after.isEmpty());
    // The expected path is that of the link inside the project, not of the font it points to, so
    // it is cleaned but not resolved.
    for (const QString& path : after)
        EXPECT_EQ(path, QDir::cleanPath(project.filePath(QStringLiteral("Sounds/FluidR3_GM.sf2"))));
}
