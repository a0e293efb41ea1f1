// The stretch check of the headless runner: every listed plug-in is loaded,
// its editor shown and fitted, and then stretched with the input a user would
// give (the zoom, drags of the grip, a double-click on it, a drag of the
// plug-in's own corner, clicks at chosen points), measured around each step.
// It records values only; stretch_check.json holds them.
// The meters' header before any of Qt's (a member of it is named like Qt's `slots`).
#include "engine/meters/Meters.h"

#include "ui/plugins/controller/PluginController.h"

#include "engine/mixer/ChannelRouting.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/StretchGrip.h"
#include "ui/plugins/StretchPictures.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/plugins/StretchStatistics.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using pluginui::StretchCheckRun;

// Lists the ids of the loaded instances, so that loadForCheck can tell a new one by comparing two
// lists.
QSet<int> liveInstanceIds()
{
    int room = 256;
    for (;;) {
        std::vector<std::int32_t> ids(room);
        std::vector<char> names(std::size_t(room) * 128);
        const int count = engine::listPluginInstances(ids.data(), names.data(), 128, room);
        // A full buffer may have cut the list short, so exactly 256 entries lead to another round
        // with room for 512. Doubling ends at 65536 whatever the count, and a negative count is
        // clamped to an empty set.
        if (count < room || room > 65535)
            return QSet<int>(ids.begin(), ids.begin() + std::clamp(count, 0, room));
        room *= 2;
    }
}

/** "p%1_" and the complete base name of the entry's first line without spaces. */
QString picturePrefix(int n, const QString& entry)
{
    // An entry may hold more than one line, and the first one names the pictures: a second entry
    // "My Synth.vst3" gives "p2_MySynth".
    const QString first = entry.section(QLatin1Char('\n'), 0, 0);
    QString base = QFileInfo(first).completeBaseName();
    base.remove(QLatin1Char(' '));
    return QStringLiteral("p%1_").arg(n) + base;
}

// Finds the button by its exact visible text, so the callers' strings must match the card's
// labels. False means that there was no card or no such button, and the report records it.
bool pressCardButton(PluginContainerWindow* w, const QString& text, const StretchCheckRun& run)
{
    QWidget* card = w ? w->offerCard() : nullptr;
    if (!card)
        return false;
    for (QPushButton* b : card->findChildren<QPushButton*>())
        if (b->text() == text) {
            // The click may close the card and delete its buttons, so the search ends here and the
            // list is not touched again.
            b->click();
            run.pause(900);
            return true;
        }
    return false;
}

// Delivers the event straight to the grip through Qt, and returns once it is handled. The system
// cursor does not move, and a window on top makes no difference, unlike with the synthetic mouse
// used elsewhere.
void sendGripMouseEvent(QWidget* grip, QEvent::Type type, QPoint local, Qt::MouseButton button,
                        Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(grip->mapToGlobal(local)), button, buttons, Qt::NoModifier,
                  QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(grip, &e);
}

// Drags the grip 48 pixels right and 32 down in eight moves, then waits for the window to settle.
// The callers use it while stretching is off, to see whether the offer card appears.
void dragGripByEvents(PluginContainerWindow* w, const StretchCheckRun& run)
{
    // Handling an event or waiting may delete the grip, so it is held by a guarded pointer and
    // tested before each further event.
    QPointer<QWidget> grip = w ? w->stretchGrip() : nullptr;
    if (!grip)
        return;
    const QPoint centre = grip->rect().center();
    sendGripMouseEvent(grip, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 8 && grip; ++i) {
        // A move carries no button of its own, but the left one must be listed as held, or the
        // grip would see a hover instead of a drag.
        sendGripMouseEvent(grip, QEvent::MouseMove, centre + QPoint(6 * i, 4 * i), Qt::NoButton, Qt::LeftButton);
        run.pause(15);
    }
    if (grip)
        sendGripMouseEvent(grip, QEvent::MouseButtonRelease, centre + QPoint(48, 32), Qt::LeftButton, Qt::NoButton);
    run.pause(400);
}

// The centre of the grip in window coordinates. Without a visible grip both values are -1, and
// callers test x for that before they drag.
QPoint gripPoint(PluginContainerWindow* w)
{
    QWidget* grip = w->stretchGrip();
    if (!grip || !grip->isVisible())
        return {-1, -1};
    return grip->mapTo(w, grip->rect().center());
}

