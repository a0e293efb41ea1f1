// The pad sampler's panel as the user sees and plays it, offscreen: the
// hardware widgets and their numbers, the pad grid, playing from the mouse and
// the keys through the real engine pads, drops, MIDI learn and auto-map, the
// record button and mode dialog, and pictures of the panel.
#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/KitShelf.h"
#include "ui/editors/padsampler/PadButton.h"
#include "ui/editors/padsampler/PadLookWidgets.h"
#include "ui/editors/padsampler/PadRecordModes.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/editors/padsampler/SliceStrip.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Creates the picture directory on demand and returns a path inside it. UI_ARTEFACT_DIR has to be
// a string literal, since it is joined to "/" at compile time.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Makes the directory but not the file, so the returned path may not exist yet; a later call with
// the same name gives the same path.
QString fixture(const QString& name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/fixtures";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// A mono 44.1 kHz decaying tone of that many frames.
QString toneFile(const QString& name, int frames)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    // The tone starts at a peak level of 0.8 and falls by a factor of e every 6000 frames, so
    // after 6000 frames it is near 0.29.
    for (int i = 0; i < frames; ++i)
        v[std::size_t(i)] = 0.8f * float(std::sin(i * 0.07) * std::exp(-i / 6000.0));
    const QString path = fixture(name);
    // EXPECT is used because a fatal ASSERT can only stand in a function that returns void; on a
    // failed write the path is still returned.
    EXPECT_TRUE(writePadWav(path, v.data(), frames, 1, 44100));
    return path;
}

// A loop of four decaying noise bursts, 0.25 s apart.
QString loopFile()
{
    std::vector<float> v(44100);
    // A fixed seed makes the noise the same on each run, so the slicing tests always see the same
    // loop.
    std::uint32_t seed = 1;
    for (int hit = 0; hit < 4; ++hit)
        for (int i = 0; i < 8000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits; dividing by 2^24 gives 0 up to just below 1, which is then
            // stretched to the range -1 to 1.
            const float noise = float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
            // Bursts start at frames 0, 11025, 22050 and 33075. The last one ends at 41074, inside
            // the 44100 frames, and by its end a burst has decayed to about 0.0001 of its level,
            // which leaves a quiet gap before the next.
            v[std::size_t(hit * 11025 + i)] = 0.9f * noise * float(std::exp(-i / 900.0));
        }
    const QString path = fixture("loop.wav");
    EXPECT_TRUE(writePadWav(path, v.data(), std::int64_t(v.size()), 1, 44100));
    return path;
}

// Collects the first argument of the recorded signals as text, in the order they were emitted, so
// tests can look at the last message or at the whole list.
QStringList messages(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

/** Runs the engine's pad side for one block and returns the hits it started ("pad:velocity"). */
QStringList renderHits()
{
    std::vector<float> l(256), r(256);
    // Set again on each call, so the helper does not depend on an earlier test having marked the
    // stream as running.
    engine::setPadStreamRunning(true);
    engine::renderPadVoices(l.data(), r.data(), nullptr, nullptr, 0, 256, 0);
    QStringList out;
    int pad = 0, velocity = 0;
    while (engine::takePadHit(pad, velocity))
        out << QStringLiteral("%1:%2").arg(pad).arg(velocity);
    return out;
}

// Plays out pending notes for one block and discards their hits. Called before a check, it makes
// the next renderHits() report only what happened in between.
void drainHits()
{
    int pad = 0, velocity = 0;
    renderHits();
    while (engine::takePadHit(pad, velocity)) {
    }
}

// Events are processed after the resize and show so that the layout has settled before the picture
// is taken. The widget stays visible afterwards, and tests go on using it in that state.
QImage grabAt(QWidget& w, const QSize& size)
{
    w.resize(size);
    w.show();
    QApplication::processEvents();
    return w.grab().toImage();
}

/** A drag entering the widget and dropped on it; false when the drag was refused. */
bool dropOn(QWidget* w, const QMimeData& data, Qt::DropAction action)
{
    // The drop is sent only if the enter event was accepted, as in a real drag. sendEvent()
    // delivers at once, so the accepted flag can be read straight after it.
    QDragEnterEvent enter(QPoint(20, 20), action, &data, Qt::LeftButton, {});
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(20, 20), action, &data, Qt::LeftButton, {});
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

// These two accept a range of shades rather than one colour, so blending at the edges of a line or
// dot still counts. The upper limit on red keeps white out of the teal, and the one on blue keeps
// it out of the amber.
bool tealish(QRgb c) { return qGreen(c) > 150 && qBlue(c) > 130 && qRed(c) < 200; }
bool amberish(QRgb c) { return qRed(c) > 200 && qGreen(c) > 140 && qGreen(c) < 215 && qBlue(c) < 140; }

} // namespace

