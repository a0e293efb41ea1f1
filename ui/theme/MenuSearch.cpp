/*
 * Dresses menus in the theme's sheet and narrows their items to the text being typed. hookMenu
 * ties both to the menu's own signals: aboutToShow runs installFindRow, which restyles the menu,
 * empties the query and decides on the find row, and aboutToHide runs clearMenuQuery, which brings
 * filtered items back. In between, findRowKey edits the query and applyMenuFilter applies it. What
 * they share is kept in dynamic properties on the menu and its actions. MenuShadowFilter works
 * apart from this, on polish events.
 */
#include "ui/theme/MenuSearch.h"

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

namespace uisheet::detail {

namespace {

constexpr const char* kHooked = "uimenuHooked";
constexpr const char* kQuery = "uimenuQuery";
constexpr const char* kHasFind = "uimenuHasFind";
constexpr const char* kSite = "uimenuSite";
constexpr const char* kLast = "uimenuLast";
// Set on an action, not on the menu: kTouched says that kVisible holds the visibility the action
// had before the current search.
constexpr const char* kTouched = "uimenuTouched";
constexpr const char* kVisible = "uimenuVis";
const QString kFindName = QStringLiteral("uimenuFind");

using R = PaletteRole;

bool isFindAction(const QAction* action)
{
    return action && action->objectName() == kFindName;
}

} // namespace

FindRow::FindRow(QMenu* menu)
    : QWidget(menu)
    , m_menu(menu)
{
    // paintEvent relies on this height: 4 px above and 11 px below leave a field 29 px high, and
    // the divider lies at y 39.
    setFixedHeight(44);
    setMinimumWidth(200);
    // The row is just a picture. Mouse events pass it by, and text reaches it through findRowKey,
    // so it needs no focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("uimenuFindRow"));
    setStyleSheet(QStringLiteral("#uimenuFindRow { background: transparent; }"));
    setAutoFillBackground(false);
}

FindRow::~FindRow() = default;

void FindRow::paintEvent(QPaintEvent*)
{
    const ThemePalette& palette = currentPalette();
    // Read afresh at each paint, so applyMenuFilter just has to call update() after a change.
    const QString query = m_menu ? m_menu->property(kQuery).toString() : QString();
    const bool empty = query.isEmpty();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF box = QRectF(rect()).adjusted(9, 4, -9, -11);
    QPen edge(empty ? palette[R::borderSubtle] : palette[R::accentDim], 1);
    edge.setCapStyle(Qt::SquareCap);
    p.setPen(edge);
    p.setBrush(palette[R::workspaceBg]);
    // The half-pixel inset puts the 1 px outline on pixel centres; without it antialiasing would
    // smear it over two pixels.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);

    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(10, height() - 5, width() - 20, 1), palette[R::borderSubtle]);

    QPen lens(empty ? palette[R::textMuted] : palette[R::accentBright], 1.4);
    lens.setCapStyle(Qt::RoundCap);
    p.setPen(lens);
    p.setBrush(Qt::NoBrush);
    const QPointF centre(box.left() + 15, box.center().y() - 1);
    p.drawEllipse(centre, 4.5, 4.5);
    // The handle starts about 4.67 px from the centre, just outside the 4.5 px ring.
    p.drawLine(centre + QPointF(3.3, 3.3), centre + QPointF(6.5, 6.5));

    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(empty ? palette[R::textMuted] : palette[R::textBright]);
    p.drawText(box.adjusted(28, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
               empty ? QStringLiteral("Type to find...") : query);
}

bool menuIsHookable(const QMenu* menu)
{
    return menu && menu->objectName() != QLatin1String("clipCtxMenu")
        && !menu->property("morvellanOwnMenuLook").toBool();
}

void hookMenu(QMenu* menu)
{
    // A second pass would connect the signals again and run both handlers twice per opening.
    if (!menu || menu->property(kHooked).toBool())
        return;
    menu->setProperty(kHooked, true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { installFindRow(menu); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] { clearMenuQuery(menu); });
}

void installFindRow(QMenu* menu)
{
    applyMenuLook(menu);
    menu->setProperty(kQuery, QString());
    int count = 0;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible() && !isFindAction(action))
            ++count;
    // 24 visible items give no row and 25 do; the property asks for one at any length.
    const bool wanted = menu->property("morvellanMenuFind").toBool() || count > 24;
    QWidgetAction* row = findRowAction(menu);
    if (!wanted) {
        // Hidden rather than deleted, so a later opening that needs the row can show the same one
        // again.
        if (row)
            row->setVisible(false);
    } else if (row) {
        row->setVisible(true);
    } else {
        row = new QWidgetAction(menu);
        row->setObjectName(kFindName);
        // A disabled action cannot be triggered, so the picture does not act as a menu item.
        row->setEnabled(false);
        row->setDefaultWidget(new FindRow(menu));
        const QList<QAction*> actions = menu->actions();
        if (actions.isEmpty())
            menu->addAction(row);
        else
            menu->insertAction(actions.first(), row);
        row->setVisible(true);
    }
    // findRowKey tests this flag first, so keys in a menu without a row are left to the caller.
    menu->setProperty(kHasFind, wanted);
}

void clearMenuQuery(QMenu* menu)
{
    if (menu->property(kQuery).toString().isEmpty())
        return;
    // The query must be emptied before the call, because applyMenuFilter reads it from the
    // property and takes the restoring branch when it is empty.
    menu->setProperty(kQuery, QString());
    applyMenuFilter(menu);
}

