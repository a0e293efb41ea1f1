// The track-header column: the master title, the song-tempo band, the header
// list with its floating "+ Add Track" footer, the headers and their wiring,
// the drop marks while a header is dragged and the instrument badges.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/plugins/controller/PluginInfoCard.h"

#include "ui/mainwindow/header/HeaderDoubleClick.h"
#include "ui/mainwindow/header/HeaderDropMarks.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/shared/TrackColourUndo.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/timeline/TimelineView.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "model/ClipData.h"
#include "app/core/ActionRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kColumnWidth = 180;
// Sizes the colour table and the stack buffer for badge marks. More headers than this still get
// badges through a heap buffer.
constexpr int kTrackLimit = 128;

QString titleTemplate()
{
    // Shared by the master title and the song-tempo band, so a change here restyles both. The
    // ${...} parts are left for applyThemeTemplate to fill in.
    return QStringLiteral(
        "${if controls.style=kit}"
        "color: ${textSecondary}; background: ${panelBg}; border: none; border-bottom: 1px solid ${borderSubtle};"
        " padding-left: 9px; font-size: 12px;"
        "${else}"
        "color: ${textBright}; background: ${panelBgAlt}; border: 1px solid ${borderSubtle}; padding-left: 8px;"
        " font-size: 12px;"
        "${end}");
}

/** A track's lane kind: the view's record, else folder or ordinary from its rows. */
int laneKindOf(const TimelineView* view, int track)
{
    const int kind = view->laneKind(track);
    // A negative kind means the view has no record for this track, so the row list decides between
    // folder (1) and ordinary (0).
    if (kind >= 0)
        return kind;
    if (track >= 0 && track < view->trackRows.tracks.size())
        return view->trackRows.tracks[track].kind == TimelineRows::Folder ? 1 : 0;
    return 0;
}

} // namespace

// Builds the column from top to bottom and puts it into workspaceSplitter, which must exist by
// then. The order inside matters: the header list and the colour table come before the rows,
// because addTrackHeaderRow does nothing without the list and makeTrackHeader reads the colours.
void MainWindow::setupTrackHeaderColumn()
{
    headerColumn = new QWidget(this);
    headerColumn->setObjectName(QStringLiteral("trackHeaders"));
    auto* layout = new QVBoxLayout(headerColumn);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    masterTitle = new QLabel(QStringLiteral("Master"), headerColumn);
    masterTitle->setObjectName(QStringLiteral("TrackHeadersTitle"));
    applyThemeTemplate(masterTitle, titleTemplate());
    masterTitle->setToolTip(QStringLiteral("Master: right-click to automate the tempo, or a plug-in that is not on a track"));
    masterTitle->setFixedHeight(58);
    masterTitle->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(masterTitle, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        showMasterHeaderMenu(masterTitle->mapToGlobal(pos));
    });
    auto* titleRow = new QHBoxLayout(masterTitle);
    titleRow->setContentsMargins(0, 0, 6, 0);
    titleRow->addStretch(1);
    globalLanesToggle = new QToolButton(masterTitle);
    globalLanesToggle->setFixedSize(18, 18);
    globalLanesToggle->setCursor(Qt::PointingHandCursor);
    globalLanesToggle->setFocusPolicy(Qt::NoFocus);
    globalLanesToggle->setArrowType(Qt::DownArrow);
    globalLanesToggle->setToolTip(QStringLiteral("Hide global automation lanes"));
    applyThemeTemplate(globalLanesToggle, QStringLiteral("QToolButton{border:none;background:transparent;}"
                                                         "QToolButton:hover{background:${hoverBg};border-radius:${radius.chip|3px};}"));
    globalLanesToggle->hide();
    titleRow->addWidget(globalLanesToggle);
    connect(globalLanesToggle, &QToolButton::clicked, this, [this] {
        globalLanesCollapsed = !globalLanesCollapsed;
        // Takes the same path as a track's own automation toggle, with -1000 passed where a track
        // index would stand. The flag is flipped first, so the lanes, arrow and tooltip all follow
        // the new state.
        collapseLanesAnimated(-1000, globalLanesCollapsed);
        globalLanesToggle->setArrowType(globalLanesCollapsed ? Qt::RightArrow : Qt::DownArrow);
        globalLanesToggle->setToolTip(globalLanesCollapsed ? QStringLiteral("Show global automation lanes")
                                                           : QStringLiteral("Hide global automation lanes"));
    });
    layout->addWidget(masterTitle);

    songTempoBand = new QLabel(headerColumn);
    songTempoBand->setObjectName(QStringLiteral("SongTempoBand"));
    songTempoBand->setTextFormat(Qt::RichText);
    applyThemeTemplate(songTempoBand, titleTemplate());
    songTempoBand->setFixedHeight(44);
    songTempoBand->setContextMenuPolicy(Qt::CustomContextMenu);
    songTempoBand->hide();
    layout->addWidget(songTempoBand);

    headerColumn->setFixedWidth(kColumnWidth);

    trackHeaderList = new TrackHeaderList(headerColumn);
    trackHeaderList->setObjectName(QStringLiteral("TrackHeaderList"));
    // Filled with default, invalid colours up front, so the bounds check in makeTrackHeader passes
    // for the first 128 tracks.
    trackColors = QList<QColor>(kTrackLimit);
    headerBadgesOn = theme::lookTestHolds(u"trackHeader.style=detailed");
    for (int t = 0; t < 16; ++t)
        addTrackHeaderRow(t, QStringLiteral("Track %1").arg(t + 1));
    layout->addWidget(trackHeaderList, 1);

    // A child of the viewport and not part of the layout, so it can float over the rows.
    // placeFooter therefore has to position it, once the list knows its footer.
    auto* footer = new AddTrackFooterButton(trackHeaderList->viewport());
    footer->setObjectName(QStringLiteral("AddTrackButton"));
    addTrackButton = footer;
    footer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(footer, &QPushButton::clicked, this, [this] { Actions::trigger(QStringLiteral("track.add")); });
    connect(footer, &QWidget::customContextMenuRequested, this, &MainWindow::showAddTrackMenu);
    trackHeaderList->footer = footer;
    footer->show();
    trackHeaderList->placeFooter();
    updateAddTrackButton();

    workspaceSplitter->addWidget(headerColumn);
}

