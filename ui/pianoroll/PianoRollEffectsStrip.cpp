// The effects strip: one row per effect of the pattern with its regions as
// bars, drags that add and move regions, clip tabs and other clips' regions
// as ghosts, and the context menu.
#include "ui/pianoroll/PianoRollChildren.h"

#include "model/ClipData.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

using FxRegion = effecttabs::Region;

namespace {

// Expanded again for each menu that is built rather than kept, so the colour placeholders are
// filled in at the time the menu opens.
QString stripMenuStyle()
{
    return expandThemeTemplate(QStringLiteral(
        "QMenu { background: ${panelBgAlt}; color: ${textSecondary}; border: 1px solid ${borderSubtle}; }"
        "QMenu::item:selected { background: ${selectionBg}; color: ${textActive}; }"
        "QMenu::item:disabled { color: ${textMuted}; }"
        "QMenu::separator { height: 1px; background: ${borderSubtle}; margin: 4px 8px; }"));
}

} // namespace

PianoRollEffectsStrip::PianoRollEffectsStrip(QWidget* parent) : QWidget(parent)
{
    // Hover needs move events while no button is held, and Qt sends those only with tracking on.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFixedHeight(16);
}

// Gathers the regions from one of two sources, collects the plug-in ids in display order, then
// builds a row for each id that has something to show. The clip's events are the stored truth;
// regions, effectRows and rows are caches derived from them and must be replaced together.
void PianoRollEffectsStrip::rebuildRows(bool keepOrder)
{
    morvellan::ClipData* c = currentClip ? currentClip() : nullptr;
    std::vector<FxRegion> found;
    if (currentClip) {
        regions.clear();
        // A hook that returns no clip empties all three caches, so no row index or region of the
        // previous clip can still be hit.
        if (!c) {
            rows.clear();
            effectRows.clear();
            return;
        }
        found = PatternFxRegions::regions(c->midiEvents);
        const int length = patternSteps ? patternSteps() : 0;
        // The flat list holds no open ends: a stored end below 0 becomes the pattern length, but
        // at least one step after the start. With 64 steps, a start at 4 ends at 64 and a start at
        // 70 ends at 71; with no known length, 4 ends at 20. The rows built below keep the open
        // end as stored.
        for (const FxRegion& r : found)
            regions.append({r.pluginId, double(r.start),
                             double(r.end < 0 ? std::max(r.start + 1, length > 0 ? length : r.start + 16) : r.end)});
    } else {
        // A strip on its own shows the regions it was given.
        for (const PianoRollEffectsStrip::Region& r : std::as_const(regions))
            found.push_back({r.pluginId, int(std::lround(r.startStep)), r.endStep < 0 ? -1 : int(std::lround(r.endStep)),
                             127});
    }
    const QList<std::pair<int, QString>> list = effectList ? effectList() : QList<std::pair<int, QString>>();
    QList<int> ids;
    auto add = [&ids](int id) {
        if (!ids.contains(id))
            ids.append(id);
    };
    // Existing rows go first during a drag because dragRow is an index into effectRows; the effect
    // list's own order could otherwise move the dragged row to another place.
    if (keepOrder)
        for (const EffectRow& row : std::as_const(effectRows))
            add(row.pluginId);
    for (const auto& e : list)
        add(e.first);
    for (const FxRegion& r : found)
        add(r.pluginId);
    for (const OtherRegion& r : std::as_const(others))
        add(r.pluginId);
    // Plug-in id 0 stands for no dragged row here, and the index is checked against the old rows
    // before they are replaced.
    const int dragged = keepOrder && dragRow >= 0 && dragRow < effectRows.size() ? effectRows[dragRow].pluginId : 0;
    QList<EffectRow> built;
    for (int id : std::as_const(ids)) {
        EffectRow row;
        row.pluginId = id;
        for (const auto& e : list)
            if (e.first == id) {
                row.name = e.second;
                break;
            }
        // A name comes from the effect list first, then from the effectName hook, and falls back
        // to a fixed word, so a region of an effect that is not in the list still gets a label.
        if (row.name.isEmpty() && effectName)
            row.name = effectName(id);
        if (row.name.isEmpty())
            row.name = QStringLiteral("Effect");
        for (const FxRegion& r : found)
            if (r.pluginId == id)
                row.regions.push_back(r);
        const bool elsewhere =
            std::any_of(others.cbegin(), others.cend(), [id](const OtherRegion& o) { return o.pluginId == id; });
        // An effect without regions in this or another shown clip gets no row. The dragged one is
        // the exception: it stays even while it has no regions, so that dragRow keeps pointing at
        // it.
        if (!row.regions.empty() || elsewhere || (dragged != 0 && id == dragged))
            built.append(std::move(row));
    }
    effectRows = built;
    rows.clear();
    for (const EffectRow& row : std::as_const(effectRows))
        rows.append(row.pluginId);
}

