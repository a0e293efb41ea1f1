// The tuner's editor: readings, hot-spot gestures through QTest, the live-input
// button against a stand-in host window, and screenshots of the face.
#include "mvp/tuner/TunerPlugin.h"
#include "mvp/tuner/editor/TunerEditor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using namespace mvtu;

namespace {

// Stands in for the host's editor window and its two live-input methods.
class FakeEditorHost : public QWidget {
    Q_OBJECT
public:
    // What the editor is told when it asks: 0 is off and 3 is on in these tests. Writing it
    // directly imitates a change made outside the editor.
    int state = 0;
    int setCalls = 0;
    // Q_INVOKABLE lets both methods be called by name through Qt's meta-object system, without the
    // caller knowing this class.
    Q_INVOKABLE int mvpLiveInputState() { return state; }
    Q_INVOKABLE bool mvpSetLiveInput(bool on)
    {
        ++setCalls;
        state = on ? 3 : 0;
        return true;
    }
};

// The plug-in is released through its own destroy(), so unique_ptr must not call delete on it.
struct Deleter {
    void operator()(TunerPlugin* p) const { p->destroy(); }
};

// Member order matters: plugin is declared after host and so is destroyed first, taking its open
// editor with it while the parent widget still exists. The editor pointer is borrowed, not owned.
struct Fixture {
    FakeEditorHost host;
    std::unique_ptr<TunerPlugin, Deleter> plugin { new TunerPlugin(nullptr) };
    TunerEditor* editor;
    Fixture()
    {
        plugin->prepare(48000, 2048);
        editor = static_cast<TunerEditor*>(plugin->createEditor(&host));
        host.resize(760, 440);
    }
    // Takes a point on the 760 x 440 face and returns the child widget there, or null if there is
    // none. Gestures sent to that widget then use its own coordinates, not those of the face.
    QWidget* hotAt(QPoint facePoint) const { return editor->childAt(facePoint); }
    float value(int i) const { return plugin->getParameter(i); }
};

// Qt counts 120 units of vertical angle delta per wheel notch. sendEvent delivers at once, so a
// test can read the new value on the next line.
void wheel(QWidget* w, QPoint pos, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent ev(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

// A positive dy drags upwards, hence the minus signs, as y grows downwards on screen. The pointer
// moves in two stages, for 20 px at 10 and then 20, so the control must measure the whole distance
// correctly over several move events.
void drag(QWidget* w, QPoint from, int dy, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::mousePress(w, Qt::LeftButton, mods, from);
    for (int step : { dy / 2, dy }) {
        const QPointF at(from + QPoint(0, -step));
        // In a move event no button has just changed, so the first button argument is NoButton,
        // while the second reports the left one as held down.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, mods, from + QPoint(0, -dy));
}

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MVTU_ARTEFACT_DIR));
    return QStringLiteral(MVTU_ARTEFACT_DIR "/") + name;
}

// Ticks about a frame apart (the springs step by the time between ticks).
void runTicks(TunerEditor* e, int n)
{
    for (int i = 0; i < n; ++i) {
        QTest::qWait(16);
        e->tick();
    }
}

} // namespace

TEST(TunerReading, TargetsNotesAndStrings)
{
    // Fields note and string use 0 for automatic and count from 1 otherwise, while stringIndex
    // counts from 0 with -1 for none. Pitch 52.4 is 2.4 semitones above 50 and 2.6 below 55, so 50
    // wins at +240 cents. With string 6 chosen the target is 64, and (52.4 - 64) x 100 = -1160. A
    // zero frequency or reference gives an invalid reading that still names note 69.
    struct Case {
        double f, ref;
        int instrument, note, string;
        bool valid;
        int target;
        double cents;
        int stringIndex;
    };
    const double e3plus40 = 440.0 * std::pow(2.0, (52.4 - 69.0) / 12.0);
    const Case cases[] = {
        { 880, 440, 0, 10, 0, true, 81, 0.0, -1 },       // A pitch class, nearest octave
        { 445, 440, 0, 0, 0, true, 69, 1200 * std::log2(445.0 / 440.0), -1 },
        { e3plus40, 440, 1, 0, 0, true, 50, 240.0, 2 },   // 52.4: D3 is nearer than G3
        { e3plus40, 440, 1, 0, 6, true, 64, -1160.0, 5 }, // a chosen string wins
        { 0, 440, 0, 0, 0, false, 69, 0.0, -1 },
        { 440, 0, 0, 0, 0, false, 69, 0.0, -1 },
        { 440, 440, 42, 0, 0, true, 69, 0.0, 2 },         // instrument clamps to the violin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " " << c.instrument << " " << c.note << " " << c.string);
        const auto r = TunerEditor::readingFor(c.f, c.ref, c.instrument, c.note, c.string);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.note, c.target);
        EXPECT_NEAR(r.cents, c.cents, 1e-6);
        EXPECT_EQ(r.string, c.stringIndex);
    }
}

