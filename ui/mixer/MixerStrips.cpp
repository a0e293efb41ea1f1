// The strip table: creation, lookups that never fail, clamping setters with
// their engine calls and signals, selection, reset, take and restore, the
// strip widgets' placement and wiring, and the window's index-based calls.
#include "ui/mixer/MixerView.h"

#include "ui/mixer/InspectorSwitch.h"

#include "engine/instances/PluginInstances.h"
#include "engine/mixer/Audibility.h"
#include "engine/mixer/ChannelRouting.h"
#include "engine/mixer/MixerState.h"
#include "ui/mixer/MixerParameterEvents.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/timeline/TrackTree.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Ids count from 0 and names from 1, so track id 0 reads "Track 1".
QString numberedTrackName(int trackId)
{
    return QStringLiteral("Track %1").arg(trackId + 1);
}

QList<ClipChoice> clipChoicesOf(const QList<QPair<QString, QString>>& sources)
{
    QList<ClipChoice> out;
    out.reserve(sources.size());
    for (const auto& s : sources)
        out.append({ s.first, s.second });
    return out;
}

/** The strip calls its hook with the channel first. */
std::function<void(int, QMenu*)> stripMenuHookOf(const std::function<void(QMenu*, int)>& hook)
{
    // An empty hook must stay empty. A lambda around it would test as set, and calling it would
    // throw std::bad_function_call.
    if (!hook)
        return nullptr;
    return [hook](int channel, QMenu* menu) { hook(menu, channel); };
}

} // namespace

// ---------------------------------------------------------------- table

void MixerView::createStrips(int count)
{
    // Appends without looking at what the table already holds, and numbers the tracks from 0. It
    // therefore expects an empty table, as setTrackStripCount ensures; on a filled one the ids
    // would repeat and a second master would appear. The master goes last, and addTrackStrip keeps
    // it there.
    count = std::clamp(count, 0, kMaxTrackStrips);
    for (int i = 0; i < count; ++i) {
        MixerStripState s;
        s.trackId = i;
        s.name = numberedTrackName(i);
        strips.append(s);
    }
    MixerStripState master;
    master.trackId = kMasterTrackId;
    master.isMaster = true;
    master.name = QStringLiteral("Master");
    strips.append(master);
    // Appending may have moved the records in memory, so widgets that already exist get fresh
    // pointers before anything uses them. The loop below then starts at the current widget count
    // and adds widgets just for the records that lack one, which keeps widget i on record i.
    rebindStripWidgets();
    for (int i = int(m_stripWidgets.size()); i < strips.size(); ++i)
        makeStripWidget(&strips[i]);
    ensureAddStripButton();
    rebuildTrackNavigator();
    selectStrip(0);
    ++changeStamp;
    // Deferred until control returns to the event loop, because the new widgets have not been laid
    // out yet at this point. The other functions that change the strip row do the same.
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
}

// A track id is not an index: the master has id -1000 but sits behind the tracks. Code that needs
// both the record and its widget asks for the index here, since the two lists run in parallel.
int MixerView::stripIndexOf(int trackId) const
{
    for (int i = 0; i < strips.size(); ++i)
        if (strips[i].trackId == trackId)
            return i;
    return -1;
}

// The pointer leads into the strips list. It holds only until a record is inserted or removed, so
// don't keep it across such a call.
MixerStripState* MixerView::stripFor(int trackId)
{
    const int i = stripIndexOf(trackId);
    return i < 0 ? nullptr : &strips[i];
}

const MixerStripState* MixerView::stripFor(int trackId) const
{
    const int i = stripIndexOf(trackId);
    return i < 0 ? nullptr : &strips[i];
}

MixerStrip* MixerView::stripWidgetFor(int trackId) const
{
    // Negative ids, the master's included, get no widget here. Callers that want the master look
    // for it through the records, as showAutomatedMasterVolume does.
    if (trackId < 0)
        return nullptr;
    // In the usual table a track's id equals its index, so this test avoids the scan. The id is
    // still compared, because records may have been removed or inserted; the loop below handles
    // tracks that sit elsewhere.
    if (trackId < strips.size() && trackId < m_stripWidgets.size() && !strips[trackId].isMaster
        && strips[trackId].trackId == trackId)
        return m_stripWidgets[trackId];
    for (int i = 0; i < std::min(strips.size(), m_stripWidgets.size()); ++i)
        if (!strips[i].isMaster && strips[i].trackId == trackId)
            return m_stripWidgets[i];
    return nullptr;
}

// Widgets keep raw pointers into the strips list, and an insertion or removal can move the
// records. This must follow each such change before a widget reads its record. Widgets beyond the
// last record get null.
void MixerView::rebindStripWidgets()
{
    for (int i = 0; i < m_stripWidgets.size(); ++i)
        m_stripWidgets[i]->setRecord(i < strips.size() ? &strips[i] : nullptr);
}

// Rebinds first, so that the refresh reads live records and not stale addresses.
void MixerView::syncAllStripWidgets()
{
    rebindStripWidgets();
    for (MixerStrip* w : m_stripWidgets)
        w->refreshFromState();
    ++changeStamp;
}

