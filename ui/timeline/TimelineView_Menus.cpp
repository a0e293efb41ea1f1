// The timeline's menus: the view's context menu (paste, copy, cut, duplicate,
// delete, select all), the shared menu look and the clip menu's popup.
#include "ui/timeline/ClipMenu.h"

#include "model/ClipProps.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/FrameDialogs.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QActionGroup>
#include <QDial>
#include <QGraphicsScene>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <memory>

// Supplies the choices and the look of the timeline's menus and runs two of them. The view's
// context menu fixes its target time and lane before it opens, blocks until a choice is made and
// then acts through the clipboard methods. The clip menu is filled elsewhere, opens without
// blocking and deletes itself when closed. Both tables are built once and handed out by reference.
const QList<StretchMode>& stretchModeTable()
{
    static const QList<StretchMode> table {
        { 0, QStringLiteral("Tape - Pitch Follows Speed"),
          QStringLiteral("Like a tape or a record: slower is lower. Cheap and artefact-free.") },
        { 1, QStringLiteral("Beats - Keep Pitch, Crisp Attacks"),
          QStringLiteral("Keeps the pitch and puts every drum hit back exactly once.\nBest for drums, loops and full mixes.") },
        { 2, QStringLiteral("Tones - Keep Pitch, Smooth"),
          QStringLiteral("Keeps the pitch with a smooth, seamless stretch.\nBest for vocals, pads and sustained instruments.") },
    };
    return table;
}

// Accepts the two modes that keep the pitch. Mode 0 is in the table yet answers false, so this is
// no test for a table entry.
bool isValidStretchMode(int n) { return n == 1 || n == 2; }

const QList<QString>& fadeCurveNames()
{
    static const QList<QString> names { QStringLiteral("Linear"), QStringLiteral("Equal Power"),
                                        QStringLiteral("Exponential"), QStringLiteral("Logarithmic"),
                                        QStringLiteral("S-Curve") };
    return names;
}

QString showInFileManagerText() { return QStringLiteral("Show in File Manager"); }

void styleTimelineMenu(QMenu* menu)
{
    if (!menu)
        return;
    // The plain sheet takes its colours from the palette at the time of the call, so a menu styled
    // before a theme change keeps the old ones.
    if (kitStyleDisabled() || !theme::lookTestHolds(u"popups.style=kit")) {
        const ThemePalette& p = currentPalette();
        auto c = [&p](PaletteRole r) { return p[r].name(); };
        menu->setStyleSheet(
            QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;padding:6px;}"
                           "QMenu::item{padding:6px 24px;border-radius:5px;margin:1px 4px;}"
                           "QMenu::item:selected{background:%4;color:%5;}QMenu::item:disabled{color:%6;}"
                           "QMenu::separator{height:1px;background:%3;margin:5px 10px;}")
                .arg(c(PaletteRole::panelBg), c(PaletteRole::textStandard), c(PaletteRole::border),
                     c(PaletteRole::selectionBg), c(PaletteRole::textActive), c(PaletteRole::textMuted)));
    } else {
        menu->setStyleSheet(expandThemeTemplate(kit::menu()));
    }
}

// ---- The view's context menu.

void TimelineView::showContextMenu(QPoint viewPos, QPoint globalPos)
{
    const QPointF at = mapToScene(viewPos);
    // Time and lane are worked out before the menu opens, so a paste lands at the grid line at or
    // before the click even if the view scrolls meanwhile. Clicks left of zero count as zero.
    const double t = floorToGrid(std::max(0.0, at.x()) * m_secondsPerPixel);
    int lane = trackRows.trackAtY(at.y());
    // A click below the last track yields -1, which disables Paste. On a real track clipLaneNear
    // has the final say and may change the lane.
    if (lane >= m_trackCount)
        lane = -1;
    if (lane >= 0)
        lane = clipLaneNear(lane);
    int n = 0;
    // Counts selected clips that still have clip data; other selected scene items do not enable
    // the clip actions.
    for (QGraphicsItem* g : scene()->selectedItems())
        if (auto* c = dynamic_cast<ClipItem*>(g); c && c->clip)
            ++n;
    const int m = int(m_clipboard.size());

    QMenu menu(this);
    styleTimelineMenu(&menu);
    QAction* paste = menu.addAction(m < 2 ? QStringLiteral("Paste Here") : QStringLiteral("Paste %1 Clips Here").arg(m));
    paste->setEnabled(m > 0 && lane >= 0);
    menu.addSeparator();
    QAction* copy = menu.addAction(n < 2 ? QStringLiteral("Copy") : QStringLiteral("Copy %1 Clips").arg(n));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* duplicate = menu.addAction(QStringLiteral("Duplicate"));
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    for (QAction* a : { copy, cut, duplicate, remove })
        a->setEnabled(n > 0);
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Select All Clips"));

    QAction* chosen = framedlg::exec(menu, globalPos);
    if (!chosen)
        return;
    if (chosen == paste && paste->isEnabled()) {
        pasteClipsAt(t, lane);
    } else if (chosen == copy) {
        copySelection();
    } else if (chosen == cut) {
        copySelection();
        // Deletes after a copy that left something on the clipboard, so an empty copy does not
        // cost the user the clips.
        if (!m_clipboard.isEmpty())
            deleteSelectedClips();
    } else if (chosen == duplicate) {
        // Duplicating goes through the clipboard and replaces what was on it. The copies go to the
        // playhead, not to the click, and -1 is passed in place of a lane.
        copySelection();
        pasteClipsAt(playheadLineSeconds(), -1);
    } else if (chosen == remove) {
        deleteSelectedClips();
    } else if (chosen == all) {
        // Clips that are hidden or not selectable are left out.
        for (QGraphicsItem* g : scene()->items())
            if (auto* c = dynamic_cast<ClipItem*>(g); c && c->isVisible() && (c->flags() & QGraphicsItem::ItemIsSelectable))
                c->setSelected(true);
    }
}

// Returns at once with the menu still open, or null for an item without a clip. The menu deletes
// itself on closing, so a caller must not keep the plain pointer beyond that.
QMenu* TimelineView::showClipMenu(ClipItem* item, QPoint globalPos)
{
    if (!item || !item->clip)
        return nullptr;
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    MorvellanClipMenu::populate(menu, item->clip, item, this, clipMenuMainWindowOf(this));
    menu->popup(globalPos);
    return menu;
}
