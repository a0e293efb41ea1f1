// The search overlay without the window: browse groups and scored results,
// the key map, adding, choosing formats, the entry menu and the merge.
#include "plugins/scan/PluginPreferences.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/plugins/controller/PluginController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include "ui/theme/UiPrefs.h"

using spotlight::Entry;
using spotlight::Overlay;

namespace {

// The key is the lower-cased path, which is built from name and format: Compactor as VST3 gets
// path:/p/compactor.vst3. Names that differ only in case therefore share a key within one format,
// while another format gives another key.
Entry make(const char* name, const char* maker, const char* category, bool instrument = false,
           const char* format = "VST3")
{
    Entry e;
    e.name = QString::fromUtf8(name);
    e.maker = QString::fromUtf8(maker);
    e.category = QString::fromUtf8(category);
    e.isInstrument = instrument;
    e.format = QString::fromUtf8(format);
    e.path = QStringLiteral("/p/%1.%2").arg(e.name, e.format.toLower());
    e.key = QStringLiteral("path:") + e.path.toLower();
    e.pathKey = e.key;
    return e;
}

// Opens the store in which the tested code keeps its preferences. QSettings objects of one process
// on the same store see each other's changes at once, so the checks need no sync.
QSettings settings()
{
    return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
}

/** A parent window with the overlay over it and the adds it reported. */
struct Rig {
    QWidget parent;
    QList<QPair<QString, bool>> adds;
    QStringList log;
    Overlay* overlay = nullptr;
    // Becomes null once a finished close has deleted the overlay. The plain pointer beside it then
    // dangles, so code that may run after a close must ask this one.
    QPointer<Overlay> live;

