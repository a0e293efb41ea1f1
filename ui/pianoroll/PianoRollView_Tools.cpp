// The roll's edit actions, its note tools, the key of the roll and the
// options menu that gathers them. The menu is built afresh at every click.
#include "ui/pianoroll/PianoRollView.h"

#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/shared/ExtensionPages.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/timeline/SongSettings.h"
#include "ui/pianoroll/NoteDecorations.h"
#include "ui/pianoroll/NoteTools.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// The ${...} names are placeholders, not style sheet syntax; styleMenu has to resolve them before
// the text can style a menu.
const char* const kMenuSheet =
    "QMenu { background: ${panelBgAlt}; color: ${textSecondary}; border: 1px solid ${borderSubtle}; }"
    "QMenu::item:selected { background: ${selectionBg}; color: ${textActive}; }"
    "QMenu::separator { height: 1px; background: ${borderSubtle}; margin: 4px 8px; }";
// Unlike the main sheet, this one gives disabled entries a muted colour, because the submenus hold
// entries that are greyed out when there is no selection, no snap or no scale.
const char* const kSubmenuSheet =
    "QMenu { background: ${panelBgAlt}; color: ${textSecondary}; border: 1px solid ${borderSubtle}; }"
    "QMenu::item:selected { background: ${selectionBg}; color: ${textActive}; }"
    "QMenu::item:disabled { color: ${textMuted}; }";

// The sheet goes through popupsKitSwitch first and its result is the template, so placeholders are
// filled in whichever text comes out of that switch.
void styleMenu(QMenu* menu, const char* sheet)
{
    applyThemeTemplate(menu, popupsKitSwitch(kit::menu(), QString::fromLatin1(sheet)));
}

// Roots outside 0 to 11 give an empty string, which keeps the name table from being indexed out of
// bounds.
QString rootName(int root)
{
    return root >= 0 && root < 12 ? QString::fromLatin1(songsettings::pitchClassNames()[std::size_t(root)]) : QString();
}

// An index outside the table falls back to entry 0, so a label can still be built from a stale
// index. The table must hold at least one scale.
QString scaleName(int index)
{
    const auto& scales = noteops::scales();
    return QString::fromLatin1(scales[index >= 0 && index < scales.size() ? index : 0].name);
}

} // namespace

// ---- edit actions ----

bool PianoRollView::copySelection()
{
    // The edit actions return false when there is nothing to act on, so the caller can tell that
    // the command did nothing.
    if (!grid || grid->selection().isEmpty())
        return false;
    const qsizetype count = grid->selectedNotes().size();
    grid->copySelection();
    if (window)
        window->flashStatus(QStringLiteral("Copied %1 note(s)").arg(count));
    return true;
}

bool PianoRollView::cutSelection()
{
    if (!grid || grid->selection().isEmpty())
        return false;
    // The count is taken before the deletion, since afterwards the selection no longer describes
    // the notes that were cut.
    const qsizetype count = grid->selectedNotes().size();
    grid->copySelection();
    // The copy has to come first, and the notes are deleted only if the clipboard holds something
    // after it.
    if (!PianoRollGridWidget::clipboard().isEmpty())
        grid->deleteSelection(QStringLiteral("Cut Notes"));
    if (window)
        window->flashStatus(QStringLiteral("Cut %1 note(s)").arg(count));
    return true;
}

bool PianoRollView::deleteSelection()
{
    if (!grid || grid->selection().isEmpty())
        return false;
    grid->deleteSelection(QStringLiteral("Delete Notes"));
    return true;
}

bool PianoRollView::duplicateSelection()
{
    if (!grid || grid->selection().isEmpty())
        return false;
    grid->duplicateSelection();
    return true;
}

