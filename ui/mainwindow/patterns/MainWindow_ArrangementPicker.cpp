// The arrangement picker: made once, kept at the bottom right of the top bar
// (or on a line of its own below a full row), and its menu.

#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/timeline/ArrangementPicker.h"

#include <QLayout>
#include <QMenu>
#include <QTimer>

void MainWindow::setupArrangementPicker()
{
    // A second call must not create another picker or another set of event filters.
    if (arrangementPicker)
        return;
    auto* picker = new ArrangementPicker(this);
    arrangementPicker = picker;
    picker->onClick = [this] { showArrangementMenu(); };
    auto* follower = new ArrangementPicker::Follower(picker, [this] { placeArrangementPicker(); });
    auto watch = [follower](QObject* o) {
        if (o)
            o->installEventFilter(follower);
    };
    watch(this);
    watch(topBar);
    if (topBar)
        for (const char* name : { "TopBarLeftRow", "TopBarCenterRow", "TopBarRightRow" })
            if (auto* row = topBar->findChild<QWidget*>(QLatin1String(name))) {
                watch(row);
                // Rows may share a parent: Qt keeps a filter installed twice on one object only
                // once, so the follower is not called double.
                watch(row->parentWidget());
            }
    watch(findChild<QWidget*>(QStringLiteral("ContextToolbarRow")));
    watch(editingToolbar);
    if (statusCluster) {
        watch(statusCluster);
        watch(statusCluster->outputCell);
    }
    refreshArrangementPicker();
    // Placed again once control is back in the event loop, when pending layout work has had its
    // turn. With the window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { placeArrangementPicker(); });
}

void MainWindow::refreshArrangementPicker()
{
    if (!arrangementPicker)
        return;
    // An empty list is shown as one arrangement under the default name. The clamp below keeps an
    // out-of-range index from reading past the list.
    if (arrangements.isEmpty()) {
        arrangementPicker->setArrangement(QStringLiteral("Arrangement 1"), 0, 1);
    } else {
        const int count = int(arrangements.size());
        const int index = std::clamp(currentArrangement, 0, count - 1);
        arrangementPicker->setArrangement(arrangements[index].name, index, count);
    }
    // A different name can change the width the picker asks for, so it is placed anew.
    placeArrangementPicker();
}

