/*
 * Answers script queries about the open project by reading the window's live state at the moment
 * of the call and copying it into plain rows and numbers. Pattern, note and controller queries
 * share one lookup, so they agree on which source a pattern id resolves to. Time, beat and bar
 * queries go through the timeline's tempo and meter maps, and without a timeline fall back to the
 * song tempo and 4/4. Queries with a bool result say whether an answer exists; the others give
 * empty rows or default values. The window can vanish between calls, so it is tested before use.
 */
#include "ui/mainwindow/project/MainWindowProjectBridge.h"

#include "engine/instances/PluginId.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/extensions/ScriptActions.h"
#include "ui/timeline/SongSettings.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/TrackTones.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/timeline/TrackTree.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// A pattern as scripts see it: the live record first, then a pattern clip's copy.
struct FoundPattern {
    double beats = 0.0;
    QList<morvellan::Note> notes;
    int32_t pluginId = 0;
    bool hasSample = false;
    QList<morvellan::MidiCcPoint> events;
};

// An empty id stands for the pattern of the active clip. The pattern table wins even when a clip
// holds other notes under the same id; the first clip with that id serves only when the table has
// no entry. The result is nullopt when neither knows the id, or when an empty id meets no active
// clip or one without a pattern.
std::optional<FoundPattern> lookupPattern(const MainWindow& w, const QString& id)
{
    QString key = id;
    if (key.isEmpty()) {
        const morvellan::ClipData* active = patternclips::activeClip(w);
        if (!active || active->patternId.isEmpty())
            return std::nullopt;
        key = active->patternId;
    }
    if (const auto it = w.patterns.find(key); it != w.patterns.end()) {
        const morvellan::PatternInfo& p = it->second;
        return FoundPattern { p.beats, { p.notes.begin(), p.notes.end() }, p.pluginId, !p.samplePath.isEmpty(),
                              { p.controllerPoints.begin(), p.controllerPoints.end() } };
    }
    if (const morvellan::ClipData* clip = patternclips::firstClipOfPattern(w, key))
        return FoundPattern { clip->patternBeats, clip->midiNotes, clip->pluginId, !clip->samplePath.isEmpty(),
                              clip->midiEvents };
    return std::nullopt;
}

// Drops the alpha byte, so opaque red 0xFFFF0000 becomes 0xFF0000. An invalid colour gives -1,
// which cannot clash with a real one because masked values are 0 or more.
int rgb(const QColor& c)
{
    return c.isValid() ? int(c.rgb() & 0xFFFFFFu) : -1;
}

// Any text other than "pattern" counts as song mode, an empty one included.
bool songMode(const MainWindow& w)
{
    return w.transportMode != QLatin1String("pattern");
}

} // namespace

MainWindowProjectBridge& MainWindowProjectBridge::instance()
{
    // Built on the first call and kept until the program ends, so it can outlive the window it
    // reads.
    static MainWindowProjectBridge bridge;
    return bridge;
}

void MainWindowProjectBridge::setWindow(MainWindow* window)
{
    w = window;
}

MainWindow* MainWindowProjectBridge::window() const
{
    return w.data();
}

double MainWindowProjectBridge::tempo() const
{
    return w ? w->songTempo : 0.0;
}

int MainWindowProjectBridge::trackCount() const
{
    // Counts every timeline row, so it can be larger than the list from tracks(), which leaves
    // some rows out.
    return w && w->timeline ? patternclips::rowCount(*w) : 0;
}

QString MainWindowProjectBridge::name() const
{
    if (!w)
        return QString();
    // The file name wins over the stored project name as soon as there is a path. Only the last
    // suffix is cut: "Song.v2.abc" gives "Song.v2".
    if (!w->currentProjectPath.isEmpty())
        return QFileInfo(w->currentProjectPath).completeBaseName();
    return w->appliedState.metadata.projectName;
}