QString pointText(const QPoint& p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

/** The inset of MORVELLAN_STRETCH_OWN_INSET ("x,y"), 3 x 3 otherwise. */
QPoint ownInset()
{
    // A value of "12,8" means 12 pixels left of the corner and 8 above it. A part that is no
    // number reads as 0, and anything but two parts falls back to 3 x 3.
    const QStringList parts = qEnvironmentVariable("MORVELLAN_STRETCH_OWN_INSET").split(QLatin1Char(','));
    if (!qEnvironmentVariableIsSet("MORVELLAN_STRETCH_OWN_INSET") || parts.size() != 2)
        return {3, 3};
    return {parts[0].trimmed().toInt(), parts[1].trimmed().toInt()};
}

// Drags the plug-in's own corner 120 pixels left and 80 up, at a point set by ownInset, and
// records the state afterwards. The drag is made whether or not the plug-in has such a corner, so
// the recorded state has to tell whether it reacted.
QJsonObject ownCornerStep(StretchCheckRun& run, PluginContainerWindow* w, std::int32_t id, const QString& prefix,
                          const QString& mid, const QString& shot)
{
    const QRect area = w->editorArea();
    const QPoint inset = ownInset();
    // QRect gives the last pixel inside as its right and bottom, so 1 is added to reach the edge:
    // an area from 0 to 799 with an inset of 3 starts the drag at 797.
    const QPoint from(area.right() + 1 - inset.x(), area.bottom() + 1 - inset.y());
    QJsonObject step{{QStringLiteral("step"), QStringLiteral("its own corner dragged smaller")},
                     {QStringLiteral("from"), pointText(from)}};
    step.insert(QStringLiteral("midShot"), pluginui::timedDrag(run, w, from, QPoint(-120, -80), 24, prefix + mid));
    // The run holds the timing of its latest drag, so it must be copied before another drag
    // replaces it.
    step.insert(QStringLiteral("timing"), run.timing);
    step.insert(QStringLiteral("after"), pluginui::windowState(w, id));
    step.insert(QStringLiteral("shot"), pluginui::takeShot(run, w, prefix + shot));
    return step;
}

// Steps for an editor shown as a picture: a larger scale, a drag of the grip, a double-click on it
// and a drag of the plug-in's own corner. Each step starts from the state the one before it left,
// so their order is part of the check.
QJsonArray pictureSteps(StretchCheckRun& run, PluginContainerWindow* w, std::int32_t id, const QString& prefix)
{
    QJsonArray steps;
    // Measured before the scale changes, as the value to compare the enlarged picture with.
    const double at100 = pluginui::drawingChangedPct(run, w, id);
    double chosen = 1.5;
    const QSize natural = w->tabEditorSize(id);
    const QSize room = w->maxEditorSize();
    // Tries 1.5, then 1.25, and settles for 1.0 if neither fits. An editor of 1000x700 in a room
    // of 1300x900 is too wide at 1500 but fits at 1250x875. The step keeps its 150% label in any
    // case, so the scale really used is recorded beside it. With no known room, 1.5 stands.
    for (; chosen > 1.1; chosen -= 0.25) {
        if (!room.isValid())
            break;
        if (std::lround(natural.width() * chosen) <= room.width() && std::lround(natural.height() * chosen) <= room.height())
            break;
    }
    w->setEditorScale(chosen);
    // The short wait catches the window soon after the change; the longer one below lets it settle
    // before the state is recorded.
    run.pause(120);
    QJsonObject menu{{QStringLiteral("step"), QStringLiteral("menu 150%")}, {QStringLiteral("chosen"), chosen}};
    menu.insert(QStringLiteral("midShot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_1_menu150_mid")));
    run.pause(900);
    menu.insert(QStringLiteral("after"), pluginui::windowState(w, id));
    menu.insert(QStringLiteral("shot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_1_menu150")));
    menu.insert(QStringLiteral("hits"), pluginui::probeHits(w, id));
    menu.insert(QStringLiteral("drawingChangedPctAt100"), at100);
    menu.insert(QStringLiteral("drawingChangedPctAt150"), pluginui::drawingChangedPct(run, w, id));
    menu.insert(QStringLiteral("clicks"), pluginui::runScriptedClicks(run, w, id, prefix + QStringLiteral("_1_click")));
    steps.append(menu);

    // Looked up after the scaling, because the grip has moved with the window's corner.
    const QPoint grip = gripPoint(w);
    QJsonObject smaller{{QStringLiteral("step"), QStringLiteral("corner drag smaller")},
                        {QStringLiteral("grip"), pointText(grip)}};
    if (grip.x() >= 0) {
        // The drag is a sixth of the shown area in each direction: 1200x900 gives 200 left and 150
        // up, so the step suits small and large editors alike.
        const QRect area = w->editorArea();
        smaller.insert(QStringLiteral("midShot"),
                       pluginui::timedDrag(run, w, grip, QPoint(area.width() / -6, area.height() / -6), 24,
                                           prefix + QStringLiteral("_2_drag_mid")));
        smaller.insert(QStringLiteral("timing"), run.timing);
        smaller.insert(QStringLiteral("after"), pluginui::windowState(w, id));
        smaller.insert(QStringLiteral("shot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_2_drag")));
        smaller.insert(QStringLiteral("hits"), pluginui::probeHits(w, id));
        smaller.insert(QStringLiteral("drawingChangedPct"), pluginui::drawingChangedPct(run, w, id));
    }
    steps.append(smaller);

    // The drag has moved the grip again, so its old position cannot be reused.
    const QPoint again = gripPoint(w);
    if (again.x() >= 0) {
        // A native double-click: the grip goes back to the editor's own size.
        pluginui::sendSyntheticMouse(w, again.x(), again.y(), 1);
        run.pause(40);
        // In these calls 1 moves, 0 presses and 2 releases. The two presses are about 120 ms
        // apart, close enough to be taken for a double-click under the usual system settings.
        pluginui::sendSyntheticMouse(w, again.x(), again.y(), 0);
        run.pause(80);
        pluginui::sendSyntheticMouse(w, again.x(), again.y(), 2);
        run.pause(40);
        pluginui::sendSyntheticMouse(w, again.x(), again.y(), 0);
        run.pause(40);
        pluginui::sendSyntheticMouse(w, again.x(), again.y(), 2);
        run.pause(1200);
    }
    // This step is recorded even when there was no grip to click, in which case it shows the state
    // left by the step before.
    steps.append(QJsonObject{{QStringLiteral("step"), QStringLiteral("double-click corner (100%)")},
                             {QStringLiteral("after"), pluginui::windowState(w, id)},
                             {QStringLiteral("shot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_3_reset"))}});
    steps.append(ownCornerStep(run, w, id, prefix, QStringLiteral("_4_own_mid"), QStringLiteral("_4_own")));
    return steps;
}