TEST(PadLook, encoderTextsPositionsAndGestures)
{
    PadSamplerPanel panel;
    // The pairs are encoder index and value. A gain of 0.5 is 20*log10(0.5) = -6.02 dB, shown as
    // -6.0; a pan of 0.003 is under one percent and reads "centre"; 7.26 ms keeps a decimal while
    // 12.4 ms drops it.
    const std::pair<int, double> cases[] = { { 0, 0.0 }, { 0, 0.5 }, { 1, -0.35 }, { 1, 0.003 }, { 2, 1.5 },
                                            { 3, 7.26 }, { 3, 12.4 }, { 4, 8.0 }, { 5, 0.5 } };
    const char* expected[] = { "-inf dB", "-6.0 dB", "35 left", "centre", "1.50 st", "7.3 ms", "12 ms", "8 ms", "50%" };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(panel.encoder(cases[i].first)->valueText(cases[i].second), QString(expected[i])) << i;
    const char* labels[] = { "Gain", "Pan", "Pitch", "Attack", "Release", "Velocity" };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(panel.encoder(i)->label, QString(labels[i]));
        EXPECT_EQ(panel.encoder(i)->size(), QSize(84, 94));
    }
    EXPECT_EQ(panel.encoder(5)->toolTip(), QString("How much the hit's velocity changes the level (0 = every hit full)"));

    QWidget host;
    padlook::Encoder e(&host, "Gain", 0, 2, 1);
    int finished = 0;
    e.onEditFinished = [&] { ++finished; };
    e.setValueQuietly(0);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(e.dotLit(i)) << "unipolar at its minimum shows no dot";
    e.setValueQuietly(2);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(e.dotLit(i));
    padlook::Encoder bi(&host, "Pan", -1, 1, 0);
    bi.bipolar = true;
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(bi.dotLit(i)) << "nothing sits at the centre";
    bi.setValueQuietly(-0.6); // position 0.2
    // With dot i at i/15 of the ring, the lit dots run from the value to the centre: 3/15 = 0.2 is
    // the value itself, 7/15 is the last below 0.5, and 8/15 already lies on the other side.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bi.dotLit(i), i >= 3 && i <= 7) << i;
    // A range of no width, 1 to 1, would divide zero by zero; the position has to come out as 0.
    padlook::Encoder flat(&host, "Flat", 1, 1, 1);
    EXPECT_EQ(flat.position(1), 0.0);

    // 220 px up covers the range, 900 px with Shift; Ctrl-click restores the default.
    e.setValueQuietly(0);
    // From y 300 to y 80 is 220 px upward, the full range, so the value goes from 0 to 2.
    QTest::mousePress(&e, Qt::LeftButton, {}, QPoint(42, 300));
    QTest::mouseMove(&e, QPoint(42, 80));
    EXPECT_DOUBLE_EQ(e.value, 2.0);
    QTest::mouseRelease(&e, Qt::LeftButton, {}, QPoint(42, 80));
    EXPECT_EQ(finished, 1);
    e.setValueQuietly(0);
    QTest::mousePress(&e, Qt::LeftButton, {}, QPoint(42, 1000));
    // QTest::mouseMove() takes no modifiers, so the Shift move is built by hand. It covers 450 of
    // the 900 px, half the range of 2, which gives 1.0.
    QMouseEvent shiftMove(QEvent::MouseMove, QPointF(42, 1000 - 450), QPointF(42, 1000 - 450), Qt::NoButton, Qt::LeftButton,
                          Qt::ShiftModifier);
    QApplication::sendEvent(&e, &shiftMove);
    EXPECT_NEAR(e.value, 1.0, 1e-9);
    QTest::mouseRelease(&e, Qt::LeftButton, {}, QPoint(42, 550));
    QTest::mouseClick(&e, Qt::LeftButton, Qt::ControlModifier, QPoint(42, 30));
    EXPECT_DOUBLE_EQ(e.value, 1.0);
    EXPECT_FALSE(e.dragging);
    // One finish per gesture: the plain drag, the Shift drag and the Ctrl-click. The quiet value
    // changes in between add none.
    EXPECT_EQ(finished, 3);
    // An angle delta of 120 is one standard wheel notch; it moves the value by a sixtieth of the
    // range, here 2/60.
    QWheelEvent notch(QPointF(42, 30), QPointF(42, 30), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&e, &notch);
    EXPECT_NEAR(e.value, 1.0 + 2.0 / 60.0, 1e-9);
}

