// Media paths collected into a project folder: relative paths inside it,
// numbered copies of same-named files, reuse only of equal files, and SFZ
// instruments in their own folder with their layout.

#include "ui/mainwindow/project/MediaCollector.h"
#include "tests/support/WriteFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A file that can't be opened reads as empty, so a comparison with expected non-empty bytes fails
// for an absent copy too.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// collect() rewrites its argument in place. Taking the path by value gives it a local to change,
// so the callers' constants can be collected again.
QString collected(MediaCollector& c, QString path)
{
    c.collect(path);
    return path;
}

} // namespace

TEST(MediaCollect, SameNamedFilesAreNumberedAndEqualCopiesReused)
{
    QTemporaryDir project, a, b, c;
    const QString kickA = a.filePath(QStringLiteral("kick.wav"));
    const QString kickB = b.filePath(QStringLiteral("kick.wav"));
    const QString kickC = c.filePath(QStringLiteral("kick.wav"));
    writeFile(kickA, "RIFF-one"); // the same size, different bytes
    writeFile(kickB, "RIFF-two");
    writeFile(kickC, "RIFF-one"); // the same bytes as the first
    writeFile(a.filePath(QStringLiteral("raw")), "x");
    writeFile(b.filePath(QStringLiteral("raw")), "y");
    writeFile(project.filePath(QStringLiteral("Audio/pad.wav")), "pad");

    // Maps an original's path to the absolute path of its copy, whereas the collected path itself
    // becomes relative to the project.
    QHash<QString, QString> copies;
    MediaCollector run(project.path(), &copies);
    struct Case {
        QString path;
        QString becomes;
    };
    // The rows share one collector, so their order matters: kickA takes kick.wav, kickB finds that
    // name held by other bytes and gets kick_1.wav, and kickC equals the first copy and reuses it.
    // The doubled slash must still lead to kickA's copy. Files already in the project, missing
    // files, relative paths and empty paths come back as they were.
    const Case cases[] = {
        { kickA, "Audio/kick.wav" },
        { kickB, "Audio/kick_1.wav" },
        { kickA, "Audio/kick.wav" },
        { a.path() + QStringLiteral("//kick.wav"), "Audio/kick.wav" },
        { kickC, "Audio/kick.wav" },
        { a.filePath(QStringLiteral("raw")), "Audio/raw" },
        { b.filePath(QStringLiteral("raw")), "Audio/raw_1." },
        { project.filePath(QStringLiteral("Audio/pad.wav")), "Audio/pad.wav" },
        { a.filePath(QStringLiteral("missing.wav")), a.filePath(QStringLiteral("missing.wav")) },
        { QStringLiteral("Audio/relative.wav"), "Audio/relative.wav" },
        { QString(), QString() },
    };
    for (const Case& k : cases)
        EXPECT_EQ(collected(run, k.path), k.becomes) << k.path.toStdString();
    // The bytes show which original each number stands for; both files are eight bytes long, so a
    // check of sizes alone couldn't tell them apart.
    EXPECT_EQ(readFile(project.filePath(QStringLiteral("Audio/kick.wav"))), QByteArray("RIFF-one"));
    EXPECT_EQ(readFile(project.filePath(QStringLiteral("Audio/kick_1.wav"))), QByteArray("RIFF-two"));
    EXPECT_EQ(copies.value(kickB), project.filePath(QStringLiteral("Audio/kick_1.wav")));
    // The missing file above was left in place without being listed as failed.
    EXPECT_TRUE(run.failed.isEmpty());

    // A second run of the same project reuses the copies.
    MediaCollector again(project.path());
    // This collector starts with no record of the first run and gets kickB first. It must pass
    // over kick.wav, whose bytes differ, and recognise kick_1.wav on disk.
    EXPECT_EQ(collected(again, kickB), QStringLiteral("Audio/kick_1.wav"));
    EXPECT_EQ(collected(again, kickA), QStringLiteral("Audio/kick.wav"));
    // The five are kick.wav, kick_1.wav, raw, its numbered copy and pad.wav; a needless copy from
    // the second run would make six.
    EXPECT_EQ(QDir(project.filePath(QStringLiteral("Audio"))).entryList(QDir::Files).size(), 5);
}

TEST(MediaCollect, AFolderNamedLikeTheProjectInAnotherCaseIsOutside)
{
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("Song"));
    QDir().mkpath(project);
    // Only the case of one letter separates this folder from the project's. A prefix check that
    // ignored case would take the file as inside and leave it uncopied.
    const QString elsewhere = root.filePath(QStringLiteral("song/take.wav"));
    writeFile(elsewhere, "take");
    MediaCollector run(project);
    EXPECT_EQ(collected(run, elsewhere), QStringLiteral("Audio/take.wav"));
    EXPECT_TRUE(QFileInfo(project + QStringLiteral("/Audio/take.wav")).isFile());
}

TEST(MediaCollect, AnSfzTravelsWithItsFilesInTheirLayout)
{
    QTemporaryDir project, source, other;
    const QString sfz = source.filePath(QStringLiteral("Piano/piano.sfz"));
    // The sample paths are relative to the .sfz file, so the copies need the same subfolders
    // beside it.
    writeFile(sfz, "<region> sample=samples/c4.wav\n<region> sample=samples/low/d4.wav\n");
    writeFile(source.filePath(QStringLiteral("Piano/samples/c4.wav")), "c4");
    writeFile(source.filePath(QStringLiteral("Piano/samples/low/d4.wav")), "d4");
    const QString sameName = other.filePath(QStringLiteral("piano.sfz"));
    writeFile(sameName, "<region> sample=e4.wav\n"); // another instrument of the same name
    writeFile(other.filePath(QStringLiteral("e4.wav")), "e4");

    QHash<QString, QString> copies;
    MediaCollector run(project.path(), &copies);
    EXPECT_EQ(collected(run, sfz), QStringLiteral("Audio/piano (SFZ)/piano.sfz"));
    // For an instrument the number goes on the folder, and piano.sfz keeps its name inside it.
    EXPECT_EQ(collected(run, sameName), QStringLiteral("Audio/piano (SFZ)_1/piano.sfz"));
    for (const char* copy : { "piano (SFZ)/samples/c4.wav", "piano (SFZ)/samples/low/d4.wav", "piano (SFZ)_1/e4.wav" })
        EXPECT_TRUE(QFileInfo(project.filePath(QStringLiteral("Audio/") + QLatin1String(copy))).isFile()) << copy;
    EXPECT_EQ(copies.value(sfz), project.filePath(QStringLiteral("Audio/piano (SFZ)/piano.sfz")));

    MediaCollector again(project.path());
    EXPECT_EQ(collected(again, sfz), QStringLiteral("Audio/piano (SFZ)/piano.sfz"));
    // A second run that failed to recognise its earlier copy would leave a third folder here.
    EXPECT_EQ(QDir(project.filePath(QStringLiteral("Audio"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST(MediaCollect, CommonFolders)
{
    struct Case {
        QStringList files;
        QString common;
    };
    // Whole folder names are compared, with case, and the file name is left out: /a/b/c and /a/b/d
    // share /a/b. Paths that share only the root give an empty string, not "/".
    const Case cases[] = {
        { {}, "" },
        { { "/a/b/c/x.wav", "/a/b/d/y.wav" }, "/a/b" },
        { { "/a/b/x.sfz", "/a/b/s/y.wav" }, "/a/b" },
        { { "/a/B/x.wav", "/a/b/y.wav" }, "/a" },
        { { "/a/x.wav", "/b/y.wav" }, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(commonFolderOf(c.files), c.common) << c.files.join(u',').toStdString();
}