QList<Scripts::PatternRow> MainWindowProjectBridge::patterns() const
{
    QList<Scripts::PatternRow> rows;
    if (!w)
        return rows;
    // The library's order, then the patterns it does not name (read without joining them to it).
    QStringList ids;
    // Ids in the order list that are repeated or no longer in the table are dropped here. Since
    // the second loop adds table keys only, a pattern held by nothing but a clip gets no row,
    // although notes() can still find it by its id.
    for (const QString& id : std::as_const(w->patternBook.order))
        if (!ids.contains(id) && w->patterns.count(id))
            ids.append(id);
    for (const auto& [id, entry] : w->patterns)
        if (!ids.contains(id))
            ids.append(id);
    for (const QString& id : std::as_const(ids)) {
        Scripts::PatternRow row;
        row.id = id;
        if (const auto it = w->patterns.find(id); it != w->patterns.end())
            row.name = it->second.name;
        if (const std::optional<FoundPattern> p = lookupPattern(*w, id)) {
            row.beats = p->beats;
            row.noteCount = int(p->notes.size());
            // A negative plug-in id is reported as 0.
            row.pluginId = std::max(0, int(p->pluginId));
            row.hasSample = p->hasSample;
        }
        rows.append(row);
    }
    return rows;
}

QString MainWindowProjectBridge::activePattern() const
{
    if (!w)
        return QString();
    const morvellan::ClipData* active = patternclips::activeClip(*w);
    // An empty result means either no active clip or an active clip without a pattern.
    return active ? active->patternId : QString();
}

bool MainWindowProjectBridge::notes(const QString& patternId, QList<Scripts::NoteRow>& out) const
{
    if (!w)
        return false;
    const std::optional<FoundPattern> p = lookupPattern(*w, patternId);
    // On failure `out` keeps what it held, because it is cleared only after the pattern is found.
    // A known pattern without notes returns true with an empty list.
    if (!p)
        return false;
    out.clear();
    for (const morvellan::Note& n : p->notes)
        out.append({ n.id, n.note, n.velocity, n.startStep, n.lengthSteps, n.pluginId });
    return true;
}

QList<Scripts::TrackRow> MainWindowProjectBridge::tracks() const
{
    QList<Scripts::TrackRow> rows;
    if (!w || !w->timeline)
        return rows;
    // The mixer may be absent; volume and pan then keep the row's defaults.
    MixerView* mixer = w->mixerViewWidget.data();
    const int count = patternclips::rowCount(*w);
    for (int i = 0; i < count; ++i) {
        const int kind = w->timeline->tree.kind(i);
        // Skipped rows still use up an index. With rows 0, 1 and 2 where row 1 is of kind 4, the
        // list holds two entries with index 0 and 2, so callers must use row.index and not the
        // position in the list.
        if (kind == 4)
            continue;
        Scripts::TrackRow row;
        row.index = i;
        row.name = w->trackName(i);
        // The mixer's name is only a substitute for a row the window has no name for.
        if (row.name.isEmpty() && mixer)
            row.name = mixer->trackName(i);
        row.kind = kind == 1 ? QStringLiteral("folder")
            : kind == 2      ? QStringLiteral("vca")
            : kind == 3      ? QStringLiteral("take")
                             : QStringLiteral("track");
        // The header list can be shorter than the row count or hold a null pointer, so both are
        // tested; mute and solo otherwise stay at their defaults.
        if (i < w->trackHeaders.size())
            if (TrackHeaderWidget* header = w->trackHeaders[i].data()) {
                row.muted = header->muted;
                row.soloed = header->soloed;
            }
        if (mixer) {
            row.volume = mixer->stripGain(i);
            row.pan = mixer->stripPan(i);
        }
        const QColor colour = i < w->trackColors.size() ? w->trackColors[i] : QColor();
        // The four derived tones exist only for a valid track colour; without one all colour
        // fields keep their defaults.
        if (colour.isValid()) {
            const ClipTones tones = clipToneFor(colour);
            row.color = rgb(colour);
            row.bandColor = rgb(tones.band);
            row.bodyColor = rgb(tones.body);
            row.nameColor = rgb(tones.nameOnBand);
            row.contentColor = rgb(tones.content);
        }
        rows.append(row);
    }
    return rows;
}

