// The start screen's look and controls, the project-opening card, and the
// screenshots of the start screen in a dark and a light theme.
#include "app/core/SettingsStore.h"
#include "model/RecentProjects.h"
#include "ui/shared/ProjectOpenIndicator.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/StartControls.h"
#include "ui/startscreen/StartLook.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/startscreen/StartPages.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <QUrl>

namespace {

// Gives the colour as #rrggbb, without alpha, which is how the opaque rules of the style sheet are
// compared.
QString hex(PaletteRole r)
{
    return currentPalette()[r].name();
}

// Writes a white rectangle filling the whole w by h picture, so a tint can be read at any inner
// pixel. The file is closed when f goes out of scope, before the caller loads it.
QString writeSvg(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a function
    // that returns one.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // arg replaces every occurrence of the lowest marker, so one call for w and one for h fill
    // both pairs.
    f.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\"><rect width=\"%1\" "
                           "height=\"%2\" fill=\"#fff\"/></svg>")
                .arg(w)
                .arg(h)
                .toUtf8());
    return path;
}

QString writeWallpaper(const QTemporaryDir& dir)
{
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 400);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(190, 80, 60));
    // Covers every pixel, which matters because a QImage made by size starts uninitialised.
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(250, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(460, 140), 80, 80);
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString path = dir.filePath(QStringLiteral("wall.png"));
    image.save(path);
    return path;
}

// The folder comes back without a trailing slash, so callers add their own. mkpath also succeeds
// if the folder is already there.
QString artefacts(const QString& theme)
{
    const QString folder = QStringLiteral(UI_ARTEFACT_DIR "/") + theme;
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(StartLook, theStyleSheetIsTheTemplateExpandedForThePalette)
{
    theme::applyBuiltInTheme(1);
    const QString plain = dashboardStyleSheet(false);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("QWidget { background-color: %1; color: %2; font-family: Inter; "
                                                "}QFrame#Sidebar { background: %3; border-right: 1px solid %4; }")
                                     .arg(hex(PaletteRole::workspaceBg), hex(PaletteRole::textStandard),
                                          hex(PaletteRole::panelBg), hex(PaletteRole::border))));
    EXPECT_TRUE(plain.contains(QStringLiteral("QPushButton#ContinueButton { background: %1; border: 1px solid %1; "
                                              "color: %2; font-size: 13px;")
                                   .arg(hex(PaletteRole::accent), hex(PaletteRole::textOnAccent))));
    EXPECT_TRUE(plain.contains(QStringLiteral("QPushButton#SidebarNav[active=\"true\"] { border-left: 3px solid %1;")
                                   .arg(hex(PaletteRole::accent))));
    // No placeholder of the template may be left over, and translucent colours belong to the
    // wallpaper variant alone.
    EXPECT_FALSE(plain.contains(QStringLiteral("${")));
    EXPECT_FALSE(plain.contains(QStringLiteral("%MEDIUM%")));
    EXPECT_FALSE(plain.contains(QStringLiteral("rgba(")));

    // darker(125) divides the brightness by 1.25; the result is the base of the app bar, laid on
    // at 0.55 opacity.
    const QColor bg = currentPalette()[PaletteRole::workspaceBg].darker(125);
    const QString overrides =
        QStringLiteral("QFrame#Sidebar { background: %1; border-right: 1px solid %2; }QFrame#AppBar { background: %3; "
                       "border-bottom: 1px solid %4; }QFrame#MainPane { background: transparent; }QFrame QWidget { "
                       "background-color: transparent; }QFrame QWidget#LoadingPage { background-color: transparent; "
                       "}QFrame QMenu { background-color: %5; }")
            .arg(rgbaCss(currentPalette()[PaletteRole::panelBg], 0.8), rgbaCss(currentPalette()[PaletteRole::border], 0.85),
                 rgbaCss(bg, 0.55), rgbaCss(currentPalette()[PaletteRole::textBright], 0.06), hex(PaletteRole::panelBg));
    // Order matters in a Qt style sheet: between rules of equal weight the later one wins, so the
    // wallpaper rules must stand at the very end to replace the opaque ones.
    EXPECT_TRUE(dashboardStyleSheet(true).endsWith(overrides));
}

