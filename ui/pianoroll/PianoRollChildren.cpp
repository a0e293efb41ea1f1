/*
 * Provides the piano roll's smaller widgets: keyboard state, ruler basics, the scroll and zoom
 * bar, and the pattern column. The keyboard polls the audition table on each change notice and
 * repaints only the keys whose light changed. The bar works in steps while the grid's scroll area
 * works in pixels, so its methods convert with the grid's pixels per step. The pattern column only
 * reports clicks through its callbacks.
 */
#include "ui/pianoroll/PianoRollChildren.h"

#include "ui/kit/PlayheadHead.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollAudition.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The event lane is in PianoRollEventLane.cpp and PianoRollEventLane_Paint.cpp.
// The effects strip is in PianoRollEffectsStrip.cpp.

// ---- keyboard ----

PianoRollKeyboardWidget::PianoRollKeyboardWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumWidth(78);
    // The listener calls back into this widget, so the destructor has to unregister it.
    m_listener = registerChangeListener(this, [this] { pulse(); });
}

PianoRollKeyboardWidget::~PianoRollKeyboardWidget()
{
    unregisterChangeListener(m_listener);
}

bool PianoRollKeyboardWidget::setKeyHeight(double height)
{
    // Heights under 1 count as 1, so going from 0.5 to 0.3 changes nothing and returns false.
    const double h = std::max(height, 1.0);
    if (h == m_keyHeight)
        return false;
    m_keyHeight = h;
    update();
    return true;
}

void PianoRollKeyboardWidget::setHighlightedKeys(const QSet<int>& keys, const QHash<int, QColor>& colours)
{
    const bool flag = !keys.isEmpty();
    if (keys == m_highlighted && colours == m_colours && flag == m_highlight)
        return;
    m_highlighted = keys;
    m_colours = colours;
    m_highlight = flag;
    ++repaints;
    update();
}

void PianoRollKeyboardWidget::pulse()
{
    const RollAudition* table = keyTable ? keyTable() : nullptr;
    // The table's change counter makes an idle notice cheap: while it has not moved, the 128 keys
    // are not looked at.
    if (!table || m_keyHeight <= 0 || table->changeCounter() == m_generation)
        return;
    m_generation = table->changeCounter();
    const double H = m_keyHeight;
    // How far a repaint reaches beyond the key on either side, growing with the key height. For a
    // height of 16 it is max(8 + 1, 7) + 2 = 11.
    const int g = std::max(int(std::ceil(H / 2)) + 1, std::max(2, std::min(7, int(std::floor(H / 2))))) + 2;
    for (int i = 0; i < 128; ++i) {
        const RollAudition::Key& key = table->keys()[std::size_t(i)];
        // A sounding key never gets less than 45% of its level, so soft notes still show. Velocity
        // 100 at level 0.5 gives (0.433 + 0.45) * 0.5, about 0.44.
        const float lit = key.level <= 0.0f ? 0.0f : float((key.peakVelocity / 127.0 * 0.55 + 0.45) * key.level);
        // Changes below one 8-bit colour step are skipped. The comparison is with the last stored
        // value, so a slow fade adds up until it crosses the step.
        if (std::abs(lit - m_levels[std::size_t(i)]) < 1.0f / 255.0f)
            continue;
        m_levels[std::size_t(i)] = lit;
        m_keyLevel[std::size_t(i)] = key.level;
        m_velocity[std::size_t(i)] = key.peakVelocity;
        // Rows count from the top, pitches from the bottom: pitch 127 is row 0 and pitch 60 is row
        // 67.
        if (rowChanged)
            rowChanged(127 - i);
        update(QRect(0, int((127 - i) * H) - g, width(), int(2 * g + H)));
    }
}

// The keyboard's paint is in PianoRollKeyboard.cpp.

// ---- ruler ----

// The playhead edge reveal is in PlayheadEdgeReveal.cpp.

PianoRollRuler::PianoRollRuler(PianoRollView* view, QWidget* parent) : QWidget(parent), owner(view)
{
    setFixedHeight(22);
    setCursor(Qt::PointingHandCursor);
    reveal.owner = this;
    reveal.widget = this;
}

void PianoRollRuler::scrollTo(int value)
{
    if (value == lastScroll)
        return;
    lastScroll = value;
    ++repaints;
    update();
}

QRectF PianoRollRuler::headRect(double x) const
{
    // Centred on x and in the ruler's 22 pixels: a head of 12 sits 5 from the top, and one taller
    // than 22 starts at 0.
    return QRectF(x - headSize / 2, std::max((22 - headSize) / 2, 0.0), headSize, headSize);
}

// The ruler's paint and gestures are in PianoRollRuler.cpp.

