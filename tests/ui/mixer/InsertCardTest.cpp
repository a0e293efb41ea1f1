// Insert cards: names, the mix through the engine's mix table, the three
// menu forms with their failing hooks, bypass reports, the insert-list walks,
// and a picture of the card states.
#include "ui/mixer/InsertCardWidget.h"
#include "ui/mixer/InsertWalks.h"
#include "ui/mixer/MixerView.h"

#include "engine/graph/PluginSlots.h"
#include "ui/kit/BigKnob.h"
#include "ui/theme/BuiltInThemes.h"
#include "tests/support/MenuTexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Drives insert cards on their own, then the walks over insert lists, then the cards' drawing. The
// helpers build plain MixerInsert values; applyInsert hands one to a card with its slot index, and
// what the user does comes back as signals. The mix does not travel in the insert: a card takes it
// from the engine's table by plug-in id, so a test sets it before it applies the insert. That
// table and the theme outlive a test, so the tests that set a mix use ids of their own.
MixerInsert effect(const QString& name, std::int32_t id, bool bypassed = false)
{
    return MixerInsert { name, QString(), id, bypassed, nullptr };
}

// Builds a rack slot with one chain for each inner list, in the given order. The slot's own id is
// 0; a test that needs another sets it afterwards.
MixerInsert rackSlot(const QString& name, const QList<QList<MixerInsert>>& chains)
{
    MixerInsert slot = effect(name, 0);
    // effect left the rack null, so it has to exist before a chain can be appended.
    slot.rack = std::make_shared<MixerRack>();
    for (int i = 0; i < chains.size(); ++i) {
        slot.rack->chains.append(makeRackChain(i + 1));
        slot.rack->chains.last().inserts = chains[i];
    }
    return slot;
}

} // namespace

TEST(InsertCards, RackNamesAndTheMixThroughTheEngine)
{
    InsertCardWidget card(effect(QStringLiteral("Bus"), 0));
    // Two chains with 2 + 1 effects give the tooltip's "2 chains, 3 effects". The card was made
    // from a plain slot, so isRack has to follow applyInsert.
    const MixerInsert bus = rackSlot(QStringLiteral("Bus"), { { effect("A", 5), effect("B", 6) }, { effect("C", 7) } });
    card.applyInsert(bus, 0);
    EXPECT_EQ(card.toolTip(), QStringLiteral("Bus  ") + QChar(0x00B7)
                                  + QStringLiteral("  2 chains, 3 effects  (double-click: editor, right-click: options)"));
    EXPECT_TRUE(card.isRack);

    const std::int32_t id = 4711;
    // The engine holds a fraction and the button shows whole percent: 0.333 reads "33%".
    engine::setPluginMix(id, 0.333f);
    InsertCardWidget comp(effect(QStringLiteral("Comp"), id));
    comp.applyInsert(effect(QStringLiteral("Comp"), id), 1);
    EXPECT_EQ(comp.mixButton->text(), QStringLiteral("33%"));
    // isHidden asks for the button's own state. isVisible would be false here in any case, because
    // the card is never shown.
    EXPECT_FALSE(comp.mixButton->isHidden());

    // The popup sets the engine's mix and the card follows; its commit reports.
    QSignalSpy edited(&comp, &InsertCardWidget::mixEdited);
    comp.openMixKnob();
    // openMixKnob hands nothing back, so the popup is looked up among the visible top-level
    // widgets.
    bigknob::Popup* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<bigknob::Popup*>(w); p && p->isVisible())
            popup = p;
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->spec.label, QStringLiteral("Mix"));
    EXPECT_EQ(popup->displayText(50.0), QStringLiteral("50% wet"));
    // The popup counts in percent, the engine from 0 to 1: 50.0 here is 0.5 there.
    popup->setValue(50.0);
    EXPECT_FLOAT_EQ(engine::pluginMix(id), 0.5f);
    EXPECT_EQ(comp.mixButton->text(), QStringLiteral("50%"));
    // Called by hand in place of the end of a user's gesture. The value change and the commit
    // together make one report.
    popup->spec.onCommit();
    EXPECT_EQ(edited.count(), 1);
    // A fully wet mix needs no readout, so the button empties and hides.
    popup->setValue(100.0);
    EXPECT_TRUE(comp.mixButton->isHidden());
    EXPECT_TRUE(comp.mixButton->text().isEmpty());
    // Deleted at once, so that the popup is gone before the top-level widgets are counted below.
    delete popup;

    // No popup without a plug-in.
    const int before = int(QApplication::topLevelWidgets().size());
    InsertCardWidget empty(effect(QString(), 0));
    empty.openMixKnob();
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before + 1) << "only the card itself";
}

