// The Hardware / Devices page: the poll tick and a hidden page, the gear
// list, the device view's choice between photo, 3-D and the flat drawing,
// its hit test, the device list's rows, and the page's picture.
#include "MidiFixtures.h"

#include "ui/settings/HardwarePage.h"
#include "ui/settings/SoundPages.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace settingstest;
using namespace hwpage;

namespace {

// Renderer that draws nothing and records what the view hands over: scenes, camera, levels, values
// and colours, with counts of the calls. The tests set its public fields to choose how points are
// projected and whether it is usable.
class FakeRenderer final : public Renderer
{
public:
    // False makes the renderer report that it cannot start, which sends the view back to the flat
    // drawing.
    bool ok = true;
    bool usable() const override { return ok; }
    QString backendName() const override { return QStringLiteral("OpenGL"); }
    void setScene(const Built3D&) override { ++scenes; }
    void setCamera(double a, double e, QSize) override
    {
        azimuth = a;
        elevation = e;
    }
    bool frameDue() const override { return false; }
    QImage render(int) override { return {}; }
    int projectedCount() const override { return projected; }
    QPointF project(const QPointF& point, float elevation) const override
    {
        // With identity set, expected positions can be worked out by hand: the point (10, 20) at
        // elevation 4 comes out as (10, 24). Otherwise each point lands on projectedPoint.
        return identity ? point + QPointF(0, elevation) : projectedPoint;
    }
    // A control without an entry gets an empty polygon.
    QPolygonF outline(int control) const override { return outlines.value(control); }
    void setLevel(int control, double level, const QColor& colour) override
    {
        levels[control] = level;
        colours[control] = colour;
        // Counting calls shows a repeated send of the same level, which the stored value alone
        // would hide.
        ++levelCalls;
    }
    void setValue(int control, double value) override
    {
        values[control] = value;
        ++valueCalls;
    }
    int scenes = 0;
    int projected = 0;
    QPointF projectedPoint;
    bool identity = false; // project a layout point to itself, lowered by its elevation
    QHash<int, QPolygonF> outlines;
    QHash<int, double> levels;
    QHash<int, double> values;
    QHash<int, QColor> colours;
    int levelCalls = 0;
    int valueCalls = 0;
    double azimuth = 0;
    double elevation = 0;
};

class HardwarePage : public MidiSettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // These switches may be set in the shell that runs the tests and would change which
        // drawing the view picks.
        for (const char* name : {"MORVELLAN_HW_2D", "MORVELLAN_HW_3D_ORBIT", "MORVELLAN_HW_3D_LOG"})
            qunsetenv(name);
        // The flag is shared by all views. Left true by a test with a failing renderer, it would
        // keep later tests from reaching 3-D.
        ModelView::unavailable3D() = false;
    }
    void TearDown() override
    {
        closeMidi();
        // A test's factory may capture the fixture or a local variable by reference, so it is
        // replaced before those go. The new one yields no renderer.
        rendererFactory() = [] { return std::unique_ptr<Renderer>(); };
        ModelView::unavailable3D() = false;
        // Clears the answer a test gave, as its lambda can also refer to locals of that test.
        soundpages::askChoice() = {};
        SettingsTest::TearDown();
    }

    /** Makes renderers that count themselves. */
    int installRenderers(bool usable = true)
    {
        made = 0;
        // Counts requests to the factory, including those whose renderer turns out unusable. This
        // is how the tests see whether a view tried at all.
        rendererFactory() = [this, usable] {
            ++made;
            auto r = std::make_unique<FakeRenderer>();
            r->ok = usable;
            return std::unique_ptr<Renderer>(std::move(r));
        };
        return 0;
    }

    // Gives the first row with exactly this name, or -1. Callers check for -1 before they index
    // with it.
    static int indexOf(const Page& page, const QString& name)
    {
        for (int i = 0; i < page.devices.size(); ++i)
            if (page.devices[i].name == name)
                return i;
        return -1;
    }

    // Number of renderers asked for since installRenderers() last ran.
    int made = 0;
};

} // namespace

// Follows the page's read cursor: it keeps pace with the MIDI layer while the page is hidden, and
// learning starts with what arrives once the page is shown.
TEST_F(HardwarePage, AHiddenPageNeitherLearnsNorReplays)
{
    miditest::FakeMidi& midi = fakeMidi();
    // The names are set before the scan, because the scan is what turns them into ports.
    midi.inputs = {"Knob Box"};
    midiio::scanInputPorts();
    ASSERT_TRUE(midiio::openInputDevice(0));
    Page page({});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page.refreshDevices();
    const int box = indexOf(page, QStringLiteral("Knob Box"));
    ASSERT_GE(box, 0);
    EXPECT_EQ(page.devices[box].kind, int(MidiController));

    // The page has not been shown yet, so this controller 7 must be skipped.
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 7, 10));
    page.poll();
    EXPECT_TRUE(page.devices[box].seenMessages.isEmpty());
    // The cursor reaches the newest event although nothing was learned. If it stayed behind,
    // show() would be followed by a replay of old messages.
    EXPECT_EQ(page.midiCursor, midiio::inputEventCount());

    page.resize(900, 500);
    page.show();
    page.poll();
    EXPECT_TRUE(page.devices[box].seenMessages.isEmpty()) << "what arrived while hidden is not replayed";
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 10, 10));
    page.poll();
    // 0xB00A is status 0xB0 with controller 10. Controller 7, sent while hidden, is missing from
    // both the device and the stored list.
    EXPECT_EQ(page.devices[box].seenMessages, QList<int> {0xB00A});
    EXPECT_EQ(native(QStringLiteral("hardware/seen/Knob Box")).toStringList(), QStringList {QStringLiteral("b00a")});

    // A new message type on the selected device grows its picture.
    page.select(box);
    midi.deliver(0, miditest::FakeMidi::pack(0x90, 40, 100));
    page.poll();
    // One control for controller 10 and one for note 40.
    EXPECT_EQ(page.view->layout.controls.size(), 2);

    // Naming a captured control reads nothing.
    page.sheetOpen = true;
    // Controller 11 is new to the device and would make a third entry if the page were reading.
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 11, 10));
    page.poll();
    EXPECT_EQ(page.devices[box].seenMessages.size(), 2);
    page.sheetOpen = false;
}

// Walks five captures through the same path: startAdding(), a message that qualifies, the name
// prompt, and then either a stored control or nothing.
TEST_F(HardwarePage, AnAddedControlIsCapturedAndNamed)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Knob Box", "Other Box"};
    midiio::scanInputPorts();
    ASSERT_TRUE(midiio::openInputDevice(0));
    Page page({});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page.refreshDevices();
    const int box = indexOf(page, QStringLiteral("Knob Box"));
    page.select(box);
    page.show();
    // A default binding, whose kind is negative, stands for a case that must add nothing.
    struct Case
    {
        std::uint32_t message;
        QString suggestion, answer;
        bool accepted;
        ControlBinding binding;
    };
    // Knobs and buttons are suggested by their number, faders by their channel counted from 1, so
    // 0xE4 gives "Fader 5". A fader's binding repeats its channel as the number: {224, 3, 3}.
    // Names are trimmed, and a blank one adds nothing even when accepted.
    const Case cases[] = {
        {miditest::FakeMidi::pack(0xB3, 21, 64), QStringLiteral("Knob 21"), QStringLiteral(" Cutoff "), true, {176, 21, 3}},
        {miditest::FakeMidi::pack(0x91, 40, 90), QStringLiteral("Button 40"), QStringLiteral("Kick"), true, {144, 40, 1}},
        {miditest::FakeMidi::pack(0xE4, 0, 64), QStringLiteral("Fader 5"), QStringLiteral("Volume"), false, {}},
        {miditest::FakeMidi::pack(0xE3, 0, 64), QStringLiteral("Fader 4"), QStringLiteral("Fader 4"), true, {224, 3, 3}},
        {miditest::FakeMidi::pack(0xB0, 7, 1), QStringLiteral("Knob 7"), QStringLiteral("  "), true, {}},
    };
    int named = 0;
    for (const Case& c : cases) {
        page.startAdding();
        page.poll();
        EXPECT_TRUE(capturingMidi);
        midi.deliver(0, miditest::FakeMidi::pack(0x90, 40, 0)); // a note-off is no control
        page.poll();
        EXPECT_TRUE(page.adding);
        QString suggested;
        // The text comes in holding the suggestion and goes out holding the answer. sheetOpen must
        // be true in here, as it is what stops poll() from reading MIDI during the prompt.
        settingsprompts::current().askText = [&](QWidget*, const QString& title, const QString& body, QString& text) {
            EXPECT_EQ(title, QStringLiteral("Name the control"));
            EXPECT_EQ(body, QStringLiteral("What is it called?"));
            EXPECT_TRUE(page.sheetOpen);
            suggested = text;
            text = c.answer;
            return c.accepted;
        };
        midi.deliver(0, c.message);
        page.poll();
        EXPECT_FALSE(page.adding);
        // Pending events run first, so that a prompt queued by poll() has been answered before its
        // suggestion is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(suggested, c.suggestion);
        EXPECT_FALSE(page.sheetOpen);
        // The cursor has caught up, so messages that came in during the naming are not read
        // afterwards.
        EXPECT_EQ(page.midiCursor, midiio::inputEventCount());
        if (c.binding.kind >= 0) {
            ++named;
            EXPECT_EQ(page.devices[box].customControls.last().name, c.answer.trimmed());
            EXPECT_EQ(page.devices[box].customControls.last().binding, c.binding);
        }
        // Refused and blank cases leave the count as it was. After the five cases it is three.
        EXPECT_EQ(page.devices[box].customControls.size(), named);
    }
    EXPECT_EQ(native(QStringLiteral("hardware/custom/Knob Box")).toStringList(),
              (QStringList {QStringLiteral("Cutoff\t176,21,3"), QStringLiteral("Kick\t144,40,1"),
                            QStringLiteral("Fader 4\t224,3,3")}));
    // The capture flag is brought up to date by poll(), so it needs one more tick after the last
    // capture.
    page.poll();
    EXPECT_FALSE(capturingMidi);

    // Listen to it: on opens the device's port, off closes it.
    auto* listen = page.actionRow->findChild<QCheckBox*>(QStringLiteral("ListenToIt"));
    ASSERT_TRUE(listen);
    EXPECT_TRUE(listen->isChecked());
    listen->setChecked(false);
    // For this kind of device the switch closes the port itself. A fader controller behaves
    // differently and keeps its port open.
    EXPECT_FALSE(midiio::isInputPortOpen(0));
    listen->setChecked(true);
    EXPECT_TRUE(midiio::isInputPortOpen(0));
}

