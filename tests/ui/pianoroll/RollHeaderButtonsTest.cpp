// The roll's painted header buttons: the capture button's dot and open state
// from its two questions, the options bars on whole device pixels, the
// instrument-window button's ink when disabled; with a picture of the states.
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cmath>

namespace {

// mkpath also succeeds when the folder already exists, so repeated runs can share it.
QString artefacts()
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

/** The widget painted at the application's device pixel ratio. */
QImage picture(QWidget& w)
{
    return w.grab().toImage();
}

// Compares each colour channel on its own and ignores alpha; one channel out of tolerance is
// enough to fail.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A grabbed image counts device pixels, so the logical point is scaled first: at ratio 1.25 the
// point (24, 6) reads pixel (30, 7).
QColor at(const QImage& image, QPointF logical)
{
    const qreal d = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * d), int(logical.y() * d));
}

} // namespace

TEST(RollHeaderButtons, captureButtonShowsTheDotWithinAPollAndDropsItWhenTheWindowOpens)
{
    QWidget host;
    auto* capture = new RollCaptureButton(&host);
    bool open = false, fresh = false;
    capture->windowOpen = [&] { return open; };
    capture->hasNew = [&] { return fresh; };
    EXPECT_EQ(capture->objectName(), QStringLiteral("RollCaptureBtn"));
    EXPECT_EQ(capture->sizeHint(), QSize(30, 26));
    EXPECT_FALSE(capture->pollTimer.isActive()) << "no polling while hidden";
    host.show();
    // Showing the host shows its child too, which starts the polling; hiding it at the end must
    // stop the timer again.
    ASSERT_TRUE(capture->pollTimer.isActive());
    EXPECT_EQ(capture->pollTimer.interval(), 250);

    const ThemePalette& pal = currentPalette();
    // The dot's middle, (24, 6), near the top right corner of the 30 px wide button.
    const QPointF dot(30 - 1 - 5, 1 + 5);
    EXPECT_FALSE(near(at(picture(*capture), dot), pal[PaletteRole::accentBright], 4));
    fresh = true; // a captured passage arrives
    // Nothing calls poll() here, so the timer has to notice the change; 400 ms leaves room for one
    // 250 ms interval and some delay.
    QTRY_VERIFY_WITH_TIMEOUT(capture->isNew, 400);
    EXPECT_TRUE(near(at(picture(*capture), dot), pal[PaletteRole::accentBright]));
    const int repaints = capture->repaints;
    capture->poll();
    EXPECT_EQ(capture->repaints, repaints) << "an unchanged answer does not repaint";

    // `fresh` stays true, so the missing dot below is due to the open window alone.
    open = true; // the captured-MIDI window opens
    capture->poll();
    const QImage opened = picture(*capture);
    EXPECT_FALSE(near(at(opened, dot), pal[PaletteRole::accentBright], 4)) << "no dot while open";
    // The open fill: accent at alpha 70 over the background, just inside the outline.
    const QColor fill = at(opened, QPointF(4, 13));
    // The corner (0, 0) lies outside the outline and serves as the unfilled colour to compare
    // with.
    EXPECT_TRUE(fill.alpha() > 0 && !near(fill, at(picture(*capture), QPointF(0, 0)), 2));
    host.hide();
    EXPECT_FALSE(capture->pollTimer.isActive());
}