// Counts one extra row for the hint that paintEvent draws below the last effect, but only when
// something can be added and rows or tabs are shown. Two rows plus the hint give 3 * 18 + 2 = 56,
// or 78 with tabs; with no tabs and no rows it is 16.
int PianoRollEffectsStrip::heightFor() const
{
    const bool hasClip = currentClip && currentClip();
    const bool canAdd = hasClip && (findEffect || fillAddEffectMenu || (effectList && !effectList().isEmpty()));
    const int n = int(rows.size()) + (canAdd && (!rows.isEmpty() || !tabs.isEmpty()) ? 1 : 0);
    if (tabs.isEmpty() && n == 0)
        return 16;
    return (n > 0 ? n * kRowHeight + 2 : 0) + (tabs.isEmpty() ? 0 : kTabRowHeight);
}

// The order matters: other clips' regions are asked for only when there are tabs, rebuildRows
// reads those regions, and heightFor reads both the tabs and the rows.
void PianoRollEffectsStrip::refresh()
{
    tabs = clipTabs ? clipTabs() : QList<ClipTab>();
    others = !tabs.isEmpty() && otherRegions ? otherRegions() : QList<OtherRegion>();
    rebuildRows(false);
    const int h = heightFor();
    // The minimum and maximum are compared too, since a strip that happens to have the right
    // height may not be fixed to it yet.
    if (h != height() || minimumHeight() != maximumHeight())
        setFixedHeight(h);
    update();
}

// Searches the flat regions list and not the rows' own lists. The start belongs to a region and
// the end does not, so of two touching regions the point on the border hits the later one; where
// regions overlap, the first in the list wins.
int PianoRollEffectsStrip::hitTest(const QPointF& point) const
{
    if (regions.isEmpty())
        return -1;
    const double top = rowTop();
    if (point.y() < top)
        return -1;
    const int row = int((point.y() - top) / kRowHeight);
    if (row < 0 || row >= rows.size())
        return -1;
    const double s = std::max(pixelsPerStep ? pixelsPerStep() : 1.0, 1e-6);
    const double d = scrollOffset ? scrollOffset() : 0;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const PianoRollEffectsStrip::Region& q = regions[i];
        if (q.pluginId == rows[row] && s * q.startStep - d <= point.x() && point.x() < s * q.endStep - d)
            return int(i);
    }
    return -1;
}

// Undoes the scroll and zoom, then takes off the clip's offset to get from the shared axis to the
// clip's own. At 24 px per step, scroll 48 and offset 2, x = 72 gives 120 / 24 - 2 = 3.
double PianoRollEffectsStrip::stepAt(double x) const
{
    // The lower bound keeps the division below finite when the hook reports a zoom of zero.
    const double p = std::max(pixelsPerStep ? pixelsPerStep() : 1.0, 1e-6);
    const double scroll = scrollOffset ? scrollOffset() : 0;
    const double off = clipOffset ? clipOffset() : 0.0;
    return std::max((scroll + x) / p - off, 0.0);
}

int PianoRollEffectsStrip::snapStep(double step, Qt::KeyboardModifiers modifiers) const
{
    double s = step;
    if (!(modifiers & Qt::AltModifier) && snapToGrid) {
        // The grid snaps on the shared axis, so the offset is added before the call and taken off
        // after it. With offset 2, step 3.4 goes in as 5.4; if the hook answers 4, the result is
        // 2. With Alt, 3.4 simply rounds to 3.
        const double off = clipOffset ? clipOffset() : 0.0;
        s = snapToGrid(s + off) - off;
    }
    return std::max(int(std::lround(s)), 0);
}

