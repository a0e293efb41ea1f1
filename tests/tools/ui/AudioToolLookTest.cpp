/*
 * Checks the shared look of the audio tool dialogs: which look the environment selects, the title
 * font, the painted backdrop with its cache, and the part icons. Looks are numbers, with 0 plain,
 * 1 the default and 2 console. The environment variables belong to the whole process, so tests
 * that set one remove it at the end.
 */
#include "Artefacts.h"

#include "ui/audiotools/AudioToolLook.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QImage backdropOf(int look, int w, int h)
{
    QPixmap pix(w, h);
    // A new QPixmap has undefined content. Clearing it first is what lets the plain look prove
    // that it painted nothing.
    pix.fill(Qt::transparent);
    a2xui::renderBackdrop(pix, look, w, h);
    return pix.toImage();
}

} // namespace

TEST(AudioToolLook, lookComesFromTheExactVariable)
{
    // The match is exact in case and spacing. Anything else, the empty string included, falls back
    // to look 1, and so does an unset variable.
    const std::pair<const char*, int> cases[] = {
        { "plain", 0 }, { "console", 2 }, { "Plain", 1 }, { " console", 1 }, { "", 1 }, { "fancy", 1 },
    };
    for (const auto& [value, look] : cases) {
        qputenv("A2M_DIALOG_LOOK", value);
        EXPECT_EQ(a2xui::dialogLook(), look) << value;
    }
    qunsetenv("A2M_DIALOG_LOOK");
    EXPECT_EQ(a2xui::dialogLook(), 1);
}

TEST(AudioToolLook, titleWeightAppliesOnlyToDefaultLookTitles)
{
    qunsetenv("A2M_TITLE_WEIGHT");
    // In the default look a title ignores the requested 600 and takes 300, or the variable's value
    // if there is one. Body text and the console look keep the weight they ask for.
    EXPECT_EQ(a2xui::titleFont(1, true, 22, 600).weight(), 300);
    qputenv("A2M_TITLE_WEIGHT", "700");
    EXPECT_EQ(a2xui::titleFont(1, true, 22, 600).weight(), 700);
    EXPECT_EQ(a2xui::titleFont(1, false, 12, 500).weight(), 500);
    EXPECT_EQ(a2xui::titleFont(2, true, 20, 600).weight(), 600);
    const QFont f = a2xui::titleFont(2, false, 17, 500);
    EXPECT_EQ(f.family(), QStringLiteral("Montserrat"));
    EXPECT_EQ(f.pixelSize(), 17);
    EXPECT_EQ(f.hintingPreference(), QFont::PreferVerticalHinting);
    qunsetenv("A2M_TITLE_WEIGHT");
}

TEST(AudioToolLook, backdropRebuildsAreIdenticalAndPlainPaintsNothing)
{
    for (int kind : { 1, 2 }) {
        theme::applyBuiltInTheme(kind);
        for (int look : { 1, 2 }) {
            const QImage a = backdropOf(look, 320, 200);
            EXPECT_EQ(a, backdropOf(look, 320, 200)) << look;
            EXPECT_NE(a.pixel(10, 10), 0u);
        }
        QImage plain = backdropOf(0, 50, 50);
        EXPECT_EQ(plain.pixel(25, 25), 0u);
    }
}

TEST(AudioToolLook, cacheFollowsTheWidgetSizeAndZeroSizeIsEmpty)
{
    QWidget w;
    QPixmap cache;
    w.resize(0, 40);
    a2xui::paintBackdrop(&w, cache, 1);
    EXPECT_TRUE(cache.isNull());
    w.resize(200, 120);
    a2xui::paintBackdrop(&w, cache, 1);
    EXPECT_EQ(cache.size(), QSize(200, 120));
    // A pixmap's cache key changes when its content is modified, so an equal key shows that the
    // second paint reused the picture instead of drawing it again.
    const qint64 key = cache.cacheKey();
    a2xui::paintBackdrop(&w, cache, 1);
    EXPECT_EQ(cache.cacheKey(), key);
    w.resize(210, 120);
    a2xui::paintBackdrop(&w, cache, 1);
    EXPECT_EQ(cache.size(), QSize(210, 120));
}

TEST(AudioToolLook, pictogramsPaintInsideTheirBoxAndOtherKindsPaintNothing)
{
    theme::applyBuiltInTheme(1);
    QImage sheet(6 * 140, 130, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(30, 30, 34));
    {
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (int kind = 0; kind < 6; ++kind) {
            const QRectF box(kind * 140 + 8, 9, 124, 112);
            QImage before = sheet.copy(box.toRect());
            a2xui::paintPartIcon(&p, kind, box, QColor::fromHsvF(0.1f * kind + 0.05f, 0.66f, 0.88f));
            // The painter is closed before the pixels are compared. begin() resets its state, so
            // the antialiasing hint has to be set again for the next icon.
            p.end();
            EXPECT_NE(sheet.copy(box.toRect()), before) << kind;
            p.begin(&sheet);
            p.setRenderHint(QPainter::Antialiasing);
        }
    }
    saveArtefact(sheet, QStringLiteral("part-icons.png"));

    QImage blank(140, 130, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    const QImage untouched = blank;
    QPainter p(&blank);
    // Valid kinds run from 0 to 5, so these are the neighbours on either side and one far away.
    for (int kind : { -1, 6, 99 })
        a2xui::paintPartIcon(&p, kind, QRectF(8, 9, 124, 112), Qt::red);
    p.end();
    EXPECT_EQ(blank, untouched);
}