TEST(PadLook, keysStepAtEightPixelsAndNoteNamesRead)
{
    QWidget host;
    padlook::Key key("Note", false, &host);
    int steps = 0, clicks = 0;
    // Steps are summed with their sign, so a stray step back would show up as well as one too
    // many.
    key.onStep = [&](int s) { steps += s; };
    key.onClicked = [&](const QPoint&) { ++clicks; };
    QTest::mousePress(&key, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(&key, QPoint(10, 13));
    EXPECT_EQ(steps, 0) << "7 px does not step";
    QTest::mouseMove(&key, QPoint(10, 12));
    EXPECT_EQ(steps, 1);
    QTest::mouseRelease(&key, Qt::LeftButton, {}, QPoint(10, 12));
    // A press turns into either a step or a click, never both; otherwise dragging the value would
    // also trigger the key's click action.
    EXPECT_EQ(clicks, 0) << "a press that stepped does not click";
    QTest::mouseClick(&key, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_EQ(clicks, 1);
    // The octave is the note divided by 12, less one: 36 / 12 - 1 = 2 gives C2, and 60 gives C4.
    // MIDI notes run from 0 to 127, so 128 and -1 read "--".
    EXPECT_EQ(padlook::noteName(36), QString("C2"));
    EXPECT_EQ(padlook::noteName(60), QString("C4"));
    EXPECT_EQ(padlook::noteName(128), QString("--"));
    EXPECT_EQ(padlook::noteName(-1), QString("--"));
    EXPECT_EQ(padlook::formatDuration(1.5), QString("1.50 s"));
    EXPECT_EQ(padlook::formatDuration(0.25), QString("250 ms"));
}

TEST(PadPanel, namesSizesTipsAndTheGridOrder)
{
    PadSamplerPanel panel;
    EXPECT_EQ(panel.objectName(), QString("PadSamplerPanel"));
    EXPECT_EQ(panel.minimumSize(), QSize(1040, 660));
    EXPECT_EQ(panel.layout()->contentsMargins(), QMargins(22, 18, 22, 20));
    EXPECT_EQ(panel.controllerPill()->size(), QSize(250, 48));
    EXPECT_EQ(panel.kitScreen()->size(), QSize(300, 50));
    EXPECT_EQ(panel.recordButton()->size(), QSize(190, 48));
    EXPECT_EQ(panel.kitShelf()->height(), 64);
    EXPECT_EQ(panel.sliceStrip()->height(), 96);
    EXPECT_EQ(panel.controllerPill()->toolTip(), QString("MIDI input: pick a controller, re-scan, or auto-map its pads"));
    EXPECT_EQ(panel.padCountChooser()->toolTip(),
              QString("Auto follows the connected controller's pad count; a fixed choice overrides it."));
    EXPECT_EQ(panel.kitScreen()->toolTip(),
              QString("The kit on the pads. Arrows step through the Drum Machine kits; click the name to save, load or clear a kit."));
    EXPECT_EQ(panel.recordButton()->toolTip(),
              QString("Record the pads: you choose clips, one clip or a pattern each time you arm"));
    EXPECT_EQ(panel.sliceStrip()->toolTip(),
              QString("Click a sound to audition it.  Drag one onto the timeline to place it as an audio clip."));
    EXPECT_EQ(panel.key("Choke")->toolTip(),
              QString("Pads in the same group cut each other off - the classic closed/open hi-hat. Scroll to step."));
    // The search goes through all descendants, and dynamic_cast gives null for other classes, so
    // the shared object name is demanded only of the widget classes listed here.
    for (QWidget* w : panel.findChildren<QWidget*>())
        if (dynamic_cast<padlook::Encoder*>(w) || dynamic_cast<padlook::Key*>(w) || dynamic_cast<PadButton*>(w)
            || dynamic_cast<padlook::Display*>(w) || dynamic_cast<SliceStripWidget*>(w) || dynamic_cast<padlook::Well*>(w))
            EXPECT_EQ(w->objectName(), QString("padLook"));

    // The panel has to be shown and its events processed before geometry and visibility mean
    // anything.
    panel.resize(1280, 774);
    panel.show();
    QApplication::processEvents();
    // The letters are in pad order, bottom row first: Z to V for pads 1 to 4, A to F for 5 to 8, Q
    // to R for 9 to 12 and the digits for 13 to 16.
    const char* labels = "ZXCVASDFQWER1234";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(panel.padButton(i)->keyLabel, QString(QChar(labels[i])));
        EXPECT_TRUE(panel.padButton(i)->isVisible());
    }
    // Geometry is relative to the parent, which is enough for comparing pads with each other. Y
    // grows downward, so a greater top means a lower row.
    const auto at = [&](int i) { return panel.padButton(i)->geometry(); };
    EXPECT_GT(at(0).top(), at(4).top()) << "pad 1 sits below pad 5";
    EXPECT_LT(at(0).left(), at(1).left()) << "pad 2 right of pad 1";
    EXPECT_EQ(at(12).top(), at(15).top());
    EXPECT_LT(at(12).top(), at(8).top()) << "pads 13 to 16 on top";

    // Auto without a controller shows 16; a fixed 8 shows two rows and moves the selection.
    EXPECT_EQ(panel.visiblePadCount(), 16);
    // Index 11 does not exist in an 8-pad layout, so the switch below has to move the selection,
    // and it goes to pad 1. The spy starts after this selection and counts only the layout change.
    panel.selectPad(11);
    QSignalSpy changed(&panel, &PadSamplerPanel::kitChanged);
    panel.setPadLayout(8);
    QApplication::processEvents();
    EXPECT_EQ(panel.visiblePadCount(), 8);
    EXPECT_EQ(panel.selectedPadIndex(), 0);
    EXPECT_FALSE(panel.padButton(8)->isVisible());
    EXPECT_GT(at(0).top(), at(4).top());
    EXPECT_EQ(changed.count(), 1);
    QImage eight = grabAt(panel, QSize(1040, 660));
    EXPECT_TRUE(eight.save(artefact("pad_8pads_1040x660.png")));
    panel.setPadLayout(16);
    EXPECT_EQ(panel.visiblePadCount(), 16);
}

TEST(PadPanel, controlsEditOnlyTheSelectedPadAndShowItsValues)
{
    PadSamplerPanel panel;
    panel.setTrackNames({ "Drums", "Bass", "Keys" });
    panel.selectPad(2);
    // Puts values at the ends of their ranges, choke at its top of 8 and note at its bottom of 0,
    // so that the steps below have to stop there instead of wrapping.
    panel.editSelectedPad([](PadSlot& s) {
        s.params.choke = 8;
        s.params.note = 0;
        s.params.outChannel = 5;
        s.params.gain = 0.5f;
    });
    panel.key("Choke")->onStep(1);
    panel.key("Note")->onStep(-1);
    EXPECT_EQ(panel.padSlots()[2].params.choke, 8);
    EXPECT_EQ(panel.padSlots()[2].params.note, 0);
    EXPECT_EQ(panel.key("Choke")->valueText, QString("group 8"));
    EXPECT_EQ(panel.key("Note")->valueText, QString("C-1"));
    // The channel counts from 0 and the text from 1. Channel 5 has no entry among the three track
    // names, so its number is shown.
    EXPECT_EQ(panel.key("Out")->valueText, QString("Track 6"));
    panel.key("Gate")->onClicked({});
    EXPECT_TRUE(panel.key("Gate")->ledOn);
    EXPECT_FALSE(panel.key("One-shot")->ledOn);
    EXPECT_DOUBLE_EQ(panel.encoder(0)->value, 0.5);
    // A copy of the pads from before the selection. Filling the controls with another pad's values
    // must not be taken for an edit and written back to a pad.
    const QList<PadSlot> before = panel.padSlots();
    panel.selectPad(0);
    EXPECT_EQ(panel.padSlots(), before) << "selecting changes no pad";
    EXPECT_DOUBLE_EQ(panel.encoder(0)->value, 1.0);
    EXPECT_EQ(panel.key("Choke")->valueText, QString("none"));
    EXPECT_EQ(panel.key("Out")->valueText, QString("direct"));
    EXPECT_EQ(panel.sliceStrip()->selectedPad(), 0);
    // An edit through the encoder reaches the pad and the screen's readout; a pan of -0.35 is 35
    // percent to the left.
    panel.encoder(1)->setValue(-0.35);
    EXPECT_FLOAT_EQ(panel.padSlots()[0].params.pan, -0.35f);
    EXPECT_EQ(panel.screen()->readoutLabel, QString("Pan"));
    EXPECT_EQ(panel.screen()->readoutValue, QString("35 left"));
}

TEST(PadPanel, mouseAndKeysPlayPadsThroughTheEngine)
{
    // The engine's pads are shared by all tests in the process, so sounds and hits from an earlier
    // test are cleared first.
    engine::resetAllPads();
    drainHits();
    PadSamplerPanel panel;
    panel.resize(1280, 774);
    panel.show();
    QApplication::processEvents();
    const QString tone = toneFile("tone.wav", 20000);
    ASSERT_TRUE(panel.loadSampleOntoPad(0, tone, 0, 0, "Tone"));
    ASSERT_TRUE(panel.loadSampleOntoPad(8, tone, 0, 0, "Tone 9"));
    drainHits();

    PadButton* pad = panel.padButton(0);
    // Velocity falls evenly from 127 at the top edge to 40 at the bottom; halfway is 127 - 87 / 2
    // = 83.5, which rounds to 84.
    EXPECT_EQ(pad->velocityAt(0), 127);
    EXPECT_EQ(pad->velocityAt(pad->height() / 2.0), 84);
    EXPECT_EQ(pad->velocityAt(pad->height()), 40);
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(20, 0));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(20, 0));
    EXPECT_EQ(renderHits(), QStringList { "0:127" });

    // Hands an event straight to the panel's key handler. The result tells whether the panel
    // claims the key, so false means it stays available to the rest of the application.
    const auto key = [&](QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods, bool repeat = false) {
        QKeyEvent e(type, qtKey, mods, QString(), repeat);
        return panel.handlePadKey(&e);
    };
    // Claiming the override keeps the key from being taken as a shortcut but plays nothing itself:
    // the four events here give a single hit.
    EXPECT_TRUE(key(QEvent::ShortcutOverride, Qt::Key_Z, {}));
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Z, {}));
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Z, {}, true));
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Z, {}));
    EXPECT_EQ(renderHits(), QStringList { "0:100" }) << "repeats and a held key do nothing";
    EXPECT_TRUE(key(QEvent::KeyRelease, Qt::Key_Z, {}));
    EXPECT_FALSE(key(QEvent::KeyRelease, Qt::Key_Z, {})) << "a key not held is left alone";
    // Shift raises a key's velocity from 100 to 127.
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier));
    EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier)) << "Ctrl+Z stays undo";
    EXPECT_EQ(renderHits(), QStringList { "0:127" });
    // Z is still held from the Shift press. Without this the next press of Z would count as a key
    // already down and play nothing.
    panel.releaseHeldKeys();

    // Gate mode: the release stops the voice.
    panel.selectPad(0);
    panel.key("Gate")->onClicked({});
    // Voices from the checks above could still sound, so they are stopped and a few blocks
    // rendered; the counts of 1 and 0 below need to start from silence.
    engine::resetPadVoices();
    for (int i = 0; i < 3; ++i)
        renderHits();
    ASSERT_EQ(engine::activePadVoices(), 0);
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Z, {}));
    renderHits();
    EXPECT_EQ(engine::activePadVoices(), 1);
    EXPECT_TRUE(key(QEvent::KeyRelease, Qt::Key_Z, {}));
    // Twenty blocks are 5120 frames, far less than the 20000 of the tone, so the voice has to end
    // because of the release and not because the sample ran out.
    for (int i = 0; i < 20; ++i)
        renderHits();
    EXPECT_EQ(engine::activePadVoices(), 0);

    // With 8 pads, Q belongs to the rest of the application; a line edit keeps its keys.
    panel.setPadLayout(8);
    // Q is pad 9, index 8, which an 8-pad layout does not show, so neither the override nor the
    // press is claimed.
    EXPECT_FALSE(key(QEvent::ShortcutOverride, Qt::Key_Q, {}));
    EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_Q, {}));
    auto* edit = new QLineEdit(&panel);
    edit->show();
    edit->setFocus();
    QApplication::setActiveWindow(&panel);
    // Whether the edit really gets the focus depends on window activation on the platform, so the
    // check is made only when it did.
    if (QApplication::focusWidget() == edit)
        EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_X, {}));
    // The edit has to go before the next part, because with the focus in it the panel would leave
    // the Q press alone.
    delete edit;

    // Hiding the panel while a key is held sends the note-off.
    panel.setPadLayout(16);
    panel.selectPad(8);
    panel.key("Gate")->onClicked({});
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Q, {}));
    renderHits();
    EXPECT_EQ(engine::activePadVoices(), 1);
    // No key release is sent here, so hiding is the only thing that can end the gated voice. It
    // also stops the tick timer.
    panel.hide();
    for (int i = 0; i < 20; ++i)
        renderHits();
    EXPECT_EQ(engine::activePadVoices(), 0);
    EXPECT_FALSE(panel.tickTimer()->isActive());
}

