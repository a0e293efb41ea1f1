// The drum voice synthesiser, the built-in kits and the kit shelf.
#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/DrumKits.h"
#include "ui/editors/padsampler/DrumSynth.h"
#include "ui/editors/padsampler/KitShelf.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QResource>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {

// Checks the drum sounds from single voices up to whole kits on a panel. The voice tests render
// straight into float buffers and measure pitch, fading, voice stealing and repeatability. The kit
// tests load a kit through a panel, read the last status message, then inspect the pad slots and
// the WAV files in a scratch folder. Recorded drums are looked up as Qt resources, so the test
// that needs them registers a bundle and removes it afterwards.
QStringList messages(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

// Instantaneous frequency from the distance of successive upward zero crossings.
std::vector<std::pair<double, double>> crossingsHz(const std::vector<float>& v, double rate)
{
    // Each pair holds the midpoint of one period in seconds and the frequency over that period, so
    // n crossings give n - 1 pairs. Crossings 1000 samples apart at 48000 Hz read as 48 Hz.
    std::vector<std::pair<double, double>> out;
    // Negative means no crossing yet: the first one only marks where a period starts. Real
    // crossing times are never below 0.
    double last = -1.0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
            // Linear interpolation between the two samples: -0.25 followed by 0.75 gives -0.25 /
            // -1 = 0.25, a quarter of a sample after i - 1. The signs checked above keep the
            // divisor from being zero.
            const double t = double(i - 1) + v[i - 1] / double(v[i - 1] - v[i]);
            if (last >= 0.0)
                out.push_back({ (t + last) / 2.0 / rate, rate / (t - last) });
            last = t;
        }
    }
    return out;
}

} // namespace

TEST(DrumSynth, aKickStartsAt204HzAndFallsTo48WithA10AndAHalfMsConstant)
{
    DrumKitRenderer r;
    r.velocitySensitivity = 0.0f;
    r.pads[0] = DrumPadSound { Kick, 0, 0, 0, 0.5f, 0.5f, 0.0f, 0, 0, 0 }; // no snap: no noise
    r.noteOn(0);
    std::vector<float> out(48000);
    r.renderKit(out.data(), nullptr, int(out.size()));
    const auto hz = crossingsHz(out, 48000.0);
    // The loop below indexes the first six pairs, so a silent or short render has to stop here.
    ASSERT_GT(hz.size(), 10u);
    // f(t) = 48 (1 + 3.25 e^(-t / 10.5 ms)) at tone 0.5: the first periods, and far into the note.
    for (std::size_t i = 0; i < 6; ++i) {
        // A measured value averages a whole period while the pitch is still falling, so it is held
        // against the curve at that period's midpoint, with 6 % of room.
        const double t = hz[i].first;
        const double expected = 48.0 * (1.0 + 3.25 * std::exp(-t / 0.0105));
        EXPECT_NEAR(hz[i].second, expected, expected * 0.06) << "at " << t;
    }
    // After 0.4 s the sweep term has shrunk to about 3.25 e^(-38), which leaves the steady 48 Hz
    // and allows a much tighter tolerance.
    const auto late = std::find_if(hz.begin(), hz.end(), [](const auto& p) { return p.first > 0.4; });
    ASSERT_NE(late, hz.end());
    EXPECT_NEAR(late->second, 48.0, 0.1);
    // The phase advance of the first sample is 204 Hz.
    EXPECT_NEAR(out[0] / std::sin(2.0 * M_PI * 204.0 / 48000.0), 1.0, 0.05 / std::sin(2.0 * M_PI * 204.0 / 48000.0));
}

