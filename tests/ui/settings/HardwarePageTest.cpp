// The Hardware / Devices page: the poll tick and a hidden page, the gear
// list, the device view's choice between photo, 3-D and the flat drawing,
// its hit test, the device list's rows, and the page's picture.
#include "MidiFixtures.h"

#include "ui/settings/HardwarePage.h"
#include "ui/settings/SoundPages.h"

#include <QFile>
#include <QPushButton>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace settingstest;
using namespace hwpage;

namespace {

class FakeRenderer final : public Renderer
{
public:
    bool ok = true;
    bool usable() const override { return ok; }
    QString backendName() const override { return QStringLiteral("OpenGL"); }
    void setScene(const Built3D&) override { ++scenes; }
    void setCamera(double, double, QSize) override {}
    bool frameDue() const override { return false; }
    QImage render(int) override { return {}; }
    int projectedCount() const override { return projected; }
    QPointF project(const QPointF& point, float elevation) const override
    {
        return identity ? point + QPointF(0, elevation) : projectedPoint;
    }
    QPolygonF outline(int control) const override { return outlines.value(control); }
    void setLevel(int control, double level, const QColor& colour) override
    {
        levels[control] = level;
        colours[control] = colour;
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
};

class HardwarePage : public MidiSettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        for (const char* name : {"MORVELLAN_HW_2D", "MORVELLAN_HW_3D_ORBIT", "MORVELLAN_HW_3D_LOG"})
            qunsetenv(name);
        ModelView::unavailable3D() = false;
    }
    void TearDown() override
    {
        closeMidi();
        rendererFactory() = [] { return std::unique_ptr<Renderer>(); };
        ModelView::unavailable3D() = false;
        soundpages::askChoice() = {};
        SettingsTest::TearDown();
    }

    /** Makes renderers that count themselves. */
    int installRenderers(bool usable = true)
    {
        made = 0;
        rendererFactory() = [this, usable] {
            ++made;
            auto r = std::make_unique<FakeRenderer>();
            r->ok = usable;
            return std::unique_ptr<Renderer>(std::move(r));
        };
        return 0;
    }

    static int indexOf(const Page& page, const QString& name)
    {
        for (int i = 0; i < page.devices.size(); ++i)
            if (page.devices[i].name == name)
                return i;
        return -1;
    }

    int made = 0;
};

} // namespace

TEST_F(HardwarePage, AHiddenPageNeitherLearnsNorReplays)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Knob Box"};
    midiio::scanInputPorts();
    ASSERT_TRUE(midiio::openInputDevice(0));
    Page page({});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page.rescanDevices();
    const int box = indexOf(page, QStringLiteral("Knob Box"));
    ASSERT_GE(box, 0);
    EXPECT_EQ(page.devices[box].kind, int(MidiController));

    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 7, 10));
    page.pollHardwareMidi();
    EXPECT_TRUE(page.devices[box].seenMessages.isEmpty());
    EXPECT_EQ(page.monitorPosition, midiio::inputEventCount());

    page.resize(900, 500);
    page.show();
    page.pollHardwareMidi();
    EXPECT_TRUE(page.devices[box].seenMessages.isEmpty()) << "what arrived while hidden is not replayed";
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 10, 10));
    page.pollHardwareMidi();
    EXPECT_EQ(page.devices[box].seenMessages, QList<int> {0xB00A});
    EXPECT_EQ(native(QStringLiteral("hardware/seen/Knob Box")).toStringList(), QStringList {QStringLiteral("b00a")});

    // A new message type on the selected device grows its picture.
    page.selectDevice(box);
    midi.deliver(0, miditest::FakeMidi::pack(0x90, 40, 100));
    page.pollHardwareMidi();
    EXPECT_EQ(page.view->layout.controls.size(), 2);

    // Naming a captured control reads nothing.
    page.naming = true;
    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 11, 10));
    page.pollHardwareMidi();
    EXPECT_EQ(page.devices[box].seenMessages.size(), 2);
    page.naming = false;
}

