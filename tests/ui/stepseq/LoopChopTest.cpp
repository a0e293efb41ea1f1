// The loop chopper of a single-file drop: a loop of four hits becomes four
// slice files named by drum class, a file without chop points stays whole,
// and unreadable files and unwritable folders give their reports.
#include "ui/audiotools/LoopChopper.h"

#include "interchange/media/WavIo.h"
#include "ui/shared/PadMedia.h"

#include "StepSeqTestSupport.h"
#include "support/TestSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>


using audiotools::ChopResult;

namespace {

// Sets the length and rate of the silent file and the upper limit for a slice: 0.6 of it is 28800
// samples.
constexpr int kRate = 48000;

// Makes the named folder under the test sandbox, parents included, and returns its path. A folder
// that exists is returned with its contents, not emptied, so tests use different names to stay
// apart.
QString folder(const char* name)
{
    const QString dir = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/chop/") + QLatin1String(name);
    QDir().mkpath(dir);
    return dir;
}

} // namespace


TEST(LoopChopper, AFourHitLoopBecomesFourSlicesNamedByDrumClass)
{
    const QString source = stepseqtest::writeDrumLoop(folder("source"));
    ASSERT_FALSE(source.isEmpty());
    const QString out = folder("slices");
    const ChopResult chop = audiotools::chopLoop(source, out);
    ASSERT_EQ(chop.outcome, ChopResult::Outcome::Chopped) << chop.message.toStdString();
    EXPECT_EQ(chop.message, QStringLiteral("Chopped loop.wav into 4 lanes"));
    // Fatal on purpose, because the name checks further down index slices 0 to 3.
    ASSERT_EQ(chop.slices.size(), 4u);
    const QStringList classes { "Kick", "Snare", "Closed Hat", "Open Hat", "Tom", "Ride", "Perc", "Slice" };
    QSet<QString> names;
    for (const audiotools::ChoppedSlice& slice : chop.slices) {
        SCOPED_TRACE(slice.name.toStdString());
        QString kind = slice.name;
        // Strips the repeat number before the class check: "Kick 2" becomes "Kick", while "Closed
        // Hat" keeps its second word because no digits follow the space.
        kind.remove(QRegularExpression(QStringLiteral(" \\d+$")));
        EXPECT_TRUE(classes.contains(kind));
        // Comparing the parent folder shows that each slice lies directly in the requested folder,
        // not in one below it.
        EXPECT_TRUE(QFileInfo(slice.path).absolutePath() == QFileInfo(out).absoluteFilePath());
        // Each slice is read back from disk, so the test covers the written file and not just the
        // returned record. The ok check must come before samples is used.
        const audio::RawAudio piece = audio::loadRaw(slice.path);
        ASSERT_TRUE(piece.ok);
        EXPECT_GT(piece.samples->size(), 100u);
        EXPECT_LE(piece.samples->size(), std::size_t(kRate * 0.6)) << "one hit (and its lead-in), not the loop";
        names.insert(slice.name);
    }
    // Repeats of a class are numbered.
    EXPECT_EQ(chop.slices[0].name, QStringLiteral("Kick"));
    EXPECT_EQ(chop.slices[1].name, QStringLiteral("Closed Hat"));
    EXPECT_EQ(chop.slices[2].name, QStringLiteral("Kick 2"));
    EXPECT_EQ(chop.slices[3].name, QStringLiteral("Closed Hat 2"));
    EXPECT_EQ(names.size(), 4);

    // Chopping again reuses the files that hold the same sound.
    const ChopResult again = audiotools::chopLoop(source, out);
    ASSERT_EQ(again.slices.size(), 4u);
    // Equal paths at each index mean that the second run neither wrote under new names nor changed
    // the order.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(again.slices[i].path, chop.slices[i].path);
}

TEST(LoopChopper, NoChopPointsUnreadableFilesAndUnwritableFolders)
{
    const QString dir = folder("cases");
    const QString quiet = dir + QStringLiteral("/quiet.wav");
    // Half a second of silence on one channel. It is valid audio without a hit in it, so it must
    // end as one lane and not as unreadable.
    ASSERT_TRUE(wavio::writeWav(quiet, std::vector<float>(kRate / 2, 0.0f), kRate / 2, 1, kRate));
    const QString garbage = dir + QStringLiteral("/garbage.wav");
    {
        // The inner block closes the file, which puts its bytes on disk before chopLoop reads it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a sound");
    }
    const QString source = stepseqtest::writeDrumLoop(dir);
    // A plain file stands where a folder would be needed. No folder can be made beneath it
    // whatever the user's rights, so the case does not depend on permission bits.
    const QString blocked = dir + QStringLiteral("/a-file");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // One call of chopLoop with the outcome and message it must give. The message also labels the
    // failing case in the trace.
    struct Case {
        QString path;
        QString folder;
        ChopResult::Outcome outcome;
        QString message;
    };
    const std::vector<Case> cases {
        { quiet, dir, ChopResult::Outcome::OneLane, QStringLiteral("Added quiet.wav as one lane (no chop points found)") },
        { garbage, dir, ChopResult::Outcome::Unreadable, QStringLiteral("Could not read garbage.wav") },
        { dir + QStringLiteral("/missing.wav"), dir, ChopResult::Outcome::Unreadable,
          QStringLiteral("Could not read missing.wav") },
        { source, blocked + QStringLiteral("/under"), ChopResult::Outcome::Unwritable,
          QStringLiteral("Could not write slices of loop.wav") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const ChopResult r = audiotools::chopLoop(c.path, c.folder);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, c.message);
        // This holds for the one-lane outcome too: the file stays whole and no slice is listed for
        // it.
        EXPECT_TRUE(r.slices.empty());
    }
}