TEST(PadPanel, theTickShowsHitsAndLevelsAndDecaysTheFlash)
{
    engine::resetAllPads();
    drainHits();
    PadSamplerPanel panel;
    panel.resize(1280, 774);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(panel.tickTimer()->isActive());
    EXPECT_EQ(panel.tickTimer()->interval(), 16);
    EXPECT_EQ(panel.tickTimer()->timerType(), Qt::PreciseTimer);
    ASSERT_TRUE(panel.loadSampleOntoPad(3, toneFile("tick.wav", 44100), 0, 0, "Tick"));
    engine::padNoteOn(3, 127); // as the sequencer or MIDI would
    // Rendered by hand rather than with renderHits(), which would take the hit off the queue
    // before onTick() could show it.
    std::vector<float> l(256), r(256);
    engine::setPadStreamRunning(true);
    engine::renderPadVoices(l.data(), r.data(), nullptr, nullptr, 0, 256, 0);
    panel.onTick();
    PadButton* b = panel.padButton(3);
    EXPECT_NEAR(b->flash, 1.0f - 0.12f, 1e-6) << "the hit shows, then the tick decays it once";
    EXPECT_GE(b->playPosition, 0.0f);
    // This is a position among the strip's regions, not a pad number: index 3 is the only loaded
    // pad, so its region is number 0.
    EXPECT_EQ(panel.sliceStrip()->lastHitRegion(), 0);
    // From 0.88 the flash loses 0.12 a tick and passes zero on the eighth, so ten ticks are
    // enough. It has to stop at exactly 0 instead of going negative.
    for (int i = 0; i < 10; ++i)
        panel.onTick();
    EXPECT_EQ(b->flash, 0.0f);
    panel.beginMidiLearn(5);
    panel.onTick();
    EXPECT_TRUE(panel.padButton(5)->learning);
}

