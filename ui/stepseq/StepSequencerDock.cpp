/*
 * Hosts the step sequencer panel either docked under a drag grip or in a window of its own.
 * savedHeight is the height the user asked for, while dockHeight is what clampDockHeight grants at
 * the moment; resizing the parent changes only the latter. Showing, hiding and floating set their
 * flags and then run one height animation, whose finished handler reads those flags to settle the
 * limits. Resize and layout events of the parent lead to a deferred refit.
 */
#include "ui/stepseq/StepSequencerDock.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultDockHeight = 316;
constexpr int kGripHeight = 10;
constexpr int kQWidgetMax = 16777215;

} // namespace

// ---- grip ----

SeqDockGrip::SeqDockGrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StepSeqGrip"));
    setFixedHeight(kGripHeight);
    setCursor(Qt::SizeVerCursor);
    setToolTip(QStringLiteral("Drag to show more or fewer lanes  -  double-click to reset"));
}

void SeqDockGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging = true;
    pressGlobal = event->globalPosition().toPoint();
    update();
    emit dragStarted();
    event->accept();
}

void SeqDockGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) {
        event->ignore();
        return;
    }
    // Positive when the pointer moves up. Global coordinates are needed because the grip itself
    // moves as the dock resizes, and the distance is counted from the press, not from the last
    // event.
    emit dragMoved(pressGlobal.y() - event->globalPosition().toPoint().y());
    event->accept();
}

void SeqDockGrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging) {
        event->ignore();
        return;
    }
    dragging = false;
    update();
    emit dragEnded();
    event->accept();
}

// Qt delivers a press and a release before the double click, so a short drag has already started
// and ended. This handler leaves dragging false, and the release that follows is ignored.
void SeqDockGrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    emit resetRequested();
    event->accept();
}

void SeqDockGrip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hovered = true;
    update();
}

void SeqDockGrip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered = false;
    update();
}

void SeqDockGrip::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), pal[PaletteRole::panelBgAlt]);
    QColor line = pal[PaletteRole::border];
    line.setAlpha(200);
    p.setPen(QPen(line, 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(hovered || dragging ? pal[PaletteRole::accent] : pal[PaletteRole::textMuted]);
    for (int i = -1; i <= 1; ++i)
        p.drawRoundedRect(QRectF(width() / 2.0 - 7 + i * 12, height() / 2.0 - 1, 14, 2), 1, 1);
}

// ---- dock ----

StepSequencerDock::StepSequencerDock(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StepSeqDock"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    {
        const auto store = app::openSettings();
        const int stored = store->value(settingskey::stepSequencerDockHeight, 0).toInt();
        // A missing or non-positive setting gives the default height.
        savedHeight = dockHeight = stored < 1 ? kDefaultDockHeight : stored;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grip = new SeqDockGrip(this);
    panel = new StepSequencerPanel(this);
    layout->addWidget(grip);
    layout->addWidget(panel);
    setMinimumHeight(0);
    // The dock starts collapsed; showDocked opens it.
    setMaximumHeight(0);

    heightAnim = new QPropertyAnimation(this, "maximumHeight", this);
    heightAnim->setDuration(uiprefs::current().animatePanels ? 240 : 0);
    heightAnim->setEasingCurve(QEasingCurve::InOutCubic);

    // stop() does not emit finished, so the cover has to be ended here as well.
    connect(grip, &SeqDockGrip::dragStarted, this, [this] {
        dragging = true;
        dragStartHeight = dockHeight;
        heightAnim->stop();
        cover.end();
    });
    connect(grip, &SeqDockGrip::dragMoved, this, [this](int deltaUp) {
        const int h = clampDockHeight(dragStartHeight + deltaUp);
        if (h != dockHeight) {
            dockHeight = h;
            if (showing && !floating && heightAnim->state() != QAbstractAnimation::Running)
                fixHeight(h);
        }
        // The hint counts 52 pixels per lane after 108 for the rest: 420 gives (420 - 108) / 52 =
        // 6.
        emit dockHeightHint(QStringLiteral("Step sequencer: %1 lanes visible").arg(std::max(1, (dockHeight - 108) / 52)));
    });
    connect(grip, &SeqDockGrip::dragEnded, this, [this] {
        dragging = false;
        savedHeight = dockHeight;
        storeHeight();
    });
    // The default itself is saved, even when the window grants less now, so the dock can grow to
    // it later. storeHeight() would write the clamped dockHeight instead.
    connect(grip, &SeqDockGrip::resetRequested, this, [this] {
        savedHeight = kDefaultDockHeight;
        const int h = clampDockHeight(kDefaultDockHeight);
        if (h != dockHeight) {
            dockHeight = h;
            if (showing && !floating && heightAnim->state() != QAbstractAnimation::Running)
                fixHeight(h);
        }
        {
            const auto store = app::openSettings();
            store->setValue(settingskey::stepSequencerDockHeight, kDefaultDockHeight);
        }
        // The hint tells what the window could give.
        emit dockHeightHint(h >= kDefaultDockHeight
                                ? QStringLiteral("Step sequencer: back to 4 lanes")
                                : QStringLiteral("Step sequencer: %1 lanes visible").arg(std::max(1, (h - 108) / 52)));
    });
    // The animation drives maximumHeight; setting the minimum to the same value makes the layout
    // follow each frame exactly.
    connect(heightAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        setMinimumHeight(v.toInt());
        cover.alignTo(v.toInt());
    });
    // One handler serves opening, closing and floating, so showing and floating must be set before
    // the animation starts. The refit at the end catches up on parent changes that refit() skipped
    // during the animation.
    connect(heightAnim, &QAbstractAnimation::finished, this, [this] {
        cover.end();
        if (!showing || floating) {
            setMinimumHeight(0);
            setMaximumHeight(0);
            return;
        }
        fixHeight(dockHeight);
        scheduleRefit();
    });
    connect(panel, &StepSequencerPanel::detachRequested, this, &StepSequencerDock::toggleFloating);
    connect(panel, &StepSequencerPanel::minimizeRequested, this, [this] {
        if (floating)
            setFloating(false);
        else
            hideDocked();
    });
}