TEST(TunerEditor, KnobDragsStepsWheelAndDoubleClick)
{
    Fixture f;
    QWidget* a4 = f.hotAt({ 680, 150 });
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->property("mvpParamId").toInt(), 0);
    EXPECT_EQ(a4->property("mvpParamName").toString(), QStringLiteral("Reference"));
    const QPoint mid(34, 34);
    drag(a4, mid, 20); // 20 px x 0.255 Hz
    EXPECT_NEAR(f.value(0), 445.1f, 1e-3);
    QTest::mouseDClick(a4, Qt::LeftButton, Qt::NoModifier, mid);
    EXPECT_EQ(f.value(0), 440.f);
    drag(a4, mid, 20, Qt::ShiftModifier); // five times slower
    EXPECT_NEAR(f.value(0), 441.02f, 1e-3);
    QTest::mouseDClick(a4, Qt::LeftButton, Qt::NoModifier, mid);
    // Two notches of 1 Hz each.
    wheel(a4, mid, 240);
    EXPECT_FLOAT_EQ(f.value(0), 442.f);
    // Half a notch alone must change nothing. If each half took effect at once, the result would
    // be 442 + 0.5 + 0.05 = 442.55 instead of 442.1.
    wheel(a4, mid, 60);
    wheel(a4, mid, 60, Qt::ShiftModifier); // the remainder adds up to one fine notch
    EXPECT_NEAR(f.value(0), 442.1f, 1e-4);
    EXPECT_EQ(f.editor->activeControl(), -1);
    QTest::mousePress(a4, Qt::LeftButton, Qt::NoModifier, mid);
    EXPECT_EQ(f.editor->activeControl(), 0);
    QTest::mouseRelease(a4, Qt::LeftButton, Qt::NoModifier, mid);
    EXPECT_EQ(f.editor->activeControl(), -1);

    // Stepped knob: 18 px a step; Shift+wheel still moves a whole step.
    QWidget* selector = f.hotAt({ 544, 168 });
    // 40 px at 18 px a step is 2.2 steps, of which two whole ones count.
    drag(selector, { 92, 66 }, 40);
    EXPECT_EQ(f.value(1), 2.f);
    wheel(selector, { 92, 66 }, 120, Qt::ShiftModifier);
    EXPECT_EQ(f.value(1), 3.f);
    // Nine notches down from 3 would pass below the first position, so the value must stop at 0.
    wheel(selector, { 92, 66 }, -120 * 9);
    EXPECT_EQ(f.value(1), 0.f);
    // A right button does nothing.
    QTest::mousePress(selector, Qt::RightButton, Qt::NoModifier, { 92, 66 });
    EXPECT_EQ(f.editor->activeControl(), -1);
}

TEST(TunerEditor, SelectorAndDialPickByAngle)
{
    Fixture f;
    QWidget* selector = f.hotAt({ 544, 168 });
    const QPointF centre(92, 66);
    // Turns an angle into a widget point. As y grows downwards, angles run clockwise from the
    // right: 90 is straight down and 270 is the top.
    auto at = [](QPointF c, double radius, double degrees) {
        const double a = degrees * M_PI / 180.0;
        return QPoint(int(std::lround(c.x() + radius * std::cos(a))), int(std::lround(c.y() + radius * std::sin(a))));
    };
    // Starts with a string chosen, so the first click shows that picking an instrument puts the
    // string back to automatic.
    f.plugin->setParameter(3, 2.f);
    for (int i = 0; i < 9; ++i) {
        // Nine positions lie 30 degrees apart from 150 onwards. Clicking 7 degrees past each one
        // shows that the nearest is taken: position 4 sits at 270 and is clicked at 277.
        QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, at(centre, 45, 150 + 30 * i + 7));
        EXPECT_EQ(f.value(1), float(i));
        EXPECT_EQ(f.value(3), 0.f);
    }
    QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, at(centre, 20, 150));
    EXPECT_EQ(f.value(1), 8.f); // too near the centre: no choice

    f.plugin->setParameter(1, 0.f);
    QWidget* dial = f.hotAt({ 190, 342 });
    const QPointF dialCentre(66, 62);
    for (int pc = 0; pc < 12; ++pc) {
        // Pitch class 9, the A, sits at the top (-90) and each semitone is 30 degrees clockwise,
        // which puts C at the right. The click falls 8 degrees short to test the rounding. The
        // parameter holds the class plus one because 0 means automatic.
        QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, at(dialCentre, 50, (pc - 9) * 30.0 - 90.0 - 8));
        EXPECT_EQ(f.value(2), float(pc + 1));
    }
    QTest::mouseDClick(dial, Qt::LeftButton, Qt::NoModifier, at(dialCentre, 10, 0));
    EXPECT_EQ(f.value(2), 0.f);
    f.plugin->setParameter(2, 5.f);
    QTest::mouseClick(f.hotAt({ 300, 398 }), Qt::LeftButton, Qt::NoModifier, { 18, 16 }); // AUTO
    EXPECT_EQ(f.value(2), 0.f);
}

