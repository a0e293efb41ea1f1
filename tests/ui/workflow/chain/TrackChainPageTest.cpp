// The chain page offscreen: its pictures at two sizes, the card gestures, the
// menus, the wheel and plug-in drops, each checked through the callbacks.
#include "app/core/WorkflowState.h"
#include "ui/shared/PluginPictures.h"
#include "ui/theme/UiPrefs.h"
#include "ui/workflow/chain/TrackChainPage.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace trackchain;

namespace {

// Prefers the real picture that pluginPicture finds for the name; size and both colours count only
// when there is none. The saved images can therefore differ between machines, and no check may
// depend on what the picture shows.
QPixmap picture(const QString& name, QSize size, QColor a, QColor b)
{
    QPixmap real = pluginPicture(QString(), name);
    if (!real.isNull())
        return real;
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, name);
    return pm;
}

// A rack always gets plug-in id 0, whatever id is passed, so it can be told apart only by its
// insert index. That is why the recorded calls name racks by index and plug-ins by id.
EffectEntry effect(int index, int id, const QString& name, QPixmap pic = {}, bool off = false, bool rack = false)
{
    EffectEntry e;
    e.insertIndex = index;
    e.pluginId = rack ? 0 : id;
    e.name = name;
    e.picture = pic;
    e.off = off;
    e.isRack = rack;
    return e;
}

// One chain with every kind of card: an instrument, MIDI effects, a running plug-in, a rack and a
// plug-in switched off. The tests expect its ids (11, 21, 23) and the rack's index 1 in their
// logs, and the order of the effects in the menu and drag checks, so a change here changes those
// expectations too.
Content fullChain()
{
    Content c;
    c.track = 2;
    c.name = QStringLiteral("Lead synth");
    c.color = QColor(0xe0, 0x7a, 0x3c);
    c.instrumentId = 11;
    c.instrumentName = QStringLiteral("Kars");
    c.instrumentPicture = picture(QStringLiteral("Kars"), { 480, 300 }, QColor(40, 60, 120), QColor(90, 30, 80));
    c.midiEffects = { QStringLiteral("Chord"), QStringLiteral("Arpeggiator (off)") };
    c.effects = { effect(0, 21, QStringLiteral("ZamComp"),
                         picture(QStringLiteral("ZamComp"), { 400, 260 }, QColor(30, 90, 60), QColor(20, 40, 30))),
                  effect(1, 0, QStringLiteral("Drum bus"), {}, false, true),
                  effect(2, 23, QStringLiteral("ZamDelay"),
                         picture(QStringLiteral("ZamDelay"), { 400, 260 }, QColor(120, 90, 30), QColor(60, 40, 10)),
                         true) };
    return c;
}

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// What the page asked for, in order. Moves and the two kinds of drop have lists of their own, so a
// test can check that one stays empty while another fills.
struct Calls
{
    QStringList log;
    QList<std::pair<int, int>> moves;
    QStringList dropped, onInstrument;
};

// The callbacks only write into calls and never change the content, so a page keeps its layout
// after a click, drag or drop. They hold calls by reference: declare it before the page so that it
// outlives it.
Callbacks recording(Calls& calls)
{
    Callbacks cb;
    cb.openNotes = [&calls] { calls.log << "notes"; };
    cb.closePage = [&calls] { calls.log << "close"; };
    cb.chooseColor = [&calls](QPoint) { calls.log << "color"; };
    cb.chooseInstrument = [&calls] { calls.log << "instrument"; };
    cb.openMidiEffects = [&calls] { calls.log << "midi"; };
    cb.openPluginWindow = [&calls](int id, QRect) { calls.log << QStringLiteral("window %1").arg(id); };
    cb.openRack = [&calls](int i) { calls.log << QStringLiteral("rack %1").arg(i); };
    cb.addEffect = [&calls](QPoint) { calls.log << "add"; };
    cb.setEffectOn = [&calls](int id, bool on) { calls.log << QStringLiteral("on %1 %2").arg(id).arg(on); };
    cb.removeEffect = [&calls](int i) { calls.log << QStringLiteral("remove %1").arg(i); };
    cb.moveEffect = [&calls](int a, int b) { calls.moves.append({ a, b }); };
    cb.dropPlugin = [&calls](QString s) { calls.dropped << s; };
    cb.dropOnInstrument = [&calls](QString s) { calls.onInstrument << s; };
    return cb;
}