// Nothing is rendered between the notes, so no fade advances and the voices fill their slots in
// order: slot 0 gets order 1, slot 1 order 2 and so on.
TEST(DrumSynth, chokeAndStealingFollowTheirRules)
{
    DrumKitRenderer r;
    for (int p = 0; p < 3; ++p)
        r.pads[std::size_t(p)] = DrumPadSound { Ride, 0, 0, 0, 1, 0.5f, 0.3f, 0, 0, p == 2 ? 0 : 1 };
    r.noteOn(0);
    r.noteOn(1); // choke group 1: the first voice fades
    // Held by reference, so the expectations further down see the state after the later notes.
    const auto& v = r.voiceStates();
    EXPECT_TRUE(v[0].fading);
    EXPECT_FALSE(v[1].fading);
    EXPECT_NEAR(v[0].fadeStep, 1.0f / 144.0f, 1e-7f); // 3 ms at 48 kHz
    r.noteOn(2); // group 0 chokes only its own pad
    EXPECT_FALSE(v[1].fading);
    // A repeat on pad 2 starts a fourth voice and fades the third: group 0 still cuts the same
    // pad.
    r.noteOn(2);
    EXPECT_TRUE(v[2].fading);
    // Four voices are taken by the notes above; 36 more make 40.
    for (int i = 0; i < 36; ++i)
        r.noteOn(2);
    // Forty voices are busy; the 41st takes the oldest fading one (voice 0, order 1).
    EXPECT_EQ(v[0].order, 1u);
    // Age among the fading voices picks the slot, not the pad: pad 1 last sounded in slot 1 but
    // now lands in slot 0.
    r.noteOn(1);
    EXPECT_EQ(v[0].pad, 1);
    EXPECT_EQ(v[0].order, 41u);
}

TEST(DrumSynth, sameInputSameOutputAndShortSamplesAreSilent)
{
    // A new renderer per call carries no state over, so anything random in a voice has to start
    // the same way each time.
    auto render = [](int sound) {
        DrumKitRenderer r;
        r.pads[3] = DrumPadSound { sound, -3, 0.2f, 2, 0.4f, 0.6f, 0.5f, 0.2f, -0.3f, 0 };
        r.noteOn(3);
        std::vector<float> l(9600), rr(9600);
        r.renderKit(l.data(), rr.data(), 9600);
        return std::make_pair(l, rr);
    };
    for (int s = 0; s < 15; ++s) {
        const auto a = render(s), b = render(s);
        EXPECT_EQ(a, b) << s;
        // Two silent renders would also compare equal, hence the energy floor.
        double energy = 0;
        for (float x : a.first)
            energy += double(x) * x;
        EXPECT_GT(energy, 1e-6) << drumSoundTable(s).name;
    }
    DrumKitRenderer r;
    r.pads[0].sound = Sample;
    // Four samples are too short to start a voice: the pad has its sample, yet the note leaves
    // nothing active.
    auto tiny = std::make_shared<DrumSample>();
    tiny->samples = { 0.5f, 0.5f, 0.5f, 0.5f };
    r.samples[0] = tiny;
    r.noteOn(0);
    EXPECT_FALSE(r.anyActive());
    // 28 / 36 is x (27 + x^2) / (27 + 9 x^2) at x = 1. At x = 4 that formula gives 172 / 171, so
    // the exact 1 below calls for a clamp.
    EXPECT_NEAR(softClip(1.0f), 28.0f / 36.0f, 1e-6f);
    EXPECT_EQ(softClip(4.0f), 1.0f);
}

TEST(DrumKits, padNamesFollowTuneOrderAndRepeatsAreNumbered)
{
    const QStringList eight08 = { "Kick", "Rim", "Snare", "Clap", "Cowbell", "Low Tom", "Closed Hat", "Low Conga",
                                  "Shaker", "Mid Tom", "Open Hat", "Hi Conga", "Hi Tom", "Crash", "Clave", "Ride" };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(drumKitPadName(0, i), eight08[i]);
    EXPECT_EQ(drumKitPadName(1, 5), QString("Low Floor Tom"));
    EXPECT_EQ(drumKitPadName(1, 7), QString("Hi Floor Tom"));
    EXPECT_EQ(drumKitPadName(1, 8), QString("Closed Hat 2"));
    EXPECT_EQ(drumKitPadName(1, 14), QString("Hi Tom"));
    EXPECT_EQ(drumKitPadName(3, 9), QString("Tom Low 2"));
    EXPECT_EQ(drumKitPadName(6, 14), QString("Tom High 3"));
    EXPECT_EQ(recordedDrums().size(), 48u);
    for (const auto& kit : drumMachineKits())
        for (int i = 0; i < 16; ++i) {
            const auto& s = kit.pads[std::size_t(i)];
            // A hat is either a synthesised sound or a recorded drum whose key starts with "Hat/".
            // The key may be null, so it is tested before a string is made from it.
            const bool hat = s.sound == ClosedHat || s.sound == OpenHat
                || (kit.recordedDrum[std::size_t(i)] && QString(kit.recordedDrum[std::size_t(i)]).startsWith("Hat/"));
            // Hats share group 1 and so cut each other; the other drums stay in group 0.
            EXPECT_EQ(s.choke, hat ? 1 : 0) << kit.name << " " << i;
            EXPECT_TRUE(s.level >= -20.6f && s.level <= 2.6f && s.pan >= -0.35f && s.pan <= 0.35f) << kit.name << i;
            EXPECT_TRUE(s.tune >= -7 && s.tune <= 8 && s.decay >= 0.1f && s.tone >= 0.12f && s.tone <= 0.92f) << kit.name << i;
        }
}