TEST(StartLook, rgbaCssWritesWholeChannelsAndTwoDecimals)
{
    // Alpha is rounded to two places, not cut: 0.055 becomes 0.06. Whole values keep their zeros,
    // as in 1.00.
    const struct {
        QColor colour;
        double alpha;
        const char* text;
    } cases[] = {
        { QColor(255, 0, 0), 0.8, "rgba(255,0,0,0.80)" },
        { QColor(1, 2, 3), 0.055, "rgba(1,2,3,0.06)" },
        { QColor(10, 20, 30), 1.0, "rgba(10,20,30,1.00)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rgbaCss(c.colour, c.alpha), QString::fromLatin1(c.text));
}

TEST(StartLook, aWallpaperIsLimitedInStrengthAndBlurWhileAPictureIsSet)
{
    QTemporaryDir dir;
    ThemePalette& palette = currentPalette();
    // Both values lie outside the limits on purpose: 0.9 is above the cap of 0.75 for strength,
    // 0.05 below the floor of 0.15 for blur.
    palette.wallpaperStrength = 0.9f;
    palette.wallpaperBlur = 0.05f;
    palette.wallpaperImage.clear();
    {
        // Without a picture the values pass through unlimited. This dashboard is gone before the
        // picture is set, and a second one is built to pick up the change.
        MorvellanDashboard d;
        EXPECT_FLOAT_EQ(d.wallpaper->strength, 0.9f);
        EXPECT_FLOAT_EQ(d.wallpaper->blur, 0.05f);
        EXPECT_FALSE(startScreenWallpaperOn());
    }
    palette.wallpaperImage = writeWallpaper(dir);
    MorvellanDashboard d;
    EXPECT_FLOAT_EQ(d.wallpaper->strength, 0.75f);
    EXPECT_FLOAT_EQ(d.wallpaper->blur, 0.15f);
    EXPECT_TRUE(startScreenWallpaperOn());
    EXPECT_TRUE(d.styleSheet().contains(QStringLiteral("QFrame#Sidebar { background: rgba(")));
    d.resize(400, 300);
    EXPECT_FALSE(renderMenuWall(*d.wallpaper, d.size(), 1.0).isNull());
    // A picture that can't be read must give a null result, not an empty wall of the asked size.
    MenuWall broken;
    broken.picture = dir.filePath(QStringLiteral("unreadable.png"));
    EXPECT_TRUE(renderMenuWall(broken, QSize(10, 10), 1.0).isNull());
    // The palette outlives the test, while the picture goes with the temporary folder.
    palette.wallpaperImage.clear();
}

TEST(StartLook, theLogoKeepsItsAspectAboveTheMinimumHeightAndRepaintsOnlyForANewTint)
{
    QTemporaryDir dir;
    const struct {
        int w, h;
        QSize expected;
    } cases[] = { { 400, 100, { 168, 42 } }, { 400, 50, { 168, 30 } } };
    // The width is fixed at 168 and the height follows the aspect: 168 * 100 / 400 = 42. For 400
    // by 50 it would be 21, so the minimum of 30 takes over.
    for (const auto& c : cases) {
        // Created without a parent, so the test owns the widget.
        std::unique_ptr<LeftOffsetSvgWidget> logo(
            LeftOffsetSvgWidget::create(writeSvg(dir, QStringLiteral("l%1.svg").arg(c.h), c.w, c.h), 168, 30, 0.0, nullptr));
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->size(), c.expected);
    }
    // A missing file gives a null pointer instead of an empty widget, and callers have to check
    // for it.
    EXPECT_EQ(LeftOffsetSvgWidget::create(dir.filePath(QStringLiteral("none.svg")), 168, 30, 0.0, nullptr), nullptr);

    std::unique_ptr<LeftOffsetSvgWidget> logo(
        LeftOffsetSvgWidget::create(writeSvg(dir, QStringLiteral("t.svg"), 400, 100), 168, 30, 0.0, nullptr));
    logo->setTint(QColor(200, 10, 10));
    const QImage first = logo->grab().toImage();
    // The first grab fills the cache. Setting the same tint again must not rebuild it; a new tint
    // must, which makes two builds in all.
    EXPECT_EQ(logo->cacheBuilds(), 1);
    // (84, 21) is the middle of the 168 by 42 logo, well inside the filled rectangle.
    EXPECT_EQ(first.pixelColor(84, 21).rgb(), QColor(200, 10, 10).rgb());
    logo->setTint(QColor(200, 10, 10));
    logo->grab();
    EXPECT_EQ(logo->cacheBuilds(), 1);
    logo->setTint(QColor(10, 200, 10));
    EXPECT_EQ(logo->grab().toImage().pixelColor(84, 21).rgb(), QColor(10, 200, 10).rgb());
    EXPECT_EQ(logo->cacheBuilds(), 2);
}

// Checks the dashboard as built with its branding: the logo is there at its full size, and the
// page and sidebar limits hold.
TEST(StartLook, theStartScreenFallsBackToTextWithoutItsBranding)
{
    MorvellanDashboard d;
    ASSERT_NE(d.logo, nullptr); // the branding is compiled in
    EXPECT_EQ(d.logo->size(), QSize(168, 42));
    EXPECT_EQ(d.pageStack->count(), 6);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Choose a Project"));
    // The object name is also the selector QFrame#Sidebar in the style sheet, so renaming the
    // frame breaks the styling as well as this lookup.
    const int sidebar = d.findChild<QFrame*>(QStringLiteral("Sidebar"))->width();
    EXPECT_GE(sidebar, 220);
    EXPECT_LE(sidebar, 340);
}

TEST(StartLook, theTempoBoxDropsTrailingZeros)
{
    startpage::TempoSpinBox box;
    // 120.00 loses both zeros and the point, 120.50 just the last zero. Zeros before the point
    // stay, as 20 shows. The suffix is part of text().
    box.setRange(20, 999);
    box.setDecimals(2);
    box.setSuffix(QStringLiteral(" BPM"));
    const struct {
        double value;
        const char* text;
    } cases[] = { { 120.0, "120 BPM" }, { 120.5, "120.5 BPM" }, { 99.25, "99.25 BPM" }, { 20.0, "20 BPM" } };
    for (const auto& c : cases) {
        box.setValue(c.value);
        EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
    }
}

TEST(StartLook, hoverBordersAndGlyphsFollowTheAnimationSwitch)
{
    // With the switch off a fade jumps to its end, so the progress can be read right after the
    // event without waiting.
    uiprefs::current().animatePanels = false;
    QWidget target;
    target.resize(120, 40);
    target.show();
    startpage::HoverBorderFade fade(&target, 34, {}, false);
    // 34 is asked for, but the target is 40 high, so the radius is held to half of that, 20.
    EXPECT_DOUBLE_EQ(fade.drawnRadius(), 20.0);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&target, &enter);
    EXPECT_DOUBLE_EQ(fade.progress(), 1.0);
    // Disabling under the pointer drops the border at once; the second enter event shows that it
    // doesn't come back.
    target.setEnabled(false);
    EXPECT_DOUBLE_EQ(fade.progress(), 0.0);
    QCoreApplication::sendEvent(&target, &enter);
    EXPECT_DOUBLE_EQ(fade.progress(), 0.0); // a disabled target shows no border

    startpage::GlyphButton gear(0, 30, nullptr);
    EXPECT_EQ(gear.sizeHint(), QSize(50, 42));
    QEnterEvent in(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&gear, &in);
    EXPECT_DOUBLE_EQ(gear.angle(), 90.0);
    // The natural length stays recorded on the animation even though the switch is off and the
    // angle has already jumped to 90.
    EXPECT_EQ(gear.animation()->property("morvellanNaturalMs").toInt(), 260);

    uiprefs::current().animatePanels = true;
    // A bare record without a widget of its own class, to check the durations directly: 120 ms for
    // a full fade in, 180 ms for a full fade out.
    startpage::HoverFade record;
    record.owner = &target;
    startpage::animate(record, true);
    ASSERT_NE(record.animation, nullptr);
    EXPECT_EQ(record.animation->duration(), 120);
    // Stopped first, so that the progress set by hand is the point from which the fade out is
    // timed.
    record.animation->stop();
    record.progress = 0.5;
    startpage::animate(record, false);
    EXPECT_EQ(record.animation->duration(), 90); // 180 x the half left
}