void MainWindow::addTrackHeaderRow(int trackIndex, const QString& name)
{
    if (!trackHeaderList)
        return;
    TrackHeaderWidget* header = makeTrackHeader(trackIndex, name);
    // Constructing the item with the list as parent appends it at the end, so the row order is the
    // order of calls, while trackHeaders is indexed by track.
    auto* item = new QListWidgetItem(trackHeaderList);
    item->setSizeHint(QSize(kColumnWidth, sharedRowHeight()));
    trackHeaderList->setItemWidget(item, header);
    // Gaps are padded with null when a track is added out of order, which is one reason why users
    // of trackHeaders test each entry. The index must not be negative.
    while (trackHeaders.size() <= trackIndex)
        trackHeaders.append(nullptr);
    trackHeaders[trackIndex] = header;
}

void MainWindow::updateAddTrackButton() { refreshAddTrackButton(*this); }

// Creates one header and connects its signals to the window, the mixer and the undo record. It
// neither adds the header to the list nor stores it in trackHeaders; addTrackHeaderRow does both.
// The handlers take the track index from the signal, and look the header up again instead of
// capturing it.
TrackHeaderWidget* MainWindow::makeTrackHeader(int trackIndex, const QString& name)
{
    auto* header = new TrackHeaderWidget(name, trackIndex, trackHeaderList);
    connectPluginSignals(nullptr, nullptr, header, nullptr);
    installOpenOnDoubleClick(*this, header);
    header->setRowHeight(sharedRowHeight());
    if (trackIndex >= 0 && trackIndex < trackColors.size())
        header->setColour(trackColors[trackIndex]);
    // A header that already shows the state reports its own change (a setter or
    // a click, recorded through muteSoloEdited); any other request is recorded here.
    connect(header, &TrackHeaderWidget::muteToggleRequested, this, [this](int index, bool mute) {
        if (index < 0 || index >= trackHeaders.size() || !trackHeaders[index])
            return;
        // Must be read before setMuted, after which the two values would agree. If the header
        // shows unmuted and mute is true, this is a request from elsewhere and is recorded below;
        // if they already match, muteSoloEdited does the recording, and a second entry here would
        // duplicate it.
        const bool request = trackHeaders[index]->muted != mute;
        trackHeaders[index]->setMuted(mute);
        // The strip setter takes both flags at once, so the current solo state is passed back
        // unchanged.
        if (mixerViewWidget && index < mixerViewWidget->strips.size())
            mixerViewWidget->setStripMuteSolo(index, mute, mixerViewWidget->strips[index].soloed);
        // Published after the header and the strip have both been given the new value.
        publishSequencerSnapshot();
        if (request)
            noteWindowMuteSoloEdit(*this, index, false, mute);
    });
    connect(header, &TrackHeaderWidget::soloToggleRequested, this, [this](int index, bool solo) {
        if (index < 0 || index >= trackHeaders.size() || !trackHeaders[index])
            return;
        // Works like the mute handler: compare first, then set, so that one change is recorded
        // once. The true passed to noteWindowMuteSoloEdit marks the edit as solo.
        const bool request = trackHeaders[index]->soloed != solo;
        trackHeaders[index]->setSoloed(solo);
        if (mixerViewWidget && index < mixerViewWidget->strips.size())
            mixerViewWidget->setStripMuteSolo(index, mixerViewWidget->strips[index].muted, solo);
        publishSequencerSnapshot();
        if (request)
            noteWindowMuteSoloEdit(*this, index, true, solo);
    });
    connect(header, &TrackHeaderWidget::muteSoloEdited, this,
            [this](int index, bool solo, bool on) { noteWindowMuteSoloEdit(*this, index, solo, on); });
    connect(header, &TrackHeaderWidget::colorChangeRequested, this,
            [this](int index, const QColor& colour) { trackundo::chooseTrackColour(*this, index, colour); });
    connect(header, &TrackHeaderWidget::armToggleRequested, this, &MainWindow::setTrackArmed);
    connect(header, &TrackHeaderWidget::inputChipRequested, this, &MainWindow::showTrackInputPopup);
    connect(header, &TrackHeaderWidget::listenRequested, this, &MainWindow::onTrackListenRequested);
    connect(header, &TrackHeaderWidget::renameRequested, this, &MainWindow::renameTrack);
    connect(header, &TrackHeaderWidget::automationCollapseToggled, this, &MainWindow::collapseLanesAnimated);
    connect(header, &TrackHeaderWidget::folderCollapseToggled, this, [this](int index, bool collapsed) {
        if (timeline)
            collapseFolderAnimated(index, collapsed);
    });
    connect(header, &TrackHeaderWidget::headerDragHover, this, &MainWindow::updateHeaderDropMark);
    connect(header, &TrackHeaderWidget::headerDragCancelled, this, &MainWindow::clearHeaderDropMarks);
    connect(header, &TrackHeaderWidget::headerDragDropped, this, &MainWindow::onTrackHeaderDropped);
    // Under the linear and simple workflows the first request opens the chain page and arms its tip.
    connect(header, &TrackHeaderWidget::fxRequested, this, [this](int index, const QPoint& at) {
        if (index < 0)
            return;
        // The flag belongs to the window, so the first request from one header uses it up for all
        // of them. It is set only inside this branch; a request made without a mixer or under
        // another workflow opens the popover and leaves the flag alone.
        if (workflow::isLinearOrSimple() && mixerViewWidget && !fxChainFirstRequestHandled) {
            fxChainFirstRequestHandled = true;
            openTrackChain(index);
            armFxChainTip(index);
            return;
        }
        TrackFxPopover::showAt(pluginController(), index, at);
    });
    connect(header, &TrackHeaderWidget::volumeGestureBegan, this, [this](int index) {
        if (mixerViewWidget)
            mixerViewWidget->beginStripGesture(index);
    });
    connect(header, &TrackHeaderWidget::volumeEdited, this, [this](int index, float gain) {
        if (mixerViewWidget)
            mixerViewWidget->setStripVolume(index, gain);
    });
    connect(header, &TrackHeaderWidget::meterClipClearRequested, this, [this](int index) {
        // Guards the mixer call alone; the clip record below is removed even when there is no
        // mixer, so the input watch can report again.
        if (mixerViewWidget && index >= 0 && index < 128)
            mixerViewWidget->clearClipLatches(index);
        clippedInputs.remove(index); // the next clip of its input is told again
    });
    connect(header, &TrackHeaderWidget::contextMenuRequested, this, &MainWindow::showTrackContextMenu);
    connect(header, &TrackHeaderWidget::selectRequested, this, &MainWindow::selectTrackRow);
    // Part of the badge cache key. Without this step a new header could stay without a badge,
    // because unchanged clips and mixer would let refreshTrackInstrumentBadges return early.
    ++headerChangeCounter;
    return header;
}