TEST(PadPanel, dropsLoadSeveralPadsSliceALoopAndSwapPads)
{
    PadSamplerPanel panel;
    panel.resize(1280, 774);
    panel.show();
    QApplication::processEvents();
    const QString a = toneFile("a.wav", 4000), b = toneFile("b.wav", 5000), c = toneFile("c.wav", 6000);
    const QString text = fixture("notes.txt");
    // An empty file is enough: the drop has to sort it out by being no audio file.
    QFile(text).open(QIODevice::WriteOnly);

    // A drop of audio and text on a pad passes only the audio on.
    PadButton* pad15 = panel.padButton(14);
    QSignalSpy dropped(pad15, &PadButton::filesDropped);
    QMimeData files;
    // Dropped on index 14, the first audio file lands there, the second on 15, and the third has
    // no pad left. The text file in between takes up no pad.
    files.setUrls({ QUrl::fromLocalFile(a), QUrl::fromLocalFile(text), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c) });
    EXPECT_TRUE(dropOn(pad15, files, Qt::CopyAction));
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.first().at(1).toStringList(), (QStringList { a, b, c }));
    EXPECT_TRUE(panel.padSlots()[14].loaded);
    EXPECT_EQ(panel.padSlots()[15].filePath, b);
    EXPECT_FALSE(panel.padSlots()[0].loaded) << "nothing wraps around";
    EXPECT_EQ(panel.selectedPadIndex(), 14);
    QMimeData onlyText;
    onlyText.setUrls({ QUrl::fromLocalFile(text) });
    EXPECT_FALSE(dropOn(panel.padButton(0), onlyText, Qt::CopyAction));

    // Pad on pad swaps; a pad dropped on itself is refused.
    QMimeData swap;
    // The drag carries the source pad's zero-based index as text. The target is empty, so after
    // the swap index 2 holds the first file and 14 is empty.
    swap.setData(PadButton::mimeType(), "14");
    QSignalSpy swapped(panel.padButton(2), &PadButton::swapRequested);
    EXPECT_TRUE(dropOn(panel.padButton(2), swap, Qt::MoveAction));
    ASSERT_EQ(swapped.count(), 1);
    EXPECT_EQ(swapped.first().at(0).toInt(), 14);
    EXPECT_EQ(panel.padSlots()[2].filePath, a);
    EXPECT_FALSE(panel.padSlots()[14].loaded);
    QMimeData self;
    self.setData(PadButton::mimeType(), "2");
    EXPECT_FALSE(dropOn(panel.padButton(2), self, Qt::MoveAction));
    // A refused drag must not leave the pad marked as a drop target.
    EXPECT_FALSE(panel.padButton(2)->dropTarget);

    // A loop dropped beside the pads is sliced onto the empty ones.
    panel.clearPad(2);
    panel.clearPad(15);
    QMimeData loop;
    loop.setUrls({ QUrl::fromLocalFile(loopFile()) });
    EXPECT_TRUE(dropOn(&panel, loop, Qt::CopyAction));
    int slices = 0;
    for (const PadSlot& s : panel.padSlots())
        slices += s.loaded && s.sliceStart < s.sliceEnd ? 1 : 0;
    // The loop has four bursts, but three slices are enough here, so the test does not depend on
    // the detector finding exactly one per burst.
    EXPECT_GE(slices, 3);
    EXPECT_GE(panel.sliceStrip()->regionList().size(), 3);
}