// Takes one walk-through from start to end: which controls are asked for, which messages a step
// accepts, how a message moves between controls, and how Back, Skip and Done change the step.
TEST_F(HardwarePage, TheWalkThroughAsksForEachControlAndLearnsIt)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"X-Touch"};
    midiio::scanInputPorts();
    ASSERT_TRUE(midiio::openInputDevice(0));
    Page page({});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page.refreshDevices();
    const int surface = indexOf(page, QStringLiteral("X-Touch"));
    ASSERT_GE(surface, 0);
    ASSERT_EQ(page.devices[surface].kind, int(FaderController));
    // Added before select(), so that the layout built there contains the user's own control and
    // the walk-through has something to leave out.
    page.devices[surface].customControls.append({QStringLiteral("My knob"), {176, 99, 0}});
    // select() rebuilds nothing for the row already shown. Resetting the selection forces a new
    // layout that includes the change.
    page.selected = -1;
    page.select(surface);
    page.resize(1100, 700);
    page.show();
    // Every fader, knob and button is asked for, never a control of the user's own.
    QStringList expected;
    for (const Control& c : page.view->layout.controls)
        if ((c.kind == Fader || c.kind == Knob || c.kind == Button) && c.group != QLatin1String("Your controls"))
            expected << c.label;
    ASSERT_GT(expected.size(), 3);
    auto* map = page.actionRow->findChild<QPushButton*>(QStringLiteral("MapControls"));
    ASSERT_TRUE(map);
    map->click();
    EXPECT_EQ(page.steps, expected);
    EXPECT_FALSE(page.steps.contains(QStringLiteral("My knob")));
    // The card is looked up on each call, because showing a step rebuilds the action row and a
    // kept pointer would go stale. An empty text means no step is shown.
    auto stepText = [&] {
        auto* card = page.actionRow->findChild<Card*>(QStringLiteral("MappingStep"));
        return card ? card->subtitle : QString();
    };
    auto buttonOf = [&](const char* name) { return page.actionRow->findChild<QPushButton*>(QLatin1String(name)); };
    EXPECT_EQ(stepText(), QStringLiteral("Step 1 of %1. Skip anything it does not send").arg(expected.size()));
    ASSERT_TRUE(buttonOf("MappingBack"));
    EXPECT_FALSE(buttonOf("MappingBack")->isEnabled()) << "no step before the first";
    // The capture flag is set at a tick, not by the click itself.
    page.poll();
    EXPECT_TRUE(capturingMidi);
    // The first control is a knob: a note is ignored, a controller (even at 0) is learned.
    const int knob = page.controlIndex(expected[0]);
    ASSERT_EQ(page.view->layout.controls[knob].kind, int(Knob));
    EXPECT_EQ(page.view->learnIndex, knob);
    EXPECT_EQ(page.view->learnPrompt, QStringLiteral("Turn the %1 on it").arg(expected[0].toLower()));
    // A step ignores messages for a short time after it appears, so that the tail of the last
    // movement is not learned. 200 ms falls inside that pause, 360 ms outside.
    QTest::qWait(360);
    midi.deliver(0, miditest::FakeMidi::pack(0x90, 60, 100));
    page.poll();
    EXPECT_EQ(page.step, 0);
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 21, 0));
    page.poll();
    EXPECT_EQ(page.step, 1);
    EXPECT_EQ(page.devices[surface].bindings.value(expected[0]), (ControlBinding {176, 21, 0}));
    EXPECT_TRUE(native(QStringLiteral("hardware/map/X-Touch")).toStringList().contains(expected[0] + QStringLiteral("\t176,21,0")));
    // A message 200 ms after a learned step is ordinary activity.
    QTest::qWait(200);
    // Note 8 pressed would suit the button now asked for. It is turned down for its timing alone.
    midi.deliver(0, miditest::FakeMidi::pack(0x90, 8, 100));
    page.poll();
    EXPECT_EQ(page.step, 1);
    // The same message learned again moves to the second control.
    QTest::qWait(200);
    const int button = page.controlIndex(expected[1]);
    ASSERT_EQ(page.view->layout.controls[button].kind, int(Button));
    EXPECT_EQ(page.view->learnPrompt, QStringLiteral("Press %1 on it").arg(expected[1]));
    midi.deliver(0, miditest::FakeMidi::pack(0x90, 8, 0));
    page.poll();
    EXPECT_EQ(page.step, 1) << "a button ignores a let-go";
    // A button also accepts a controller. Controller 21 already belonged to the first knob, and
    // since one message drives one control, the knob loses it to the button.
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 21, 5));
    page.poll();
    EXPECT_EQ(page.step, 2);
    EXPECT_FALSE(page.devices[surface].bindings.contains(expected[0]));
    EXPECT_EQ(page.devices[surface].bindings.value(expected[1]), (ControlBinding {176, 21, 0}));
    // Back, then Skip to the end, which ends the walk-through.
    EXPECT_TRUE(buttonOf("MappingBack")->isEnabled());
    buttonOf("MappingBack")->click();
    EXPECT_EQ(page.step, 1);
    EXPECT_EQ(stepText(), QStringLiteral("Step 2 of %1. Skip anything it does not send").arg(expected.size()));
    // Jumps to the last step by hand instead of skipping through the rest. showStep() then
    // rebuilds the card, so the Skip clicked next belongs to that step.
    page.step = int(expected.size()) - 1;
    page.showStep();
    buttonOf("MappingSkip")->click();
    EXPECT_EQ(page.step, -1);
    EXPECT_TRUE(page.view->learnPrompt.isEmpty());
    EXPECT_EQ(page.view->learnIndex, -1);
    EXPECT_TRUE(buttonOf("MapControls")) << "the ordinary cards again";
    // A step whose label is gone prompts to press it, with nothing outlined and nothing learned.
    page.startMapping();
    // No control has this label, so there is nothing to bind to. Controller 22 arrives after the
    // pause and is of a type a step accepts, yet the step stays at 0.
    page.steps[0] = QStringLiteral("Gone");
    page.showStep();
    EXPECT_EQ(page.view->learnPrompt, QStringLiteral("Press Gone on it"));
    EXPECT_EQ(page.view->learnIndex, -1);
    QTest::qWait(360);
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 22, 5));
    page.poll();
    EXPECT_EQ(page.step, 0);
    buttonOf("MappingDone")->click();
    EXPECT_EQ(page.step, -1);
    // Hiding alone is not enough for the flag. The next tick clears it.
    page.hide();
    page.poll();
    EXPECT_FALSE(capturingMidi);
}

// A fader controller's switch is stored per device and moves surfaceGeneration, while the port
// stays as it is once opened.
TEST_F(HardwarePage, SwitchingAFaderControllerOffKeepsItsPortOpen)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"PreSonus FaderPort"};
    midiio::scanInputPorts();
    Page page({});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page.refreshDevices();
    // Clears the selection, so that the cards are built even if the page had already picked this
    // row.
    page.selected = -1;
    page.select(indexOf(page, QStringLiteral("PreSonus FaderPort")));
    auto* on = page.actionRow->findChild<QCheckBox*>(QStringLiteral("ControlsMorvellan"));
    ASSERT_TRUE(on);
    EXPECT_FALSE(on->isChecked()) << "its port is closed";
    // Both counters are global and may have been moved by earlier tests, so they are compared with
    // their starting values.
    const int revision = controllerMapRevision;
    const int generation = surfaceGeneration;
    // Switching on opens the port and stores true.
    on->setChecked(true);
    EXPECT_TRUE(midiio::isInputPortOpen(0));
    EXPECT_TRUE(native(QStringLiteral("hardware/surface/PreSonus FaderPort")).toBool());
    on->setChecked(false);
    // Switching off changes the stored value alone. isListening() then reports false for this name
    // although its port is still open.
    EXPECT_TRUE(midiio::isInputPortOpen(0));
    EXPECT_FALSE(native(QStringLiteral("hardware/surface/PreSonus FaderPort")).toBool());
    EXPECT_EQ(surfaceGeneration, generation + 2) << "each toggle finds the surfaces again";
    EXPECT_EQ(controllerMapRevision, revision) << "no map changed";
    EXPECT_FALSE(isListening(QStringLiteral("PreSonus FaderPort")));
    // A name with no stored value counts as listening.
    EXPECT_TRUE(isListening(QStringLiteral("Another FaderPort"))) << "on unless switched off";
}