TEST(TunerEditor, StringsMuteAndMic)
{
    Fixture f;
    QWidget* strip = f.hotAt({ 544, 290 });
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, { 60, 17 });
    EXPECT_EQ(f.value(3), 0.f); // chromatic: no strings
    f.plugin->setParameter(1, 1.f);
    // Guitar: string i at 544 + (i - 2.5) x 28.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, { int(544 + 0.5 * 28 - 460), 17 });
    EXPECT_EQ(f.value(3), 4.f);
    // Three pixels further is still the same string, and clicking the chosen string again returns
    // to automatic.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, { int(544 + 0.5 * 28 - 460) + 3, 17 });
    EXPECT_EQ(f.value(3), 0.f);
    // Strip x 2 is face x 462, which works out at i = -0.4 and so belongs to the first string.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, { 2, 17 });
    EXPECT_EQ(f.value(3), 1.f);

    QWidget* mute = f.hotAt({ 698, 360 });
    QTest::mouseClick(mute, Qt::LeftButton, Qt::NoModifier, { 20, 40 });
    EXPECT_EQ(f.value(4), 1.f);
    QTest::mouseClick(mute, Qt::LeftButton, Qt::NoModifier, { 20, 40 });
    EXPECT_EQ(f.value(4), 0.f);

    QWidget* mic = f.hotAt({ 628, 372 });
    // Live input belongs to the host window and is not a plug-in parameter, so the button carries
    // no parameter id. Until the editor has asked the host, its state reads -1.
    EXPECT_FALSE(mic->property("mvpParamId").isValid());
    EXPECT_EQ(f.editor->liveInputState(), -1);
    QTest::mouseClick(mic, Qt::LeftButton, Qt::NoModifier, { 20, 40 });
    EXPECT_EQ(f.host.setCalls, 1);
    EXPECT_EQ(f.editor->liveInputState(), 3);
    QTest::mouseClick(mic, Qt::LeftButton, Qt::NoModifier, { 20, 40 });
    EXPECT_EQ(f.host.state, 0);
    EXPECT_EQ(f.editor->liveInputState(), 0);
    f.host.state = 3; // turned on elsewhere: seen on the poll every 15 ticks
    runTicks(f.editor, 15);
    EXPECT_EQ(f.editor->liveInputState(), 3);

    // Without a host window the button does nothing and reads 0.
    QWidget lonely;
    // A plain QWidget as parent has neither of the live-input methods.
    TunerPlugin* other = new TunerPlugin(nullptr);
    auto* e = static_cast<TunerEditor*>(other->createEditor(&lonely));
    e->toggleLiveInput();
    EXPECT_EQ(e->liveInputState(), 0);
    other->destroy();
}

TEST(TunerEditor, NeedleFollowsAndSinksAndDialHolds)
{
    Fixture f;
    // Set directly in place of a detection, so no audio is needed: 440 Hz raised by 10 cents is
    // about 442.55 Hz.
    f.plugin->engine().publishedFrequency = 440.f * std::pow(2.f, 10.f / 1200.f); // +10 cents
    runTicks(f.editor, 40);
    EXPECT_NEAR(f.editor->needlePosition(), 10.0, 1.0);
    EXPECT_NEAR(f.editor->dialAngle(), -90.0, 1.0); // A at the top
    // With the pitch gone the needle must sink to its rest at -52, while the dial keeps showing
    // the last note.
    f.plugin->engine().publishedFrequency = 0.f;
    runTicks(f.editor, 60);
    EXPECT_NEAR(f.editor->needlePosition(), -52.0, 1.5);
    EXPECT_NEAR(f.editor->dialAngle(), -90.0, 1.0);
}