StepSequencerDock::~StepSequencerDock()
{
    // The float window is created as a child of window(), not of the dock, and may outlive it.
    if (floatWindow)
        floatWindow->removeEventFilter(this);
}

void StepSequencerDock::fixHeight(int h)
{
    setMinimumHeight(h);
    setMaximumHeight(h);
}

void StepSequencerDock::storeHeight() const
{
    const auto store = app::openSettings();
    store->setValue(settingskey::stepSequencerDockHeight, dockHeight);
}

// Limits the height to between the panel's minimum plus the grip and three quarters of the window,
// or 940 without a separate window. The lower bound wins over the upper one.
int StepSequencerDock::clampDockHeight(int wanted) const
{
    const int m = panel ? panel->minimumHeight() : 220;
    const int lo = std::max(m, 150) + kGripHeight;
    const QWidget* top = window();
    int hi = top && top != this ? std::max(lo, int(0.75 * top->height())) : 940;
    if (QWidget* parent = parentWidget(); parent && parent->layout()) {
        // The room is the parent's height less what its other contents need at least; the dock's
        // own minimum is taken out of the layout's sum. Parent 900, layout minimum 700 and dock
        // minimum 316 give 900 - 384 = 516.
        const int room = parent->height() - std::max(0, parent->layout()->minimumSize().height() - minimumHeight());
        if (room > lo)
            hi = std::min(hi, room);
    }
    return std::max(lo, std::min(wanted, hi));
}

void StepSequencerDock::animateTo(int target)
{
    heightAnim->stop();
    // Starting from the present height lets a reversed animation continue from where it was. It is
    // read before the limits are loosened, as fixHeight may have pinned both.
    const int current = height();
    setMinimumHeight(0);
    setMaximumHeight(kQWidgetMax);
    setMaximumHeight(current);
    heightAnim->setStartValue(current);
    heightAnim->setEndValue(target);
    heightAnim->start();
}

void StepSequencerDock::showDocked()
{
    // A floating panel is brought to the front instead, and the docked state stays as it is.
    if (floating) {
        if (floatWindow) {
            floatWindow->show();
            floatWindow->raise();
            floatWindow->activateWindow();
        }
        return;
    }
    showing = true;
    // Starts from savedHeight, so an earlier squeeze by a small window does not carry over.
    dockHeight = clampDockHeight(savedHeight);
    if (!parentFilterInstalled && parentWidget()) {
        parentWidget()->installEventFilter(this);
        parentFilterInstalled = true;
    }
    grip->show();
    cover.begin(this, panel, dockHeight - kGripHeight);
    animateTo(dockHeight);
    emit showingChanged(true);
}

