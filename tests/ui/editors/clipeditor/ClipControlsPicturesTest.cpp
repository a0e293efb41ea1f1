// Pictures of the control strip in its wide and compact layouts and of the
// fade-curve icons, written to the artefacts folder to be looked at; and
// the shape of the icons and of the layouts they show.
#include "ClipEditorFixtures.h"
#include "ControlsFixture.h"

#include "ui/kit/TransportKnob.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using morvellan::ClipData;

namespace {

/** The strip on the panel's background, at a size. */
struct Panel {
    // The strip is a child of this widget, which deletes it, so controls is a plain pointer that
    // stays valid as long as the Panel does.
    QWidget back;
    ClipEditControls* controls;
    Panel(TimelineView* view, int layout, QSize size)
    {
        back.setAutoFillBackground(true);
        QPalette p = back.palette();
        p.setColor(QPalette::Window, currentPalette()[PaletteRole::panelBg]);
        back.setPalette(p);
        auto* l = new QVBoxLayout(&back);
        l->setContentsMargins(0, 0, 0, 0);
        controls = new ClipEditControls(view, nullptr, layout, &back);
        l->addWidget(controls);
        back.resize(size);
    }
};

// Counts the pixels with any alpha at all, so a faint antialiased edge weighs as much as a solid
// stroke.
int inkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

} // namespace

TEST(ClipControlsPictures, WideCompactAndSynced)
{
    ctltest::Fixture f;
    ClipData* tape = f.add(1, 0.0, 4.0);
    tape->gainDb = -6.0;
    tape->pan = -0.5;
    tape->repitchSemitones = 3.0;
    tape->fadeInSeconds = 0.25;
    tape->fadeOutCurve = 4;
    tape->fadeOutSeconds = 1.0;
    tape->reversed = true;
    ClipData* synced = f.add(2, 6.0, 8.0, 1);
    synced->warp.on = true;
    synced->warp.markers = { { 0.0, 0.0 }, { 8.0, 16.0 } };
    synced->stretchMode = 1;
    // With mode 1 the shift is held in pitchSemitones; -1.4 is split for display into -1 st and
    // -40 ct, as checked on the beats panel.
    synced->pitchSemitones = -1.4;

    Panel wide(f.view.get(), 2, QSize(1400, 140));
    wide.controls->setClipId(1);
    EXPECT_EQ(wide.controls->pitchValue->text(), QStringLiteral("+3 st"));
    EXPECT_EQ(wide.controls->gainValue->text(), QStringLiteral("-6.0 dB"));
    EXPECT_EQ(wide.controls->panValue->text(), QStringLiteral("L50"));
    EXPECT_EQ(wide.controls->tempoLabel->text(), QStringLiteral("Speed"));
    EXPECT_TRUE(wide.controls->reverseChip->isChecked());
    // Layout 2 has no such switch and leaves the pointer null, so code that serves both layouts
    // has to test it before use.
    EXPECT_EQ(wide.controls->keepSpeedSwitch, nullptr);
    EXPECT_TRUE(wide.controls->syncHint->isHidden());
    EXPECT_EQ(wide.controls->pitchKnob->size(), QSize(40, 40));
    clipfx::shoot(wide.back, "clip_controls_wide_1400x140.png", 1.0);

    Panel compact(f.view.get(), 1, QSize(820, 200));
    compact.controls->setClipId(1);
    // The panels are never shown, so isVisible would be false for every control; isHidden and
    // isVisibleTo tell what the strip itself hides.
    EXPECT_TRUE(compact.controls->detectButton->isHidden());
    EXPECT_FALSE(compact.controls->reverseChip->isVisibleTo(compact.controls));
    EXPECT_TRUE(compact.controls->keepSpeedSwitch->isVisibleTo(compact.controls));
    EXPECT_EQ(compact.controls->pitchKnob->size(), QSize(46, 46));
    clipfx::shoot(compact.back, "clip_controls_compact_820x200.png", 1.0);

    Panel beats(f.view.get(), 2, QSize(1400, 140));
    beats.controls->setClipId(2);
    EXPECT_TRUE(beats.controls->syncSwitch->isChecked());
    EXPECT_TRUE(beats.controls->modeGroup->button(1)->isChecked());
    EXPECT_EQ(beats.controls->tempoLabel->text(), QStringLiteral("BPM"));
    EXPECT_EQ(beats.controls->pitchValue->text(), QStringLiteral("-1 st"));
    EXPECT_EQ(beats.controls->fineValue->text(), QStringLiteral("-40 ct"));
    clipfx::shoot(beats.back, "clip_controls_synced_beats_1400x140.png", 1.0);
}

TEST(ClipControlsPictures, FadeCurveIcons)
{
    const QColor ink(230, 230, 230);
    // Linear rises from (1, 13) to (13, 1); a fade-out falls from (1, 1) to (13, 13).
    const struct {
        bool fadeIn;
        // Points are in the icon's 14 by 14 units: the rising line has x + y = 14, so (7, 7) is on
        // it and (3, 3) is not; the falling one has x = y, which leaves (3, 11) off.
        QPoint on, off;
    } lines[] = { { true, { 7, 7 }, { 3, 3 } }, { false, { 7, 7 }, { 3, 11 } } };
    for (const auto& l : lines) {
        const QImage image = fadeCurveIcon(0, l.fadeIn, ink, 0.0).pixmap(QSize(14, 14), 2.0).toImage();
        ASSERT_EQ(image.size(), QSize(28, 28));
        // At ratio 2 the icon is 28 pixels wide, so unit (7, 7) is read at pixel (14, 14).
        EXPECT_GT(qAlpha(image.pixel(l.on * 2)), 100) << l.fadeIn;
        EXPECT_EQ(qAlpha(image.pixel(l.off * 2)), 0) << l.fadeIn;
    }

    // Every kind draws its own line; a bend changes it.
    const int cell = 22;
    QImage sheet(QSize(cell * 6, cell * 2) * 2, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that it draws in units, 132 by 44 of them on 264 by 88
    // pixels; an icon of 14 in a cell of 22 leaves 4 on each side.
    sheet.setDevicePixelRatio(2.0);
    sheet.fill(currentPalette()[PaletteRole::panelBg]);
    QPainter p(&sheet);
    QList<QImage> seen;
    for (int row = 0; row < 2; ++row)
        for (int kind = 0; kind < 6; ++kind) {
            // The sixth column is curve 0 again with a bend of 0.6, so it passes the check below
            // only if the bend alters the picture.
            const double bend = kind == 5 ? 0.6 : 0.0;
            const QPixmap icon = fadeCurveIcon(kind == 5 ? 0 : kind, row == 0, ink, bend).pixmap(QSize(14, 14), 2.0);
            p.drawPixmap(QPointF(kind * cell + 4, row * cell + 4), icon);
            const QImage image = icon.toImage();
            EXPECT_GT(inkPixels(image), 30);
            // Compares the pixels with all earlier icons of both rows, so a fade-in must also
            // differ from the fade-out of the same kind.
            EXPECT_FALSE(seen.contains(image)) << row << " " << kind;
            seen.append(image);
        }
    p.end();
    EXPECT_TRUE(sheet.save(clipfx::artefactsDir() + QStringLiteral("/fade_curve_icons.png")));
}
