// Glyph buttons and page buttons in their states, the centre notice's size
// and life, and the playhead head's cache.
#include "MotionTestSupport.h"

#include "ui/kit/CenterNotice.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/kit/PlayheadHead.h"
#include "ui/theme/Icons.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

// Two diagonals from 3 to 13 in a box of 16 units, stroked 2 wide and without a fill.
const char kCross[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><path d=\"M3 3L13 13M13 3L3 13\" "
                      "stroke=\"#000000\" stroke-width=\"2\" fill=\"none\"/></svg>";
// A rounded frame with a line across it at y = 8, in a box of 20 units.
const char kPage[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 20\"><rect x=\"3\" y=\"4\" width=\"14\" "
                     "height=\"12\" rx=\"2\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/><path d=\"M3 8H17\" "
                     "stroke=\"#000000\" stroke-width=\"2\"/></svg>";

/** Glyph drawings in an extra icon folder, named before first use. */
QString iconFolder()
{
    // The static is initialised by calling the lambda, so the files are written and the folder
    // registered once per process, on the first call; later calls only return the path.
    static const QString folder = [] {
        const QString dir = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/icons");
        for (const char* size : {"16", "20"}) {
            QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(size));
            for (const char* name : {"ui.close", "view.mixer"}) {
                // Each size folder gets both names, for example icons/16/ui.close.svg, four files
                // in all. The QFile goes out of scope at the end of each round, which closes and
                // flushes it before the folder is registered.
                QFile f(QStringLiteral("%1/%2/%3.svg").arg(dir, QLatin1String(size), QLatin1String(name)));
                f.open(QIODevice::WriteOnly);
                // Wrapping the name in QByteArray compares the text; two bare `const char*` would
                // compare addresses. The same drawing serves both sizes.
                f.write(QByteArray(name) == "ui.close" ? kCross : kPage);
            }
        }
        // Registered only after the files exist, so a lookup cannot come upon an empty folder.
        icons::setSearchFolders({dir});
        return dir;
    }();
    return folder;
}

} // namespace

TEST(GlyphButtons, StatesInEveryTheme)
{
    iconFolder();
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        QWidget row;
        // With the fill on and the Window colour set to panelBg, the row has a known background,
        // which the pixel checks below rely on.
        row.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, currentPalette()[PaletteRole::panelBg]);
        row.setPalette(pal);
        auto* layout = new QHBoxLayout(&row);
        QList<QToolButton*> buttons;
        for (int i = 0; i < 4; ++i) {
            auto* b = new QToolButton(&row);
            b->setFixedSize(28, 28);
            layout->addWidget(b);
            buttons.append(b);
        }
        glyphbutton::install(buttons[0], QStringLiteral("ui.close"), 16, glyphbutton::Normal, true);
        glyphbutton::install(buttons[1], QStringLiteral("ui.close"), 16, glyphbutton::Normal, true);
        // Qt's own hover flag is set by hand, so the button paints as hovered wherever the real
        // pointer is.
        buttons[1]->setAttribute(Qt::WA_UnderMouse, true); // hovered
        glyphbutton::install(buttons[2], QStringLiteral("view.mixer"), 16, glyphbutton::Normal, true);
        buttons[2]->setCheckable(true);
        buttons[2]->setChecked(true);
        glyphbutton::install(buttons[3], QStringLiteral("ui.close"), 16, glyphbutton::Danger, true);
        buttons[3]->setAttribute(Qt::WA_UnderMouse, true);
        EXPECT_TRUE(buttons[0]->text().isEmpty());
        // After installation the button carries a non-null object under this property.
        EXPECT_TRUE(buttons[0]->property("glyphButton").value<QObject*>());
        row.resize(4 * 34 + 20, 44);
        const QImage picture = row.grab().toImage();
        kittest::save(QPixmap::fromImage(picture), QStringLiteral("glyphbuttons-%1.png").arg(kittest::themeWord(kind)));
        // Rest has no plate; hover, checked and danger do.
        auto at = [&](QToolButton* b) { return picture.pixelColor(b->geometry().topLeft() + QPoint(4, 14)); };
        // The sample point is 4 px from the button's left edge at mid height. A 16 px glyph
        // centred in 28 px starts at 6, so the point shows the plate, or the row's background
        // where there is none, but not the glyph.
        EXPECT_EQ(at(buttons[0]), currentPalette()[PaletteRole::panelBg]);
        EXPECT_NE(at(buttons[2]), currentPalette()[PaletteRole::panelBg]);
    }
}