int MixerView::countTrackStrips() const
{
    int n = 0;
    for (const MixerStripState& s : strips)
        n += s.isMaster ? 0 : 1;
    return n;
}

QString MixerView::trackName(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s ? s->name : QString();
}

bool MixerView::isStripMuted(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s && s->muted;
}

bool MixerView::isStripSoloed(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s && s->soloed;
}

float MixerView::stripGain(int trackId) const
{
    // An unknown id reads as unity gain. The getters below fall back in the same way to a neutral
    // value: centre pan, width 1, main output on, or an empty list.
    const MixerStripState* s = stripFor(trackId);
    return s ? s->gain : 1.0f;
}

float MixerView::masterGain() const
{
    return stripGain(kMasterTrackId);
}

float MixerView::stripPan(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s ? s->pan : 0.0f;
}

float MixerView::stripWidth(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s ? s->width : 1.0f;
}

bool MixerView::stripMainOutput(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s ? s->mainOutput : true;
}

QList<SendState> MixerView::stripSends(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s ? s->sends : QList<SendState>();
}

QList<MixerInsert> MixerView::stripInserts(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s ? s->inserts : QList<MixerInsert>();
}

QList<QPair<std::int32_t, QString>> MixerView::insertNames(int trackId) const
{
    QList<QPair<std::int32_t, QString>> out;
    if (const MixerStripState* s = stripFor(trackId))
        for (const MixerInsert& slot : s->inserts)
            out.append({ slot.pluginId, slot.name });
    return out;
}

std::int32_t MixerView::instrumentPluginOf(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    // Kind 2 alone is not enough, as setStripInstrument stores whatever id it is given. An id of 0
    // or less is reported as 0, so callers can test for a single value.
    return s && s->kind == 2 && s->pluginId > 0 ? s->pluginId : 0;
}

MixerStripState MixerView::stripState(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    // The master and unknown ids both give a record with track id -1. Callers must check for it,
    // as takeStrip does, before using the other fields.
    if (!s || s->isMaster) {
        MixerStripState none;
        none.trackId = -1;
        return none;
    }
    MixerStripState copy = *s;
    // The plain record copy above still shares its racks with the live strip. The deep copy cuts
    // that link, so later edits to the strip's racks don't reach the returned state.
    copy.inserts = copyInsertsDeep(s->inserts);
    return copy;
}

// ---------------------------------------------------------------- setters

void MixerView::notifyMixerParameter(int channel, const QString& parameter, float value)
{
    mixerevents::notifyParameter(channel, parameter, value);
}

// A gain of 3.0 is stored as 3.0 on a track and as 2.0 on the master. The engine, the signal and
// the parameter event then use the stored value, not the argument.
void MixerView::setStripVolume(int trackId, float gain)
{
    MixerStripState* s = stripFor(trackId);
    if (!s)
        return;
    // The master plays at most 2.0: the record keeps what the engine plays.
    s->gain = s->isMaster || trackId < 0 ? std::clamp(gain, 0.0f, 2.0f) : std::clamp(gain, 0.0f, 4.0f);
    if (trackId < 0) {
        engine::setMasterVolume(s->gain);
        emit masterVolumeChanged(s->gain);
    } else {
        engine::setChannelVolume(trackId, s->gain);
        emit channelFaderStateChanged(trackId);
    }
    syncAllStripWidgets();
    notifyMixerParameter(trackId, QStringLiteral("volume"), s->gain);
}

void MixerView::setStripPan(int trackId, float pan)
{
    MixerStripState* s = stripFor(trackId);
    if (!s)
        return;
    s->pan = std::clamp(pan, -1.0f, 1.0f);
    // The master's pan is stored, shown and reported, but no engine call is made for it.
    if (trackId >= 0)
        engine::setChannelPan(trackId, s->pan);
    syncAllStripWidgets();
    notifyMixerParameter(trackId, QStringLiteral("pan"), s->pan);
}

void MixerView::setStripWidth(int trackId, float width)
{
    if (trackId < 0)
        return;
    MixerStripState* s = stripFor(trackId);
    if (!s)
        return;
    s->width = std::clamp(width, 0.0f, 2.0f);
    engine::setTrackWidth(trackId, s->width);
    if (MixerStrip* w = stripWidgetFor(trackId))
        w->refreshFromState();
}

// Sets both values with one widget refresh, and unlike setStripVolume and setStripPan it emits no
// signal and sends no parameter event. Use those two when listeners have to hear of the change.
void MixerView::setStripVolumePan(int trackId, float gain, float pan)
{
    MixerStripState* s = stripFor(trackId);
    if (!s)
        return;
    s->gain = s->isMaster || trackId < 0 ? std::clamp(gain, 0.0f, 2.0f) : std::clamp(gain, 0.0f, 4.0f);
    s->pan = std::clamp(pan, -1.0f, 1.0f);
    if (trackId < 0) {
        engine::setMasterVolume(s->gain);
    } else {
        engine::setChannelVolume(trackId, s->gain);
        engine::setChannelPan(trackId, s->pan);
    }
    syncAllStripWidgets();
}