void MainWindow::collapseLanesAnimated(int trackIndex, bool collapsed)
{
    if (!timeline)
        return;
    // The flag is inverted here: the signal says collapsed, the setter wants visible.
    setTrackLanesVisible(trackIndex, !collapsed);
}

void MainWindow::collapseFolderAnimated(int trackIndex, bool collapsed)
{
    if (!timeline || !trackHeaderList)
        return;
    setTrackFolderCollapsed(trackIndex, collapsed);
}

void MainWindow::clearHeaderDropMarks()
{
    for (const QPointer<TrackHeaderWidget>& header : trackHeaders)
        if (header)
            header->setDropMark(0);
}

void MainWindow::updateHeaderDropMark(int from, int to, int zone)
{
    // Cleared before the target is tested, so the mark on the previous row disappears even when
    // the pointer has moved to a place that accepts no drop.
    clearHeaderDropMarks();
    if (!timeline || to < 0 || from == to || to >= trackHeaders.size() || !trackHeaders[to])
        return;
    // The tree is rebuilt from the timeline on each hover, with kinds and parents as parallel
    // lists indexed by track. Both need an entry for every track, including those whose header is
    // null, or the indices would shift.
    headerdrop::Tree tree;
    for (int t = 0; t < trackHeaders.size(); ++t) {
        tree.kinds.append(laneKindOf(timeline.data(), t));
        tree.parents.append(timeline->trackParent(t));
    }
    trackHeaders[to]->setDropMark(headerdrop::markFor(tree, from, to, zone));
}