// Runs the two questions, name and type, and compares the stored list after each case. A blank
// name or a cancelled choice leaves the list as it was.
TEST_F(HardwarePage, OwnMicrophonesGoIntoTheGearList)
{
    miditest::FakeMidi& midi = fakeMidi();
    Page page({});
    struct Case
    {
        QString name;
        int answer;
        QString entry;
    };
    // The answer is a position in the list of four types: 0 is stored as type 1 and 3 as -1, the
    // code for not known. The name loses its outer spaces and its bar, since bars separate the
    // fields.
    const Case cases[] = {
        {QStringLiteral("  A|B "), 3, QStringLiteral("m||AB|-1")},
        {QStringLiteral("Desk Mic"), 0, QStringLiteral("m||Desk Mic|1")},
        {QStringLiteral("   "), 1, QString()},
        {QStringLiteral("Cancelled"), -1, QString()},
    };
    QStringList expected;
    for (const Case& c : cases) {
        prompts.textAnswer = c.name;
        soundpages::askChoice() = [&](QWidget*, const QString& title, const QString& body, const QStringList& answers) {
            EXPECT_EQ(title, QStringLiteral("Your Microphone"));
            EXPECT_EQ(body, QStringLiteral("What kind is it?"));
            EXPECT_EQ(answers.size(), 4);
            return c.answer;
        };
        askMicrophone(page);
        // The list grows from case to case, so each comparison also shows that earlier entries
        // were kept.
        if (!c.entry.isEmpty())
            expected << c.entry;
        EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList(), expected) << c.name.toStdString();
        if (!c.entry.isEmpty()) {
            ASSERT_GE(page.selected, 0);
            EXPECT_TRUE(page.devices[page.selected].addedByUser);
            // The new microphone is selected, and gearIndex gives its place in the stored list,
            // which removeGear() needs.
            EXPECT_EQ(page.devices[page.selected].gearIndex, expected.size() - 1);
        }
    }
    EXPECT_EQ(page.devices[indexOf(page, QStringLiteral("AB"))].kind, int(Microphone));

    page.removeGear(0);
    // After the first removal the second microphone has moved to index 0. With both gone the key
    // itself is removed.
    page.removeGear(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(native(QStringLiteral("hardware/gear")).isValid());
    EXPECT_EQ(indexOf(page, QStringLiteral("AB")), -1);
}

// Checks the choice between flat drawing and 3-D case by case, through ensure3D(), the number of
// renderers made, the viewing angles and the log.
TEST_F(HardwarePage, WhenTheViewStartsItsRenderer)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("hw.log"));
    Device keys;
    keys.name = QStringLiteral("Keys");
    keys.kind = Keyboard;
    // A null string means that the variable is unset, which is not the same as set to "0" or to
    // other text.
    struct Case
    {
        const char* twoD;
        const char* orbit;
        bool withPhoto;
        int kind;
        bool starts;
        double yaw, pitch;
    };
    // A photo, a Computer, Headphones or the 2D switch at "1" keep the flat drawing and its angles
    // of -8 and 34. "0" and "text" do not switch 2D on. The orbit text must have exactly two
    // parts: "10,30,5" is ignored, and "x,30" reads its first part as 0.
    const Case cases[] = {
        {nullptr, nullptr, true, Keyboard, false, -8, 34},
        {nullptr, nullptr, false, Computer, false, -8, 34},
        {nullptr, nullptr, false, Headphones, false, -8, 34},
        {"1", nullptr, false, Keyboard, false, -8, 34},
        {"0", nullptr, false, Keyboard, true, -22, 48},
        {"text", "10,30", false, Keyboard, true, 10, 30},
        {nullptr, "10,30,5", false, Keyboard, true, -22, 48},
        {nullptr, "x,30", false, Keyboard, true, 0, 30},
    };
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString photo = dir.filePath(QStringLiteral("keys.png"));
    picture.save(photo);
    for (const Case& c : cases) {
        installRenderers();
        c.twoD ? qputenv("MORVELLAN_HW_2D", c.twoD) : qunsetenv("MORVELLAN_HW_2D");
        c.orbit ? qputenv("MORVELLAN_HW_3D_ORBIT", c.orbit) : qunsetenv("MORVELLAN_HW_3D_ORBIT");
        qputenv("MORVELLAN_HW_3D_LOG", log.toUtf8());
        // The log is removed in each round, so that it holds the lines of this view alone.
        QFile::remove(log);
        if (c.withPhoto)
            app::openNativeSettings()->setValue(QStringLiteral("hardware/photo/Keys"), photo);
        else
            app::openNativeSettings()->remove(QStringLiteral("hardware/photo/Keys"));
        keys.kind = c.kind;
        // A new view per case, since a view that has its renderer keeps it.
        ModelView view;
        view.setDevice(&keys);
        EXPECT_EQ(view.ensure3D(), c.starts) << c.twoD << " " << c.orbit;
        EXPECT_EQ(made, c.starts ? 1 : 0);
        EXPECT_DOUBLE_EQ(view.azimuth, c.yaw);
        EXPECT_DOUBLE_EQ(view.tilt, c.pitch);
        QFile file(log);
        const QString line = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (c.starts) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("hardware 3d: started (OpenGL) in "))) << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral(" ms\n")));
            // Asking again succeeds with the renderer already there, and the factory is not called
            // a second time.
            EXPECT_TRUE(view.ensure3D());
            EXPECT_EQ(made, 1) << "one renderer per view";
        } else {
            EXPECT_TRUE(line.isEmpty());
        }
    }

    // A renderer that cannot start: logged once, and no view tries again.
    qunsetenv("MORVELLAN_HW_2D");
    qunsetenv("MORVELLAN_HW_3D_ORBIT");
    // The factory delivers a renderer that reports itself unusable. That sets the shared flag, so
    // the second view does not ask the factory and the count stays at 1.
    installRenderers(false);
    QFile::remove(log);
    keys.kind = Keyboard;
    ModelView first;
    first.setDevice(&keys);
    EXPECT_FALSE(first.ensure3D());
    ModelView second;
    second.setDevice(&keys);
    EXPECT_FALSE(second.ensure3D());
    EXPECT_EQ(made, 1);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("hardware 3d: not available, drawing 2D\n"));
}

TEST_F(HardwarePage, InThreeDimensionsControlsAreFoundOnTheirProjectedOutlinesAndFollowMessages)
{
    // Raw pointer to a renderer that the view owns. It is taken before the unique_ptr is handed
    // over and is good for as long as the view lives.
    FakeRenderer* fake = nullptr;
    rendererFactory() = [&fake] {
        auto r = std::make_unique<FakeRenderer>();
        fake = r.get();
        return std::unique_ptr<Renderer>(std::move(r));
    };
    Device surface;
    surface.name = QStringLiteral("Surface");
    // A seen message is status x 256 + number. These three give a knob for controller 21, a knob
    // for 22 and a button for note 40, in that order.
    surface.seenMessages = {176 * 256 + 21, 176 * 256 + 22, 144 * 256 + 40};
    ModelView view;
    view.resize(400, 300);
    view.setDevice(&surface);
    ASSERT_TRUE(view.ensure3D());
    ASSERT_TRUE(fake);
    ASSERT_EQ(view.layout.controls.size(), 3);
    EXPECT_EQ(view.built.controlTops.size(), 3) << "the view keeps the model it handed over";
    EXPECT_EQ(fake->scenes, 1);
    // Controls are hit on their grown outline at their top, under the 52-pixel title band.
    fake->identity = true;
    // The rectangles are replaced by simple ones. The first two overlap between x = 40 and 60, and
    // the third has no entry in controlTops.
    view.built.controlRects = {QRectF(10, 10, 50, 50), QRectF(40, 10, 50, 50), QRectF(210, 10, 50, 50)};
    view.built.controlTops = {0, 0};
    const double ratio = view.devicePixelRatioF();
    // Turns projected pixels into widget points: divided by the pixel ratio, then moved down by
    // the 52-point title band.
    auto widget = [ratio](double x, double y) { return QPointF(x / ratio, y / ratio + 52); };
    struct Case
    {
        QPointF at; // layout units
        int control;
    };
    // The later of two overlapping controls wins; one without a top is never hit.
    for (const Case& c : {Case {{20, 30}, 0}, Case {{9, 30}, 0}, Case {{50, 30}, 1}, Case {{91, 30}, 1},
                          Case {{93, 30}, -1}, Case {{230, 30}, -1}, Case {{20, -30}, -1}})
        EXPECT_EQ(view.hitTest(widget(c.at.x(), c.at.y())), c.control) << c.at.x() << "," << c.at.y();
    fake->identity = false;
    view.syncScene3D();
    EXPECT_DOUBLE_EQ(fake->azimuth, view.azimuth);
    // The view stores a tilt and the renderer takes its complement: a tilt of 48 is passed on as
    // 42.
    EXPECT_DOUBLE_EQ(fake->elevation, 90 - view.tilt) << "elevation above the plate";
    // Callout anchors: the projected point under the title band; none past the model's controls.
    fake->projectedPoint = QPointF(200, 100);
    EXPECT_EQ(view.controlAnchor3D(0), QPointF(200 / ratio, 100 / ratio + 52));
    // An index outside the model gives a plain (0, 0), without the title band added. That sets it
    // apart from a control projected to the corner, which gives (0, 52).
    EXPECT_EQ(view.controlAnchor3D(3), QPointF(0, 0));
    EXPECT_EQ(view.controlAnchor3D(-1), QPointF(0, 0));
    fake->projectedPoint = QPointF(0, 0);
    EXPECT_EQ(view.controlAnchor3D(0), QPointF(0, 52)) << "a renderer that cannot project";
    // A turned knob passes its value on and lights; a note lights its button.
    view.feedMidi(176, 0, 22, 127);
    EXPECT_DOUBLE_EQ(fake->values.value(1), 1.0);
    EXPECT_DOUBLE_EQ(fake->levels.value(1), 1.0);
    EXPECT_FALSE(fake->values.contains(0));
    view.feedMidi(144, 0, 40, 90);
    EXPECT_DOUBLE_EQ(fake->levels.value(2), 1.0);
    EXPECT_FALSE(fake->values.contains(2)) << "notes have no travel";
    view.decayActivity();
    EXPECT_DOUBLE_EQ(fake->levels.value(2), 1.0) << "held down";
    // Letting go drops the glow to 0.6 at once. From there each tick takes away 0.06.
    view.feedMidi(128, 0, 40, 0);
    EXPECT_NEAR(fake->levels.value(2), 0.6, 1e-9) << "let go";
    view.decayActivity();
    EXPECT_NEAR(fake->levels.value(2), 0.54, 1e-9);
}