QList<Scripts::ClipRow> MainWindowProjectBridge::clips() const
{
    QList<Scripts::ClipRow> rows;
    if (!w || !w->timeline)
        return rows;
    // One step length, read once, serves every pattern clip in this answer.
    const double step = scriptactions::stepSeconds(*w);
    for (ClipItem* item : w->timeline->clipItems()) {
        const morvellan::ClipData* c = item ? item->clip : nullptr;
        if (!c)
            continue;
        Scripts::ClipRow row;
        row.uid = c->id;
        row.track = c->trackIndex;
        row.name = c->name;
        row.startSeconds = c->timelinePositionSeconds;
        row.pattern = c->kind == QLatin1String("pattern");
        // A pattern clip is measured by its steps, not by its stored seconds: 64 steps of 0.125 s
        // give 8 s whatever clipLengthSeconds says. Audio clips, and pattern clips without a step
        // count, use the stored length.
        row.lengthSeconds = row.pattern && c->patternSteps > 0 ? c->patternSteps * step : c->clipLengthSeconds;
        if (row.pattern)
            row.patternId = c->patternId;
        else
            row.path = c->filePath;
        row.muted = c->isMuted;
        row.selected = item->isSelected();
        rows.append(row);
    }
    // Sorted by start, then by track. Starts are compared exactly, so the track decides only
    // between identical values, and clips equal in both keep the timeline's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Scripts::ClipRow& a, const Scripts::ClipRow& b) {
        return a.startSeconds != b.startSeconds ? a.startSeconds < b.startSeconds : a.track < b.track;
    });
    return rows;
}

double MainWindowProjectBridge::playhead() const
{
    if (!w || !w->ready)
        return 0.0;
    // In pattern mode the position counts within the pattern, not along the song.
    if (!songMode(*w))
        return engine::patternPositionSeconds();
    // The window's own position function goes before the engine's when one is set; calling it
    // unset would throw.
    return w->songPositionSeconds ? w->songPositionSeconds() : engine::positionSeconds();
}

bool MainWindowProjectBridge::isPlaying() const
{
    if (!w)
        return false;
    // Pattern mode trusts the window's flag alone and does not ask for a ready window. Song mode
    // does, and then either the window's flag or the engine's word is enough.
    if (!songMode(*w))
        return w->patternPlaying;
    return w->ready && (w->playing || engine::isPlaying());
}

QList<Scripts::SampleRow> MainWindowProjectBridge::samples() const
{
    QList<Scripts::SampleRow> rows;
    if (!w || !w->assetList)
        return rows;
    const QHash<QString, AudioFile>& decoded = w->audioClips().decodedAudio;
    for (int i = 0; i < w->assetList->count(); ++i) {
        const QListWidgetItem* item = w->assetList->item(i);
        const QString raw = item->data(Qt::UserRole).toString();
        if (raw.isEmpty())
            continue;
        // The decoded files are looked up by the cleaned path, so "kits/../kick.wav" is searched
        // as "kick.wav". The row carries the cleaned form too.
        const QString path = QDir::cleanPath(raw);
        const auto found = decoded.constFind(path);
        // A file not decoded yet and one whose decoding failed look the same to the caller:
        // listed, with length 0 and false.
        if (found != decoded.constEnd() && found->ok)
            rows.append({ path, item->text(), found->durationSeconds, true });
        else
            rows.append({ path, item->text(), 0.0, false });
    }
    return rows;
}

QList<Scripts::PluginRow> MainWindowProjectBridge::plugins() const
{
    return w ? w->scriptPluginList() : QList<Scripts::PluginRow>();
}

int32_t MainWindowProjectBridge::currentInstrument() const
{
    if (!w)
        return 0;
    const std::int32_t id = w->scripting.defaultInstrumentId;
    // The remembered id can belong to a plug-in that is no longer live, so it is checked against
    // the live ones; 0 means no instrument.
    return id > 0 && scriptactions::livePlugins(*w).contains(id) ? id : 0;
}

