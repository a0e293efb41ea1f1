// The bottom editor pane under the centre of the window, its pages, and the
// timeline touches that go with showing them.
#include "ui/mainwindow/MainWindow.h"

#include "ui/kit/PaneCover.h"
#include "ui/timeline/TimelineView.h"

#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr char kCoverName[] = "BottomPaneCover";

// The window's one cover of the bottom pane: a still picture of the incoming page
// that follows the pane's slide and goes when the slide ends.
struct BottomPaneCover : QObject {
    explicit BottomPaneCover(QObject* owner) : QObject(owner) { setObjectName(QString::fromLatin1(kCoverName)); }
    PaneCover cover;
};

BottomPaneCover* coverOf(const MainWindow& w)
{
    return w.findChild<BottomPaneCover*>(QString::fromLatin1(kCoverName), Qt::FindDirectChildrenOnly);
}

} // namespace

void MainWindow::buildBottomPane()
{
    // The pane is the piano-roll dock under the centre pages.
    QWidget* host = pianoRollDock;
    bottomPaneLayout = new QVBoxLayout(host);
    bottomPaneLayout->setContentsMargins(0, 0, 0, 0);
    bottomPaneLayout->setSpacing(0);
    bottomPaneStack = new QStackedWidget(host);
    bottomPaneStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    bottomPaneStack->addWidget(new QWidget(bottomPaneStack));
    bottomEditorPage = new QWidget(bottomPaneStack);
    bottomPaneStack->addWidget(bottomEditorPage);
    bottomPaneLayout->addWidget(bottomPaneStack);
    host->hide();
    bottomPaneHost = host;
    auto* owner = new BottomPaneCover(this);
    if (dockAnimation) {
        connect(dockAnimation, &QVariantAnimation::valueChanged, owner,
                [owner](const QVariant& v) { owner->cover.alignTo(v.toInt()); });
        connect(dockAnimation, &QVariantAnimation::finished, owner, [owner] { owner->cover.end(); });
    }
}

void MainWindow::openBottomPane(QWidget* widget)
{
    if (!bottomPaneHost)
        return;
    if (widget)
        widget->show();
    // Opening also when the pane is on its way out; a slide under way keeps its end.
    const bool sliding = dockAnimation && dockAnimation->state() == QAbstractAnimation::Running;
    const int heading = sliding ? dockAnimation->endValue().toInt() : -1;
    const bool opening = bottomPaneHost->isHidden() || heading == 0 || (!sliding && bottomPaneHost->height() <= 1);
    int wanted = heading > 0 ? heading : bottomPaneHost->height();
    if (opening) {
        auto* splitter = qobject_cast<QSplitter*>(bottomPaneHost->parentWidget());
        const int total = splitter && splitter->height() > 0 ? splitter->height() : height();
        wanted = total - total * 2 / 5;
    }
    wanted = std::max(1, wanted);
    bottomPaneHost->show();
    // The page shows as a still picture at its final size while the pane slides.
    if (BottomPaneCover* owner = coverOf(*this)) {
        QWidget* page = widget && widget != bottomPaneHost ? widget : bottomPaneStack.data();
        owner->cover.begin(bottomPaneHost, page, wanted);
    }
    animateBottomPaneTo(wanted);
}

void MainWindow::hideBottomPane()
{
    dropUnusedNewClip();
    if (bottomPaneHost && !bottomPaneHost->isHidden()) {
        BottomPaneCover* owner = coverOf(*this);
        if (owner)
            owner->cover.begin(bottomPaneHost, bottomPaneStack, std::max(1, bottomPaneHost->height()));
        animateBottomPaneTo(0);
        if (!dockAnimation || dockAnimation->state() != QAbstractAnimation::Running) {
            // No slide (none set up, or instant): gone at once.
            bottomPaneHost->hide();
            if (owner)
                owner->cover.end();
        }
    }
    if (bottomPaneStack)
        bottomPaneStack->setCurrentIndex(0);
}
