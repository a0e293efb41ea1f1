#pragma once
// The clip editor's notes view: the notes the pitch analysis found in a clip,
// as blobs on semitone rows drawn at the pitch they will play at, with the
// sung pitch curve inside and a dashed outline where they were sung. The
// user selects notes, moves them by semitones or cents, steadies them, tunes
// them to the song key, puts them back as sung and hears each note as it
// changes.
//
// The view edits nothing: every change becomes a new list of pitch edits
// handed to `editsChanged` with an undo text. It follows the waveform
// canvas's time axis. The analysis runs on the render service's pool and
// comes back on the GUI thread; an answer for other samples, or for a view
// that is gone, is dropped. GUI thread only.

#include "model/ClipEdits.h"
#include "model/MeterMap.h"
#include "model/TempoMap.h"
#include "model/edits/PitchEdits.h"
#include "ui/editors/cliprender/PitchAnalysis.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class ClipWaveformCanvas;
class QPainter;
struct ControlRow;

class ClipPitchView : public QWidget
{
    Q_OBJECT
public:
    struct Source {
        pitchedit::Samples audio;        // the clip's source, interleaved 16-bit
        float gain = 1.0f;
        int channels = 1;
        int sampleRate = 44100;
        QColor colour;
        double windowStart = 0.0;        // the part of the source the clip plays
        double windowEnd = 0.0;
        std::function<double(double)> timeMap; // source seconds to canvas seconds; empty: minus windowStart
        QList<pitchedit::Edit> edits;
        struct Grid {
            bool on = false;
            double clipStart = 0.0;      // the clip's start on the timeline, seconds
            TempoMap tempo { 120.0 };
            MeterMap metre;
        } grid;

        /** Source to clip time through the clip's warp points (clip s, source s) when synced,
            else (t - windowStart) x stretch. */
        void setTimeMap(bool synced, const std::vector<std::pair<double, double>>& warpPoints, double windowStart,
                        double stretch);
    };
    enum DragMode { NoDrag = 0, MoveDrag = 1, SteadyDrag = 2, SliderDrag = 3 };

    explicit ClipPitchView(ClipWaveformCanvas* canvas, QWidget* parent = nullptr);
    ~ClipPitchView() override;

    std::function<void(const QList<pitchedit::Edit>& edits, const QString& undoText)> editsChanged;
    std::function<void()> selectionChanged;
    std::function<void()> analysisReady;

    void setSource(const Source& source);
    /** Takes an analysis answer when it is for the latest request. */
    void takeAnalysis(std::uint64_t request, std::shared_ptr<const pitchedit::Analysis> result);
    void setPlayheadSeconds(double t);

    // Geometry.
    bool isTall() const { return height() >= 220; }
    double plotBottom() const;
    double rowHeight() const;
    double pitchToY(double pitch) const;
    double timeToX(double canvasSeconds) const;
    double mapTime(double sourceSeconds) const;
    QPointF blobCenter(int note) const;
    QPointF notePoint(int note) const;
    int blobAt(const QPointF& point) const;
    QRectF pitchScrollTrack() const;
    QRectF pitchScrollThumb() const;
    /** 0 outside, 1 thumb body, 2 its top edge, 3 its bottom edge, 4 the track. */
    int pitchScrollHit(const QPointF& point) const;
    QPainterPath noteOutline(int note, double pitch) const;

    // Notes, edits and selection.
    pitchedit::NoteEdit displayedEdit(int note) const;
    double displayedPitch(int note) const;
    int selectedCount() const;
    std::vector<int> selectedIndices() const;
    std::vector<int> targetIndices() const;
    int activeIndex() const;
    bool isSelected(int note) const;
    std::set<double> allNotesSelection() const;
    void setSelection(const std::set<double>& selection);
    void updateNoteKeys();
    double tuneAmount(bool* mixed = nullptr) const;
    static std::vector<ControlRow> gestureHelp();
    static QString editText(const QString& verb, int count);

    // Edits.
    void beginDrag(int mode, const std::vector<int>& indices, int pressed);
    void cancelDrag();
    void commitDrag(const QString& undoText);
    void applyNoteEdits(const std::vector<int>& indices, const std::vector<pitchedit::NoteEdit>& edits,
                        const QString& undoText);
    void putBackAsSung(const std::vector<int>& indices);
    void applyTuneValue(double v, bool commit);
    void rebuildNotes();
    void auditionNote(int note, const pitchedit::NoteEdit& edit);

    // Painting pieces.
    static QColor noteColour(const QColor& colour);
    void paintNote(QPainter& p, int note, bool highlighted, const pitchedit::NoteEdit& edit);
    void paintPitchCurve(QPainter& p, int note, const pitchedit::NoteEdit& edit, const QColor& colour);
    void paintBackground(QPainter& p);
    QString pillText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public:
    // State, public for the editor's probes and for tests.
    QPointer<ClipWaveformCanvas> canvas;
    Source source;
    std::shared_ptr<const pitchedit::Analysis> analysis;
    bool analysing = false;
    std::uint64_t analysisRequest = 0;
    int analysisResults = 0;
    std::vector<pitchedit::Note> notes;
    std::vector<pitchedit::NoteEdit> noteEdits;
    std::vector<float> peakEnvelope;
    int envelopeStep = 176;
    int lowRow = 52, highRow = 70;
    bool userZoomed = false;
    double lowestNotePitch = 55.0, highestNotePitch = 67.0;
    std::set<double> selection;
    int hoverIndex = -1, pressedIndex = -1;
    int dragMode = NoDrag;
    std::vector<int> dragIndices;
    std::vector<bool> inDrag;
    std::vector<pitchedit::NoteEdit> liveEdits;
    bool auditionOn = true;
    QElapsedTimer auditionTimer;
    pitchedit::NoteEdit lastAudition;
    int lastAuditionNote = -1;
    int auditionCount = 0;
    std::int64_t generation = 1;
    double playheadSeconds = -1.0;

    // Pointer state.
    int scrollDrag = 0;
    bool scrollHover = false;
    double scrollPressY = 0.0;
    double pixelsPerRow = 1.0;
    int scrollStartLow = 52, scrollStartHigh = 70;
    QPointF pressPos;
    bool dragMoved = false;
    bool dotHover = false;
    bool banding = false;
    QPointF bandStart, bandEnd;
    std::set<double> bandBase;
    int backgroundBuilds = 0;

private:
    const void* lastRebuildAudio = nullptr;
    QPixmap background;
    std::vector<double> backgroundKey;
    int songKeyListener = 0;
};

/** Hands an analysis to the view when it still exists and asked for it last; else drops it. */
void acceptAnalysis(QPointer<ClipPitchView> view, std::uint64_t request,
                    std::shared_ptr<const pitchedit::Analysis> result);
