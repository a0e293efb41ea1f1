/*
 * Drives a small row-height control that stores no height of its own: it reads the value through
 * currentHeight, or takes the default when no getter is set, and writes it through applyHeight.
 * Drag, wheel and menu choices all end in setHeight; drag and wheel first go through snapHeight,
 * which turns a step count into a size of the ascending table. A press only records where it
 * began, and the release opens the menu unless a move has made it a drag. Painting reads the same
 * table and height.
 */
#include "ui/timeline/TrackHeightBox.h"

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QActionGroup>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kDragStart = 4;     // px before a press becomes a drag
constexpr int kPxPerSize = 14;    // drag distance of one size
constexpr int kNotch = 120;

QString tooltipFor(const QString& label)
{
    return QStringLiteral("%1: drag up or down, scroll, or click for the sizes").arg(label);
}

QColor role(PaletteRole r) { return currentPalette()[r]; }

} // namespace

TrackHeightBox::TrackHeightBox(QWidget* parent)
    : QWidget(parent)
    , sizes(trackSizes())
    , labelText(QStringLiteral("Track Height"))
{
    setObjectName(QStringLiteral("TrackHeightBox"));
    setFixedSize(26, 22);
    setCursor(Qt::SizeVerCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Track height: drag up or down, scroll, or click for the sizes"));
}

const std::vector<int>& TrackHeightBox::trackSizes()
{
    // Ascending order is required: snapHeight takes the ends as the limits, and paintEvent stops
    // at the last size that fits.
    static const std::vector<int> table { 44, 52, 60, 72, 86, 104, 124, 148, 176 };
    return table;
}

int TrackHeightBox::snapHeight(const std::vector<int>& v, int h, int s)
{
    const int n = static_cast<int>(v.size());
    // An empty table has no limits, so the height passes through unchanged and front() and back()
    // are not reached.
    if (n < 1)
        return h;
    if (s == 0)
        return std::clamp(h, v.front(), v.back());
    // The nearest entry only serves to detect an exact match; a height between two sizes is
    // handled by the branches below.
    int nearest = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs(v[i] - h) < std::abs(v[nearest] - h))
            nearest = i;
    int target = 0;
    if (v[nearest] == h) {
        target = nearest + s;
    } else if (s < 0) {
        int below = -1;
        for (int i = 0; i < n; ++i)
            if (v[i] < h)
                below = i;
        // The + 1 makes the first step down land on the size below. In the track table, 65 with s
        // = -1 finds 60 at index 2, so the target is 2 + 1 - 1 = 2.
        target = std::max(below, 0) + 1 + s;
    } else {
        int above = n - 1;
        for (int i = n - 1; i >= 0; --i)
            if (v[i] > h)
                above = i;
        // Mirror case: 65 with s = 1 finds 72 at index 3, and 3 - 1 + 1 stays at 3.
        target = above - 1 + s;
    }
    return v[std::clamp(target, 0, n - 1)];
}

// Takes the table as given, so the caller must sort it. The current height is not moved onto the
// new sizes.
void TrackHeightBox::configure(const std::vector<int>& table, int defaultSize, const QString& label)
{
    sizes = table;
    defaultHeight = defaultSize;
    labelText = label;
    setToolTip(tooltipFor(label));
    update();
}

int TrackHeightBox::shownHeight() const { return currentHeight ? currentHeight() : defaultHeight; }

// The new height shows only once the getter returns it, since nothing is stored here.
void TrackHeightBox::setHeight(int height)
{
    if (applyHeight && shownHeight() != height)
        applyHeight(height);
    update();
}

QMenu* TrackHeightBox::buildSizeMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSection(labelText);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const int now = shownHeight();
    // Walks backwards so that the largest size is on top.
    for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
        QString text = QStringLiteral("%1 px").arg(*it);
        if (*it == defaultHeight)
            text += QStringLiteral("  (default)");
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(*it == now);
        action->setData(*it);
        group->addAction(action);
    }
    menu->addSeparator();
    QAction* reset = menu->addAction(QStringLiteral("Reset to Default"));
    reset->setData(defaultHeight);
    reset->setEnabled(now != defaultHeight);
    // The reset action carries a size like the others, so one handler serves both.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        bool ok = false;
        const int size = action->data().toInt(&ok);
        if (ok)
            setHeight(size);
    });
    return menu;
}