// Steps for the other stretchable modes: the grip is dragged 140 pixels wider and 90 taller, then
// the plug-in's own corner is dragged back.
QJsonArray nativeSteps(StretchCheckRun& run, PluginContainerWindow* w, std::int32_t id, const QString& prefix)
{
    QJsonArray steps;
    const QPoint grip = gripPoint(w);
    QJsonObject bigger{{QStringLiteral("step"), QStringLiteral("Morvellan's corner dragged bigger")},
                       {QStringLiteral("grip"), pointText(grip)}};
    if (grip.x() >= 0) {
        bigger.insert(QStringLiteral("midShot"),
                      pluginui::timedDrag(run, w, grip, QPoint(140, 90), 24, prefix + QStringLiteral("_1_grip_mid")));
        bigger.insert(QStringLiteral("timing"), run.timing);
        bigger.insert(QStringLiteral("after"), pluginui::windowState(w, id));
        bigger.insert(QStringLiteral("shot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_1_grip")));
        const int i = w->tabIndexOf(id);
        // The picture checks apply if the drag has left the tab with a stage; without one there is
        // no picture to compare or to click through.
        if (i >= 0 && w->tabList()[i].stage) {
            bigger.insert(QStringLiteral("hits"), pluginui::probeHits(w, id));
            bigger.insert(QStringLiteral("drawingChangedPct"), pluginui::drawingChangedPct(run, w, id));
            bigger.insert(QStringLiteral("clicks"),
                          pluginui::runScriptedClicks(run, w, id, prefix + QStringLiteral("_1_click")));
        }
    }
    steps.append(bigger);
    steps.append(ownCornerStep(run, w, id, prefix, QStringLiteral("_2_own_mid"), QStringLiteral("_2_own")));
    return steps;
}

