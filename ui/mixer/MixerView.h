#pragma once
// The mixer panel: a toolbar, a left panel (track list over the inspector), a
// dB ruler, a scrolling row of channel strips with an add-strip button and the
// master strip at the right. The strip records are the model: setters clamp
// and publish to the engine, lookups never fail, and every change of
// instruments, insert chains or racks ends with one syncEngineRouting.

#include "ui/mixer/MixerInspector.h"
#include "ui/mixer/MixerMeters.h"
#include "ui/mixer/MixerStripState.h"

#include "model/RackState.h"
#include "plugins/scan/PluginCatalogue.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QDialog;
class QWheelEvent;
namespace scrollgesture {
struct Glide;
}
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QLineEdit;
class InsertCardWidget;
class QMenu;
class QScrollArea;
class QScrollBar;
class QSplitter;
class DbScaleRulerWidget;
class MixerStrip;
class TrackTree;

/** Loads the plug-in a catalogue entry names, for a track (-1 for none): its id, 0 or negative on failure. */
int instantiatePlugin(const PluginDescriptor& entry, int track);

/** The style of the two dashed add buttons ("#AddInsertBtn"). */
void addInsertButtonStyle(QWidget* button);
/** The drag autoscroll step for a pointer d pixels below the viewport's top: ±24 at most. */
int insertAutoscrollStep(int d, int viewportHeight);

/** A wheel event's amount in pixels (60 a notch; Shift turns the vertical wheel sideways). */
struct MixerWheelDelta {
    double dx = 0.0;
    double dy = 0.0;
    bool pixel = false; // a touch pad's pixel delta
};
MixerWheelDelta mixerWheelDelta(const QWheelEvent* event);
/** Adds delta to the remainder and moves the bar by its whole part; false when the bar cannot scroll or delta is 0. */
bool applyScrollDelta1(QScrollBar* bar, double delta, double& remainder);
bool applyScrollDelta(QScrollBar* horizontal, QScrollBar* vertical, QPointF delta, QPointF& remainder);

/** One track's routing for the track badges. */
struct MixerTrackSummary {
    std::int32_t instrumentId = 0;
    QList<std::int32_t> extraInstruments;
    bool hasInserts = false;
    bool receivesSends = false;
    float gain = 1.0f;
};

class MixerView : public QWidget
{
    Q_OBJECT
public:
    using Strip = MixerStripState;

    /** With a count, createStrips(count); none without. */
    explicit MixerView(QWidget* parent = nullptr, int trackStrips = 0);
    ~MixerView() override;
    QSize minimumSizeHint() const override;

    // Shell (MixerView.cpp).

    /** 0 docked, 1 its own page: the track list shows in state 1 and the
        state button reads "Dock" there, "Fullscreen" when docked. */
    void setViewState(int state);
    int viewState() const { return m_viewState; }
    /** Moves `MixerLeftPanel` between the strips and the master, or back to the left. */
    void setLeftPanelOnRight(bool right);
    void setSidePanelOnRight(bool right) { setLeftPanelOnRight(right); }
    bool sidePanelOnRight() const { return m_sidePanelRight; }
    void ensureAddStripButton();
    void updateAddStripButton();
    /** The master's gain, clamped 0..2, stored and sent to the engine. */
    void setMasterGain(float gain);
    void setTrackColorProvider(std::function<QColor(int)> provider);
    /** The window's track hierarchy (lane kinds); null removes it. */
    void setTrackTree(const TrackTree* tree);
    const TrackTree* trackTree() const { return m_tree; }
    /** The lane kind of a track: from the tree, else laneKindOf; -1 when neither knows it. */
    int laneKind(int track) const;
    QWidget* inspectorContent() const;
    /** Aligns the strips' meters and the dB ruler with the fader travel. */
    void alignDbRuler();

    // Strip table (MixerStrips.cpp).