// Turns the playhead's pixel position into a step. With 20 pixels per step, a playhead at 240
// gives step 12; a negative position gives step 0.
double PianoRollView::pastePosition() const
{
    if (!grid)
        return 0.0;
    const double x = grid->playheadX();
    if (x < 0.0)
        return 0.0;
    // The lower bound on the divisor prevents a division by zero when the grid reports no width
    // per step.
    const double step = x / std::max(grid->pixelsPerStep(), 1e-6);
    // The upper limit leaves room for one note of the shortest length before the end of the
    // pattern. The inner max keeps that limit from falling below 0, because std::clamp is
    // undefined when its bounds are reversed.
    return std::clamp(step, 0.0, std::max(grid->lengthSteps() - noteops::kMinLength, 0.0));
}

bool PianoRollView::pasteAtPlayhead()
{
    // The clipboard is static, so it belongs to the grid class and not to this view's grid. True
    // means that a paste was asked for, not that notes were added.
    if (!grid || PianoRollGridWidget::clipboard().isEmpty())
        return false;
    grid->pasteNotes(pastePosition());
    return true;
}

bool PianoRollView::selectAllNotes()
{
    if (!grid)
        return false;
    grid->selectAll();
    // Selecting all in a pattern without notes leaves the selection empty, and the result is then
    // false.
    return !grid->selection().isEmpty();
}

bool PianoRollView::humanizeNotes()
{
    if (!grid)
        return false;
    // The timing spread is 18 % of the snap step, so a snap of 1.0 gives 0.18. With snapping off
    // it is 1/64, about 0.016.
    const double timeRange = grid->snap() > 0.0 ? grid->snap() * 0.18 : 1.0 / 64.0;
    // When the randomSeed hook is set it supplies the seed, so a caller can make the outcome
    // repeatable; otherwise each call draws a new one.
    const std::uint32_t seed = randomSeed ? randomSeed() : QRandomGenerator::global()->generate();
    return grid->humanizeNotes(timeRange, 12.0, seed, grid->largestToolStart());
}

bool PianoRollView::limitToOneOctave()
{
    if (!grid)
        return false;
    // The notes are kept from before the call because success is judged by comparison: a pattern
    // that already fits gives false.
    const QList<NoteData> before = grid->notes();
    grid->limitToOneOctave();
    return !patternundo::notesEqual(before, grid->notes());
}

// ---- the roll's key ----

void PianoRollView::setRollScale(int root, int index)
{
    root = std::clamp(root, 0, 11);
    // While the roll follows a song that has no key, picking a real scale is passed on as a
    // request for the song key. The roll's own root and scale stay as they are until setSongKey
    // delivers the new key.
    if (followSongKey && songKeyScale == 0 && index > 0) {
        emit songKeyRequested(root, index);
        return;
    }
    // Picking exactly the song's key resumes following, and any other choice ends it. With a song
    // key of root 9 and scale 1, choosing 9 and 1 follows again, while 0 and 1 makes the roll
    // independent. A song without a key never matches.
    followSongKey = songKeyScale > 0 && root == songKeyRoot && index == songKeyScale;
    scaleRoot = root;
    scaleIndex = index;
    refreshKeyDisplay();
    emit scaleChanged(scaleRoot, scaleIndex);
}

void PianoRollView::setSongKey(int root, int index)
{
    songKeyRoot = std::clamp(root, 0, 11);
    // Scale 0 stands for no key set, and negative values are folded into it.
    songKeyScale = std::max(index, 0);
    // This changes the roll's scale only while it follows the song; otherwise the new key is just
    // stored. No scaleChanged is emitted here.
    refreshKeyDisplay();
}

void PianoRollView::followTheSongKey()
{
    if (followSongKey)
        return;
    // The flag must be set before the refresh, which copies the song key only while following. The
    // signal comes last so that it carries the copied values.
    followSongKey = true;
    refreshKeyDisplay();
    emit scaleChanged(scaleRoot, scaleIndex);
}

void PianoRollView::useRollScaleAsSongKey()
{
    // Following is switched on before the request goes out, so a listener that answers at once
    // through setSongKey already updates this roll.
    followSongKey = true;
    emit songKeyRequested(scaleRoot, scaleIndex);
    emit scaleChanged(scaleRoot, scaleIndex);
}