QRectF PianoRollEffectsStrip::regionRect(int row, const effecttabs::Region& r) const
{
    const double p = std::max(pixelsPerStep ? pixelsPerStep() : 1.0, 1e-6);
    const double scroll = scrollOffset ? scrollOffset() : 0;
    const double off = clipOffset ? clipOffset() : 0.0;
    const int length = patternSteps ? patternSteps() : r.start + 16;
    // An open region is drawn up to the pattern's end, or for one step when it starts at or beyond
    // that end. The stored -1 is left alone.
    const int stop = r.end < 0 ? std::max(r.start + 1, length) : r.end;
    const double left = (r.start + off) * p - scroll;
    const double right = (stop + off) * p - scroll;
    // At 24 px per step with no scroll or offset, steps 4 to 8 give x = 96 and width 96. At 0.5 px
    // per step the same region would be 2 px wide and is widened to 4, so it can still be seen and
    // grabbed.
    return QRectF(left, rowTop() + kRowHeight * row + 2, std::max(right - left, 4.0), 15);
}

// A hit with a row but no region means empty space in that row; the press handler starts a new
// region there and the context menu offers to add one. Only the row is taken from y, so the gaps
// above and below a bar count as the bar.
PianoRollEffectsStrip::Hit PianoRollEffectsStrip::hitRegion(const QPointF& point) const
{
    Hit hit;
    const double top = rowTop();
    if (effectRows.isEmpty() || point.y() < top)
        return hit;
    const int row = int(std::floor((point.y() - top) / kRowHeight));
    if (row < 0 || row >= effectRows.size())
        return hit;
    hit.row = row;
    const std::vector<FxRegion>& list = effectRows[row].regions;
    // Runs backwards because paintEvent draws later regions over earlier ones, so the one on top
    // is found first.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        const QRectF r = regionRect(row, list[std::size_t(i)]);
        const double x = point.x();
        if (x < r.left() - 5 || x > r.right() + 5)
            continue;
        hit.region = i;
        // The start edge is tested first and wins on narrow bars. For a bar from 100 to 104, x =
        // 103 is the start edge and x = 106 the stop edge; a body part exists only when the bar is
        // wider than 10 px.
        hit.part = std::abs(x - r.left()) <= 5 ? DragStart : std::abs(x - r.right()) <= 5 ? DragStop : DragBody;
        break;
    }
    return hit;
}

// The common path for edits to an existing row: it changes a copy, writes it to the clip, reports
// the label, and only then refreshes. The report therefore comes after the events hold the new
// state, while effectRows still holds the old rows until refresh.
void PianoRollEffectsStrip::editLaneRegions(int row, const std::function<void(std::vector<FxRegion>&)>& edit,
                                            const QString& label)
{
    morvellan::ClipData* c = currentClip ? currentClip() : nullptr;
    if (!c || row < 0 || row >= effectRows.size())
        return;
    std::vector<FxRegion> list = effectRows[row].regions;
    if (edit)
        edit(list);
    PatternFxRegions::setRegions(c->midiEvents, effectRows[row].pluginId, std::move(list));
    if (regionsEdited)
        regionsEdited(label);
    refresh();
}

void PianoRollEffectsStrip::addRegionAt(int pluginId, int step)
{
    morvellan::ClipData* c = currentClip ? currentClip() : nullptr;
    if (!c)
        return;
    // Read from the clip and not from a row, because the effect may not have a row yet.
    std::vector<FxRegion> list = PatternFxRegions::regionsOf(c->midiEvents, pluginId);
    const int length = std::max(stepsPerBar ? stepsPerBar() : 16, 1);
    // With 16 steps per bar, a region added at step 8 runs from 8 to 24; the end is not cut to the
    // pattern length here.
    list.push_back({pluginId, step, step + length, 127});
    PatternFxRegions::setRegions(c->midiEvents, pluginId, std::move(list));
    if (regionsEdited)
        regionsEdited(QStringLiteral("Add Effect Region"));
    refresh();
}