    void createStrips(int count);
    MixerStripState* stripFor(int trackId);
    const MixerStripState* stripFor(int trackId) const;
    MixerStrip* stripWidgetFor(int trackId) const;
    QList<MixerStrip*> stripWidgets() const { return m_stripWidgets; }
    int countTrackStrips() const;
    QString trackName(int trackId) const;
    bool isStripMuted(int trackId) const;
    bool isStripSoloed(int trackId) const;
    float stripGain(int trackId) const;
    float masterGain() const;
    float stripPan(int trackId) const;
    float stripWidth(int trackId) const;
    bool stripMainOutput(int trackId) const;
    QList<SendState> stripSends(int trackId) const;
    QList<MixerInsert> stripInserts(int trackId) const;
    /** (pluginId, name) per slot, empty and rack slots included. */
    QList<QPair<std::int32_t, QString>> insertNames(int trackId) const;
    std::int32_t instrumentPluginOf(int trackId) const;
    /** A deep copy of an ordinary strip; trackId -1 for the master or no strip. */
    MixerStripState stripState(int trackId) const;

    void setStripVolume(int trackId, float gain);
    void setStripPan(int trackId, float pan);
    void setStripWidth(int trackId, float width);
    void setStripVolumePan(int trackId, float gain, float pan);
    void setStripMuteSolo(int trackId, bool muted, bool soloed);
    void renameStrip(int trackId, const QString& name);
    void selectStrip(int trackId);
    void setStripArmed(int trackId, bool armed);
    void beginStripGesture(int trackId);
    void showAutomatedValues(int trackId, bool volumeAutomated, float volume, bool panAutomated, float pan);
    void showAutomatedMasterVolume(bool automated, float volume);
    void setInputSources(const QList<QPair<QString, QString>>& sources);
    QList<QPair<int, QRect>> visibleStripRects() const;
    void resetAllStrips();
    MixerStripState takeStrip(int trackId);
    void restoreStrip(int trackId, const MixerStripState& source);
    void addTrackStrip();
    MixerStrip* makeStripWidget(MixerStripState* record);
    void wireStrip(MixerStrip* strip);
    void removeStripsFrom(int firstTrackId);
    void applyTrackKinds();
    void showEngineChannelState(int track);
    void refreshStripIcons();
    void repaintStrips();
    void setStripMenuHook(std::function<void(QMenu*, int)> hook);
    void setStripBadge(int trackId, const QString& text, int badgeKind);
    void trackSummaries(QList<MixerTrackSummary>& list, int count) const;
    bool isPluginInUse(std::int32_t id) const;
    /** Gives the existing track strips to count (0..128), the master kept last. */
    void setTrackStripCount(int count);

    // Sends and routing (MixerRouting.cpp).

    void setStripSends(int trackId, const QList<SendState>& sends, bool mainOutput);
    /** True when a send may be added; else false and the reason. */
    bool sendBlockReason(int sourceTrack, int destTrack, QString* reason) const;
    /** Adds an allowed send at 0 dB, republishes and tells it; false when refused. */
    bool addSend(int sourceTrack, int destTrack);
    void publishAllSends();
    /** For each track, the destinations of the sends accepted so far. */
    using SendGraph = QHash<int, QList<int>>;
    /** True when audio leaving from reaches to: through the graph's sends and,
        for a track that is not a VCA, up to its folder. */
    bool routeReaches(int from, int to, const SendGraph& graph) const;
    void publishStripSends(const MixerStripState* record);
    /** Gives the rack an engine slot and publishes it: 1,800,000,000 + slot, or 0 when none is free. */
    int publishRack(MixerRack& rack, QSet<int>& usedSlots);
    void setPluginRouting(const QHash<std::int32_t, std::int32_t>& routing);
    /** The sequencer's instrument -> track map, kept as the routing table. */
    void applyInstrumentRouting(const std::map<std::int32_t, int>& routing);
    QHash<int, QList<std::int32_t>> routedPluginsByTrack(const QSet<std::int32_t>& excluded) const;
    int resolveTrackForPlugin(std::int32_t pluginId) const;
    std::int32_t pluginForTrack(int trackId) const;
    void syncEngineRouting();
    /** The last published primary and extra instruments of a track. */
    std::int32_t publishedPrimary(int trackId) const { return m_pushedPrimary.value(trackId); }
    QList<std::int32_t> publishedExtras(int trackId) const { return m_pushedExtras.value(trackId); }
    int routingGeneration() const { return m_routingGeneration; }
    QSet<int> publishedRackSlots() const { return m_rackSlots; }

