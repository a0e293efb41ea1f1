// The shelf's data, geometry, hit-testing, input and swap animation.

#include "ui/startscreen/RecentShelf.h"

#include "ui/startscreen/StartScreenText.h"
#include "ui/startscreen/StartTimeTexts.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace recentshelf {

namespace {

// Height kept free above the rows while the hero is shown; the "Before that" line at y 270 to 292
// lies inside it.
constexpr int kHeroArea = 296;
constexpr int kGap = 18;

using startscreen::ts;

// Text width in the font the painting code uses for the same label. A size or weight changed there
// must change in heroLayout() too, or the button no longer fits its text.
int advance(const QString& text, int px, int weight)
{
    return QFontMetrics(makeUiFont(px, weight, false)).horizontalAdvance(text);
}

} // namespace

// Corners run clockwise from the top left, and the left edge keeps its full height. For w 400, h
// 200, t 0.11 the right edge stands at x 394.72 and runs from y 11.44 to 189.44; t 0 gives the
// plain rectangle.
QPolygonF cardQuad(double w, double h, double t)
{
    return QPolygonF({ QPointF(0, 0), QPointF(w * (1 - 0.12 * t), 0.52 * t * h), QPointF(w * (1 - 0.12 * t), h * (1 - 0.48 * t)),
                       QPointF(0, h) });
}

Shelf::Shelf(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and hovering would not work.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    m_loader = new PictureLoader(1280, this);
    // A card drawn before its picture was decoded is not cached, so this repaint draws it again
    // with the picture.
    m_loader->onArrived = [this] { update(); };
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Values that come after stopAnimation() must not move the progress away from 1.0.
        if (!m_animating)
            return;
        m_progress = v.toDouble();
        // Everything that moves lies between the top of the shelf and the swapped row, so rows
        // further down need no repaint. The 1 makes up for QRect::bottom() being y + height - 1;
        // the 20 leaves room for the shadow.
        const QRect slot = m_swapRow >= 0 && m_swapRow < m_visible.size() ? rowCardRect(m_swapRow) : QRect();
        if (slot.isValid())
            update(QRect(0, 0, width(), slot.bottom() + 1 + 20));
        else
            update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animating = false;
        m_progress = 1.0;
        update();
    });
}

Shelf::~Shelf() = default;

// Ends a swap in its final state: the lists were already exchanged in promote(), so nothing has to
// be completed here. The flag goes down before stop() so that the valueChanged handler ignores
// anything still emitted.
void Shelf::stopAnimation()
{
    m_animating = false;
    m_progress = 1.0;
    m_animation->stop();
}

// The swap is stopped first because m_oldHero and m_swapRow refer to the old list. The hero is the
// first entry that exists, and the rest, missing ones included, keep their order: with entries
// missing, present, present the hero is 1 and m_order is 0, 2. If none exists m_hero stays -1 and
// every entry is a row.
void Shelf::setItems(const QList<Entry>& entries)
{
    stopAnimation();
    m_entries = entries;
    m_shapeCache.clear();
    m_hero = -1;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].exists) {
            m_hero = i;
            break;
        }
    m_order.clear();
    for (int i = 0; i < m_entries.size(); ++i)
        if (i != m_hero)
            m_order.append(i);
    recomputeRows();
}

void Shelf::setFilter(const QString& filter)
{
    const QString f = filter.trimmed();
    // An unchanged filter leaves a running swap and the hover state alone.
    if (f == m_filter)
        return;
    m_filter = f;
    stopAnimation();
    recomputeRows();
}

// m_visible holds indexes into m_entries. Without a filter it copies m_order, which leaves out the
// hero; with one it searches all entries, since the hero card is hidden then and its project must
// still be found.
void Shelf::recomputeRows()
{
    if (m_filter.isEmpty()) {
        m_visible = m_order;
    } else {
        m_visible.clear();
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].name.contains(m_filter, Qt::CaseInsensitive))
                m_visible.append(i);
    }
    m_hoverRow = -1;
    m_hoverBadgeRow = -1;
    // The number of rows decides heightForWidth(), so the layout has to ask again.
    updateGeometry();
    update();
}

