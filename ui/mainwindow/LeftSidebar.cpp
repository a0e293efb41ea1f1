/*
 * Builds the pane with the pattern and sample tabs and paints the sample rows. A change in a
 * list's model marks the name cache stale, queues a title update, or both; the work itself waits
 * until a name is asked for or the scheduler calls back. SampleRowDelegate fetches colour, length
 * and peaks by path through its hooks, and the row's name through Pane::displayName. Clicks and
 * menu requests leave through the pane's own hooks, which are tested first because calling an
 * empty std::function throws.
 */
#include "ui/mainwindow/LeftSidebar.h"

#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/PatternsBin.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QTabWidget>

namespace leftsidebar {

namespace {

// Shared by both lists; applyThemeTemplate fills in the ${...} roles, so this text is not a usable
// style sheet by itself.
const char* const kListStyle =
    "QListWidget { background: ${panelBg}; border: none; }"
    "QListWidget::item { padding: 8px 12px; margin: 2px 4px; border-radius: 4px; }"
    "QListWidget::item:selected { background: ${selectionBg}; color: ${textActive}; }"
    "QListWidget::item:hover { background: ${hoverBg}; }";

// The object name replaces both %1 marks, which ties the style rule to this bar alone and not to
// frames placed inside it. takeZone casts the layout made here to QBoxLayout, so it has to stay a
// box layout.
QFrame* titleBar(QWidget* parent, const QString& name)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(58);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 0, 8, 1);
    layout->setSpacing(0);
    applyThemeTemplate(bar, QStringLiteral(
        "${if controls.style=kit}#%1 { background: ${panelBg}; border-bottom: 1px solid ${borderSubtle}; }"
        "${else}#%1 { background: ${panelBgAlt}; border-bottom: 1px solid ${accentDim}; }${end}").arg(name));
    return bar;
}

// Expands a single role to text and parses that as a colour. Text that QColor cannot read yields
// the fallback, so a theme without a usable value still paints in the palette's colour.
QColor roleColour(const char* role, const QColor& fallback)
{
    const QColor colour(expandThemeTemplate(QLatin1String(role)).trimmed());
    return colour.isValid() ? colour : fallback;
}

QString rowPath(const QModelIndex& index) { return index.data(AssetBinList::PathRole).toString(); }

} // namespace

void SampleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString path = rowPath(index);
    const bool header = index.data(AssetBinList::GroupHeaderRole).toBool();
    // With text and icon emptied, the style draws just the row's background with its selection and
    // hover state. Left in, the default text would show beneath the text painted below.
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, view);

    // Pen, brush, font and opacity changes must not leak into the next row, so each way out
    // restores the painter, including the early return for headers.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(10, 4, -10, -4);
    const QColor text = roleColour("${textBright}", option.palette.color(QPalette::Text));
    if (header) {
        QFont f = option.font;
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(text);
        const bool collapsed = index.data(AssetBinList::GroupCollapsedRole).toBool();
        // An open group "Drums" with 12 samples reads as a down-pointing triangle, then "Drums
        // (12)"; a collapsed one gets the right-pointing triangle.
        const QString title = QStringLiteral("%1 %2  (%3)")
                                  .arg(collapsed ? QStringLiteral("\u25B8") : QStringLiteral("\u25BE"),
                                       index.data(Qt::DisplayRole).toString())
                                  .arg(index.data(AssetBinList::GroupCountRole).toInt());
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, title);
        painter->restore();
        return;
    }
    QColor chip = colour ? colour(path) : QColor();
    // An unset hook and a hook that returns an invalid colour both end up here, with the accent
    // colour.
    if (!chip.isValid())
        chip = roleColour("${accent}", option.palette.color(QPalette::Highlight));
    // Without the hook a sample counts as placed, so nothing is dimmed. The dimming is set on the
    // chip colour, which the waveform below starts from.
    const bool placed = onTimeline ? onTimeline(path) : true;
    if (!placed)
        chip.setAlphaF(0.35);
    painter->setPen(Qt::NoPen);
    painter->setBrush(chip);
    painter->drawRoundedRect(QRect(r.left(), r.top() + 2, 4, r.height() - 4), 2, 2);

    const QString name = displayName ? displayName(index) : index.data(Qt::DisplayRole).toString();
    const QString length = duration ? duration(path) : QString();
    const QRect textRect(r.left() + 10, r.top(), r.width() - 10, r.height() / 2);
    painter->setPen(text);
    painter->setFont(option.font);
    const int lengthWidth = length.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(length) + 8;
    painter->drawText(textRect.adjusted(0, 0, -lengthWidth, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(name, Qt::ElideRight, textRect.width() - lengthWidth));
    if (!length.isEmpty()) {
        QColor muted = text;
        muted.setAlphaF(0.6);
        painter->setPen(muted);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, length);
    }

    const QVector<float> values = peaks ? peaks(path) : QVector<float>();
    if (!values.isEmpty()) {
        const QRectF wave(r.left() + 10, r.top() + r.height() / 2 + 2, r.width() - 10, r.height() / 2 - 4);
        const double mid = wave.center().y();
        const double step = wave.width() / values.size();
        QColor w = chip;
        w.setAlphaF(placed ? 0.85 : 0.35);
        painter->setBrush(w);
        for (int i = 0; i < values.size(); ++i) {
            const double h = std::max(1.0, values[i] * wave.height());
            painter->drawRect(QRectF(wave.left() + i * step, mid - h / 2, std::max(1.0, step - 0.3), h));
        }
    }
    painter->restore();
}

QSize SampleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // paint relies on these heights. With a font height of 16 a sample row is 50 high; paint trims
    // 4 at top and bottom, leaving 42: 21 for the text line and 17 for the waveform. A header is
    // 28 high.
    const int line = option.fontMetrics.height();
    if (index.data(AssetBinList::GroupHeaderRole).toBool())
        return { 200, line + 12 };
    return { 200, line * 2 + 18 };
}