    // Inserts and racks (MixerInserts.cpp).

    int addInsert(int track, const PluginDescriptor& entry);
    void addCatalogEffect(int track, const PluginDescriptor& entry);
    bool addLoadedInsert(int track, std::int32_t pluginId, const QString& name, const QString& path);
    int addRack(int track, int mode, const QString& name);
    void addToRackChain(int track, int slot, int chain, const PluginDescriptor& entry);
    int addMidSideEq(int track);
    bool groupIntoRack(int track, int slot);
    bool ungroupRack(int track, int slot);
    std::shared_ptr<MixerRack> rackChainsAt(int track, int slot) const;
    bool findRackChainSlot(std::int32_t pluginId, int* chain, int* position) const;
    QList<morvellan::RackState> effectRackStates() const;
    /** Puts a saved rack back; false (and a report) for a record that cannot be used. */
    bool restoreRack(const morvellan::RackState& state);
    /** Puts a loaded project plug-in into a slot or a rack chain; false when it was left out. */
    bool placeLoadedPlugin(int track, const QString& name, const QString& path, std::int32_t pluginId, bool bypassed,
                           int slot, int chain, int position);
    bool insertLimitReached(int track);
    void removeInsert(int track, int slot);
    void dropInsert(int track, int slot);
    void retirePlugin(std::int32_t pluginId);
    /** Takes an instance out of every slot, rack chain and instrument place
        (the caller unloads it); false when it was nowhere. */
    bool removePluginEverywhere(std::int32_t pluginId);
    /** Runs an edit on a copy of the strip's chain; on success applies it, publishes and records it for undo. */
    bool editInsertChain(int track, const QString& undoText, int value,
                         const std::function<bool(QList<MixerInsert>&, int&)>& edit, int* result = nullptr);
    /** Puts a chain back (undo and redo of an insert layout); instances that no longer run drop out. */
    void applyInsertLayout(int track, const QList<MixerInsert>& layout);
    /** Whether an instance still runs; engine::pluginExists when empty. */
    std::function<bool(std::int32_t)> pluginLiveHook;
    void setInsertBypassed(int track, int slot, bool bypassed);
    /** Every slot's bypass, rack members included, to the back ends. */
    void pushBypassStates(const MixerStripState& record);
    void refreshAllStrips();
    /** The engine's live instances as (id, name); the view reads it through this hook when set. */
    std::function<QList<QPair<std::int32_t, QString>>()> enginePlugins;
    /** The assigned-source row of the selected strip. */
    void rebuildInputSources();
    QString outputLabel(const MixerStripState* strip) const;
    /** The folder track a track feeds, or -1. */
    int folderParentOf(int track) const;
    QMenu* makeAssignMenu();
    void showAssignMenu();
    /** Null where the selected strip has no output choice. */
    QMenu* makeOutputMenu();
    void showOutputMenu();
    QMenu* makeAddSendMenu();
    void showAddSendMenu();
    /** The track list: title, scroll area and the navigator's button column. */
    QWidget* buildTrackListPanel(QWidget* parent);
    /** One checkable button per strip (lane kind 4 left out), in strip order. */
    void rebuildTrackNavigator();
    /** Checks the button of the selected track only. */
    void checkNavigatorButtons();
    QList<QPointer<QPushButton>> navigatorButtons;
    QScrollArea* trackListScroll() const { return m_trackListScroll; }

    // What plays each strip (MixerInstruments.cpp).