QString Shelf::heroPath() const
{
    return m_hero >= 0 ? m_entries[m_hero].path : QString();
}

int Shelf::columnsFor(int width)
{
    // One gap is added because the last column has none after it: width 760 gives 778 / 186, so 4
    // columns.
    return std::clamp((width + kGap) / 186, 2, 6);
}

int Shelf::cardWidthFor(int width)
{
    const int columns = columnsFor(width);
    // Shares out what the gaps leave: at 760 with 4 columns, (760 - 72 + 18) / 4 = 176. The floor
    // of 60 keeps cards usable in very narrow shelves, where they may then run past the edge.
    return std::max(60, (width - columns * kGap + kGap) / columns);
}

int Shelf::pictureHeightFor(int width)
{
    return std::max(30, static_cast<int>(cardWidthFor(width) * 0.57));
}

// Rows repeat every ph + 64 pixels and a card is ph + 42 high, which leaves 22 between them. The
// 42 holds the two text lines below the picture.
QRect Shelf::rowCardRect(int i) const
{
    const int columns = columnsFor(width());
    const int cw = cardWidthFor(width());
    const int ph = pictureHeightFor(width());
    return { (i % columns) * (cw + kGap), (i / columns) * (ph + 64) + (heroShown() ? kHeroArea : 0) + 4, cw, ph + 42 };
}

int Shelf::heightForWidth(int w) const
{
    const int n = static_cast<int>(m_visible.size());
    if (n == 0)
        return heroShown() ? 308 : 12;
    const int columns = columnsFor(w);
    const int ph = pictureHeightFor(w);
    // Rounded up, so 5 cards in 4 columns take 2 rows. At width 760 the picture height is 100, and
    // with the hero the result is 2 * 164 + 296 - 10 = 614, 8 pixels below the last card.
    const int rows = (n + columns - 1) / columns;
    return rows * (ph + 64) + (heroShown() ? kHeroArea : 0) - 10;
}

QSize Shelf::sizeHint() const
{
    return { 760, heightForWidth(760) };
}

QSize Shelf::minimumSizeHint() const
{
    return { 300, 0 };
}

// Computed afresh from the width and the hero's versions on each call, so painting and hit-testing
// agree. At width 760 the picture is 364 x 205 and the details start at x 402, 358 wide.
HeroLayout Shelf::heroLayout() const
{
    HeroLayout l;
    const int pw = std::clamp(static_cast<int>(width() * 0.48), 300, 440);
    const int ph = std::min(234, static_cast<int>(pw * 0.565));
    l.picture = QRect(4, 8, pw, ph);
    const int left = 4 + pw + 34;
    l.details = QRect(left, 18, std::max(10, width() - left), 234);
    l.open = QRect(left, 18 + 76, advance(ts("Open"), 13, 600) + 34, 32);
    l.reveal = QRect(l.open.x() + l.open.width() + 8, l.open.y(), advance(ts("Show in File Manager"), 13, 500) + 32, 32);
    l.versionsRow = QRect(left, 18 + 132, std::min(285, l.details.width()), 18);
    if (m_hero >= 0) {
        const QList<versions::Entry>& v = m_entries[m_hero].versions;
        const int detailsRight = l.details.x() + l.details.width();
        for (int i = 0; i < std::min<int>(static_cast<int>(v.size()), 4); ++i) {
            // Four chips of 66 at steps of 73 take 3 * 73 + 66 = 285, the widest the versions row
            // gets; in a narrow shelf those that would cross the right edge are dropped.
            const QRect chip(left + i * 73, l.versionsRow.y() + l.versionsRow.height() + 6, 66, 38);
            if (chip.x() + chip.width() > detailsRight)
                break;
            l.chips.append(chip);
        }
        if (!v.isEmpty()) {
            const int w = advance(ts("All %1").arg(v.size()), 12, 600) + 2;
            l.all = QRect(l.versionsRow.x() + l.versionsRow.width() - w, l.versionsRow.y(), w, 18);
        }
    }
    return l;
}