void MixerView::setStripMuteSolo(int trackId, bool muted, bool soloed)
{
    const int i = stripIndexOf(trackId);
    // Unchanged flags return before the signal, so a listener that writes the same state back does
    // not start another round. Note that this path updates the record and the widget but makes no
    // engine call of its own.
    if (i < 0 || (strips[i].muted == muted && strips[i].soloed == soloed))
        return;
    strips[i].muted = muted;
    strips[i].soloed = soloed;
    if (i < m_stripWidgets.size())
        m_stripWidgets[i]->setMuteSolo(muted, soloed);
    ++changeStamp;
    emit channelFaderStateChanged(trackId);
}

void MixerView::renameStrip(int trackId, const QString& name)
{
    MixerStripState* s = stripFor(trackId);
    // The trimmed text is used just for the blank test; an accepted name is stored with its
    // spaces.
    if (!s || name.trimmed().isEmpty() || name == s->name)
        return;
    s->name = name;
    syncAllStripWidgets();
    // Navigator buttons are matched by the channel number in their "chIndex" property. They are
    // held in QPointers, which turn null when a button is destroyed, hence the test before use.
    for (const QPointer<QPushButton>& b : navigatorButtons)
        if (b && b->property("chIndex").toInt() == trackId)
            b->setText(name);
    if (inspector.title && trackId == selectedTrackId)
        inspector.title->setText(name);
    buildInsertsSection();
}

void MixerView::selectStrip(int trackId)
{
    // The inspector's old picture slides towards the side the selection left.
    const int before = stripIndexOf(selectedTrackId), after = stripIndexOf(trackId);
    // Must run before the inspector is rebuilt below, while it still shows the old strip.
    // Positions are compared rather than ids: going from track 3 to the master gives 1, whereas
    // the master's id of -1000 would give -1. Selecting the same strip again, or one that is not
    // in the table, starts no slide.
    if (before >= 0 && after >= 0 && before != after)
        inspectorswitch::start(inspector.widget, after > before ? 1 : -1);
    // The functions called below take no track argument, so the new selection has to be stored
    // before them.
    selectedTrackId = trackId;
    for (MixerStrip* w : m_stripWidgets)
        w->setSelected(w->trackId() == trackId);
    checkNavigatorButtons();
    if (inspector.title) {
        const MixerStripState* s = stripFor(trackId);
        inspector.title->setText(s ? s->name : QStringLiteral("Channel"));
    }
    buildInsertsSection();
    rebuildInputSources();
    refreshAvailableInstruments();
}

void MixerView::setStripArmed(int trackId, bool armed)
{
    // The set outlives the widget: makeStripWidget reads it to give a newly built strip its armed
    // look. That is why it is updated even when the track has no widget.
    if (armed)
        armedTracks.insert(trackId);
    else
        armedTracks.remove(trackId);
    if (MixerStrip* w = stripWidgetFor(trackId))
        w->setArmed(armed);
}

void MixerView::beginStripGesture(int trackId)
{
    if (MixerStrip* w = stripWidgetFor(trackId))
        w->beginGesture();
}

void MixerView::showAutomatedValues(int trackId, bool volumeAutomated, float volume, bool panAutomated, float pan)
{
    MixerStrip* w = stripWidgetFor(trackId);
    if (!w)
        return;
    if (volumeAutomated) {
        w->showAutomatedGain(volume);
        if (panAutomated)
            w->showAutomatedPan(pan);
    } else if (panAutomated) {
        w->showAutomatedPan(pan);
    } else {
        w->endAutomatedDisplay();
    }
}

void MixerView::showAutomatedMasterVolume(bool automated, float volume)
{
    // The master is found by its record's flag, since stripWidgetFor refuses negative ids. A
    // widget may have a null record, so that is tested first.
    for (MixerStrip* w : m_stripWidgets)
        if (w->stripRecord() && w->stripRecord()->isMaster) {
            automated ? w->showAutomatedGain(volume) : w->endAutomatedDisplay();
            return;
        }
}

void MixerView::setInputSources(const QList<QPair<QString, QString>>& sources)
{
    // Kept as well as passed on, because strips added later are given their clip choices from this
    // list.
    inputSources = sources;
    const QList<ClipChoice> clips = clipChoicesOf(sources);
    for (MixerStrip* w : m_stripWidgets)
        w->setRouteClips(clips);
    rebuildInputSources();
}

// Gives rectangles in global screen coordinates, tracks first in table order and the master last.
// An invisible mixer gives an empty list.
QList<QPair<int, QRect>> MixerView::visibleStripRects() const
{
    QList<QPair<int, QRect>> out;
    if (!isVisible())
        return out;
    QRect viewport;
    if (stripScroll)
        viewport = QRect(stripScroll->viewport()->mapToGlobal(QPoint(0, 0)), stripScroll->viewport()->size());
    MixerStrip* master = nullptr;
    for (int i = 0; i < m_stripWidgets.size() && i < strips.size(); ++i) {
        MixerStrip* w = m_stripWidgets[i];
        if (strips[i].isMaster) {
            master = w;
            continue;
        }
        if (!w->isVisible())
            continue;
        QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (viewport.isValid()) {
            // A strip scrolled mostly out of view is dropped when less than 8 pixels of its width
            // remain. For example, a strip covering x 90 to 189 in a viewport ending at 95 keeps 6
            // pixels and is skipped; with the viewport ending at 119 it keeps 30 and is reported
            // as 90 to 119.
            const QRect cut = r.intersected(viewport);
            if (cut.width() < 8)
                continue;
            // Trimmed sideways only; top and bottom stay those of the whole strip. QRect's right
            // and bottom are the last pixels inside, which is what this two-point constructor
            // expects, so no 1 is added.
            r = QRect(QPoint(cut.left(), r.top()), QPoint(cut.right(), r.bottom()));
        }
        out.append({ strips[i].trackId, r });
    }
    // The master is reported as -1 here, not as kMasterTrackId, and is not cut to the scroll
    // viewport.
    if (master && master->isVisible())
        out.append({ -1, QRect(master->mapToGlobal(QPoint(0, 0)), master->size()) });
    return out;
}