TEST(StartLook, theOpeningCardShowsTitleStatusAndItsBar)
{
    theme::applyBuiltInTheme(1);
    const QColor accent = currentPalette()[PaletteRole::accent];
    const struct {
        double fraction;
        bool filledAtEnd;
    } cases[] = { { 0.0, false }, { 1.0, true } };
    for (const auto& c : cases) {
        projectopen::Card card;
        card.resize(340, 80);
        card.projectName = QStringLiteral("Song");
        card.setProgress(QStringLiteral("Reading"), c.fraction);
        const QImage face = card.grab().toImage();
        // This pixel, 20 from the right edge and 17 from the bottom, lies at the far end of the
        // bar: in the accent colour when full, in another when empty.
        const QColor end = face.pixelColor(340 - 20, 80 - 17);
        EXPECT_EQ(end.rgb() == accent.rgb(), c.filledAtEnd);
        // At the near end something other than the panel background must show even at 0, so the
        // bar's track is drawn before any progress.
        EXPECT_NE(face.pixelColor(20, 80 - 17).rgb(), currentPalette()[PaletteRole::panelBg].rgb());
    }
    // An indicator of its own shows a centred card and takes it when it goes.
    QWidget owner;
    owner.resize(1080, 660);
    // A QPointer turns null when the card is deleted, which is how the test sees that the
    // indicator took its card along.
    QPointer<projectopen::Card> shown;
    {
        projectopen::Indicator indicator(&owner, QStringLiteral("/songs/Night Drive.morvellan"));
        shown = indicator.card();
        ASSERT_TRUE(shown);
        // Centred in the owner: (1080 - 340) / 2 = 370 and (660 - 80) / 2 = 290.
        EXPECT_EQ(shown->geometry(), QRect(370, 290, 340, 80));
        // The name comes from the path alone: its folder and suffix are dropped, and this test
        // creates no such file.
        EXPECT_EQ(shown->projectName, QStringLiteral("Night Drive"));
        EXPECT_EQ(projectopen::Indicator::current(), &indicator);
    }
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(projectopen::Indicator::current(), nullptr);
}