void PianoRollEffectsStrip::setRegionEnd(int row, int index, bool toEnd)
{
    const int bar = std::max(stepsPerBar ? stepsPerBar() : 16, 1);
    // The edit runs inside this call, so it can capture the locals by reference.
    editLaneRegions(
        row,
        [&](std::vector<FxRegion>& list) {
            // The index was taken when the menu was built, so it is checked against the list as it
            // is now.
            if (index < 0 || index >= int(list.size()))
                return;
            FxRegion& r = list[std::size_t(index)];
            const int limit = std::max(r.start + 1, patternSteps ? patternSteps() : r.start + bar);
            // Switching off "to end" gives the region one bar, cut at the pattern's end but at
            // least one step long. With 16-step bars and 64 steps, a start at 4 ends at 20, a
            // start at 60 ends at 64 and a start at 70 ends at 71.
            r.end = toEnd ? -1 : std::max(r.start + 1, std::min(limit, r.start + bar));
        },
        toEnd ? QStringLiteral("Effect On to End") : QStringLiteral("Effect Stop"));
}

// Repaints only when the row or region changes, as the lit bar depends on nothing else. The cursor
// is set on every call because it also depends on the part, which can change within one region.
void PianoRollEffectsStrip::updateHover(const QPointF& point)
{
    const Hit hit = hitRegion(point);
    if (hit.row != hoverRow || hit.region != hoverRegion) {
        hoverRow = hit.row;
        hoverRegion = hit.region;
        update();
    }
    if (hit.row < 0)
        unsetCursor();
    else if (hit.region < 0)
        setCursor(Qt::CrossCursor);
    else
        setCursor(hit.part == DragBody ? Qt::OpenHandCursor : Qt::SizeHorCursor);
}

// Tabs and other clips' regions lie on the shared axis, so the clip offset plays no part here.
// Where several overlap, the last one wins. The ghost points into others and is valid only until
// that list is replaced by refresh.
PianoRollEffectsStrip::TabHit PianoRollEffectsStrip::tabHitAt(const QPointF& pos) const
{
    TabHit under;
    const double p = std::max(pixelsPerStep ? pixelsPerStep() : 1.0, 1e-6);
    const double scroll = scrollOffset ? scrollOffset() : 0;
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].startStep * p - scroll <= pos.x() && pos.x() < tabs[i].endStep * p - scroll)
            under.tab = i;
    // Points in the tab row are sorted out before the division, since truncation towards zero
    // would turn y = 10, which is -12 / 18, into row 0.
    const int row = pos.y() >= kTabRowHeight ? int((pos.y() - kTabRowHeight) / kRowHeight) : -1;
    if (row >= 0 && row < effectRows.size())
        for (const OtherRegion& o : std::as_const(others))
            if (o.pluginId == effectRows[row].pluginId && o.startStep * p - scroll <= pos.x()
                && pos.x() < o.endStep * p - scroll)
                under.ghost = &o;
    return under;
}

void PianoRollEffectsStrip::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (!tabs.isEmpty()) {
        const TabHit under = tabHitAt(pos);
        const int tab = under.tab;
        const OtherRegion* ghost = under.ghost;
        // With tabs shown, only the current clip's own span below the tab row can be edited. Any
        // other press is swallowed here, whatever the button, and a left press on another clip's
        // tab, span or ghost opens that clip instead.
        if (pos.y() < kTabRowHeight || ghost || tab < 0 || !tabs[tab].current) {
            if (event->button() == Qt::LeftButton && openClip) {
                if (ghost)
                    openClip(ghost->clip);
                else if (tab >= 0 && !tabs[tab].current)
                    openClip(tabs[tab].clip);
            }
            event->accept();
            return;
        }
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!(currentClip && currentClip()))
        return;
    const Hit hit = hitRegion(pos);
    if (hit.row < 0)
        return;
    dragRow = hit.row;
    pressRegion = hit.region;
    // Hit's part numbers and DragKind share the values 1 to 3, so the part can be stored directly
    // as the drag kind.
    dragKind = hit.part;
    dragAnchor = stepAt(pos.x());
    // A snapshot of the row as it was at the press; each move starts again from it, and
    // pressRegion is an index into it.
    dragWork = effectRows[hit.row].regions;
    if (hit.region < 0) {
        const int s = snapStep(dragAnchor, event->modifiers());
        // The new region starts with no length and lives only in the snapshot. The clip is not
        // touched until the first move, so a plain click in empty space adds nothing.
        dragWork.push_back({effectRows[hit.row].pluginId, s, s, 127});
        dragKind = DragNew;
        pressRegion = int(dragWork.size()) - 1;
    }
    dragging = true;
    moved = false;
    update();
}

