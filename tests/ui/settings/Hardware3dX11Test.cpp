// The device view on filament under a real X display (Xvfb): the renderer
// starts and logs it, takes the orbit from the environment, draws the
// keyboard, finds controls on the picture and lights them. Skips, saying why,
// where filament cannot start. Its own program: a fault inside the GPU
// library stays here.
#include "ui/settings/HardwarePage.h"
#include "ui/settings/hardware3d/DeviceRenderer.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace hwpage;

namespace {

// Each test shows a ModelView on a real display, starts filament through ensure3D, and lets the
// view draw until its renderer has no frame due. The checks then look at two pictures: the
// renderer's own image, which is transparent around the model, and a grab of the whole view with
// its backdrop. Input goes in as MIDI messages and mouse events, and the renderer's log, kept in a
// temporary file, tells what started. Grabs are saved as artefacts for people to look at.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/") + name;
}

// The window colour behind the view. Its red is 30, exactly 12 away from the 18 expected of the
// view's backdrop, so the "less than 12" check fails if the window shows instead.
const QColor background(30, 33, 36);

/** Pixels (every second row and column) the model covers in a frame. */
int modelPixels(const QImage& image)
{
    // Alpha above 200 leaves out the soft edges. One pixel in four is sampled, so the result has
    // to be compared with a quarter of the picture's area.
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            count += qAlpha(image.pixel(x, y)) > 200;
    return count;
}

// The base device that the tests alter as they need. Its 37 keys from note 48 end at note 84.
Device keyboard()
{
    Device keys;
    keys.name = QStringLiteral("Nova Keys 37");
    keys.kind = Keyboard;
    keys.keys = 37;
    keys.lowestNote = 48;
    keys.knobs = 8;
    keys.pads = 8;
    return keys;
}

class Hardware3D : public ::testing::Test
{
protected:
    // A skip in here also keeps the test body from running, while TearDown still runs; unsetting a
    // variable that was never set does no harm. The variables are set before a view exists, so
    // that its renderer finds them when it starts.
    void SetUp() override
    {
        QString why;
        if (!hw3d::displayAvailable(&why))
            GTEST_SKIP() << "no display for filament: " << why.toStdString();
        if (!hw3d::materialBuiltIn())
            GTEST_SKIP() << "built without filament's matc: no device material, the view draws flat";
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath(QStringLiteral("hw3d.log"));
        qputenv("MORVELLAN_HW_3D_LOG", log.toUtf8());
        qputenv("MORVELLAN_HW_3D_ORBIT", "10,30");
        qunsetenv("MORVELLAN_HW_2D");
        // A failed start sets this flag for the whole class and not just for one view, so it is
        // cleared to give each test its own attempt.
        ModelView::unavailable3D() = false;
        hw3d::installRenderer();
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_HW_3D_LOG");
        qunsetenv("MORVELLAN_HW_3D_ORBIT");
    }

    QString logText() const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /** Starts 3-D on the view or skips with the renderer's own word. */
    bool start(ModelView& view)
    {
        // GTEST_SKIP returns from the function it stands in and no further. The result is handed
        // back so that the test itself can skip and quote the log.
        if (view.ensure3D())
            return true;
        return false;
    }

    /** Runs the view's frame timer until it has a picture. */
    static QImage settle(ModelView& view)
    {
        // frameTick is called by hand on each poll, so this works whether or not the view's timer
        // runs. qWaitFor handles events between polls. If the time runs out the failure is noted
        // and the view is still grabbed.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                view.frameTick();
                return !view.renderer->frameDue();
            },
            20000));
        return view.grab().toImage();
    }

    // A new directory for each test starts the log empty, so lines can be counted and matched
    // whole.
    QTemporaryDir dir;
    QString log;
};

} // namespace