TEST_F(HardwarePage, AnAddedControlIsCapturedAndNamed)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Knob Box", "Other Box"};
    midiio::scanInputPorts();
    ASSERT_TRUE(midiio::openInputDevice(0));
    Page page({});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page.rescanDevices();
    const int box = indexOf(page, QStringLiteral("Knob Box"));
    page.selectDevice(box);
    page.show();
    struct Case
    {
        std::uint32_t message;
        QString suggestion, answer;
        bool accepted;
        ControlBinding binding;
    };
    const Case cases[] = {
        {miditest::FakeMidi::pack(0xB3, 21, 64), QStringLiteral("Knob 21"), QStringLiteral(" Cutoff "), true, {176, 21, 3}},
        {miditest::FakeMidi::pack(0x91, 40, 90), QStringLiteral("Button 40"), QStringLiteral("Kick"), true, {144, 40, 1}},
        {miditest::FakeMidi::pack(0xE4, 0, 64), QStringLiteral("Fader 5"), QStringLiteral("Volume"), false, {}},
        {miditest::FakeMidi::pack(0xB0, 7, 1), QStringLiteral("Knob 7"), QStringLiteral("  "), true, {}},
    };
    int named = 0;
    for (const Case& c : cases) {
        page.startAdding();
        page.pollHardwareMidi();
        EXPECT_TRUE(hardwarePageCapturing);
        midi.deliver(0, miditest::FakeMidi::pack(0x90, 40, 0)); // a note-off is no control
        page.pollHardwareMidi();
        EXPECT_TRUE(page.adding);
        QString suggested;
        settingsprompts::current().askText = [&](QWidget*, const QString& title, const QString& body, QString& text) {
            EXPECT_EQ(title, QStringLiteral("Name the control"));
            EXPECT_EQ(body, QStringLiteral("What is it called?"));
            EXPECT_TRUE(page.naming);
            suggested = text;
            text = c.answer;
            return c.accepted;
        };
        midi.deliver(0, c.message);
        page.pollHardwareMidi();
        EXPECT_FALSE(page.adding);
        QCoreApplication::processEvents();
        EXPECT_EQ(suggested, c.suggestion);
        EXPECT_FALSE(page.naming);
        EXPECT_EQ(page.monitorPosition, midiio::inputEventCount());
        if (c.binding.kind >= 0) {
            ++named;
            EXPECT_EQ(page.devices[box].customControls.last().name, c.answer.trimmed());
            EXPECT_EQ(page.devices[box].customControls.last().binding, c.binding);
        }
        EXPECT_EQ(page.devices[box].customControls.size(), named);
    }
    EXPECT_EQ(native(QStringLiteral("hardware/custom/Knob Box")).toStringList(),
              (QStringList {QStringLiteral("Cutoff\t176,21,3"), QStringLiteral("Kick\t144,40,1")}));
    page.pollHardwareMidi();
    EXPECT_FALSE(hardwarePageCapturing);

    // Listen to it: on opens the device's port, off closes it.
    auto* listen = page.panel->findChild<QPushButton*>(QStringLiteral("ListenToIt"));
    ASSERT_TRUE(listen);
    EXPECT_TRUE(listen->isChecked());
    listen->setChecked(false);
    EXPECT_FALSE(midiio::isInputPortOpen(0));
    listen->setChecked(true);
    EXPECT_TRUE(midiio::isInputPortOpen(0));
}

TEST_F(HardwarePage, SwitchingAFaderControllerOffKeepsItsPortOpen)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"PreSonus FaderPort"};
    midiio::scanInputPorts();
    Page page({});
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page.rescanDevices();
    page.selectDevice(indexOf(page, QStringLiteral("PreSonus FaderPort")), true);
    auto* on = page.panel->findChild<QPushButton*>(QStringLiteral("ControlsMorvellan"));
    ASSERT_TRUE(on);
    EXPECT_FALSE(on->isChecked()) << "its port is closed";
    const int revision = controllerMapRevision;
    on->setChecked(true);
    EXPECT_TRUE(midiio::isInputPortOpen(0));
    EXPECT_TRUE(native(QStringLiteral("hardware/surface/PreSonus FaderPort")).toBool());
    on->setChecked(false);
    EXPECT_TRUE(midiio::isInputPortOpen(0));
    EXPECT_FALSE(native(QStringLiteral("hardware/surface/PreSonus FaderPort")).toBool());
    EXPECT_EQ(controllerMapRevision, revision + 2);
}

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
        page.addMicrophone();
        if (!c.entry.isEmpty())
            expected << c.entry;
        EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList(), expected) << c.name.toStdString();
        if (!c.entry.isEmpty()) {
            ASSERT_GE(page.selected, 0);
            EXPECT_TRUE(page.devices[page.selected].addedByUser);
            EXPECT_EQ(page.devices[page.selected].gearIndex, expected.size() - 1);
        }
    }
    EXPECT_EQ(page.devices[indexOf(page, QStringLiteral("AB"))].kind, int(Microphone));

    page.removeGear(0);
    page.removeGear(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(native(QStringLiteral("hardware/gear")).isValid());
    EXPECT_EQ(indexOf(page, QStringLiteral("AB")), -1);
}