// Feeds messages to a layout made by hand and checks which controls each one moves, how far, and
// which of them leaves its readout.
TEST_F(HardwarePage, MessagesDriveTheirControls)
{
    // All controls share one rectangle, because matching goes by status, number and the wheel
    // flag, not by position.
    auto control = [](int kind, int status, int number, bool wheel = false) {
        Control c;
        c.kind = kind;
        c.rect = QRectF(0, 0, 20, 20);
        c.midiStatus = status;
        c.midiNumber = number;
        c.wheel = wheel;
        c.label = QStringLiteral("C%1").arg(number);
        return c;
    };
    ModelView view;
    view.layout.size = QSizeF(200, 100);
    // 0 bend on channel 0, 1 pitch wheel, 2 relative encoder, 3-10 unnumbered knobs, 11-13 unnumbered faders.
    view.layout.controls = {control(Fader, 224, 0), control(Fader, 224, 5, true), control(Knob, 176, 16)};
    view.layout.controls[0].label = QStringLiteral("Fader");
    for (int k = 0; k < 8; ++k)
        view.layout.controls.append(control(Knob, 176, -1));
    for (int k = 0; k < 3; ++k)
        view.layout.controls.append(control(Fader, 176, -1));
    view.feedMidi(224, 0, 0, 64);
    // A pitch bend has 14 bits, the second data byte being the high half: 64 x 128 + 0 = 8192 out
    // of 16383, shown as 50%.
    EXPECT_DOUBLE_EQ(view.values.value(0), 8192.0 / 16383.0);
    EXPECT_DOUBLE_EQ(view.values.value(1), 8192.0 / 16383.0) << "a wheel follows every channel";
    EXPECT_EQ(view.touchReadout, QStringLiteral("C5 \u00b7 50%"));
    // Cleared so that a value left by the first message cannot pass for an effect of the second.
    view.values.clear();
    view.feedMidi(224, 1, 0, 64);
    EXPECT_FALSE(view.values.contains(0)) << "another channel";
    EXPECT_TRUE(view.values.contains(1));
    EXPECT_EQ(hwpage::touchReadout(view.layout.controls[0], 224, 0, 64), QStringLiteral("Fader \u00b7 50%"));
    // The encoder steps from rest; bit 6 turns it down; it stops at the ends.
    struct Step
    {
        // Any negative value leaves the encoder without an entry, so it starts from its resting
        // 0.5.
        double from; // -1: at rest
        int value;
        double to;
    };
    // The low six bits count steps of 1/64, and bit 6 means down. 65 is one step down, 0.5 - 1/64
    // = 0.484375, and 1 is one step up. 66 takes 2/64 from 0.01 and stops at 0, and 63 adds 63/64
    // to 0.99 and stops at 1.
    for (const Step st : {Step {-1, 65, 0.484375}, Step {-1, 1, 0.515625}, Step {0.01, 66, 0.0}, Step {0.99, 63, 1.0}}) {
        view.values.remove(2);
        if (st.from >= 0)
            view.values[2] = st.from;
        view.feedMidi(176, 0, 16, st.value);
        EXPECT_DOUBLE_EQ(view.values.value(2), st.to) << st.value;
    }
    // Unnumbered knobs and faders share controllers by position; modulation and sustain drive none.
    view.values.clear();
    // No control is numbered 21, so the unnumbered ones share it. 21 mod 8 = 5 picks the sixth
    // knob, index 3 + 5, and 21 mod 3 = 0 picks the first fader, index 11.
    view.feedMidi(176, 0, 21, 100);
    EXPECT_EQ(view.values.keys().size(), 2);
    EXPECT_TRUE(view.values.contains(3 + 5)) << "21 mod 8";
    EXPECT_TRUE(view.values.contains(11)) << "21 mod 3";
    EXPECT_EQ(view.touchedIndex, 11) << "the last in list order leaves its readout";
    // The label reads "C-1" because the helper builds it from the number, which is -1 for an
    // unnumbered control.
    EXPECT_EQ(view.touchReadout, QStringLiteral("C-1 \u00b7 control 21, value 100"));
    view.values.clear();
    view.feedMidi(176, 0, 1, 100);
    view.feedMidi(176, 0, 64, 100);
    EXPECT_TRUE(view.values.isEmpty());
    // A message that drives nothing leaves the readout alone.
    const qint64 at = view.touchedAt;
    // Note 99 matches no control here. Both the touched index and its time must stay, or the old
    // readout would be shown for longer.
    view.feedMidi(144, 0, 99, 100);
    EXPECT_EQ(view.touchedIndex, 11);
    EXPECT_EQ(view.touchedAt, at);
    // The earlier messages have marked the flat drawing as out of date.
    EXPECT_TRUE(view.flatDirty);
}

// Checks which pads and keys a note lights, first on pads alone and then with keys beside them,
// and what happens to the glow and the held set when it is let go.
TEST_F(HardwarePage, NotesLightPadsAndKeysAndHoldThem)
{
    auto control = [](int kind, int number) {
        Control c;
        c.kind = kind;
        c.rect = QRectF(0, 0, 20, 20);
        c.midiStatus = 144;
        c.midiNumber = number;
        c.label = QStringLiteral("N%1").arg(number);
        return c;
    };
    ModelView view;
    view.layout.size = QSizeF(200, 100);
    // Sixteen pads for notes 36 to 51.
    for (int k = 0; k < 16; ++k)
        view.layout.controls.append(control(Pad, 36 + k));
    // Set by hand, as no device has been given to the view to work it out.
    view.hasPads = true;
    struct Hit
    {
        int note;
        int pad;
    };
    // On a device with pads alone, notes outside the range wrap around in sixteens: 52 - 36 = 16
    // comes back to pad 0, and 35 lies one below the first and lands on pad 15.
    for (const Hit h : {Hit {36, 0}, Hit {52, 0}, Hit {35, 15}, Hit {40, 4}}) {
        view.activity.clear();
        view.feedMidi(144, 0, h.note, 100);
        EXPECT_EQ(view.activity.keys(), QList<int> {h.pad}) << h.note;
    }
    // With keys: channel 10 lights a pad and no key, channel 1 the key (and a pad only by its own note).
    view.layout.controls = {control(Pad, 36), control(Pad, 37), control(WhiteKey, 36), control(BlackKey, 37)};
    view.hasKeys = true;
    view.held.clear();
    view.activity.clear();
    // Channel index 9 is channel 10. Pad 1 lights, while the black key for the same note at index
    // 3 stays dark.
    view.feedMidi(144, 9, 37, 100);
    EXPECT_EQ(view.activity.keys(), QList<int> {1});
    view.held.clear();
    view.activity.clear();
    view.feedMidi(144, 0, 36, 100);
    QList<int> lit = view.activity.keys();
    // The keys of a hash come in no fixed order, so they are sorted before comparing.
    std::sort(lit.begin(), lit.end());
    EXPECT_EQ(lit, (QList<int> {0, 2}));
    EXPECT_EQ(view.held, (QSet<int> {0, 2}));
    EXPECT_EQ(view.touchReadout, QStringLiteral("N36 \u00b7 note %1 \u00b7 velocity 100").arg(noteName(36)));
    // Let go by a note-on of velocity 0 or a note-off: dimmer, no longer held.
    view.feedMidi(144, 0, 36, 0);
    EXPECT_DOUBLE_EQ(view.activity.value(2), 0.6);
    EXPECT_TRUE(view.held.isEmpty());
    EXPECT_EQ(view.touchReadout, QStringLiteral("N36 \u00b7 let go"));
    view.feedMidi(144, 0, 36, 100);
    // The same release sent as a true note-off, status 128, must end like the velocity 0 above.
    view.feedMidi(128, 0, 36, 0);
    EXPECT_TRUE(view.held.isEmpty());
    EXPECT_DOUBLE_EQ(view.activity.value(0), 0.6);
}