TEST_F(Hardware3D, TheKeyboardIsDrawnInThreeDimensions)
{
    // Declared before the widgets because the view is given its address: it is destroyed after
    // them.
    Device keys = keyboard();
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, background);
    frame.setPalette(palette);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ModelView(&frame);
    layout->addWidget(view);
    frame.resize(900, 460);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    view->setDevice(&keys);
    if (!start(*view))
        GTEST_SKIP() << "filament did not start under this display: " << logText().trimmed().toStdString();

    const QString line = logText();
    // Anchored at both ends: the log may hold this one line and nothing else at this point, so it
    // is read before any frame is asked for.
    const QRegularExpression started(QStringLiteral("^hardware 3d: started \\(OpenGL\\) in \\d+ ms\\n$"));
    EXPECT_TRUE(started.match(line).hasMatch()) << line.toStdString();
    // The orbit that SetUp put in the environment as "10,30".
    EXPECT_DOUBLE_EQ(view->azimuth, 10);
    EXPECT_DOUBLE_EQ(view->tilt, 30);
    EXPECT_EQ(view->built.controlTops.size(), view->layout.controls.size());

    view->kickFrameTimer();
    const QImage shot = settle(*view);
    auto* renderer = dynamic_cast<hw3d::DeviceRenderer*>(view->renderer.get());
    ASSERT_TRUE(renderer);
    const QImage picture = renderer->image();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), view->renderSize());
    // The model fills a good part of the frame; around it the frame is clear.
    const int covered = modelPixels(picture);
    // The same one-in-four grid as modelPixels. A picture of 900 x 408 has 450 x 204 = 91800
    // samples, so the model must cover between 9180 and 82620 of them.
    const int all = (picture.width() / 2) * (picture.height() / 2);
    EXPECT_GT(covered, all / 10);
    EXPECT_LT(covered, all * 9 / 10);
    EXPECT_EQ(qAlpha(picture.pixel(3, 3)), 0);
    // The view's own backdrop shows around the model: the outer stop of its gradient, near rgb(18, 23, 27).
    EXPECT_LT(std::abs(qRed(shot.pixel(3, 3)) - 18), 12) << "the backdrop shows through";
    EXPECT_LT(std::abs(qBlue(shot.pixel(3, 3)) - 27), 12);
    // The white keys show as bright pixels, the body as dark ones.
    int bright = 0, dark = 0;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3) {
            // Pixels that are not nearly opaque are passed over: at the model's edge their grey is
            // not that of a surface.
            const QRgb px = picture.pixel(x, y);
            if (qAlpha(px) < 250)
                continue;
            bright += qGray(px) > 170;
            dark += qGray(px) < 70;
        }
    EXPECT_GT(bright, 200);
    EXPECT_GT(dark, 200);
    EXPECT_TRUE(shot.save(artefact(QStringLiteral("hardware-3d.png"))));

    // Controls are found on the picture: a knob's projected outline leads back to it.
    ASSERT_EQ(renderer->projectedCount(), view->layout.controls.size());
    QList<int> knobs;
    for (int i = 0; i < view->layout.controls.size(); ++i)
        if (view->layout.controls[i].kind == Knob)
            knobs << i;
    ASSERT_GE(knobs.size(), 4);
    for (int i : {knobs[0], knobs[3]}) {
        // A round trip: the renderer projects the control to the picture, and hitTest must find
        // the same index at the middle of that outline.
        const QPolygonF outline = view->controlOutline3D(i);
        ASSERT_EQ(outline.size(), 4);
        EXPECT_EQ(view->hitTest(outline.boundingRect().center()), i);
    }
    EXPECT_EQ(view->hitTest(QPointF(2, 2)), -1);

    // A touched pad lights on the model.
    int pad = -1;
    for (int i = 0; i < view->layout.controls.size() && pad < 0; ++i)
        if (view->layout.controls[i].label == QLatin1String("Pad 1"))
            pad = i;
    ASSERT_GE(pad, 0);
    // The renderer's own outline is used because the brightness is read from its image, not from
    // the view, which has a title band as well. Cutting it to the picture keeps every pixel read
    // in range.
    const QRect padArea = renderer->outline(pad).boundingRect().toAlignedRect().intersected(picture.rect());
    ASSERT_FALSE(padArea.isEmpty());
    auto brightness = [&](const QImage& image) {
        double sum = 0;
        for (int y = padArea.top(); y <= padArea.bottom(); ++y)
            for (int x = padArea.left(); x <= padArea.right(); ++x)
                sum += qGray(image.pixel(x, y));
        return sum / (padArea.width() * padArea.height());
    };
    const double before = brightness(picture);
    // The pad is tied to note 36 by hand. The message below is a MIDI note-on (144) on channel
    // index 9 with velocity 100, and it reaches the pad through that number.
    view->layout.controls[pad].midiNumber = 36;
    view->feedMidi(144, 9, 36, 100);
    // The message just marks a frame as due. The renderer's image stays the old one until settle
    // has run.
    EXPECT_TRUE(renderer->frameDue());
    const QImage lit = settle(*view);
    EXPECT_GT(brightness(renderer->image()), before + 10) << "the lit pad glows";
    EXPECT_TRUE(lit.save(artefact(QStringLiteral("hardware-3d-lit.png"))));

    // A knob turns with its controller's value; hovering outlines a control on the picture.
    const int first = knobs[0];
    view->layout.controls[first].midiNumber = 21;
    // The margin is widest at the top, so that what stands up from the outline is compared as
    // well. It is not cut to the picture: copy() fills whatever lies outside.
    const QRect knobArea = renderer->outline(first).boundingRect().toAlignedRect().adjusted(-4, -12, 4, 4);
    const QImage knobBefore = renderer->image().copy(knobArea);
    // A control change (176) to the top value, 127, which turns the knob to the end of its sweep.
    view->feedMidi(176, 0, 21, 127);
    EXPECT_TRUE(renderer->frameDue());
    settle(*view);
    EXPECT_NE(renderer->image().copy(knobArea), knobBefore) << "the knob's pointer turned";
    const QPointF knob = view->controlOutline3D(first).boundingRect().center();
    // The event is built and sent directly, so the real pointer does not matter and the hover
    // index is already set when sendEvent returns.
    QMouseEvent move(QEvent::MouseMove, knob, view->mapToGlobal(knob), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(view->hoverIndex, first);
    const QImage hovered = view->grab().toImage();
    EXPECT_TRUE(hovered.save(artefact(QStringLiteral("hardware-3d-hover.png"))));
}