// ---------------------------------------------------------------- reset, take, restore

void MixerView::resetAllStrips()
{
    // Puts the strips back to defaults in place. Records are neither added nor removed, and they
    // keep their ids and names, so the widgets' pointers stay valid throughout.
    for (MixerStripState& s : strips) {
        for (const MixerInsert& slot : s.inserts) {
            // A rack has no instance of its own to remove, so its members are removed one by one.
            // This must come before the slots are cleared, because the ids are read from them.
            if (slot.rack) {
                for (const MixerRackChain& chain : slot.rack->chains)
                    for (const MixerInsert& m : chain.inserts)
                        if (m.pluginId > 0)
                            engine::removePlugin(m.pluginId);
            } else if (slot.pluginId > 0) {
                engine::removePlugin(slot.pluginId);
            }
        }
        s.inserts.clear();
        // A source path marks an instrument the strip owns. One without a path is merely forgotten
        // here and its instance keeps running.
        if (s.pluginId > 0 && !s.sourcePath.isEmpty())
            engine::removePlugin(s.pluginId);
        s.kind = 0;
        s.sourceName.clear();
        s.sourcePath.clear();
        s.pluginId = 0;
        s.gain = 1.0f;
        s.pan = 0.0f;
        s.width = 1.0f;
        s.muted = false;
        s.soloed = false;
        s.sends.clear();
        s.mainOutput = true;
        if (s.isMaster) {
            engine::setMasterVolume(1.0f);
        } else {
            engine::setChannelMuted(s.trackId, false);
            engine::setChannelSoloed(s.trackId, false);
            engine::setChannelVolume(s.trackId, 1.0f);
            engine::setChannelPan(s.trackId, 0.0f);
            engine::setTrackWidth(s.trackId, 1.0f);
        }
    }
    // The engine's routing and the local tables of it are cleared together. trackSummaries reads
    // m_pushedPrimary and m_pushedExtras, and would otherwise go on reporting instruments from
    // before the reset.
    engine::resetChannelRouting();
    m_pluginRouting.clear();
    m_pushedPrimary.clear();
    m_pushedExtras.clear();
    ++m_routingGeneration;
    feedbackSends.clear();
    bypassedIds.clear();
    syncAllStripWidgets();
    selectStrip(0);
}

// Moves a strip's state out and leaves a blank strip in its place, for example one named "Track 3"
// for id 2. Neither this nor restoreStrip calls engine::removePlugin, so the plug-in ids in the
// returned record are in the caller's hands. For the master or an unknown id nothing is changed,
// and the result has track id -1.
MixerStripState MixerView::takeStrip(int trackId)
{
    MixerStripState taken = stripState(trackId);
    if (taken.trackId >= 0) {
        MixerStripState blank;
        blank.name = numberedTrackName(trackId);
        restoreStrip(trackId, blank);
    }
    return taken;
}

void MixerView::restoreStrip(int trackId, const MixerStripState& source)
{
    const int i = stripIndexOf(trackId);
    if (i < 0 || strips[i].isMaster)
        return;
    MixerStripState& s = strips[i];
    s = source;
    // The assignment also overwrote the identity, so both fields are set again. This is what lets
    // a state taken from one track be restored onto another.
    s.trackId = trackId;
    s.isMaster = false;
    // The strip gets its own racks, so the caller's record stays untouched and can be restored
    // again.
    s.inserts = copyInsertsDeep(source.inserts);
    // A rack id from the saved state belongs to an earlier publication. Setting -1 marks the new
    // rack as unpublished, and it has to happen before the routing is synced below.
    for (MixerInsert& slot : s.inserts)
        if (slot.rack)
            slot.rack->engineRackId = -1;
    engine::setChannelVolume(trackId, s.gain);
    engine::setChannelPan(trackId, s.pan);
    engine::setTrackWidth(trackId, s.width);
    engine::setChannelMuted(trackId, s.muted);
    engine::setChannelSoloed(trackId, s.soloed);
    pushBypassStates(s);
    syncEngineRouting();
    // The record was overwritten in place and has not moved, so a refresh is enough and no rebind
    // is needed.
    if (i < m_stripWidgets.size()) {
        m_stripWidgets[i]->refreshFromState();
        m_stripWidgets[i]->update();
    }
    refreshAvailableInstruments();
    if (trackId == selectedTrackId) {
        buildInsertsSection();
        rebuildInputSources();
    }
    rebuildTrackNavigator();
    if (insertsChangedHook)
        insertsChangedHook();
    ++changeStamp;
    emit channelFaderStateChanged(trackId);
}