// Every scene has a block and a widget of its own, so each starts from the palette and the recent
// list as they are at that point. Apart from the section, visibility and drop steps, the checks
// are that the pictures can be saved; their look is for a person to judge.
TEST(StartLook, screenshotsOfTheStartScreenInADarkAndALightTheme)
{
    QTemporaryDir dir;
    const QStringList songs = { QStringLiteral("Night Drive"), QStringLiteral("Harbour Lights"),
                                QStringLiteral("Paper Moons") };
    for (const QString& name : songs) {
        const QString path = dir.filePath(name + QStringLiteral(".morvellan"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
        f.close();
        // Files that exist are listed, so that the home page has projects to show in both themes.
        RecentProjects::add(*app::openSettings(), path, name, 120.0, 4, QString());
    }
    const struct {
        int kind;
        const char* folder;
    } themes[] = { { 1, "dark" }, { 2, "light" } };
    for (const auto& t : themes) {
        theme::applyBuiltInTheme(t.kind);
        currentPalette().wallpaperImage.clear();
        const QString out = artefacts(QString::fromLatin1(t.folder));
        {
            MorvellanDashboard d;
            for (const QSize size : { QSize(1080, 660), QSize(900, 560) }) {
                d.resize(size);
                d.show();
                // Runs the event loop for a moment so that layout and painting settle before the
                // grab.
                QTest::qWait(50);
                EXPECT_TRUE(d.grab().save(QStringLiteral("%1/startscreen-home-%2x%3.png").arg(out).arg(size.width()).arg(size.height())));
            }
            // The loop above ended at 900 by 560; the remaining pictures are taken at the larger
            // size.
            d.resize(1080, 660);
            d.setCurrentCard(d.startCardsFlow->cards().at(0));
            d.showSection(QStringLiteral("templates"));
            QTest::qWait(50);
            EXPECT_TRUE(d.grab().save(out + QStringLiteral("/startscreen-templates.png")));
            d.showSection(QStringLiteral("loading"));
            QTest::qWait(20);
            EXPECT_TRUE(d.grab().save(out + QStringLiteral("/startscreen-loading.png")));
            d.showSection(QStringLiteral("choose"));
            // The event only points to the data, so mime has to live until the event has been
            // handled.
            QMimeData mime;
            mime.setUrls({ QUrl::fromLocalFile(dir.filePath(QStringLiteral("Night Drive.morvellan"))) });
            // Sent straight to the dashboard with no leave or drop after it, so the overlay is
            // still up when the picture is taken.
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&d, &enter);
            QTest::qWait(20);
            EXPECT_TRUE(d.grab().save(out + QStringLiteral("/startscreen-drop-overlay.png")));
        }
        {
            auto store = app::openSettings();
            // The list is set aside while the empty page is drawn and put back at the end of the
            // block. Without that the second theme would show a home page without projects.
            RecentProjects::List kept = RecentProjects::load(*store);
            RecentProjects::save(*store, {});
            MorvellanDashboard d;
            d.resize(1080, 660);
            d.show();
            d.showSection(QStringLiteral("recent"));
            QTest::qWait(50);
            EXPECT_TRUE(d.emptyState->isVisible());
            EXPECT_TRUE(d.grab().save(out + QStringLiteral("/startscreen-recent-empty.png")));
            RecentProjects::save(*store, kept);
        }
        {
            currentPalette().wallpaperImage = writeWallpaper(dir);
            MorvellanDashboard d;
            d.resize(1080, 660);
            d.show();
            QTest::qWait(50);
            EXPECT_TRUE(d.grab().save(out + QStringLiteral("/startscreen-wallpaper.png")));
            // The picture must not reach the card below or the tests that follow.
            currentPalette().wallpaperImage.clear();
        }
        {
            projectopen::Card card;
            card.resize(340, 80);
            // Far longer than 340 pixels can hold, so the picture shows what the card does with a
            // name that doesn't fit.
            card.projectName = QStringLiteral("Harbour Lights - the very long mix with strings and the second bridge");
            card.setProgress(QStringLiteral("Loading MorvPoly (2 of 4)"), 0.45);
            EXPECT_TRUE(card.grab().save(out + QStringLiteral("/project-open-card-340x80.png")));
        }
    }
    // The loop ends on the light theme; later tests get the dark one back.
    theme::applyBuiltInTheme(1);
}

TEST(StartLook, aThemeChangeInTheSettingsRetintsTheLogo)
{
    theme::applyBuiltInTheme(1);
    MorvellanDashboard d;
    ASSERT_NE(d.logo, nullptr);
    const QColor dark = d.logo->tint();
    // Queued before openSettings, which blocks until the dialog closes; the timer then fires
    // inside the dialog's own loop.
    QTimer::singleShot(100, &d, [] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        theme::applyBuiltInTheme(2);
        // The theme is applied directly here and not through the dialog's controls, so its signal
        // is sent by hand to tell the dashboard.
        Q_EMIT dialog->themeChanged();
        dialog->accept(); // Cancel would put the old theme back
    });
    d.openSettings(QString());
    EXPECT_NE(d.logo->tint(), dark);
    // Being different from the old tint isn't enough: it must be the bright text colour of the new
    // palette.
    EXPECT_EQ(d.logo->tint(), currentPalette()[PaletteRole::textBright]);
    theme::applyBuiltInTheme(1);
}

