#pragma once
// The timeline's two popup menus: the view's own for an empty place, and the
// clip menu. The clip menu's entries that act on one clip keep its id and look
// it up when they fire, so a clip deleted while the menu is open is left alone.
// [[ gui_thread ]]

#include <QList>
#include <QPoint>
#include <QString>

class ClipItem;
class MainWindow;
class QMenu;
class TimelineView;
namespace morvellan { struct ClipData; }

struct StretchMode
{
    int number;
    QString name;
    QString tooltip;
};
/** Tape, Beats and Tones, in menu order. */
const QList<StretchMode>& stretchModeTable();
/** 1 and 2; any other stored number shows as Tape. */
bool isValidStretchMode(int n);
/** The names of the fade curves 0..4. */
const QList<QString>& fadeCurveNames();
/** The entry that shows a clip's file in the file manager. */
QString showInFileManagerText();

/** The shared look of the timeline's menus. */
void styleTimelineMenu(QMenu* menu);

namespace MorvellanClipMenu {
/** Fills the clip menu and connects its entries. */
void populate(QMenu* menu, morvellan::ClipData* clip, ClipItem* item, TimelineView* view, MainWindow* window,
              QPoint position);
} // namespace MorvellanClipMenu