void MainWindow::placeArrangementPicker()
{
    ArrangementPicker* picker = arrangementPicker.data();
    // A window not on screen has no layout to place against; its show places the picker.
    if (!picker || !topBar || !isVisible())
        return;
    QLayout* layout = topBar->layout();
    const QMargins margins = layout ? layout->contentsMargins() : QMargins();
    // The row's height without the extra line, whether or not that line is there now. With a
    // picker 20 high and a row of 48, the bar grows to 76 with a bottom margin of 28, and the next
    // call gets 76 - 28 = 48 again.
    const int contentHeight = topBar->height() - margins.bottom();
    auto setBottomMargin = [&](int bottom, int height) {
        // Nothing is touched when the margin is already right; otherwise the bar's resize could
        // bring the follower back here without end.
        if (!layout || margins.bottom() == bottom)
            return;
        QMargins m = margins;
        m.setBottom(bottom);
        layout->setContentsMargins(m);
        topBar->setFixedHeight(height);
    };
    const bool simpleFace = activeWorkflow && activeWorkflow() == 2;
    if (topBar->isHidden() || simpleFace) {
        setBottomMargin(0, contentHeight);
        picker->hide();
        return;
    }
    const QPoint origin = topBar->mapTo(this, QPoint(0, 0));
    const int x0 = origin.x(), y0 = origin.y();
    const int contentBottom = y0 + contentHeight;
    int right = x0 + topBar->width() - margins.right();
    int bottom = contentBottom - 4;
    const int left = x0 + margins.left();
    const int h = picker->height();
    if (statusCluster && statusCluster->outputCell && statusCluster->isVisible() && statusCluster->outputCell->isVisible()
        && topBar->isAncestorOf(statusCluster)) {
        right = statusCluster->mapTo(this, QPoint(0, 0)).x() - 8;
        // rect().bottomLeft() lies on the cell's last pixel row, so + 1 gives the edge just below
        // it and the two bottoms line up.
        bottom = statusCluster->outputCell->mapTo(this, statusCluster->outputCell->rect().bottomLeft()).y() + 1;
    }
    const int wanted = std::max(picker->sizeHint().width(), picker->minimumSizeHint().width());
    int x = std::max(left, right - wanted);
    // Collisions are tested against this full-width rectangle, which stays fixed while x moves
    // right, so the order in which widgets are checked does not matter.
    const QRect candidate(x, bottom - h, right - x, h);
    auto avoid = [&](QWidget* w) {
        if (!w || !w->isVisible() || w == picker)
            return;
        const QRect r = QRect(w->mapTo(this, QPoint(0, 0)), w->size()).adjusted(-8, 0, 8, 0);
        // The left edge moves past the widget and the picker gets narrower. A widget covering
        // pixels 100 to 199 is widened to 92 to 207, so x becomes 216. x may even pass the right
        // edge; the width check below catches that.
        if (r.intersects(candidate))
            x = std::max(x, r.right() + 9);
    };
    for (const char* name : { "TopBarLeftRow", "TopBarCenterRow", "TopBarRightRow" })
        if (auto* row = topBar->findChild<QWidget*>(QLatin1String(name)); row && row->layout())
            for (int i = 0; i < row->layout()->count(); ++i)
                avoid(row->layout()->itemAt(i)->widget());
    if (editingToolbar && topBar->isAncestorOf(editingToolbar))
        avoid(editingToolbar);
    if (right - x < picker->minimumSizeHint().width()) {
        // No room in the row: a line of its own below it.
        right = x0 + topBar->width() - margins.right();
        // The extra line is the picker's height plus 4 pixels above and 4 below: at height 20 the
        // bar grows by 28 and the picker covers 4 to 24 below the row. The status cluster no
        // longer limits the right edge there.
        setBottomMargin(h + 8, contentHeight + h + 8);
        bottom = contentBottom + h + 4;
        x = std::max(left, right - wanted);
    } else {
        // Gives back the extra line if an earlier call had added it.
        setBottomMargin(0, contentHeight);
    }
    picker->setGeometry(x, bottom - h, right - x, h);
    picker->show();

    // Above the top bar and the status cluster.
    const QObjectList& children = this->children();
    // Qt stacks sibling widgets in the order of the child list, later ones on top. This finds the
    // highest child that is, or contains, the top bar or the status cluster.
    int above = -1;
    for (int i = 0; i < children.size(); ++i) {
        auto* w = qobject_cast<QWidget*>(children[i]);
        if (w && (w == topBar || w->isAncestorOf(topBar) || (statusCluster && (w == statusCluster || w->isAncestorOf(statusCluster)))))
            above = std::max(above, int(i));
    }
    const int at = int(children.indexOf(picker));
    // Moves the picker only when it is too low, and only as far as needed: with the bar at 3, the
    // picker at 1 and an overlay at 5, it goes just under the overlay, which stays on top. It is
    // raised fully only when no such sibling exists.
    if (above >= 0 && at < above) {
        QWidget* under = nullptr;
        for (int i = above + 1; i < children.size() && !under; ++i)
            if (auto* w = qobject_cast<QWidget*>(children[i]); w && w != picker && !w->isWindow())
                under = w;
        if (under)
            picker->stackUnder(under);
        else
            picker->raise();
    }
}

QMenu* MainWindow::buildArrangementMenu()
{
    // Has to come first, since the list is indexed by currentArrangement right after.
    ensureArrangements();
    auto* menu = new QMenu(this);
    const QString currentId = arrangements[currentArrangement].id;
    for (const ArrangementEntry& e : std::as_const(arrangements)) {
        QAction* a = menu->addAction(e.name);
        a->setCheckable(true);
        a->setChecked(e.id == currentId);
        // The action keeps the id, not the index or a reference, so it still names the same
        // arrangement if the list changes while the menu exists.
        const QString id = e.id;
        connect(a, &QAction::triggered, this, [this, id] { selectArrangement(id); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("New Arrangement")), &QAction::triggered, this, [this] { newArrangement(false); });
    connect(menu->addAction(QStringLiteral("Duplicate This Arrangement")), &QAction::triggered, this,
            [this] { newArrangement(true); });
    connect(menu->addAction(QStringLiteral("Rename...")), &QAction::triggered, this, [this] { renameArrangement(); });
    menu->addSeparator();
    QAction* del = menu->addAction(QStringLiteral("Delete This Arrangement"));
    // The last remaining arrangement cannot be deleted.
    del->setEnabled(arrangements.size() > 1);
    connect(del, &QAction::triggered, this, [this] { deleteArrangement(); });
    return menu;
}

void MainWindow::showArrangementMenu()
{
    QMenu* menu = buildArrangementMenu();
    // exec() runs an event loop of its own, in which the picker could be destroyed; the QPointer
    // then turns null and the check after the menu closes skips it.
    QPointer<ArrangementPicker> picker = arrangementPicker;
    if (picker)
        picker->setMenuOpen(true);
    const QPoint at = picker ? picker->mapToGlobal(QPoint(0, picker->height() + 2)) : QCursor::pos();
    // When runMenu is set it takes the place of exec().
    if (runMenu)
        runMenu(menu, at);
    else
        menu->exec(at);
    if (picker)
        picker->setMenuOpen(false);
    // The menu is a child of the window, so without this each opening would leave one more behind
    // until the window goes.
    menu->deleteLater();
}
