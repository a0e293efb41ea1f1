// The overlay's panel and its views: panel placement, key hints, the pill, the
// opening and closing fades, the result list with its detail, the category
// rail, and pictures of them in the dark and the light theme.
#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using spotlight::Entry;
using spotlight::Overlay;
using spotlight::ResultsView;
using spotlight::RailView;

namespace {

Entry make(const QString& name, const QString& maker, const QString& category, bool instrument,
           const QString& format = QStringLiteral("VST3"))
{
    Entry e;
    e.name = name;
    e.maker = maker;
    e.category = category;
    e.isInstrument = instrument;
    e.format = format;
    e.path = QStringLiteral("/p/%1.%2").arg(name, format.toLower());
    e.key = QStringLiteral("path:") + e.path.toLower();
    e.pathKey = e.key;
    return e;
}

// The tests use the positions: 0 to 5 are effects, and 6 Kars, 7 Piano One and 8 Sampler are
// instruments, the last with the format Built in. Glass Verb at 1 is marked unavailable.
QList<Entry> catalogue()
{
    QList<Entry> list;
    const char* effects[][3] = { { "Compactor", "Zam", "dynamics" }, { "Glass Verb", "Harbour", "reverb" },
                                 { "Tape Echo", "Harbour", "delay" },  { "Smooth EQ", "Zam", "eq" },
                                 { "Gate Keeper", "Lane", "dynamics" }, { "Wide Chorus", "Lane", "modulation" } };
    for (const auto& e : effects)
        list << make(QString::fromUtf8(e[0]), QString::fromUtf8(e[1]), QString::fromUtf8(e[2]), false);
    list << make(QStringLiteral("Kars"), QStringLiteral("Falk"), QStringLiteral("synth"), true)
         << make(QStringLiteral("Piano One"), QStringLiteral("Keys"), QStringLiteral("keys"), true)
         << make(QStringLiteral("Sampler"), QStringLiteral("Morvellan"), QStringLiteral("sampler"), true,
                 QStringLiteral("Built in"));
    list[1].unavailableReason = QStringLiteral("Needs a newer system library");
    return list;
}

/** Steps the overlay's frames until the condition holds (the clock runs meanwhile). */
bool stepUntil(Overlay* o, const std::function<bool()>& done, int ms = 3000)
{
    // o may be null: a caller whose overlay can be deleted during the wait passes nullptr and
    // steps through a QPointer inside done, since the plain pointer would dangle here. done is
    // asked once more for the result, so it must bear further calls after it held.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (o)
            o->step(0.016);
    }
    return done();
}

struct Rig {
    QWidget parent;
    QList<QString> adds;
    Overlay* overlay = nullptr;
    // With present false there is no opening fade, yet geometry and key hints can be read. Missing
    // add and destinationText hooks are filled in and given ones are kept. The last argument of
    // the overlay opens it on effects.
    Rig(int w, int h, spotlight::Hooks hooks = {}, bool present = true, QList<Entry> entries = catalogue())
    {
        parent.resize(w, h);
        if (!hooks.add)
            hooks.add = [this](const Entry& e, bool) { adds << e.name; };
        if (!hooks.destinationText)
            hooks.destinationText = [](const Entry&, bool) { return QStringLiteral("Global Plugins"); };
        overlay = new Overlay(&parent, std::move(entries), std::move(hooks), false);
        parent.show();
        if (present)
            overlay->present();
    }
};

void savePicture(QWidget& w, const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/") + name));
}