TEST_F(HardwarePage, WhenTheViewStartsItsRenderer)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("hw.log"));
    Device keys;
    keys.name = QStringLiteral("Keys");
    keys.kind = Keyboard;
    struct Case
    {
        const char* twoD;
        const char* orbit;
        bool withPhoto;
        int kind;
        bool starts;
        double yaw, pitch;
    };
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
        QFile::remove(log);
        if (c.withPhoto)
            app::openNativeSettings()->setValue(QStringLiteral("hardware/photo/Keys"), photo);
        else
            app::openNativeSettings()->remove(QStringLiteral("hardware/photo/Keys"));
        keys.kind = c.kind;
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
            EXPECT_TRUE(view.ensure3D());
            EXPECT_EQ(made, 1) << "one renderer per view";
        } else {
            EXPECT_TRUE(line.isEmpty());
        }
    }

    // A renderer that cannot start: logged once, and no view tries again.
    qunsetenv("MORVELLAN_HW_2D");
    qunsetenv("MORVELLAN_HW_3D_ORBIT");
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
    FakeRenderer* fake = nullptr;
    rendererFactory() = [&fake] {
        auto r = std::make_unique<FakeRenderer>();
        fake = r.get();
        return std::unique_ptr<Renderer>(std::move(r));
    };
    Device surface;
    surface.name = QStringLiteral("Surface");
    surface.seenMessages = {176 * 256 + 21, 176 * 256 + 22, 144 * 256 + 40};
    ModelView view;
    view.resize(400, 300);
    view.setDevice(&surface);
    ASSERT_TRUE(view.ensure3D());
    ASSERT_TRUE(fake);
    ASSERT_EQ(view.layout.controls.size(), 3);
    EXPECT_EQ(view.built.controlTops.size(), 3) << "the view keeps the model it handed over";
    EXPECT_EQ(fake->scenes, 1);
    const QPolygonF square({QPointF(10, 10), QPointF(60, 10), QPointF(60, 60), QPointF(10, 60)});
    fake->outlines[0] = square;
    fake->outlines[1] = square.translated(30, 0); // overlaps the first: the later control wins
    fake->outlines[2] = square.translated(200, 0);
    fake->projected = 2;
    struct Case
    {
        QPointF at;
        int control;
    };
    // Render-target outlines sit under the 52-pixel title band on the widget.
    for (const Case& c : {Case {{20, 82}, 0}, Case {{50, 82}, 1}, Case {{80, 82}, 1}, Case {{230, 82}, -1},
                          Case {{20, 30}, -1}, Case {{150, 202}, -1}})
        EXPECT_EQ(view.hitTest(c.at), c.control) << c.at.x() << "," << c.at.y();
    // Callout anchors: the projected point under the title band; none past the model's controls.
    const double ratio = view.devicePixelRatioF();
    fake->projectedPoint = QPointF(200, 100);
    EXPECT_EQ(view.controlAnchor3D(0), QPointF(200 / ratio, 100 / ratio + 52));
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
    EXPECT_NEAR(fake->levels.value(2), 0.94, 1e-9);
}

TEST_F(HardwarePage, SceneSyncSendsOnlyWhatChangedAndGlowsFade)
{
    ModelView view;
    view.resize(400, 300);
    auto* fake = new FakeRenderer;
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
    view.syncScene3D();
    // Resting values: plain fader, pitch wheel, other wheel, knob; buttons have no travel.
    struct Rest
    {
        int control;
        double value;
    };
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
    view.values[0] = 0.72;
    view.values[3] = 0.9;
    view.syncScene3D();
    EXPECT_NEAR(fake->levels.value(4), 0.36, 1e-12) << "the hover's 0.35 on the nearest step";
    EXPECT_NEAR(fake->levels.value(0), 0.34, 1e-12);
    EXPECT_EQ(fake->levelCalls, 7);
    EXPECT_EQ(fake->valueCalls, 5);
    EXPECT_DOUBLE_EQ(fake->values.value(3), 0.9);
    view.activity[0] = 0.335;
    view.syncScene3D();
    EXPECT_EQ(fake->levelCalls, 7) << "the same step of 1/50";
    // A level of 1 fades out in 17 ticks, the last one removing it; a held control keeps its glow.
    view.activity.clear();
    view.activity[1] = 1.0;
    view.activity[2] = 1.0;
    view.held = {2};
    for (int tick = 1; tick <= 16; ++tick)
        EXPECT_TRUE(view.decayActivity()) << tick;
    EXPECT_NEAR(view.activity.value(1), 0.04, 1e-9);
    EXPECT_FALSE(view.decayActivity());
    EXPECT_FALSE(view.activity.contains(1));
    EXPECT_DOUBLE_EQ(view.activity.value(2), 1.0);
}

