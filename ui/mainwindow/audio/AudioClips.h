#pragma once
// The window's edits of audio clips and the sounds bin: consolidating a clip
// into a file of its own, unique copies, the audio edit memory, tempo sync,
// clip effect chains and the bin's rows. Each edit reaches the window through
// an `audioclips::Host`, so it can run on a bare timeline and list. [[ gui_thread ]]

#include "model/AudioFile.h"
#include "model/ClipData.h"
#include "model/ClipProps.h"
#include "model/TempoMap.h"
#include "ui/audiotools/TempoFollowResult.h"
#include "ui/shared/ClipEffectLimits.h"
#include "ui/shared/ScratchFiles.h"

#include <QColor>
#include <QHash>
#include <QListWidget>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QObject>
#include <QUndoCommand>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QListWidgetItem;
class QAction;
class QMenu;
class QThreadPool;
class QUndoStack;
class MainWindow;
class TimelineView;

namespace audioclips {

/** A loop dropped while the song played, waiting for the tempo question. */
struct PendingLoop {
    QString path;
    int track = 0;
    double time = 0.0;
    bool flag = false;
    double fileTempo = 0.0;
};

/** What the edits use of the window. Null parts make the edits that need them do nothing. */
struct Host {
    QPointer<TimelineView> timeline;
    QUndoStack* undoStack = nullptr;
    QPointer<QListWidget> bin;
    /** The last status text, shown as a toast for 4500 ms. */
    std::function<void(const QString&)> status;
    /** `flashStatus` of the window. */
    std::function<void(const QString&)> flash;
    std::function<void()> markDirty;
    /** Adds a file to the bin (not forced); true when it took it. */
    std::function<bool(const QString& path)> addAssetFile;
    std::function<void()> refreshStepSequencer;
    /** The bin's filter field text; empty without one. */
    std::function<QString()> assetFilterText;
    std::function<void(const QString& path)> ensureAudioLoaded;
    QHash<QString, morvellan::AudioEditNote> editMemory; // clean path to the last sound edit
    qint64 editCounter = 0;
    QHash<QString, AudioFile> decodedAudio;              // clean path to the decoded file
    QSet<QString> assetFiles;                            // clean paths of the bin's files
    QSet<QString> waitingForAudio;
    QString armedSamplePath;
    QString lastSelectedAssetPath;
    /** Clip-effect owner table: instance id to the first clip that held it. */
    QHash<int, int> clipEffectOwners;
    /** Clean paths whose next placement switches tempo sync on, or is offered to tempo follow. */
    QSet<QString> syncOnPlacement;
    QSet<QString> followCheck;
    /** Drops waiting for the loop tempo question of the next event-loop turn. */
    QList<PendingLoop> pendingTempoQuestions;
    std::function<void()> reconcileClipEffects;
    /** The project tempo and its setter (the "Song Tempo" step). */
    std::function<double()> projectTempo;
    std::function<void(double)> setProjectTempo;
    std::function<void()> refreshZoomLimits;
    /** Set while a headless run drives the window; its notes go to the report. */
    bool harness = false;
    std::function<void(const QString&)> addHarnessNote;
};

// ---- Consolidate and Make Unique.

/** The before/after state of a swap of a clip's file. */
struct ClipFileState {
    QString filePath;
    morvellan::Pcm16Buffer sourceAudio;
    morvellan::Pcm16Buffer playingAudio;
    std::shared_ptr<const void> overview;
    int channels = 1;
    int sampleRate = 44100;
    morvellan::ClipProps props;
};
ClipFileState captureClipFileState(const morvellan::ClipData& clip);

/** Swaps a clip's file state; pushing it skips the first redo. */
class ConsolidateClipCommand : public QUndoCommand
{
public:
    ConsolidateClipCommand(TimelineView* view, int clipId, ClipFileState before, ClipFileState after,
                           const QString& text);
    void redo() override;
    void undo() override;

private:
    void apply(const ClipFileState& state);
    QPointer<TimelineView> m_view;
    int m_id = 0;
    ClipFileState m_before;
    ClipFileState m_after;
    bool m_skip = true;
};

/** The base name of a unique copy: no trailing " (n)", safe characters. */
QString uniqueCopyBaseName(const QString& name);
/** The label of a video conversion's format kind. */
QString videoAudioFormatLabel(int kind);

/** What a clip sounds like from its source audio, as interleaved floats at the clip's
    speed: the heard window, level envelope, phase, normalize, reverse, repitch and fades. */
std::vector<float> renderClipAudio(const morvellan::ClipData& clip, int channels);

void consolidateClip(Host& host, morvellan::ClipData* clip);
void makeAudioClipUnique(Host& host, morvellan::ClipData* clip);

// ---- The audio edit memory and tempo sync.

bool clipHasEdits(const morvellan::ClipData* clip);
void noteAudioEdit(Host& host, morvellan::ClipData* clip);
morvellan::ClipData* audioClipForFile(const Host& host, const QString& path);
/** A clip's properties step that also carries whether the clip follows the song tempo. */
QUndoCommand* makeTempoSyncCommand(TimelineView* view, int clipId, const morvellan::ClipProps& before,
                                   const morvellan::ClipProps& after, bool followedBefore, bool followsAfter,
                                   const QString& text);
/** A tempo for the loop menu: no decimals within 0.05 of a whole number, else one. */
QString loopTempoText(double bpm);
/** Switches on the warp that follows the song tempo: one "Sync Tempo On" step. */
void warpClipToTempo(Host& host, morvellan::ClipData* clip);

/** The loop tempo question; `synced` gets the entry that keeps the loops in time. */
QMenu* buildLoopTempoMenu(QWidget* parent, const QList<PendingLoop>& items, double songTempo, QAction** synced);
/** Takes the pending loops, asks once (`run` opens the menu and gives the entry chosen, or null)
    and places every loop with the answer; a synced answer marks its paths for sync on placement. */
void askLoopTempoSync(Host& host, QList<PendingLoop>& pending, QWidget* parent,
                      const std::function<QAction*(QMenu*, QAction* active)>& run,
                      const std::function<void(const PendingLoop&)>& place);

/** The add button's menu: a new MIDI pattern, audio files into the bin, the import with options. */
struct AddMenuCalls {
    std::function<void()> newPattern;
    std::function<QStringList()> chooseAudioFiles; // the "Import Audio Assets" dialog
    std::function<bool(const QString&)> addAssetFile;
    std::function<void()> importSeparate;
};
QMenu* buildAddMenu(QWidget* parent, const AddMenuCalls& calls);

// ---- Tempo follow.

struct TempoFollowPlan {
    double baseTempo = 120.0;
    double clipStart = 0.0;
    double trim = 0.0;
    int downbeatBar = 0;
    std::vector<TempoPoint> tempoPoints;
    QList<morvellan::WarpMarker> warpMarkers;
};

using TempoFollowResultPtr = std::shared_ptr<const TempoFollowResult>;

/** The modelled time of beat k: the first beat plus whole segments at their tempos. */
double tempoFollowBeatTime(const TempoFollowResult& r, int k);
TempoFollowPlan tempoFollowPlan(const TempoFollowResult& r, double clipStart, bool quietLeadIn, int beatsPerBar);
/** The harness line of an analysis result. */
QString tempoFollowNote(const TempoFollowResult& r);
/** One undo macro "Follow the Song's Tempo": base tempo, tempo markers, the clip's move, trim and warp. */
void applyTempoFollow(Host& host, int clipId, const TempoFollowResultPtr& result);

/** The analysis of one candidate clip, given its mono signal and rate. */
using TempoFollowAnalysis = std::function<TempoFollowResult(const std::vector<float>& mono, int rate)>;

/** Tempo-follow analyses on a pool the window owns: at most one runs, shut-down
    cancels what waits and waits for what runs. Results come back on the GUI thread. */
class TempoFollowJobs : public QObject
{
public:
    explicit TempoFollowJobs(QObject* parent = nullptr);
    ~TempoFollowJobs() override;
    /** Starts the analysis of a clip's audio; false (and not busy) when it could not start. */
    bool start(const morvellan::Pcm16Buffer& audio, int channels, int rate, int clipId,
               TempoFollowAnalysis analysis, std::function<void(TempoFollowResultPtr, int clipId)> done);
    bool busy() const { return m_busy; }
    /** Cancels a job not yet started and waits for a running one; later results are dropped. */
    void shutDown();
    /** Waits (bounded) for running jobs; for tests. */
    bool waitForDone(int ms);

private:
    QThreadPool* m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    bool m_busy = false;
};

/** The result handler: the harness note, then the question, the harness answer or nothing.
    `ask` shows the prompt and gets the answer callback; it returns false when a prompt already shows. */
void onTempoFollowAnalysed(Host& host, const TempoFollowResultPtr& result, int clipId,
                           const std::function<bool(const TempoFollowResult&, std::function<void()>)>& ask);

/** The mono mix of 16-bit frames (the scale is left out) and whether the lead-in
    before 20 ms ahead of the downbeat stays below 1 % of the peak. */
std::vector<float> tempoFollowMono(const morvellan::Pcm16Buffer& audio, int channels);
bool quietLeadIn(const std::vector<float>& mono, int rate, const TempoFollowResult& r);

// ---- Clip effect chains.

void setClipEffects(Host& host, int clipId, const QList<morvellan::ClipEffectEntry>& chain);
void moveClipEffect(Host& host, int clipId, int instanceId, int step);
void removeClipEffect(Host& host, int clipId, int instanceId);

class ClipEffectsCommand : public QUndoCommand
{
public:
    ClipEffectsCommand(Host* host, int clipId, QList<morvellan::ClipEffectEntry> before,
                       QList<morvellan::ClipEffectEntry> after, const QString& text);
    void redo() override;
    void undo() override;

private:
    Host* m_host;
    int m_id;
    QList<morvellan::ClipEffectEntry> m_before, m_after;
    bool m_skip = true;
};

// ---- The sounds bin.

/** The name last committed to a row. */
constexpr int kCommittedNameRole = Qt::UserRole + 62;

struct AssetBinRowState {
    bool isFolder = false;
    QString text;
    QString group;
    bool collapsed = false;
    bool operator==(const AssetBinRowState&) const = default;
};
using AssetBinOrder = QList<AssetBinRowState>;

struct AssetRemoval {
    QString path;
    QString name;
    int row = -1;
    QString group;
    bool hadEdit = false;
    morvellan::AudioEditNote edit;
};

int assetRowForText(const QListWidget* bin, const QString& name);
int assetRowForPath(const QListWidget* bin, const QString& path);
int assetBinFolderRow(const QListWidget* bin, const QString& groupId);
QList<int> assetBinGroupMembers(const QListWidget* bin, const QString& groupId);
QString uniqueNewAssetName(const QListWidget* bin, const QString& name);
QString uniqueAssetName(const QListWidget* bin, const QString& name, int ignoredRow);
QListWidgetItem* addAssetBinItem(Host& host, const QString& path, const QString& name);
/** The bin row's text for the file, else the file name. */
QString assetDisplayName(const Host& host, const QString& path);
AssetBinOrder captureAssetBinOrder(const QListWidget* bin);

void removeAssetItem(Host& host, int row);
void removeAssetGroup(Host& host, const QString& groupId);
void applyAssetDelete(Host& host, const AssetRemoval& removal);
/** Puts a removed row back, under a free name when its own was taken; the name it got. */
QString applyAssetInsert(Host& host, const AssetRemoval& removal);
void onAssetRenamed(Host& host, int row, const QString& previousName);
void applyAssetRename(Host& host, const QString& path, const QString& oldName, const QString& newName);
void moveAssetBinItem(Host& host, const QString& name, int destinationRow, const QString& groupId);
void restoreAssetBinOrder(Host& host, const AssetBinOrder& order);
void normalizeAssetBinGroups(Host& host, const QString& currentName);
void pruneEmptyAssetFolders(QListWidget* bin);
void ungroupAssetBinGroup(QListWidget* bin, const QString& groupId);
/** Opens or closes a folder of the bin (by its name, else its group id); its members show or hide. */
void toggleAssetBinFolder(Host& host, const QString& folder);
/** Hides what the filter text (trimmed, any case) does not name; empty shows all rows but collapsed members. */
void applyAssetBinFilter(QListWidget* bin, const QString& filter);
/** A new group named name (empty: "Group") at the first of the files' rows, holding them; its header row. */
QListWidgetItem* createAssetGroup(Host& host, const QString& name, const QStringList& paths);
/** The bin's menu for the row at a viewport point; null over no row. The bin owns the menu. */
QMenu* buildAssetBinMenu(Host& host, const QPoint& viewportPos, const std::function<void(const QString&)>& openInEditor);

// ---- Lookups for panels.

/** The cell ids a new top header starts from. */
QStringList defaultHeaderCells();
/** The key two spellings of one media file share: cleaned, and lower-cased only for
    paths written on Windows (native paths here tell case apart). */
QString mediaKey(const QString& path);
/** True when a clip of the list plays the file (by `mediaKey`); off step cells do not count. */
bool isMediaPathUsed(const QList<morvellan::ClipData*>& clips, const QString& path);

/** A sounds-bin row's colour: the track its file was last on, else a palette colour of its name. */
class MediaColours
{
public:
    QColor colour(const TimelineView* view, const QList<QColor>& trackColours, const QString& path);

private:
    QHash<QString, int> m_current;
    QHash<QString, int> m_ever;
    qint64 m_generation = -1;
};

/** A clip drawn behind an automation lane, with its note bars. */
struct BackdropBar {
    double from = 0.0;
    double to = 0.0;
    int pitch = 0;
};
struct AutomationBackdropClip {
    double start = 0.0;
    double end = 0.0;
    QString name;
    bool isPattern = false;
    QList<BackdropBar> bars;
};
/** The clips on the lane's track; a pattern clip's first 4000 notes as bars cut to the clip. */
QList<AutomationBackdropClip> automationClipBackdrop(TimelineView* view, int laneId);

/** The sounds bin's row colours and used marks from the window's clips, and its in-place
    renames as "Rename Asset" steps; called once the bin exists. */
void connectSoundsBin(MainWindow& window);

/** The folders under "library/folders"; empty when unset. */
QStringList libraryFolders();
/** Samples dropped on the step sequencer: one is chopped into lanes, several join the bin
    ("Added %1 sample%2 to the step sequencer" counts the audio files it took). */
void onStepSequencerSamplesDropped(Host& host, const QStringList& paths,
                                   const std::function<void(const QString&)>& chopIntoLanes);
/** The armed sample for the pencil, announced in the hint (when there is one). */
void armAudioFileForPlacement(Host& host, const QString& path, const std::function<void(const QString&)>& hint);
/** Asks for a folder ("Pin Folder to Browser") and pins it; `ask` stands in for the dialog in tests. */
void pinBrowserFolder(QWidget* parent, const std::function<QString(QWidget*)>& ask = {});

} // namespace audioclips