/** Plug-in pictures drawn with Qt: a panel face with knobs in the entry's own hue, some wide. */
struct Pictures {
    // The folder is deleted with this object, and the function from hook() captures this, so a
    // Pictures must outlive the overlays that use it. The theme test declares it before its Rigs,
    // which are therefore destroyed first.
    QTemporaryDir dir;
    QHash<QString, QString> paths;
    explicit Pictures(const QList<Entry>& entries)
    {
        for (int i = 0; i < entries.size(); ++i) {
            if (i == 5 || i == 7)
                continue; // some plug-ins have no picture
            // Among the entries with a picture, 1 and 4 get a wide face of 4 to 1 and the others
            // one of 16 to 10, so the views meet both shapes. For 5 and 7 hook() returns an empty
            // path.
            const QSize size = i % 3 == 1 ? QSize(1200, 300) : QSize(640, 400);
            QImage img(size, QImage::Format_RGB32);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient face(0, 0, 0, size.height());
            face.setColorAt(0, QColor::fromHsv((i * 47) % 360, 120, 150));
            face.setColorAt(1, QColor::fromHsv((i * 47) % 360, 160, 60));
            p.fillRect(img.rect(), face);
            p.fillRect(QRect(0, 0, size.width(), 40), QColor(0, 0, 0, 90));
            p.setPen(QColor(240, 240, 240));
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18, QFont::Bold));
            p.drawText(QRect(16, 0, size.width(), 40), Qt::AlignVCenter, entries[i].name.toUpper());
            for (int k = 0; k < 4; ++k) {
                const QPointF c(size.width() * (k + 1) / 5.0, size.height() * 0.6);
                p.setPen(QPen(QColor(20, 20, 20), 4));
                p.setBrush(QColor(225, 225, 230));
                p.drawEllipse(c, 34, 34);
                p.setPen(QPen(QColor(220, 70, 40), 5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(c, c + QPointF(24 * std::cos(k + i), -24 * std::sin(k + i)));
            }
            p.end();
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            img.save(path);
            paths.insert(entries[i].name, path);
        }
    }
    std::function<QString(const Entry&)> hook() const
    {
        return [this](const Entry& e) { return paths.value(e.name); };
    }
};

/** Paints the grid until every picture on screen has arrived and faded in. */
bool settlePictures(Overlay* o)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        o->step(0.016);
        if (o->grid()->isVisible())
            o->grid()->grab();
        else
            o->results()->grab();
        // waitForDone(0) doesn't wait; it only tells whether the pool is idle. The grid must also
        // report no placeholder, since a loaded picture may not have reached its card yet. While
        // the result list is showing, the idle pool alone decides.
        if ((!o->grid()->isVisible() || o->grid()->placeholderCount() == 0) && finderWorkerPool().waitForDone(0))
            return true;
    }
    return false;
}

struct AnimationsOff {
    // The destructor turns the animation on again even when a failed ASSERT leaves the test early,
    // so later tests that watch the fades still have one to watch.
    AnimationsOff() { uiprefs::current().animatePanels = false; }
    ~AnimationsOff() { uiprefs::current().animatePanels = true; }
};

} // namespace

TEST(SpotlightPanel, PanelPlacementAndLayout)
{
    struct Case {
        int w, h;
        QRect panel;
    };
    const Case cases[] = { { 1920, 1080, QRect(350, 150, 1220, 740) }, { 1000, 700, QRect(40, 40, 920, 620) },
                           { 1200, 800, QRect(40, 40, 1120, 720) } };
    // The panel is at most 1220 by 740 and keeps 40 px to the window's edges, so 1000 by 700
    // leaves 920 by 620. At 1920 by 1080 it is centred sideways, (1920 - 1220) / 2 = 350, but its
    // top is at 150, 20 px above the centred place of 170.
    for (const Case& c : cases) {
        Rig rig(c.w, c.h, {}, false);
        EXPECT_EQ(rig.overlay->panelRect(), c.panel) << c.w;
        const QRect p = c.panel;
        // QRect::bottom() is the last row inside, so bottom - top is the height less 1. In a panel
        // 720 high the rail starts at 115, where the options bar ends (65 + 50), and is 719 - 161
        // = 558 high, which leaves 47 px below it.
        EXPECT_EQ(rig.overlay->rail()->geometry(), QRect(p.left() + 1, p.top() + 115, 220, p.bottom() - p.top() - 161));
        EXPECT_EQ(rig.overlay->grid()->geometry().left(), p.left() + 221);
        EXPECT_EQ(rig.overlay->optionsBar()->geometry(), QRect(p.left() + 1, p.top() + 65, p.width() - 2, 50));
        const QRectF pill = rig.overlay->destinationPillRect();
        EXPECT_DOUBLE_EQ(pill.right(), p.right() - 18.0);
        EXPECT_EQ(rig.overlay->searchField()->geometry().right(), int(pill.left()) - 15);
        // A hint strip moves everything below the search row down by 30.
        rig.overlay->setHintText(QStringLiteral("Looking for new plug-ins..."));
        EXPECT_EQ(rig.overlay->optionsBar()->geometry().top(), p.top() + 95);
    }
}

