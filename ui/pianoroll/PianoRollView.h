#pragma once
// The piano roll: a header of choosers and buttons, the pattern column, the
// keyboard with the lane panel under it, the ruler and seek row, the effects
// strip, and the note grid over the velocity and event lane. The main window
// builds it once and keeps it; the view calls back into the window through
// its PianoRollHost (none for a detached view: those calls are skipped) and
// fills its children's hooks with closures that hold only the view and re-read
// its state on each call.
// GUI thread only.

#include "ui/pianoroll/PianoRollGridHost.h"
#include "ui/pianoroll/InstrumentPickerList.h"
#include "model/StepLanes.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class PianoRollHost;
class PianoRollEffectsStrip;
class PianoRollEventLane;
class PianoRollKeyboardWidget;
class PianoRollPatternColumn;
class PianoRollRuler;
class PianoRollScrollExtendBar;
class QComboBox;
class QLabel;
class QMenu;
struct PluginDescriptor;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;
class RollCaptureButton;
class RollEditorButton;
class RollAudition;
class RollOptionsButton;
class TrackBox;
class TrackHeightBox;
namespace midifile {
struct Result;
}
class FnEventFilter;
class QEvent;
namespace scrollgesture { class WheelForwarder; }
namespace artic { struct Map; }
namespace morvellan { struct ClipData; }

class PianoRollView : public QWidget, public PianoRollGridHost
{
    Q_OBJECT
public:
    explicit PianoRollView(PianoRollHost* window = nullptr, QWidget* parent = nullptr);
    ~PianoRollView() override;

    // Callback slots the main window fills.
    void installMidiFxHooks(std::function<void()> applyMidiFx, std::function<bool()> hasActiveMidiFx);
    void installInstrumentCheck(std::function<bool(int)> isInstrumentLoaded);
    /** Stores the three hooks and rebuilds the articulation combo box at once. */
    void installArticulationHooks(std::function<const artic::Map*(int)> articulationMapFor,
                                  std::function<void()> openArticulationSetup, std::function<bool()> hasInstrument);
    /** Refills the articulation combo box from articulationMapFor. */
    void rebuildArticulationCombo();
    /** Escape: drops the articulation chosen for painting; false when none was chosen. */
    bool clearChosenArticulation();

    std::function<void()> applyMidiFx;
    std::function<bool()> hasActiveMidiFx;
    std::function<bool(int)> isInstrumentLoaded;
    std::function<const artic::Map*(int)> articulationMapFor;
    std::function<void()> openArticulationSetup;
    std::function<bool()> hasInstrument;
    /** Whether the grid's instrument switches articulations by keys; empty = no. */
    std::function<bool()> instrumentHasKeySwitches;
    /** Whether the grid's instrument plays per-note expression; empty = yes. */
    std::function<bool()> playsNoteExpression;

    // Zoom, rows and size.
    /** Stores both, pushes them to the children, resyncs the seek bar and repaints; emits zoomChanged. */
    void setZoom(double pixelsPerStep, double rowHeight) override;
    void applyZoomToChildren();
    /** The row-height box's choice: 10..56, keeping the pitch at the viewport's centre. */
    void setRowHeight(int pixels);

    // Loop, playhead and seeking.
    void setLoopRange(double a, double b);
    void clearLoop();
    void setPlayhead(double seconds, bool visible, double lengthSeconds, bool wrap);
    void seekToStep(double step);
    int patternLengthSteps() const;
    /** Seconds of one step: the window's, else at 120 BPM. */
    double stepSeconds() const;

