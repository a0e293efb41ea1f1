/*
 * Drives a real editor panel with synthetic mouse events against a lane held in memory. The panel
 * reaches that lane through hooks: edits in progress overwrite the clip's points directly, while a
 * finished edit is pushed as an undo command that stores the points again. Tests then read the
 * points, the undo stack and the recorded calls from the fake. The hooks keep the fake's address,
 * so it must outlive the panel and stay in place. Mouse positions come from the panel's current
 * view, so they should be computed after any change of view.
 */
#pragma once
// An automation editor over one fake lane at 120 BPM in 4/4 (1 s = 2 beats =
// half a bar), its edits recorded on a real undo stack.

#include "ui/editors/automation/AutomationEditor.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

namespace autotest {

// Leaves the cubic control values at their defaults; a test that needs them sets y1 and y2
// afterwards.
inline Automation::Point pt(double t, double v, double c = 0.0, int s = 0)
{
    Automation::Point p;
    p.t = t;
    p.v = v;
    p.c = c;
    p.s = s;
    return p;
}

#ifdef MORVELLAN_ARTEFACTS_DIR
inline QString artefacts()
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
}
#endif

struct FakeLane {
    Automation::Lane lane;
    QUndoStack undo;
    // The armed lane's id, or 0 when none is armed.
    int armed = 0;
    int closed = 0;
    int opened = 0;
    QPoint pickerAt;
    QList<autoeditor::GhostClip> ghosts;

    // Holds the full point lists from before and after an edit, so undo needs no knowledge of what
    // the edit did. The raw owner pointer holds because the stack that owns the commands is itself
    // a member of the owner.
    struct PointsCommand : QUndoCommand {
        FakeLane* owner;
        int clip;
        QList<Automation::Point> before, after;
        bool first = true;
        PointsCommand(FakeLane* o, int c, QList<Automation::Point> b, QList<Automation::Point> a, const QString& text)
            : QUndoCommand(text), owner(o), clip(c), before(std::move(b)), after(std::move(a))
        {
        }
        void redo() override { owner->lane.clips[clip].points = after; }
        void undo() override { owner->lane.clips[clip].points = before; }
    };

    explicit FakeLane(int kind = 2, double min = 0.0, double max = 1.0)
    {
        lane.laneId = 5;
        lane.name = QStringLiteral("Cutoff");
        lane.target.kind = kind;
        lane.target.minimum = min;
        lane.target.maximum = max;
        // Given in the target's own units, not 0 to 1: limits of 0 and 1000 give 500.
        lane.target.defaultValue = min + (max - min) * 0.5;
        lane.color = QColor(0x4f, 0xb3, 0xff);
        Automation::Clip clip;
        clip.name = QStringLiteral("Cutoff");
        clip.startSeconds = 0.0;
        clip.durationSeconds = 4.0;
        lane.clips.append(clip);
    }

    QList<Automation::Point>& points(int clip = 0) { return lane.clips[clip].points; }

    autoeditor::Hooks hooks()
    {
        autoeditor::Hooks h;
        // Any other id gives null, so the panel finds just this one lane.
        h.laneById = [this](int id) -> const Automation::Lane* { return id == lane.laneId ? &lane : nullptr; };
        h.siblingLanes = [this](int) { return QList<int> { lane.laneId }; };
        h.ownerName = [](int) { return QStringLiteral("Synth"); };
        h.targetDetail = [](int) { return QStringLiteral("Morvellan Filter"); };
        h.laneColor = [this](int) { return lane.color; };
        h.setClipPoints = [this](int, int clip, const QList<Automation::Point>& p) { lane.clips[clip].points = p; };
        h.commitClipPoints = [this](int, int clip, const QList<Automation::Point>& b,
                                    const QList<Automation::Point>& a, const QString& text) {
            // The stack takes ownership and runs redo at once, so the push itself writes the new
            // points.
            undo.push(new PointsCommand(this, clip, b, a, text));
        };
        h.playheadSeconds = [] { return 0.0; };
        // Each pair of conversions must stay an exact inverse: 3 s is 6 beats or 1.5 bars, and
        // both lead back to 3 s.
        h.secondsToBeats = [](double s) { return s * 2.0; };
        h.beatsToSeconds = [](double b) { return b * 0.5; };
        h.secondsToBars = [](double s) { return s * 0.5; };
        h.barsToSeconds = [](double b) { return b * 2.0; };
        h.contentEndSeconds = [] { return 4.0; };
        h.ghostClips = [this](int) { return ghosts; };
        h.openLane = [this](int id) { opened = id; };
        h.openPicker = [this](int, const QPoint& at) { pickerAt = at; };
        h.canRecord = [](int) { return true; };
        h.recordingLane = [this] { return armed; };
        h.setRecordArmed = [this](int id, bool on) { armed = on ? id : 0; };
        h.closeEditor = [this] { ++closed; };
        return h;
    }
};

/** A shown editor of the fake lane, 1000 x 400, viewing 0 to 4 s. */
struct Editor {
    // Declared before the panel, so it is destroyed after it and the hooks never outlive their
    // data.
    FakeLane fake;
    std::unique_ptr<autoeditor::Panel> panel;

    explicit Editor(int kind = 2, double min = 0.0, double max = 1.0, QSize size = { 1000, 400 })
        : fake(kind, min, max)
    {
        panel = std::make_unique<autoeditor::Panel>(fake.hooks());
        panel->smooth = true;
        panel->snap = true;
        panel->resize(size);
        panel->setLane(fake.lane.laneId);
        panel->show();
        panel->setView(0.0, 4.0);
        render();
    }
    void render()
    {
        // Paints at once instead of waiting for the event loop.
        panel->repaint();
        QApplication::processEvents();
    }
    QPoint at(double t, double v) const
    {
        // Rounds to a whole pixel, so a value read back after a click can be off by up to half a
        // pixel.
        return QPointF(panel->timeToX(t), panel->valueToY(v)).toPoint();
    }
    // Qt separates the button that caused the event from those held after it: a press names both,
    // a move has no causing button and a release leaves none held.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held, Qt::KeyboardModifiers m)
    {
        QMouseEvent e(type, QPointF(p), panel->mapToGlobal(QPointF(p)), b, held, m);
        QApplication::sendEvent(panel.get(), &e);
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        send(QEvent::MouseButtonPress, p, b, b, m);
    }
    void move(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        send(QEvent::MouseMove, p, Qt::NoButton, b, m);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        send(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
    }
    void drag(QPoint from, QPoint to, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}, int steps = 8)
    {
        press(from, b, m);
        // Moves in equal parts, and the last one lands exactly on the target, since i equals steps
        // there.
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps, b, m);
        release(to, b, m);
    }
    /** Clicks the header region with this id; false when none is drawn. */
    bool clickHeader(int id, Qt::KeyboardModifiers m = {})
    {
        // Paints first, so the regions match the header as it now stands.
        render();
        for (const autoeditor::HitRegion& r : panel->hitRegions)
            if (r.id == id) {
                press(r.rect.center().toPoint(), Qt::LeftButton, m);
                release(r.rect.center().toPoint(), Qt::LeftButton, m);
                return true;
            }
        return false;
    }
};

} // namespace autotest