TEST(DrumKits, the808LoadsSixteenIdenticalFilesAndPlaysThroughTheEngine)
{
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    // The hook stays installed for the second load too, when the pads are full, so passing false
    // there must not bring up a question either.
    panel.askQuestion = [](const QString&, const QString&, bool) {
        ADD_FAILURE() << "empty pads: no question";
        return true;
    };
    panel.selectPad(0);
    // These values show what a kit load keeps: note 60 and channel 2 must survive it, while gain 3
    // must return to 1.
    panel.editSelectedPad([](PadSlot& s) {
        s.params.note = 60;
        s.params.outChannel = 2;
        s.params.gain = 3.0f;
    });
    ASSERT_TRUE(panel.loadDrumMachineKit(0, true));
    EXPECT_EQ(messages(status).last(),
              QString("Loaded the 808 kit onto 16 pads - play them with Z X C V / A S D F / Q W E R / 1 2 3 4"));
    const QDir folder(scratchFolder("Drum Machine Kits/808"));
    QStringList files = folder.entryList({ "*.wav" }, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 16);
    for (const char* name : { "808 Kick.wav", "808 Ride.wav", "808 Low Tom.wav", "808 Mid Tom.wav", "808 Hi Tom.wav",
                              "808 Low Conga.wav", "808 Hi Conga.wav" })
        EXPECT_TRUE(files.contains(name)) << name;
    // The bytes of the first load, by file name, are compared after the second one, so any
    // variation in the rendering or the header shows.
    std::map<QString, QByteArray> first;
    for (const QString& f : files) {
        QFile file(folder.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        first[f] = file.readAll();
        // libsndfile expects the format field to be zero when opening for reading, hence the empty
        // braces.
        SF_INFO info {};
        SNDFILE* s = sf_open(QFile::encodeName(folder.filePath(f)).constData(), SFM_READ, &info);
        ASSERT_TRUE(s);
        sf_close(s);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 48000);
    }
    const PadSlot& kick = panel.padSlots()[0];
    EXPECT_EQ(kick.params.note, 60);
    EXPECT_EQ(kick.params.outChannel, 2);
    EXPECT_EQ(kick.params.gain, 1.0f);
    EXPECT_EQ(kick.drumClass, 0);
    EXPECT_EQ(panel.padSlots()[6].params.choke, 1);
    EXPECT_EQ(panel.kitName(), QString("808"));

    ASSERT_TRUE(panel.loadDrumMachineKit(0, false));
    for (const QString& f : files) {
        QFile file(folder.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), first[f]) << f.toStdString();
    }

    // A timed hit on pad 1 plays the kick file through the engine's pad voices, sample for sample.
    SF_INFO info {};
    SNDFILE* s = sf_open(QFile::encodeName(folder.filePath("808 Kick.wav")).constData(), SFM_READ, &info);
    ASSERT_TRUE(s);
    std::vector<float> file(static_cast<std::size_t>(info.frames));
    sf_readf_float(s, file.data(), info.frames);
    sf_close(s);
    // The engine runs at the file's own rate, so no resampling comes between the file and the
    // output.
    engine::setPadSampleRate(48000);
    // Full velocity, with the gain back at 1, leaves the pan as the only factor in the comparison.
    engine::padNoteAt(0, 127, 0);
    std::vector<float> l(file.size() + 512, 0.0f), r(file.size() + 512, 0.0f);
    // The last block is cut to what remains: 1000 frames would run as 256, 256, 256 and 232.
    // Passing done along keeps the blocks contiguous in engine time.
    for (std::size_t done = 0; done < l.size(); done += 256)
        engine::renderPadVoices(l.data() + done, r.data() + done, nullptr, nullptr, 0,
                                int(std::min<std::size_t>(256, l.size() - done)), done);
    const float centre = 0.70710678f; // equal-power pan at the middle
    // 4000 frames are about 83 ms; the kick file has to be at least that long.
    for (std::size_t i = 0; i < 4000; ++i)
        ASSERT_NEAR(l[i], file[i] * centre, 1e-5f) << i;
}