// Animations are off so that a layout is final at once, and tests that need them turn them on
// again. Both the preference and the active workflow are global, so they are saved here and put
// back for the tests that follow.
class ChainPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animate = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = false;
        flow = workflow::active();
    }
    void TearDown() override
    {
        uiprefs::current().animatePanels = animate;
        workflow::setActive(flow);
    }
    // Both sizes of a picture: wide, and narrow (scale 0.6, scrolled to its end).
    void shoot(const Content& content, const QString& name, std::function<void(Page&)> before = {})
    {
        for (const bool narrow : { false, true }) {
            Calls calls;
            Page page(recording(calls));
            page.resize(narrow ? 640 : 1280, 260);
            page.setContent(content);
            // A hidden widget gets its resize event only when it is shown or grabbed. This first
            // grab delivers it and paints once, so the wheel event and the gestures below meet a
            // page that knows its size.
            page.grab();
            if (narrow) {
                QWheelEvent wheel(QPointF(300, 150), page.mapToGlobal(QPointF(300, 150)), QPoint(0, -2000),
                                  QPoint(0, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(&page, &wheel);
            }
            // Runs after the scroll and before the picture, so a gesture left unfinished here,
            // such as a press without its release, is what the picture shows.
            if (before)
                before(page);
            const QImage image = page.grab().toImage();
            // A grab is measured in device pixels, so the expected size is scaled by the page's
            // pixel ratio.
            EXPECT_EQ(image.size(), QSize(narrow ? 640 : 1280, 260) * page.devicePixelRatioF());
            image.save(artefact(name + (narrow ? QStringLiteral("-640.png") : QStringLiteral(".png"))));
            // Only content with an instrument is expected to be too wide for 640 px; the empty
            // page and the short audio chain are left out of the scale and scroll checks.
            if (narrow && content.instrumentId > 0) {
                EXPECT_DOUBLE_EQ(page.currentScale(), 0.6);
                EXPECT_GT(page.scrollOffset(), 0);
            }
        }
    }
    bool animate = false;
    int flow = 0;
};

void press(Page& page, QPoint at) { QTest::mousePress(&page, Qt::LeftButton, {}, at); }
void release(Page& page, QPoint at) { QTest::mouseRelease(&page, Qt::LeftButton, {}, at); }
// A move event has no button of its own, but the left one must be in its held buttons for the page
// to see a drag rather than a hover.
void moveHeld(Page& page, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, page.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &move);
}

// Sends the enter, move and drop of one drag. The drop follows even if the page refused the enter,
// so the page has to check the payload at the drop too. sendEvent returns after delivery, so the
// mime data may live on the stack.
void dropPayload(Page& page, QPoint at, const QByteArray& data)
{
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-morvellan-plugin"), data);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &drop);
}

} // namespace

TEST_F(ChainPage, PicturesOfItsStates)
{
    shoot(Content(), QStringLiteral("chain-empty"));
    Content audio;
    audio.track = 0;
    audio.name = QStringLiteral("Vocals");
    audio.color = QColor(70, 150, 220);
    audio.isAudio = true;
    audio.effects = { effect(0, 31, QStringLiteral("ZamEQ2")), effect(1, 32, QStringLiteral("ZamComp")) };
    shoot(audio, QStringLiteral("chain-audio-track"));
    shoot(fullChain(), QStringLiteral("chain-full"));
    // Two moves and no release: the first, 60 px, starts the drag, the second carries the card
    // about one card width on, and the picture catches it still held.
    shoot(fullChain(), QStringLiteral("chain-drag"), [](Page& page) {
        const QRect first = page.effectCardRect(0);
        press(page, first.center());
        moveHeld(page, first.center() + QPoint(60, 0));
        moveHeld(page, first.center() + QPoint(page.effectCardRect(1).width() + 20, 0));
    });
    // Enter and move without a drop, so the picture shows the instrument card while a plug-in
    // hovers over it.
    shoot(fullChain(), QStringLiteral("chain-drop-instrument"), [](Page& page) {
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-morvellan-plugin"), "/usr/lib/vst3/ZamVerb.vst3");
        const QPoint at = page.instrumentCardRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &move);
    });
    // Kept last, as the simple workflow then stays active until TearDown restores the earlier one.
    workflow::setActive(workflow::kSimple);
    Content simple = fullChain();
    simple.midiEffects.clear();
    shoot(simple, QStringLiteral("chain-simple"));
}