int Shelf::heroHitAt(const QPoint& pos, int* sub) const
{
    if (sub)
        *sub = -1;
    if (!heroShown())
        return HitNothing;
    const HeroLayout l = heroLayout();
    if (l.open.contains(pos))
        return HitOpen;
    if (l.reveal.contains(pos))
        return HitReveal;
    if (!l.all.isEmpty() && l.all.contains(pos))
        return HitAll;
    for (int i = 0; i < l.chips.size(); ++i)
        if (l.chips[i].contains(pos)) {
            if (sub)
                *sub = i;
            return HitChip;
        }
    // The same tilt as the hero picture at rest, so the cut-off corners on the right do not count
    // as a hit.
    QPolygonF quad = cardQuad(l.picture.width(), l.picture.height(), 0.11);
    quad.translate(l.picture.topLeft());
    if (quad.containsPoint(pos, Qt::OddEvenFill))
        return HitPicture;
    return HitNothing;
}

int Shelf::rowAt(const QPoint& pos) const
{
    for (int i = 0; i < m_visible.size(); ++i)
        if (rowCardRect(i).contains(pos))
            return i;
    return -1;
}

// Repeats the measurements of drawRowTexts(): same font, same lead text, same width limit. Change
// both together, or the clickable area drifts away from the painted badge.
QRect Shelf::badgeRect(int row) const
{
    if (row < 0 || row >= m_visible.size())
        return {};
    const Entry& e = m_entries[m_visible[row]];
    if (!e.exists || e.versions.isEmpty())
        return {};
    const QRect card = rowCardRect(row);
    const int b = card.y() + pictureHeightFor(width());
    const QFontMetrics fm(makeUiFont(11, 400, false));
    const QString lead = shortDayText(e.opened) + QStringLiteral(" \u00B7 ");
    const QString badge = e.versions.size() == 1 ? ts("1 version") : ts("%1 versions").arg(e.versions.size());
    const int left = card.x() + fm.horizontalAdvance(lead);
    const int cardRight = card.x() + card.width();
    const int w = std::max(10, std::min(fm.horizontalAdvance(badge) + 4, cardRight - left));
    return { left, b + 26, w, 16 };
}

// Works only without a filter, where m_visible equals m_order; both get the old hero in the freed
// place. With hero 0 and rows 1, 2, 3, promote(1) gives hero 2 and rows 1, 0, 3. The lists are
// final before the callbacks run and the animation only shows the way there.
void Shelf::promote(int r)
{
    if (!m_filter.isEmpty() || m_hero < 0 || r < 0 || r >= m_visible.size())
        return;
    stopAnimation();
    m_oldHero = m_hero;
    m_swapRow = r;
    const int newHero = m_visible[r];
    m_hero = newHero;
    const qsizetype at = m_order.indexOf(newHero);
    if (at >= 0)
        m_order[at] = m_oldHero;
    m_visible[r] = m_oldHero;
    m_hoverRow = -1;
    m_heroHit = 0;
    if (onHeroChanged)
        onHeroChanged(m_entries[m_hero].path);
    if (onPromoted)
        onPromoted();
    m_animation->setProperty("morvellanNaturalMs", 460);
    const int ms = uiprefs::current().animatePanels ? 460 : 0;
    m_animation->setDuration(ms);
    // With panel animation off, stopAnimation() has already left the shelf in its resting state,
    // so one repaint is enough.
    if (ms == 0) {
        update();
        return;
    }
    m_animating = true;
    m_progress = 0.0;
    m_animation->start();
}

