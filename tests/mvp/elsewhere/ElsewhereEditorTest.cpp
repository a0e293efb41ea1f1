// Elsewhere's editor: device rows, the Tour button, the Output readout drag,
// following the playing device, the picture fallback and screenshots.
#include "mvp/elsewhere/ElsewherePlugin.h"
#include "mvp/elsewhere/editor/ElsewhereEditor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace mvew;

namespace {

struct Deleter {
    void operator()(ElsewherePlugin* p) const { p->destroy(); }
};

struct Fixture {
    std::unique_ptr<ElsewherePlugin, Deleter> plugin { new ElsewherePlugin(nullptr) };
    ElsewhereEditor* editor;
    Fixture()
    {
        plugin->prepare(48000, 2048);
        editor = static_cast<ElsewhereEditor*>(plugin->createEditor(nullptr));
        editor->show();
    }
    float value(int i) const { return plugin->getParameter(i); }
    void playBlock(int frames = 512)
    {
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            l[std::size_t(i)] = 0.3f * float(std::sin(0.05 * (phase + i))) + 0.2f * float(std::sin(0.003 * (phase + i)));
            r[std::size_t(i)] = l[std::size_t(i)] * 0.8f;
        }
        phase += frames;
        float* io[2] = { l.data(), r.data() };
        plugin->process(io, io, frames);
    }
    int phase = 0;
};

QPoint centreOf(const QRectF& r)
{
    return r.center().toPoint();
}

void dragReadout(QWidget* w, int dy, Qt::KeyboardModifiers mods)
{
    const QPoint from = centreOf(ElsewhereEditor::outputReadoutRect());
    QTest::mousePress(w, Qt::LeftButton, mods, from);
    const QPointF to(from + QPoint(0, -dy));
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, mods, to.toPoint());
}

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MVEW_ARTEFACT_DIR));
    return QStringLiteral(MVEW_ARTEFACT_DIR "/") + name;
}

} // namespace

TEST(ElsewhereEditor, RowsTourAndOutput)
{
    Fixture f;
    EXPECT_EQ(f.editor->size(), QSize(760, 760));
    EXPECT_EQ(ElsewhereEditor::deviceRowRect(3), QRectF(20, 553, 236, 25));
    EXPECT_EQ(ElsewhereEditor::deviceRowAt(QPointF(100, 553 + 12)), 3);
    EXPECT_EQ(ElsewhereEditor::deviceRowAt(QPointF(5, 500)), -1);
    for (int k : { 3, 7, 0 }) {
        QTest::mouseClick(f.editor, Qt::LeftButton, Qt::NoModifier, centreOf(ElsewhereEditor::deviceRowRect(k)));
        EXPECT_EQ(f.value(0), float(k));
    }
    const QStringList labels { "every bar", "every 2 bars", "every 4 bars", "every 8 bars", "off" };
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(f.editor, Qt::LeftButton, Qt::NoModifier, centreOf(ElsewhereEditor::tourButtonRect()));
        EXPECT_EQ(f.value(1), float((i + 1) % 5));
        EXPECT_EQ(tourLabel(int(f.value(1))), labels[i]);
    }
    dragReadout(f.editor, 30, Qt::NoModifier);
    EXPECT_FLOAT_EQ(f.value(2), 3.0f);
    QTest::mouseDClick(f.editor, Qt::LeftButton, Qt::NoModifier, centreOf(ElsewhereEditor::outputReadoutRect()));
    EXPECT_EQ(f.value(2), 0.f);
    dragReadout(f.editor, 30, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(f.value(2), 0.8f);
    QTest::mouseDClick(f.editor, Qt::LeftButton, Qt::NoModifier, centreOf(ElsewhereEditor::outputReadoutRect()));
    dragReadout(f.editor, -1000, Qt::NoModifier);
    EXPECT_EQ(f.value(2), -24.f);
    // A right button does nothing.
    QTest::mouseClick(f.editor, Qt::RightButton, Qt::NoModifier, centreOf(ElsewhereEditor::deviceRowRect(5)));
    EXPECT_EQ(f.value(0), 0.f);
}

