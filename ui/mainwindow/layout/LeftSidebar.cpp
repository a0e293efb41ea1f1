/*
 * Builds a tabbed pane of two lists, patterns and samples, and turns their clicks, double-clicks
 * and menu requests into calls of hooks set by the owner. Changes in the list models take two lazy
 * paths. They mark the sample names stale, so that the next displayName() call rebuilds the
 * shortening rule, and they queue one update of the tab titles for the current event-loop turn.
 * The destructor cuts this wiring before the members it relies on are gone.
 */
#include "ui/mainwindow/layout/LeftSidebar.h"

#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/PatternsBin.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QTabBar>
#include <QTabWidget>

namespace leftsidebar {

namespace {

// A template shared by both lists, not a finished style sheet: the ${...} names must go through
// applyThemeTemplate first.
const char* const kListStyle =
    "QListWidget { background: ${panelBg}; border: none; }"
    "QListWidget::item { padding: 8px 12px; margin: 2px 4px; border-radius: 4px; }"
    "QListWidget::item:selected { background: ${selectionBg}; color: ${textActive}; }"
    "QListWidget::item:hover { background: ${hoverBg}; }";

// The object name is what ties the style to this bar: .arg(name) fills both %1 markers, so the
// border is drawn here and not on the widgets that takeZone() later puts inside.
QFrame* titleBar(QWidget* parent, const QString& name)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(58);
    auto* layout = new QHBoxLayout(bar);
    // The bottom margin of 1 keeps the content off the 1px border line.
    layout->setContentsMargins(8, 0, 8, 1);
    layout->setSpacing(0);
    applyThemeTemplate(bar, QStringLiteral(
        "${if controls.style=kit}#%1 { background: ${panelBg}; border-bottom: 1px solid ${borderSubtle}; }"
        "${else}#%1 { background: ${panelBgAlt}; border-bottom: 1px solid ${accentDim}; }${end}").arg(name));
    return bar;
}

} // namespace