    bool setTrackInstrument(int trackId, int pluginId, const QString& name);
    /** Places a newly loaded instrument provisionally on an empty track. */
    bool routeInstrumentToTrack(int trackId, int pluginId, const QString& name);
    bool releaseUnchosenInstrument(int trackId, int pluginId);
    /** Moves the instrument here from any other strip (its owner's path with it). */
    MixerStripState* assignInstrument(int trackId, int pluginId, const QString& name, bool routeChosen);
    /** A strip's request for a catalogue instrument; a failed load keeps what the strip had. */
    void loadStripInstrument(int trackId, const PluginDescriptor& descriptor);
    bool clearStripInstrument(int trackId, int pluginId);
    void clearStripSource(int trackId);
    void setStripAudioFile(int trackId, const QString& clipPath, const QString& displayName);
    /** Places a plug-in as an insert or instrument of a track (-1: nowhere), out of every other place. */
    bool insertPlugin(int pluginId, int targetTrack, bool asInsert, const QString& name, const QString& path,
                      bool routeChosen);
    bool findPluginSlot(int pluginId, QString& role, int& trackId, int& slot, bool& bypassed) const;
    int instrumentTrackOf(int pluginId) const;
    std::int32_t ownInstrumentOf(int trackId) const;
    bool isInstrumentEnabled(int pluginId) const;
    QString sourceNameOf(int trackId) const;
    QString audioFileOf(int trackId) const;
    int effectHostTrack(int pluginId, bool* found) const;
    QString effectHostName(int pluginId) const;
    int firstUnusedTrack(const QSet<int>& excluded) const;
    /** The live instances no strip holds as an insert, with unique labels. */
    QList<QPair<std::int32_t, QString>> availableInstruments() const;
    void refreshAvailableInstruments();
    QList<QPair<std::int32_t, QString>> availableInstrumentList() const { return m_availableInstruments; }

    // The window's plug-in operations, by strip index (the master at its index).

    /** Sets the strip's instrument: kind 2 with the id, its name and path. */
    void setStripInstrument(int channel, std::int32_t id, const QString& name, const QString& path, bool routeChosen);
    /** The track whose instrument or chain holds the instance (the master: -1000); -1 when none. */
    int trackForInstrument(std::int32_t id) const;
    int stripHoldingPlugin(std::int32_t id, bool* found) const;
    /** The plug-in ids of the channel's chain (rack members included); empty for the master and outside. */
    QList<std::int32_t> stripInsertIds(int channel) const;
    QString stripLabelForPlugin(std::int32_t id) const;
    QString stripDisplayName(std::int32_t id, bool bypass);
    /** Empties every chain and instrument place (plug-ins reloaded by the window). */
    void clearPluginPlaces();
    /** The strip of a channel (-1000 the master; below 0 the first), made when missing; null past 127. */
    Strip* stripForChannel(int channel);

    // The inspector of the selected track (MixerInspector.cpp).

    QWidget* buildInspector();
    void rebuildSends();
    /** Builds what is missing of the inserts section and refreshes it for the selected strip. */
    void buildInsertsSection();
    /** Keeps one card per slot of the strip, in slot order, before "+  Add Insert". */
    void syncInsertCards(const MixerStripState* strip);
    InsertCardWidget* makeInsertCard(const MixerInsert& slot);
    /** The effect count of the head and the chain map's bars. */
    void refreshInsertsSummary();
    void revealAddInsertButton();
    void renameInsert(int track, int slot);
    void appendRackMenuEntries(QMenu* menu, int slot);
    QMenu* makeRackModeMenu();
    /** A rack-mode menu choice: 0, 2 or 3 a rack of that mode, -1 the Mid/Side EQ. */
    void runRackMode(int mode);
    void showRackModeMenu();
    /** Moves a slot by delta places (no undo record), then rebuilds and syncs. */
    void moveInsert(int track, int slot, int delta);
    /** Where a dragged card lands when released at a global y. */
    int insertDropTarget(int dragged, int globalY) const;
    void dropInsertCard(int dragged, int globalY);
    void followInsertDrag(int globalY);
    void stopInsertDrag();
    void insertDragAutoscrollStep();
    void updateChainMapVisibility();
    void updateChainMapRange();
    void jumpToInsert(int index);
    void showAddEffectMenu(int trackId, const QPoint& globalPos);
    void showAddEffectMenuAtCursor();
    QMenu* makeAddEffectMenu(const std::function<int()>& trackAtChoice);
    /** The input and output rows of the inspector. */
    void refreshIoSection();
    /** After a theme change: rows, strips, the dB ruler, the add buttons and the cards. */
    void restyle();
    void installMidiFxHooks(std::function<midifxui::Hooks(std::int32_t)> provider);
    void removeSend(std::int32_t trackId, std::int32_t targetId);
    /** Hands a strip's active sends (the first 8) to the engine. */
    void pushSends(std::int32_t trackId);
    void refreshInspectorCounts();
    Strip* selectedStrip();

