// The window's own life: the frame event and paint timing, the application
// filter (toast clicks, wheel scrolling of the timeline), drops, resizing,
// keys while a project loads, the close questions and the shut-down order.
#include "ui/mainwindow/MainWindow.h"

#include "ui/timeline/TimelineView.h"

#include <QGraphicsScene>

#include "engine/devices/MidiIo.h"
#include "ui/browser/AuditionBar.h"
#include "ui/editors/surfaces/ControlSurface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace {

// Passes the step to the lifeTrace callback if one is set; otherwise it does nothing.
void trace(const QString& step)
{
    if (auto& t = MainWindow::lifeTrace())
        t(step);
}

bool isPackageArchive(const QString& path)
{
    return path.endsWith(QLatin1String(".mvpkg"), Qt::CaseInsensitive);
}

// Reads the data without a null check, as projectFileFromMime does, so callers must have valid
// data; acceptsDrop tests for null before calling either.
QStringList packageFilesIn(const QMimeData* data)
{
    QStringList out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && isPackageArchive(url.toLocalFile()))
            out.append(url.toLocalFile());
    return out;
}

// Takes the first local project file and ignores further ones, since only one project can be
// opened by a drop. An empty string means none was found.
QString projectFileFromMime(const QMimeData* data)
{
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".morvellan"), Qt::CaseInsensitive))
            return url.toLocalFile();
    return {};
}

// Joining a thread that was never started or was already joined would throw, hence the test. A
// failing join is swallowed so that the destructor can go on to its next step.
void joinIfJoinable(std::thread& thread)
{
    if (thread.joinable()) {
        try {
            thread.join();
        } catch (...) {
        }
    }
}

} // namespace

int MainWindow::frameEventType()
{
    // The static makes the registration happen once, so each later call gives the same event
    // number to senders and to event().
    static const int type = QEvent::registerEventType();
    return type;
}

// One value shared by the whole process, in microseconds. Zero means that no paint has been
// measured yet, which event() relies on.
int& MainWindow::averagePaintMicros()
{
    static int average = 0;
    return average;
}

QStringList MainWindow::pluginFilesOf(const QMimeData* data)
{
    static const char* const suffixes[] = { ".dll", ".vst3", ".clap", ".component", ".vst", ".so", ".aaxplugin" };
    QStringList out;
    if (!data)
        return out;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        QString path = url.toLocalFile();
        // Plug-in bundles can be folders, whose paths may end in a slash. "/x/Synth.vst3/" becomes
        // "/x/Synth.vst3", so the suffix test can match.
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        for (const char* suffix : suffixes)
            if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
                out.append(path);
                break;
            }
    }
    return out;
}

bool MainWindow::acceptsDrop(const QMimeData* data)
{
    return data && (!packageFilesIn(data).isEmpty() || !projectFileFromMime(data).isEmpty()
                    || !pluginFilesOf(data).isEmpty());
}

void MainWindow::scheduleMaxFitCheck(int delayMs)
{
    // Requests made while one is waiting are merged into it, even if they ask for a shorter delay:
    // with 150 ms already running, a request for 80 ms changes nothing.
    if (fitCheckPending)
        return;
    fitCheckPending = true;
    QTimer::singleShot(delayMs, this, [this] {
        fitCheckPending = false;
        ++fitChecks;
    });
}