// ---------------------------------------------------------------- strip list

void MixerView::addTrackStrip()
{
    // The limit is checked against the number of tracks, while the new id comes from the highest
    // one in use. With tracks 0 and 1, the new strip gets id 2 and the name "Track 3".
    int count = 0;
    int highest = -1;
    for (const MixerStripState& s : strips)
        if (!s.isMaster) {
            ++count;
            highest = std::max(highest, s.trackId);
        }
    if (count >= kMaxTrackStrips) {
        updateAddStripButton();
        return;
    }
    MixerStripState s;
    s.trackId = highest + 1;
    s.name = numberedTrackName(highest + 1);
    // The new record goes in front of the master, or at the end if there is none.
    int at = int(strips.size());
    for (int i = 0; i < strips.size(); ++i)
        if (strips[i].isMaster) {
            at = i;
            break;
        }
    strips.insert(at, s);
    rebindStripWidgets(); // widgets up to the insertion keep their records; the master's moves below
    // There is now one record more than there are widgets, so from the insertion point on, widget
    // i belongs to record i + 1. With two tracks, the records are 0, 1, new, master and the
    // widgets 0, 1, master: the plain rebind put the master's widget on the new record, and this
    // loop moves it to record 3.
    for (int i = at; i + 1 < strips.size() && i < m_stripWidgets.size(); ++i)
        m_stripWidgets[i]->setRecord(&strips[i + 1]);
    MixerStrip* w = makeStripWidget(&strips[at]);
    // makeStripWidget appended the widget at the end of the list. It is moved to the record's
    // index, after which the plain index-by-index rebind is right again.
    m_stripWidgets.removeLast();
    m_stripWidgets.insert(at, w);
    rebindStripWidgets();
    w->setRouteClips(clipChoicesOf(inputSources));
    applyTrackKinds();
    rebuildTrackNavigator();
    updateAddStripButton();
    selectStrip(s.trackId);
    ++changeStamp;
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
}

MixerStrip* MixerView::makeStripWidget(MixerStripState* record)
{
    auto* w = new MixerStrip(record, this);
    wireStrip(w);
    // A new widget knows nothing of an earlier arming, so it is taken from the stored set.
    if (!record->isMaster)
        w->setArmed(armedTracks.contains(record->trackId));
    if (record->isMaster && m_masterLayout) {
        m_masterLayout->addWidget(w);
    } else if (m_stripLayout) {
        // Track strips go in front of the add button, which therefore stays at the right of the
        // row. indexOf gives -1 when the button is not in this layout, and the strip is then
        // appended.
        const int button = addStripButton ? m_stripLayout->indexOf(addStripButton) : -1;
        if (button >= 0)
            m_stripLayout->insertWidget(button, w);
        else
            m_stripLayout->addWidget(w);
    }
    // Always appended, whatever the record's index. A caller that made a record in the middle of
    // the table must move the widget itself, or the two lists no longer match.
    m_stripWidgets.append(w);
    return w;
}

