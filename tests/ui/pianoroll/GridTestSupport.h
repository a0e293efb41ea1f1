#pragma once
// A note grid over a recording stand-in for the piano-roll view: every call
// the grid makes is logged, and each notesEdited becomes one undo command
// holding the notes before and after, as the view records it.

#include "model/ArticulationMap.h"
#include "ui/pianoroll/PianoRollGridHost.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/theme/UiPrefs.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

namespace gridtest {

/** Panel animations on or off for one test, restored after. */
struct AnimationsSwitch
{
    explicit AnimationsSwitch(bool on) : saved(uiprefs::current().animatePanels) { uiprefs::current().animatePanels = on; }
    ~AnimationsSwitch() { uiprefs::current().animatePanels = saved; }
    bool saved;
};

struct FakeView : PianoRollGridHost
{
    QStringList calls;
    QList<int> laneRows;
    bool laneShown = false;
    bool hasMap = false;
    artic::Map map;
    int viewport = 0;

    const artic::Map* articulationMap() override { return hasMap ? &map : nullptr; }
    QList<int> stepLaneRows() override { return laneRows; }
    bool articulationLaneShown() override { return laneShown; }
    int viewportWidth() override { return viewport; }
    void onNotesChanged() override { calls << QStringLiteral("onNotesChanged"); }
    void setZoom(double p, double r) override { calls << QStringLiteral("setZoom %1 %2").arg(p).arg(r); }
    void auditionPitch(int o, int n, int v) override
    {
        calls << QStringLiteral("auditionPitch %1 %2 %3").arg(o).arg(n).arg(v);
    }
    void noteRollInteraction() override { calls << QStringLiteral("noteRollInteraction"); }
    void previewNote(int p, int v) override { calls << QStringLiteral("previewNote %1 %2").arg(p).arg(v); }
    void windowAuditionPitch(int p, int v) override
    {
        calls << QStringLiteral("windowAuditionPitch %1 %2").arg(p).arg(v);
    }
    void auditionStepLane(int l, int v) override { calls << QStringLiteral("auditionStepLane %1 %2").arg(l).arg(v); }
    void stopAuditionNotes() override { calls << QStringLiteral("stopAuditionNotes"); }
    void refreshZoomLimits() override { calls << QStringLiteral("refreshZoomLimits"); }
};

/** The notes before and after one grid edit; undo and redo hand them back. */
class GridEditCommand : public QUndoCommand
{
public:
    GridEditCommand(PianoRollGridWidget* grid, QList<NoteData> before, QList<NoteData> after, const QString& text)
        : QUndoCommand(text), m_grid(grid), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void undo() override { m_grid->replaceNotes(m_before); }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        m_grid->replaceNotes(m_after);
    }

private:
    PianoRollGridWidget* m_grid;
    QList<NoteData> m_before, m_after;
    bool m_first = true;
};

/** A grid with a fake view (or none), recording its edits on an undo stack. */
struct Fixture
{
    FakeView view;
    QUndoStack stack;
    QList<NoteData> baseline;
    QStringList edits;
    std::unique_ptr<QScrollArea> area;
    PianoRollGridWidget* grid = nullptr; // owned by the area
    qint64 nowMs = 1000000;

    /** The grid in a shown scroll area, by default tall enough for all 128 rows. */
    explicit Fixture(bool withView = true, QSize areaSize = QSize(1600, 2700))
    {
        area = std::make_unique<QScrollArea>();
        area->setFrameShape(QFrame::NoFrame);
        grid = new PianoRollGridWidget(withView ? &view : nullptr);
        grid->clockMs = [this] { return nowMs; };
        area->setWidget(grid);
        area->resize(areaSize);
        area->show();
        QObject::connect(grid, &PianoRollGridWidget::notesEdited, [this](const QString& text) {
            edits << text;
            stack.push(new GridEditCommand(grid, baseline, grid->notes(), text));
            baseline = grid->notes();
        });
    }
    ~Fixture() { QObject::disconnect(grid, nullptr, nullptr, nullptr); }
    void load(const QList<NoteData>& notes)
    {
        grid->setNotes(notes);
        baseline = grid->notes();
    }
    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < stack.count(); ++i)
            out << stack.text(i);
        return out;
    }
    void undo() { stack.undo(); }
    void redo() { stack.redo(); }
    /** Centre of a step and pitch in widget pixels. */
    QPoint at(double step, int pitch) const
    {
        return QPoint(int(step * grid->pixelsPerStep()), int((127 - pitch + 0.5) * grid->rowHeight()));
    }
};

inline NoteData note(int pitch, double start, double length = 1.0, int velocity = 100, int id = 0)
{
    NoteData n;
    n.note = pitch;
    n.startStep = start;
    n.lengthSteps = length;
    n.velocity = velocity;
    n.id = id;
    return n;
}

/** Starts and pitches, for comparing lists. */
inline QList<std::pair<double, int>> layout(const QList<NoteData>& notes)
{
    QList<std::pair<double, int>> out;
    for (const NoteData& n : notes)
        out.append({n.startStep, n.note});
    return out;
}

} // namespace gridtest
