#pragma once
// The step sequencer: a toolbar, a thin scroll bar, a bar ruler and a column
// of lane rows whose grids scroll sideways together. It holds the sample
// lanes and the sound lanes of the active pattern, shows one list, and
// reports every edit to the main window through its signals.

#include "ui/stepseq/StepLane.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QWidget>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QComboBox;
class QMimeData;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SeqBarRuler;
class SeqDropHint;
class SeqHScrollBar;
class SourceSegment;
class StepLaneRow;
class StepSequencerDock;

class StepSequencerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StepSequencerPanel(QWidget* parent = nullptr);
    ~StepSequencerPanel() override;

    // Lanes (what the main window hands in and reads back).
    void setSampleSources(const QList<QPair<QString, QString>>& pathsAndNames);
    void rebuildLanes(const QList<PatternStepLane>& patternLanes);
    void setStepCount(int steps);
    bool setSoundSources(const QList<InstrumentSound>& sounds, const QString& name, const QString& subtitle);
    void setSoundSteps(const QHash<int, QList<LaneStep>>& stepsByNote, const QSet<int>& mutedNotes,
                       const QSet<int>& soloedNotes);
    void useInstrumentSounds(bool on);
    QList<PatternStepLane> collectLanes() const;
    QList<SoundLaneState> soundLaneStates() const;
    void collectStepEvents(int stepCount, QList<StepEvent>& out) const;
    QList<StepHit> stepHitsAt(int step) const;
    bool detachTrack(int mixerChannel);
    QString samplePathForChannel(int mixerChannel) const;
    void setPlayingStep(int step);
    std::uint64_t currentStepGesture() const { return stepGestureCounter(); }

    // Widget side.
    void fillPatternCombo(const QList<QPair<QString, QString>>& idsAndNames, const QString& currentId);
    void refreshThemeIcons();
    void setCompact(bool on);
    bool scrollBy(double dxPx, double dyPx, bool precise);
    void setScrollX(double x);
    void syncScrollRange();
    bool wheelScroll(QWheelEvent* event);
    void updateDropHint();
    void placeDropHint();
    void styleModeButtons();
    void setDockButtonFloating(bool floating);
    void setEditMode(int mode);

    // Lane operations.
    bool runBulkEdit(const QString& actionName, const std::function<bool()>& edit);
    void randomizeAllLanes(float density);
    bool generateBeat(float density);
    /** Seeds of the next beat; empty: fresh ones. Tests set it. */
    std::function<std::uint32_t()> seedSource;

    /** The lane of that key in the current lists: a sound key, else a sample path. */
    InstrumentLane* laneByKey(const QString& path, int soundKey) const;
    bool soundsShown() const { return soundsChosen && !soundLanes.isEmpty(); }
    const QList<InstrumentLane*>& shownLanes() const { return soundsShown() ? soundLanes : sampleLanes; }

    static QStringList droppedAudioPaths(const QMimeData* mime);

    QList<InstrumentLane*> sampleLanes;
    QList<InstrumentLane*> soundLanes;
    QList<StepLaneRow*> rows;
    bool soundsChosen = false;
    QString instrumentName, instrumentSubtitle;
    int gridSteps = 32;
    int lengthSteps = 16;
    int stepCountChoice = 0;
    int mode = Steps;
    bool compact = false;
    double scrollX = 0.0;
    int colourCounter = 0;
    qint64 lastManualScroll = 0;
    double wheelRemainder = 0.0;
    double pinchTotal = 0.0;
    bool dragging = false;

    QWidget* sourceSwitch = nullptr;
    SourceSegment* soundsSegment = nullptr;
    SourceSegment* samplesSegment = nullptr;
    QScrollArea* scrollArea = nullptr;
    QVBoxLayout* rowsLayout = nullptr;
    QButtonGroup* modeGroup = nullptr;
    QToolButton* popOutButton = nullptr;
    QComboBox* patternCombo = nullptr;
    SeqHScrollBar* hBar = nullptr;
    QWidget* scrollRowSpacer = nullptr;
    SeqBarRuler* ruler = nullptr;
    QWidget* rulerRow = nullptr;
    QWidget* rulerSpacer = nullptr;
    SeqDropHint* dropHint = nullptr;

signals:
    void detachRequested();
    void minimizeRequested();
    void laneEdited();
    void patternSelected(const QString& patternId);
    void samplesDropped(const QStringList& paths);
    void laneFxRequested(InstrumentLane* lane, QPoint anchorGlobal);
    void bulkEdited(const QString& actionName, const QList<PatternStepLane>& before,
                    const QList<PatternStepLane>& after);
    void noteLanesEdited(const QString& actionName);
    void noteLaneAudition(int note);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildToolbar(QVBoxLayout* layout);
    int contentSteps() const;
    void updateStepCounts();
    void rebuildRows();
    void connectRow(StepLaneRow* row);
    void refreshSourceSwitch();
    static bool resizeSteps(InstrumentLane* lane, int steps);
    void repaintRowsFromLanes();
    void retireLanes(const QList<InstrumentLane*>& lanes);
    void finishGesture();

    // A mouse gesture on a sample lane: its lanes before the press.
    bool gestureOpen = false;
    QList<PatternStepLane> gestureBefore;
};