    // Event lane, labels and the instrument-window button.
    void showEventLane(bool visible);
    void onEventLaneButtonToggled(bool checked);
    void syncLanePanelHeight();
    void setLaneSizes(const QList<int>& sizes);
    /** The first lane height once the splitter has its size. */
    void sizeEventLaneInitially();
    void setWarning(const QString& text);
    /** On the next event-loop turn scrolls the grid so that the step and the note number are in view. */
    void revealAt(double step, int note);
    /** From the event loop: centres the pitch and scrolls the step into view when it is outside. */
    void revealNote(double step, int pitch);
    /** The grid's snap (not below 0), its quantize grid (the snap when not above 0) and new-note length. */
    void setSnap(double snapSteps, double quantizeGrid);
    void layoutWarningLabel();
    void updateEmptyHint();
    void refreshEditorButton();
    /** The instrument-window button's click: opens the plug-in's window, or the pad sampler's for 800000. */
    void openInstrumentWindow();
    /** The spacer over the keyboard follows the ruler, seek row and strip. */
    void syncKeyboardSpacer();
    /** Repaints the grid's visible band of one note row. */
    void repaintGridRow(int row);
    void setDocked(bool docked);
    /** The keyboard's named keys: 174 px wide while any are set (area at least 198), else 78 (102). */
    void setKeyboardHighlights(const QSet<int>& keys, const QHash<int, QColor>& colours);
    /** The keyboard's lane-label column (174 px wide while any are set) and the grid's key names. */
    void setLaneLabels(const QHash<int, QString>& labels, const QHash<int, QColor>& colours, bool lanesOnly);
    void rebuildTrackCombo();

    // Showing a pattern and editing it (PianoRollView_Edit.cpp, PianoRollView_Context.cpp).
    /** A pattern clip of the shown track on the song axis; its clip is found again by id. */
    struct ContextRegion
    {
        int clipId = 0;
        double start = 0.0;
        double end = 0.0;
        double origin = 0.0;
        bool rollClip = false;
        bool together = false; // edited together with the roll's clip
        QString name;
    };
    void showPattern(morvellan::ClipData* shown, const QString& key = QStringLiteral("midi_notes"));
    bool isShowingPattern() const;
    QList<NoteData> gridNotesFor(const morvellan::ClipData* k) const;
    void assignStepLaneRows(bool keep);
    void carryStepLaneRows(const QStringList& names);
    void applyWorkflowHeader();
    void refreshGrid();
    void onPatternEdited(morvellan::ClipData* changed);
    void captureEditBaseline();
    /** A note drawn into a clip that plays nothing takes the window's last chosen sample. */
    void adoptLastSampleForFirstNote(const NoteData& note);
    void writeNotesToClip();
    bool gridNotesToClip(const QList<NoteData>& notes, QList<NoteData>& out);
    bool splitNotesAcrossClips(QList<NoteData>& out);
    void commitEdit(const QString& text);
    void commitContextEdit(const QString& text);
    /** After a structural grid change: writes the grid into the clip and records it under text. */
    void commitGridEdit(const QString& text);
    /** The event lane's finished edit, recorded as one step. */
    void onEventsEdited(const QString& text);
    /** Refreshes the effects strip and, unless a state is being applied, takes a new baseline. */
    void refreshEffectsStrip();
    /** The strip's clip tabs: one per clip of the track context when it shows several. */
    QList<PianoRollEffectsStrip::ClipTab> effectClipTabs() const;
    /** The regions the other linked clips of the context have, cut to their spans. */
    QList<PianoRollEffectsStrip::OtherRegion> otherEffectRegions() const;
    /** Fills a menu with the catalogue's effects by kind; a pick asks the window to add it to the clip. */
    void fillAddEffectMenu(QMenu* menu, int startStep, int lengthSteps);
    /** The effects the add-effect menu lists; the catalogue's (in-house ones registered) when empty. */
    std::function<QList<PluginDescriptor>()> effectCatalogue;
    /** Writes a stored state into the clip (by id, else the first clip of the pattern) and refreshes its views. */
    void applyPatternState(int clipId, const QString& patternId, const QList<NoteData>& notes,
                           const QList<morvellan::MidiCcPoint>& events);
    /** Records a change made outside the grid as one undo step; nothing when nothing changed. */
    void recordPatternEdit(morvellan::ClipData* target, const QList<NoteData>& newNotes, const QString& text,
                           std::int64_t mergeKey, const QList<morvellan::MidiCcPoint>* newEvents = nullptr);
    // Track context.
    bool refreshTrackContext(bool onlyIfIdle);
    double clipOriginInContext(const morvellan::ClipData* c) const;
    /** The clips edited together, resolved by id now; gone ones are left out. */
    QList<morvellan::ClipData*> contextClips() const;
    QList<morvellan::MidiCcPoint> eventsForLane(int parameter) const;
    QList<morvellan::MidiCcPoint> clipEventsForLane(int parameter) const;
    void eraseLaneEvents(int parameter, int fromStep, int toStep);
    void setEventValue(int parameter, double step, int value);