// The scheduler gets its callback before the widgets exist, when the pointers are still null;
// updateTabCounts tests them before use.
Pane::Pane(QWidget* parent)
    : QWidget(parent)
    , counts([this] { updateTabCounts(); }, this)
{
    setObjectName(QStringLiteral("assets"));
    applyThemeTemplate(this, QStringLiteral("${if controls.style=kit}#assets { background-color: ${panelBg}; }${end}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // Samples.
    auto* samplesPage = new QWidget;
    auto* samplesLayout = new QVBoxLayout(samplesPage);
    samplesLayout->setContentsMargins(0, 0, 0, 0);
    samplesLayout->setSpacing(0);
    samplesTitle = titleBar(samplesPage, QStringLiteral("AssetBinTitle"));
    samplesLayout->addWidget(samplesTitle);
    samplesLayout->addSpacing(4);
    sampleList = new AssetBinList(samplesPage);
    sampleList->setSpacing(4);
    sampleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sampleList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sampleList->setContextMenuPolicy(Qt::CustomContextMenu);
    applyThemeTemplate(sampleList, QLatin1String(kListStyle));
    sampleDelegate = new SampleRowDelegate(sampleList);
    sampleDelegate->displayName = [this](const QModelIndex& index) { return displayName(index); };
    sampleList->setItemDelegate(sampleDelegate);
    samplesLayout->addWidget(sampleList, 1);

    QAbstractItemModel* sampleModel = sampleList->model();
    // The slot sets just a flag, because these signals can come in bulk. 500 insertions with no
    // name requested in between cost one rebuild, done by displayName when a row is next painted.
    auto stale = [this] { namesStale = true; };
    connect(sampleModel, &QAbstractItemModel::rowsInserted, this, stale);
    connect(sampleModel, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(sampleModel, &QAbstractItemModel::dataChanged, this, stale);
    connect(sampleModel, &QAbstractItemModel::modelReset, this, stale);
    connect(sampleModel, &QAbstractItemModel::layoutChanged, this, stale);
    // When the list has no current item left, the null item is passed on as an empty path.
    connect(sampleList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (sampleSelected)
            sampleSelected(item ? item->data(AssetBinList::PathRole).toString() : QString());
    });
    // A double click on a group header opens nothing; headers answer to the single click below,
    // which passes on the group's key instead of a path.
    connect(sampleList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && !item->data(AssetBinList::GroupHeaderRole).toBool() && openSample)
            openSample(item->data(AssetBinList::PathRole).toString());
    });
    connect(sampleList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item && item->data(AssetBinList::GroupHeaderRole).toBool() && toggleGroup)
            toggleGroup(item->data(AssetBinList::GroupKeyRole).toString());
    });
    // A scroll area reports this position in viewport coordinates, so it is the viewport that maps
    // it to the screen, not the list.
    connect(sampleList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (sampleMenu)
            sampleMenu(sampleList->viewport()->mapToGlobal(pos));
    });

    // Patterns.
    auto* patternsPage = new QWidget;
    auto* patternsLayout = new QVBoxLayout(patternsPage);
    patternsLayout->setContentsMargins(0, 0, 0, 0);
    patternsLayout->setSpacing(4);
    patternsTitle = titleBar(patternsPage, QStringLiteral("PatternBinTitle"));
    patternsLayout->addWidget(patternsTitle);
    patternList = new PatternBinList(patternsPage);
    patternList->setObjectName(QStringLiteral("PatternBinList"));
    patternList->setSpacing(3);
    patternList->setContextMenuPolicy(Qt::CustomContextMenu);
    applyThemeTemplate(patternList, QLatin1String(kListStyle));
    patternDelegate = new patrow::PatternRowDelegate(patternList);
    patternDelegate->cardMode = true;
    patternList->setItemDelegate(patternDelegate);
    patternsLayout->addWidget(patternList, 1);
    connect(patternList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && patternDoubleClicked)
            patternDoubleClicked(item->data(Qt::UserRole).toString());
    });
    connect(patternList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item && patternClicked)
            patternClicked(item->data(Qt::UserRole).toString());
    });
    connect(patternList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QListWidgetItem* item = patternList->itemAt(pos);
        // Empty space below the rows and a row without an id both give an empty string, and no
        // menu is asked for.
        const QString id = item ? item->data(Qt::UserRole).toString() : QString();
        if (id.isEmpty())
            return;
        // The row becomes current before the menu hook runs, so the highlighted pattern is the one
        // the menu is for.
        patternList->setCurrentItem(item);
        if (patternMenu)
            patternMenu(id, patternList->viewport()->mapToGlobal(pos));
    });

    // The tabs.
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("LeftSidebarTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    // Both pages were made without a parent; addTab takes them over, so the tab widget owns them
    // and the lists inside. The titles start at 0 until the first scheduled update.
    tabs->addTab(patternsPage, patternsTabTitle(0));
    tabs->addTab(samplesPage, samplesTabTitle(0));
    tabs->tabBar()->setChangeCurrentOnDrag(true);
    tabs->tabBar()->setAcceptDrops(true);
    tabs->setAcceptDrops(true);
    applyThemeTemplate(tabs, QStringLiteral(
        "#LeftSidebarTabs { background: ${panelBg}; }"
        "#LeftSidebarTabs::pane { border: 1px solid ${borderSubtle}; background: ${panelBg}; }"
        "#LeftSidebarTabs QStackedWidget > QWidget { background-color: ${panelBg}; }"
        "${if controls.style=kit}#LeftSidebarTabs QTabBar::tab { padding: 5px 9px; font-size: 12px; font-weight: 500; }"
        "${else}#LeftSidebarTabs QTabBar::tab { background: transparent; color: ${textMuted}; padding: 5px 9px;"
        " border: none; border-bottom: 2px solid transparent; }"
        "#LeftSidebarTabs QTabBar::tab:selected { color: ${accentCyan}; border-bottom: 2px solid ${accentCyan}; }"
        "#LeftSidebarTabs QTabBar::tab:hover { color: ${textSecondary}; }${end}"));

    // Just the signals that change the number of rows matter here. dataChanged and layoutChanged
    // leave it as it is, so they make the names stale but do not queue a count.
    for (QAbstractItemModel* model : { sampleModel, patternList->model() }) {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { scheduleTabCounts(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleTabCounts(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { scheduleTabCounts(); });
    }
    scheduleTabCounts();
    layout->addWidget(tabs, 1);
}

// Left to the base class, the child widgets would be deleted after names and counts had already
// been destroyed, and a late model signal would reach dead members. Cutting the connections first
// also keeps the window's hooks from being called during the teardown.
Pane::~Pane()
{
    // The lists go first, while the scheduler and the name cache they report to are still here.
    sampleList->model()->disconnect(this);
    patternList->model()->disconnect(this);
    sampleList->disconnect(this);
    patternList->disconnect(this);
    delete tabs;
}

void Pane::takeZone(QWidget* row, bool patterns)
{
    // Without a row or a bar nothing happens, so the row keeps its old parent.
    QFrame* bar = patterns ? patternsTitle : samplesTitle;
    if (!row || !bar)
        return;
    row->setParent(bar);
    static_cast<QBoxLayout*>(bar->layout())->addWidget(row, 1, Qt::AlignVCenter);
    // setParent hides a widget, even one that was visible before, so it has to be shown again.
    row->show();
}

QString Pane::displayName(const QModelIndex& index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (namesStale && sampleList) {
        // Cleared before the texts are read, so a change signalled during the rebuild marks the
        // cache stale again instead of being lost.
        namesStale = false;
        QStringList all;
        for (int i = 0; i < sampleList->count(); ++i) {
            const QListWidgetItem* item = sampleList->item(i);
            if (!item->data(AssetBinList::GroupHeaderRole).toBool())
                all.append(item->text());
        }
        names.rebuild(all);
    }
    return names.displayName(text);
}

void Pane::scheduleTabCounts() { counts.schedule(); }

// Group headers are list items too: 2 headers and 10 samples make 12 items but a title with 10.
// The tabs are looked up by page on each call, because their positions are not fixed; a page that
// is not in the tab widget gives -1 and is left out. countUpdates rises on each call, even one
// that returns early.
void Pane::updateTabCounts()
{
    ++countUpdates;
    if (!tabs || !sampleList || !patternList)
        return;
    int samples = 0;
    for (int i = 0; i < sampleList->count(); ++i)
        samples += sampleList->item(i)->data(AssetBinList::GroupHeaderRole).toBool() ? 0 : 1;
    const int patternsAt = tabs->indexOf(patternList->parentWidget());
    const int samplesAt = tabs->indexOf(sampleList->parentWidget());
    if (patternsAt >= 0)
        tabs->setTabText(patternsAt, patternsTabTitle(patternList->count()));
    if (samplesAt >= 0)
        tabs->setTabText(samplesAt, samplesTabTitle(samples));
}

void Pane::filterSamples(const QString& text)
{
    if (!sampleList)
        return;
    const QString needle = text.trimmed();
    for (int i = 0; i < sampleList->count(); ++i) {
        QListWidgetItem* item = sampleList->item(i);
        if (item->data(AssetBinList::GroupHeaderRole).toBool())
            continue;
        // Matches the item's full text, not the shortened name on screen. " Kick " finds "808
        // kick.wav"; an empty or blank filter shows every sample row again.
        item->setHidden(!needle.isEmpty() && !item->text().contains(needle, Qt::CaseInsensitive));
    }
}

} // namespace leftsidebar