/** Waits for the new instance's window: it exists, its tab shows the editor and the stack has a page. */
PluginContainerWindow* waitForWindow(PluginController& c, std::int32_t id, const StretchCheckRun& run)
{
    // Looks every 50 ms for at least 15 seconds. When the time runs out it returns the last window
    // found, which may still be loading, or null if there was none.
    PluginContainerWindow* w = nullptr;
    for (int attempt = 0; attempt < 300; ++attempt) {
        w = c.containerWindowFor(id);
        if (w) {
            const int i = w->tabIndexOf(id);
            // A window that does not list the id in its tabs counts as showing it, so the wait
            // then depends on the page alone.
            const bool shows = i < 0 || (!w->tabList()[i].loading && !w->tabList()[i].placeholder);
            if (shows && w->pageStack() && w->pageStack()->currentWidget())
                return w;
        }
        run.pause(50);
    }
    return w;
}


/** What the master output held while listening. */
struct Listening
{
    // The highest level on either channel, including stretches too short to count as a window.
    float peak = 0.0f;
    // Counted stretches of listening: about 50 ms each in listenPeaks, one per step in
    // dragAndListen. The two must not be mixed in one sum.
    int windows = 0;
    // Those of the counted stretches whose level went above kHeard; divided by the number of
    // windows it gives the share of time with sound.
    int heard = 0;
};

// A peak must be above this level to count as sound; at or below it the output is taken as silent.
constexpr float kHeard = 0.002f;

// Polls the master level for the given time and adds the result to what the caller passes, so
// several calls can share one total. Callers also use it with a throwaway total, to let an earlier
// sound fade before the next press.
void listenPeaks(const StretchCheckRun& run, int ms, Listening& acc)
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer window;
    window.start();
    float windowMax = 0.0f;
    while (clock.elapsed() < ms) {
        run.pause(4);
        float l = 0.0f;
        float r = 0.0f;
        engine::takeMasterPeaks(&l, &r);
        windowMax = std::max({windowMax, l, r});
        acc.peak = std::max(acc.peak, windowMax);
        // A stretch is closed once 50 ms have passed, so 600 ms give at most 12. What remains at
        // the end is not counted, but its peak has already been added above.
        if (window.elapsed() >= 50) {
            ++acc.windows;
            if (windowMax > kHeard)
                ++acc.heard;
            windowMax = 0.0f;
            window.restart();
        }
    }
}

// Turns fractions of the editor's own size into window coordinates. For 800x600 at a scale of
// 1.25, the point 0.45, 0.5 lies 450 right and 375 down from the corner of the editor area. The
// scale is applied to resizable tabs and is 1 otherwise.
QPointF pluginPointToWindow(PluginContainerWindow* w, std::int32_t id, double fx, double fy)
{
    const QRect area = w->editorArea();
    const int i = w->tabIndexOf(id);
    const QSize size = i >= 0 ? w->tabList()[i].editorSize : QSize();
    const double s = i >= 0 && w->tabList()[i].wasResizable && w->tabList()[i].scale > 0 ? w->tabList()[i].scale : 1.0;
    return {area.left() + size.width() * fx * s, area.top() + size.height() * fy * s};
}

/** A press at a plug-in point, listened to for 400 ms; nothing when another window covers it. */
float pressAndListen(const StretchCheckRun& run, PluginContainerWindow* w, std::int32_t id, double fx, double fy,
                     bool& covered)
{
    const QPointF p = pluginPointToWindow(w, id, fx, fy);
    // Synthetic input goes to whatever is on top, so a covered point is not pressed. The flag is
    // set but not cleared, which lets a caller use one flag for several presses; the zero returned
    // must be read together with it.
    if (!pluginui::windowOnTopAt(w, p.x(), p.y())) {
        covered = true;
        return 0.0f;
    }
    pluginui::sendSyntheticMouse(w, p.x(), p.y(), 1);
    run.pause(60);
    pluginui::sendSyntheticMouse(w, p.x(), p.y(), 0);
    // Listening takes place while the button is held, because an instrument's note may end at the
    // release.
    Listening acc;
    listenPeaks(run, 400, acc);
    pluginui::sendSyntheticMouse(w, p.x(), p.y(), 2);
    run.pause(80);
    return acc.peak;
}