TEST(InsertCards, TheThreeMenuFormsAndTheirHooks)
{
    engine::setPluginMix(812, 1.0f);
    InsertCardWidget card(effect(QStringLiteral("Verb"), 812));
    card.applyInsert(effect(QStringLiteral("Verb"), 812), 0);
    // A hook that fails before it adds anything leaves a disabled placeholder in the submenu, and
    // the rest of the menu is still built.
    card.automationMenuHook = [](QMenu*, int) { throw std::runtime_error("no parameters"); };
    card.pluginMenuHook = [](QMenu* m, int) {
        // The entry is added before the throw and must stay. The thrown value is an int, so
        // catching std::exception alone would not be enough.
        m->addAction(QStringLiteral("Route MIDI"));
        throw 3;
    };
    card.slotMenuHook = [](QMenu* m, int slot) { m->addAction(QStringLiteral("Put in an Effect Rack %1").arg(slot)); };
    {
        QMenu menu;
        card.buildMenu(menu);
        EXPECT_EQ(menuTexts(menu), (QStringList { "Bypass", "Open Editor", "Rename...", "Mix: 100%...", "-", "Route MIDI", "-",
                                              "Create Automation", "-", "Put in an Effect Rack 0", "-", "Move Up",
                                              "Move Down", "-", "Remove" }));
        QMenu* automation = menuAction(menu, QStringLiteral("Create Automation"))->menu();
        ASSERT_EQ(automation->actions().size(), 1);
        EXPECT_EQ(automation->actions()[0]->text(), QStringLiteral("(parameters unavailable)"));
        EXPECT_FALSE(automation->actions()[0]->isEnabled());

        QSignalSpy toggled(&card, &InsertCardWidget::bypassToggled);
        menuAction(menu, QStringLiteral("Bypass"))->trigger();
        ASSERT_EQ(toggled.count(), 1);
        EXPECT_TRUE(toggled[0][0].toBool());
        // The power button is checked while the effect runs, so bypassing unchecks it.
        EXPECT_FALSE(card.power->isChecked());
        card.setBypassed(false);
        // Besides proving that setters are silent, this leaves the card bypassed, which is why the
        // next menu starts with "Enable".
        card.applyInsert(effect(QStringLiteral("Verb"), 812, true), 0);
        EXPECT_EQ(toggled.count(), 1) << "setters report nothing";
    }
    // A refusal takes out both the plug-in hook's entries and "Create Automation", along with
    // their separators; the slot hook's entry stays.
    card.pluginMenusAllowed = [](int) { return false; };
    {
        QMenu menu;
        card.buildMenu(menu);
        EXPECT_EQ(menuTexts(menu), (QStringList { "Enable", "Open Editor", "Rename...", "Mix: 100%...", "-",
                                              "Put in an Effect Rack 0", "-", "Move Up", "Move Down", "-", "Remove" }));
    }
    InsertCardWidget rack(effect(QStringLiteral("Bus"), 0));
    // A rack card has no editor and no mix entry. No hooks are set on this one, so the list holds
    // just the card's own entries.
    rack.applyInsert(rackSlot(QStringLiteral("Bus"), { {} }), 2);
    {
        QMenu menu;
        rack.buildMenu(menu);
        EXPECT_EQ(menuTexts(menu), (QStringList { "Open Rack", "Bypass", "Rename...", "-", "Move Up", "Move Down", "-",
                                              "Remove Rack" }));
        QSignalSpy removed(&rack, &InsertCardWidget::removeRequested);
        menuAction(menu, QStringLiteral("Remove Rack"))->trigger();
        EXPECT_EQ(removed.count(), 1);
    }
    InsertCardWidget blank(effect(QString(), 0));
    {
        QMenu menu;
        blank.buildMenu(menu);
        EXPECT_EQ(menuTexts(menu), QStringList { "Add Effect..." });
        QSignalSpy add(&blank, &InsertCardWidget::addEffectRequested);
        menu.actions()[0]->trigger();
        EXPECT_EQ(add.count(), 1);
    }
}