    // Wheel scrolling (MixerViewWheel.cpp).

    /** Wheel events of the watched scroll areas; true when taken. */
    bool wheelFilter(QObject* watched, QEvent* event);
    bool stripAreaWheel(QWheelEvent* event);
    /** The touch-pad amounts gathered over the strips, once per interface update. */
    void applyPendingStripScroll();
    /** The first visible strip's width plus the strip spacing; 60 without one. */
    int stripPitch() const;
    scrollgesture::Glide& stripGlide();

    // Meters (MixerViewMeters.cpp).

    /** Advances the meters by the clock and gives the strips in view their values. */
    void onMeterTick();
    /** While the view is hidden: advances the meters for the track headers. */
    void advanceMetersWhenHidden();
    /** One step with peaks the window has taken this frame; the strips in view get their values while shown. */
    void feedMeters(const float* left, const float* right, int count, float masterLeft, float masterRight);
    /** Clears the latch of a track (0..127), of the master for a negative index, of all of them for `kAllClips`. */
    void clearClipLatches(int track);
    static constexpr int kAllClips = 1000;
    MixerMeterState meterState;

    // Hooks the window fills; each is optional.
    std::function<void(const QString&)> statusHook;
    std::function<QColor(int)> trackColourHook;
    std::function<void(bool begin, const QString& text)> undoMacroHook;
    std::function<void(int track, std::int32_t pluginId)> pluginPlacedHook;
    std::function<void(int track, const QList<MixerInsert>& before, const QString& text, int value)> insertLayoutHook;
    std::function<bool(std::int32_t pluginId)> removeEffectHook;
    std::function<bool(int track, int slot)> removeRackHook;
    std::function<void()> insertsChangedHook;
    std::function<void(int track, int slot)> openRackHook;
    std::function<void(int track)> addEffectMenuHook;
    std::function<void(QMenu*, int track)> stripMenuHook;
    std::function<void(QMenu*, int pluginId)> automationMenuHook;
    std::function<void(QMenu*, int pluginId)> routingMenuHook;
    std::function<bool(int pluginId)> pluginUsableHook;
    /** The catalogue's effects; pluginCatalogEffects when empty. */
    std::function<QList<PluginDescriptor>()> catalogueEffects;
    // The names the window's wiring uses for three of them.
    std::function<void(const QString&)>& statusText = statusHook;
    std::function<QColor(int)>& trackColour = trackColourHook;
    std::function<void(bool begin, const QString& text)>& undoMacro = undoMacroHook;

    QList<QPair<QString, QString>> inputSources;
    qint64 changeStamp = 0; // bumped by every strip change the badges read
    std::uint8_t masterClipLatch = 0;
    std::uint8_t channelClipLatch[128] = {};

    QWidget* toolbarZone = nullptr; // `MixerToolbarZone`
    QWidget* leftPanel = nullptr;   // `MixerLeftPanel`
    QToolButton* viewStateButton = nullptr;
    QToolButton* closeButton = nullptr;
    QToolButton* addStripButton = nullptr;
    QWidget* toolbar = nullptr;
    QWidget* mainRow = nullptr;
    QWidget* trackListPanel = nullptr;
    QWidget* stripHost = nullptr;
    QWidget* masterHost = nullptr;
    QScrollArea* stripScroll = nullptr;
    QScrollBar* topBar = nullptr;
    DbScaleRulerWidget* dbRuler = nullptr;
    QSplitter* leftSplit = nullptr;