// All 16 pads of kit 6 use recorded drums, and no resource bundle is registered here. The load
// returns false, yet the kit's name is taken over and the kit counts as changed.
TEST(DrumKits, kitsOfRecordedDrumsCountThemMissingWithoutTheModule)
{
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    EXPECT_FALSE(panel.loadDrumMachineKit(6, false));
    EXPECT_EQ(messages(status).last(), QString("Loaded the Acoustic kit onto 0 pads; 16 of its recorded drums could not be "
                                               "found (is the Drum Machine plugin installed?)"));
    EXPECT_EQ(panel.kitName(), QString("Acoustic"));
    EXPECT_FALSE(panel.isKitUnchanged());
    EXPECT_FALSE(panel.padSlots()[0].loaded);
    // Kits are numbered 0 to 7, so 8 is refused.
    EXPECT_FALSE(panel.loadDrumMachineKit(8, false));

    QString error;
    // Five bytes already count as empty; a hundred get as far as format detection.
    EXPECT_FALSE(decodeDrumSample(QByteArray(5, 'x'), &error));
    EXPECT_EQ(error, QString("the file is empty"));
    EXPECT_FALSE(decodeDrumSample(QByteArray(100, 'x'), &error));
    EXPECT_EQ(error, QString("not an audio file this can read (WAV, AIFF, FLAC or MP3)"));
}

TEST(DrumKits, theArrowsStepThroughTheKits)
{
    PadSamplerPanel panel;
    // Stepping back wraps to the last of the eight kits, and the next step forward wraps to the
    // first.
    panel.stepDrumKit(-1);
    EXPECT_EQ(panel.drumKit(), 7);
    panel.stepDrumKit(+1);
    EXPECT_EQ(panel.drumKit(), 0);
}