void PianoRollEffectsStrip::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (dragRow < 0) {
        updateHover(pos);
        return;
    }
    morvellan::ClipData* c = currentClip ? currentClip() : nullptr;
    if (!c || pressRegion < 0 || pressRegion >= int(dragWork.size()))
        return;
    moved = true;
    // Working from the snapshot keeps moves from adding up: whatever an earlier step of the drag
    // did to neighbouring regions is not carried into the next one.
    std::vector<FxRegion> list = dragWork;
    FxRegion& r = list[std::size_t(pressRegion)];
    const int d = r.start, e = r.end;
    const int f = snapStep(stepAt(pos.x()), event->modifiers());
    switch (dragKind) {
    case DragBody: {
        // The distance from the press point is added to the original start, so the bar does not
        // jump to the pointer. A region from 8 to 12 grabbed at 9.5 and dragged to 13.5 starts at
        // 12, and its end moves by the same amount to 16. An open end stays open.
        const int m = std::max(snapStep(d + (stepAt(pos.x()) - dragAnchor), event->modifiers()), 0);
        r.start = m;
        if (e >= 0)
            r.end = e + m - d;
        break;
    }
    case DragStart:
        r.start = std::max(f, 0);
        // Keeps the region at least one step long: with the end at 12, a pointer at 15 leaves the
        // start at 11. An open region has no such limit.
        if (e >= 0)
            r.start = std::min(r.start, e - 1);
        break;
    case DragStop:
        // The stop stays at least one step after the start, so a start at 8 with the pointer at 6
        // gives 9. Dragging the stop of an open region gives it a fixed end.
        r.end = std::max(f, d + 1);
        break;
    case DragNew:
        // The pressed step stays one end of the new region, so it can be drawn either way:
        // pressing at 8 and dragging to 4 gives 4 to 8.
        r.start = std::min(d, f);
        r.end = std::max(d, f);
        break;
    default:
        break;
    }
    // Must be read before the list is moved from, as r refers into it.
    const int id = dragRow < effectRows.size() ? effectRows[dragRow].pluginId : r.pluginId;
    PatternFxRegions::setRegions(c->midiEvents, id, std::move(list));
    // The clip changes live during the drag, but regionsEdited waits for the release, so a whole
    // drag is reported as one edit. The height is left alone too.
    rebuildRows(true);
    update();
}

void PianoRollEffectsStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragRow < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int kind = dragKind;
    // The drag state is cleared before the hook is called, so code that runs from it finds no drag
    // in progress. The kind is saved first for the label.
    dragRow = -1;
    pressRegion = -1;
    dragKind = NoDrag;
    dragging = false;
    dragWork.clear();
    if (moved && regionsEdited) {
        // Indexed by DragKind, so the order must follow that enum.
        static const char* const labels[] = {"", "Move Effect Region", "Move Effect Start", "Move Effect Stop",
                                             "Add Effect Region"};
        regionsEdited(QString::fromLatin1(labels[std::clamp(kind, 0, 4)]));
    }
    moved = false;
    // Returns to the normal row order and height, and drops the dragged row if it ended up empty.
    // The hover is worked out afterwards because the row under the pointer may have changed.
    refresh();
    updateHover(event->position());
}

// The base class would treat a double click as another press; this override does not pass it on,
// so the second click starts no drag.
void PianoRollEffectsStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Hit hit = hitRegion(event->position());
    if (hit.region >= 0 && openEffectEditor)
        openEffectEditor(effectRows[hit.row].pluginId);
}

// Clears the hover only; a drag in progress keeps its row and region.
void PianoRollEffectsStrip::leaveEvent(QEvent*)
{
    hoverRow = -1;
    hoverRegion = -1;
    unsetCursor();
    update();
}