TEST_F(ChainPage, LayoutFollowsTrackKindAndWorkflow)
{
    Calls calls;
    Page page(recording(calls));
    page.resize(1280, 260);
    Content audio;
    audio.track = 0;
    audio.isAudio = true;
    audio.effects = { effect(0, 31, QStringLiteral("EQ")) };
    page.setContent(audio);
    page.grab();
    EXPECT_TRUE(page.instrumentCardRect().isNull()) << "an audio track has no instrument card";
    // An effect card's part number is EffectCardBase plus its place in the chain, so the first
    // card is the base itself.
    EXPECT_EQ(page.partAt(page.effectCardRect(0).center()), EffectCardBase);

    workflow::setActive(workflow::kSimple);
    Content plain = fullChain();
    plain.midiEffects.clear();
    page.setContent(plain);
    page.grab();
    // With the MIDI card gone the instrument card is the first in the row, so it starts at the
    // left margin of 16 px.
    EXPECT_EQ(page.instrumentCardRect().left(), 16) << "no MIDI effects card under the simple workflow";
    EXPECT_EQ(page.partAt(QPoint(20, 150)), InstrumentCard);
}

TEST_F(ChainPage, DraggingACardMovesItAndShortMovesAreClicks)
{
    Calls calls;
    Page page(recording(calls));
    page.resize(1280, 260);
    page.setContent(fullChain());
    page.grab();
    // Taken once for all the drags: the callbacks only record, so the cards are back in these
    // places after each one.
    const QRect c0 = page.effectCardRect(0), c1 = page.effectCardRect(1), c2 = page.effectCardRect(2);
    const auto dragTo = [&](int x) {
        press(page, c0.center());
        moveHeld(page, QPoint(x, c0.center().y()));
        release(page, QPoint(x, c0.center().y()));
    };
    dragTo(c1.center().x() + 5); // insertion index 2, less one for the card moving right
    dragTo(c2.center().x() + 5); // past every centre: to the end
    // The second number is the card's place after it has been taken out. Dropped past the last
    // centre, the insertion index is 3, and less one for the card itself that gives 2.
    EXPECT_EQ(calls.moves, (QList<std::pair<int, int>> { { 0, 1 }, { 0, 2 } }));

    calls = {};
    press(page, c0.center());
    moveHeld(page, c0.center() + QPoint(6, 0));
    release(page, c0.center() + QPoint(6, 0));
    EXPECT_TRUE(calls.moves.isEmpty());
    EXPECT_EQ(calls.log, QStringList { "window 21" }) << "6 px is still a click";

    calls = {};
    // Goes about half a card to the left, well past the click distance, yet the insertion index
    // stays 0. The card would land where it was, so neither a move nor a click may be reported.
    press(page, c0.center());
    moveHeld(page, QPoint(c0.left() + 2, c0.center().y()));
    release(page, QPoint(c0.left() + 2, c0.center().y()));
    EXPECT_TRUE(calls.moves.isEmpty()) << "back before its own centre";
    EXPECT_TRUE(calls.log.isEmpty()) << "a drag is never a click";
}

TEST_F(ChainPage, ClicksReachTheirCallbacks)
{
    Calls calls;
    Page page(recording(calls));
    page.resize(1280, 260);
    page.setContent(fullChain());
    page.grab();
    const auto click = [&](QPoint at) {
        press(page, at);
        release(page, at);
    };
    // The switch's place on the first card, repeated here as numbers; it has to follow when the
    // card's layout changes.
    const QRect sw = QRect(page.effectCardRect(0).left() + 6, 62, 22, 22);
    // A click counts only if press and release hit the same part, so sliding off the switch must
    // not toggle it or open the window.
    press(page, sw.center());
    release(page, page.effectCardRect(0).center());
    EXPECT_TRUE(calls.log.isEmpty()) << "press on the switch, release on the body";

    click(sw.center());
    click(page.effectCardRect(1).center());
    click(QPoint(page.effectCardRect(1).right() - 17, 73));
    click(page.instrumentCardRect().center());
    click(page.addEffectCardRect().center());
    click(QPoint(28, 21));
    click(QPoint(page.width() - 24, 22));
    // One entry for each click, in order. "on 21 0" asks for effect 21 to be switched off, since
    // it was on. The rack answers twice because its body and the spot near its right edge both
    // open it.
    EXPECT_EQ(calls.log, (QStringList { "on 21 0", "rack 1", "rack 1", "window 11", "add", "color", "close" }));
}