TEST_F(Hardware3D, ViewsShareOneEngineAndStopTheirTimerWhenSettled)
{
    Device keys = keyboard();
    ModelView first;
    first.resize(400, 300);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    first.setDevice(&keys);
    if (!start(first))
        GTEST_SKIP() << "filament did not start under this display: " << logText().trimmed().toStdString();
    ModelView second;
    second.resize(300, 200);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    second.setDevice(&keys);
    ASSERT_TRUE(second.ensure3D()) << "a second view starts on the shared engine";
    // Each view logs its own start although the engine is shared, hence two lines.
    EXPECT_EQ(logText().count(QStringLiteral("hardware 3d: started (OpenGL)")), 2);
    first.kickFrameTimer();
    second.kickFrameTimer();
    // A screen may report no rate, and 60 Hz stands in. The interval is the rounded frame time
    // held to 4 to 20 ms: 60 Hz gives 17, 144 Hz gives 7, 30 Hz would give 33 and is held at 20.
    const double rate = first.screen()->refreshRate() > 0 ? first.screen()->refreshRate() : 60.0;
    EXPECT_EQ(first.animation->interval(), std::clamp(int(std::lround(1000.0 / rate)), 4, 20)) << "one screen refresh";
    // Nothing calls frameTick here. The views' own timers draw the frames while the event loop
    // runs, and must then stop by themselves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.animation->isActive() && !second.animation->isActive(); }, 30000))
        << "the frame timers stop once nothing changes";
    EXPECT_FALSE(static_cast<hw3d::DeviceRenderer*>(first.renderer.get())->image().isNull());
    EXPECT_EQ(static_cast<hw3d::DeviceRenderer*>(second.renderer.get())->image().size(), second.renderSize());
    // A hover change starts the timer again.
    const QPointF knob = first.controlOutline3D(0).boundingRect().center();
    QMouseEvent move(QEvent::MouseMove, knob, first.mapToGlobal(knob), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&first, &move);
    EXPECT_EQ(first.hoverIndex, 0);
    EXPECT_TRUE(first.animation->isActive());
}

TEST_F(Hardware3D, EveryModelKindIsDrawn)
{
    struct Kind
    {
        int kind;
        const char* name;
    };
    const Kind kinds[] = {{AudioInterface, "interface"}, {FaderController, "faders"}, {Keyboard, "keyboard"},
                          {MidiController, "controller"}, {PadController, "pads"}, {Speakers, "speakers"},
                          {Microphone, "microphone"}};
    for (const Kind k : kinds) {
        // One device carries the fields of several kinds at once, so that changing the kind is
        // enough to get a model with something on it.
        Device device = keyboard();
        device.kind = k.kind;
        device.name = QString::fromLatin1(k.name);
        device.inputs = {QStringLiteral("Input 1"), QStringLiteral("Input 2")};
        device.faderStrips = 8;
        device.pads = 16;
        device.padColumns = 4;
        device.wooferInches = 5;
        device.micType = 1;
        // The least coverage grows with the view: 480 x 300 needs more than 1125 sampled pixels,
        // 900 x 500 more than 3515. The view is made anew for each size, so each picture starts
        // from a fresh renderer.
        for (const QSize size : {QSize(900, 500), QSize(480, 300)}) {
            ModelView view;
            view.resize(size);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            view.setDevice(&device);
            if (!start(view))
                GTEST_SKIP() << "filament did not start under this display: " << logText().trimmed().toStdString();
            settle(view);
            const auto* renderer = static_cast<hw3d::DeviceRenderer*>(view.renderer.get());
            // The smallest, the microphone, covers about 1/32 of the small picture at the default orbit.
            EXPECT_GT(modelPixels(renderer->image()), size.width() * size.height() / 4 / 32) << k.name;
            EXPECT_EQ(qAlpha(renderer->image().pixel(0, 0)), 0) << "the corners stay transparent: " << k.name;
            const QString suffix = size.width() == 900 ? QString() : QStringLiteral("-small");
            EXPECT_TRUE(view.grab().toImage().save(artefact(QStringLiteral("hw3d-%1%2.png").arg(QLatin1String(k.name), suffix))));
        }
    }
}