    // The grid's host.
    const artic::Map* articulationMap() override;
    /** A digit key: entry 1..9 of the instrument's articulation map, 0 its default, for new notes and the
        selection; false when there is no such entry (the key goes on). */
    bool pickArticulation(int n);
    QList<int> stepLaneRows() override { return m_stepLaneRows; }
    bool articulationLaneShown() override;
    double patternLengthSeconds() override;
    double patternStepSeconds() override { return stepSeconds(); }
    int viewportWidth() override;
    void onNotesChanged() override;
    void repaintEventLane() override;
    void noteRollInteraction() override;
    void auditionStepLane(int laneIndex, int velocity) override;
    /** A dragged note's new pitch: its step lane's sound on a lane row, else the window's roll audition. */
    void auditionPitch(int oldPitch, int newPitch, int velocity) override;
    /** A drawn note: the window's preview of the pattern's sound. */
    void previewNote(int pitch, int velocity) override;
    /** A grabbed note: the window's audition of the pattern note. */
    void windowAuditionPitch(int pitch, int velocity) override;
    void stopAuditionNotes() override;
    /** The window's audition road and the table of lit keys the keyboard and grid show; null when detached. */
    RollAudition* audition = nullptr;
    /** The window's preview of a drawn note (the pattern's instrument or sample); empty = none. */
    std::function<void(int pitch, int velocity)> windowPreviewNote;
    void importMidiFile(const QString& path, int step) override { loadMidiFile(path, step); }

    // Edit actions, note tools, the key and the options menu (PianoRollView_Tools.cpp).
    // Each edit action returns whether the roll handled it.
    bool copySelection();
    bool cutSelection();
    bool deleteSelection();
    bool duplicateSelection();
    bool pasteAtPlayhead();
    bool selectAllNotes();
    /** Where a paste lands: the grid's playhead, held to 0 .. pattern length - 1/256; 0 without one. */
    double pastePosition() const;
    /** Humanize with the snap's time range, velocity range 12 and a seed from randomSeed. */
    bool humanizeNotes();
    /** Limit to one octave around the affected notes' middle pitch. */
    bool limitToOneOctave();
    /** Stores the roll's key (root held to 0..11); follows the song key when they match. */
    void setRollScale(int root, int scaleIndex);
    /** The song's key from the window; refreshes the key display without signals. */
    void setSongKey(int root, int scaleIndex);
    void followTheSongKey();
    void useRollScaleAsSongKey();
    void refreshKeyDisplay();
    /** The options menu as it would open now; the caller owns it. */
    QMenu* buildRollMenu();
    /** The options button's click: builds the menu, runs it under the button, deletes it. */
    void showRollMenu();
    /** One 32-bit seed per humanize; the global generator unless replaced (tests). */
    std::function<std::uint32_t()> randomSeed;
    /** Sees the options menu before it runs (tests). */
    std::function<void(QMenu*)> rollMenuShown;
    int scaleRoot = 0;
    int scaleIndex = 0;
    int songKeyRoot = 0;
    int songKeyScale = 0;
    bool followSongKey = false;

    // Files brought in (PianoRollView_Import.cpp).
    /** Imports a MIDI file's notes and controller events at a step, with its tempo and metre as one undo step. */
    void loadMidiFile(const QString& path, int targetStep);
    /** The same for a file read already (name for the status line); the file is not read again. */
    void loadMidiFile(const midifile::Result& file, const QString& name, int targetStep);
    /** A dropped audio file becomes the clip's sample, as a recorded edit; false when it did not. */
    bool useDroppedAudioFile(const QString& path) override;