TEST_F(ChainPage, EffectMenuOffersMovesOnlyWhereTheyGo)
{
    Calls calls;
    Page page(recording(calls));
    page.resize(1280, 260);
    page.setContent(fullChain());
    page.show();
    page.grab();
    QStringList seen;
    const auto menuAt = [&](QPoint at) {
        // Queued before the event is sent: the menu runs its own event loop, so sendEvent returns
        // only once it is closed. The timer fires inside that loop, notes the entries and closes
        // the menu; without it the test would hang.
        QTimer::singleShot(0, [&seen] {
            seen.clear();
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (!a->isSeparator())
                        seen << a->text() + (a->isEnabled() ? "" : " [off]");
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, page.mapToGlobal(at));
        QApplication::sendEvent(&page, &event);
    };
    menuAt(page.effectCardRect(0).center());
    // The first card has nothing before it and the last nothing after it, so one move is disabled
    // on each. The third effect is off, hence "Switch On" in its menu.
    EXPECT_EQ(seen, (QStringList { "Open Its Window", "Switch Off", "Move Earlier [off]", "Move Later", "Remove" }));
    menuAt(page.effectCardRect(2).center());
    EXPECT_EQ(seen, (QStringList { "Open Its Window", "Switch On", "Move Earlier", "Move Later [off]", "Remove" }));
    seen = { "none" };
    menuAt(QPoint(page.width() - 24, 22));
    EXPECT_EQ(seen, QStringList { "none" }) << "no menu on the close button";
}

TEST_F(ChainPage, WheelScrollsOnlyWhenCardsOverflow)
{
    Calls calls;
    Page page(recording(calls));
    page.resize(1280, 260);
    page.setContent(fullChain());
    page.grab();
    // No pixel delta, only an angle of -240, which is two notches of an ordinary wheel.
    QWheelEvent wheel(QPointF(300, 150), page.mapToGlobal(QPointF(300, 150)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Accepted beforehand, so the check below holds only if the page itself gave the event up.
    wheel.setAccepted(true);
    QApplication::sendEvent(&page, &wheel);
    EXPECT_FALSE(wheel.isAccepted()) << "cards that fit leave the wheel to the parent";

    page.resize(640, 260);
    page.grab();
    QWheelEvent again(QPointF(300, 150), page.mapToGlobal(QPointF(300, 150)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page, &again);
    EXPECT_TRUE(again.isAccepted());
    // The angle delta counts half: 240 becomes 120 px, or 60 px for each notch.
    EXPECT_EQ(page.scrollOffset(), 120);
}

TEST_F(ChainPage, DropsGoToTheirTarget)
{
    Calls calls;
    Page page(recording(calls));
    page.resize(1280, 260);
    page.setContent(fullChain());
    page.grab();
    // Three payloads: a plain path, a path with a second line, which must arrive whole and
    // unchanged, and an empty one, which must reach no callback.
    dropPayload(page, page.addEffectCardRect().center(), "/usr/lib/vst3/ZamVerb.vst3");
    dropPayload(page, page.instrumentCardRect().center(), "/usr/lib/vst3/Kars.vst3\nvst3:ABCD");
    dropPayload(page, page.addEffectCardRect().center(), "");
    EXPECT_EQ(calls.dropped, QStringList { "/usr/lib/vst3/ZamVerb.vst3" });
    EXPECT_EQ(calls.onInstrument, QStringList { "/usr/lib/vst3/Kars.vst3\nvst3:ABCD" });

    page.setContent(Content());
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-morvellan-plugin"), "x");
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "no track, no drop";
}

TEST_F(ChainPage, NewEffectGrowsInOnlyOnTheSameTrack)
{
    uiprefs::current().animatePanels = true;
    Calls calls;
    Page page(recording(calls));
    page.resize(1280, 260);
    page.show();
    Content c = fullChain();
    page.setContent(c);
    // Brings the first layout to rest, so that what animates later is the new card alone. The cap
    // keeps an animation that never ends from hanging the test.
    for (int i = 0; i < 200 && page.animating(); ++i)
        page.stepAnimation();
    page.grab();
    const int addLeft = page.addEffectCardRect().left();
    c.effects << effect(3, 24, QStringLiteral("ZamVerb"));
    page.setContent(c);
    EXPECT_TRUE(page.animating());
    page.grab();
    EXPECT_EQ(page.addEffectCardRect().left(), addLeft) << "the new card starts with no width";
    // A card without width shares its place with the add card next to it, so either may answer for
    // this point.
    EXPECT_TRUE(page.partAt(QPoint(page.effectCardRect(3).left() + 10, 70)) == EffectCardBase + 3 ||
                page.partAt(QPoint(page.effectCardRect(3).left() + 10, 70)) == AddEffectCard);
    // Lets real time pass as well as steps. After 400 rounds the loop gives up, and the check
    // below then fails and prints the scale it has reached and the one it wants.
    QTest::qWait(200);
    for (int i = 0; i < 400 && page.animating(); ++i) {
        QTest::qWait(5);
        page.stepAnimation();
    }
    EXPECT_FALSE(page.animating()) << page.currentScale() << " " << page.wantedScale();
    page.grab();
    EXPECT_GT(page.addEffectCardRect().left(), page.effectCardRect(3).right()) << "fully there, neighbours pushed";

    // Animations are still on and this chain is longer too, but no step is made: the new track's
    // fifth card must have its full width in the very first layout.
    Content other = c;
    other.track = 5;
    other.effects << effect(4, 25, QStringLiteral("ZamGate"));
    page.setContent(other);
    page.grab();
    EXPECT_GT(page.addEffectCardRect().left(), page.effectCardRect(4).right()) << "another track's cards do not grow in";
    EXPECT_FALSE(page.effectCardRect(4).isNull());
}

TEST_F(ChainPage, EqualContentChangesNothing)
{
    Calls calls;
    Page page(recording(calls));
    page.resize(640, 260);
    page.show();
    const Content c = fullChain();
    page.setContent(c);
    // Lets the paints caused by showing and filling the page finish before counting starts.
    QTest::qWait(20);
    int paints = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*n;
            // The event goes on to the page, so it still paints while it is being counted.
            return false;
        }
    } counter(&paints);
    page.installEventFilter(&counter);
    Content same = c;
    page.setContent(same);
    QTest::qWait(30);
    EXPECT_EQ(paints, 0) << "equal content, pictures by cache key";
    Content other = c;
    // copy() makes a pixmap with the same pixels but a new cache key. Equality goes by that key,
    // so the page takes it for a new picture and paints again.
    other.effects[0].picture = other.effects[0].picture.copy();
    EXPECT_FALSE(other == c) << "a new picture is new content";
    page.setContent(other);
    QTest::qWait(30);
    EXPECT_GT(paints, 0);
    page.removeEventFilter(&counter);
}

TEST(ChainCardWidth, FollowsThePictureWithinItsLimits)
{
    struct Case { QSize picture; int pageHeight; int width; };
    // No picture gives 220. Otherwise the width stays within 200 and 480: 4000 x 100 is cut to
    // 480, 100 x 100 is raised to 200, and 400 x 200 falls between at 316. The page's height
    // counts as well: on a page of 140 the 4:1 picture gets only 200, less than the 2:1 one on a
    // page of 260.
    for (const Case& c : { Case { {}, 260, 220 }, Case { { 4000, 100 }, 260, 480 }, Case { { 100, 100 }, 260, 200 },
                           Case { { 400, 200 }, 260, 316 }, Case { { 400, 100 }, 140, 200 },
                           Case { { 1000, 100 }, 140, 480 } }) {
        QPixmap pm;
        if (!c.picture.isEmpty())
            pm = QPixmap(c.picture);
        EXPECT_EQ(pictureCardWidth(pm, c.pageHeight), c.width) << c.picture.width() << "x" << c.picture.height();
    }
}