void MixerView::wireStrip(MixerStrip* strip)
{
    if (stripMenuHook)
        strip->stripMenuHook = stripMenuHookOf(stripMenuHook);
    if (trackColourHook) {
        strip->trackColourHook = trackColourHook;
        strip->update();
    }
    // Clicking the strip already selected does nothing, which spares a rebuild of the inspector.
    connect(strip, &MixerStrip::selectRequested, this, [this](int channel) {
        if (channel != selectedTrackId)
            selectStrip(channel);
    });
    connect(strip, &MixerStrip::muteToggled, this, [this](int channel, bool muted) {
        // The master's mute and solo are not passed on. For a track the signal carries both flags:
        // the one just toggled comes from the widget, the other from the record.
        if (channel < 0)
            return;
        engine::setChannelMuted(channel, muted);
        ++changeStamp;
        emit channelFaderStateChanged(channel);
        emit channelMuteSoloChanged(channel, muted, isStripSoloed(channel));
    });
    connect(strip, &MixerStrip::soloToggled, this, [this](int channel, bool soloed) {
        if (channel < 0)
            return;
        engine::setChannelSoloed(channel, soloed);
        ++changeStamp;
        emit channelFaderStateChanged(channel);
        emit channelMuteSoloChanged(channel, isStripMuted(channel), soloed);
    });
    connect(strip, &MixerStrip::volumeChanged, this, [this, strip](int channel, float volume) {
        if (channel < 0) {
            // The record follows the engine's clamp.
            volume = std::clamp(volume, 0.0f, 2.0f);
            // The parameter itself was clamped, so a fader value of 2.6 reaches the record, the
            // engine, the signal and the parameter event as 2.0.
            if (MixerStripState* r = strip->stripRecord())
                r->gain = volume;
            engine::setMasterVolume(volume);
            emit masterVolumeChanged(volume);
        } else {
            engine::setChannelVolume(channel, volume);
            emit channelFaderStateChanged(channel);
        }
        ++changeStamp;
        notifyMixerParameter(channel, QStringLiteral("volume"), volume);
    });
    connect(strip, &MixerStrip::panChanged, this, [this](int channel, float pan) {
        // As in setStripPan, the master's pan produces a parameter event without an engine call.
        if (channel >= 0)
            engine::setChannelPan(channel, pan);
        notifyMixerParameter(channel, QStringLiteral("pan"), pan);
    });
    connect(strip, &MixerStrip::widthChanged, this, [this](int channel, float width) {
        if (channel >= 0)
            engine::setTrackWidth(channel, width);
        notifyMixerParameter(channel, QStringLiteral("width"), width);
        emit channelWidthChanged(channel, width);
    });
    connect(strip, &MixerStrip::paramEdited, this, &MixerView::channelParamEdited);
    connect(strip, &MixerStrip::armToggleRequested, this, &MixerView::channelArmRequested);
    connect(strip, &MixerStrip::muteSoloEdited, this, &MixerView::channelMuteSoloEdited);
    connect(strip, &MixerStrip::clipLatchClearRequested, this, [this](int channel) { clearClipLatches(channel); });
    connect(strip, &MixerStrip::outputMenuRequested, this, [this](int channel) { selectStrip(channel); });
    connect(strip, &MixerStrip::renameRequested, this, [this](int channel, const QString& name) {
        renameStrip(channel, name);
        emit channelRenamed(channel, name);
    });
    connect(strip, &MixerStrip::inputClipRequested, this,
            [this](int channel, const QString& path, const QString& name) { setStripAudioFile(channel, path, name); });
    connect(strip, &MixerStrip::inputInstrumentRequested, this,
            [this](int channel, const PluginDescriptor& instrument) { loadStripInstrument(channel, instrument); });
    connect(strip, &MixerStrip::inputInstrumentInstanceRequested, this,
            [this](int channel, int pluginId, const QString& name) {
                assignInstrument(channel, pluginId, name, true);
                if (channel == selectedTrackId)
                    rebuildInputSources();
            });
}

void MixerView::removeStripsFrom(int firstTrackId)
{
    // Anything below 1 removes all the tracks. The master is skipped in the loop whatever the
    // argument.
    const int n = firstTrackId < 1 ? 0 : firstTrackId;
    // Runs backwards, so removing an entry doesn't shift the ones still to be visited. Widget and
    // record are taken out at the same index to keep the lists parallel.
    for (int i = int(strips.size()) - 1; i >= 0; --i) {
        if (strips[i].isMaster || strips[i].trackId < n)
            continue;
        if (i < m_stripWidgets.size()) {
            MixerStrip* w = m_stripWidgets.takeAt(i);
            if (m_stripLayout)
                m_stripLayout->removeWidget(w);
            // deleteLater leaves the widget alive until the event loop runs, but its record goes
            // away just below. Without this it would hold a dangling pointer in the meantime, and
            // hiding it keeps it off the screen.
            w->setRecord(nullptr);
            w->hide();
            w->deleteLater();
        }
        strips.removeAt(i);
    }
    // The removals shifted the records behind them, usually the master's, so the remaining widgets
    // need new addresses.
    rebindStripWidgets();
    // With n at 4, a selected track 6 falls back to track 0. The master's id is negative, so its
    // selection survives both this test and the one below.
    if (selectedTrackId >= n)
        selectedTrackId = 0;
    rebuildTrackNavigator();
    updateAddStripButton();
    selectStrip(selectedTrackId < 0 && selectedTrackId != kMasterTrackId ? 0 : selectedTrackId);
    ++changeStamp;
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
}

void MixerView::setTrackStripCount(int count)
{
    count = std::clamp(count, 0, kMaxTrackStrips);
    if (strips.isEmpty()) {
        createStrips(count);
        return;
    }
    // Surplus tracks go first, by id, and the shortfall is counted afterwards. The result can
    // therefore be reached by removing, by adding or by both.
    removeStripsFrom(count);
    const int missing = count - countTrackStrips();
    if (missing <= 1) {
        if (missing == 1)
            addTrackStrip();
        return;
    }
    // Many at once: the records before the master, a widget each in their places, then
    // one rebind, navigator and selection.
    int highest = -1;
    int at = int(strips.size());
    for (int i = 0; i < strips.size(); ++i) {
        if (strips[i].isMaster) {
            // The lowest master position is where the new tracks are inserted; without a master it
            // stays at the end.
            at = std::min(at, i);
            continue;
        }
        highest = std::max(highest, strips[i].trackId);
    }
    // Growing from 2 tracks to 5 gives at = 2, missing = 3 and ids 2, 3 and 4 at those same
    // indexes, which pushes the master from index 2 to 5.
    for (int k = 0; k < missing; ++k) {
        MixerStripState s;
        s.trackId = highest + 1 + k;
        s.name = numberedTrackName(s.trackId);
        strips.insert(at + k, s);
    }
    // The insertions may have moved the records, so no widget may keep its old pointer while new
    // ones are built. For now the master's widget sits on a track's record; the rebind after the
    // next loop corrects that once the lists are equally long.
    rebindStripWidgets();
    const QList<ClipChoice> clips = clipChoicesOf(inputSources);
    for (int k = 0; k < missing; ++k) {
        MixerStrip* w = makeStripWidget(&strips[at + k]);
        // As in addTrackStrip, the appended widget is moved to its record's index.
        m_stripWidgets.removeLast();
        m_stripWidgets.insert(at + k, w);
    }
    rebindStripWidgets();
    for (int k = 0; k < missing; ++k)
        m_stripWidgets[at + k]->setRouteClips(clips);
    applyTrackKinds();
    rebuildTrackNavigator();
    updateAddStripButton();
    selectStrip(strips[at + missing - 1].trackId);
    ++changeStamp;
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
}