TEST(SliceStrip, layoutColumnsSortingAndClicks)
{
    SliceStripWidget strip;
    strip.resize(500, 96);
    const std::vector<float> samples(4000, 0.5f);
    SliceSampleMap map;
    map.insert("f.wav", std::make_shared<const std::vector<float>>(samples));
    strip.setSampleMap(map);
    SliceRegion r1, r2;
    r1.filePath = r2.filePath = "f.wav";
    r1.padIndex = 0;
    r1.endFrame = 1000;
    r1.drumClass = 99;
    r2.padIndex = 1;
    r2.startFrame = 1000;
    r2.endFrame = 4000;
    r2.drumClass = 99;
    strip.setRegions({ r1, r2 });
    ASSERT_EQ(strip.regionList().size(), 2);
    // The 500 px strip has a 12 px margin on either side, and the regions fill the 476 px between
    // them with no gap. The shorter one gets 132 px, more than the 119 its quarter of the frames
    // would give.
    EXPECT_EQ(strip.regionList()[0].left, 12);
    EXPECT_EQ(strip.regionList()[0].right, 144);
    EXPECT_EQ(strip.regionList()[1].left, 144);
    EXPECT_EQ(strip.regionList()[1].right, 488);
    EXPECT_FLOAT_EQ(strip.columnMaxima()[20], 0.5f);
    // The samples are a constant 0.5, yet the minimum is 0: a column reaches at least to the zero
    // line, so a sound without negative samples is still drawn from the centre.
    EXPECT_FLOAT_EQ(strip.columnMinima()[20], 0.0f);

    // Given last and with the highest pad number, this region can only come first if the drum
    // class, 0 against 99, counts before both.
    SliceRegion kick = r2;
    kick.padIndex = 9;
    kick.drumClass = 0;
    strip.setRegions({ r1, r2, kick });
    EXPECT_EQ(strip.regionList()[0].padIndex, 9) << "a classed pad sorts before unclassed ones";

    QSignalSpy clicked(&strip, &SliceStripWidget::regionClicked);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(5, 40));
    EXPECT_EQ(strip.pressedIndex(), -1) << "the margin is no region";
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(5, 40));
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(480, 40));
    // The signal comes with the press, before the button is released; the count of 1 also shows
    // that the press in the margin sent none.
    ASSERT_EQ(clicked.count(), 1);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(480, 40));

    // Two margins of 12 px do not fit into 20 px, so the region collapses to 0 and 0 rather than
    // getting a negative width.
    SliceStripWidget narrow;
    narrow.resize(20, 96);
    narrow.setRegions({ r1 });
    EXPECT_EQ(narrow.regionList()[0].left, 0);
    EXPECT_EQ(narrow.regionList()[0].right, 0);
}