bool MainWindowProjectBridge::parameters(int32_t pluginId, QList<Scripts::ParameterRow>& out) const
{
    // Cleared before the checks, so unlike notes() a failed call leaves the list empty.
    out.clear();
    if (!w || !w->ready || !scriptactions::livePlugins(*w).contains(pluginId))
        return false;
    // The ids listed below are recorded in the window's scripting state, so this const query does
    // write there. The index operator creates the set on first use, which is why the plug-in is
    // checked to be live beforehand.
    QSet<std::uint32_t>& cache = w->scripting.readableParameters[pluginId];
    for (const MainWindow::PluginParameter& p : w->pluginParameterList(pluginId)) {
        Scripts::ParameterRow row;
        row.id = p.id;
        row.name = p.name;
        row.min = p.minimum;
        row.max = p.maximum;
        // Minimum and maximum stay in the plug-in's own units, while the default and the value are
        // fractions of that range: -24 to 24 with default 0 gives 24 / 48 = 0.5. A range that is
        // empty or reversed gives 0 and avoids the division.
        row.defaultValue = p.maximum > p.minimum ? std::clamp((p.defaultValue - p.minimum) / (p.maximum - p.minimum), 0.0, 1.0)
                                                 : 0.0;
        // Plug-ins with ids from 100000 to 199999 are not asked for live values here; their rows
        // show the default as the value.
        const bool outOfProcessVst2 = pluginId >= 100000 && pluginId <= 199999;
        const std::optional<double> v =
            outOfProcessVst2 ? std::nullopt : scriptactions::readParameter(*w, pluginId, p.id);
        row.value = v ? std::clamp(*v, 0.0, 1.0) : row.defaultValue;
        cache.insert(p.id);
        out.append(row);
    }
    return true;
}

bool MainWindowProjectBridge::parameterValue(uint32_t pluginId, uint32_t paramId, double* value) const
{
    // The permission check comes before the read. A failed read returns false and leaves *value
    // untouched, where parameters() would put the default in its place.
    if (!w || !value || !w->ready || !scriptactions::mayReadParameter(*w, std::int32_t(pluginId), paramId))
        return false;
    const std::optional<double> v = scriptactions::readParameter(*w, std::int32_t(pluginId), paramId);
    if (!v)
        return false;
    *value = std::clamp(*v, 0.0, 1.0);
    return true;
}

double MainWindowProjectBridge::tempoAt(double seconds) const
{
    if (w && w->timeline)
        return w->timeline->tempoMap().bpmAt(seconds);
    // Without a timeline one tempo holds for the whole song, and it is 0 when there is no window
    // either.
    return tempo();
}

double MainWindowProjectBridge::beatsAt(double seconds) const
{
    if (w && w->timeline)
        return w->timeline->tempoMap().beatsAt(seconds);
    // At 120 beats a minute, 3 s are 3 * 120 / 60 = 6 beats.
    return seconds * tempo() / 60.0;
}

double MainWindowProjectBridge::secondsAtBeats(double beats) const
{
    if (w && w->timeline)
        return w->timeline->tempoMap().secondsAt(beats);
    const double t = tempo();
    // The inverse of beatsAt(): 6 beats at 120 give 3 s. A tempo of 0, as without a window, would
    // divide by zero, so the answer is 0.
    return t > 0.0 ? beats * 60.0 / t : 0.0;
}

void MainWindowProjectBridge::meter(double seconds, int* numerator, int* denominator) const
{
    int num = 4, den = 4;
    if (w && w->timeline) {
        // The meter map is indexed by beats, so the seconds pass through the tempo map first.
        const BarInfo bar = w->timeline->meterMap().barAt(w->timeline->tempoMap().beatsAt(seconds));
        num = bar.numerator;
        den = bar.denominator;
    }
    // Either pointer may be null when the caller wants only one half.
    if (numerator)
        *numerator = num;
    if (denominator)
        *denominator = den;
}

double MainWindowProjectBridge::barAt(double seconds) const
{
    if (!w || !w->timeline)
        return beatsAt(seconds) * 0.25;
    const double beats = w->timeline->tempoMap().beatsAt(seconds);
    const BarInfo bar = w->timeline->meterMap().barAt(beats);
    // The whole part is the bar number, the fraction the way through that bar. For bar 4 starting
    // at beat 16 with 4 beats, beat 18 gives 4 + 2 / 4 = 4.5. The lower limit keeps a bar of zero
    // length from dividing by zero.
    return double(bar.number) + (beats - bar.startBeats) / std::max(bar.lengthBeats, 1e-12);
}

double MainWindowProjectBridge::secondsAtBar(double bar) const
{
    if (!w || !w->timeline)
        return secondsAtBeats(bar * 4.0);
    // Reverses barAt(): 4.5 splits into bar 4 and 0.5, and with a start at beat 16 and 4 beats
    // lands on beat 18. Rounding down keeps the fraction at 0 or above for negative bars too:
    // -0.25 becomes bar -1 and 0.75.
    const double whole = std::floor(bar);
    const BarInfo info = w->timeline->meterMap().barBounds(std::int64_t(whole));
    return w->timeline->tempoMap().secondsAt(info.startBeats + (bar - whole) * info.lengthBeats);
}

