// A pattern on the track of MorvPoly, the in-house synthesizer, rendered
// offline through the engine as Play publishes it and then exported to a WAV
// file: each note sounds at its time and ends, and without notes all is silent.
// The host headers come before any Qt header (Qt defines "slots").
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/vst3/InProcHost.h"
#include "support/PluginBackendsShutdown.h"

#include "engine/EngineSettings.h"
#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"
#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/media/SongExport.h"
#include "support/WaitFor.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 2.5; // two seconds of song and half a second of tail

QString polyPath() { return QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvPoly.mvp"); }

struct Note {
    int pitch;
    double startStep; // 120 BPM: a step is 0.125 s
    double lengthSteps;
};

/** MorvPoly (reference 21) on track 1 with a one-bar pattern clip at 0 s holding the notes. */
morvellan::ProjectState polyProject(const std::vector<Note>& notes)
{
    morvellan::ProjectState state;
    state.tracks.resize(2);
    morvellan::PluginState poly;
    poly.refId = 21;
    poly.path = polyPath();
    poly.stockUid = QStringLiteral("morvellan.poly");
    poly.mixerChannel = 1;
    poly.slotIndex = -1;
    poly.role = QStringLiteral("instrument");
    state.plugins = { poly };
    morvellan::PatternState pattern;
    pattern.id = QStringLiteral("pattern_1");
    pattern.name = QStringLiteral("Poly");
    pattern.pluginId = 21;
    pattern.patternBeats = 4.0;
    pattern.patternSteps = 16;
    for (const Note& note : notes) {
        morvellan::Note n;
        n.note = note.pitch;
        n.velocity = 110;
        n.startStep = note.startStep;
        n.lengthSteps = note.lengthSteps;
        n.pluginId = 21;
        pattern.midiNotes.append(n);
    }
    state.patterns = { pattern };
    morvellan::ClipState clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternId = pattern.id;
    clip.trackIndex = 1;
    clip.clipLengthSeconds = 2.0;
    clip.pluginId = 21;
    clip.patternSteps = 16;
    clip.patternBeats = 4.0;
    clip.midiNotes = pattern.midiNotes;
    state.tracks[1].clips.append(clip);
    return state;
}

/** Interleaved stereo frames of the song from 0 s; empty when the render did not run. */
using Stereo = std::vector<float>;

/** The song rendered offline, published after the render begins as Play publishes it. */
Stereo rendered(MainWindow& w)
{
    if (!engine::beginOfflineRender(0.0, 2.0, 0.5, false))
        return {};
    const std::uint64_t passes = engine::sequencerProgress().passCount.load();
    w.publishSequencerSnapshot();
    if (!waitForEvents([&] { return engine::sequencerProgress().passCount.load() >= passes + 3; }, 10000)) {
        engine::finishOfflineRender();
        return {};
    }
    std::vector<float> buffer(2 * 512);
    Stereo out;
    for (int n; (n = engine::renderOffline(buffer.data(), 512)) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * n);
    engine::finishOfflineRender();
    return out;
}

Stereo readWav(const QString& path)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    Stereo data(std::size_t(info.frames) * std::size_t(info.channels));
    data.resize(std::size_t(sf_readf_float(f, data.data(), info.frames)) * std::size_t(info.channels));
    sf_close(f);
    return info.channels == 2 && info.samplerate == kRate ? data : Stereo {};
}

/** The largest sample between two times. */
float peakBetween(const Stereo& song, double from, double to)
{
    const std::size_t a = std::min(song.size(), 2 * std::size_t(from * kRate));
    const std::size_t b = std::min(song.size(), 2 * std::size_t(to * kRate));
    float peak = 0.0f;
    for (std::size_t i = a; i < b; ++i)
        peak = std::max(peak, std::fabs(song[i]));
    return peak;
}

struct Span {
    double from, to;
    bool heard;
};

} // namespace

TEST(PolyPatternRender, EachNoteSoundsAtItsTimeAndEndsPlayedAndExportedAndNoNotesStaySilent)
{
    if (!QFileInfo::exists(polyPath()))
        GTEST_SKIP() << "the built MorvPoly missing";
    engine::setSampleRate(kRate);
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(kRate);
    morvellan::plugins::registerPluginBackends();
    audiodev::startRenderOnly(kRate, 512);

    // Heard: peak above 0.01; silent: below 1e-4 (the synthesizer's idle output stays near 3e-5).
    const struct {
        const char* name;
        std::vector<Note> notes;
        std::vector<Span> spans;
    } cases[] = {
        { "two notes after the start", { { 60, 4, 2 }, { 67, 12, 2 } },
          { { 0.0, 0.45, false }, { 0.5, 0.75, true }, { 1.5, 1.75, true }, { 2.3, kSeconds, false } } },
        { "a note at the start", { { 55, 0, 2 } }, { { 0.0, 0.25, true }, { 1.0, kSeconds, false } } },
        { "no notes", {}, { { 0.0, kSeconds, false } } },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Nothing of the case before: its instrument and its published notes.
        morvellan::plugins::InHousePluginHost::instance().removeAllInstances();
        engine::publishSeqSnapshot(engine::SeqSnapshot {});
        MainWindow w;
        w.headless = true;
        w.applyProjectState(polyProject(c.notes));
        ASSERT_GE(w.pluginIdMap->value(21), 900000) << c.name << ": MorvPoly did not load";
        const Stereo played = rendered(w);
        ASSERT_EQ(played.size(), std::size_t(2 * kSeconds * kRate)) << c.name << ": the render did not run";

        // The export renders the snapshot the window published.
        audioenc::Options wav;
        wav.sampleRate = kRate;
        wav.depth = 2;
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        QString text;
        ASSERT_TRUE(songexport::renderSongToFile(file, wav, { 0.0, 2.0, 0.5, false }, nullptr, nullptr, &text))
            << c.name << ": " << text.toStdString();
        const Stereo exported = readWav(file);
        ASSERT_EQ(exported.size(), played.size()) << c.name << ": the file is not read";

        for (const Span& s : c.spans) {
            for (const auto& [what, song] : { std::pair { "played", &played }, std::pair { "exported", &exported } }) {
                const float peak = peakBetween(*song, s.from, s.to);
                if (s.heard)
                    EXPECT_GT(peak, 0.01f) << c.name << ", " << what << ": heard from " << s.from << " s";
                else
                    EXPECT_LT(peak, 1e-4f) << c.name << ", " << what << ": silent from " << s.from << " s";
            }
        }
    }
    engine::stopSequencerThread();
    testsupport::shutdownPluginBackends();
}