    // The header's instrument and pattern choosers (PianoRollView_Picker.cpp).
    /** Rebuilds the instrument list and chooses its entry. */
    void buildInstrumentList();
    /** Hides the rows of closed groups; group headers learn whether they are open. */
    void applyInstrumentGroupExpansion();
    void toggleInstrumentGroup(const QString& group);
    /** The popup list's mouse and keys on group rows; true when consumed. */
    bool instrumentPopupEvent(QEvent* event);
    /** "pluginId|samplePath|id:count;..." of the shown clip; empty without one. */
    QString currentInstrumentListSignature() const;
    /** Rebuilds the list and makes the plug-in's entry current; false when it is not listed. */
    bool selectPluginInstrument(int pluginId);
    /** Notes bound to another instrument than the edited one. */
    int otherInstrumentNoteCount() const;
    void showMoveNotesMenu(const QPoint& at);
    /** Every note and controller event of the clip onto the edited instrument, one undo step. */
    void moveAllNotesToInstrument();
    /** The pattern column and combo: one entry per (id, name), then "+ New Pattern". */
    void fillPatternChoosers(const QList<QPair<QString, QString>>& patterns, const QString& currentId);
    void onPatternChosen(int index);
    QList<instrpicker::LivePlugin> loadedPlugins() const;
    /** The loaded plug-ins; empty: the engine's, typed by the window's plug-in controller. */
    std::function<QList<instrpicker::LivePlugin>()> livePlugins;
    /** The project's audio files the list offers. */
    std::function<QStringList()> instrumentSamples;
    /** The window's last added plug-in; 0 for none. */
    std::function<std::int32_t()> lastAddedPlugin;
    /** Replaces the window's pattern creation (tests); returns the new id, empty when none was made. */
    std::function<QString()> makePattern;
    /** Sees the move-notes menu before it opens (tests). */
    std::function<void(QMenu*)> moveNotesMenuShown;
    QSet<QString> openInstrumentGroups;
    QStringList listedInstrumentGroups;
    QString pluginDropdownSignature;
    QString shownPatternId;
    bool programmaticChoice = false;

    // State, public for the window and for tests.
    PianoRollHost* window = nullptr; // the main window through the roll's host interface; null when detached
    morvellan::ClipData* clip = nullptr;
    bool inContext = false;
    bool multiClip = false;
    double contextOrigin = 0.0;
    QString noteSet = QStringLiteral("midi_notes");
    double pxPerStep = 24.0;
    double rowHeight = 20.0;
    double appliedRowHeight = -1.0;
    double playheadSeconds = 0.0;
    bool playheadVisible = false;
    double playheadLengthSeconds = 0.0;
    std::int32_t instrumentId = 0; // the effective instrument of the clip shown
    bool songTime = false;         // the roll runs in song time, not the pattern's
    bool loopOn = false;           // the roll's own loop switch
    bool rulerSeeking = false;     // a left drag on the ruler moves the play position
    double loopStartSteps = 0.0;   // the roll's loop, in sixteenths, 0 <= start <= end
    double loopEndSteps = 0.0;
    bool docked = false;
    QString instrumentListSignature;
    int keyboardWidth = 78;
    bool resizeGuard = false;
    bool lanePanelGuard = false;
    bool laneVisible = true;
    int laneHeight = 150;
    QString warningText;
    QList<int> askedLaneSizes; // the sizes last asked of the lane splitter
    QString showKey;
    int lastTrackIndex = -1;
    QList<ContextRegion> contextRegions;
    QColor contextColour; // the track's colour in track context
    QList<int> contextClipIds;
    QList<NoteData> pendingNotes;
    QHash<int, QList<NoteData>> notesBaseline;                 // by clip id
    QHash<int, QList<morvellan::MidiCcPoint>> eventsBaseline;  // by clip id
    QList<NoteData> baselineNotes;
    QList<morvellan::MidiCcPoint> baselineEvents;
    int baselineClipId = 0;
    bool commitSuppressed = false; // set while an undo or redo state is applied
    QList<morvellan::PatternStepLane> baselineStepLanes;
    QStringList stepLaneNames;
    QList<int> activeStepLanes;
    QString stepLaneKey;