// ---- seek bar ----

PianoRollScrollExtendBar::PianoRollScrollExtendBar(PianoRollView* view, QWidget* parent)
    : ScrollExtendBar(parent), owner(view)
{
    setFixedHeight(22);
}

void PianoRollScrollExtendBar::setGrid(PianoRollGridWidget* g, QAbstractScrollArea* area)
{
    grid = g;
    gridArea = area;
}

void PianoRollScrollExtendBar::syncRange()
{
    syncFromView();
    update();
}

bool PianoRollScrollExtendBar::hasView() const
{
    // Both pointers are needed for any conversion; until setGrid() has supplied them, the scroll
    // calls do nothing and the spans fall back to fixed values.
    return grid && gridArea;
}

double PianoRollScrollExtendBar::contentLength() const
{
    return grid ? grid->contentSpanSteps() : 0.0;
}

double PianoRollScrollExtendBar::visibleSpan() const
{
    // The lower bound on pixels per step keeps the division finite.
    return hasView() ? gridArea->viewport()->width() / std::max(grid->pixelsPerStep(), 1e-6) : 0.0;
}

double PianoRollScrollExtendBar::scrollPosition() const
{
    return hasView() ? gridArea->horizontalScrollBar()->value() / std::max(grid->pixelsPerStep(), 1e-6) : 0.0;
}

void PianoRollScrollExtendBar::applyScroll(double start)
{
    if (!hasView())
        return;
    QScrollBar* bar = gridArea->horizontalScrollBar();
    bar->setValue(std::clamp(int(std::lround(start * grid->pixelsPerStep())), bar->minimum(), bar->maximum()));
}

void PianoRollScrollExtendBar::applyView(double span, double start)
{
    if (!hasView())
        return;
    // Pixels per step follow from the wanted span: a viewport of 960 showing 32 steps gives 30. A
    // span of 4 would give 240 and is held at 120. The grid's minimum is applied last, so it wins
    // over that cap.
    const double pps = std::max(std::min(std::max(gridArea->viewport()->width(), 1) / std::max(span, 1e-6), 120.0),
                                grid->minPixelsPerStep());
    // With a view present the zoom goes through it, passing its current row height so that only
    // the horizontal scale changes.
    if (owner)
        owner->setZoom(pps, owner->rowHeight);
    else
        grid->setZoom(pps, grid->rowHeight());
    // Must follow the zoom: applyScroll() reads the new pixels per step and the scroll bar's
    // range.
    applyScroll(start);
}

double PianoRollScrollExtendBar::minVisibleSpan() const
{
    // The same limit of 120 pixels per step as in applyView(): a viewport of 960 can show no fewer
    // than 8 steps.
    return hasView() ? std::max(gridArea->viewport()->width(), 1) / 120.0 : 1.0;
}

double PianoRollScrollExtendBar::maxVisibleSpan() const
{
    return hasView() ? std::max(gridArea->viewport()->width(), 1) / std::max(grid->minPixelsPerStep(), 1e-6) : 1.0;
}

// ---- pattern column ----

PianoRollPatternColumn::PianoRollPatternColumn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PianoRollPatternColumn"));
    setFixedWidth(148);
    applyThemeTemplate(this, QStringLiteral(
        "#PianoRollPatternColumn { background: ${panelBg}; border-right: 1px solid ${borderSubtle}; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Patterns"), this);
    title->setFont(makeUiFont(10, 400, false));
    applyThemeTemplate(title, QStringLiteral("color: ${textSecondary}; background: ${panelBgAlt}; border: none; "
                                             "border-bottom: 1px solid ${accentDim}; padding-left: 8px;"));
    title->setFixedHeight(22);
    layout->addWidget(title);
    list = new QListWidget(this);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the list measure one item for all of them, so every entry must have the same height.
    list->setUniformItemSizes(true);
    list->setFocusPolicy(Qt::NoFocus);
    applyThemeTemplate(list, QStringLiteral("QListWidget { background-color: ${panelBg}; border: none; outline: none; "
                                            "padding: 3px; }QListWidget::item { margin: 0px; }"));
    layout->addWidget(list, 1);
    // setItemDelegate() does not take ownership; the list as parent is what deletes the delegate.
    delegate = new patrow::PatternRowDelegate(list);
    list->setItemDelegate(delegate);
    QObject::connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The pattern id sits in the role the delegate reads as its key by default. An item
        // without an id acts as the entry that creates a pattern, and a callback that is not set
        // makes the click do nothing.
        const QString id = item ? item->data(Qt::UserRole).toString() : QString();
        if (id.isEmpty()) {
            if (createPattern)
                createPattern();
        } else if (openPattern) {
            openPattern(id);
        }
    });
}