// The view remembers what it last sent to the renderer. Counting the calls shows that a second
// sync without changes costs nothing.
TEST_F(HardwarePage, SceneSyncSendsOnlyWhatChangedAndGlowsFade)
{
    ModelView view;
    view.resize(400, 300);
    auto* fake = new FakeRenderer;
    // The view takes ownership of the renderer. Placing it there directly goes round ensure3D(),
    // so no device or factory is needed.
    view.renderer.reset(fake);
    auto control = [](int kind, int status, bool wheel) {
        Control c;
        c.kind = kind;
        c.rect = QRectF(0, 0, 20, 60);
        c.midiStatus = status;
        c.wheel = wheel;
        return c;
    };
    Control lit = control(Button, 144, false);
    lit.color = QColor(200, 40, 40);
    view.layout.size = QSizeF(200, 100);
    view.layout.controls = {control(Fader, 176, false), control(Fader, 224, true), control(Fader, 176, true),
                            control(Knob, 176, false), lit};
    // The first sync has nothing to compare with, so each control's level is sent, five in all,
    // and a value for the four that have travel.
    view.syncScene3D();
    // Resting values: plain fader, pitch wheel, other wheel, knob; buttons have no travel.
    struct Rest
    {
        int control;
        double value;
    };
    // The fallback of -1 is no valid value, so a control that was never sent fails the comparison.
    for (const Rest r : {Rest {0, 0.72}, Rest {1, 0.5}, Rest {2, 0.0}, Rest {3, 0.5}})
        EXPECT_DOUBLE_EQ(fake->values.value(r.control, -1), r.value) << r.control;
    EXPECT_FALSE(fake->values.contains(4));
    EXPECT_EQ(fake->levelCalls, 5);
    EXPECT_EQ(fake->valueCalls, 4);
    EXPECT_EQ(fake->colours.value(4), QColor(200, 40, 40));
    EXPECT_EQ(fake->colours.value(0), QColor(123, 204, 247)) << "a control without a colour";
    view.syncScene3D();
    EXPECT_EQ(fake->levelCalls, 5) << "nothing changed, nothing sent";
    EXPECT_EQ(fake->valueCalls, 4);
    // Hover glows at 0.35, activity at its level, both sent in steps of 1/50; an unchanged value is not sent again.
    view.hoverIndex = 4;
    view.activity[0] = 0.333;
    // Equal to the resting value already sent for the plain fader, so of these two values only the
    // knob's 0.9 costs a call.
    view.values[0] = 0.72;
    view.values[3] = 0.9;
    view.syncScene3D();
    EXPECT_NEAR(fake->levels.value(4), 0.36, 1e-12) << "the hover's 0.35 on the nearest step";
    EXPECT_NEAR(fake->levels.value(0), 0.34, 1e-12);
    EXPECT_EQ(fake->levelCalls, 7);
    EXPECT_EQ(fake->valueCalls, 5);
    EXPECT_DOUBLE_EQ(fake->values.value(3), 0.9);
    // 0.335 x 50 = 16.75 also rounds to 17, so the renderer already has this level.
    view.activity[0] = 0.335;
    view.syncScene3D();
    EXPECT_EQ(fake->levelCalls, 7) << "the same step of 1/50";
    // A level of 1 fades out in 17 ticks, the last one removing it; a held control keeps its glow.
    view.activity.clear();
    view.activity[1] = 1.0;
    view.activity[2] = 1.0;
    // Control 2 counts as held down and is passed over by the fading.
    view.held = {2};
    for (int tick = 1; tick <= 16; ++tick)
        EXPECT_TRUE(view.decayActivity()) << tick;
    // Sixteen ticks of 0.06 leave 1 - 0.96 = 0.04. The next tick removes the entry and returns
    // false, since the held control does not count as fading.
    EXPECT_NEAR(view.activity.value(1), 0.04, 1e-9);
    EXPECT_FALSE(view.decayActivity());
    EXPECT_FALSE(view.activity.contains(1));
    EXPECT_DOUBLE_EQ(view.activity.value(2), 1.0);
}

// Compares each outline corner by corner with positions worked out by hand, for faders at several
// values and for controls that do not slide.
TEST_F(HardwarePage, ThreeDimensionalOutlinesFollowFadersAndGrow)
{
    ModelView view;
    view.resize(400, 300);
    auto* fake = new FakeRenderer;
    // Points are projected to themselves plus the elevation, so the expected corners follow from
    // the layout numbers.
    fake->identity = true;
    view.renderer.reset(fake);
    auto control = [](int kind, const QRectF& rect, bool wheel, int status) {
        Control c;
        c.kind = kind;
        c.rect = rect;
        c.wheel = wheel;
        c.midiStatus = status;
        return c;
    };
    view.layout.size = QSizeF(200, 100);
    view.layout.controls = {control(Fader, QRectF(10, 10, 20, 62), false, 176),
                            control(Fader, QRectF(40, 10, 20, 62), true, 224),
                            control(Knob, QRectF(70, 10, 20, 20), false, 176), control(Button, QRectF(100, 10, 20, 20), false, 144)};
    // For a fader this is its cap, 12 high and at the bottom end of the travel, which is where it
    // sits at value 0.
    view.built.controlRects = {QRectF(10, 60, 20, 12), QRectF(40, 60, 20, 12), QRectF(70, 10, 20, 20), QRectF(100, 10, 20, 20)};
    view.built.controlTops = {4, 4, 8, 2};
    const double ratio = view.devicePixelRatioF();
    auto widget = [ratio](double x, double y) { return QPointF(x / ratio, y / ratio + 52); };
    struct Case
    {
        int control;
        double value; // -1: the resting value
        QRectF expected; // layout rect after the shift and the growth, before the elevation
    };
    // A fader moves back by (rect height - 12) x its value; everything grows by 1.5.
    const Case cases[] = {{0, -1, QRectF(8.5, 60 - 50 * 0.72 - 1.5, 23, 15)}, {0, 1, QRectF(8.5, 8.5, 23, 15)},
                          {0, 0, QRectF(8.5, 58.5, 23, 15)}, {1, -1, QRectF(38.5, 60 - 25 - 1.5, 23, 15)},
                          {2, 0.9, QRectF(68.5, 8.5, 23, 23)}, {3, -1, QRectF(98.5, 8.5, 23, 23)}};
    for (const Case& c : cases) {
        // Without an entry the control takes its resting value, which is what a value of -1 asks
        // for.
        view.values.clear();
        if (c.value >= 0)
            view.values[c.control] = c.value;
        const float top = view.built.controlTops[c.control];
        const QPolygonF outline = view.controlOutline3D(c.control);
        ASSERT_EQ(outline.size(), 4) << c.control;
        const QRectF& e = c.expected;
        // Corners are compared in order, clockwise from the top left, so an outline wound another
        // way fails too.
        const QPointF corners[] = {e.topLeft(), e.topRight(), e.bottomRight(), e.bottomLeft()};
        for (int k = 0; k < 4; ++k) {
            const QPointF want = widget(corners[k].x(), corners[k].y() + top);
            EXPECT_NEAR(outline[k].x(), want.x(), 1e-9) << c.control << " corner " << k;
            EXPECT_NEAR(outline[k].y(), want.y(), 1e-9) << c.control << " corner " << k;
        }
    }
    EXPECT_TRUE(view.controlOutline3D(4).isEmpty()) << "no model entry";
    EXPECT_TRUE(view.controlOutline3D(-1).isEmpty());
    // The outline of the whole model is the 200 x 100 layout at elevation 0, and unlike a control
    // it is not grown.
    const QPolygonF model = view.modelOutline3D();
    ASSERT_EQ(model.size(), 4);
    EXPECT_EQ(model[0], widget(0, 0));
    EXPECT_EQ(model[2], widget(200, 100));
}

TEST_F(HardwarePage, FlatDrawingHitTestAndPrompt)
{
    // Without a renderer the view stays with the flat drawing, and hits are tested through
    // plateTransform().
    rendererFactory() = [] { return std::unique_ptr<Renderer>(); };
    Device faders;
    faders.name = QStringLiteral("FaderPort 8");
    faders.kind = FaderController;
    faders.faderStrips = 8;
    ModelView view;
    view.resize(600, 400);
    view.setDevice(&faders);
    ASSERT_EQ(view.layout.controls.size(), 8 * 6 + 1) << "a knob, four buttons and a fader per strip, and the display";
    // Samples among the 48 strip controls, and 48 itself, the last of the 49.
    for (int i : {0, 3, 7, 48}) {
        // Maps the centre from layout units to widget points, the reverse of what hitTest() has to
        // do.
        const QPointF centre = view.plateTransform().map(view.layout.controls[i].rect.center());
        EXPECT_EQ(view.hitTest(centre), i);
    }
    EXPECT_EQ(view.hitTest(QPointF(2, 2)), -1);

    // An empty controller of unknown layout asks to be touched.
    Device empty;
    empty.name = QStringLiteral("Mystery");
    view.setDevice(&empty);
    view.drawFlatDevice();
    int textPixels = 0;
    for (int y = 0; y < view.flatImage.height(); ++y)
        for (int x = 0; x < view.flatImage.width(); ++x) {
            const QColor c = view.flatImage.pixelColor(x, y);
            // Counts pixels within 12 of the text colour in each channel. The margin lets in
            // smoothed glyph edges, so the exact font does not matter.
            textPixels += std::abs(c.red() - 135) < 12 && std::abs(c.green() - 142) < 12 && std::abs(c.blue() - 148) < 12;
        }
    EXPECT_GT(textPixels, 50) << "the prompt text is drawn";
}

// Covers where rows lie, with and without the user's own gear, which clicks are passed on, and how
// long a row stays lit.
TEST_F(HardwarePage, DeviceRowsAndTheirClicks)
{
    DeviceList list;
    list.resize(214, 400);
    Device audio;
    audio.kind = Computer;
    Device keys;
    keys.kind = Keyboard;
    Device gear;
    gear.kind = Speakers;
    gear.addedByUser = true;
    QList<Device> none;
    QList<int> clicked;
    list.onSelect = [&](int row) { clicked << row; };
    struct Case
    {
        QPointF at;
        int row;
    };
    // Nothing to show: no row anywhere.
    EXPECT_EQ(list.rowAt({20, 40}), -1);
    // A valid pointer to an empty list must act like no list at all: no row under the pointer and
    // no "Your setup" section.
    list.setDevices(&none);
    EXPECT_EQ(list.rowAt({20, 40}), -1);
    EXPECT_EQ(list.setupStart, -1);
    // Without gear rows start at 36, 60 apart; with gear from row 2 on, 30 lower under "Your setup".
    QList<Device> plain {audio, keys, keys};
    QList<Device> mixed {audio, keys, gear, gear};
    QList<Device> gearOnly {gear, gear};
    struct Rows
    {
        QList<Device>* devices;
        int setupStart;
        QList<Case> cases;
    };
    // Row 0 starts at 36 and still answers at 91.5, but 93 is in the gap before row 1 at 96. x = 5
    // and x = 210 are beside the rows. With gear from row 2 on, that row starts at 36 + 2 x 60 +
    // 30 = 186, and 160 falls on the heading. When gear comes first, row 0 stays at 36.
    const Rows layouts[] = {
        {&plain, -1, {{{20, 36}, 0}, {{20, 91.5}, 0}, {{20, 93}, -1}, {{20, 130}, 1}, {{5, 130}, -1}, {{210, 130}, -1}, {{20, 186}, 2}, {{20, 300}, -1}}},
        {&mixed, 2, {{{20, 130}, 1}, {{20, 160}, -1}, {{20, 186}, 2}, {{20, 246}, 3}}},
        {&gearOnly, 0, {{{20, 36}, 0}, {{20, 96}, 1}}},
    };
    for (const Rows& l : layouts) {
        list.setDevices(l.devices);
        EXPECT_EQ(list.setupStart, l.setupStart);
        for (const Case& c : l.cases)
            EXPECT_EQ(list.rowAt(c.at), c.row) << l.setupStart << ": " << c.at.x() << "," << c.at.y();
    }
    list.setDevices(&plain);
    // A click below the last row must not call onSelect, not even with -1.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_TRUE(clicked.isEmpty());
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 130));
    EXPECT_EQ(clicked, QList<int> {1});

    // A row lit by one message stays lit for 12 ticks and goes on the 13th.
    list.activity[1] = 1.0;
    for (int tick = 1; tick <= 12; ++tick) {
        list.fadeActivity();
        EXPECT_GT(list.activity.value(1), 0.0) << tick;
    }
    list.fadeActivity();
    EXPECT_FALSE(list.activity.contains(1));
}

