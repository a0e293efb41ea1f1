#pragma once
// The audio clip editor of the main window's bottom pane: a header with the
// clip's name, facts and a hint, the waveform canvas or the notes view, and
// the wide control strip. The panel holds no edit logic: it routes every
// request of the canvas, the notes view and the strip to the strip's
// operations and redraws when told. It knows its clip by timeline id only,
// so a clip removed by an undo simply closes it. [[ gui_thread ]]

#include <QPointer>
#include <QString>
#include <QWidget>

class ClipEditControls;
class ClipEditorHost;
class ClipEditorScrollBar;
class ClipPitchView;
class ClipViewSwitch;
class ClipWaveformCanvas;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TimelineView;
class TuneSlider;

namespace morvellan {
struct ClipData;
}

/** The header's facts: "44.1 kHz  ·  Stereo  ·  1:15", and for a synced clip its bars and own tempo. */
QString clipInfoLine(const morvellan::ClipData& clip, const TimelineView* timeline);
/** The header title: the clip's name, else its file's name, else "Untitled Clip". */
QString clipTitle(const morvellan::ClipData& clip);

class ClipEditorPanel : public QWidget
{
    Q_OBJECT
public:
    ClipEditorPanel(TimelineView* timeline, ClipEditorHost* host, QWidget* parent = nullptr);

    QPointer<TimelineView> timeline;
    ClipEditorHost* host = nullptr; // not owned
    int clipId = 0;
    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    QLabel* hintLabel = nullptr;
    bool auditioning = false;
    QPushButton* wholeFileButton = nullptr;
    bool wholeFile = false;
    ClipEditControls* controls = nullptr;
    ClipWaveformCanvas* canvas = nullptr;
    ClipEditorScrollBar* scrollBar = nullptr;
    ClipPitchView* pitchView = nullptr;
    ClipViewSwitch* viewSwitch = nullptr;
    TuneSlider* tuneSlider = nullptr;
    QPushButton* keyButton = nullptr;
    QPushButton* copiesButton = nullptr;
    QPushButton* controlsButton = nullptr;
    QPushButton* closeButton = nullptr;
    QStackedWidget* stack = nullptr;
    QScrollArea* inspector = nullptr;
    QFrame* divider = nullptr;
    bool notesMode = false;

    /** The shown clip, found again through the timeline; null when gone. */
    morvellan::ClipData* currentClip() const;
    /** Shows a clip (null is ignored); a new clip starts the canvas fresh. */
    void setClip(morvellan::ClipData* clip);
    /** Finds the clip again and redraws, or closes when it is gone. */
    void refresh();
    void refreshCanvas();
    void updateHint();
    /** The song playhead inside the clip, hidden outside it and while the editor auditions. */
    void followSongPlayhead(double songSeconds, bool playing);
    /** Switches between waveform and notes as a click on the switch does. */
    void setNotesView(bool notes);
    void setWholeFile(bool on);
    /** The view switch's handler. */
    void setPitchMode(bool on);
    /** The clip's tempo from its audio (the clip menu's Detect Tempo). */
    void detectTempo();
    /** The canvas takes the clip's new length, its selection and view scaled along. */
    void applyLengthToCanvas(double seconds);

signals:
    void closeRequested();

private:
    void buildUi();
    void closeForMissingClip();
};