// The scheduler gets its callback before any widget exists. That works because the callback runs
// from a zero timer, after the constructor has returned to the event loop.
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
    sampleDelegate = new wfrow::WaveformRowDelegate(AssetBinList::PathRole, sampleList);
    sampleDelegate->groupRole = AssetBinList::GroupHeaderRole;
    sampleDelegate->collapsedRole = AssetBinList::GroupCollapsedRole;
    sampleDelegate->countRole = AssetBinList::GroupCountRole;
    sampleDelegate->cardMode = true;
    // The delegate asks for the short name by index; the item keeps its full text, which
    // filterSamples() searches.
    sampleDelegate->titleFor = [this](const QModelIndex& index) { return displayName(index); };
    sampleList->setItemDelegate(sampleDelegate);
    samplesLayout->addWidget(sampleList, 1);

    QAbstractItemModel* sampleModel = sampleList->model();
    // Only sets a flag, so adding 100 files costs one rebuild at the next displayName() call
    // instead of 100.
    auto stale = [this] { namesStale = true; };
    connect(sampleModel, &QAbstractItemModel::rowsInserted, this, stale);
    connect(sampleModel, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(sampleModel, &QAbstractItemModel::dataChanged, this, stale);
    connect(sampleModel, &QAbstractItemModel::modelReset, this, stale);
    connect(sampleModel, &QAbstractItemModel::layoutChanged, this, stale);
    // When the list loses its current item the hook still runs, with an empty path, so the
    // receiver can clear what it shows.
    connect(sampleList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (sampleSelected)
            sampleSelected(item ? item->data(AssetBinList::PathRole).toString() : QString());
    });
    // Group header rows share the list with samples and are not files, so a double-click on one
    // opens nothing.
    connect(sampleList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && !item->data(AssetBinList::GroupHeaderRole).toBool() && openSample)
            openSample(item->data(AssetBinList::PathRole).toString());
    });
    // The counterpart of the double-click above: a single click acts on header rows only and
    // passes the group's key, not a path.
    connect(sampleList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item && item->data(AssetBinList::GroupHeaderRole).toBool() && toggleGroup)
            toggleGroup(item->data(AssetBinList::GroupKeyRole).toString());
    });
    // The position arrives in viewport coordinates and leaves as a global one. The hook runs for
    // clicks on empty space too, unlike the pattern menu below.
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
        const QString id = item ? item->data(Qt::UserRole).toString() : QString();
        // Empty space or a row without an id gets no menu.
        if (id.isEmpty())
            return;
        // The clicked row becomes the current one before the menu opens, so the highlight shows
        // which pattern the menu acts on.
        patternList->setCurrentItem(item);
        if (patternMenu)
            patternMenu(id, patternList->viewport()->mapToGlobal(pos));
    });

    // The tabs.
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("LeftSidebarTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    // The order counts: patterns are tab 0 and samples tab 1, and the window's showSamplesTab call
    // switches to index 1 by number.
    tabs->addTab(patternsPage, patternsTabTitle(0));
    tabs->addTab(samplesPage, samplesTabTitle(0));
    // Holding a drag over a tab switches to its page, so an item can be dropped on the list behind
    // it. The tab bar sees the drag only because it accepts drops.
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

    // Only signals that can change the number of rows are listened to; a rename (dataChanged)
    // leaves the counts as they are.
    for (QAbstractItemModel* model : { sampleModel, patternList->model() }) {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { scheduleTabCounts(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleTabCounts(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { scheduleTabCounts(); });
    }
    scheduleTabCounts();
    layout->addWidget(tabs, 1);
}

// Members are destroyed before the QWidget base deletes its children. Left to the base, the lists
// would die after counts and names, and a signal sent on the way could reach a destroyed member.
Pane::~Pane()
{
    // The lists go first, while the scheduler and the name cache they report to are still here.
    sampleList->model()->disconnect(this);
    patternList->model()->disconnect(this);
    sampleList->disconnect(this);
    patternList->disconnect(this);
    // Deletes both pages and their lists along with the tab widget, so neither list may be used
    // after this.
    delete tabs;
}

// The true flag picks the patterns bar, false the samples bar. A null row is ignored. The bar
// becomes the row's parent and so deletes it with the pane.
void Pane::takeZone(QWidget* row, bool patterns)
{
    QFrame* bar = patterns ? patternsTitle : samplesTitle;
    if (!row || !bar)
        return;
    row->setParent(bar);
    // The cast relies on titleBar() having given the bar a QHBoxLayout; another kind of layout
    // there would break it.
    static_cast<QBoxLayout*>(bar->layout())->addWidget(row, 1, Qt::AlignVCenter);
    // setParent() hides a widget, so it has to be shown again.
    row->show();
}

QString Pane::displayName(const QModelIndex& index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // The rebuild waits for the first name asked for after a change; later calls reuse the rule
    // until a model signal sets the flag again.
    if (namesStale && sampleList) {
        namesStale = false;
        QStringList all;
        for (int i = 0; i < sampleList->count(); ++i) {
            const QListWidgetItem* item = sampleList->item(i);
            // Group titles are left out, since one title without the shared ending would stop the
            // samples from being shortened. Rows hidden by the filter stay in, so names don't
            // change while the user types.
            if (!item->data(AssetBinList::GroupHeaderRole).toBool())
                all.append(item->text());
        }
        names.rebuild(all);
    }
    return names.displayName(text);
}

void Pane::scheduleTabCounts() { counts.schedule(); }

// Counts rows afresh on each run. Headers add 0, so 2 headers and 5 samples give "Samples 5", and
// samples hidden by the filter still count.
void Pane::updateTabCounts()
{
    ++countUpdates;
    if (!tabs || !sampleList || !patternList)
        return;
    int samples = 0;
    for (int i = 0; i < sampleList->count(); ++i)
        samples += sampleList->item(i)->data(AssetBinList::GroupHeaderRole).toBool() ? 0 : 1;
    // Finds each tab through the page that is the list's direct parent. With a list wrapped in
    // another widget, indexOf() would give -1 and its title would stop updating.
    const int patternsAt = tabs->indexOf(patternList->parentWidget());
    const int samplesAt = tabs->indexOf(sampleList->parentWidget());
    if (patternsAt >= 0)
        tabs->setTabText(patternsAt, patternsTabTitle(patternList->count()));
    if (samplesAt >= 0)
        tabs->setTabText(samplesAt, samplesTabTitle(samples));
}

// Matches the full item text, not the shortened name on display: " Kick " finds "808_kick.wav",
// and ".wav" finds rows that don't show their extension. Blank text unhides the sample rows.
void Pane::filterSamples(const QString& text)
{
    if (!sampleList)
        return;
    const QString needle = text.trimmed();
    for (int i = 0; i < sampleList->count(); ++i) {
        QListWidgetItem* item = sampleList->item(i);
        if (item->data(AssetBinList::GroupHeaderRole).toBool())
            continue;
        item->setHidden(!needle.isEmpty() && !item->text().contains(needle, Qt::CaseInsensitive));
    }
}

} // namespace leftsidebar