TEST_F(Hardware3D, TheTouchedKeyboard)
{
    Device keys = keyboard();
    keys.keys = 88;
    keys.lowestNote = 21;
    keys.faders = 4;
    keys.wheels = 2;
    ModelView view;
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setDevice(&keys);
    if (!start(view))
        GTEST_SKIP() << "filament did not start under this display: " << logText().trimmed().toStdString();
    settle(view);
    // A deep copy, so that later frames cannot change what the second picture is compared with.
    const QImage before = static_cast<hw3d::DeviceRenderer*>(view.renderer.get())->image().copy();
    int knob = -1, fader = -1, pad = -1;
    for (int i = 0; i < view.layout.controls.size(); ++i) {
        const Control& c = view.layout.controls[i];
        if (c.kind == Knob && knob < 0)
            knob = i;
        // Wheels have the kind Fader too and are told apart by their flag, so they are passed over
        // to get a real fader.
        if (c.kind == Fader && !c.wheel && fader < 0)
            fader = i;
        if (c.kind == Pad && pad < 0)
            pad = i;
    }
    ASSERT_GE(knob, 0);
    ASSERT_GE(fader, 0);
    ASSERT_GE(pad, 0);
    // Status and number together tie a control to its messages. Knob and fader share status 176,
    // so their numbers, 21 and 41, keep them apart.
    view.layout.controls[knob].midiStatus = 176;
    view.layout.controls[knob].midiNumber = 21;
    view.layout.controls[fader].midiStatus = 176;
    view.layout.controls[fader].midiNumber = 41;
    view.layout.controls[pad].midiStatus = 144;
    view.layout.controls[pad].midiNumber = 36;
    view.feedMidi(176, 0, 21, 100);
    view.feedMidi(176, 0, 41, 110);
    view.feedMidi(144, 9, 36, 100);
    // All three changes are fed before this, so they are drawn together.
    settle(view);
    const QImage after = static_cast<hw3d::DeviceRenderer*>(view.renderer.get())->image();
    EXPECT_NE(after, before);
    EXPECT_TRUE(view.grab().toImage().save(artefact(QStringLiteral("hw3d-keyboard-touched.png"))));
}

TEST_F(Hardware3D, FirstFrameAndBenchLines)
{
    qputenv("MORVELLAN_HW_3D_BENCH", "3");
    Device keys = keyboard();
    ModelView view;
    view.resize(480, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setDevice(&keys);
    if (!start(view)) {
        // TearDown clears the log and orbit variables but not this one, so the skip has to do it,
        // or later tests would run the bench as well.
        qunsetenv("MORVELLAN_HW_3D_BENCH");
        GTEST_SKIP() << "filament did not start under this display: " << logText().trimmed().toStdString();
    }
    // Painting the view draws the first frame and runs the bench, so the variable must still be
    // set here and can go right after.
    view.grab();
    qunsetenv("MORVELLAN_HW_3D_BENCH");
    const QString text = logText();
    // The model area: the view less its 52-pixel title band.
    const QRegularExpression first(QStringLiteral("hardware 3d: first frame 480x248 in \\d+ ms \\(GPU \\+ read back \\d+\\.\\d ms\\)\\n"));
    EXPECT_TRUE(first.match(text).hasMatch()) << text.toStdString();
    const QRegularExpression bench(QStringLiteral(
        "hardware 3d: bench \\(OpenGL\\): 3 frames, \\d+\\.\\d\\d ms each \\(worst \\d+\\.\\d\\d\\), GPU\\+read back \\d+\\.\\d\\d ms\\n"));
    EXPECT_TRUE(bench.match(text).hasMatch()) << text.toStdString();
    // A bench of 0, or text, runs none.
    for (const char* none : {"0", "many"}) {
        qputenv("MORVELLAN_HW_3D_BENCH", none);
        ModelView other;
        other.resize(300, 200);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        other.setDevice(&keys);
        ASSERT_TRUE(other.ensure3D());
        // The log already holds the bench line of the first view, so the count is compared before
        // and after the grab instead of with zero.
        const qsizetype before = logText().count(QStringLiteral("bench ("));
        other.grab();
        EXPECT_EQ(logText().count(QStringLiteral("bench (")), before) << none;
    }
    qunsetenv("MORVELLAN_HW_3D_BENCH");
}
