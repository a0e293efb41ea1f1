#pragma once

// Every menu's common look and, in long menus, a find row: a search field
// drawn as the menu's first item that filters the items as the user types.
// The sheet follower hooks each menu at its first polish; nothing is
// registered per menu. Also the filter that takes the native shadow off kit
// menus. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QKeyEvent;
class QMenu;
class QWidgetAction;

namespace uisheet::detail {

/** The find row's picture: a field with a magnifier and the query or "Type to find...". */
class FindRow : public QWidget
{
public:
    explicit FindRow(QMenu* menu);
    ~FindRow() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QMenu> m_menu;
};

/** Whether the follower hooks this menu: not "clipCtxMenu", not morvellanOwnMenuLook. */
bool menuIsHookable(const QMenu* menu);
/** Connects aboutToShow and aboutToHide once (property "uimenuHooked"). */
void hookMenu(QMenu* menu);
/** On aboutToShow: the look, an empty query and the find row when the menu is long. */
void installFindRow(QMenu* menu);
/** On aboutToHide: an unfinished search is cleared and every item restored. */
void clearMenuQuery(QMenu* menu);
/** A key typed into a hooked menu; true when the find row took it. */
bool findRowKey(QMenu* menu, QKeyEvent* event);
/** Shows the items matching the query; the first enabled match becomes active. */
void applyMenuFilter(QMenu* menu);
/** The menu's find-row action, or null. */
QWidgetAction* findRowAction(QMenu* menu);
/** The owner's sheet, a line feed, the menu template and, when translucent, the corner rule. */
void applyMenuLook(QMenu* menu);
/** The action's text without any "&". */
QString actionPlainText(const QAction* action);
/** The eight menu rules. */
const QString& menuTemplate();

} // namespace uisheet::detail

namespace kit {

/** Kit menus (popups.style "kit") get no native drop shadow: the hint is set
    before their native window exists. Never consumes an event. */
class MenuShadowFilter : public QObject
{
public:
    explicit MenuShadowFilter(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kit