TEST(RollHeaderButtons, optionsBarsLieOnWholeDevicePixels)
{
    struct Case
    {
        qreal ratio;
        int thickness; // device pixels
    };
    // The thickness is 1.2 times the ratio, rounded: 1.25 gives 1.5 and so 2, while 3.0 gives 3.6
    // and so 4. A ratio of 0 counts as 1.
    for (const Case c : { Case { 1.0, 1 }, Case { 1.25, 2 }, Case { 1.5, 2 }, Case { 2.0, 2 }, Case { 3.0, 4 },
                          Case { 0.0, 1 } }) {
        const qreal d = c.ratio > 0 ? c.ratio : 1.0;
        // The centre is off the pixel grid on purpose, so the bars only land on whole pixels if
        // they are snapped.
        const auto bars = RollOptionsButton::barRects(QPointF(15.5, 13.3), c.ratio);
        for (int i = 0; i < 3; ++i) {
            const QRectF& r = bars[size_t(i)];
            EXPECT_NEAR(r.x() * d, std::round(r.x() * d), 1e-9) << c.ratio;
            EXPECT_NEAR(r.y() * d, std::round(r.y() * d), 1e-9) << c.ratio;
            EXPECT_NEAR(r.height() * d, c.thickness, 1e-9) << c.ratio;
            EXPECT_EQ(r.width(), 10.0);
            // The bars are 3 logical pixels apart, but snapping each one may shift the distance by
            // up to one device pixel.
            if (i > 0)
                EXPECT_NEAR(r.center().y() - bars[size_t(i - 1)].center().y(), 3.0, 1.0 / d + 1e-9) << c.ratio;
        }
    }

    // Painted: three bars of round(1.2 x ratio) device pixels down the button's middle column.
    RollOptionsButton button;
    EXPECT_EQ(button.objectName(), QStringLiteral("RollViewBtn"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Piano roll options"));
    // On a plain black ground without a border, the lightness test below finds nothing but the
    // bars.
    button.setStyleSheet(QStringLiteral("QPushButton { background: black; border: none; }"));
    button.resize(30, 26);
    const QImage image = picture(button);
    const qreal d = image.devicePixelRatio();
    const int x = int(15 * d);
    QList<int> runs;
    int run = 0;
    // Walks down one column and notes the length of each unbroken stretch of ink. A stretch is
    // stored when a dark pixel follows it.
    for (int y = 0; y < image.height(); ++y) {
        const bool ink = image.pixelColor(x, y).lightness() > 60;
        if (ink)
            ++run;
        else if (run > 0) {
            runs.append(run);
            run = 0;
        }
    }
    // Three equal entries, so this checks the number of bars as well as their thickness.
    EXPECT_EQ(runs, QList<int>(3, int(std::round(1.2 * d)))) << d;
}

TEST(RollHeaderButtons, editorButtonInkAndPictureOfTheStates)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* editor = new RollEditorButton(&row);
    auto* disabled = new RollEditorButton(&row);
    disabled->setEnabled(false);
    auto* options = new RollOptionsButton(&row);
    options->setFixedSize(30, 26);
    auto* capture = new RollCaptureButton(&row);
    auto* fresh = new RollCaptureButton(&row);
    fresh->hasNew = [] { return true; };
    // Polled by hand, because the row is not shown yet and the button's timer runs only while it
    // is visible.
    fresh->poll();
    auto* open = new RollCaptureButton(&row);
    open->windowOpen = [] { return true; };
    open->poll();
    for (QWidget* b : std::initializer_list<QWidget*> { editor, disabled, options, capture, fresh, open })
        layout->addWidget(b);
    EXPECT_EQ(editor->sizeHint(), QSize(26, 26));
    EXPECT_EQ(editor->toolTip(), QStringLiteral("Open this instrument's window"));

    // The window icon's top bar in the secondary text colour, paler when disabled.
    const ThemePalette& pal = currentPalette();
    const QPointF bar(13, 13 - 5 + 2.2);
    EXPECT_TRUE(near(at(picture(*editor), bar), pal[PaletteRole::textSecondary], 40));
    // Passes once any channel is more than 10 away from the enabled colour.
    EXPECT_FALSE(near(at(picture(*disabled), bar), pal[PaletteRole::textSecondary], 10));

    // Gives the row the panel's colour, so the saved picture shows the buttons on the ground they
    // are drawn for.
    row.setAutoFillBackground(true);
    QPalette p = row.palette();
    p.setColor(QPalette::Window, pal[PaletteRole::panelBg]);
    row.setPalette(p);
    row.resize(row.sizeHint());
    row.show();
    QApplication::processEvents();
    // Only the saving is checked; the states themselves are there to be looked at.
    EXPECT_TRUE(row.grab().save(artefacts() + QStringLiteral("/header_button_states.png")));
}