Scripts::KeyRow MainWindowProjectBridge::key() const
{
    Scripts::KeyRow row;
    // A mode below 1 means no key is set, and the row stays at its defaults.
    if (!w || w->songKeyMode < 1)
        return row;
    row.root = w->songKeyRoot;
    row.scaleIndex = w->songKeyMode;
    // Guards the twelve-entry name table; a root outside 0 to 11 is passed on without a name.
    if (row.root >= 0 && row.root < 12)
        row.rootName = QString::fromLatin1(songsettings::pitchClassNames()[std::size_t(row.root)]);
    row.scale = songsettings::scaleName(row.scaleIndex);
    // Scale numbers above 12 get a mask with the low twelve bits set and do not reach scaleMask().
    row.scaleMask = uint16_t(row.scaleIndex > 12 ? 4095u : songsettings::scaleMask(row.scaleIndex));
    return row;
}

QList<Scripts::MarkerRow> MainWindowProjectBridge::markers() const
{
    QList<Scripts::MarkerRow> rows;
    if (!w || !w->timeline)
        return rows;
    for (const TimelineMarker& m : w->timeline->markers()) {
        Scripts::MarkerRow row;
        row.id = m.id;
        row.name = m.name;
        row.beats = m.beats;
        // Markers are kept in beats, so their seconds follow from the tempo map and shift when the
        // tempo changes.
        row.seconds = w->timeline->tempoMap().secondsAt(m.beats);
        row.color = rgb(m.colour);
        row.tempo = m.tempo > 0.0 ? m.tempo : 0.0;
        // A signature is passed on only when both halves are set; otherwise the row keeps its
        // defaults.
        if (m.sigNum > 0 && m.sigDen > 0) {
            row.sigNum = m.sigNum;
            row.sigDen = m.sigDen;
        }
        rows.append(row);
    }
    return rows;
}

bool MainWindowProjectBridge::loop(double* start, double* end) const
{
    if (!w || !w->timeline || !w->timeline->loopEnabled())
        return false;
    const double a = w->timeline->loopStartSeconds(), b = w->timeline->loopEndSeconds();
    // A loop of 0.1 ms or less counts as none. The negated form also rejects a bound that is not a
    // number, which a plain "<=" test would let through.
    if (!(b - a > 0.0001))
        return false;
    if (start)
        *start = a;
    if (end)
        *end = b;
    return true;
}

Scripts::SelectionRow MainWindowProjectBridge::selection() const
{
    Scripts::SelectionRow row;
    if (!w)
        return row;
    if (w->timeline) {
        for (ClipItem* item : w->timeline->clipItems())
            if (item && item->clip && item->isSelected() && item->clip->id > 0)
                row.clips.append(item->clip->id);
        // Ordered by clip id, so the list tells neither the order of picking nor the place on the
        // timeline.
        std::sort(row.clips.begin(), row.clips.end());
    }
    // The notes picked in the piano roll's open pattern.
    const PianoRollView* roll = w->pianoRollView;
    if (roll && roll->clip && !roll->clip->patternId.isEmpty()) {
        // The pattern is named even when no note in it is picked.
        row.notesPattern = roll->clip->patternId;
        if (roll->grid)
            row.notes = QList<int>(roll->grid->selection().begin(), roll->grid->selection().end());
        std::sort(row.notes.begin(), row.notes.end());
    }
    return row;
}

bool MainWindowProjectBridge::controllers(const QString& patternId, QList<Scripts::ControllerRow>& out) const
{
    if (!w)
        return false;
    const std::optional<FoundPattern> p = lookupPattern(*w, patternId);
    if (!p)
        return false;
    out.clear();
    // Steps are rounded to the nearest whole one, halves away from zero: 3.4 becomes 3 and 3.5
    // becomes 4.
    for (const morvellan::MidiCcPoint& e : p->events)
        out.append({ e.param, int(std::lround(e.step)), e.value, e.pluginId });
    // Sorting follows the rounded steps. Points at 3.4 and 2.6 both land on step 3 and keep their
    // stored order, which an unstable sort could swap.
    std::stable_sort(out.begin(), out.end(),
                     [](const Scripts::ControllerRow& a, const Scripts::ControllerRow& b) { return a.step < b.step; });
    return true;
}