bool MainWindow::event(QEvent* e)
{
    // Frame events are the window's own, so they are handled here and never reach QWidget.
    if (e->type() == frameEventType()) {
        onVblankFrame();
        return true;
    }
    switch (e->type()) {
    case QEvent::ActivationChange: refreshTickCadence(); break;
    case QEvent::Show: {
        scheduleMaxFitCheck(150);
        QPointer<MainWindow> self(this);
        // A second check for after the window has settled. The first, due at 150 ms, will normally
        // have cleared the pending flag by then; if it has not, this request merges with it.
        QTimer::singleShot(450, this, [self] {
            if (self)
                self->scheduleMaxFitCheck(0);
        });
        break;
    }
    case QEvent::LayoutRequest:
        if (isMaximized())
            scheduleMaxFitCheck(80);
        break;
    default: break;
    }
    // Only UpdateRequest, which makes QWidget repaint, is timed below; all other events leave
    // here.
    if (e->type() != QEvent::UpdateRequest)
        return QWidget::event(e);
    QElapsedTimer timer;
    timer.start();
    FrameProfiler* profiler = frameProfiler.get();
    // Taken before the paint so that the profiler entry marks its start, while the separate timer
    // measures its length.
    const qint64 startNs = profiler && profiler->recording ? profiler->clock.nsecsElapsed() : 0;
    const bool result = QWidget::event(e);
    const qint64 us = timer.nsecsElapsed() / 1000;
    if (profiler && profiler->recording) {
        profiler->paints.push_back({ startNs, us });
        if (profiler->paintHook)
            profiler->paintHook();
    }
    // Paints under 1 microsecond or from 250 ms up are left out, so a stall does not distort the
    // average. The first value is taken whole, later ones move it by an eighth of the difference:
    // 8000 followed by 16000 gives 9000.
    if (us >= 1 && us < 250000) {
        int& average = averagePaintMicros();
        average = average == 0 ? int(us) : average + int((us - average) / 8);
    }
    ++paintCount;
    return result;
}