TEST(InsertCards, WalksVisitSlotsAndRackEffectsOnly)
{
    // The walks go one level into a rack. Inner is a member of Outer, so its id 30 is visited,
    // while 99 inside it is not.
    MixerInsert inner = rackSlot(QStringLiteral("Inner"), { { effect("Deep", 99) } });
    inner.pluginId = 30;
    MixerInsert outer = rackSlot(QStringLiteral("Outer"), { { effect("A", 21), effect("B", 22, true) }, { inner } });
    outer.pluginId = 77; // a rack slot's own id is not visited
    const QList<MixerInsert> list { effect("Plain", 10), effect("None", 0), outer };
    struct Case { int id; bool found; };
    for (const Case c : { Case { 10, true }, Case { 21, true }, Case { 22, true }, Case { 30, true }, Case { 77, false },
                          Case { 99, false }, Case { 0, false } }) {
        // Reset for each case, because the walk only ever raises the flag.
        bool found = false;
        insertsContainPlugin(list, c.id, found);
        EXPECT_EQ(found, c.found) << c.id;
    }
    // An empty list leaves the flag as it was, so one flag can collect the answer over several
    // lists.
    bool kept = true;
    insertsContainPlugin({}, 10, kept);
    EXPECT_TRUE(kept);

    QList<QPair<int, bool>> bypass;
    auto record = [&](std::int32_t id, bool on) { bypass.append({ int(id), on }); };
    // Lifting the bypass gives each member its own flag back: 22 is bypassed by itself and stays
    // so, 21 and 30 run again.
    applyInsertBypass({ outer }, false, record);
    EXPECT_EQ(bypass, (QList<QPair<int, bool>> { { 21, false }, { 22, true }, { 30, false } }));
    bypass.clear();
    applyInsertBypass({ outer }, true, record);
    EXPECT_EQ(bypass, (QList<QPair<int, bool>> { { 21, true }, { 22, true }, { 30, true } }));

    MixerView view(nullptr, 1);
    QSignalSpy retired(&view, &MixerView::pluginInstanceRetired);
    retireInsertPlugins({ effect("None", 0), outer }, &view);
    // The empty slot is skipped; 21, 22 and 30 are reported in chain order.
    ASSERT_EQ(retired.count(), 3);
    EXPECT_EQ(retired[0][0].toInt(), 21);
    EXPECT_EQ(retired[2][0].toInt(), 30);
}

TEST(InsertCards, PictureOfTheStates)
{
    // The theme is set first so that the picture does not depend on which test ran before.
    theme::applyBuiltInTheme(0);
    engine::setPluginMix(5150, 0.33f);
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: %1;").arg(currentPalette()[PaletteRole::panelBg].name()));
    auto* box = new QVBoxLayout(&host);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(4);
    const QList<QPair<MixerInsert, int>> states {
        { effect(QString(), 0), 0 },
        { effect(QStringLiteral("Compressor"), 5150), 1 },
        { effect(QStringLiteral("Gate"), 5151, true), 2 },
        { rackSlot(QStringLiteral("Bus"), { { effect("A", 1), effect("B", 2) }, { effect("C", 3) } }), 3 },
    };
    for (const auto& s : states) {
        auto* card = new InsertCardWidget(s.first, &host);
        card->applyInsert(s.first, s.second);
        box->addWidget(card);
    }
    // 4 * 36 + 16 = 160 px. Margins take 16 and the three gaps of 4 take 12, which leaves 132 for
    // the four cards.
    host.resize(320, 4 * 36 + 16);
    host.show();
    // Lets the layout and the style take effect before the grab.
    QCoreApplication::processEvents();
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    const qreal dpr = qApp->devicePixelRatio();
    // The suffix keeps a picture from a scaled screen from replacing the plain one.
    EXPECT_TRUE(host.grab().save(dir + QStringLiteral("/insert_cards") + (dpr > 1 ? QStringLiteral("@2x") : QString()) + QStringLiteral(".png")));
}

TEST(InsertCards, TheMixTextTakesTheThemeColours)
{
    engine::setPluginMix(5160, 0.25f);
    struct Case {
        int theme;
        bool bypassed;
        PaletteRole ink;
    };
    const Case cases[] = {
        { 0, false, PaletteRole::textSecondary },
        { 2, false, PaletteRole::textSecondary },
        { 1, true, PaletteRole::textMuted },
    };
    for (const Case& c : cases) {
        theme::applyBuiltInTheme(c.theme);
        QWidget host;
        auto* card = new InsertCardWidget(effect(QStringLiteral("Comp"), 5160, c.bypassed), &host);
        card->applyInsert(effect(QStringLiteral("Comp"), 5160, c.bypassed), 0);
        card->setBypassed(c.bypassed);
        host.show();
        QCoreApplication::processEvents();
        // Style sheet colours reach the palette only when the widget is polished, so this must
        // come before the palette is read.
        card->mixButton->ensurePolished();
        EXPECT_EQ(card->mixButton->palette().color(QPalette::ButtonText).rgb(), currentPalette()[c.ink].rgb())
            << "theme " << c.theme;
    }
    // Restyled after a theme change, a shown card takes the new colours.
    QWidget host;
    // The loop above ended in theme 1, so this card starts in those colours and the switch to
    // theme 2 is a real change.
    auto* card = new InsertCardWidget(effect(QStringLiteral("Comp"), 5160), &host);
    card->applyInsert(effect(QStringLiteral("Comp"), 5160), 0);
    host.show();
    QCoreApplication::processEvents();
    theme::applyBuiltInTheme(2);
    // Has to follow the theme change, since it takes its colours from the palette then in force.
    card->restyle();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->mixButton->palette().color(QPalette::ButtonText).rgb(),
              currentPalette()[PaletteRole::textSecondary].rgb());
    // The theme belongs to the whole process, so the test does not leave theme 2 behind.
    theme::applyBuiltInTheme(1);
}