bool findRowKey(QMenu* menu, QKeyEvent* event)
{
    if (!menu->property(kHasFind).toBool())
        return false;
    QString query = menu->property(kQuery).toString();
    if (event->key() == Qt::Key_Backspace) {
        if (query.isEmpty())
            return false;
        query.chop(1);
    } else if (event->key() == Qt::Key_Escape) {
        // The first Escape empties the search; with nothing typed the key is not taken, so it can
        // still do its usual work.
        if (query.isEmpty())
            return false;
        query.clear();
    } else {
        // Shift is not in the list, because capitals and many signs need it.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = event->text();
        // Arrow keys carry no text and Return carries a control character, so both fall through
        // here to the menu.
        if (text.size() != 1 || !text.at(0).isPrint())
            return false;
        if (text == QLatin1String(" ") && query.isEmpty())
            return false;
        query += text;
    }
    menu->setProperty(kQuery, query);
    applyMenuFilter(menu);
    return true;
}

void applyMenuFilter(QMenu* menu)
{
    const QString query = menu->property(kQuery).toString().toLower();
    QWidgetAction* row = findRowAction(menu);
    if (query.isEmpty()) {
        for (QAction* action : menu->actions()) {
            // Actions without the mark were not filtered, so their visibility is left alone.
            if (action == row || !action->property(kTouched).toBool())
                continue;
            action->setVisible(action->property(kVisible).toBool());
            // An invalid QVariant removes the property, so the next search records the visibility
            // anew.
            action->setProperty(kTouched, QVariant());
        }
    } else {
        QAction* first = nullptr;
        for (QAction* action : menu->actions()) {
            if (action == row)
                continue;
            // Recorded once per search. At the second letter isVisible() would already reflect the
            // filter, and an item hidden by "x" could not return when the query becomes "c".
            if (!action->property(kTouched).toBool()) {
                action->setProperty(kTouched, true);
                action->setProperty(kVisible, action->isVisible());
            }
            // Items hidden before the search stay hidden even when they match, and separators go
            // because their groups are broken up.
            const bool show = action->property(kVisible).toBool() && !action->isSeparator()
                && actionPlainText(action).toLower().contains(query);
            action->setVisible(show);
            if (show && !first && action->isEnabled())
                first = action;
        }
        if (first)
            menu->setActiveAction(first);
    }
    if (row && row->defaultWidget())
        row->defaultWidget()->update();
    // Fewer items need less room, so an open menu is fitted to its new size hint.
    if (menu->isVisible())
        menu->resize(menu->sizeHint());
}

QWidgetAction* findRowAction(QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (isFindAction(action))
            return qobject_cast<QWidgetAction*>(action);
    return nullptr;
}

void applyMenuLook(QMenu* menu)
{
    const QString current = menu->styleSheet();
    // If the sheet is still the one composed last time, the owner's part is taken from kSite;
    // otherwise the owner has set a new sheet, and that becomes the site part. Without this test
    // each opening would append the template once more.
    const QString site = current == menu->property(kLast).toString() ? menu->property(kSite).toString() : current;
    const QString corner = menu->testAttribute(Qt::WA_TranslucentBackground)
        ? QStringLiteral("QMenu { border-radius:8px; }")
        : QString();
    // The template follows the owner's sheet, so its rules win where both set the same property
    // with equal specificity.
    const QString composed = site + QLatin1Char('\n') + expandThemeTemplate(menuTemplate()) + corner;
    // Setting a style sheet makes Qt restyle the menu, so an unchanged one is not set again.
    if (composed != current)
        menu->setStyleSheet(composed);
    menu->setProperty(kSite, site);
    menu->setProperty(kLast, composed);
}

QString actionPlainText(const QAction* action)
{
    // With the mark left in, "Save &As" would not match the query "save as".
    return action ? QString(action->text()).remove(QLatin1Char('&')) : QString();
}

const QString& menuTemplate()
{
    // Cached with its placeholders unexpanded; applyMenuLook expands them at each call, so a
    // changed theme takes effect at the next opening.
    static const QString text = QStringLiteral(
        "QMenu { background:${panelBg}; color:${textStandard}; border:1px solid ${border}; padding:5px 0px; }"
        "QMenu::item { padding:6px 30px 6px 26px; margin:0px 5px; border-radius:6px; background:transparent; }"
        "QMenu::item:selected { background:${selectionBg}; color:${textBright}; }"
        "QMenu::item:disabled { color:${textMuted}; }"
        "QMenu::separator { height:1px; background:${borderSubtle}; margin:5px 10px; }"
        "QMenu::icon { padding-left:8px; }"
        "QMenu::indicator { width:14px; height:14px; left:8px; }"
        "QMenu::right-arrow { right:8px; }");
    return text;
}

} // namespace uisheet::detail

namespace kit {

MenuShadowFilter::MenuShadowFilter(QObject* parent)
    : QObject(parent)
{
}

bool MenuShadowFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Polish)
        return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    // The window handle is tested because changing window flags after the native window exists
    // would make Qt hide or recreate it.
    if (menu && !menu->windowHandle() && theme::lookTestHolds(u"popups.style=kit"))
        menu->setWindowFlag(Qt::NoDropShadowWindowHint, true);
    return false;
}

} // namespace kit