TEST(KitShelf, chipsLayOutScrollAndAnswerClicks)
{
    PadSamplerPanel panel;
    padlook::KitShelf* shelf = panel.kitShelf();
    ASSERT_TRUE(shelf);
    shelf->resize(960, 64);
    shelf->showKits({ "Boom Room", "My Kit", "Night Drive" }, "My Kit");
    const auto chips = shelf->chipRects();
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0].first.left(), 12.0);
    // The chip after the three kits is the save chip, marked by -1 in place of a kit index.
    EXPECT_EQ(chips[3].second, -1);
    for (std::size_t i = 1; i < chips.size(); ++i)
        EXPECT_DOUBLE_EQ(chips[i].first.left(), chips[i - 1].first.right() + 8.0);
    QStringList loads;
    int saves = 0;
    shelf->onLoad = [&](const QString& name) { loads << name; };
    shelf->onSave = [&] { ++saves; };
    QTest::mouseClick(shelf, Qt::LeftButton, {}, chips[1].first.center().toPoint());
    QTest::mouseClick(shelf, Qt::LeftButton, {}, chips[3].first.center().toPoint());
    // Neither of the last two clicks may count: a right click does not save, and (5, 5) lies left
    // of the first chip, which starts at 12.
    QTest::mouseClick(shelf, Qt::RightButton, {}, chips[3].first.center().toPoint());
    QTest::mouseClick(shelf, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(loads, QStringList { "My Kit" });
    EXPECT_EQ(saves, 1);

    const QString dir = QString(MORVELLAN_TEST_BUILD_DIR) + "/tests/ui/editors/padsampler/artefacts";
    QDir().mkpath(dir);
    shelf->grab().save(dir + "/kit_shelf_960x64.png");

    // Narrow: wheel steps stop at both ends and an unusable step is left to the parent.
    shelf->resize(200, 64);
    EXPECT_EQ(shelf->scrollOffset(), 0.0);
    // One notch up at offset 0 has nowhere to go, so the event must stay unaccepted.
    QWheelEvent back(QPointF(100, 40), QPointF(100, 40), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(shelf, &back);
    EXPECT_FALSE(back.isAccepted());
    QWheelEvent on(QPointF(100, 40), QPointF(100, 40), QPoint(), QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(shelf, &on);
    EXPECT_TRUE(on.isAccepted());
    EXPECT_EQ(shelf->scrollOffset(), 48.0);
    for (int i = 0; i < 40; ++i) {
        QWheelEvent more(QPointF(100, 40), QPointF(100, 40), QPoint(), QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(shelf, &more);
    }
    // The visible width is 200 less a margin of 12 on each side, 176, so scrolling ends when the
    // last chip meets the right margin.
    EXPECT_DOUBLE_EQ(shelf->scrollOffset(), shelf->contentWidth() - 176.0);
    shelf->grab().save(dir + "/kit_shelf_200x64_scrolled.png");
}

TEST(DrumKits, recordedDrumsAtTheirResourcePathsLoadTheKit)
{
    // Stands in for the Drum Machine module: lmms-common one-shots as ":/drumlib/<key>.wav".
    const QString drums = "/usr/share/lmms/samples/drums/";
    const std::pair<const char*, const char*> keys[] = {
        { "Kick/Acoustic Kick", "bassdrum_acoustic01" }, { "Rim/Cross Stick", "sidestick01" },
        { "Snare/Snare A Hard", "snare_harsh01" },       { "Hand/Clap", "clap01" },
        { "Snare/Snare B", "snare02" },                   { "Tom/Tom Low", "tom_low01" },
        { "Hat/Hat Closed", "hihat_closed01" },           { "Hand/Conga", "tom03" },
        { "Hat/Hat Pedal", "hihat_foot_pedal01" },        { "Hat/Hat Loose", "hihat_opened01" },
        { "Hand/Bongo High", "tom_hi01" },                { "Tom/Tom High", "tom_hi01" },
        { "Cymbal/Crash 2", "crash02" },                  { "Perc/Tambourine", "shaker01" },
        { "Cymbal/Ride Tip", "ride01" },
    };
    const QString rcc = "/usr/lib/qt6/libexec/rcc";
    // kick01.ogg is not in the table; it only tells whether the samples are installed.
    if (!QFileInfo::exists(drums + "kick01.ogg") || !QFileInfo::exists(rcc))
        GTEST_SKIP() << "lmms-common or rcc missing";
    const QString work = scratchFolder("drumlib-fixture");
    QString qrc = "<RCC><qresource prefix=\"/drumlib\">\n";
    for (const auto& [key, file] : keys) {
        const QString wav = work + "/" + file + ".wav";
        // Two keys share tom_hi01, so an existing WAV is reused. QProcess::execute returns a
        // negative value when sox cannot start, which also leads to the skip.
        if (!QFileInfo::exists(wav) && QProcess::execute("sox", { drums + file + ".ogg", wav }) != 0)
            GTEST_SKIP() << "sox missing";
        // The alias sets the resource path, so the file can keep its own name on disk.
        qrc += QString("<file alias=\"%1.wav\">%2</file>\n").arg(key, wav);
    }
    qrc += "</qresource></RCC>\n";
    QFile q(work + "/drumlib.qrc");
    ASSERT_TRUE(q.open(QIODevice::WriteOnly));
    q.write(qrc.toUtf8());
    // Closing flushes the text before rcc, a separate process, reads it.
    q.close();
    ASSERT_EQ(QProcess::execute(rcc, { "-binary", q.fileName(), "-o", work + "/drumlib.rcc" }), 0);
    ASSERT_TRUE(QResource::registerResource(work + "/drumlib.rcc"));

    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    ASSERT_TRUE(panel.loadDrumMachineKit(3, false));
    EXPECT_EQ(messages(status).last(),
              QString("Loaded the Boom Bap kit onto 16 pads - play them with Z X C V / A S D F / Q W E R / 1 2 3 4"));
    EXPECT_EQ(panel.padSlots()[0].name, QString("Acoustic Kick"));
    EXPECT_EQ(panel.padSlots()[9].name, QString("Tom Low 2"));
    EXPECT_EQ(panel.padSlots()[6].params.choke, 1);
    EXPECT_EQ(panel.padSlots()[6].drumClass, 2);
    EXPECT_TRUE(QFileInfo::exists(scratchFolder("Drum Machine Kits/Boom Bap") + "/Boom Bap Acoustic Kick.wav"));
    // Resources are registered for the whole process; left in place, they would break the test
    // that expects the recorded drums to be missing.
    QResource::unregisterResource(work + "/drumlib.rcc");
}