// The order of the tests decides who gets a key: pad sampler first, then the typing keyboard, then
// the global shortcuts. Returning true stops the event from reaching its widget.
bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (toastLabel && watched == toastLabel && e->type() == QEvent::MouseButtonPress) {
        if (toastHideTimer)
            toastHideTimer->stop();
        fadeOutToast();
        if (toastAction) {
            // The action is taken out before it is queued, so a second click cannot run it again.
            // It runs from the event loop, after this mouse event is finished.
            auto action = std::exchange(toastAction, nullptr);
            QTimer::singleShot(0, this, std::move(action));
        }
        return true;
    }
    if (handlePadSamplerKey(watched, e))
        return true;
    // ShortcutOverride is included because Qt sends it ahead of the key press to ask whether a
    // widget wants the key before shortcuts do.
    if (typingKeyboard && watched->isWidgetType()
        && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::ShortcutOverride)) {
        // The event may pass through this filter again for each parent it travels up to, so only
        // the focus widget, or the active window when nothing has focus, counts.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (watched == target && handleTypingKeyboard(static_cast<QKeyEvent*>(e)))
            return true;
    }
    // Once the window or program loses focus, the key releases go elsewhere, and notes still held
    // would go on sounding.
    if (!liveMidi.typingHeldKeys.isEmpty() && (e->type() == QEvent::ApplicationDeactivate
                                               || (e->type() == QEvent::WindowDeactivate && watched == this)))
        releaseTypingKeyboardNotes();
    // A key press reaches the routing once, at the widget it is meant for
    // (not again as it travels up to the parents).
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (watched == target && handleGlobalShortcut(static_cast<QKeyEvent*>(e)))
            return true;
    }
    if (e->type() == QEvent::Wheel && timelineViewport() && trackHeaderList
        && (watched == timelineViewport() || watched == trackHeaderList->viewport())) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        // Wheel turns with Ctrl held are not handled here and go on to the widget.
        if (!(wheel->modifiers() & Qt::ControlModifier)) {
            // A new trackpad gesture starts without leftovers from the one before.
            if (wheel->phase() == Qt::ScrollBegin) {
                wheelCarry = 0.0;
                trackpadDx = trackpadDy = 0.0;
            }
            double dx = 0.0, dy = 0.0;
            bool precise = false;
            // Pixel deltas come from devices with fine scrolling and are used as they are. The
            // signs are flipped because a positive wheel delta means up or left, while scroll bar
            // values grow down and right.
            if (!wheel->pixelDelta().isNull()) {
                dx = -wheel->pixelDelta().x();
                dy = -wheel->pixelDelta().y();
                precise = true;
            } else if (wheel->angleDelta().x() == 0 && (wheel->modifiers() & Qt::ShiftModifier)) {
                // Shift turns an ordinary vertical wheel sideways. One notch of 120 units makes 60
                // pixels, so a turn of -120 gives dx = 60.
                dx = -wheel->angleDelta().y() / 120.0 * 60.0;
            } else {
                dx = -wheel->angleDelta().x() / 120.0 * 60.0;
                dy = -wheel->angleDelta().y() / 120.0 * 60.0;
            }
            if (dx == 0.0 && dy == 0.0)
                return QObject::eventFilter(watched, e);
            if (precise) {
                // Fine scrolling ends any running glide and only adds up its distance here; the
                // bars are not moved by this branch.
                smoothScrollActive = false;
                trackpadDx += dx;
                trackpadDy += dy;
                return true;
            }
            // Converts back to wheel units with the sign restored: dy = 60 becomes -120, which
            // startSmoothScroll reads as one notch down.
            if (dy != 0.0)
                startSmoothScroll(int(std::lround(-dy / 60.0 * 120.0)));
            QScrollBar* bar = timelineHorizontalBar();
            if (bar && bar->maximum() > bar->minimum()) {
                // The bar takes whole pixels, so the fraction is kept for the next event. Two
                // steps of 7.5 move it by 7 and then by 8, where dropping the fraction would lose
                // a pixel.
                wheelCarry += dx;
                const int whole = int(wheelCarry);
                wheelCarry -= whole;
                bar->setValue(bar->value() + whole);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

// Sets the target and starting point of a vertical glide without moving the bar itself. Positive
// units scroll up; one notch of 120 makes 150 pixels.
void MainWindow::startSmoothScroll(int units)
{
    const int pixels = int(std::lround(units / 120.0 * 150.0));
    QScrollBar* bar = timelineVerticalBar();
    if (pixels == 0 || !bar)
        return;
    // During a glide, new notches add to its target and not to the present position. Two quick
    // notches down from 400 aim at 550 and then 700.
    const int base = smoothScrollActive ? smoothScrollTarget : bar->value();
    smoothScrollTarget = std::clamp(base - pixels, bar->minimum(), bar->maximum());
    // A bar already at its end would have no distance to cover, so no glide starts. A running one
    // keeps its clock and start position.
    if (!smoothScrollActive && smoothScrollTarget != bar->value()) {
        smoothScrollPos = bar->value();
        smoothScrollClock.restart();
        smoothScrollActive = true;
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e)
{
    if (acceptsDrop(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* e)
{
    if (acceptsDrop(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void MainWindow::dropEvent(QDropEvent* e)
{
    const QStringList packages = packageFilesIn(e->mimeData());
    const QStringList plugins = pluginFilesOf(e->mimeData());
    // Packages and plug-ins win over a project: if a drop holds both, the project file is ignored.
    if (!packages.isEmpty() || !plugins.isEmpty()) {
        e->acceptProposedAction();
        // The work waits for the event loop so that the drop can finish first. The lists are
        // copied into the lambda because the mime data belongs to the drag and may be gone by
        // then.
        QTimer::singleShot(0, this, [this, packages, plugins] {
            if (installDropped) {
                installDropped(packages, plugins);
                return;
            }
            handOverDroppedPackages(packages);
            if (!plugins.isEmpty())
                addDroppedPlugins(plugins);
        });
        return;
    }
    const QString project = projectFileFromMime(e->mimeData());
    if (!project.isEmpty()) {
        e->acceptProposedAction();
        QTimer::singleShot(0, this, [this, project] {
            // If the user cancels the save question, the present project stays open and the
            // dropped one is not loaded.
            if (maybeSaveChanges())
                loadProjectFromFile(project);
        });
        return;
    }
    e->ignore();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (toastLabel && toastLabel->isVisible())
        placeToast();
    // Keeps the overlay centred: a 300 pixel overlay in a 1000 pixel window sits at x = 350.
    if (loadingOverlay && loadingOverlay->isVisible())
        loadingOverlay->move((width() - loadingOverlay->width()) / 2, (height() - loadingOverlay->height()) / 2);
    if (isMaximized())
        scheduleMaxFitCheck(80);
}

void MainWindow::keyPressEvent(QKeyEvent* e)
{
    // While a project loads, keys are accepted without effect, so they neither act on the
    // half-loaded project nor travel on to a parent.
    if (loadingProject) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // A close made for an install skips all the questions below.
    if (!closingForInstall) {
        const bool clean = !dirty && (!undoStack || undoStack->isClean());
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        // The plain quit question is asked only when nothing is unsaved, since maybeSaveChanges
        // has its own question for the other case. The setting is off by default.
        if (clean && settings.value(QStringLiteral("general/confirmQuit"), false).toBool()) {
            const int answer = askQuestion
                ? askQuestion(QStringLiteral("Quit Morvellan"), QStringLiteral("Quit Morvellan?"))
                : QMessageBox::question(this, QStringLiteral("Quit Morvellan"), QStringLiteral("Quit Morvellan?"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                e->ignore();
                return;
            }
        }
        // The media question comes second and only if the first was not cancelled. Either refusal
        // keeps the window open.
        if (!maybeSaveChanges() || !resolveUnsavedMedia(this)) {
            e->ignore();
            return;
        }
    }
    // Reached only when the close is certain; a cancelled close must keep the session folder.
    if (sessionRecord)
        dropSessionTempFolder();
    e->accept();
}

void MainWindow::dropSessionTempFolder()
{
    if (!sessionRecord || sessionRecord->folder().isEmpty())
        return;
    sessionRecord->drop();
}

// The order matters: undo steps and clocks go first, then the connections, then the threads, and
// last the session folder. The trace calls mark how far the shutdown came.
MainWindow::~MainWindow()
{
    // Nothing may escape: each step stands alone.
    try {
        if (undoStack) {
            // Clearing the stack emits signals, which would otherwise reach slots of a window that
            // is being taken down.
            undoStack->blockSignals(true);
            QObject::disconnect(undoStack, nullptr, nullptr, nullptr);
            // Steps go before the views and the engine they reach.
            undoStack->clear();
        }
        trace(QStringLiteral("undo stack"));
        if (vblankClock) {
            vblankClock->stop();
            vblankClock.reset();
        }
        trace(QStringLiteral("vblank clock"));
        // Setting an invalid QVariant removes the dynamic property from the application.
        qApp->setProperty("mvpHostFramePulse", QVariant());
        trace(QStringLiteral("frame pulse"));
        // Clears the shared pointer only if it names this window, so another window registered
        // since then keeps its place.
        if (instanceSlot() == this)
            instanceSlot() = nullptr;
        trace(QStringLiteral("window pointer"));
        shuttingDown = true;
        // The selection hooks must not reach a window whose members are gone.
        if (trackHeaderList)
            QObject::disconnect(trackHeaderList, nullptr, this, nullptr);
        if (timeline && timeline->scene())
            QObject::disconnect(timeline->scene(), nullptr, this, nullptr);
        trace(QStringLiteral("shutting down"));
        ControlSurface::instance().lightsOff();
        // The threads must be joined before the members go: destroying a std::thread that is still
        // joinable ends the program.
        for (std::thread& loader : audioLoaders)
            joinIfJoinable(loader);
        audioLoaders.clear();
        joinIfJoinable(projectStateThread);
        // Raised before the join, which blocks until the stem thread has returned.
        stemCancel = true;
        joinIfJoinable(stemThread);
        joinIfJoinable(videoThread);
        // Audition decodes post to the window's thread; let running ones end first.
        browsernav::AuditionBar::waitForDecodes(2000);
        trace(QStringLiteral("workers"));
        if (startsDevices) {
            midiio::closeInputs();
            midiio::closeOutput();
        }
        trace(QStringLiteral("midi"));
        // The docked editor goes with the window's children; its clean-up must not run then.
        if (dockedEditor)
            QObject::disconnect(dockedEditor, nullptr, this, nullptr);
        // Comes after the joins, so none of those threads can still be using the folder.
        dropSessionTempFolder();
    } catch (...) {
    }
}