TEST_F(HardwarePage, ThreeDimensionalOutlinesFollowFadersAndGrow)
{
    ModelView view;
    view.resize(400, 300);
    auto* fake = new FakeRenderer;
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
        view.values.clear();
        if (c.value >= 0)
            view.values[c.control] = c.value;
        const float top = view.built.controlTops[c.control];
        const QPolygonF outline = view.controlOutline3D(c.control);
        ASSERT_EQ(outline.size(), 4) << c.control;
        const QRectF& e = c.expected;
        const QPointF corners[] = {e.topLeft(), e.topRight(), e.bottomRight(), e.bottomLeft()};
        for (int k = 0; k < 4; ++k) {
            const QPointF want = widget(corners[k].x(), corners[k].y() + top);
            EXPECT_NEAR(outline[k].x(), want.x(), 1e-9) << c.control << " corner " << k;
            EXPECT_NEAR(outline[k].y(), want.y(), 1e-9) << c.control << " corner " << k;
        }
    }
    EXPECT_TRUE(view.controlOutline3D(4).isEmpty()) << "no model entry";
    EXPECT_TRUE(view.controlOutline3D(-1).isEmpty());
    const QPolygonF model = view.modelOutline3D();
    ASSERT_EQ(model.size(), 4);
    EXPECT_EQ(model[0], widget(0, 0));
    EXPECT_EQ(model[2], widget(200, 100));
}

TEST_F(HardwarePage, FlatDrawingHitTestAndPrompt)
{
    rendererFactory() = [] { return std::unique_ptr<Renderer>(); };
    Device faders;
    faders.name = QStringLiteral("FaderPort 8");
    faders.kind = FaderController;
    faders.faderStrips = 8;
    ModelView view;
    view.resize(600, 400);
    view.setDevice(&faders);
    ASSERT_EQ(view.layout.controls.size(), 8 * 6 + 1) << "a knob, four buttons and a fader per strip, and the display";
    for (int i : {0, 3, 7, 48}) {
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
            textPixels += std::abs(c.red() - 135) < 12 && std::abs(c.green() - 142) < 12 && std::abs(c.blue() - 148) < 12;
        }
    EXPECT_GT(textPixels, 50) << "the prompt text is drawn";
}

TEST_F(HardwarePage, DeviceRowsAndTheirClicks)
{
    DeviceList list;
    list.resize(250, 400);
    Device audio;
    audio.kind = Computer;
    Device keys;
    keys.kind = Keyboard;
    list.refresh({audio, keys, keys});
    QList<int> clicked;
    list.rowCallback = [&](int row) { clicked << row; };
    struct Case
    {
        QPoint at;
        int row;
    };
    for (const Case& c : {Case {{20, 40}, 0}, Case {{20, 91}, 0}, Case {{20, 95}, -1}, Case {{20, 130}, 1},
                          Case {{5, 130}, -1}, Case {{245, 130}, -1}, Case {{20, 186}, 2}, Case {{20, 300}, -1}})
        EXPECT_EQ(list.rowAt(c.at), c.row) << c.at.x() << "," << c.at.y();
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_TRUE(clicked.isEmpty());
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 130));
    EXPECT_EQ(clicked, QList<int> {1});

    // An audio row listed after a keyboard stays in the second section, under it.
    list.refresh({audio, keys, audio});
    EXPECT_EQ(list.rowAt({20, 130}), 1);
    EXPECT_EQ(list.rowAt({20, 184}), -1) << "rows never overlap";
    EXPECT_EQ(list.rowAt({20, 240}), 2);
}

TEST_F(HardwarePage, PictureOfALearnedKeyboard)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Nova Keys 49"};
    midiio::scanInputPorts();
    rendererFactory() = [] { return std::unique_ptr<Renderer>(); };
    SettingsDialog dialog;
    dialog.resize(920, 680);
    dialog.showPage(3, 0);
    dialog.show();
    auto* page = dialog.findChild<Page*>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    page->rescanDevices();
    const int keys = indexOf(*page, QStringLiteral("Nova Keys 49"));
    ASSERT_GE(keys, 0);
    for (int note : {36, 60, 84})
        learnFromMessage(page->devices[keys], 144, 0, note, 100);
    for (int cc : {21, 22, 23, 24})
        learnFromMessage(page->devices[keys], 176, 0, cc, 100);
    page->selectDevice(keys, true);
    page->view->feedMidi(144, 0, 60, 100);
    QCoreApplication::processEvents();
    saveShot(&dialog, QStringLiteral("hardware-flat.png"));
}