TEST(SpotlightPanel, KeyHintsFollowTheModeAndTheHooks)
{
    const auto texts = [](const QList<spotlight::KeyHint>& hints) {
        QStringList out;
        for (const auto& h : hints)
            out << h.keys.join(QLatin1Char('+')) + QLatin1Char(' ') + h.label;
        return out;
    };
    spotlight::Hooks plain;
    plain.offersNewTrack = false;
    Rig bare(1200, 800, plain, false);
    // Text in the field switches the hints from browsing to searching: the entries for typing and
    // for the arrow keys go and Tab Favourite comes. New track and Rescan are missing because this
    // Rig offers neither.
    bare.overlay->searchField()->setText(QStringLiteral("comp"));
    EXPECT_EQ(texts(bare.overlay->keyHints()),
              (QStringList{ QStringLiteral("\u21B5 Add"), QStringLiteral("Tab Favourite"), QStringLiteral("Esc Close") }));

    spotlight::Hooks full;
    full.rescan = [] {};
    Rig rich(1200, 800, full, false);
    EXPECT_EQ(texts(rich.overlay->keyHints()),
              (QStringList{ QStringLiteral("Type Search"), QStringLiteral("\u2190+\u2192+\u2191+\u2193 Browse the pictures"),
                            QStringLiteral("\u21B5 Add"), QStringLiteral("Shift+\u21B5 New track"),
                            QStringLiteral("F5 Rescan"), QStringLiteral("Esc Close") }));
}