    // The hooks come in by value, so one Hooks object can serve several Rigs and each still
    // records in its own adds. The recorder captures this, so a Rig must not be copied or moved. A
    // test that brings its own add hook leaves adds empty.
    explicit Rig(QList<Entry> entries, spotlight::Hooks hooks = {}, bool instruments = false)
    {
        parent.resize(1200, 800);
        if (!hooks.add)
            hooks.add = [this](const Entry& e, bool alt) { adds.append({ e.name, alt }); };
        overlay = new Overlay(&parent, std::move(entries), std::move(hooks), instruments);
        live = overlay;
        parent.show();
        overlay->present();
    }
    /** Runs the event loop until the overlay's closing task ran. */
    void settle()
    {
        // Events run first so that calls queued by the last key get their turn; the fade is then
        // driven by hand, and the last rounds run what the finished close queued. An overlay that
        // isn't closing gets no step.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // A close fades over a few frames before its task runs.
        QElapsedTimer t;
        t.start();
        // live is asked on each turn because processEvents can delete the overlay. After 5 s the
        // loop gives up, so a stuck close fails a check instead of hanging the test.
        while (live && live->closing() && t.elapsed() < 5000) {
            live->step(0.016);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Gives rows that a test can compare as text: "# Names" for a header, "Squasher (compressor)"
    // for an item with a note. r.entry indexes the overlay's own entries and is read for items
    // only.
    QStringList rowTexts() const
    {
        QStringList out;
        for (const auto& r : overlay->results()->rows)
            out << (r.header ? QStringLiteral("# ") + r.title
                             : overlay->entries()[r.entry].name + (r.note.isEmpty() ? QString() : QStringLiteral(" (") + r.note + QStringLiteral(")")));
        return out;
    }
    QStringList groupTitles() const
    {
        QStringList out;
        for (const auto& g : overlay->grid()->groups)
            out << g.title;
        return out;
    }
    // setText emits textChanged but not textEdited, so the tests reach the search only as long as
    // it listens to textChanged.
    void type(const QString& text) { overlay->searchField()->setText(text); }
};

// The tests address these by position, so the order matters: 0 Compactor, 1 Squasher, 2 Pro Q
// Lite, 3 Room Verb without a maker, 4 Tuner with the format Built in. What a test appends starts
// at 5.
QList<Entry> effects()
{
    return { make("Compactor", "Acme", "dynamics"), make("Squasher", "Bolt", "dynamics"),
             make("Pro Q Lite", "Fab", "eq"), make("Room Verb", "", "reverb"),
             make("Tuner", "Morvellan", "pitch", false, "Built in") };
}

} // namespace

TEST(SpotlightResults, CompFindsNamesThenAlsoWithTheCategoryWord)
{
    Rig rig(effects());
    rig.type(QStringLiteral("comp"));
    EXPECT_TRUE(rig.overlay->queryTyped());
    // Squasher has comp neither in its name nor in its maker. It is found through a word for its
    // category dynamics, and the note shows that word, so the user can see why the row is there.
    EXPECT_EQ(rig.rowTexts(), (QStringList{ "# Names", "Compactor", "# Also", "Squasher (compressor)" }));

    // Without Compactor the other group has its own title.
    QList<Entry> without = effects();
    without.removeFirst();
    Rig other(without);
    other.type(QStringLiteral("comp"));
    EXPECT_EQ(other.rowTexts(), (QStringList{ "# By maker or what it does", "Squasher (compressor)" }));

    // Two words score apart; a maker match carries no note; the format scores alone.
    rig.type(QStringLiteral("pro q"));
    EXPECT_EQ(rig.rowTexts().value(1), QStringLiteral("Pro Q Lite"));
    rig.type(QStringLiteral("bolt"));
    EXPECT_EQ(rig.rowTexts(), (QStringList{ "# By maker or what it does", "Squasher" }));

    rig.type(QStringLiteral("zzz"));
    EXPECT_TRUE(rig.overlay->results()->rows.isEmpty());
    EXPECT_EQ(rig.overlay->results()->emptyText, QStringLiteral("No plug-ins match \u201Czzz\u201D"));
    spotlight::Hooks hooks;
    hooks.rescan = [] {};
    Rig rescans(effects(), hooks);
    // The message shows the typed text without its outer spaces but in its own case, so "  Zz "
    // becomes Zz. The part about F5 appears because this Rig has a rescan hook.
    rescans.type(QStringLiteral("  Zz "));
    EXPECT_EQ(rescans.overlay->results()->emptyText,
              QStringLiteral("No plug-ins match \u201CZz\u201D - just installed it? Press F5 to rescan"));
}

TEST(SpotlightResults, RecentAndFavouriteBonusesAndTies)
{
    // Four "Alpha" plug-ins that only differ by format, recent place and favourite mark.
    QList<Entry> list;
    for (const char* f : { "VST3", "CLAP", "VST2", "AU", "Built in" })
        list.append(make("Alpha", "M", "other", false, f));
    list[0].key = QStringLiteral("k0");
    list[1].key = QStringLiteral("k1");
    list[2].key = QStringLiteral("k2");
    list[3].key = QStringLiteral("k3");
    // recentPluginIds() hands out the shared list itself, so it can be assigned and must be
    // cleared at the end. The places that follow are k1 at 0, x0 to x9 at 1 to 10, k2 at 11, x10
    // at 12 and k3 at 13.
    recentPluginIds() = { QStringLiteral("k1") };
    for (int i = 0; i < 10; ++i)
        recentPluginIds().append(QStringLiteral("x%1").arg(i));
    recentPluginIds().append(QStringLiteral("k2")); // position 11
    recentPluginIds().append(QStringLiteral("x10"));
    recentPluginIds().append(QStringLiteral("k3")); // position 13: nothing
    EXPECT_EQ(spotlight::recentRank(QString()), -1);
    EXPECT_EQ(spotlight::recentRank(QStringLiteral("k2")), 11);
    pluginscan::setFavoritePlugin(QStringLiteral("k0"), true);

    Rig rig(list);
    rig.type(QStringLiteral("alpha"));
    QStringList order;
    for (const auto& r : rig.overlay->results()->rows)
        if (!r.header)
            order << rig.overlay->entries()[r.entry].format;
    // k0 +15, k1 +12, k2 +1; equal scores: built in first, then by format text.
    EXPECT_EQ(order, (QStringList{ "VST3", "CLAP", "VST2", "Built in", "AU" }));
    recentPluginIds().clear();
}

TEST(SpotlightBrowse, GroupsAndRailFollowTheSection)
{
    QList<Entry> list = effects();
    list.append(make("Grand", "acme", "keys", true));
    for (int i = 0; i < 10; ++i)
        list.append(make(qPrintable(QStringLiteral("Synth %1").arg(i)), "Zed", "synth", true));
    recentPluginIds().clear();
    // Grand and Synth 0 to Synth 8 become recent. These ten are enough to show that the section
    // "all" stops at 8 while the section "recent" lists them all.
    for (int i = 0; i < 10; ++i)
        recentPluginIds().append(list[5 + i].key);
    // The third argument opens the overlay on instruments, which is kind 1; 0 stands for effects
    // and 2 for both. The effects stay out of the groups until setKind(2).
    Rig rig(list, {}, true);
    Overlay* o = rig.overlay;
    EXPECT_EQ(o->kind(), 1);
    EXPECT_EQ(o->sectionKey(), QStringLiteral("maker"));
    EXPECT_EQ(rig.groupTitles(), (QStringList{ "acme", "Zed" }));

    o->chooseSection(QStringLiteral("all"));
    EXPECT_EQ(rig.groupTitles(), (QStringList{ "Recently used", "Synths", "Keys & Pianos" }));
    EXPECT_EQ(o->grid()->groups[0].entries.size(), 8);
    o->chooseSection(QStringLiteral("recent"));
    EXPECT_EQ(o->grid()->groups[0].entries.size(), 10);
    EXPECT_EQ(o->grid()->groups[0].subtitle, QStringLiteral("newest first"));

    // Everything: effect and instrument categories in table order; Morvellan first, unknown maker last.
    o->setKind(2);
    QStringList rail;
    for (const auto& r : o->rail()->rows)
        rail << r.label;
    EXPECT_EQ(rail, (QStringList{ "Everything", "Favourites", "Recently used", "By name", "By maker", "What it does",
                                  "EQ", "Dynamics", "Reverb", "Pitch & Vocal", "Synths", "Keys & Pianos" }));
    o->chooseSection(QStringLiteral("maker"));
    // Compactor has the maker Acme and Grand has acme. Grouping ignores case, and the title is
    // Acme here, while the instruments alone showed acme. Room Verb with its empty maker goes into
    // the last group.
    EXPECT_EQ(rig.groupTitles(), (QStringList{ "Morvellan", "Acme", "Bolt", "Fab", "Zed", "Maker not known" }));
    EXPECT_EQ(o->grid()->groups[1].entries.size(), 2) << "Acme and acme are one maker";

    // A category section whose row vanishes through a filter falls back to the makers.
    o->chooseSection(QStringLiteral("reverb"));
    EXPECT_EQ(rig.groupTitles(), QStringList{ "Reverb" });
    // false selects the maker filter. Only Compactor and Grand pass it, so the reverb row
    // disappears while it is the chosen section; the overlay must then move to a section that
    // still exists.
    o->applyFilterChoice(false, QStringLiteral("Acme"));
    EXPECT_EQ(o->sectionKey(), QStringLiteral("maker"));
    EXPECT_EQ(rig.groupTitles(), QStringList{ "Acme" });
    // A typed search still searches every entry.
    rig.type(QStringLiteral("room"));
    EXPECT_EQ(rig.rowTexts(), (QStringList{ "# Names", "Room Verb" }));
    recentPluginIds().clear();
}

TEST(SpotlightResults, OtherKindTextsInAPickerOfEffects)
{
    spotlight::Hooks hooks;
    // These are names that this picker doesn't list. The typed words may come in another order
    // than in the name, so "piano grand" finds Grand Piano. Without switchToAll the message only
    // explains the empty list.
    hooks.otherKindNames = { QStringLiteral("Kars"), QStringLiteral("Grand Piano") };
    hooks.otherKindNoun = QStringLiteral("an instrument");
    hooks.otherKindPlural = QStringLiteral("instruments");
    Rig rig(effects(), hooks);
    rig.type(QStringLiteral("piano grand"));
    EXPECT_EQ(rig.overlay->results()->emptyText,
              QStringLiteral("Grand Piano is an instrument. This list shows effects only."));

    bool switched = false;
    QString handed;
    hooks.switchShortcut = QKeySequence(QStringLiteral("Ctrl+F"));
    // The hook gets the text as it was typed, kars, and not the matched name Kars, which lets the
    // receiver start the same search in the other list.
    hooks.switchToAll = [&](const QString& text) {
        switched = true;
        handed = text;
    };
    Rig keyed(effects(), hooks);
    keyed.type(QStringLiteral("kars"));
    EXPECT_EQ(keyed.overlay->results()->emptyText,
              QStringLiteral("Kars is an instrument - press %1 to add instruments")
                  .arg(QKeySequence(QStringLiteral("Ctrl+F")).toString(QKeySequence::NativeText)));
    QPointer<Overlay> alive(keyed.overlay);
    keyed.overlay->sendKey(Qt::Key_F, Qt::ControlModifier);
    keyed.settle();
    EXPECT_TRUE(switched);
    EXPECT_EQ(handed, QStringLiteral("kars"));
    EXPECT_TRUE(alive.isNull()) << "the overlay closed first";
}

TEST(SpotlightKeys, TheKeyMapInBrowseAndQueryMode)
{
    int rescans = 0;
    spotlight::Hooks hooks;
    QList<Entry> list = effects();
    list[0].otherFormats = { make("Compactor", "Acme", "dynamics", false, "CLAP"),
                             make("Compactor", "Acme", "dynamics", false, "VST2") };
    list[0].offerFormats = true;
    {
        Rig rig(list, hooks);
        Overlay* o = rig.overlay;
        // F5 without a rescan is consumed and never reaches the field.
        o->sendKey(Qt::Key_F5);
        EXPECT_TRUE(o->searchField()->text().isEmpty());
        // Enter with no card selects the first card instead of adding.
        EXPECT_EQ(o->currentEntryIndex(), -1);
        o->sendKey(Qt::Key_Return);
        EXPECT_TRUE(rig.adds.isEmpty());
        // cardOrder() gives entry indexes in the order of the cards. That order follows the groups
        // and need not be the order of the list, so the first card is looked up and not taken to
        // be entry 0.
        const int first = o->grid()->cardOrder().value(0);
        EXPECT_EQ(o->currentEntryIndex(), first);

        // Tab marks the current card a favourite and writes the sorted set.
        pluginscan::setFavoritePlugin(QStringLiteral("zz"), true);
        // zz was marked first to show the sorting: a key that starts with path: is stored before
        // zz although it came later. Shift+Tab, which Qt reports as Key_Backtab, flips the mark
        // back and leaves zz alone.
        o->sendKey(Qt::Key_Tab);
        const QStringList stored = settings().value(QStringLiteral("plugins/favorites")).toStringList();
        EXPECT_EQ(stored, (QStringList{ o->entries()[first].key, QStringLiteral("zz") }));
        // Tab is a command here and must not move the focus away from the search field. The second
        // half covers a run in which no window is active and focusWidget() is null.
        EXPECT_TRUE(o->searchField()->hasFocus() || !QApplication::focusWidget());
        o->sendKey(Qt::Key_Backtab);
        EXPECT_EQ(settings().value(QStringLiteral("plugins/favorites")).toStringList(), QStringList{ "zz" });

        // The fan: Left and Right move the choice, Up and Down are swallowed, Esc closes only the fan.
        o->grid()->openFan(o->grid()->cardOfEntry(0), 0);
        ASSERT_TRUE(o->grid()->fanOpen());
        // The choices are the entry's own format and its two others, numbered 0 to 2. From 0,
        // three presses of Right stop at 2 without wrapping round, and Left then gives 1.
        EXPECT_EQ(o->grid()->fanChoiceCount(), 3);
        o->sendKey(Qt::Key_Right);
        o->sendKey(Qt::Key_Right);
        o->sendKey(Qt::Key_Right);
        EXPECT_EQ(o->grid()->fanChoice, 2);
        o->sendKey(Qt::Key_Left);
        EXPECT_EQ(o->grid()->fanChoice, 1);
        const int card = o->grid()->currentCard;
        o->sendKey(Qt::Key_Down);
        EXPECT_EQ(o->grid()->currentCard, card);
        o->sendKey(Qt::Key_Escape);
        EXPECT_FALSE(o->grid()->fanOpen());
        EXPECT_TRUE(o->isVisible());

        // Page Down in a list of three items under one header goes to the last; Up from the first stays.
        rig.type(QStringLiteral("o"));
        // Row 0 is the header, so the items are rows 1 to 3. Up from row 1 must not land on the
        // header, and Page Down stops at row 3.
        EXPECT_EQ(rig.rowTexts().size(), 4);
        o->sendKey(Qt::Key_Up);
        EXPECT_EQ(o->results()->current(), 1);
        o->sendKey(Qt::Key_PageDown);
        EXPECT_EQ(o->results()->current(), 3);

        // Enter with Shift adds on a new track; the overlay closes and the add runs after.
        QPointer<Overlay> alive(o);
        // This only starts the close; the add hook runs later. The plain Return sent next arrives
        // while the overlay is closing and is ignored, so adds ends with one item whose flag is
        // still true from Shift.
        o->sendKey(Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_TRUE(rig.adds.isEmpty()) << "the add waits for the next turn";
        o->sendKey(Qt::Key_Return);
        rig.settle();
        EXPECT_TRUE(alive.isNull());
        ASSERT_EQ(rig.adds.size(), 1);
        EXPECT_TRUE(rig.adds[0].second);
    }
    hooks.rescan = [&] { ++rescans; };
    hooks.offersNewTrack = false;
    Rig rig(list, hooks);
    rig.overlay->sendKey(Qt::Key_F5);
    EXPECT_EQ(rescans, 1);
    rig.type(QStringLiteral("squ"));
    rig.overlay->sendKey(Qt::Key_Return, Qt::ShiftModifier);
    rig.settle();
    ASSERT_EQ(rig.adds.size(), 1);
    EXPECT_FALSE(rig.adds[0].second) << "without new tracks Shift does nothing special";
}

TEST(SpotlightEntries, AddingChoosingFormatsAndTheDestinationText)
{
    QList<Entry> list = effects();
    list[0].otherFormats = { make("Compactor", "Acme", "dynamics", false, "CLAP"),
                             make("Compactor", "Acme", "dynamics", false, "VST2") };
    list[1].unavailableReason = QStringLiteral("its file is gone");
    list.append(make("compactor", "Acme", "dynamics"));
    QList<bool> asked;
    spotlight::Hooks hooks;
    hooks.destinationText = [&](const Entry& e, bool) {
        asked.append(e.isInstrument);
        return QStringLiteral("Track 1  \u203A  Inserts");
    };
    Rig rig(list, hooks);
    Overlay* o = rig.overlay;
    EXPECT_TRUE(o->entries()[0].nameShared);
    EXPECT_TRUE(o->entries()[5].nameShared);
    EXPECT_FALSE(o->entries()[1].nameShared);
    EXPECT_TRUE(o->optionsBar()->locked);
    EXPECT_EQ(o->kind(), 0) << "only effects: the kind is locked on effects";

    // Showing the overlay may already have asked the hook, so the list is emptied first. One call
    // of destinationText() must then ask exactly once, and with an effect.
    asked.clear();
    EXPECT_EQ(o->destinationText(), QStringLiteral("Track 1  \u203A  Inserts"));
    EXPECT_EQ(asked, QList<bool>{ false });

    // An entry with an unavailableReason isn't added: the overlay stays open and the hint gives
    // its name and the reason. The indexes -1 and 99 lie outside the six entries and are ignored.
    o->addEntry(1, false);
    EXPECT_EQ(o->hintText(), QStringLiteral("Squasher: its file is gone"));
    EXPECT_TRUE(o->isVisible());
    o->addEntry(-1, false);
    o->addEntry(99, false);

    // Choosing other format 0: CLAP leads, then VST2, then the former VST3; the preference is stored.
    QPointer<Overlay> alive(o);
    // The second argument counts within otherFormats, so 0 is CLAP. CLAP becomes the entry's own
    // format and leaves the list, and the former VST3 goes to its end, so no format is lost. The
    // call also adds the entry, which starts the close.
    o->chooseFormat(0, 0);
    EXPECT_EQ(o->entries()[0].format, QStringLiteral("CLAP"));
    QStringList others;
    for (const Entry& e : o->entries()[0].otherFormats)
        others << e.format;
    EXPECT_EQ(others, (QStringList{ "VST2", "VST3" }));
    // The preference is stored under the name in lower case without spaces, compactor here and
    // proqlite for Pro Q Lite below, so it belongs to a name and not to one file.
    EXPECT_EQ(settings().value(QStringLiteral("plugins/preferredFormats")).toMap().value(QStringLiteral("compactor")),
              QStringLiteral("CLAP"));
    EXPECT_TRUE(o->closing());
    o->addEntry(2, false); // a second add while closing does nothing
    rig.settle();
    EXPECT_TRUE(alive.isNull());
    ASSERT_EQ(rig.adds.size(), 1);
    EXPECT_EQ(rig.adds[0].first, QStringLiteral("Compactor"));

    // Other format -1 keeps the entry and stores its own format.
    Rig again(effects());
    again.overlay->chooseFormat(2, -1);
    again.settle();
    EXPECT_EQ(settings().value(QStringLiteral("plugins/preferredFormats")).toMap().value(QStringLiteral("proqlite")),
              QStringLiteral("VST3"));
    ASSERT_EQ(again.adds.size(), 1);

    // closeAtOnce closes without the fade and still adds on the next turn.
    spotlight::Hooks now;
    int closed = 0;
    // The answer true skips the fade for this entry. closed then runs inside addEntry(), so its
    // count is 1 at once, while the add hook still waits for the event loop. Code that uses both
    // must expect closed first.
    now.closeAtOnce = [](const Entry&) { return true; };
    now.closed = [&] { ++closed; };
    Rig quick(effects(), now);
    quick.overlay->addEntry(0, false);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(quick.adds.isEmpty());
    quick.settle();
    EXPECT_EQ(quick.adds.size(), 1);

    // With no current card the default entry counts as an instrument exactly on instruments.
    QList<Entry> mixed = effects();
    mixed.append(make("Keys", "", "keys", true));
    spotlight::Hooks byKind;
    byKind.destinationText = [](const Entry& e, bool) { return e.isInstrument ? QStringLiteral("inst") : QStringLiteral("fx"); };
    Rig both(mixed, byKind, true);
    EXPECT_EQ(both.overlay->destinationText(), QStringLiteral("inst"));
    both.overlay->setKind(0);
    EXPECT_EQ(both.overlay->destinationText(), QStringLiteral("fx"));
}

TEST(SpotlightMenus, EntryMenuFavouritesAndFileUnder)
{
    QList<Entry> list = effects();
    list[0].otherFormats = { make("Compactor", "Acme", "dynamics", false, "VST2") };
    list.append(make("Keys", "", "keys", true));
    list[3].key.clear();
    spotlight::Hooks hooks;
    Rig rig(list, hooks);
    Overlay* o = rig.overlay;
    QMenu* menu = o->buildEntryMenu(0, o);
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Without a destinationText hook the first label ends after its space. "Add as" is there
    // because Compactor has another format; an entry without one lacks that row, which moves the
    // favourite row from 4 to 3, as for entry 3 below.
    EXPECT_EQ(texts, (QStringList{ "Add to ", "Add on a New Track", "Add as", "-", "Add to Favourites", "File Under" }));
    QStringList formats;
    for (QAction* a : menu->actions()[2]->menu()->actions())
        formats << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    EXPECT_EQ(formats, (QStringList{ "VST3*", "VST2" }));
    QStringList under;
    for (QAction* a : menu->actions()[5]->menu()->actions())
        under << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
    EXPECT_EQ(under.mid(0, 3), (QStringList{ "Automatic*", "-", "EQ" }));
    EXPECT_EQ(under.size(), 13) << "only the effect categories";

    // File Under writes the override and recomputes; Automatic removes it again.
    const QList<QAction*> rows = menu->actions()[5]->menu()->actions();
    // The rows are Automatic, a separator, EQ, Dynamics and then Reverb at 4. The menu is built
    // again afterwards to read the new check mark; rows points into the old menu and must not be
    // used once that is deleted.
    rows[4]->trigger(); // Reverb
    EXPECT_EQ(o->entries()[0].category, QStringLiteral("reverb"));
    EXPECT_EQ(settings().value(QStringLiteral("plugins/kindOverrides")).toMap().value(o->entries()[0].key),
              QStringLiteral("reverb"));
    delete menu;
    menu = o->buildEntryMenu(0, o);
    EXPECT_TRUE(menu->actions()[5]->menu()->actions()[4]->isChecked());
    // Automatic brings back dynamics, the category the entry came with, so that value has to be
    // recoverable while an override hides it. The override is taken out of the map and not stored
    // as an empty value.
    menu->actions()[5]->menu()->actions()[0]->trigger();
    EXPECT_EQ(o->entries()[0].category, QStringLiteral("dynamics"));
    EXPECT_TRUE(settings().value(QStringLiteral("plugins/kindOverrides")).toMap().isEmpty());

    // The favourite row flips; an entry without a key changes nothing.
    menu->actions()[4]->trigger();
    EXPECT_TRUE(spotlight::isFavouritePlugin(o->entries()[0].key));
    delete menu;
    menu = o->buildEntryMenu(0, o);
    EXPECT_EQ(menu->actions()[4]->text(), QStringLiteral("Remove from Favourites"));
    delete menu;
    const auto before = plugins::favorites().keys;
    menu = o->buildEntryMenu(3, o);
    EXPECT_EQ(menu->actions()[3]->text(), QStringLiteral("Add to Favourites"));
    menu->actions()[3]->trigger();
    EXPECT_EQ(plugins::favorites().keys, before);
    delete menu;

    // An instrument's File Under lists only instrument categories.
    o->setKind(1);
    menu = o->buildEntryMenu(5, o);
    QStringList inst;
    // File Under is taken as the last action since its index depends on whether "Add as" is there.
    // Qt reads a single & in an action's text as the mark of a shortcut letter, so the labels
    // carry && and are turned back for the comparison.
    for (QAction* a : menu->actions().last()->menu()->actions())
        if (!a->isSeparator())
            inst << a->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_EQ(inst, (QStringList{ "Automatic", "Synths", "Keys & Pianos", "Drums", "Samplers", "Bass", "Orchestral",
                                  "Other instruments" }));
    delete menu;

    // The format filter menu: "All formats" first, then the formats of the kind, sorted.
    o->setKind(0);
    menu = o->buildFilterMenu(true, o);
    QStringList filters;
    for (QAction* a : menu->actions())
        filters << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(filters, (QStringList{ "All formats", "-", "Built in", "VST3" }));
    delete menu;
}

TEST(SpotlightMerge, FreshEntriesKeepPlacesAndCountsFollow)
{
    QList<Entry> first = { make("Reverb", "M", "reverb"), make("Synth", "M", "synth", true), make("reverb", "M", "", false, "VST2") };
    Rig rig(first);
    Overlay* o = rig.overlay;
    EXPECT_EQ(o->optionsBar()->instrumentCount, 1);
    EXPECT_EQ(o->optionsBar()->effectCount, 2);
    // The flag is set by hand as a probe: a merge that changes something rebuilds and clears it,
    // and one that changes nothing leaves it true.
    o->rebuilding = true;
    o->mergePluginEntries(first);
    EXPECT_TRUE(o->rebuilding) << "no change: no rebuild";

    QList<Entry> fresh = first;
    // The key was set in make() and doesn't follow the new name, so the entry is still matched to
    // its old place. Its isInstrument is taken over, which makes Reverb and Synth the two
    // instruments, and Delay with its new key becomes the fourth entry.
    fresh[0].isInstrument = true;
    fresh[0].name = QStringLiteral("Renamed");
    fresh.append(make("Delay", "M", "delay"));
    o->mergePluginEntries(fresh);
    ASSERT_EQ(o->entries().size(), 4);
    EXPECT_EQ(o->entries()[0].name, QStringLiteral("Reverb")) << "the name is not merged";
    EXPECT_TRUE(o->entries()[0].isInstrument);
    EXPECT_EQ(o->optionsBar()->instrumentCount, 2);
    EXPECT_FALSE(o->rebuilding);
    EXPECT_TRUE(o->entries()[0].nameShared);
    EXPECT_TRUE(o->entries()[2].nameShared);
}

TEST(SpotlightKit, SmallUtilitiesAndTheCardArt)
{
    // The step is held between 0.001 and 0.05, so a long pause can't make an animation leap and an
    // interval of zero still moves it on.
    EXPECT_DOUBLE_EQ(spotlight::Pulse::clampedStep(200), 0.05);
    EXPECT_DOUBLE_EQ(spotlight::Pulse::clampedStep(0), 0.001);
    const QColor grey = spotlight::mixColors(Qt::black, Qt::white, 0.35);
    EXPECT_EQ(grey.red(), 89);
    EXPECT_EQ(grey.alpha(), 255);
    // At 16 to 10 a width of 300 needs a height of 187.5, which is rounded to 188. The result
    // stays at the top of the area and isn't centred in it.
    EXPECT_EQ(spotlight::fitAspect(QRectF(0, 0, 300, 300), QSizeF(16, 10)), QRectF(0, 0, 300, 188));
    QImage red(1, 1, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    EXPECT_EQ(qRed(spotlight::greyImage(red).pixel(0, 0)), 87);
    EXPECT_EQ(qAlpha(spotlight::greyImage(red).pixel(0, 0)), 255);
    const QRectF r = uikit::approachRect(QRectF(0, 0, 10, 10), QRectF(100, 0, 10, 10), 10.0, 0.05);
    EXPECT_EQ(r, QRectF(100, 0, 10, 10));

    // A pulse runs while its step answers true and starts again on the next kick.
    QWidget owner;
    // The step answers true at 1 and 2 and false at 3, so five notifications give three steps and
    // an idle pulse. steps is declared before the pulse because the pulse's function writes to it
    // through a reference.
    int steps = 0;
    spotlight::Pulse pulse(&owner, [&](double) { return ++steps < 3; });
    pulse.kick();
    pulse.kick();
    for (int i = 0; i < 5; ++i)
        notifyChangeListeners();
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(pulse.running());
    pulse.kick();
    EXPECT_TRUE(pulse.running());

    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    for (int h : { 100, 135 }) {
        // The size is given in logical pixels and multiplied by the scale 2.0: a height of 100
        // means a width of 160 and an image of 320 by 200 pixels.
        const QImage art = spotlight::placeholderArt(QStringLiteral("LSP Compressor Stereo"), QSizeF(h * 1.6, h), 2.0, 10);
        ASSERT_EQ(art.size(), QSize(int(h * 3.2), h * 2));
        EXPECT_TRUE(art.save(QStringLiteral(UI_ARTEFACT_DIR "/spotlight_art_%1.png").arg(h)));
        EXPECT_TRUE(spotlight::placeholderArt(QStringLiteral("LSP Compressor Stereo"), QSizeF(h * 1.6, h), 2.0, 10) == art)
            << "cached";
    }
    EXPECT_TRUE(spotlight::placeholderArt(QStringLiteral("x"), QSizeF(0, 10), 1.0, 4).isNull());
}

TEST(SpotlightMenus, MenusAsTheUserSeesThem)
{
    QList<Entry> list = effects();
    list[0].otherFormats = { make("Compactor", "Acme", "dynamics", false, "CLAP") };
    spotlight::Hooks hooks;
    hooks.destinationText = [](const Entry&, bool) { return QStringLiteral("Track 1  \u203A  Inserts"); };
    int chosen = -1;
    hooks.destinations = [] {
        return QList<spotlight::DestinationChoice>{ { QStringLiteral("Global Plugins (no track)"), QColor(), true, true },
                                                    { QStringLiteral("Track 1"), QColor(200, 80, 60), false, false } };
    };
    hooks.chooseDestination = [&](int i) { chosen = i; };
    Rig rig(list, hooks);
    QMenu* entryMenu = rig.overlay->buildEntryMenu(0, nullptr);
    QMenu* destinations = rig.overlay->buildDestinationMenu(nullptr);
    ASSERT_TRUE(entryMenu && destinations);
    EXPECT_EQ(entryMenu->actions()[0]->text(), QStringLiteral("Add to Track 1  \u203A  Inserts"));
    destinations->actions().last()->trigger();
    EXPECT_EQ(chosen, 1);
    QMenu* under = entryMenu->actions()[5]->menu();
    QMenu* as = entryMenu->actions()[2]->menu();
    QImage sheet(900, 420, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(30, 30, 34));
    QPainter p(&sheet);
    int x = 10;
    for (QMenu* m : { entryMenu, as, under, destinations }) {
        m->ensurePolished();
        m->adjustSize();
        const QPixmap shot = m->grab();
        p.drawPixmap(x, 10, shot);
        // The grabbed picture is measured in device pixels but placed in logical ones. Dividing by
        // the ratio keeps the menus 14 px apart on a display with a ratio of 2 as well.
        x += shot.width() / int(shot.devicePixelRatio()) + 14;
    }
    p.end();
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(sheet.save(QStringLiteral(UI_ARTEFACT_DIR "/spotlight_menus.png")));
    delete entryMenu;
    delete destinations;
}