// Reads the colour of each row's dot from a grabbed picture, then checks the size and the caching
// of the small device pictures.
TEST_F(HardwarePage, DeviceRowDotsSayWhatIsInUseAndListenedTo)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Launchkey 49", "X-Touch"};
    midiio::scanInputPorts();
    // Port 1 alone is opened. Port 0 stays closed for the rows that need a port nobody listens to.
    ASSERT_TRUE(midiio::openInputDevice(1));
    Device output;
    output.kind = AudioInterface;
    output.inUse = true;
    output.description = QStringLiteral("4 outputs");
    Device closed;
    closed.kind = Keyboard;
    closed.midiPorts = {0};
    Device open;
    open.kind = FaderController;
    open.midiPorts = {1};
    // The closed keyboard appears twice. Row 3 gets activity and row 1 does not, so the difference
    // in colour comes from the activity alone.
    QList<Device> devices {output, closed, open, closed};
    DeviceList list;
    list.resize(214, 400);
    list.setDevices(&devices);
    list.activity[3] = 0.5;
    const QImage shot = list.grab().toImage();
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/hw-device-rows.png")));
    const double ratio = shot.devicePixelRatio();
    auto dot = [&](int row) {
        const QRectF r = list.rowRect(row);
        // The dot lies 72 points right and 37 down from the row's corner. The picture is in device
        // pixels, so both are scaled by its ratio.
        return shot.pixelColor(int((r.left() + 72) * ratio), int((r.top() + 37) * ratio));
    };
    EXPECT_EQ(dot(0), QColor(79, 209, 139)) << "the output in use";
    EXPECT_EQ(dot(1), QColor(75, 82, 87)) << "a port not listened to";
    EXPECT_EQ(dot(2), QColor(79, 209, 139)) << "an open port";
    EXPECT_EQ(dot(3), QColor(123, 204, 247)) << "MIDI came in, even on a closed port";
    // Row pictures fit 54 x 36 points at two pixels a point.
    const QPixmap picture = list.rowPicture(1);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    // The picture keeps its shape, so one side fills the box at double density: 54 x 2 = 108 wide
    // or 36 x 2 = 72 high.
    EXPECT_TRUE(picture.width() == 108 || picture.height() == 72) << picture.width() << "x" << picture.height();
    // Equal cache keys mean that both calls returned the same pixmap and it was not drawn again.
    EXPECT_EQ(list.rowPicture(1).cacheKey(), picture.cacheKey()) << "made once";
}

// Makes a picture for people to look at. The checks just make sure that the page and its device
// are there.
TEST_F(HardwarePage, PictureOfALearnedKeyboard)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Nova Keys 49"};
    midiio::scanInputPorts();
    // With no renderer the picture shows the flat drawing whatever the machine's graphics can do.
    rendererFactory() = [] { return std::unique_ptr<Renderer>(); };
    SettingsDialog dialog;
    dialog.resize(920, 680);
    dialog.showPage(3, 0);
    dialog.show();
    auto* page = dialog.findChild<Page*>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page->refreshDevices();
    const int keys = indexOf(*page, QStringLiteral("Nova Keys 49"));
    ASSERT_GE(keys, 0);
    // Taught directly and not sent through the port, so neither an open input nor a tick is
    // needed.
    for (int note : {36, 60, 84})
        learnFromMessage(page->devices[keys], 144, 0, note, 100);
    for (int cc : {21, 22, 23, 24})
        learnFromMessage(page->devices[keys], 176, 0, cc, 100);
    // The device changed after it was first shown. Clearing the selection makes select() build its
    // picture again with the new keys and knobs.
    page->selected = -1;
    page->select(keys);
    // Leaves middle C lit in the picture.
    page->view->feedMidi(144, 0, 60, 100);
    QCoreApplication::processEvents();
    saveShot(&dialog, QStringLiteral("hardware-flat.png"));
}

TEST_F(HardwarePage, PicturesOfThePage)
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    qputenv("MORVELLAN_HW_2D", "1");
    // A fader controller alone with the demo switch opens on the walk-through's fifth step.
    qputenv("MORVELLAN_HW_PRETEND", "X-Touch");
    qputenv("MORVELLAN_HW_MAP_DEMO", "1");
    {
        Page page({});
        page.resize(1100, 700);
        page.show();
        ASSERT_GE(page.selected, 0);
        EXPECT_EQ(page.devices[page.selected].name, QStringLiteral("X-Touch"));
        // The walk-through starts some time after the page is shown, so the test waits for it.
        // Steps count from 0, which makes the fifth step 4.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.step >= 0; }, 2000));
        EXPECT_EQ(page.step, 4);
        EXPECT_FALSE(page.view->learnPrompt.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(dir + QStringLiteral("/hwpage-mapping-step5.png")));
    }
    // Removed before the second page is built, which has to open without a walk-through.
    qunsetenv("MORVELLAN_HW_MAP_DEMO");
    // Entries are parted by semicolons. Plain ones are device names, while the prefixes audio:,
    // speakers: and mic: make the other kinds. Six entries must give at least six rows.
    qputenv("MORVELLAN_HW_PRETEND", "audio:Studio Box:4;Launchkey 49;X-Touch;MPD218;speakers:yamaha-hs5;mic:shure-sm7b");
    {
        Page page({});
        page.resize(1100, 700);
        page.show();
        EXPECT_EQ(page.step, -1) << "no walk-through without the demo switch";
        ASSERT_GE(page.devices.size(), 6);
        for (int row = 0; row < page.devices.size(); ++row) {
            page.select(row);
            QCoreApplication::processEvents();
            EXPECT_TRUE(page.grab().save(dir + QStringLiteral("/hwpage-%1.png").arg(row)));
        }
        page.select(indexOf(page, QStringLiteral("Launchkey 49")));
        page.startAdding();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(dir + QStringLiteral("/hwpage-adding.png")));
        // Leaves the adding state, so that the empty page below is not drawn in the middle of a
        // capture.
        page.cancelAdding();
        // The view points into page.devices, so after clearing the list select(-1) must make it
        // let go. The check below for a null device guards against a dangling pointer.
        page.devices.clear();
        page.deviceList->setDevices(&page.devices);
        page.select(-1);
        QCoreApplication::processEvents();
        EXPECT_EQ(page.view->device, nullptr);
        EXPECT_TRUE(page.grab().save(dir + QStringLiteral("/hwpage-empty.png")));
    }
    qunsetenv("MORVELLAN_HW_PRETEND");
    qunsetenv("MORVELLAN_HW_2D");
}

// The chosen path is stored first and the picture loaded from it. A path that cannot be loaded
// stays stored while the view shows the drawing.
TEST_F(HardwarePage, APhotoOfADevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("desk.png"));
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(good));
    // This file exists and has a picture's suffix but no picture in it. The "gone.png" used
    // further down does not exist at all.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    qputenv("MORVELLAN_HW_2D", "1");
    // The slash in the name must become an underscore in the settings key, while the dialog's
    // title keeps the name as it is.
    qputenv("MORVELLAN_HW_PRETEND", "Desk/Left");
    Page page({});
    // Needed just while the page is built. The device made then is looked up afterwards.
    qunsetenv("MORVELLAN_HW_PRETEND");
    const int desk = indexOf(page, QStringLiteral("Desk/Left"));
    ASSERT_GE(desk, 0);
    page.select(desk);
    QString title, filter;
    QString answer;
    // The lambda reads the answer by reference, so each later assignment changes what the dialog
    // returns. Empty stands for a cancelled dialog.
    settingsprompts::current().openFile = [&](QWidget*, const QString& t, const QString&, const QString& f) {
        title = t;
        filter = f;
        return answer;
    };
    const QString key = QStringLiteral("hardware/photo/Desk_Left");
    // Cancelled: nothing stored, still the drawing.
    page.setPhoto(true);
    EXPECT_EQ(title, QStringLiteral("A photo of Desk/Left"));
    EXPECT_EQ(filter, QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp *.bmp)"));
    EXPECT_FALSE(native(key).isValid());
    EXPECT_TRUE(page.view->photo.isNull());
    struct Case
    {
        QString path;
        bool shown;
    };
    // The good picture comes first, so the broken one also shows that a photo already on display
    // goes away when the new one fails to load.
    for (const Case& c : {Case {good, true}, Case {broken, false}, Case {dir.filePath(QStringLiteral("gone.png")), false}}) {
        answer = c.path;
        page.setPhoto(true);
        EXPECT_EQ(native(key).toString(), c.path);
        EXPECT_EQ(!page.view->photo.isNull(), c.shown) << c.path.toStdString();
    }
    // Use the Drawing drops it.
    answer = good;
    page.setPhoto(true);
    ASSERT_FALSE(page.view->photo.isNull());
    page.setPhoto(false);
    EXPECT_FALSE(native(key).isValid());
    EXPECT_TRUE(page.view->photo.isNull());
    qunsetenv("MORVELLAN_HW_2D");
}