// Presses at one end of a row and moves to the other with the button held, listening at each point
// for about 25 ms. Only the starting point is checked for another window on top.
void dragAndListen(const StretchCheckRun& run, PluginContainerWindow* w, std::int32_t id, double fy, double from,
                   double to, int steps, Listening& acc, bool& covered)
{
    const QPointF start = pluginPointToWindow(w, id, from, fy);
    if (!pluginui::windowOnTopAt(w, start.x(), start.y())) {
        covered = true;
        return;
    }
    pluginui::sendSyntheticMouse(w, start.x(), start.y(), 1);
    run.pause(60);
    pluginui::sendSyntheticMouse(w, start.x(), start.y(), 0);
    for (int i = 1; i <= steps; ++i) {
        // The point is worked out afresh at each step, so it follows the window if its size or
        // scale changes. From 0.2 to 0.8 in 30 steps, step 15 lies at 0.5.
        const QPointF p = pluginPointToWindow(w, id, from + (to - from) * i / steps, fy);
        pluginui::sendSyntheticMouse(w, p.x(), p.y(), 1);
        QElapsedTimer clock;
        clock.start();
        float level = 0.0f;
        while (clock.elapsed() < 25) {
            run.pause(4);
            float l = 0.0f;
            float r = 0.0f;
            engine::takeMasterPeaks(&l, &r);
            level = std::max({level, l, r});
        }
        acc.peak = std::max(acc.peak, level);
        // One count per step, so 30 steps of which 27 sounded give 90 percent.
        ++acc.windows;
        if (level > kHeard)
            ++acc.heard;
    }
    const QPointF end = pluginPointToWindow(w, id, to, fy);
    pluginui::sendSyntheticMouse(w, end.x(), end.y(), 2);
    run.pause(80);
}

QString fractionText(double x, double y)
{
    return QStringLiteral("%1,%2").arg(x).arg(y);
}

/** The new instance of an entry: loaded, its id found within 90 s, its window waited for. */
PluginContainerWindow* loadForCheck(PluginController& c, const QString& entry, const StretchCheckRun& run,
                                    std::int32_t& id)
{
    // The ids must be taken before loading, since the new instance is known only by not being in
    // this set.
    const QSet<int> before = liveInstanceIds();
    c.loadPlugin(entry, -1, QString());
    id = -1;
    QElapsedTimer clock;
    clock.start();
    while (id < 0 && clock.elapsed() < 90000) {
        // The pause hands control back to the runner, so that a load which goes on in the
        // background can finish while this loop waits.
        run.pause(20);
        for (int live : liveInstanceIds())
            if (!before.contains(live)) {
                id = live;
                break;
            }
    }
    // Ids start at 1 here, so both the -1 left by a timeout and a 0 give no window.
    return id >= 1 ? waitForWindow(c, id, run) : nullptr;
}

// Loads one entry and shows its window on the entry's tab; records "no window" and gives null when there is none.
PluginContainerWindow* showForCheck(PluginController& c, const QString& entry, const StretchCheckRun& run,
                                    bool topmost, QJsonObject& record, QJsonArray& plugins, std::int32_t& id)
{
    PluginContainerWindow* w = loadForCheck(c, entry, run, id);
    record.insert(QStringLiteral("id"), id);
    if (w) {
        // The window may close during the long pause. The guard is then null, and the entry is
        // recorded like one that had no window.
        const QPointer<PluginContainerWindow> guard(w);
        if (w->tabBar() && w->tabIndexOf(id) >= 0)
            w->tabBar()->setCurrentIndex(w->tabIndexOf(id));
        w->show();
        w->raise();
        if (topmost)
            pluginui::setWindowTopmost(w, true);
        run.pause(2500);
        w = guard;
    }
    if (!w) {
        record.insert(QStringLiteral("error"), QStringLiteral("no window"));
        // A failed entry is added to the report here, so the callers must skip it and not append
        // it again.
        plugins.append(record);
    }
    return w;
}

} // namespace