    // Children (owned by their Qt parents).
    QWidget* header = nullptr;
    QPushButton* closeButton = nullptr;
    QLabel* patternLabel = nullptr;
    QComboBox* patternBox = nullptr;
    QLabel* trackLabel = nullptr;
    TrackBox* trackBox = nullptr;
    QLabel* instrumentLabel = nullptr;
    RollEditorButton* editorButton = nullptr;
    QComboBox* instrumentBox = nullptr;
    QPushButton* slideButton = nullptr;
    RollOptionsButton* optionsButton = nullptr;
    RollCaptureButton* captureButton = nullptr;
    QPushButton* loopClipButton = nullptr;
    QPushButton* chainButton = nullptr;
    QPushButton* laneButton = nullptr;
    QComboBox* articulationCombo = nullptr;
    QSplitter* mainSplitter = nullptr;
    PianoRollPatternColumn* patternColumn = nullptr;
    QWidget* leftColumn = nullptr;
    QWidget* keyboardSpacer = nullptr;
    QScrollArea* keyboardArea = nullptr;
    PianoRollKeyboardWidget* keyboard = nullptr;
    QWidget* lanePanel = nullptr;
    QComboBox* laneParamBox = nullptr;
    QWidget* rightColumn = nullptr;
    PianoRollRuler* ruler = nullptr;
    QWidget* seekRow = nullptr;
    PianoRollScrollExtendBar* extendBar = nullptr;
    TrackHeightBox* rowHeightBox = nullptr;
    PianoRollEffectsStrip* effectsStrip = nullptr;
    QSplitter* laneSplitter = nullptr;
    QScrollArea* gridArea = nullptr;
    PianoRollGridWidget* grid = nullptr;
    PianoRollEventLane* eventLane = nullptr;
    QTimer* instrumentPoll = nullptr;
    QLabel* emptyHint = nullptr;
    QLabel* warningLabel = nullptr;

    /** Opens the window's pad sampler workspace for the pad sampler's entry (800000); replaceable in tests. */
    std::function<void()> openPadSamplerWorkspace;
    /** Replaces the window's settings write of the full-screen lane state (tests). */
    std::function<void(bool)> writeLaneSetting;

signals:
    void backToTimeline();
    void scaleChanged(int root, int scaleIndex);
    void songKeyRequested(int root, int mode);
    void sampleSelectionChanged(const QString& path);
    void pluginSelectionChanged(int pluginId);
    void noteStructuralChange();
    void zoomChanged();
    void loopRegionChanged();

public slots:
    void showTimelineWorkspace();
    void syncGridVScroll(int value);
    void syncKeyboardVScroll(int value);
    void onSampleSelectionChanged(int index);
    /** A row the user activated: the find entry opens the instrument finder, an instrument takes the keyboard back. */
    void onInstrumentActivated(int index);
    void syncPluginDropdown();
    void onNoteAdded(const NoteData& note);
    void onNoteRemoved(const NoteData& note);
    void onNoteMoved(const NoteData& note);
    void onNoteResized(const NoteData& note);

protected:
    void resizeEvent(QResizeEvent* event) override;
    /** The panel colour behind the children that draw no background of their own. */
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader();
    void buildColumns();
    void installHooks();
    void noteStructureRefresh();
    void recordGridEdit(const QString& text);
    /** After a recorded edit: the event lane, effects strip and grid show the clip again. */
    void repaintEditedParts();

    /** Makes a filter with the watched object as its parent and installs it. */
    FnEventFilter* addFilter(QObject* watched, std::function<bool(QObject*, QEvent*)> fn);

    QList<int> m_stepLaneRows;
    QList<FnEventFilter*> m_filters;               // children of the watched objects
    scrollgesture::WheelForwarder* m_wheelForwarder = nullptr;
};