// Goes through the menu's structure first, then through what choosing an entry or typing a name
// stores.
TEST_F(HardwarePage, TheGearMenuOffersTheCataloguesByMaker)
{
    Page page({});
    auto* button = page.findChild<QPushButton*>(QStringLiteral("AddGear"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Add Speakers or a Mic..."));
    // The caller owns the menu, hence the unique_ptr. The sub-menus and actions found below are
    // good for as long as it lives.
    std::unique_ptr<QMenu> menu(buildGearMenu(page));
    auto titles = [](const QMenu* m) {
        QStringList out;
        for (const QAction* a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    // Gives null when no action has this title or when the action found has no sub-menu.
    auto sub = [](const QMenu* m, const QString& title) -> QMenu* {
        for (QAction* a : m->actions())
            if (a->text() == title)
                return a->menu();
        return nullptr;
    };
    ASSERT_EQ(titles(menu.get()), (QStringList {QStringLiteral("Studio Speakers"), QStringLiteral("Microphone")}));
    QMenu* speakers = sub(menu.get(), QStringLiteral("Studio Speakers"));
    QMenu* mics = sub(menu.get(), QStringLiteral("Microphone"));
    ASSERT_TRUE(speakers && mics);
    // Makers come first, then a separator, shown here as "-", and last the entry for gear that is
    // not in the catalogue.
    EXPECT_EQ(titles(speakers),
              (QStringList {"Yamaha", "KRK", "JBL", "PreSonus", "ADAM Audio", "Neumann", "IK Multimedia", "Mackie", "-",
                            "Other Speakers..."}));
    EXPECT_EQ(titles(mics), (QStringList {"Shure", "Electro-Voice", "Sennheiser", "Rode", "Audio-Technica", "AKG", "Neumann",
                                          "Royer", "-", "Other Microphone..."}));
    EXPECT_EQ(titles(sub(speakers, QStringLiteral("Neumann"))), QStringList {QStringLiteral("KH 120")});
    // Neumann is in both catalogues, and each menu lists just its own kind.
    EXPECT_EQ(titles(sub(mics, QStringLiteral("Neumann"))), (QStringList {"TLM 102", "TLM 103", "U 87 Ai"}));
    EXPECT_EQ(titles(sub(mics, QStringLiteral("Rode"))), (QStringList {"PodMic", "NT1", "NT1-A"}));
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    EXPECT_TRUE(speakers->grab().save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/hwpage-gear-menu.png")));
    // A speaker chosen twice gives two identical entries and two rows.
    QAction* hs5 = nullptr;
    for (QAction* a : sub(speakers, QStringLiteral("Yamaha"))->actions())
        if (a->text() == QLatin1String("HS5"))
            hs5 = a;
    ASSERT_TRUE(hs5);
    hs5->trigger();
    hs5->trigger();
    // A speaker from the catalogue stores its key and leaves the name empty. Duplicates are kept,
    // since one may own two pairs.
    EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList(),
              (QStringList {QStringLiteral("s|yamaha-hs5|"), QStringLiteral("s|yamaha-hs5|")}));
    int rows = 0;
    for (const Device& d : page.devices)
        rows += d.addedByUser && d.modelKey == QLatin1String("yamaha-hs5");
    EXPECT_EQ(rows, 2);
    // Speakers of one's own naming: trimmed, without "|"; cancelled or empty adds nothing.
    struct Case
    {
        QString typed;
        bool accepted;
        QString added; // empty: nothing
    };
    // "  |  " is accepted but has nothing left once the bar and the spaces are gone, so it is
    // treated like an empty name.
    for (const Case& c : {Case {QStringLiteral("  Desk|Monitors "), true, QStringLiteral("s||DeskMonitors")},
                          Case {QStringLiteral("Desk"), false, {}}, Case {QStringLiteral("  |  "), true, {}}}) {
        // Read again in each round, because the HS5 entries and earlier names are still in the
        // list.
        const QStringList before = native(QStringLiteral("hardware/gear")).toStringList();
        settingsprompts::current().askText = [&](QWidget*, const QString& title, const QString& body, QString& text) {
            EXPECT_EQ(title, QStringLiteral("Your Speakers"));
            EXPECT_EQ(body, QStringLiteral("Their name"));
            text = c.typed;
            return c.accepted;
        };
        askSpeakerName(page);
        QStringList want = before;
        if (!c.added.isEmpty())
            want << c.added;
        EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList(), want) << c.typed.toStdString();
    }
}

namespace {

/** The titles and texts of the action row's cards, in their order. */
QStringList cardsOf(const Page& page)
{
    QStringList out;
    // Goes through the layout, not through the children, because cards of an earlier rebuild may
    // still be children waiting to be deleted. Items without a widget, such as a stretch, fail the
    // cast and are passed over.
    for (int i = 0; i < page.actionLayout->count(); ++i)
        if (auto* card = qobject_cast<Card*>(page.actionLayout->itemAt(i)->widget()))
            out << card->title + QStringLiteral(" / ") + card->subtitle;
    return out;
}

// Leaves everything but name and kind at its default, so each test states just the fields its
// cards depend on.
Device deviceOf(int kind, const QString& name)
{
    Device d;
    d.name = name;
    d.kind = kind;
    return d;
}

} // namespace

// Puts one device at a time into the page and compares the titles, the texts and the order of its
// cards.
TEST_F(HardwarePage, EachKindShowsItsCardsInOrder)
{
    Page page({});
    struct Case
    {
        Device device;
        QStringList cards;
    };
    Device keyboard = deviceOf(Keyboard, QStringLiteral("Launchkey 49"));
    // Port -1 belongs to no real input. It gives the device a MIDI port without needing a MIDI
    // layer.
    keyboard.midiPorts = {-1};
    Device surface = deviceOf(FaderController, QStringLiteral("X-Touch"));
    surface.midiPorts = {-1};
    Device single = deviceOf(FaderController, QStringLiteral("X-Touch One"));
    single.midiPorts = {-1};
    Device pads = deviceOf(PadController, QStringLiteral("MPD218"));
    pads.midiPorts = {-1};
    Device box = deviceOf(AudioInterface, QStringLiteral("Studio Box"));
    box.audioDevice = 0;
    box.inUse = true;
    box.hasAsio = true; // no driver here has a panel of its own
    Device idle = deviceOf(AudioInterface, QStringLiteral("Other Box"));
    idle.audioDevice = 1;
    Device hs5 = deviceOf(Speakers, QStringLiteral("Yamaha HS5"));
    hs5.lowestHz = 54;
    hs5.addedByUser = true;
    hs5.gearIndex = 0;
    // Neither a lowest frequency nor addedByUser is set, so the text says "not known" and the card
    // for gear added by the user is missing.
    Device ownSpeakers = deviceOf(Speakers, QStringLiteral("Desk"));
    Device unknownMic = deviceOf(Microphone, QStringLiteral("Mic"));
    Device usbMic = deviceOf(Microphone, QStringLiteral("USB Mic"));
    usbMic.usbMic = true;
    // The same type as the condenser below. Being a USB microphone takes precedence, so the card
    // about 48V is replaced by the one about plugging in.
    usbMic.micType = 1;
    Device condenser = deviceOf(Microphone, QStringLiteral("Condenser"));
    condenser.micType = 1;
    condenser.quietMic = true;
    Device ribbon = deviceOf(Microphone, QStringLiteral("Ribbon"));
    ribbon.micType = 2;
    // This card has no subtitle, so cardsOf() ends its line right after the separator.
    const QString listen = QStringLiteral("Listen to it / ");
    const QString own = QStringLiteral("Your own controls / Add what is missing");
    const QString drawn = QStringLiteral("Picture / Drawn by Morvellan");
    // The two X-Touch devices differ in nothing but their name, and still one runs eight tracks
    // and the other the selected track. The ribbon and the condenser likewise differ in their
    // advice on 48V by type.
    const Case cases[] = {
        {keyboard, {listen, QStringLiteral("How hard it plays / The velocity curve, for every controller"), own, drawn}},
        {surface,
         {QStringLiteral("Controls Morvellan / Runs eight tracks at a time"), QStringLiteral("Its controls / Mackie Control"), own, drawn}},
        {single, {QStringLiteral("Controls Morvellan / Runs the selected track"), QStringLiteral("Its controls / Mackie Control"), own, drawn}},
        {pads, {listen, own, drawn}},
        {box, {QStringLiteral("Sound / Morvellan plays through it"), drawn}},
        {idle, {QStringLiteral("Sound / Not in use. Pick it in Audio"), drawn}},
        {hs5,
         {QStringLiteral("How low they go / About 54 Hz. Check the bass below that on headphones"),
          QStringLiteral("Added by you / Morvellan cannot see it")}},
        {ownSpeakers, {QStringLiteral("How low they go / Not in Morvellan's list, so not known")}},
        {unknownMic, {QStringLiteral("48V power / Check what the maker says")}},
        {usbMic, {QStringLiteral("Plugs into the computer / Pick it as the input in Audio settings")}},
        {condenser,
         {QStringLiteral("48V power / Needs it: switch on 48V on your interface"),
          QStringLiteral("A quiet mic / Needs about 60 dB of gain: turn the interface up, or use a booster")}},
        {ribbon, {QStringLiteral("48V power / Keep it off unless the maker says it is safe")}},
    };
    for (const Case& c : cases) {
        page.devices = {c.device};
        page.deviceList->setDevices(&page.devices);
        // Each case reuses row 0. Without this reset select(0) would take the row as already shown
        // and keep the cards of the last device.
        page.selected = -1;
    page.select(0);
        EXPECT_EQ(cardsOf(page), c.cards) << c.device.name.toStdString();
    }
    // Selecting the shown device again builds nothing new.
    Card* before = qobject_cast<Card*>(page.actionLayout->itemAt(0)->widget());
    page.select(0);
    EXPECT_EQ(page.actionLayout->itemAt(0)->widget(), before);
    // No device: an empty row whatever the page is doing.
    page.devices.clear();
    page.deviceList->setDevices(&page.devices);
    // State 0 is the ordinary page, 1 a walk-through at its first step, and 2 the adding of a
    // control. Without a device none of them may build a card.
    for (int state = 0; state < 3; ++state) {
        page.step = state == 1 ? 0 : -1;
        page.adding = state == 2;
        page.selected = -1;
    page.select(-1);
        EXPECT_EQ(page.actionLayout->count(), 0) << state;
    }
}

// Clicks the buttons a user would and follows each to its effect: a hook, the adding state, or the
// stored gear list.
TEST_F(HardwarePage, CardButtonsReachTheirHooksAndRemoveGear)
{
    int audio = 0, midi = 0;
    Page::Hooks hooks;
    hooks.openAudioSettings = [&] { ++audio; };
    hooks.openMidiSettings = [&] { ++midi; };
    Page page(std::move(hooks));
    auto click = [&](const char* name) {
        // Cards that were replaced are deleted later by the event loop. Without this, findChild()
        // could return a button of the old row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the cards of the last rebuild
        auto* b = page.actionRow->findChild<QPushButton*>(QLatin1String(name));
        // ASSERT leaves just this lambda, so the test goes on after a missing button and fails at
        // the check that follows.
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
        b->click();
    };
    Device keyboard = deviceOf(Keyboard, QStringLiteral("Keys"));
    keyboard.midiPorts = {-1};
    page.devices = {keyboard, deviceOf(AudioInterface, QStringLiteral("Box"))};
    page.deviceList->setDevices(&page.devices);
    page.selected = -1;
    page.select(0);
    // The velocity curve is part of the MIDI settings, so this button must reach that hook and not
    // the audio one.
    click("Velocity");
    page.select(1);
    click("AudioSettings");
    EXPECT_EQ(midi, 1);
    EXPECT_EQ(audio, 1);
    // "Add..." enters adding; its Cancel leaves it.
    page.select(0);
    click("AddControl");
    EXPECT_TRUE(page.adding);
    EXPECT_EQ(page.view->learnPrompt, QStringLiteral("Press, turn or move the control you want to add"));
    EXPECT_EQ(cardsOf(page), QStringList {QStringLiteral("Adding a control / Press, turn or move it on the device now")});
    click("AddingCancel");
    EXPECT_FALSE(page.adding);
    EXPECT_TRUE(page.view->learnPrompt.isEmpty());
    // Remove takes the speakers out of the gear list.
    page.addGear(QStringLiteral("s|yamaha-hs5|"));
    // addGear() selects what it added, so Remove acts on the second entry and the first must be
    // left in the list.
    page.addGear(QStringLiteral("s||Desk"));
    ASSERT_EQ(page.devices[page.selected].name, QStringLiteral("Desk"));
    click("RemoveGear");
    QCoreApplication::processEvents();
    EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList(), QStringList {QStringLiteral("s|yamaha-hs5|")});
}

// A card paints its title itself, outside the layout, so the layout alone would not reserve the
// width for it.
TEST_F(HardwarePage, ACardKeepsRoomForItsTitle)
{
    const QString longTitle = QStringLiteral("A title far wider than the card that holds it");
    Card card(longTitle, QString());
    QFont f = card.font();
    // The title has to be measured at the size the card uses, 13 pixels, or the widths would not
    // agree.
    f.setPixelSize(13);
    // The width is rounded up before the 30 for the two sides is added, so no fraction of a pixel
    // is lost.
    EXPECT_EQ(card.minWidth, int(std::ceil(QFontMetricsF(f).horizontalAdvance(longTitle))) + 30);
    EXPECT_GE(card.minimumSizeHint().width(), card.minWidth);
    // The upper 48 pixels stay free for the title and subtitle, and the row of widgets comes
    // below.
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(14, 48, 14, 12));
    EXPECT_EQ(card.row->spacing(), 8);
    EXPECT_EQ(card.layout()->count(), 2) << "a stretch above the row, even with no widgets";
    card.resize(160, 90);
    const QImage narrow = card.grab().toImage();
    // Nothing of the title is drawn past the right inset.
    bool inside = true;
    // Looks at a strip to the right of x = 147, at the height of the title's line. Each pixel
    // there must match plain card background, taken from further down.
    for (int y = 10; y < 28; ++y)
        for (int x = 160 - 13; x < 155; ++x)
            inside = inside && narrow.pixelColor(x, y) == narrow.pixelColor(150, 60);
    EXPECT_TRUE(inside);
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    Card shown(QStringLiteral("How low they go"), QStringLiteral("About 54 Hz. Check the bass below that on headphones"));
    shown.row->addWidget(makeCardButton(QStringLiteral("Remove")));
    shown.row->addStretch(1);
    shown.resize(260, 86);
    EXPECT_TRUE(shown.grab().save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/hwpage-card.png")));
}

// Uses a large layout made by hand to check the counting of steps, then returns to the device's
// real layout to check learning and the capture flag.
TEST_F(HardwarePage, AWalkThroughOfThirtySixControls)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"X-Touch"};
    midiio::scanInputPorts();
    ASSERT_TRUE(midiio::openInputDevice(0));
    auto page = std::make_unique<Page>(Page::Hooks {});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page->timer->stop(); // the test ticks
    page->refreshDevices();
    const int surface = indexOf(*page, QStringLiteral("X-Touch"));
    ASSERT_GE(surface, 0);
    // Set before select(), so that the real layout has eight strips. It is used again in the
    // second half.
    page->devices[surface].faderStrips = 8;
    page->selected = -1;
    page->select(surface);
    page->show();
    // 8 faders, 8 knobs and 20 buttons, one of them the user's own.
    QList<Control> controls;
    auto control = [](int kind, const QString& label, const QString& group = {}) {
        Control c;
        c.kind = kind;
        c.label = label;
        c.group = group;
        return c;
    };
    for (int i = 1; i <= 8; ++i)
        controls << control(Fader, QStringLiteral("Fader %1").arg(i)) << control(Knob, QStringLiteral("Knob %1").arg(i));
    for (int i = 1; i <= 20; ++i)
        controls << control(Button, QStringLiteral("Button %1").arg(i));
    // The knob in the user's own group and the display are not asked for. That leaves 8 + 8 + 20 =
    // 36 steps out of 38 controls.
    controls << control(Knob, QStringLiteral("Mine"), QStringLiteral("Your controls")) << control(hwpage::Display, QStringLiteral("Display"));
    // Kept to be put back later, since the layout made here has neither rectangles nor MIDI
    // numbers.
    const Layout shown = page->view->layout;
    page->view->layout.controls = controls;
    page->startMapping();
    EXPECT_EQ(page->steps.size(), 36);
    auto text = [&] {
        // Steps that were replaced leave cards behind until the event loop deletes them, and
        // findChild() might return one of those.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* card = page->actionRow->findChild<Card*>(QStringLiteral("MappingStep"));
        return card ? card->subtitle : QString();
    };
    EXPECT_EQ(text(), QStringLiteral("Step 1 of 36. Skip anything it does not send"));
    EXPECT_FALSE(page->actionRow->findChild<QPushButton*>(QStringLiteral("MappingBack"))->isEnabled());
    // Goes straight to the last step, counted from 0, where Skip has to end the walk-through.
    page->step = 35;
    page->showStep();
    EXPECT_EQ(text(), QStringLiteral("Step 36 of 36. Skip anything it does not send"));
    page->actionRow->findChild<QPushButton*>(QStringLiteral("MappingSkip"))->click();
    EXPECT_EQ(page->step, -1);
    // value(1) gives an empty string if the card is missing, so a failure is reported and not an
    // index out of range.
    EXPECT_EQ(cardsOf(*page).value(1), QStringLiteral("Its controls / Mackie Control"));

    // The device's own eight strips: "Knob 1" learns control 21 and the map counter moves.
    page->view->layout = shown;
    // The layout was changed behind the view's back, so the view has to bring what it derives from
    // the controls up to date before mapping starts.
    page->view->refreshControls();
    page->startMapping();
    ASSERT_EQ(page->steps.value(0), QStringLiteral("Knob 1"));
    page->poll();
    EXPECT_TRUE(capturingMidi);
    const int revision = controllerMapRevision;
    // Waits out the pause after a new step, in which messages are not learned.
    QTest::qWait(360);
    // A controller at value 0 still counts for a knob, which may be resting at its lower end.
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 21, 0));
    page->poll();
    EXPECT_EQ(page->step, 1);
    EXPECT_TRUE(native(QStringLiteral("hardware/map/X-Touch")).toStringList().contains(QStringLiteral("Knob 1\t176,21,0")));
    EXPECT_GT(controllerMapRevision, revision);
    // Hidden, the flag drops at the next tick and the walk-through waits; destroyed, at once.
    page->hide();
    EXPECT_TRUE(capturingMidi);
    page->poll();
    EXPECT_FALSE(capturingMidi);
    page->show();
    page->poll();
    EXPECT_TRUE(capturingMidi);
    EXPECT_EQ(page->step, 1);
    // No tick can follow once the page is gone, so its destruction has to clear the global flag
    // itself. Otherwise the rest of the program would go on believing that MIDI is being captured.
    page.reset();
    EXPECT_FALSE(capturingMidi);
}