// Works through the entries one at a time: load, fit, run the steps that suit the editor's mode,
// close. It records measurements without judging them, and a failed entry does not stop the rest.
QJsonObject PluginController::runStretchCheck(const QString& folder, const QStringList& entries,
                                              const std::function<void(int)>& wait)
{
    QDir().mkpath(folder);
    StretchCheckRun run;
    run.folder = folder;
    run.wait = wait;
    const bool wasOn = pluginui::stretchExperimentEnabled();
    const bool offerCheck = qEnvironmentVariableIsSet("MORVELLAN_RESIZE_OFFER_CHECK");
    // The offer check needs stretching off at the start, as the card it tests offers to turn it
    // on; the ordinary check needs it on.
    pluginui::setStretchExperiment(!offerCheck);
    QJsonObject report{{QStringLiteral("supported"), pluginui::dwmThumbnailsAvailable()}};
    static const bool noShots = qEnvironmentVariableIsSet("MORVELLAN_STRETCH_NO_SHOTS");
    run.noShots = noShots;
    QJsonArray plugins;
    int n = 0;
    for (const QString& entry : entries) {
        ++n;
        QJsonObject record{{QStringLiteral("path"), entry}};
        const QString prefix = picturePrefix(n, entry);
        std::int32_t id = -1;
        PluginContainerWindow* w = showForCheck(*this, entry, run, false, record, plugins, id);
        if (!w)
            continue;
        const QPointer<PluginContainerWindow> guard(w);
        fitEditorWindow(id);
        run.pause(800);
        if (offerCheck) {
            // Turned off again for each entry, because the card pressed for the entry before may
            // have switched it on.
            pluginui::setStretchExperiment(false);
            run.pause(800);
            QJsonObject offer{{QStringLiteral("off"), pluginui::windowState(w, id)},
                              {QStringLiteral("cornerShown"), w->stretchGrip() && w->stretchGrip()->isVisible()},
                              {QStringLiteral("offShot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_offer_0_off"))}};
            // A card that is there before any drag takes the path of "Fit to Screen". Its picture
            // is taken before the press, which may remove it. This entry then ends without the
            // stretch steps.
            if (w->offerCard()) {
                w->offerCard()->grab().save(QDir(folder).filePath(prefix + QStringLiteral("_offer_fit_card.png")));
                offer.insert(QStringLiteral("fitPressed"), pressCardButton(w, QStringLiteral("Fit to Screen"), run));
                run.pause(1200);
                offer.insert(QStringLiteral("onAfterFit"), pluginui::stretchExperimentEnabled());
                offer.insert(QStringLiteral("fitted"), pluginui::windowState(w, id));
                offer.insert(QStringLiteral("fitShot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_offer_fit")));
                record.insert(QStringLiteral("offer"), offer);
                plugins.append(record);
                w->closeTabAt(w->tabIndexOf(id));
                run.pause(600);
                continue;
            }
            // With no card yet, a drag of the grip is made to bring up the offer. It is declined
            // first, then asked for again by a second drag and accepted, so the record shows that
            // declining does not prevent a later offer.
            dragGripByEvents(w, run);
            offer.insert(QStringLiteral("offered"), w->offerCard() != nullptr);
            if (w->offerCard())
                w->offerCard()->grab().save(QDir(folder).filePath(prefix + QStringLiteral("_offer_1_card.png")));
            offer.insert(QStringLiteral("notNowPressed"), pressCardButton(w, QStringLiteral("Not Now"), run));
            // True if the switch is still off and the card has gone as well.
            offer.insert(QStringLiteral("offAfterNotNow"), !pluginui::stretchExperimentEnabled() && !w->offerCard());
            dragGripByEvents(w, run);
            offer.insert(QStringLiteral("offeredAgain"), w->offerCard() != nullptr);
            offer.insert(QStringLiteral("turnOnPressed"), pressCardButton(w, QStringLiteral("Turn It On"), run));
            offer.insert(QStringLiteral("onAfterTurnOn"), pluginui::stretchExperimentEnabled());
            offer.insert(QStringLiteral("on"), pluginui::windowState(w, id));
            offer.insert(QStringLiteral("onShot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_offer_2_on")));
            record.insert(QStringLiteral("offer"), offer);
        }
        record.insert(QStringLiteral("opened"), pluginui::windowState(w, id));
        record.insert(QStringLiteral("openedShot"), pluginui::takeShot(run, w, prefix + QStringLiteral("_0_open")));
        // The mode is read after the fit and the offer, either of which may change it. A mode of
        // "none" gets no steps, so its list stays empty.
        const QString mode = w->stretchModeName(id);
        QJsonArray steps;
        if (mode == QLatin1String("picture")) {
            steps = pictureSteps(run, w, id, prefix);
        } else if (mode != QLatin1String("none")) {
            record.insert(QStringLiteral("clicks"),
                          pluginui::runScriptedClicks(run, w, id, prefix + QStringLiteral("_0_click")));
            steps = nativeSteps(run, w, id, prefix);
        }
        record.insert(QStringLiteral("steps"), steps);
        plugins.append(record);
        // The steps may have closed the window or moved the tab, so the guard is tested and the
        // index looked up again.
        if (guard && guard->tabIndexOf(id) >= 0)
            guard->closeTabAt(guard->tabIndexOf(id));
        run.pause(600);
    }
    if (!wasOn)
        pluginui::setStretchExperiment(false);
    report.insert(QStringLiteral("plugins"), plugins);
    QFile file(QDir(folder).filePath(QStringLiteral("stretch_check.json")));
    // If the file cannot be opened, the report is still returned to the caller.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    return report;
}