void MixerView::applyTrackKinds()
{
    bool changed = false;
    for (int i = 0; i < m_stripWidgets.size() && i < strips.size(); ++i) {
        if (strips[i].isMaster)
            continue;
        // A track the tree doesn't know, or a missing tree, counts as kind 0 and is shown.
        const int kind = m_tree && m_tree->contains(strips[i].trackId) ? m_tree->kind(strips[i].trackId) : 0;
        MixerStrip* w = m_stripWidgets[i];
        const bool show = kind != 4;
        // True when the current state is the opposite of the wanted one: a strip of kind 4 that is
        // not hidden gives false == false and gets hidden. isHidden is used because isVisible is
        // also false while a parent is hidden, which would make shown strips look changed.
        if (w->isHidden() == show) {
            w->setVisible(show);
            changed = true;
        }
        w->setRole(kind == 4 ? 0 : kind);
    }
    // The navigator and the ruler depend on which strips are shown, so a mere change of role skips
    // this work.
    if (changed) {
        rebuildTrackNavigator();
        QTimer::singleShot(0, this, [this] { alignDbRuler(); });
    }
}

void MixerView::showEngineChannelState(int track)
{
    MixerStrip* w = stripWidgetFor(track);
    if (!w)
        return;
    const float g = engine::channelVcaGain(track);
    // Gain to decibels: 0.5 gives about -6.02. A gain within 0.0001 of 1 reads as exactly 0, and
    // so does one of 0 or less, for which the logarithm has no finite value.
    w->setVcaOffsetDb(g <= 0.0f || std::abs(g - 1.0f) <= 0.0001f ? 0.0 : 20.0 * std::log10(double(g)));
    w->showMuteSolo(engine::isChannelMuted(track), engine::isChannelSoloed(track));
}

void MixerView::refreshStripIcons()
{
    for (MixerStrip* w : m_stripWidgets)
        w->refreshButtonIcons();
}

void MixerView::repaintStrips()
{
    for (MixerStrip* w : m_stripWidgets)
        w->update();
}

void MixerView::setStripMenuHook(std::function<void(QMenu*, int)> hook)
{
    // Kept for strips made later, which get it in wireStrip; the existing ones are handed the
    // adapted form now. An empty hook clears it on them.
    stripMenuHook = std::move(hook);
    const auto forStrips = stripMenuHookOf(stripMenuHook);
    for (MixerStrip* w : m_stripWidgets)
        w->stripMenuHook = forStrips;
}

void MixerView::setStripBadge(int trackId, const QString& text, int badgeKind)
{
    // Searched by hand because the badge may be meant for the master, which stripWidgetFor does
    // not return.
    MixerStrip* w = nullptr;
    for (int i = 0; i < m_stripWidgets.size() && i < strips.size(); ++i)
        if (strips[i].trackId == trackId) {
            w = m_stripWidgets[i];
            break;
        }
    if (!w)
        return;
    QString hint;
    const MixerStripState* s = stripFor(trackId);
    const int kind = laneKind(trackId);
    // The routing hint is left empty for the master and for kinds 2 and 4. Otherwise a strip with
    // its main output off reads "Sends only", whatever its output label is.
    if (s && !s->isMaster && kind != 2 && kind != 4) {
        // "Main" reads as nothing; a folder bus by its name.
        const QString name = outputLabel(s);
        hint = !s->mainOutput ? QStringLiteral("Sends only") : name == QLatin1String("Main") ? QString() : name;
    }
    w->setSourceInfo(text, badgeKind != 0 || !text.isEmpty(), hint);
    w->update();
}

void MixerView::trackSummaries(QList<MixerTrackSummary>& list, int count) const
{
    // The list is indexed by track id, not by position in the table. It is built anew each time,
    // so entries without a strip keep their defaults, and a negative count gives an empty list.
    list = QList<MixerTrackSummary>(std::max(count, 0));
    for (const MixerStripState& s : strips) {
        if (s.isMaster)
            continue;
        if (s.trackId >= 0 && s.trackId < count) {
            MixerTrackSummary& e = list[s.trackId];
            e.instrumentId = m_pushedPrimary.value(s.trackId);
            e.extraInstruments = m_pushedExtras.value(s.trackId);
            e.hasInserts = !s.inserts.isEmpty();
            e.gain = s.gain;
        }
        // Outside the range test above on purpose of the result: with a count of 4, a track with
        // id 6 that sends to 2 still marks entry 2. The fields above are set one at a time, so a
        // mark made by an earlier strip is not lost when the receiver's own turn comes.
        for (const SendState& send : s.sends)
            if (send.dest >= 0 && send.dest < count)
                list[send.dest].receivesSends = true;
    }
}

