// The mixer's widgets as built: insert cards, strips, knobs and the dB ruler;
// the shell's view state, left panel side and mirrored top scroll bar; and
// pictures of the docked and the full-screen mixer.
#include "ui/mixer/InsertCardWidget.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/ThemeTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Creates insert cards, strips and whole views and reads back their texts, sizes, visibility and
// signals. A card is filled by its constructor and then by setSlot, which gives it a position.
// User actions are checked through the signals they send. Checks that depend on scroll ranges or
// positions show the view and process events first, because those values come from a layout pass.
// The last case saves pictures of both view states in the artefact folder.
MixerInsert slot(const QString& name, std::int32_t id = 0, bool bypassed = false)
{
    return MixerInsert { name, QString(), id, bypassed, nullptr };
}

// Creates the folder on first use and returns a full path in it; mkpath also succeeds when the
// folder is already there.
QString artefact(const QString& name)
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

} // namespace

TEST(MixerWidgets, InsertCardsAsBuilt)
{
    InsertCardWidget blank(slot(QString()));
    EXPECT_EQ(blank.objectName(), QStringLiteral("InsertCard"));
    EXPECT_EQ(blank.height(), 32);
    EXPECT_TRUE(blank.nameLabel->text().isEmpty());
    // The tip is the shown name followed by a fixed hint, so a nameless card starts with the two
    // separating spaces.
    EXPECT_EQ(blank.toolTip(), QStringLiteral("  (double-click: editor, right-click: options)"));
    EXPECT_TRUE(blank.slotLabel->text().isEmpty()) << "no number before the card has its slot";
    // The power button is the inverse of the bypass flag: checked means not bypassed.
    EXPECT_TRUE(blank.power->isChecked());
    EXPECT_EQ(blank.power->toolTip(), QStringLiteral("Power / Bypass"));
    EXPECT_EQ(blank.editorButton->toolTip(), QStringLiteral("Open Editor"));
    EXPECT_EQ(blank.removeButton->toolTip(), QStringLiteral("Remove"));
    EXPECT_EQ(blank.grip->toolTip(), QStringLiteral("Drag to reorder"));
    EXPECT_EQ(blank.grip->size(), QSize(16, 22));
    EXPECT_EQ(blank.mixButton->toolTip(), QStringLiteral("Mix: how much of this effect is heard. Click to change."));
    EXPECT_TRUE(blank.mixButton->isHidden());

    InsertCardWidget off(slot(QStringLiteral("Gate"), 0, true));
    EXPECT_FALSE(off.power->isChecked());
    QSignalSpy toggled(&off, &InsertCardWidget::bypassToggled);
    off.power->click();
    ASSERT_EQ(toggled.count(), 1);
    // The signal carries the new bypass flag, not the button's state: switching power on sends
    // false.
    EXPECT_FALSE(toggled[0][0].toBool());
    EXPECT_FALSE(off.bypassed);

    // The mix button shows only below 0.9995.
    struct Mix { float mix; const char* text; };
    // 0.5 gives 50%. 0.9996 is above the limit, so the text is empty and the button hidden. 0.125
    // is 12.5 percent and rounds up to 13%.
    for (const Mix m : { Mix { 0.5f, "50%" }, Mix { 0.9996f, "" }, Mix { 0.125f, "13%" } }) {
        InsertCardWidget card(slot(QStringLiteral("Comp")));
        // The mix source goes in before setSlot, the call after which the number and the mix text
        // are read. The slot index counts from 0, so 2 shows as 3.
        card.mixOf = [m](std::int32_t) { return m.mix; };
        card.setSlot(slot(QStringLiteral("Comp"), 42), 2);
        EXPECT_EQ(card.slotLabel->text(), QStringLiteral("3"));
        EXPECT_EQ(card.mixButton->text(), QString::fromLatin1(m.text)) << m.mix;
        EXPECT_EQ(card.mixButton->isHidden(), *m.text == 0) << m.mix;
    }

    // A rack names its chains and effects.
    MixerInsert rack = slot(QStringLiteral("Wide"));
    rack.rack = std::make_shared<MixerRack>();
    // Effects are counted over the rack's chains together: two chains, one of them empty, hold one
    // effect. Each count picks its own singular or plural, and the second half of the check swaps
    // them.
    rack.rack->chains = { makeRackChain(1), makeRackChain(2) };
    rack.rack->chains[0].inserts = { slot(QStringLiteral("A"), 3) };
    EXPECT_EQ(InsertCardWidget::shownName(rack), QStringLiteral("Wide  ") + QChar(0x00B7) + QStringLiteral("  2 chains, 1 effect"));
    rack.rack->chains.removeLast();
    rack.rack->chains[0].inserts.append(slot(QStringLiteral("B"), 4));
    InsertCardWidget card(rack);
    card.setSlot(rack, 0);
    EXPECT_EQ(card.toolTip(), QStringLiteral("Wide  ") + QChar(0x00B7)
                                  + QStringLiteral("  1 chain, 2 effects  (double-click: editor, right-click: options)"));
    EXPECT_TRUE(card.holdsRack);
}