// Checks that an instrument still reacts to the mouse when its editor is scaled. It first searches
// for a place that sounds when pressed, then presses and drags there at three scales and records
// how much was heard.
QJsonObject PluginController::runStretchPlayCheck(const QString& folder, const QStringList& entries,
                                                  const std::function<void(int)>& wait)
{
    QDir().mkpath(folder);
    StretchCheckRun run;
    run.folder = folder;
    run.wait = wait;
    const bool switchOff = !pluginui::stretchExperimentEnabled();
    if (switchOff)
        pluginui::setStretchExperiment(true);
    QJsonArray plugins;
    int n = 0;
    for (const QString& entry : entries) {
        ++n;
        QJsonObject record{{QStringLiteral("path"), entry}};
        QString prefix = QStringLiteral("p%1_").arg(n) + QFileInfo(entry).completeBaseName();
        prefix.remove(QLatin1Char(' '));
        std::int32_t id = -1;
        // The window is kept on top here, because the synthetic presses need it uncovered for the
        // whole check.
        PluginContainerWindow* w = showForCheck(*this, entry, run, true, record, plugins, id);
        if (!w)
            continue;
        const QPointer<PluginContainerWindow> guard(w);
        fitEditorWindow(id);
        run.pause(800);
        // Taken before any scale is set, as the base for working out whether a scale fits the
        // screen.
        const QSize natural = w->tabEditorSize(id);
        record.insert(QStringLiteral("mode"), w->stretchModeName(id));
        record.insert(QStringLiteral("natural"), QStringLiteral("%1x%2").arg(natural.width()).arg(natural.height()));
        // The level with nothing pressed; a plug-in that sounds by itself would otherwise look as
        // if each press had worked.
        Listening silence;
        listenPeaks(run, 600, silence);
        record.insert(QStringLiteral("silenceBefore"), double(silence.peak));

        QJsonArray search;
        bool covered = false;
        bool found = false;
        QPointF spot;
        // Rows near the bottom edge are tried first, with three places in each, up to 15 presses
        // in all. The first place above the threshold ends the search.
        for (double fy : {0.93, 0.88, 0.97, 0.82, 0.75}) {
            bool rowCovered = false;
            for (double fx : {0.45, 0.3, 0.6}) {
                // Lets the sound of the last press fade, so that its tail is not taken for an
                // answer to the next one.
                Listening ignored;
                listenPeaks(run, 250, ignored);
                const float peak = pressAndListen(run, w, id, fx, fy, rowCovered);
                search.append(QJsonObject{{QStringLiteral("at"), fractionText(fx, fy)},
                                          {QStringLiteral("peak"), double(peak)}});
                if (peak > kHeard) {
                    found = true;
                    spot = QPointF(fx, fy);
                    break;
                }
            }
            covered = covered || rowCovered;
            // A covered row ends the search too, since going on would say nothing about the
            // plug-in.
            if (found || rowCovered)
                break;
        }
        record.insert(QStringLiteral("search"), search);
        if (covered)
            record.insert(QStringLiteral("covered"), true);
        if (!found) {
            record.insert(QStringLiteral("result"), covered ? QStringLiteral("another window covered it")
                                                           : QStringLiteral("no place that sounds when pressed"));
            // Without a sounding place there is nothing to play, but a picture at 110% is still
            // taken to show how the editor looks when scaled.
            w->setEditorScale(1.1);
            run.pause(1500);
            const QString path = QDir(folder).filePath(prefix + QStringLiteral("_110.png"));
            // An empty path in the report means that the picture could not be saved.
            record.insert(QStringLiteral("shot110"), pluginui::rootWindowScreenGrab(w).save(path) ? path : QString());
            w->setEditorScale(1.0);
            run.pause(1200);
        } else {
            record.insert(QStringLiteral("spot"), fractionText(spot.x(), spot.y()));
            QJsonArray scales;
            QStringList parts;
            for (double scale : {1.0, 1.1, 1.25}) {
                QJsonObject rec{{QStringLiteral("scale"), scale}};
                const QString percent = QStringLiteral("%1%: ").arg(std::lround(scale * 100));
                const QSize room = w->maxEditorSize();
                // A natural size of 1600x900 in a room of 1920x1040 fits at 1.1 as 1760x990, but
                // not at 1.25 as 2000x1125. A scale of 1.0 is not tested against the room. Skipped
                // scales still appear in the report and the summary.
                if (scale > 1.0 && room.isValid()
                    && (std::lround(natural.width() * scale) > room.width()
                        || std::lround(natural.height() * scale) > room.height())) {
                    rec.insert(QStringLiteral("skipped"), QStringLiteral("does not fit the screen"));
                    scales.append(rec);
                    parts << percent + QStringLiteral("does not fit the screen");
                    continue;
                }
                w->setEditorScale(scale);
                run.pause(1500);
                rec.insert(QStringLiteral("mode"), w->stretchModeName(id));
                // The scale the window reports is recorded beside the one asked for, since the two
                // may differ.
                rec.insert(QStringLiteral("shownScale"), w->editorScale(id));
                const QString path =
                    QDir(folder).filePath(prefix + QStringLiteral("_%1.png").arg(std::lround(scale * 100)));
                if (pluginui::rootWindowScreenGrab(w).save(path))
                    rec.insert(QStringLiteral("shot"), path);
                QJsonArray rounds;
                QString part = percent;
                for (int round = 0; round < 3; ++round) {
                    Listening ignored;
                    listenPeaks(run, 300, ignored);
                    bool roundCovered = false;
                    const float pressPeak = pressAndListen(run, w, id, spot.x(), spot.y(), roundCovered);
                    listenPeaks(run, 300, ignored);
                    Listening drag;
                    // The second round drags to 1.08, which is past the right edge of the editor,
                    // so the button is released outside it; the other two stop at 0.8. The third
                    // round then shows whether the plug-in still answers afterwards.
                    dragAndListen(run, w, id, spot.y(), 0.2, round == 1 ? 1.08 : 0.8, 30, drag, roundCovered);
                    // A covered drag has no windows, so it is given as 0 percent instead of
                    // dividing by zero.
                    const double heardPct = drag.windows ? drag.heard * 100.0 / drag.windows : 0.0;
                    QJsonObject r{{QStringLiteral("pressPeak"), double(pressPeak)},
                                  {QStringLiteral("pressHeard"), pressPeak > kHeard},
                                  {QStringLiteral("dragPeak"), double(drag.peak)},
                                  {QStringLiteral("dragHeardPct"), heardPct}};
                    // Marks a silent round whose cause may be another window rather than the
                    // plug-in.
                    if (roundCovered)
                        r.insert(QStringLiteral("covered"), true);
                    rounds.append(r);
                    // The summary has one part per scale, such as "110%: [press yes, drag 90%]"
                    // with a bracket for each round.
                    part += QStringLiteral("[press %1, drag %2%] ")
                                .arg(pressPeak > kHeard ? QStringLiteral("yes") : QStringLiteral("NO"))
                                .arg(std::lround(heardPct));
                }
                rec.insert(QStringLiteral("rounds"), rounds);
                scales.append(rec);
                parts << part.trimmed();
            }
            record.insert(QStringLiteral("scales"), scales);
            record.insert(QStringLiteral("summary"), parts.join(QStringLiteral(" | ")));
            // Back to the editor's own size before unloading, so the check does not end on an
            // enlarged scale.
            w->setEditorScale(1.0);
            run.pause(1200);
        }
        // The window may have closed during the rounds, so the guard is used here instead of the
        // plain pointer.
        if (guard)
            pluginui::setWindowTopmost(guard, false);
        plugins.append(record);
        // The instance itself is unloaded, and the pause gives it time to go before the next entry
        // compares the lists of ids.
        unloadPlugin(id);
        run.pause(1400);
    }
    // The switch goes back off if it was off when the check began.
    if (switchOff)
        pluginui::setStretchExperiment(false);
    const QJsonObject report{{QStringLiteral("plugins"), plugins}};
    QFile file(QDir(folder).filePath(QStringLiteral("stretch_play_check.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    return report;
}