// Builds one of two menus: over empty space the ways to add an effect, over a region the actions
// for that region. The strip is the menu's parent, but the caller is expected to delete it after
// use. The actions run later, so they carry ids, indexes and the step by value, not references
// into the rows.
QMenu* PianoRollEffectsStrip::buildContextMenu(const QPointF& pos, Qt::KeyboardModifiers modifiers)
{
    if (!tabs.isEmpty()) {
        const TabHit under = tabHitAt(pos);
        if (pos.y() < kTabRowHeight || under.tab < 0 || !tabs[under.tab].current || under.ghost)
            return nullptr;
    }
    // No menu during a drag, since its actions would rebuild the rows that the drag's indexes
    // refer to.
    if (!(currentClip && currentClip()) || dragRow >= 0)
        return nullptr;
    const Hit hit = hitRegion(pos);
    // The step is fixed when the menu is built, so the region lands where the click was and not
    // where the pointer is when an entry is chosen.
    const int t = snapStep(stepAt(pos.x()), modifiers);
    auto* menu = new QMenu(this);
    menu->setStyleSheet(stripMenuStyle());
    QPointer<PianoRollEffectsStrip> self(this);
    if (hit.row < 0 || hit.region < 0) {
        const QList<std::pair<int, QString>> list = effectList ? effectList() : QList<std::pair<int, QString>>();
        // 0 means the point is on no row; only ids above 0 get the entry for the row's own effect
        // at the top.
        const int b = hit.row >= 0 ? effectRows[hit.row].pluginId : 0;
        bool added = false;
        if (b > 0) {
            connect(menu->addAction(QStringLiteral("Add %1 Here").arg(effectRows[hit.row].name)), &QAction::triggered,
                    this, [self, b, t] {
                        if (self)
                            self->addRegionAt(b, t);
                    });
            added = true;
        }
        bool separated = false;
        for (const auto& e : list) {
            // The row's own effect is already at the top; the separator that follows it is added
            // only once, before the first other effect.
            if (e.first == b)
                continue;
            if (added && !separated) {
                menu->addSeparator();
                separated = true;
            }
            const int id = e.first;
            connect(menu->addAction(QStringLiteral("Add %1 Here").arg(e.second)), &QAction::triggered, this,
                    [self, id, t] {
                        if (self)
                            self->addRegionAt(id, t);
                    });
            added = true;
        }
        const int length = std::max(stepsPerBar ? stepsPerBar() : 16, 1);
        // The search hook takes precedence over the submenu, so the two are not offered together.
        // Without either, a disabled note stands in when there is no effect to list.
        if (findEffect) {
            if (added)
                menu->addSeparator();
            connect(menu->addAction(QStringLiteral("Add Effect...")), &QAction::triggered, this, [self, t, length] {
                if (self && self->findEffect)
                    self->findEffect(t, length);
            });
        } else if (fillAddEffectMenu) {
            if (added)
                menu->addSeparator();
            QMenu* sub = menu->addMenu(QStringLiteral("Add Effect"));
            sub->setStyleSheet(menu->styleSheet());
            fillAddEffectMenu(sub, t, length);
        } else if (list.isEmpty() && b < 1) {
            menu->addAction(QStringLiteral("No effects on this pattern's track"))->setEnabled(false);
        }
        return menu;
    }
    const EffectRow& row = effectRows[hit.row];
    const int p = row.pluginId, d = hit.row, a = hit.region;
    connect(menu->addAction(QStringLiteral("Open %1").arg(row.name)), &QAction::triggered, this, [self, p] {
        if (self && self->openEffectEditor)
            self->openEffectEditor(p);
    });
    menu->addSeparator();
    QAction* keep = menu->addAction(QStringLiteral("Keep On to End of Pattern"));
    keep->setCheckable(true);
    // Set before the signal is connected; otherwise showing an already open region as checked
    // would itself call setRegionEnd and record an edit.
    keep->setChecked(row.regions[std::size_t(a)].end == -1);
    connect(keep, &QAction::toggled, this, [self, d, a](bool on) {
        if (self)
            self->setRegionEnd(d, a, on);
    });
    connect(menu->addAction(QStringLiteral("Delete This Region")), &QAction::triggered, this, [self, d, a] {
        if (self)
            self->editLaneRegions(
                d,
                [a](std::vector<FxRegion>& list) {
                    if (a >= 0 && a < int(list.size()))
                        list.erase(list.begin() + a);
                },
                QStringLiteral("Delete Effect Region"));
    });
    // Works by plug-in id on the clip's events and not by row, so it does not depend on the rows
    // still being as they were when the menu opened.
    connect(menu->addAction(QStringLiteral("Remove %1 From Pattern").arg(row.name)), &QAction::triggered, this,
            [self, p] {
                morvellan::ClipData* c = self && self->currentClip ? self->currentClip() : nullptr;
                if (!c)
                    return;
                PatternFxRegions::clear(c->midiEvents, p);
                if (self->regionsEdited)
                    self->regionsEdited(QStringLiteral("Remove Effect From Pattern"));
                self->refresh();
            });
    return menu;
}