TEST(MixerWidgets, TheGripStartsADragAfterFourPixels)
{
    InsertCardWidget card(slot(QStringLiteral("Comp")));
    card.show();
    QSignalSpy moved(&card, &InsertCardWidget::dragMovedTo);
    QSignalSpy released(&card, &InsertCardWidget::dragReleasedAt);
    QTest::mousePress(card.grip, Qt::LeftButton, {}, QPoint(8, 10));
    // The press was at y 10, so this move is 3 pixels away and too short. The next one, at y 16,
    // is 6 away and starts the drag. The moves are built by hand so that they report the left
    // button as held.
    QMouseEvent small(QEvent::MouseMove, QPointF(8, 13), card.grip->mapToGlobal(QPointF(8, 13)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card.grip, &small);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_FALSE(card.dragging);
    QMouseEvent far(QEvent::MouseMove, QPointF(8, 16), card.grip->mapToGlobal(QPointF(8, 16)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card.grip, &far);
    EXPECT_EQ(moved.count(), 0) << "the move that starts the drag reports nothing";
    EXPECT_TRUE(card.dragging);
    QMouseEvent further(QEvent::MouseMove, QPointF(8, 19), card.grip->mapToGlobal(QPointF(8, 19)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card.grip, &further);
    ASSERT_EQ(moved.count(), 1);
    // The reported y is in global screen coordinates, not in those of the grip.
    EXPECT_EQ(moved[0][0].toInt(), int(card.grip->mapToGlobal(QPointF(8, 19)).y()));
    // The property holds the style template with its placeholder still in it, so the check does
    // not depend on the colours of the current theme.
    EXPECT_TRUE(card.property(themeTemplateProperty()).toString().contains(QStringLiteral("${accent}")));
    QTest::mouseRelease(card.grip, Qt::LeftButton, {}, QPoint(8, 16));
    EXPECT_EQ(released.count(), 1);
    EXPECT_FALSE(card.dragging);
}

TEST(MixerWidgets, StripsKnobsAndTheRulerAsBuilt)
{
    MixerView view(nullptr, 2);
    MixerStrip* strip = view.stripWidgetFor(0);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->objectName(), QStringLiteral("MixerStrip"));
    EXPECT_EQ(strip->minimumWidth(), 76);
    // Equal minimum and maximum fix the width, and the strip pitch used for wheel scrolling is
    // built on that width.
    EXPECT_EQ(strip->maximumWidth(), 76);
    EXPECT_EQ(strip->minimumHeight(), 340);
    EXPECT_TRUE(strip->acceptDrops());
    EXPECT_FALSE(view.stripWidgets().last()->acceptDrops()) << "the master takes no drops";
    EXPECT_EQ(strip->faderWidget->objectName(), QStringLiteral("VolumeFader"));
    EXPECT_EQ(strip->faderWidget->toolTip(), QStringLiteral("Volume (double-click for 0 dB)"));
    EXPECT_EQ(strip->panWidget->size(), QSize(34, 34));
    EXPECT_EQ(strip->panWidget->toolTip(), QStringLiteral("Pan: Center"));
    EXPECT_EQ(strip->widthWidget->size(), QSize(26, 26));
    EXPECT_EQ(strip->widthWidget->toolTip(), QStringLiteral("Stereo width: 100%"));
    EXPECT_TRUE(strip->panWidget->property("morvellanHoverTipLive").toBool());
    DbScaleRulerWidget ruler;
    // A new ruler starts with -1 at both ends, a position outside the widget, until it is lined
    // up.
    EXPECT_EQ(ruler.travelTop, -1);
    EXPECT_EQ(ruler.travelBottom, -1);
    EXPECT_EQ(ruler.width(), 40);

    // A pan drag reports its first value as the baseline of the whole gesture.
    QSignalSpy edits(strip, &MixerStrip::paramEdited);
    strip->beginGesture();
    strip->onPanKnobMoved(0.25f);
    strip->onPanKnobMoved(0.5f);
    ASSERT_EQ(edits.count(), 2);
    // Arguments 2 and 3 are the old and the new value. The second edit still gives 0.0 as the old
    // value, not 0.25, so undoing the gesture can go back to its start. Argument 4 is the same in
    // both edits and ties them together.
    EXPECT_EQ(edits[1][2].toFloat(), 0.0f);
    EXPECT_EQ(edits[1][3].toFloat(), 0.5f);
    EXPECT_EQ(edits[0][4], edits[1][4]);
}

TEST(MixerWidgets, TheShellsStatesAndTheLeftPanelsSide)
{
    MixerView view(nullptr, 16);
    view.resize(1600, 340);
    view.show();
    QCoreApplication::processEvents();
    // The button names the state to switch to, not the current one.
    EXPECT_EQ(view.viewStateButton->text(), QStringLiteral("Fullscreen"));
    EXPECT_TRUE(view.trackListPanel->isHidden());
    view.setViewState(1);
    EXPECT_EQ(view.viewStateButton->text(), QStringLiteral("Dock"));
    EXPECT_FALSE(view.trackListPanel->isHidden());
    view.setViewState(0);
    EXPECT_TRUE(view.trackListPanel->isHidden());
    QSignalSpy toggle(&view, &MixerView::viewStateToggleRequested);
    QSignalSpy close(&view, &MixerView::minimizeRequested);
    view.viewStateButton->click();
    view.closeButton->click();
    EXPECT_EQ(toggle.count(), 1);
    EXPECT_EQ(close.count(), 1);

    auto* row = qobject_cast<QHBoxLayout*>(view.mainRow->layout());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->indexOf(view.leftPanel), 0);
    view.setLeftPanelOnRight(true);
    // The second call must change nothing: the panel stays directly before the master's host.
    view.setLeftPanelOnRight(true);
    EXPECT_EQ(row->indexOf(view.leftPanel), row->indexOf(view.masterHost) - 1);
    EXPECT_TRUE(view.leftPanel->property(themeTemplateProperty()).toString().contains(QStringLiteral("${popupEdge}")));
    view.setLeftPanelOnRight(false);
    EXPECT_EQ(row->indexOf(view.leftPanel), 0);

    // Sixteen strips do not fit beside the panel: the top bar shows and follows the strips.
    QCoreApplication::processEvents();
    QScrollBar* hidden = view.stripScroll->horizontalScrollBar();
    // The range must already be there, or the two values set below would be clamped to 0.
    ASSERT_GT(hidden->maximum(), 0);
    EXPECT_FALSE(view.topBar->isHidden());
    // The bars mirror each other in both directions: 120 set on the top one reaches the hidden
    // one, and 40 comes back.
    view.topBar->setValue(120);
    EXPECT_EQ(hidden->value(), 120);
    hidden->setValue(40);
    EXPECT_EQ(view.topBar->value(), 40);
    // The two strips left do fit, so the top bar hides once the removals have been laid out.
    view.removeStripsFrom(2);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(view.topBar->isHidden());
    // The hidden bar keeps its room in the layout, so the strips do not jump when it comes and
    // goes.
    EXPECT_TRUE(view.topBar->sizePolicy().retainSizeWhenHidden());
}

TEST(MixerPictures, DockedAndFullScreen)
{
    struct Shot { int w; int h; int state; const char* name; };
    const qreal dpr = qApp->devicePixelRatio();
    // The scale goes into the file name, as in @2x, so pictures taken at different ratios do not
    // overwrite each other.
    const QString suffix = dpr > 1.0 ? QStringLiteral("@%1x").arg(dpr) : QString();
    for (const Shot s : { Shot { 1600, 340, 0, "mixer_docked_1600x340" }, Shot { 1920, 1080, 1, "mixer_fullscreen_1920x1080" } }) {
        MixerView view(nullptr, 16);
        // Each track is 37 degrees of hue further on, wrapped to stay below 360: track 10 gets 370
        // - 360 = 10.
        view.setTrackColorProvider([](int t) { return QColor::fromHsv((t * 37) % 360, 150, 220); });
        view.renameStrip(0, QStringLiteral("Drums"));
        view.renameStrip(1, QStringLiteral("Bass"));
        view.setStripVolume(1, 0.5f);
        view.setStripPan(2, -0.4f);
        view.strips[0].inserts = { slot(QStringLiteral("Compressor"), 0), slot(QStringLiteral("Reverb"), 0, true) };
        view.addSend(0, 1);
        view.setStripMuteSolo(3, true, false);
        view.setViewState(s.state);
        view.resize(s.w, s.h);
        view.show();
        QCoreApplication::processEvents();
        // Lining up the ruler needs faders that already have their place, so this comes after the
        // events and before the picture.
        view.alignDbRuler();
        const QPixmap picture = view.grab();
        // grab returns device pixels: 1600 by 340 becomes 3200 by 680 at a ratio of 2.
        EXPECT_EQ(picture.size(), QSize(int(s.w * dpr), int(s.h * dpr)));
        EXPECT_TRUE(picture.save(artefact(QString::fromLatin1(s.name) + suffix + QStringLiteral(".png"))));
    }
}