void Shelf::updateHover(const QPoint& pos)
{
    int sub = -1;
    const int hit = heroHitAt(pos, &sub);
    int row = -1;
    int badge = -1;
    // Rows are tried only where the hero area is not hit, and a badge only inside its row.
    if (hit == HitNothing) {
        row = rowAt(pos);
        if (row >= 0 && badgeRect(row).contains(pos))
            badge = row;
    }
    if (hit != m_heroHit || sub != m_heroSub || row != m_hoverRow || badge != m_hoverBadgeRow) {
        if (hit != m_heroHit || sub != m_heroSub)
            update(QRect(0, 0, width(), 252));
        // Both the rows left and the rows entered are repainted, with the 16 pixel margin their
        // pixmaps have for shadow and lift.
        for (int r : { m_hoverRow, row, m_hoverBadgeRow, badge })
            if (r >= 0 && r < m_visible.size())
                update(rowCardRect(r).adjusted(-16, -16, 16, 16));
        m_heroHit = hit;
        m_heroSub = sub;
        m_hoverRow = row;
        m_hoverBadgeRow = badge;
        if (hit == HitChip)
            setToolTip(ts("Open the project as it was at this save"));
        else if (row >= 0)
            setToolTip(QDir::toNativeSeparators(m_entries[m_visible[row]].path));
        else
            setToolTip(QString());
    }
    // A missing project still shows its path as a tooltip but gets no hand, because a left click
    // on it does nothing.
    const bool hand = hit != HitNothing || (row >= 0 && m_entries[m_visible[row]].exists);
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Shelf::mouseMoveEvent(QMouseEvent* event)
{
    updateHover(event->position().toPoint());
}

void Shelf::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_heroHit = 0;
    m_heroSub = -1;
    m_hoverRow = -1;
    m_hoverBadgeRow = -1;
    update();
}

void Shelf::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    int sub = -1;
    const int hit = heroHitAt(pos, &sub);
    // Any press on a hero part ends here; a left press on the picture itself has no action, as
    // opening it takes a double click.
    if (hit != HitNothing && m_hero >= 0) {
        const Entry& hero = m_entries[m_hero];
        if (event->button() == Qt::RightButton) {
            if (onContextMenu)
                onContextMenu(hero.path, event->globalPosition().toPoint());
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        if (hit == HitOpen && onOpen)
            onOpen(hero.path);
        else if (hit == HitReveal && onShowInExplorer)
            onShowInExplorer(hero.path);
        else if (hit == HitAll && onShowVersions)
            onShowVersions(hero.path);
        else if (hit == HitChip && sub >= 0 && sub < hero.versions.size() && onOpenVersion)
            onOpenVersion(hero.path, hero.versions[sub].path);
        return;
    }
    const int row = rowAt(pos);
    if (row < 0)
        return;
    const Entry& e = m_entries[m_visible[row]];
    // Handled before the exists test, so missing projects have a context menu as well.
    if (event->button() == Qt::RightButton) {
        if (onContextMenu)
            onContextMenu(e.path, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !e.exists)
        return;
    // The badge lies inside the card, so it must be tested before the row is promoted.
    if (badgeRect(row).contains(pos)) {
        if (onShowVersions)
            onShowVersions(e.path);
        return;
    }
    promote(row);
}

void Shelf::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !onOpen)
        return;
    const QPoint pos = event->position().toPoint();
    if (heroHitAt(pos) == HitPicture && m_hero >= 0) {
        onOpen(m_entries[m_hero].path);
        return;
    }
    const int row = rowAt(pos);
    if (row < 0)
        return;
    // Without a filter the first press of the double click has already promoted an existing row,
    // and that row now holds the old hero; the project to open is therefore m_hero. With a filter
    // nothing is promoted and the row itself is opened.
    if (m_filter.isEmpty()) {
        if (m_hero >= 0)
            onOpen(m_entries[m_hero].path);
    } else if (m_entries[m_visible[row]].exists) {
        onOpen(m_entries[m_visible[row]].path);
    }
}

void Shelf::keyPressEvent(QKeyEvent* event)
{
    // heroShown() also ensures a valid m_hero. While a filter is set, Return goes on to the base
    // class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && heroShown()) {
        if (onOpen)
            onOpen(m_entries[m_hero].path);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace recentshelf