TEST(SpotlightPanel, PressesOnThePanelThePillAndOutside)
{
    AnimationsOff off;
    Rig rig(1200, 800);
    QPointer<Overlay> alive(rig.overlay);
    ASSERT_TRUE(stepUntil(rig.overlay, [&] { return !rig.overlay->opening(); }));
    // The pill without destination hooks is not interactive: a press on it does nothing.
    EXPECT_FALSE(rig.overlay->pillInteractive());
    QTest::mouseClick(rig.overlay, Qt::LeftButton, {}, rig.overlay->destinationPillRect().center().toPoint());
    EXPECT_FALSE(rig.overlay->closing());
    QTest::mouseClick(rig.overlay, Qt::LeftButton, {}, rig.overlay->panelRect().center());
    EXPECT_FALSE(rig.overlay->closing());
    // The panel begins at 40, 40 in a window of this size, so 5, 5 is on the overlay but outside
    // the panel, and such a press closes it.
    QTest::mouseClick(rig.overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(rig.overlay->closing());
    // With animations off the close takes one frame.
    rig.overlay->step(0.016);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
}

TEST(SpotlightPanel, FadesInAndClosingMidOpeningDoesNotJump)
{
    bool ran = false;
    Rig rig(1200, 800);
    Overlay* o = rig.overlay;
    QPointer<Overlay> alive(o);
    ASSERT_TRUE(o->opening());
    ASSERT_TRUE(o->fadeCover());
    EXPECT_FALSE(o->fadeCover()->background.isNull());
    o->step(0.016); // the first frame puts the panel's picture on the cover
    EXPECT_FALSE(o->fadeCover()->panel.isNull());
    EXPECT_EQ(o->fadeCover()->panelAt, o->panelHaloRect().topLeft());
    ASSERT_TRUE(stepUntil(o, [&] { return o->fadeCover() && o->fadeCover()->opacity > 0.3; }));
    // The close begins in the middle of the opening. It must go on with the same cover and fade
    // down from the opacity reached, say 0.35; a new cover at full opacity would flash. The 1e-9
    // in the check only absorbs rounding.
    const double reached = o->fadeCover()->opacity;
    ASSERT_LT(reached, 1.0);
    EXPECT_GT(o->fadeCover()->drop, 0.0);
    QPointer<spotlight::FadeCover> cover(o->fadeCover());
    o->dismiss([&] { ran = true; });
    o->dismiss([] { ADD_FAILURE() << "a second close is ignored"; });
    EXPECT_EQ(o->fadeCover(), cover.data()) << "the opening's cover is kept";
    o->step(0.016);
    EXPECT_LE(o->fadeCover()->opacity, reached + 1e-9) << "no jump back to full opacity";
    // The overlay is deleted during this wait, so stepUntil gets nullptr and the QPointer guards
    // each step. The cover may be deleted or only hidden by then, and both count as gone.
    ASSERT_TRUE(stepUntil(nullptr, [&] {
        if (alive)
            alive->step(0.016);
        return alive.isNull();
    }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(cover.isNull() || !cover->isVisible());
}

TEST(SpotlightPanel, ClosingAnOpenOverlayFadesFromFullOpacity)
{
    Rig rig(1000, 700);
    Overlay* o = rig.overlay;
    QPointer<Overlay> alive(o);
    ASSERT_TRUE(stepUntil(o, [&] { return !o->opening(); }));
    EXPECT_FALSE(o->fadeCover());
    // After the opening there is no cover, so the close makes a new one at full opacity. The
    // overlay itself is hidden at once and marked to let the mouse through, yet it must still be
    // stepped until the fade ends and it is deleted.
    o->dismiss();
    ASSERT_TRUE(o->fadeCover());
    EXPECT_FALSE(o->isVisible());
    EXPECT_DOUBLE_EQ(o->fadeCover()->opacity, 1.0);
    EXPECT_TRUE(o->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(stepUntil(nullptr, [&] {
        if (alive)
            alive->step(0.016);
        return alive.isNull();
    }));
}

TEST(SpotlightResultsView, GeometryScrollingAndTheDetailCrossfade)
{
    ResultsView v;
    // At 1000 the list takes 430, which is 43 percent. The same share would be 258 at 600 and 516
    // at 1200; the results 300 and 440 show the lower and the upper limit.
    for (const auto& [w, list] : { std::pair{ 1000, 430 }, { 600, 300 }, { 1200, 440 } }) {
        v.resize(w, 400);
        EXPECT_EQ(v.listWidth(), list) << w;
    }
    const QList<Entry> entries = catalogue();
    v.calls.entryAt = [&](int i) { return i >= 0 && i < entries.size() ? &entries[i] : nullptr; };
    QList<ResultsView::Row> rows;
    // This makes twelve rows: headers at 0, 4 and 8 and the entries 0 to 8 between them. A row
    // number exceeds its entry number by the headers passed, so row 5 is entry 3 and row 11 is
    // entry 8.
    for (int g = 0; g < 3; ++g) {
        rows.append({ true, QStringLiteral("Group %1").arg(g), -1, {} });
        for (int i = 0; i < 3; ++i)
            rows.append({ false, {}, g * 3 + i, {} });
    }
    v.resize(1000, 200);
    int changes = 0;
    v.calls.selectionChanged = [&] { ++changes; };
    v.setRows(rows);
    EXPECT_EQ(v.current(), 1);
    EXPECT_EQ(changes, 1);
    // Headers are 28 high and items 50, with 10 above and below: 10 + 84 + 450 + 10 = 554. Row 1
    // starts at 38, which is why y = 20 hits the header and y = 40 the first item.
    EXPECT_EQ(v.contentHeight(), 10 + 3 * 28 + 9 * 50 + 10);
    EXPECT_EQ(v.rowTop(4), 10 + 28 + 150);
    EXPECT_EQ(v.rowAt(QPoint(50, 20)), -1) << "a header";
    EXPECT_EQ(v.rowAt(QPoint(50, 40)), 1);
    EXPECT_EQ(v.rowAt(QPoint(600, 40)), -1) << "outside the list column";
    EXPECT_EQ(v.detailEntry(), 0);
    EXPECT_DOUBLE_EQ(v.crossfade(), 1.0) << "the first detail shows at once";

    // Far down, then back to the first item under the last header: the header stays visible.
    v.setCurrent(11);
    // Row 11 starts at 494, so the target is 494 - 200 + 58 = 352, which fits the row's 50 px and
    // 8 more above the lower edge. Row 5 starts at 216 and gives 184, which is 4 px above its
    // header at 188.
    EXPECT_DOUBLE_EQ(v.scrollTarget(), v.rowTop(11) - 200 + 58);
    v.setCurrent(5);
    EXPECT_DOUBLE_EQ(v.scrollTarget(), v.rowTop(5) - 28 - 4);
    EXPECT_EQ(v.previousDetailEntry(), 8);
    EXPECT_EQ(v.detailEntry(), 3);
    EXPECT_DOUBLE_EQ(v.crossfade(), 0.0);
    v.step(0.08);
    EXPECT_NEAR(v.crossfade(), 0.5, 1e-9);
    v.step(0.08);
    EXPECT_DOUBLE_EQ(v.crossfade(), 1.0) << "160 ms";

    // A wheel turn over the detail is consumed but does not scroll; over the list it does.
    v.setCurrent(1);
    for (int i = 0; i < 200 && v.step(0.016); ++i) {
    }
    // The steps before this let the scroll come to rest, so position and target agree and one
    // value can serve as the start for both wheel checks.
    const double before = v.scrollPosition();
    QWheelEvent overDetail(QPointF(700, 100), QPointF(700, 100), {}, QPoint(0, -120), Qt::NoButton, {},
                           Qt::NoScrollPhase, false);
    // Qt events start out accepted, so without ignore() the check would pass even if the view did
    // nothing with the event. x = 700 lies to the right of the 430 px list.
    overDetail.ignore();
    QCoreApplication::sendEvent(&v, &overDetail);
    EXPECT_TRUE(overDetail.isAccepted());
    EXPECT_DOUBLE_EQ(v.scrollTarget(), before);
    QWheelEvent overList(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, -120), Qt::NoButton, {},
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&v, &overList);
    EXPECT_GT(v.scrollTarget(), before);

    // A right press makes the row current and asks for its menu; a double click adds.
    int menuFor = -1, added = -1;
    v.calls.contextMenu = [&](int e, const QPoint&) { menuFor = e; };
    v.calls.activate = [&](int e) { added = e; };
    v.setRows(rows);
    // y = 113 is the middle of row 2, which runs from 88 to 138, and y = 63 further down is the
    // middle of row 1. The calls report entries and not rows, hence 1 and 0.
    QTest::mouseClick(&v, Qt::RightButton, {}, QPoint(50, 10 + 28 + 50 + 25));
    EXPECT_EQ(v.current(), 2);
    EXPECT_EQ(menuFor, 1);
    QTest::mouseDClick(&v, Qt::LeftButton, {}, QPoint(50, 10 + 28 + 25));
    EXPECT_EQ(added, 0);
}

TEST(SpotlightRail, HeightHighlightAndPresses)
{
    RailView rail;
    rail.resize(220, 300);
    QList<RailView::Row> rows;
    rows.append({ true, {}, QStringLiteral("Yours"), 0 });
    rows.append({ false, QStringLiteral("fav"), QStringLiteral("Favourites"), 2 });
    rows.append({ true, {}, QStringLiteral("Kinds"), 0 });
    for (int i = 0; i < 9; ++i)
        rows.append({ false, QStringLiteral("k%1").arg(i), QStringLiteral("Kind %1").arg(i), i });
    QStringList chosen;
    rail.choose = [&](const QString& key) { chosen << key; };
    rail.setRows(rows, QStringLiteral("none"));
    // 12 above, two headers of 36, ten items of 32 and 12 below make 416. The rail is 300 high,
    // which leaves 116 to scroll.
    EXPECT_EQ(rail.contentHeight(), 416);
    EXPECT_DOUBLE_EQ(rail.scrollMaximum(), 116);
    rail.step(0.016);
    EXPECT_DOUBLE_EQ(rail.highlightY(), -1) << "a key that matches no row";
    rail.setRows(rows, QStringLiteral("k0"));
    rail.step(0.016);
    // From -1 there is nothing to slide from, so one step lands on k0 at 116. The next change goes
    // from there to fav at 48 and takes several steps; step() returns false once nothing moves any
    // more.
    EXPECT_DOUBLE_EQ(rail.highlightY(), 12 + 36 + 32 + 36) << "from none it jumps";
    rail.setRows(rows, QStringLiteral("fav"));
    rail.step(0.016);
    EXPECT_GT(rail.highlightY(), 48.0) << "then it slides";
    for (int i = 0; i < 200 && rail.step(0.016); ++i) {
    }
    EXPECT_DOUBLE_EQ(rail.highlightY(), 48);

    // y = 20 is in the first header and reports nothing. y = 60 is in fav, which runs from 48 to
    // 80, and y = 156 in k1, from 148 to 180; the right and the middle button choose as well.
    QTest::mouseClick(&rail, Qt::LeftButton, {}, QPoint(50, 20)); // a header
    QTest::mouseClick(&rail, Qt::RightButton, {}, QPoint(50, 60));
    QTest::mouseClick(&rail, Qt::MiddleButton, {}, QPoint(50, 12 + 36 + 32 + 36 + 40));
    EXPECT_EQ(chosen, (QStringList{ QStringLiteral("fav"), QStringLiteral("k1") }));
}

TEST(SpotlightPanel, PicturesInTheDarkAndTheLightTheme)
{
    AnimationsOff off;
    // The theme is global, so its palette and name are copied here and put back at the end.
    // Otherwise later tests would paint in the light theme.
    const ThemePalette saved = currentPalette();
    const QString savedName = theme::currentThemeName();
    QList<Entry> list = catalogue();
    list[0].otherFormats = { make(QStringLiteral("Compactor (32-bit)"), QStringLiteral("Zam"), QStringLiteral("dynamics"),
                                  false, QStringLiteral("VST2")),
                             make(QStringLiteral("Compactor"), QStringLiteral("Zam"), QStringLiteral("dynamics"), false,
                                  QStringLiteral("CLAP")) };
    list[0].offerFormats = true;
    const Pictures pictures(list);
    spotlight::Hooks hooks;
    hooks.pictureFor = pictures.hook();
    for (const auto& [kind, suffix] : { std::pair{ 1, "" }, { 2, "_light" } }) {
        theme::setCurrentTheme(builtInPalette(kind), builtInThemeName(kind));
        {
            Rig big(1920, 1080, hooks, true, list);
            big.overlay->setHintText(QStringLiteral("Looking for new plug-ins..."));
            stepUntil(big.overlay, [&] { return !big.overlay->opening(); });
            EXPECT_TRUE(settlePictures(big.overlay));
            savePicture(big.parent, QStringLiteral("spotlight_browse_1920x1080%1.png").arg(suffix));
            spotlight::GridView* grid = big.overlay->grid();
            // Scrolled to the end, so that the fan and its hint show whole.
            for (int i = 0; i < 10; ++i) {
                QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(grid, &wheel);
            }
            // The wheel turns only set a target and these steps carry the grid there.
            // setFanOpenness(1) then shows the fan fully open without waiting for its animation.
            for (int i = 0; i < 200 && grid->step(0.016); ++i)
                QCoreApplication::processEvents();
            grid->openFan(grid->cardOfEntry(0), 1);
            grid->setFanOpenness(1);
            EXPECT_TRUE(settlePictures(big.overlay));
            savePicture(big.parent, QStringLiteral("spotlight_fan_1920x1080%1.png").arg(suffix));
            grid->closeFan();
            grid->step(0.016);
            savePicture(*big.overlay->rail(), QStringLiteral("spotlight_rail%1.png").arg(suffix));
            big.overlay->setHintText(QString());
            big.overlay->searchField()->setText(QStringLiteral("e"));
            for (int i = 0; i < 60 && big.overlay->results()->step(0.016); ++i) {
            }
            // The glow has to be full and the detail's crossfade over before the picture is taken,
            // or the picture would catch them half way and differ from run to run.
            stepUntil(big.overlay, [&] { return big.overlay->searchGlow() >= 1; });
            EXPECT_TRUE(settlePictures(big.overlay));
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 300) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                big.overlay->results()->step(0.016);
            }
            savePicture(big.parent, QStringLiteral("spotlight_results_1920x1080%1.png").arg(suffix));
        }
        Rig small(1000, 700, hooks, true, list);
        stepUntil(small.overlay, [&] { return !small.overlay->opening(); });
        EXPECT_TRUE(settlePictures(small.overlay));
        savePicture(small.parent, QStringLiteral("spotlight_small_1000x700%1.png").arg(suffix));
    }
    theme::setCurrentTheme(saved, savedName);
}

TEST(SpotlightGrid, LayoutKeysAndTheLongPress)
{
    QList<Entry> entries = catalogue();
    entries[0].offerFormats = true;
    entries[0].otherFormats = { make(QStringLiteral("Compactor"), QStringLiteral("Zam"), QStringLiteral("dynamics"),
                                     false, QStringLiteral("CLAP")) };
    spotlight::GridView grid;
    grid.calls.entryAt = [&](int i) { return i >= 0 && i < entries.size() ? &entries[i] : nullptr; };
    grid.setGroups({ { QStringLiteral("Zam"), QStringLiteral("2"), { 0, 3 } },
                     { QStringLiteral("Rest"), QStringLiteral("5"), { 1, 2, 4, 5, 6 } },
                     { QStringLiteral("None"), QString(), {} } });
    grid.show(); // a shown widget gets its resize events at once
    struct Case {
        int width, columns, card, picture;
    };
    // The widths show 48 px of margins in all and 16 px between cards: 400 - 48 - 16 = 336 makes
    // two cards of 168, and 1000 - 48 - 3 * 16 = 904 makes four of 226. At 48 nothing is left for
    // a card, so the other checks are skipped there.
    for (const Case& c : { Case{ 400, 2, 168, 104 }, Case{ 1000, 4, 226, 140 }, Case{ 48, 2, 0, 0 } }) {
        grid.resize(c.width, 500);
        if (c.card == 0) {
            EXPECT_TRUE(grid.cards().isEmpty()) << "48 px lays out nothing";
            continue;
        }
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_EQ(grid.cards()[0].picture.size(), QSizeF(c.card, c.picture)) << c.width;
        EXPECT_EQ(grid.headers().size(), 2) << "an empty group takes no room";
    }
    grid.resize(400, 300);
    // Rest: header at 6 + 38 + 104 + 42 = 190, its cards from 228 in rows of two.
    EXPECT_DOUBLE_EQ(grid.cards()[2].rect.top(), 228);
    EXPECT_DOUBLE_EQ(grid.cards()[4].rect.top(), 228 + 104 + 36);
    EXPECT_FALSE(grid.moveByKey(Qt::Key_A)) << "a letter goes on to the search field";
    EXPECT_TRUE(grid.moveByKey(Qt::Key_Down));
    EXPECT_EQ(grid.currentCard, 0) << "the first card";
    EXPECT_TRUE(grid.moveByKey(Qt::Key_Up));
    EXPECT_EQ(grid.currentCard, 0) << "the top row: nothing moves, still used";
    grid.moveByKey(Qt::Key_Right);
    grid.moveByKey(Qt::Key_Down);
    EXPECT_EQ(grid.currentCard, 2) << "the nearest card of the next row";
    // The row of cards below the second header runs from 228 to 332 and the grid is 300 high, so
    // the move has to scroll.
    EXPECT_GT(grid.scrollTarget(), 0.0);

    // A press held 450 ms opens the fan; one moved 7 px does not, 6 px still does.
    grid.setGroups(grid.groups);
    const QPoint on = grid.cards()[0].picture.center().toPoint();
    // The loop runs real events for up to 900 ms, twice the hold. In the case that must stay shut
    // the full time has to pass, or the check would prove nothing. The last case has to open the
    // fan, because the choice after the loop needs it open.
    for (const auto& [move, opens] : { std::pair{ 0, true }, { 7, false }, { 6, true } }) {
        grid.closeFan();
        QTest::mousePress(&grid, Qt::LeftButton, {}, on);
        if (move) {
            // The event is built by hand so that it carries the held left button and counts as a
            // move during the press.
            QMouseEvent moved(QEvent::MouseMove, QPointF(on + QPoint(move, 0)), QPointF(grid.mapToGlobal(on)),
                              Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&grid, &moved);
        }
        QElapsedTimer t;
        t.start();
        while (!grid.fanOpen() && t.elapsed() < 900)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(grid.fanOpen(), opens) << move;
        QTest::mouseRelease(&grid, Qt::LeftButton, {}, on);
    }
    int chosen = -1;
    grid.formatChosen = [&](int, int k) { chosen = k; };
    grid.chooseFanChoice(1);
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(grid.fanOpen());
}

TEST(SpotlightOptionsBar, SegmentsChipsRescanAndTheHighlight)
{
    spotlight::OptionsBar bar;
    bar.resize(1000, 50);
    bar.effectCount = 12;
    bar.instrumentCount = 3;
    QList<int> kinds;
    int rescans = 0;
    bar.kindChosen = [&](int k) { kinds << k; };
    bar.rescanPressed = [&] { ++rescans; };
    // The flags are plain fields, so layoutRects() has to run after a change and before a
    // rectangle is read or pressed. The same holds for locked and rescanOffered below.
    bar.layoutRects();
    EXPECT_TRUE(bar.rescanRect().isEmpty()) << "no Rescan without the hook";
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segmentRect(2).center().toPoint());
    EXPECT_EQ(kinds, QList<int>{ 2 });
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(bar.formatChipRect().left()) - 30, 25));
    EXPECT_EQ(rescans, 0);
    // The highlight slides from the first segment to the third and settles within 0.25 px.
    bar.step(0.016);
    // The press on the third segment was only reported through kindChosen; the bar didn't change
    // kindIndex itself. The highlight therefore starts at segment 0 and moves once the owner sets
    // kindIndex.
    EXPECT_EQ(bar.highlightRect(), bar.segmentRect(0));
    bar.kindIndex = 2;
    bar.step(0.016);
    EXPECT_GT(bar.highlightRect().left(), bar.segmentRect(0).left());
    EXPECT_LT(bar.highlightRect().left(), bar.segmentRect(2).left());
    int frames = 0;
    // step() returns false when the highlight is at rest. The limit of 200 keeps a slide without
    // end from hanging the test, and the check after the loop then fails.
    while (bar.step(0.016) && frames < 200)
        ++frames;
    EXPECT_LT(frames, 200);
    EXPECT_NEAR(bar.highlightRect().left(), bar.segmentRect(2).left(), 0.25);
    EXPECT_NEAR(bar.highlightRect().right(), bar.segmentRect(2).right(), 0.25);

    // One kind only: no selector, presses on the left report nothing; Rescan when offered.
    bar.locked = true;
    bar.rescanOffered = true;
    bar.layoutRects();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segmentRect(1).center().toPoint());
    EXPECT_EQ(kinds.size(), 1);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.rescanRect().center().toPoint());
    EXPECT_EQ(rescans, 1);
    bar.locked = false;
    bar.kindIndex = 0;
    for (const auto& [kind, suffix] : { std::pair{ 1, "" }, { 2, "_light" } }) {
        const ThemePalette saved = currentPalette();
        theme::setCurrentTheme(builtInPalette(kind), builtInThemeName(kind));
        savePicture(bar, QStringLiteral("spotlight_options_bar%1.png").arg(suffix));
        theme::setCurrentTheme(saved, QStringLiteral("saved"));
    }
}
