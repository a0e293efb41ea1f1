// Crash keys, formats and hashes; isolation settings; relocations; progress lines.
#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/load/LoadProgress.h"
#include "plugins/load/Relocations.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The Audio Unit id wins over the uid, and the uid over the path. A path key is cleaned and
// lowercased, so backslashes turn into slashes and "Plugins\.." drops out. The format follows the
// same order: x.vst3 with a uid counts as stock, and only without either id does the suffix
// decide, with "plugin" for an unknown one.
TEST(CrashKeys, KeysAndFormatsFollowTheIdentifiers)
{
    struct Case { const char* path; const char* uid; const char* au; const char* key; const char* format; };
    const Case cases[] = {
        {"/opt/x/Gone.vst3", "", "", "/opt/x/gone.vst3", "vst3"},
        {"C:\\Plugins\\..\\VST\\Kars.DLL", "", "", "c:/vst/kars.dll", "vst2"},
        {"/usr/lib/vst/Kars.so", "", "", "/usr/lib/vst/kars.so", "vst2"},
        {"/usr/lib/clap/ZamComp.clap", "", "", "/usr/lib/clap/zamcomp.clap", "clap"},
        {"/p/Dyn.MVP", "", "", "mvp:/p/dyn.mvp", "stock"},
        {"/p/x.vst3", "morvellan.dyneq", "", "uid:morvellan.dyneq", "stock"},
        {"/p/x.vst3", "uid", "aufx:abc", "au:aufx:abc", "au"},
        {"/p/Thing.component", "", "", "/p/thing.component", "au"},
        {"/p/readme.txt", "", "", "/p/readme.txt", "plugin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crash::pluginKey(c.path, c.uid, c.au), QString::fromUtf8(c.key)) << c.path;
        EXPECT_EQ(crash::pluginFormat(c.path, c.uid, c.au), QString::fromUtf8(c.format)) << c.path;
    }
}

TEST(CrashKeys, HashIsFnv1aOfTheUtf8Key)
{
    // No bytes are mixed in, so the 32-bit FNV-1a starting value comes back.
    EXPECT_EQ(crashHash(QString()), QStringLiteral("811c9dc5"));
    EXPECT_EQ(crashHash(QStringLiteral("a")), QStringLiteral("e40c292c"));
    EXPECT_EQ(crashHash(QStringLiteral("foobar")), QStringLiteral("bf9cf968"));
    EXPECT_EQ(crashHash(QStringLiteral("/opt/x/gone.vst3")).size(), 8);
}

// The answers are 1 for isolated, 0 for turned off by choice and -1 for no choice stored. The
// settings must start without stored choices, and the steps build on each other.
TEST(IsolatedHosts, StoredChoicesAndTheDecentSamplerDefault)
{
    EXPECT_EQ(isolatedHostModeFor(QString()), -1);
    EXPECT_EQ(isolatedHostModeFor(QStringLiteral("/p/ZamComp.vst3")), -1);
    EXPECT_EQ(isolatedHostModeFor(QStringLiteral("/p/decentsampler.vst3")), 1);

    readycopy::setIsolatedHost(QStringLiteral("/p//a/../ZamComp.vst3"), true);
    EXPECT_EQ(isolatedHostModeFor(QStringLiteral("/p/ZamComp.vst3")), 1);
    EXPECT_EQ(isolatedHostModeFor(QStringLiteral("/p/zamcomp.vst3")), -1); // keys are case-sensitive
    // Turning isolation off for an ordinary plug-in removes its entry, as having no entry already
    // means the default.
    readycopy::setIsolatedHost(QStringLiteral("/p/ZamComp.vst3"), false);
    EXPECT_FALSE(loadIsolatedHosts().contains(QStringLiteral("/p/ZamComp.vst3")));

    // This plug-in is isolated by default, so false has to be stored to override that.
    readycopy::setIsolatedHost(QStringLiteral("/p/decentsampler.vst3"), false);
    EXPECT_EQ(loadIsolatedHosts().value(QStringLiteral("/p/decentsampler.vst3")), QVariant(false));
    EXPECT_EQ(isolatedHostModeFor(QStringLiteral("/p/decentsampler.vst3")), 0);
    readycopy::setIsolatedHost(QString(), true);
    EXPECT_EQ(loadIsolatedHosts().size(), 1);
}

// An answer needs both halves: the asked path is gone and the remembered new one exists. The old
// path is matched in any letter case, and an empty path gets an empty answer even after one was
// passed in to be remembered.
TEST(Relocations, OnlyForMissingFilesWithAnExistingNewPlace)
{
    QTemporaryDir dir;
    const QString moved = dir.path() + QStringLiteral("/New.vst3");
    QFile f(moved);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    rememberPluginRelocation(QStringLiteral("/old/Place/New.vst3"), moved);
    rememberPluginRelocation(QString(), moved);
    EXPECT_EQ(relocatedPluginPath(QStringLiteral("/OLD/place/New.vst3")), moved);
    EXPECT_EQ(relocatedPluginPath(moved), QString()); // it is where it was
    EXPECT_EQ(relocatedPluginPath(QString()), QString());
    QFile::remove(moved);
    EXPECT_EQ(relocatedPluginPath(QStringLiteral("/old/Place/New.vst3")), QString());
}

// One job is fed line after line, so each check depends on the state left by the lines before it.
TEST(LoadProgress, MarkerLinesMoveTheRenderJob)
{
    EXPECT_EQ(renderLoadLine(0, 12, QStringLiteral("My Synth Pro")),
              QByteArray("MORVELLAN_RENDER_PROGRESS load 0 12 My Synth Pro\n"));

    RenderJobProgress job;
    job.elapsedMs = 120;
    // The marker counts from 0 but the text from 1, so "0 12" reads as 1 of 12 and the bar moves
    // to 0.35 / 12, about 0.029. Loading as a whole fills the bar up to 0.35.
    RenderProcess::onProgressLine(job, QString::fromUtf8(renderLoadLine(0, 12, QStringLiteral("My Synth Pro"))).trimmed());
    EXPECT_EQ(job.statusText, QStringLiteral("Loading plugins: My Synth Pro (1 of 12)"));
    EXPECT_DOUBLE_EQ(job.shownFraction, 0.35 / 12);
    EXPECT_EQ(job.lastAdvanceMs, 120);
    EXPECT_DOUBLE_EQ(job.overallFraction, 0.0);

    job.elapsedMs = 200;
    RenderProcess::onProgressLine(job, QStringLiteral("MORVELLAN_RENDER_PROGRESS load 2 3"));
    EXPECT_EQ(job.statusText, QStringLiteral("Loading plugins (3 of 3)"));
    EXPECT_DOUBLE_EQ(job.shownFraction, 0.35);

    // A line that would move the bar back leaves it and its time.
    RenderProcess::onProgressLine(job, QStringLiteral("MORVELLAN_RENDER_PROGRESS load 0 3 A"));
    EXPECT_DOUBLE_EQ(job.shownFraction, 0.35);
    EXPECT_EQ(job.lastAdvanceMs, 200);

    RenderProcess::onProgressLine(job, QStringLiteral("MORVELLAN_RENDER_PROGRESS settle 1 2"));
    EXPECT_EQ(job.statusText, QStringLiteral("Restoring each plugin's sound"));
    // The numbers fit a restoring step that spans 0.35 to 0.4: for "1 2" overallFraction stands
    // halfway, while shownFraction is already at the end.
    EXPECT_DOUBLE_EQ(job.shownFraction, 0.4);
    EXPECT_DOUBLE_EQ(job.overallFraction, 0.375);

    job.elapsedMs = 900;
    // 2646000 frames at 44100 per second are 60 seconds. Rendering fills the rest of the bar, so
    // half done gives 0.4 + 0.6 * 0.5 = 0.7.
    RenderProcess::onProgressLine(job, QStringLiteral("MORVELLAN_RENDER_PROGRESS render 2646000 5292000"));
    EXPECT_EQ(job.statusText, QStringLiteral("Rendering 1:00 of 2:00"));
    EXPECT_DOUBLE_EQ(job.overallFraction, 0.7);
    EXPECT_DOUBLE_EQ(job.shownFraction, 0.7);
    EXPECT_EQ(job.renderStartMs, 900);
    EXPECT_DOUBLE_EQ(job.renderFraction, 0.5);

    // A render line without its total and an unknown step name must both leave the job as it was.
    const RenderJobProgress before = job;
    RenderProcess::onProgressLine(job, QStringLiteral("MORVELLAN_RENDER_PROGRESS render 5"));
    RenderProcess::onProgressLine(job, QStringLiteral("MORVELLAN_RENDER_PROGRESS other 1 2"));
    EXPECT_EQ(job.statusText, before.statusText);
    EXPECT_EQ(job.overallFraction, before.overallFraction);
}

TEST(LoadProgress, TheRenderClockUsesTheJobsRate)
{
    RenderJobProgress job;
    job.sampleRate = 48000;
    // 2880000 / 48000 is 60 seconds; at 44100 the text would read 1:05.
    RenderProcess::onProgressLine(job, QStringLiteral("MORVELLAN_RENDER_PROGRESS render 2880000 5760000"));
    EXPECT_EQ(job.statusText, QStringLiteral("Rendering 1:00 of 2:00"));
    // Negative time shows as zero, and fractions are cut, so 3599.9 does not round up to an hour.
    EXPECT_EQ(clockText(-5), QStringLiteral("0:00"));
    EXPECT_EQ(clockText(3599.9), QStringLiteral("59:59"));
}