TEST(ElsewhereEditor, FollowsThePlayingDeviceAndFades)
{
    Fixture f;
    f.plugin->setParameter(0, 2.f);
    f.editor->tick();
    EXPECT_EQ(f.editor->shownDevice(), 2);
    // The Tour picks another device while blocks run: the editor shows that one.
    f.plugin->simulator().deviceOverride = 5;
    f.plugin->simulator().process(std::vector<float>(64).data(), nullptr, std::vector<float>(64).data(), nullptr, 64, false);
    f.editor->tick();
    EXPECT_EQ(f.editor->shownDevice(), 5);
    EXPECT_LT(f.editor->transition(), 1.0);
    QTest::qWait(280);
    f.plugin->simulator().process(std::vector<float>(64).data(), nullptr, std::vector<float>(64).data(), nullptr, 64, false);
    f.editor->tick(); // audio still running: the fade to the playing device has ended
    EXPECT_EQ(f.editor->shownDevice(), 5);
    EXPECT_EQ(f.editor->transition(), 1.0);
    // No block for 300 ms: back to the Device parameter.
    QTest::qWait(320);
    f.editor->tick();
    EXPECT_EQ(f.editor->shownDevice(), 2);
}

TEST(ElsewhereEditor, PicturesAndTheMissingPictureColour)
{
    const QImage missing = loadDevicePicture(QStringLiteral(":/elsewhere/devices/nothing.jpg"), { 760, 760 }, 1.0).toImage();
    ASSERT_EQ(missing.size(), QSize(760, 760));
    EXPECT_EQ(QColor(missing.pixel(380, 380)), QColor(185, 179, 217));
    EXPECT_EQ(loadDevicePicture(QStringLiteral(":/elsewhere/none.jpg"), { 760, 760 }, 2.0).size(), QSize(1520, 1520));

    Fixture f;
    for (int k = 0; k < kDeviceCount; ++k) {
        const QImage img = f.editor->devicePicture(k).toImage();
        ASSERT_GE(img.width(), 760) << k;
        EXPECT_NE(QColor(img.pixel(10, 10)), QColor(185, 179, 217)) << k; // the drawn pictures are built in
    }
    const QPixmap& blurred = f.editor->blurredPicture(2);
    EXPECT_EQ(blurred.size(), f.editor->devicePicture(2).size());
}

TEST(ElsewhereEditor, Screenshots)
{
    {
        Fixture f;
        f.editor->tick();
        EXPECT_TRUE(f.editor->grab().toImage().save(artefact(QStringLiteral("elsewhere_phone_760x760.png"))));
    }
    {
        Fixture f;
        f.plugin->setParameter(0, 3.f);
        for (int i = 0; i < 40; ++i) {
            f.playBlock();
            f.editor->tick();
        }
        f.editor->analysis().refresh(&f.plugin->simulator(), 3);
        EXPECT_TRUE(f.editor->analysis().hasSong);
        for (int i = 0; i < 4; ++i)
            f.editor->tick();
        EXPECT_TRUE(f.editor->grab().toImage().save(artefact(QStringLiteral("elsewhere_car_song_760x760.png"))));
    }
    {
        Fixture f;
        f.plugin->setParameter(0, 6.f);
        f.plugin->setParameter(1, 2.f);
        f.editor->tick();
        f.plugin->simulator().deviceOverride = 7;
        f.plugin->simulator().process(std::vector<float>(64).data(), nullptr, std::vector<float>(64).data(), nullptr, 64, false);
        f.editor->tick();
        QTest::qWait(120); // about halfway through the fade (the picture only; nothing timed is asserted)
        f.editor->tick();
        EXPECT_TRUE(f.editor->grab().toImage().save(artefact(QStringLiteral("elsewhere_tour_fade_760x760.png"))));
    }
}