void TrackHeightBox::showSizeMenu() { openSizeMenuAt(mapToGlobal(QPoint(0, height()))); }

void TrackHeightBox::openSizeMenuAt(const QPoint& globalPos)
{
    if (openMenu) {
        openMenu(globalPos);
        return;
    }
    buildSizeMenu()->popup(globalPos);
}

void TrackHeightBox::mousePressEvent(QMouseEvent* event)
{
    // Ignoring the other buttons lets the event travel on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed = true;
    dragged = false;
    pressY = event->globalPosition().y();
    pressHeight = shownHeight();
    update();
    event->accept();
}

void TrackHeightBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    const double dy = event->globalPosition().y() - pressY;
    // The threshold counts only until the first crossing. After that, moving back to the start
    // still gives zero steps and restores the press height, if that lies within the table.
    if (!dragged && std::abs(dy) < kDragStart)
        return;
    // Steps are counted from the press, not from the last move, so they do not pile up. The cast
    // truncates towards zero: from 72, a 30 px pull gives 2 steps and 104.
    dragged = true;
    // Downwards makes rows larger.
    setHeight(snapHeight(pressHeight, static_cast<int>(dy / kPxPerSize)));
}

void TrackHeightBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    // Cleared before the menu opens, so later moves are not taken for a drag.
    pressed = false;
    update();
    if (!dragged)
        showSizeMenu();
}

void TrackHeightBox::wheelEvent(QWheelEvent* event)
{
    wheelAccumulator += event->angleDelta().y();
    if (std::abs(wheelAccumulator) >= kNotch) {
        const int notches = wheelAccumulator / kNotch;
        // The remainder keeps its sign and waits for the next event: -250 gives -2 notches and
        // leaves -10.
        wheelAccumulator %= kNotch;
        setHeight(snapHeight(shownHeight(), notches));
    }
    event->accept();
}

void TrackHeightBox::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void TrackHeightBox::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void TrackHeightBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = hovered || pressed;
    // The half-pixel inset centres the 1 px outline on whole pixels.
    const QRectF body = QRectF(rect()).adjusted(1.5, 2.5, -1.5, -2.5);
    if (theme::lookTestHolds(u"scrollThumb.style=flat")) {
        p.setPen(Qt::NoPen);
        const QColor trough = role(PaletteRole::scrollTrough);
        p.setBrush(active ? trough.lighter(130) : trough);
    } else {
        QColor outline = role(PaletteRole::scrollOutline);
        outline.setAlpha(active ? 230 : 170);
        p.setPen(QPen(outline, 1));
        const QColor fill = role(PaletteRole::panelBgAlt);
        p.setBrush(active ? fill.lighter(125) : fill);
    }
    p.drawRoundedRect(body, 3, 3);

    // A row whose thickness follows the height's place in the table, between two arrows.
    const int n = static_cast<int>(sizes.size());
    int place = 0;
    const int now = shownHeight();
    for (int i = 0; i < n; ++i)
        if (sizes[i] <= now)
            place = i;
    // A single size would divide by zero, so it gets the middle thickness. With the track table,
    // 86 is place 4 of 8, giving 0.5 and a 5 px bar.
    const double share = n > 1 ? place / double(n - 1) : 0.5;
    const double barH = 2.0 + share * 6.0;
    const QColor ink = active ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const double cy = height() / 2.0;
    p.drawRoundedRect(QRectF(6, cy - barH / 2, 9, barH), 1, 1);
    const double ax = 19.5;
    p.drawPolygon(QPolygonF({ QPointF(ax, 4.5), QPointF(ax - 3, 8), QPointF(ax + 3, 8) }));
    p.drawPolygon(QPolygonF({ QPointF(ax, height() - 4.5), QPointF(ax - 3, height() - 8), QPointF(ax + 3, height() - 8) }));
}