bool MixerView::isPluginInUse(std::int32_t id) const
{
    // Ids of 0 or less mean no instance. Without this test they would match empty slots and rack
    // slots.
    if (id <= 0)
        return false;
    for (const MixerStripState& s : strips) {
        for (const MixerInsert& slot : s.inserts) {
            if (slot.pluginId == id)
                return true;
            if (slot.rack)
                for (const MixerRackChain& chain : slot.rack->chains)
                    for (const MixerInsert& m : chain.inserts)
                        if (m.pluginId == id)
                            return true;
        }
        // An instrument counts as in use only when its route was chosen; otherwise the strip
        // holding it does not make this true.
        if (s.kind == 2 && s.pluginId == id && s.routeChosen)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the window's index-based calls

MixerView::Strip* MixerView::stripForChannel(int channel)
{
    // Finds or creates: asking for a channel that doesn't exist makes its record. The master is
    // added if absent, and other negative channels are treated as 0. The result is null only from
    // kMaxTrackStrips up, and the pointer lasts until the table next changes.
    if (channel == kMasterTrackId) {
        for (MixerStripState& s : strips)
            if (s.isMaster)
                return &s;
        MixerStripState m;
        m.trackId = kMasterTrackId;
        m.isMaster = true;
        m.name = QStringLiteral("Master");
        strips.append(m);
        rebindStripWidgets();
        return &strips.last();
    }
    const int n = channel < 0 ? 0 : channel;
    if (n >= kMaxTrackStrips)
        return nullptr;
    // Adds records in front of the master until index n is a track. With just a master and n = 2,
    // masterAt runs 0, 1, 2 and adds three tracks, then reaches 3 and stops. These records have no
    // name yet.
    for (;;) {
        const int masterAt = !strips.isEmpty() && strips.last().isMaster ? int(strips.size()) - 1 : int(strips.size());
        if (masterAt > n)
            break;
        MixerStripState s;
        s.trackId = masterAt;
        strips.insert(masterAt, s);
    }
    rebindStripWidgets();
    return &strips[n];
}

void MixerView::setStripInstrument(int channel, std::int32_t id, const QString& name, const QString& path,
                                   bool routeChosen)
{
    Strip* s = stripForChannel(channel);
    if (!s)
        return;
    s->kind = 2;
    s->pluginId = id;
    s->sourceName = name;
    s->sourcePath = path;
    s->routeChosen = routeChosen;
    // Names the strip after its instrument only if it has no name, as is the case for records
    // stripForChannel has just made. A name already there is kept.
    if (s->name.isEmpty())
        s->name = name;
    ++changeStamp;
}

// Returns an index into the table, not a track id, and -1 when nothing matches. Inserts and rack
// members are searched, but not the strip's instrument. The found pointer may be null.
int MixerView::stripHoldingPlugin(std::int32_t id, bool* found) const
{
    for (int i = 0; i < strips.size(); ++i)
        if (strips[i].insertIdList().contains(id)) {
            if (found)
                *found = true;
            return i;
        }
    if (found)
        *found = false;
    return -1;
}

QList<std::int32_t> MixerView::stripInsertIds(int channel) const
{
    // The channel is used as a table index here, so the master's position has to be excluded as
    // well as the ends.
    if (channel < 0 || channel >= strips.size() || strips[channel].isMaster)
        return {};
    return strips[channel].insertIdList();
}

QString MixerView::stripLabelForPlugin(std::int32_t id) const
{
    bool found = false;
    const int i = stripHoldingPlugin(id, &found);
    if (!found)
        return QString();
    return strips[i].name.isEmpty() ? numberedTrackName(i) : strips[i].name;
}

QString MixerView::stripDisplayName(std::int32_t id, bool bypass)
{
    if (id <= 0)
        return QString();
    // Plain slots only: an effect inside a rack is bypassed through its rack.
    for (const MixerStripState& s : strips)
        for (int slot = 0; slot < s.inserts.size(); ++slot) {
            // A rack slot is passed over even if its pluginId matches.
            if (s.inserts[slot].rack || s.inserts[slot].pluginId != id)
                continue;
            // Id and name are copied before the bypass call, so the return value doesn't depend on
            // the record staying where it is. Despite its name the function changes state: it sets
            // the bypass and then returns the name of the strip concerned, or an empty string when
            // no plain slot holds the id.
            const int track = s.trackId;
            const QString name = s.name.isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : s.name;
            setInsertBypassed(track, slot, bypass);
            if (track == selectedTrackId)
                buildInsertsSection();
            return name;
        }
    return QString();
}

void MixerView::clearPluginPlaces()
{
    // Forgets the plug-in ids without removing the instances from the engine, unlike
    // resetAllStrips. Strips of kind 1 keep their kind and source, and gains, pans and sends are
    // left as they are.
    for (MixerStripState& s : strips) {
        s.inserts.clear();
        if (s.kind == 2)
            s.kind = 0;
        s.pluginId = 0;
    }
    bypassedIds.clear();
    ++changeStamp;
}