void StepSequencerDock::hideDocked()
{
    if (floating)
        return;
    // Cleared before the animation, whose finished handler would otherwise pin the dock open
    // again.
    showing = false;
    cover.begin(this, panel, std::max(1, height()));
    animateTo(0);
    emit showingChanged(false);
}

void StepSequencerDock::toggleDocked()
{
    if (!floating) {
        if (showing)
            hideDocked();
        else
            showDocked();
        return;
    }
    // Only an active float window is hidden; one that is hidden or behind others is brought
    // forward.
    if (floatWindow && floatWindow->isVisible() && floatWindow->isActiveWindow()) {
        floatWindow->hide();
        return;
    }
    if (floatWindow) {
        floatWindow->show();
        floatWindow->raise();
        floatWindow->activateWindow();
    }
}

void StepSequencerDock::setFloating(bool f)
{
    if (f == floating)
        return;
    if (f) {
        cover.end();
        floatWindow = new QWidget(window(), Qt::Window);
        floatWindow->setObjectName(QStringLiteral("StepSeqFloat"));
        floatWindow->setWindowTitle(QStringLiteral("Morvellan - Step Sequencer"));
        applyThemeTemplate(floatWindow, QStringLiteral("#StepSeqFloat { background: ${workspaceBg}; }"));
        auto* layout = new QVBoxLayout(floatWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        panel->setParent(floatWindow);
        layout->addWidget(panel);
        panel->setDockButtonFloating(true);
        panel->setCompact(true);
        // setParent() hides a widget, so the panel has to be shown again after each move.
        panel->show();
        floatWindow->resize(720, 300);
        floatWindow->installEventFilter(this);
        floatWindow->show();
        floatWindow->raise();
        floatWindow->activateWindow();
        // Set before animateTo(0), so that the finished handler collapses the empty dock.
        floating = true;
        grip->hide();
        animateTo(0);
    } else {
        if (floatWindow) {
            // The filter goes first, so that later events of this window no longer reach the dock.
            floatWindow->removeEventFilter(this);
            panel->setParent(this);
            layout()->addWidget(panel);
            panel->setDockButtonFloating(false);
            panel->setCompact(false);
            panel->show();
            floatWindow->hide();
            // Deletion is deferred because this may run inside the window's own close event,
            // called from eventFilter.
            floatWindow->deleteLater();
            floatWindow = nullptr;
        }
        showing = true;
        floating = false;
        grip->show();
        dockHeight = clampDockHeight(savedHeight);
        animateTo(dockHeight);
    }
    emit showingChanged(showing || floating);
}

void StepSequencerDock::toggleFloating()
{
    setFloating(!floating);
}

// Several parent events in a row lead to one refit, which runs from the event loop and not within
// the parent's resize.
void StepSequencerDock::scheduleRefit()
{
    if (refitPending)
        return;
    refitPending = true;
    QTimer::singleShot(0, this, &StepSequencerDock::refit);
}

void StepSequencerDock::refit()
{
    refitPending = false;
    if (!showing || floating || dragging || heightAnim->state() == QAbstractAnimation::Running)
        return;
    // Clamping savedHeight, not dockHeight, lets the dock grow back when room returns. Nothing is
    // stored, since the user did not choose this height.
    const int h = clampDockHeight(savedHeight);
    if (h != dockHeight) {
        dockHeight = h;
        // Pinning the height can cause another LayoutRequest at the parent; the comparison above
        // ends that cycle once the height is stable.
        fixHeight(h);
    }
}

bool StepSequencerDock::eventFilter(QObject* watched, QEvent* event)
{
    if (floatWindow && watched == floatWindow && event->type() == QEvent::Close) {
        // Closing the float window docks the panel again. setFloating clears floatWindow, and
        // returning true keeps the close event from the window itself.
        setFloating(false);
        event->ignore();
        return true;
    }
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        scheduleRefit();
    return QWidget::eventFilter(watched, event);
}