TEST(PadMidi, learnAutoMapLastHitAndThePill)
{
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    QSignalSpy changed(&panel, &PadSamplerPanel::kitChanged);
    EXPECT_EQ(panel.controllerPill()->title, QString("No MIDI input"));
    EXPECT_EQ(panel.controllerPill()->subtitle, QString("Play with the keys 1-4, Q-R, A-F, Z-V"));

    // Status 144 is a note-on and 128 a note-off on the first channel; by MIDI convention a
    // note-on with velocity 0 also means note-off.
    panel.handleMidiNote(144, 38, 0);
    panel.handleMidiNote(128, 38, 64);
    EXPECT_TRUE(panel.controllerPill()->subtitle.startsWith("Play")) << "note-off and velocity 0 change nothing";

    panel.selectPad(4);
    panel.key("Note")->onClicked({});
    EXPECT_EQ(messages(status).last(), QString("MIDI Learn: hit a pad on your controller to map it to pad 5"));
    EXPECT_EQ(panel.key("Note")->valueText, QString("hit a pad..."));
    EXPECT_TRUE(panel.isLearningNotes());
    panel.handleMidiNote(144, 38, 90);
    EXPECT_EQ(panel.padSlots()[4].params.note, 38);
    // Learning does not take the note away from the pad that had it. Both indexes 2 and 4 now
    // carry 38, so the pill names pad 3 although pad 5 was just mapped.
    EXPECT_EQ(engine::padForNote(38), 2) << "pad 3 carries note 38 too: the lower pad plays it";
    EXPECT_EQ(messages(status).last(), QString("Pad 5 mapped to D2"));
    EXPECT_FALSE(panel.isLearningNotes());
    EXPECT_EQ(panel.key("Note")->valueText, QString("D2"));
    EXPECT_EQ(panel.controllerPill()->subtitle, QString("Last hit D2 %1 pad 3, velocity 90").arg(QChar(0x2192)));
    EXPECT_EQ(changed.count(), 1);

    // Note 100 is 8 * 12 + 4, an E in octave 7, and no pad is mapped to it.
    panel.handleMidiNote(144, 100, 90);
    EXPECT_EQ(panel.controllerPill()->subtitle, QString("E7 (note 100) - no pad plays this note"));
    EXPECT_TRUE(panel.controllerPill()->attention);

    panel.setPadLayout(8);
    panel.armAutoMap(true);
    EXPECT_EQ(messages(status).last(), QString("Auto-map armed - hit your controller's pads in order, starting at pad 1."));
    EXPECT_EQ(panel.controllerPill()->subtitle, QString("Auto-map: hit pad 1 on your controller"));
    panel.handleMidiNote(144, 60, 100);
    // The repeat of note 60 is ignored, as a pad that bounces would otherwise use up two steps.
    // Index 1 stays next, and the seven notes from 61 to 67 fill the remaining pads.
    panel.handleMidiNote(144, 60, 100);
    EXPECT_EQ(panel.learningPad(), 1) << "hitting a pad twice maps only once";
    for (int n = 61; n < 68; ++n)
        panel.handleMidiNote(144, n, 100);
    EXPECT_EQ(messages(status).last(), QString("Auto-map complete - all 8 pads mapped."));
    EXPECT_FALSE(panel.isAutoMapping());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(panel.padSlots()[i].params.note, 60 + i);
    // Note 61 is one above C4, and it went to index 1, which the text calls pad 2.
    EXPECT_TRUE(messages(status).contains(QString("Auto-map: pad 2 <- C#4")));
}

TEST(PadRecording, theButtonArmsSilentlyAndTheDialogOffersThreeModes)
{
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    QSignalSpy armed(&panel, &PadSamplerPanel::recordArmChanged);
    QSignalSpy hits(&panel, &PadSamplerPanel::padHitRecorded);
    // Before arming, a press must not be recorded; the same press after arming gives exactly one
    // hit.
    panel.onPadPressed(2, 90);
    EXPECT_EQ(hits.count(), 0);
    QTest::mouseClick(panel.recordButton(), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_TRUE(panel.isRecordArmed());
    EXPECT_TRUE(panel.recordButton()->on);
    EXPECT_EQ(status.count(), 0) << "arming posts nothing: the mode is not chosen yet";
    ASSERT_EQ(armed.count(), 1);
    EXPECT_TRUE(armed.first().at(0).toBool());
    panel.onPadPressed(2, 90);
    ASSERT_EQ(hits.count(), 1);
    // The recorded hit carries the pad's note, not its index: index 2 has note 38.
    EXPECT_EQ(hits.first().at(0).toInt(), 38);
    EXPECT_EQ(hits.first().at(1).toInt(), 90);
    panel.setRecordArmed(false);
    // Comparing the whole list shows that disarming posts one message and that nothing before it
    // did.
    EXPECT_EQ(messages(status), QStringList { "Pad recording disarmed." });
    EXPECT_FALSE(panel.recordButton()->on);

    panel.editSelectedPad([](PadSlot& s) { s.params.gain = 0.7f; });
    // The gain is stored as a float, and 0.7f widened to double is not 0.7, so the expected value
    // takes the same route.
    EXPECT_DOUBLE_EQ(panel.padGain(0), double(0.7f));
    panel.editSelectedPad([](PadSlot& s) { s.params.muted = 1; });
    // Muting overrides the gain of 0.7 with 0, and an index beyond the pads, such as 40, gives the
    // neutral 1.0.
    EXPECT_EQ(panel.padGain(0), 0.0);
    EXPECT_EQ(panel.padGain(40), 1.0);

    padrec::ModeDialog dialog(nullptr, 2);
    EXPECT_EQ(dialog.windowTitle(), QString("Record Pads"));
    EXPECT_EQ(dialog.width(), 560);
    const QList<QPushButton*> options = dialog.findChildren<QPushButton*>("PadRecOption");
    ASSERT_EQ(options.size(), 3);
    QStringList headings;
    for (QPushButton* o : options)
        headings << o->findChild<QLabel*>("PadRecHeading")->text();
    EXPECT_EQ(headings, (QStringList { "Audio clips, one per hit", "One audio clip", "Pattern (MIDI notes)" }));
    // The dialog was opened with mode 2, which marks the second button as the current one.
    EXPECT_TRUE(options[1]->property("current").toBool());
    EXPECT_FALSE(options[0]->property("current").toBool());
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(artefact("record_mode_dialog.png")));
    // exec() blocks until the dialog closes, so the click is queued beforehand and runs once the
    // dialog's own event loop starts. Cancelling gives mode 0.
    QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>("PadRecCancel")->click(); });
    dialog.exec();
    EXPECT_EQ(dialog.chosenMode(), 0);
    padrec::ModeDialog second(nullptr, 1);
    QTimer::singleShot(0, &second, [&] { second.findChildren<QPushButton*>("PadRecOption")[0]->click(); });
    EXPECT_EQ(second.exec(), int(QDialog::Accepted));
    // Mode numbers do not follow the order of the buttons: the first one, audio clips per hit,
    // gives 3.
    EXPECT_EQ(second.chosenMode(), 3);
}