// Picks the badge text from instrument names first and clip marks second. The marks are bits set
// in refreshTrackInstrumentBadges: 1 a clip that is not a pattern, 2 a pattern with a sample or
// step lanes, 4 any pattern, 8 a clip that targets this track's mixer channel. A track marked with
// 4 alone gets no text.
QString MainWindow::instrumentBadgeText(const QString& mainInstrument, const QStringList& further, int marks)
{
    if (mainInstrument.isEmpty()) {
        // Tested before the audio bits, so a track holding both a sampled pattern and an audio
        // clip reads "Sampler".
        if (marks & 2)
            return QStringLiteral("Sampler");
        if (marks & (1 | 8))
            return QStringLiteral("Audio");
        return {};
    }
    // One further instrument is named in full, as in "Keys + Bass"; two or more are counted, so
    // "Keys" with two others reads "Keys +2".
    if (further.size() == 1)
        return mainInstrument + QStringLiteral(" + ") + further.first();
    if (further.size() >= 2)
        return mainInstrument + QStringLiteral(" +%1").arg(further.size());
    return mainInstrument;
}

// Works in three stages: pass each strip's channel state to the headers, collect clip marks per
// track, then combine marks, instrument names, markers and gain into one badge per track. The last
// two stages are skipped when neither look shows badges or when nothing in the cache key has
// changed.
void MainWindow::refreshTrackInstrumentBadges(bool force)
{
    const bool mixerDetailed = theme::lookTestHolds(u"mixerStrip.style=detailed");
    MixerView* mixer = mixerViewWidget.data();
    TimelineView* view = timeline.data();
    // Stands ahead of the cache test, so slider and insert state are passed on at each call,
    // whatever the badge look.
    if (mixer) {
        // The painted headers show the level slider with a strip and light FX with inserts.
        QList<std::pair<bool, bool>> channels(trackHeaders.size(), { false, false });
        // Master strips and track ids beyond the headers are passed over. A track that no strip
        // names keeps false for both values.
        for (const MixerStripState& s : mixer->strips)
            if (!s.isMaster && s.trackId >= 0 && s.trackId < channels.size())
                channels[s.trackId] = { true, !s.inserts.isEmpty() };
        for (int t = 0; t < channels.size(); ++t)
            if (TrackHeaderWidget* header = trackHeaders[t].data())
                header->setChannelState(channels[t].first, channels[t].second);
    }
    if ((!headerBadgesOn && !mixerDetailed) || !view || !mixer)
        return;
    const qint64 clipStamp = view->clipsRevision();
    const std::uint64_t instances = std::uint64_t(pluginui::instanceNames().size());
    // All four stamps must match for the early return; force skips the comparison but still stores
    // fresh stamps below.
    if (!force && badgeCache.valid && badgeCache.clips == clipStamp && badgeCache.mixer == mixer->changeStamp
        && badgeCache.instances == instances && badgeCache.headers == headerChangeCounter)
        return;
    badgeCache = { true, clipStamp, mixer->changeStamp, instances, headerChangeCounter };
    ++badgeRefreshes;
    const int n = int(trackHeaders.size());
    if (n <= 0)
        return;
    // Zeroed marks for up to 128 tracks live on the stack, which spares an allocation per refresh.
    // heapMarks is declared outside the branch because marks points into it until the end of the
    // function.
    std::uint8_t stackMarks[kTrackLimit] = {};
    std::vector<std::uint8_t> heapMarks;
    std::uint8_t* marks = stackMarks;
    if (n > kTrackLimit) {
        heapMarks.assign(std::size_t(n), 0);
        marks = heapMarks.data();
    }
    for (const morvellan::ClipData* clip : view->clips) {
        if (!clip || clip->detached || clip->trackIndex < 0 || clip->trackIndex >= n)
            continue;
        // 6 is 4 + 2, a pattern that carries its own sound; 4 is a pattern without one.
        if (clip->kind == QLatin1String("pattern"))
            marks[clip->trackIndex] |= (!clip->samplePath.isEmpty() || !clip->stepLanes.isEmpty()) ? 6 : 4;
        else
            marks[clip->trackIndex] |= 1;
        // An audio clip on track 2 that targets channel 5 sets 1 on track 2 and 8 on track 5, so
        // without instruments both read "Audio".
        if (clip->targetMixerChannel >= 0 && clip->targetMixerChannel < n)
            marks[clip->targetMixerChannel] |= 8;
    }
    for (int t = 0; t < n; ++t) {
        TrackHeaderWidget* header = trackHeaders[t].data();
        if (!header && !mixerDetailed)
            continue;
        QStringList names = trackInstrumentNames ? trackInstrumentNames(t) : QStringList();
        // The mixer's record is the fallback when the callback is unset or gives no names; ids of
        // 0 or less mean no instrument.
        if (names.isEmpty()) {
            const std::int32_t id = mixer->instrumentPluginOf(t);
            if (id > 0)
                names.append(pluginui::instanceDisplayName(id));
        }
        // value(0) and mid(1) accept an empty list and give an empty name and list, so no size
        // test is needed.
        const QString main = names.value(0);
        const QStringList further = names.mid(1);
        const QString text = instrumentBadgeText(main, further, marks[t]);
        const auto markers = stripMarkers ? stripMarkers(t) : std::pair<bool, bool>(false, false);
        const double gain = mixer->stripGain(t);
        // A badge appears once the track has content, a marker, a special lane kind or a gain away
        // from 1. Including badgeShown keeps it there afterwards, for instance when the last clip
        // is removed.
        const bool shown = marks[t] != 0 || !main.isEmpty() || markers.first || markers.second
            || laneKindOf(view, t) != 0 || std::abs(gain - 1.0) > 1e-4
            || (header && header->badgeShown);
        if (header && headerBadgesOn) {
            header->setBadge(text, shown, markers.first);
            header->setGainShown(gain);
        }
        // Runs without a header too, since the mixer strip has a badge of its own.
        if (mixerDetailed)
            mixer->setStripBadge(t, text, shown);
    }
}