TEST(GlyphButtons, ADisabledButtonNeverShowsAPlate)
{
    iconFolder();
    // Each call builds a fresh button and samples the same point, so a difference in colour comes
    // only from the two flags.
    auto corner = [](bool hovered, bool enabled) {
        QToolButton b;
        b.resize(28, 28);
        glyphbutton::install(&b, QStringLiteral("ui.close"), 16, glyphbutton::Danger, true);
        b.setAttribute(Qt::WA_UnderMouse, hovered);
        b.setEnabled(enabled);
        return b.grab().toImage().pixelColor(4, 14);
    };
    const QColor rest = corner(false, true);
    EXPECT_NE(corner(true, true), rest);  // the danger plate
    // Hover is still set here, as in the line above; being disabled is what takes the plate away.
    EXPECT_EQ(corner(true, false), rest); // none when disabled
}

TEST(PageButtons, IconRuleAndPlates)
{
    iconFolder();
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        QWidget row;
        row.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, currentPalette()[PaletteRole::panelBg]);
        row.setPalette(pal);
        auto* layout = new QHBoxLayout(&row);
        // State 0 is at rest, 1 hovered and 2 active.
        for (int state = 0; state < 3; ++state) {
            auto* b = new pagebutton::PageButton(&row);
            b->setFixedSize(36, 30);
            b->setFlat(true);
            b->setIconSize(QSize(20, 20));
            // The icon size, name and path are set before renderIcons(), which takes no arguments
            // and works from what the button already holds.
            b->iconName = QStringLiteral("view.mixer");
            b->svgPath = iconFolder() + QStringLiteral("/20/view.mixer.svg");
            b->renderIcons();
            if (state == 1)
                b->hovered = true;
            if (state == 2)
                b->setActive(true);
            // `hovered` is written as a plain field, with no event behind it, so the rule is
            // applied by hand once the state is complete.
            b->applyIconRule();
            layout->addWidget(b);
        }
        row.resize(150, 44);
        kittest::save(row.grab(), QStringLiteral("pagebuttons-%1.png").arg(kittest::themeWord(kind)));
    }
    pagebutton::PageButton b;
    b.setIconSize(QSize(20, 20));
    b.iconName = QStringLiteral("view.mixer");
    b.svgPath = iconFolder() + QStringLiteral("/20/view.mixer.svg");
    b.renderIcons();
    EXPECT_FALSE(b.normalIcon.isNull());
    // The button stays active for both checks below, so only the icon set decides which icon it
    // shows.
    b.setActive(true);
    kittest::setLook("icons.set", 1); // line icons: active shows its active icon
    b.applyIconRule();
    // Equal cache keys mean that both QIcons share the same data, a stricter test than looking
    // alike.
    EXPECT_EQ(b.icon().cacheKey(), b.activeIcon.cacheKey());
    kittest::setLook("icons.set", 0);
    b.applyIconRule();
    // With set 0 the button keeps its normal icon even though it is active.
    EXPECT_EQ(b.icon().cacheKey(), b.normalIcon.cacheKey());
}