    std::int32_t selectedTrackId = 0;  // -1000 the master
    QSet<int> armedTracks;
    QSet<std::uint64_t> feedbackSends; // sendKey(source, target) of blocked sends
    std::function<int(std::int32_t)> laneKindOf; // without a tree: the window's lane kinds
    std::function<void(std::int32_t, const QList<SendState>&)> sendsToEngine; // when set, instead of the engine
    std::function<void(std::int32_t, bool)> bypassInEngine; // the back ends' bypass, when set
    /** The MIDI effects panel's hooks for an instrument. */
    std::function<midifxui::Hooks(int pluginId)> instrumentPanelHooks;
    /** Lets a test answer the rename sheet (the sheet and its line edit) before it runs. */
    std::function<void(QDialog*, QLineEdit*)> renameSheetHook;
    MixerInspectorParts inspector;
    QSet<std::int32_t> bypassedIds;
    int stripRefreshes = 0;

    QList<Strip> strips; // the ordinary strips in track order, the master last

signals:
    void minimizeRequested();
    void viewStateToggleRequested();
    void pluginEditorRequested(std::int32_t pluginId);
    void sourceJumpRequested(int channelIndex);
    void addChannelRequested();
    void masterVolumeChanged(float linearGain);
    void channelRenamed(int channelIndex, const QString& name);
    void channelWidthChanged(int channelIndex, float width);
    void insertMixEdited();
    void channelParamEdited(int channelIndex, int param, float before, float after, qulonglong gesture);
    void channelMuteSoloEdited(int channelIndex, bool solo, bool on);
    void channelFaderStateChanged(int channelIndex);
    void channelMuteSoloChanged(int channelIndex, bool muted, bool soloed);
    void channelArmRequested(int channelIndex, bool armed);
    void channelRoutingCleared(int channelIndex);
    void pluginInstanceRetired(std::int32_t pluginId);
    void channelClipRouted(int channelIndex, const QString& clipPath);
    void channelSendsChanged(std::int32_t channelIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    /** The widgets re-read their records (their pointers follow the table);
     *  call after replacing `strips` wholesale. Widgets past the table hold none. */
    void rebindStripWidgets();

private:
    void buildShell();
    void syncAllStripWidgets();
    void notifyMixerParameter(int channel, const QString& parameter, float value);
    void engineChain(MixerStripState& record, QSet<int>& usedSlots, QList<std::int32_t>& chain);
    int stripIndexOf(int trackId) const;
    void reportStatus(const QString& text) const;
    QToolButton* makeAddButton(const QString& text);
    int insertCardPitch() const;
    void runAddEffectMenu(const QPoint& globalPos, const std::function<int()>& trackAtChoice);
    void pushBypass(std::int32_t id, bool on);
    /** After a source change: inserts section (when selected or always), strips, source lists, engine. */
    void sourceChanged(int trackId, bool insertsAlways = false);

    int m_viewState = 0;
    bool m_sidePanelRight = false;
    bool m_shown = false;
    const TrackTree* m_tree = nullptr;
    QList<MixerStrip*> m_stripWidgets;
    void pushStripMeters();
    QHBoxLayout* m_stripLayout = nullptr;
    QHBoxLayout* m_masterLayout = nullptr;
    QHBoxLayout* m_mainRowLayout = nullptr;
    QHash<std::int32_t, std::int32_t> m_pluginRouting;
    QHash<int, std::int32_t> m_pushedPrimary;
    QHash<int, QList<std::int32_t>> m_pushedExtras;
    QSet<int> m_rackSlots;
    int m_routingGeneration = 0;
    int m_meterListener = 0;
    QElapsedTimer m_meterClock;
    QHash<QObject*, QPointF> m_wheelRemainders;
    QPointF m_stripRemainder;
    QPointF m_stripPending;
    qint64 m_stripLastApplyMs = 0;
    std::shared_ptr<scrollgesture::Glide> m_stripGlide;
    int m_scrollListener = 0;
    double meterClockStep();
    int m_dragListener = 0;
    QScrollArea* m_trackListScroll = nullptr;
    QVBoxLayout* m_trackListLayout = nullptr;
    int m_dragGlobalY = 0;
    QList<QPair<std::int32_t, QString>> m_availableInstruments;
};