TEST(PadPictures, welcomeKitAndSlicedLoop)
{
    PadSamplerPanel panel;
    // Replaces the panel's question with a fixed yes, so that no dialog can hold up an unattended
    // run.
    panel.askQuestion = [](const QString&, const QString&, bool) { return true; };
    QImage welcome = grabAt(panel, QSize(1280, 774));
    ASSERT_TRUE(welcome.save(artefact("pad_welcome_1280x774.png")));
    // Pad 1 sits bottom left of the well: its centre is in the lower left quarter of the pad column.
    const QRect p1 = panel.padButton(0)->geometry().translated(panel.padButton(0)->parentWidget()->pos());
    EXPECT_GT(p1.center().y(), 774 / 2);
    EXPECT_LT(p1.center().x(), panel.padButton(3)->geometry().translated(panel.padButton(3)->parentWidget()->pos()).x());
    EXPECT_TRUE(panel.screen()->state.kitEmpty);

    ASSERT_TRUE(panel.loadDrumMachineKit(0, false));
    panel.selectPad(5);
    QImage kit = grabAt(panel, QSize(1280, 774));
    ASSERT_TRUE(kit.save(artefact("pad_808_1280x774.png")));
    EXPECT_FALSE(panel.screen()->state.kitEmpty);
    EXPECT_EQ(panel.kitScreen()->kitName, QString("808"));
    // The Gain encoder's first ring dot is lit (amber) at its default.
    padlook::Encoder* gain = panel.encoder(0);
    const QPoint k = gain->mapTo(&panel, QPoint(gain->width() / 2, 36));
    const double a = -135.0 * M_PI / 180.0;
    // The angle is measured clockwise from the top, so -135 degrees points down and left: with a
    // radius of 27 the dot lies about 19 px left of the ring's centre and 19 px below it.
    const QPoint dot(int(std::lround(k.x() + 27 * std::sin(a))), int(std::lround(k.y() - 27 * std::cos(a))));
    EXPECT_TRUE(amberish(kit.pixel(dot))) << std::hex << kit.pixel(dot);
    // The screen's waveform is drawn in the screen's teal.
    padlook::Display* screen = panel.screen();
    const QRectF wave = screen->waveArea();
    int teal = 0;
    // Samples every third pixel in both directions over the left third of the wave area, which
    // keeps the count cheap and independent of the exact outline.
    for (int y = int(wave.top()); y < int(wave.bottom()); y += 3)
        for (int x = int(wave.left()) + 4; x < int(wave.left() + wave.width() / 3); x += 3)
            teal += tealish(kit.pixel(screen->mapTo(&panel, QPoint(x, y)))) ? 1 : 0;
    EXPECT_GT(teal, 100);

    PadSamplerPanel sliced;
    sliced.resize(1280, 774);
    sliced.show();
    // Showing the panel starts the timer, so it is stopped afterwards. A tick during the event
    // processing below could overwrite the play position and the hit that are set by hand.
    sliced.tickTimer()->stop();
    ASSERT_GE(sliced.sliceLoopOntoPads(loopFile(), false), 3);
    sliced.selectPad(1);
    // A value of -1 means the pad is not playing; only index 0 gets a play position, 0.6 of the
    // way through.
    std::vector<float> positions(16, -1.0f);
    positions[0] = 0.6f;
    sliced.sliceStrip()->setPlayPositions(positions);
    sliced.sliceStrip()->markHit(0);
    QApplication::processEvents();
    QImage loop = sliced.grab().toImage();
    ASSERT_TRUE(loop.save(artefact("pad_sliced_loop_1280x774.png")));
}