TEST(TunerEditor, DetachAndDestroyLeaveNoDanglingLinks)
{
    auto* plugin = new TunerPlugin(nullptr);
    QWidget parent;
    QWidget* e1 = plugin->createEditor(&parent);
    // While an editor is open, a second request returns the same widget.
    EXPECT_EQ(plugin->createEditor(&parent), e1);
    delete e1; // the host deleted it: the plug-in forgets it
    EXPECT_EQ(plugin->editor(), nullptr);
    QWidget* e2 = plugin->createEditor(&parent);
    // After this call the plug-in no longer tracks the widget, which is still alive and left to
    // the caller to delete.
    plugin->editorClosed();
    EXPECT_EQ(plugin->editor(), nullptr);
    delete e2;
    plugin->createEditor(&parent);
    plugin->destroy(); // deletes the open editor
    EXPECT_TRUE(parent.findChildren<TunerEditor*>().isEmpty());
}

TEST(TunerEditor, Screenshots)
{
    // Needle and dial are given outright so that the pictures don't depend on how far the springs
    // have moved. They agree with the frequencies: 112 Hz is 31 cents above the A at 110 Hz, with
    // the dial at -90 for A.
    struct Shot {
        const char* name;
        float frequency;
        int instrument, string;
        bool mute, mic, held;
        double needle, dial;
        float reference;
    };
    const Shot shots[] = {
        { "tuner_idle_760x440.png", 0.f, 0, 0, false, false, false, -52, 0, 440 },
        { "tuner_in_tune_760x440.png", 440.4f, 0, 0, false, false, false, 1.5, -90, 440 },
        { "tuner_guitar_760x440.png", 112.f, 1, 0, false, false, false, 31, -90, 440 },
        { "tuner_mic_mute_760x440.png", 0.f, 5, 2, true, true, false, -52, 0, 440 },
        { "tuner_knob_held_760x440.png", 0.f, 0, 0, false, false, true, -52, 0, 443.5 },
    };
    for (const Shot& s : shots) {
        Fixture f;
        f.plugin->setParameter(1, float(s.instrument));
        f.plugin->setParameter(3, float(s.string));
        f.plugin->setParameter(4, s.mute ? 1.f : 0.f);
        f.plugin->setParameter(0, s.reference);
        f.host.state = s.mic ? 3 : 0;
        // Asked for directly, because the single tick below would not reach the regular poll.
        f.editor->pollLiveInput();
        f.plugin->engine().publishedFrequency = s.frequency;
        // The tick takes up the new frequency, and settle then puts needle and dial in place. In
        // the opposite order the tick would step the springs again after they were placed.
        f.editor->tick();
        f.editor->settle(s.needle, s.dial);
        if (s.held)
            QTest::mousePress(f.hotAt({ 680, 150 }), Qt::LeftButton, Qt::NoModifier, { 34, 34 });
        const QImage img = f.editor->grab().toImage();
        EXPECT_EQ(img.size(), QSize(760, 440));
        EXPECT_TRUE(img.save(artefact(QString::fromLatin1(s.name))));
        if (s.held)
            QTest::mouseRelease(f.hotAt({ 680, 150 }), Qt::LeftButton, Qt::NoModifier, { 34, 34 });
    }

    // At ratio 2 the face is rendered once for the new ratio and is the same every time.
    Fixture f;
    // 1520 x 880 pixels at ratio 2 cover the same 760 x 440 logical face.
    auto renderAt2 = [&] {
        QPixmap pm(1520, 880);
        pm.setDevicePixelRatio(2.0);
        f.editor->render(&pm);
        return pm.toImage();
    };
    // Only the difference counts: two renders at the new ratio may add one face render, so the
    // second must reuse the first one's face.
    const int before = f.editor->faceRenders();
    const QImage a = renderAt2();
    const QImage b = renderAt2();
    EXPECT_EQ(f.editor->faceRenders(), before + 1);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.save(artefact(QStringLiteral("tuner_zoom2.png"))));
    // A fresh editor must give the identical picture, so nothing left over from the first editor's
    // renders may show in it.
    Fixture g;
    EXPECT_TRUE(a == [&] {
        QPixmap pm(1520, 880);
        pm.setDevicePixelRatio(2.0);
        g.editor->render(&pm);
        return pm.toImage();
    }());
}

#include "TunerEditorTest.moc"