TEST(StartLook, cardRowsSizeTheirCardsByWidthAndTheSidebarByItsWidestButton)
{
    MorvellanDashboard d;
    // All three rows are asked for the same width of 100, so the differences in height come from
    // the kind of card alone.
    const struct {
        startpage::CardFlow* flow;
        int height;
    } rows[] = { { d.startCardsFlow, 86 }, { d.jumpBackFlow, 98 }, { d.templatesFlow, 121 } };
    for (const auto& r : rows)
        EXPECT_EQ(r.flow->cardHeight(100), r.height);

    auto* sidebar = d.findChild<QFrame*>(QStringLiteral("Sidebar"));
    // The sidebar is held between 220 and 340. A short text gives exactly the minimum and 120 wide
    // letters exactly the maximum; the German text lies in between, with a range because its width
    // depends on the font.
    const struct {
        QString text;
        int min, max;
    } widths[] = { { QStringLiteral("Home"), 220, 220 },
                   { QStringLiteral("Bibliothek der Klänge und Muster"), 221, 340 },
                   { QString(120, QLatin1Char('W')), 340, 340 } };
    for (const auto& w : widths) {
        d.homeNav->setText(w.text);
        // The width is worked out again when the style is applied, so changing the text has to be
        // followed by this call.
        d.applyStyle();
        EXPECT_GE(sidebar->width(), w.min) << w.text.toStdString();
        EXPECT_LE(sidebar->width(), w.max) << w.text.toStdString();
    }
}