void PianoRollView::refreshKeyDisplay()
{
    // Following overwrites the roll's own root and scale, so an earlier independent choice is not
    // kept and cannot be restored from here.
    if (followSongKey) {
        scaleRoot = songKeyRoot;
        scaleIndex = songKeyScale;
    }
    // The double modulo maps any integer root into 0 to 11, negatives included: -1 becomes 11 and
    // 14 becomes 2.
    if (grid)
        grid->setKeyHighlight(((scaleRoot % 12) + 12) % 12, noteops::scaleMask(scaleIndex));
}

// ---- the options menu ----

QMenu* PianoRollView::buildRollMenu()
{
    if (!grid || !optionsButton)
        return nullptr;
    // The menu is a child of the view, but showRollMenu deletes it after use so that repeated
    // clicks do not pile up menus.
    auto* menu = new QMenu(this);
    styleMenu(menu, kMenuSheet);
    const bool hasSelection = !grid->selection().isEmpty();
    const bool snapOn = grid->snap() > 0.0;
    // The suffix tells the user what a tool will act on: the selection if there is one, else all
    // notes.
    const QString suffix = hasSelection ? QStringLiteral(" (selection)") : QStringLiteral(" (all notes)");
    const int numerator = window ? window->timeSignatureNumerator() : grid->timeSigNumerator();
    // The denominator is used as a divisor for the bar and beat lengths below, so it is kept at 1
    // or more.
    const int denominator = std::max(window ? window->timeSignatureDenominator() : grid->timeSigDenominator(), 1);
    QPointer<PianoRollView> self(this);
    // Every entry reaches the grid through the view, which may be gone when it fires.
    auto on = [self](QAction* action, auto fn) {
        // The action is also the context object, so the connection ends with it. The grid is
        // looked up when the entry fires, not when the menu is built.
        QObject::connect(action, &QAction::triggered, action, [self, fn] {
            if (self && self->grid)
                fn(*self, *self->grid);
        });
        // Handing the action back lets callers chain setEnabled or setToolTip onto the same
        // expression.
        return action;
    };

    QMenu* tools = menu->addMenu(QStringLiteral("Tools"));
    styleMenu(tools, kSubmenuSheet);
    // With snapping on, the current snap decides the grid and one entry is enough. With it off
    // there is no grid to use, so the user picks one from a submenu.
    if (snapOn) {
        on(tools->addAction(QStringLiteral("Quantize") + suffix),
           [](PianoRollView&, PianoRollGridWidget& g) { g.quantize(false, QStringLiteral("Quantize Notes")); });
    } else {
        QMenu* q = tools->addMenu(QStringLiteral("Quantize") + suffix);
        styleMenu(q, kSubmenuSheet);
        // Lengths are in quarter notes. Starting with 4.0 keeps the arithmetic in floating point,
        // so 6/8 gives a bar of 3.0 and a beat of 0.5 instead of truncated integers.
        const QList<std::pair<QString, double>> grids {
            {QStringLiteral("Bar"), 4.0 * numerator / denominator},
            {QStringLiteral("Beat"), 4.0 / denominator},
            {QStringLiteral("1/2 Step"), 0.5},
            {QStringLiteral("1/4 Step"), 0.25},
            {QStringLiteral("1/8 Step"), 0.125},
        };
        for (const auto& [name, beats] : grids) {
            // Four steps make a quarter note, so the 6/8 bar of 3.0 becomes 12 steps and its beat
            // of 0.5 becomes 2.
            const double steps = beats * 4.0;
            on(q->addAction(name), [steps](PianoRollView&, PianoRollGridWidget& g) { g.quantizeWithGrid(steps); });
        }
    }
    tools->addSeparator();
    // Legato, Staccato and Portato are the same call with a different factor: 1.0, 0.5 and 0.8.
    on(tools->addAction(QStringLiteral("Legato") + suffix),
       [](PianoRollView&, PianoRollGridWidget& g) { g.applyNoteLengths(1.0, QStringLiteral("Legato")); });
    on(tools->addAction(QStringLiteral("Glue") + suffix), [](PianoRollView&, PianoRollGridWidget& g) { g.glueNotes(); });
    QAction* slides = on(tools->addAction(QStringLiteral("Make slides (selection)")),
                         [](PianoRollView&, PianoRollGridWidget& g) { g.setSlideOnSelection(true); });
    // The two slide entries have no fallback to all notes, so they are disabled when nothing is
    // selected.
    slides->setEnabled(hasSelection);
    slides->setToolTip(QStringLiteral(
        "A slide plays no note of its own: it bends the note already sounding to its pitch across its own length"));
    on(tools->addAction(QStringLiteral("Make ordinary notes (selection)")),
       [](PianoRollView&, PianoRollGridWidget& g) { g.setSlideOnSelection(false); })
        ->setEnabled(hasSelection);
    QAction* chop = on(tools->addAction(QStringLiteral("Chop") + suffix),
                       [](PianoRollView&, PianoRollGridWidget& g) { g.chopNotes(); });
    // Chop takes its length from the snap setting and is unavailable without one; the tooltip then
    // tells the user why.
    chop->setEnabled(snapOn);
    if (!snapOn)
        chop->setToolTip(QStringLiteral("Turn snapping on to choose a chop length"));
    tools->addSeparator();
    on(tools->addAction(QStringLiteral("Strum up") + suffix),
       [](PianoRollView&, PianoRollGridWidget& g) { g.strumNotes(false); });
    on(tools->addAction(QStringLiteral("Strum down") + suffix),
       [](PianoRollView&, PianoRollGridWidget& g) { g.strumNotes(true); });
    tools->addSeparator();
    on(tools->addAction(QStringLiteral("Staccato") + suffix),
       [](PianoRollView&, PianoRollGridWidget& g) { g.applyNoteLengths(0.5, QStringLiteral("Staccato")); });
    on(tools->addAction(QStringLiteral("Portato") + suffix),
       [](PianoRollView&, PianoRollGridWidget& g) { g.applyNoteLengths(0.8, QStringLiteral("Portato")); });
    // This goes through the view and not straight to the grid, because the view's method chooses
    // the time range and the seed.
    on(tools->addAction(QStringLiteral("Humanize") + suffix),
       [](PianoRollView& v, PianoRollGridWidget&) { v.humanizeNotes(); });

    const artic::Map* map = articulationMap();
    if (map && !map->items.isEmpty()) {
        tools->addSeparator();
        QMenu* playAs = tools->addMenu(QStringLiteral("Play as")
                                       + (hasSelection ? QStringLiteral(" (selection)") : QStringLiteral(" (next notes)")));
        styleMenu(playAs, kSubmenuSheet);
        for (int i = 0; i < map->items.size(); ++i) {
            const artic::Item& item = map->items[i];
            // The first nine articulations are numbered 1 to 9, so index 0 shows 1 and index 8
            // shows 9. Later ones get -1 and leading spaces in place of a number.
            const int key = i < 9 ? i + 1 : -1;
            const QString text = key > 0 ? QStringLiteral("%1   %2").arg(key).arg(item.name)
                                         : QStringLiteral("     ") + item.name;
            const QColor colour = articulationColour(map, item.id);
            // The id and name are copied into the handler, because item refers into the map and
            // must not be relied on once the menu is open.
            const int id = item.id;
            const QString name = item.name;
            on(playAs->addAction(text), [id, name, colour, key](PianoRollView&, PianoRollGridWidget& g) {
                g.applyArticulation(id, name, colour, key);
            });
        }
        playAs->addSeparator();
        // The default is the item whose id matches defaultId. If that id is below 1 or matches
        // nothing, the first item stands in, which exists because this branch requires a non-empty
        // map.
        const auto found = std::find_if(map->items.begin(), map->items.end(),
                                        [map](const artic::Item& it) { return it.id == map->defaultId; });
        const artic::Item& fallback = map->defaultId >= 1 && found != map->items.end() ? *found : map->items.first();
        const QString name = fallback.name;
        const QColor colour = articulationColour(map, fallback.id);
        // Going back applies id 0 with key 0; the default's name and colour are passed along with
        // it.
        on(playAs->addAction(QStringLiteral("0   Back to the default (%1)").arg(name)),
           [name, colour](PianoRollView&, PianoRollGridWidget& g) { g.applyArticulation(0, name, colour, 0); });
        if (openArticulationSetup) {
            playAs->addSeparator();
            on(playAs->addAction(QStringLiteral("Set Up Articulations...")), [](PianoRollView& v, PianoRollGridWidget&) {
                // The hook is tested again here because it may have been cleared since the menu
                // was built.
                if (v.openArticulationSetup)
                    v.openArticulationSetup();
            });
        }
    } else if (openArticulationSetup && instrumentHasKeySwitches && instrumentHasKeySwitches()) {
        // Without any mapped articulations, setup is offered only if the instrument reports key
        // switches that could be named.
        tools->addSeparator();
        on(tools->addAction(QStringLiteral("Set Up Articulations...")), [](PianoRollView& v, PianoRollGridWidget&) {
            if (v.openArticulationSetup)
                v.openArticulationSetup();
        })->setToolTip(QStringLiteral("Name this instrument's key switches, then pick them per note"));
    }
    tools->addSeparator();
    on(tools->addAction(QStringLiteral("Flip in time (retrograde)") + suffix),
       [](PianoRollView&, PianoRollGridWidget& g) { g.flipNotesInTime(); });
    on(tools->addAction(QStringLiteral("Flip in pitch (invert)") + suffix),
       [](PianoRollView&, PianoRollGridWidget& g) { g.flipNotesInPitch(); });
    tools->addSeparator();
    QMenu* chords = tools->addMenu(QStringLiteral("Make chords") + suffix);
    styleMenu(chords, kSubmenuSheet);
    const auto& table = notetools::chordTable();
    for (int row = 0; row < table.size(); ++row) {
        // Each chord gets its own submenu of inversions. The handler passes on row and inversion
        // numbers, so makeChords must read them against the same table order.
        QMenu* inversions = chords->addMenu(QString::fromLatin1(table[row].name));
        styleMenu(inversions, kSubmenuSheet);
        for (int inv = 0; inv < notetools::inversionCount(table[row]); ++inv)
            on(inversions->addAction(notetools::inversionName(inv)),
               [row, inv](PianoRollView&, PianoRollGridWidget& g) { g.makeChords(row, inv); });
    }
    QMenu* arp = tools->addMenu(QStringLiteral("Arpeggiate") + suffix);
    styleMenu(arp, kSubmenuSheet);
    for (const notetools::ArpOrder& order : notetools::arpeggioOrders()) {
        // The value is copied out because order is a reference that ends with the loop pass, long
        // before the entry fires.
        const int value = order.value;
        on(arp->addAction(QString::fromLatin1(order.name)),
           [value](PianoRollView&, PianoRollGridWidget& g) { g.arpeggiate(value); });
    }
    const QString snapText = scaleIndex > 0 ? QStringLiteral("Snap to %1 %2").arg(rootName(scaleRoot), scaleName(scaleIndex))
                                            : QStringLiteral("Snap to scale");
    // Root and scale are read from the view when the entry fires. Scale 0 means there is none to
    // snap to, so the entry is then disabled and its label names no key.
    on(tools->addAction(snapText + suffix), [](PianoRollView& v, PianoRollGridWidget& g) {
        g.snapNotesToScale(v.scaleRoot, v.scaleIndex);
    })->setEnabled(scaleIndex > 0);
    if (applyMidiFx) {
        // The entry appears only if the apply hook is set, and it is enabled only if the second
        // hook is set too and reports active effects.
        on(tools->addAction(QStringLiteral("Apply MIDI FX to notes") + suffix), [](PianoRollView& v, PianoRollGridWidget&) {
            if (v.applyMidiFx)
                v.applyMidiFx();
        })->setEnabled(hasActiveMidiFx && hasActiveMidiFx());
    }
    tools->addSeparator();
    on(tools->addAction(QStringLiteral("Limit to one octave") + suffix),
       [](PianoRollView& v, PianoRollGridWidget&) { v.limitToOneOctave(); });
    if (clip) {
        QVariantList selected;
        for (const int id : grid->selection())
            selected.append(id);
        // Sorting the ids gives extensions a fixed ascending order, whatever order the selection
        // is iterated in.
        std::sort(selected.begin(), selected.end(), [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
        extpages::appendExtensionActions(*tools, QStringLiteral("pianoRoll"),
                                         {{QStringLiteral("patternId"), clip->patternId},
                                          {QStringLiteral("clip"), clip->id},
                                          {QStringLiteral("selected"), selected}},
                                         QString());
    }

    menu->addSeparator();
    QAction* names = menu->addAction(QStringLiteral("Note names on notes"));
    names->setCheckable(true);
    names->setChecked(grid->noteNames());
    // Connected after setChecked, so that showing the current state does not write it back to the
    // grid. Unlike the entries made with on, this one listens to toggled because it needs the new
    // state.
    connect(names, &QAction::toggled, names, [self](bool checked) {
        if (self && self->grid)
            self->grid->setNoteNames(checked);
    });
    menu->addSeparator();

    QMenu* key = menu->addMenu(QStringLiteral("Key"));
    // The Key menus take over the finished sheet of the main menu, with its placeholders already
    // resolved.
    key->setStyleSheet(menu->styleSheet());
    const QString songKey = songKeyScale < 1 ? QStringLiteral("none set")
                                             : rootName(songKeyRoot) + QLatin1Char(' ') + scaleName(songKeyScale);
    QAction* follow = key->addAction(QStringLiteral("Follow the song key (%1)").arg(songKey));
    follow->setCheckable(true);
    follow->setChecked(followSongKey);
    // Clicking this while it is ticked does not stop the following, because followTheSongKey
    // returns early. The roll leaves the song key when another root or scale is picked.
    on(follow, [](PianoRollView& v, PianoRollGridWidget&) { v.followTheSongKey(); });
    // Offered only when the roll has a scale of its own that differs from following the song.
    if (!followSongKey && scaleIndex > 0)
        on(key->addAction(QStringLiteral("Use %1 %2 as the song key").arg(rootName(scaleRoot), scaleName(scaleIndex))),
           [](PianoRollView& v, PianoRollGridWidget&) { v.useRollScaleAsSongKey(); });
    key->addSeparator();
    QMenu* roots = key->addMenu(QStringLiteral("Root"));
    roots->setStyleSheet(menu->styleSheet());
    // A root means nothing without a scale, so the list is disabled at scale 0.
    roots->setEnabled(scaleIndex != 0);
    auto* rootGroup = new QActionGroup(roots);
    for (int r = 0; r < 12; ++r) {
        // A root is combined with the scale in force when the entry fires, and the Scale entries
        // below keep the root in the same way.
        QAction* a = on(roots->addAction(rootName(r)),
                        [r](PianoRollView& v, PianoRollGridWidget&) { v.setRollScale(r, v.scaleIndex); });
        a->setCheckable(true);
        a->setChecked(r == scaleRoot);
        rootGroup->addAction(a);
    }
    QMenu* scales = key->addMenu(QStringLiteral("Scale"));
    scales->setStyleSheet(menu->styleSheet());
    auto* scaleGroup = new QActionGroup(scales);
    for (int i = 0; i < noteops::scales().size(); ++i) {
        QAction* a = on(scales->addAction(scaleName(i)),
                        [i](PianoRollView& v, PianoRollGridWidget&) { v.setRollScale(v.scaleRoot, i); });
        a->setCheckable(true);
        a->setChecked(i == scaleIndex);
        scaleGroup->addAction(a);
    }
    return menu;
}

void PianoRollView::showRollMenu()
{
    QMenu* menu = buildRollMenu();
    if (!menu)
        return;
    // The hook has to run before exec, which does not return until the menu has closed.
    if (rollMenuShown)
        rollMenuShown(menu);
    // Opens two pixels below the button's lower left corner.
    menu->exec(optionsButton->mapToGlobal(QPoint(0, optionsButton->height() + 2)));
    delete menu;
}