void PianoRollEffectsStrip::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu* menu = buildContextMenu(event->pos(), event->modifiers());
    if (!menu)
        return;
    // Blocks until the menu closes, and the chosen action has run by then.
    menu->exec(event->globalPos());
    delete menu;
}

void PianoRollEffectsStrip::paintTabs(QPainter& p)
{
    const ThemePalette& pal = currentPalette();
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont font = makeUiFont(11, 500, false);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QColor tint = patternColor && patternColor().isValid() ? patternColor() : pal[PaletteRole::accent];
    const double px = std::max(pixelsPerStep ? pixelsPerStep() : 1.0, 1e-6);
    const double scroll = scrollOffset ? scrollOffset() : 0;
    for (const ClipTab& tab : std::as_const(tabs)) {
        const double x0 = tab.startStep * px - scroll, x1 = tab.endStep * px - scroll;
        if (x1 < 0 || x0 > width())
            continue;
        QColor c = tint;
        c.setAlpha(tab.current ? 200 : 70);
        p.fillRect(QRectF(x0, kTabRowHeight - 3, std::max(x1 - x0 - 1, 1.0), 2), c);
        p.fillRect(QRectF(x0, 2, 1, kTabRowHeight - 3), c);
        // The label takes its text width plus 18, but no more than the tab's width less 4, with 24
        // as the least. For a 100 px name, an 80 px tab gives 76 and a 20 px tab gives 24.
        const double u = std::min(fm.horizontalAdvance(tab.name) + 18, std::max(x1 - x0 - 4, 24.0));
        double x = x0 + 2;
        // A tab that begins left of the view keeps its label at x = 2 until its right end pushes
        // it out. With u = 60, a tab from -100 to 200 has it at 2, and one from -100 to 40 at -22.
        if (x0 < 0)
            x = std::max(std::min(2.0, x1 - u - 2), x0 + 2);
        const QRectF box(x, 3, u, 16);
        if (box.width() < 10)
            continue;
        p.setPen(Qt::NoPen);
        QColor text;
        if (tab.current) {
            p.setBrush(tint);
            // The tint can be any colour, so the text turns dark on a light one and white
            // otherwise.
            text = tint.lightnessF() > 0.62 ? QColor(16, 20, 24) : QColor(Qt::white);
        } else {
            p.setBrush(pal[PaletteRole::panelBgAlt]);
            text = pal[PaletteRole::textSecondary];
        }
        p.drawRoundedRect(box, 4, 4);
        p.setPen(text);
        // The insets of 9 and 6 add up to the 15 taken off for the elided text.
        p.drawText(box.adjusted(9, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(tab.name, Qt::ElideRight, u - 15));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Paints from back to front: background, tabs, the shade past the pattern's end, then for each row
// the other clips' ghosts under the clip's own bars, and the hint last.
void PianoRollEffectsStrip::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.fillRect(rect(), pal[PaletteRole::workspaceBg]);
    p.fillRect(QRect(0, height() - 1, width(), 1), pal[PaletteRole::gridTrackSep]);
    if (!tabs.isEmpty())
        paintTabs(p);
    const QFont font = makeUiFont(10, 500, false);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const morvellan::ClipData* c = currentClip ? currentClip() : nullptr;
    const bool canAdd = fillAddEffectMenu || findEffect || (effectList && !effectList().isEmpty());
    if (effectRows.isEmpty()) {
        // The bare strip is only 16 px high, so its hint fills the whole rectangle; with tabs, the
        // hint at the end of this method is drawn below them instead.
        if (tabs.isEmpty()) {
            if (c && canAdd) {
                p.setPen(pal[PaletteRole::textMuted]);
                p.drawText(QRectF(rect()).adjusted(8, 0, -8, -1), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("Effects - right-click to add one here"));
            }
            return;
        }
    } else {
        const double px = std::max(pixelsPerStep ? pixelsPerStep() : 1.0, 1e-6);
        const double scroll = scrollOffset ? scrollOffset() : 0;
        const double off = clipOffset ? clipOffset() : 0.0;
        // The area past the pattern's end is shaded only without tabs, because with tabs other
        // clips may lie there. A 16-step pattern at 24 px per step is shaded from x = 384 on.
        if (tabs.isEmpty()) {
            const int length = std::max(patternSteps ? patternSteps() : 16, 1);
            const double x = (length + off) * px - scroll;
            if (x < width()) {
                QColor shade = pal[PaletteRole::textMuted];
                shade.setAlpha(14);
                p.fillRect(QRectF(x, 0, width() - x, height() - 1), shade);
            }
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        const QColor accent = pal[PaletteRole::accent];
        // Odd rows use the accent turned by 40 degrees to set neighbours apart. For a grey accent
        // Qt reports hue -1, which becomes a valid 39, and the zero saturation keeps it grey.
        QColor turned = QColor::fromHsv((accent.hsvHue() + 40) % 360, accent.hsvSaturation(), accent.value());
        for (int i = 0; i < effectRows.size(); ++i) {
            const EffectRow& row = effectRows[i];
            const QColor colour = i % 2 == 0 ? accent : turned;
            const double y = rowTop() + kRowHeight * i + 2;
            for (const OtherRegion& o : std::as_const(others)) {
                if (o.pluginId != row.pluginId)
                    continue;
                // Other clips' regions are already on the shared axis, so unlike regionRect this
                // adds no clip offset.
                const QRectF r(o.startStep * px - scroll, y, std::max((o.endStep - o.startStep) * px, 4.0), 15);
                if (r.right() < -2 || r.left() > width() + 2)
                    continue;
                QColor g = colour;
                g.setAlpha(95);
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawRoundedRect(r, 3, 3);
                const QRectF t = r.adjusted(6, 0, -6, 0);
                if (t.width() > 18) {
                    p.setPen(pal[PaletteRole::textSecondary]);
                    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(row.name, Qt::ElideRight, t.width()));
                }
            }
            for (int k = 0; k < int(row.regions.size()); ++k) {
                const FxRegion& region = row.regions[std::size_t(k)];
                const QRectF r = regionRect(i, region);
                if (r.right() < -2 || r.left() > width() + 2)
                    continue;
                const bool lit = (i == hoverRow && k == hoverRegion) || (i == dragRow && k == pressRegion);
                p.setPen(Qt::NoPen);
                p.setBrush(lit ? colour.lighter(118) : colour);
                p.drawRoundedRect(r, 3, 3);
                const QColor edge = colour.darker(130);
                p.fillRect(QRectF(r.left(), r.top(), 2, r.height()), edge);
                // A fixed end gets a dark edge like the start; an open one gets a chevron pointing
                // on, although its bar also stops at the pattern's end.
                if (region.end >= 0) {
                    p.fillRect(QRectF(r.right() - 2, r.top(), 2, r.height()), edge);
                } else {
                    const double cy = r.center().y();
                    p.setPen(QPen(pal[PaletteRole::textOnAccent], 1.2));
                    p.setBrush(Qt::NoBrush);
                    const QPointF chevron[] = {{r.right() - 8, cy - 3}, {r.right() - 5, cy}, {r.right() - 8, cy + 3}};
                    p.drawPolyline(chevron, 3);
                }
                // The wider inset on the right keeps the name clear of the chevron, which reaches
                // 8 px in from the edge.
                const QRectF t = r.adjusted(6, 0, -10, 0);
                if (t.width() > 18) {
                    p.setPen(pal[PaletteRole::textOnAccent]);
                    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(row.name, Qt::ElideRight, t.width()));
                }
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // Drawn in the row after the last effect, the extra one that heightFor adds under the same
    // conditions.
    if (c && canAdd) {
        QColor muted = pal[PaletteRole::textMuted];
        muted.setAlpha(150);
        p.setPen(muted);
        p.drawText(QRectF(8, rowTop() + kRowHeight * effectRows.size(), width() - 16, kRowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   effectRows.isEmpty() ? QStringLiteral("Right-click to add an effect here")
                                        : QStringLiteral("Right-click to add another effect"));
    }
}