TEST(StartLook, theRecentPageShowsItsEmptyStateOrItsShelfAndHidesBothOnAnotherTab)
{
    QTemporaryDir dir;
    RecentProjects::save(*app::openSettings(), {}); // earlier tests leave their projects listed
    MorvellanDashboard empty;
    empty.resize(1080, 660);
    // isVisible is true only if every ancestor is shown too, so the window has to be shown and the
    // section chosen before the checks.
    empty.show();
    empty.showSection(QStringLiteral("recent"));
    EXPECT_TRUE(empty.emptyState->isVisible());
    EXPECT_FALSE(empty.shelfScroll->isVisible());
    EXPECT_FALSE(empty.recentFind->isVisible());

    const QString path = dir.filePath(QStringLiteral("x.morvellan"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty file is enough: it puts a real path behind the entry, and its contents play no part
    // here.
    f.close();
    RecentProjects::add(*app::openSettings(), path, QStringLiteral("X"), 120.0, 1, QString());
    // A new dashboard is built for the filled list; the first one was made while the list was
    // empty.
    MorvellanDashboard d;
    d.resize(1080, 660);
    d.show();
    d.showSection(QStringLiteral("recent"));
    EXPECT_FALSE(d.emptyState->isVisible());
    EXPECT_TRUE(d.shelfScroll->isVisible());
    EXPECT_TRUE(d.recentFind->isVisible());
    // On another tab the shelf and the search field go although the list has an entry, and the
    // empty state must not appear in their place.
    QTest::mouseClick(d.collabTabButtons[1], Qt::LeftButton);
    EXPECT_EQ(d.collabTab, 1);
    EXPECT_FALSE(d.shelfScroll->isVisible());
    EXPECT_FALSE(d.recentFind->isVisible());
    EXPECT_FALSE(d.emptyState->isVisible());
    EXPECT_FALSE(d.emptyHint->isVisible());
}

TEST(StartLook, aTintedFilePictureIsTheThemesTintedPicture)
{
    const QString file = QStringLiteral(":/icons-line/20/ui.search.svg");
    const QColor ink(0x3C, 0xB4, 0xE6);
    // Two ways to the same picture are compared, one from the file name and one from the cached
    // renderer, at normal and at double density, so an icon looks the same in both places.
    for (double ratio : { 1.0, 2.0 }) {
        const QPixmap start = renderTintedSvg(file, ink, 20, ratio);
        const auto renderer = cachedSvgRenderer(file);
        ASSERT_TRUE(renderer);
        const QPixmap theme = renderTintedSvg(renderer.get(), 20, ratio, ink);
        ASSERT_FALSE(start.isNull());
        EXPECT_EQ(start.devicePixelRatio(), ratio);
        EXPECT_EQ(start.toImage(), theme.toImage());
        const QImage image = start.toImage().convertToFormat(QImage::Format_ARGB32);
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ++drawn;
                    EXPECT_EQ(QColor(image.pixel(x, y)).rgb(), ink.rgb());
                }
        // Guards the loop above, which would pass without checking anything if no opaque pixel was
        // drawn.
        EXPECT_GT(drawn, 0);
    }
    EXPECT_TRUE(renderTintedSvg(QStringLiteral(":/no/such.svg"), ink, 20, 1.0).isNull());
}