TEST(CenterNotice, SizesAndHidesAt1920Ms)
{
    kittest::SteppedClock clock;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    centernotice::Notice notice(&window);
    notice.flash(QStringLiteral("Plug-ins still loading"), QString());
    // Without a second line the notice is 76 px high; a detail text adds 22.
    EXPECT_EQ(notice.height(), 76);
    EXPECT_GE(notice.width(), 320);
    notice.flash(QStringLiteral("Plug-ins still loading"), QStringLiteral("3 of 12 loaded; the rest follow"));
    EXPECT_EQ(notice.height(), 98);
    // Remembered to show that another flash reuses the running tick listener instead of adding
    // one.
    const int listener = notice.tickId;
    notice.flash(QStringLiteral("Plug-ins still loading"), QStringLiteral("3 of 12 loaded; the rest follow"));
    EXPECT_EQ(notice.tickId, listener); // one listener however often it flashes
    // The height used for centring is 76 although the notice is 98 px high at this point, so y is
    // (700 - 22 - 76) / 2 = 301.
    EXPECT_EQ(notice.pos(), QPoint((1000 - notice.width()) / 2, (700 - 22 - 76) / 2));

    clock.run(600, 16);
    QPixmap picture(window.size());
    picture.fill(currentPalette()[PaletteRole::workspaceBg]);
    // Draws the notice over a picture filled with the workspace colour, at its own place in the
    // window; the saved cut-out keeps 20 px around it.
    notice.render(&picture, notice.pos());
    kittest::save(picture.copy(notice.geometry().adjusted(-20, -20, 20, 20)), QStringLiteral("notice-plugins-loading.png"));

    // This single step of 1300 ms counts as 50, so the notice has been shown for about 650 ms and
    // stays visible.
    clock.tick(1900 - 600); // steps are clamped to 50 ms: a stalled interface does not skip the notice
    EXPECT_TRUE(notice.isVisible());
    // Steps of 16 ms from below 1900 end under 1916, still short of the 1920 ms limit; the 40 ms
    // that follow carry it across.
    while (notice.shownMs < 1900)
        clock.tick(16);
    EXPECT_TRUE(notice.isVisible());
    clock.run(40, 16);
    EXPECT_FALSE(notice.isVisible());
    // Hiding also gives up the tick listener, and 0 stands for having none.
    EXPECT_EQ(notice.tickId, 0);

    struct Case { double t; bool animate; double opacity; };
    // Animated, the opacity is half at 60 ms, full by 500, and starts to fall after 1220; 1570 is
    // 350 ms into the 700 ms down to 1920, hence half. Without animation it is full up to and
    // including 1220 and zero from 1221 on.
    const Case cases[] = {{60, true, 0.5}, {500, true, 1}, {1220, true, 1}, {1570, true, 0.5}, {1920, true, 0},
                          {0, false, 1}, {1220, false, 1}, {1221, false, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(centernotice::Notice::opacityAt(c.t, c.animate), c.opacity, 1e-9) << c.t;
}

TEST(PlayheadHead, SizedByTheRatioAndCachedInFourSlots)
{
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    // The painter is declared after the image, so it is destroyed, and ends painting, while the
    // image still exists.
    QPainter p(&target);
    playheadptr::paintHead(p, QRectF(0, 0, 12, 10), QColor(255, 80, 40), "arrangement");
    // A 12 x 10 head at a ratio of 2 is rendered at 24 x 20 device pixels.
    EXPECT_EQ(playheadptr::lastCachedHead().size(), QSize(24, 20));
    // The count is taken as a baseline, so only later differences matter, not renders from earlier
    // tests.
    const int renders = playheadptr::cachedHeadRenders();
    // Only the position differs from the first call, and the position is not part of what the
    // cache matches.
    playheadptr::paintHead(p, QRectF(5, 5, 12, 10), QColor(255, 80, 40), "arrangement");
    EXPECT_EQ(playheadptr::cachedHeadRenders(), renders); // from the cache
    // The reds 0, 40, 80 and 120 are four new colours. They fill all four slots and push out the
    // first head, which is why painting it again below costs a fifth render.
    for (int i = 0; i < 4; ++i)
        playheadptr::paintHead(p, QRectF(0, 0, 12, 10), QColor(i * 40, 80, 40), "roll");
    EXPECT_EQ(playheadptr::cachedHeadRenders(), renders + 4);
    playheadptr::paintHead(p, QRectF(0, 0, 12, 10), QColor(255, 80, 40), "arrangement");
    EXPECT_EQ(playheadptr::cachedHeadRenders(), renders + 5); // the fifth colour evicted the oldest
    // A head only half a unit wide is not rendered at all, so the count stays.
    playheadptr::paintHead(p, QRectF(0, 0, 0.5, 10), QColor(255, 80, 40), nullptr);
    EXPECT_EQ(playheadptr::cachedHeadRenders(), renders + 5);
}
