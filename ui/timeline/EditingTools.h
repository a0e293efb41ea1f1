#pragma once

// The editing tools that the arrangement timeline and the note editors share,
// their two display orders and the two looks of the editing toolbar. The ids
// are also the stored values of conventions/arrangerTool and
// conventions/pianoRollTool.

#include <QList>
#include <QString>

#include <cstdint>

namespace editingtools {

struct Tool
{
    std::int32_t id;
    QString name;
    QString icon;
    QString hoverIcon;
    QString noteTip;   // empty: not offered while notes are edited
    QString actionId;
};

/** The seven tools in table order (Select, Draw, Erase, Cut, Stretch, Slip, Mute). */
const QList<Tool>& toolTable();

/** The row of `id`, or null. */
const Tool* toolById(std::int32_t id);

/** 0, 4, 5, 3, 2, 1, 6. */
const QList<std::int32_t>& arrangementOrder();
/** 4, 0, 5, 6, 3, 2, 1. */
const QList<std::int32_t>& noteEditingOrder();

/** The tools a toolbar shows, in order: all seven in arrangement mode; while
    notes are edited, those with a note tip. */
QList<std::int32_t> shownTools(bool noteEditing);

/** The style-sheet templates of one look of the editing toolbar. */
struct ToolbarStyles
{
    QString frame;
    QString toolButtons;
    QString comboBox;
    QString separator;
};

/** The "capsule" look. */
const ToolbarStyles& capsuleStyles();
/** The "recessed" look, used when the current look asks for recessed trays. */
const ToolbarStyles& recessedStyles();

/** The drop-down list style of the snap-division box: the kit's list style
    and this one joined by the pop-up style switch, or only this one while the
    kit's styles are not in force. */
QString comboListStyle();

} // namespace editingtools
