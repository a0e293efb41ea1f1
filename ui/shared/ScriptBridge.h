#pragma once
// What the extension host sees of the open project and what the window sees of
// the extension host. The host (a later layer) implements `Extensions` and
// installs itself; the window implements `ProjectBridge`. [[ gui_thread ]]

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>

namespace Scripts {

struct PatternRow {
    QString id;
    QString name;
    double beats = 0.0;
    int noteCount = 0;
    int pluginId = 0;
    bool hasSample = false;
};

struct NoteRow {
    int32_t uid = 0;
    int32_t note = 0;
    int32_t velocity = 0;
    double startStep = 0.0;
    double lengthSteps = 0.0;
    int32_t pluginId = 0;
};

struct TrackRow {
    int index = 0;
    QString name;
    QString kind; // "track", "folder", "vca" or "take"
    bool muted = false;
    bool soloed = false;
    double volume = 1.0;
    float pan = 0.0f;
    int color = -1; // 24-bit RGB, -1 without a valid colour
    int bandColor = -1;
    int bodyColor = -1;
    int nameColor = -1;
    int contentColor = -1;
};

struct ClipRow {
    int uid = 0;
    int track = 0;
    QString name;
    double startSeconds = 0.0;
    double lengthSeconds = 0.0;
    bool pattern = false;
    QString patternId;
    QString path;
    bool muted = false;
    bool selected = false;
};

struct SampleRow {
    QString path;
    QString name;
    double lengthSeconds = 0.0;
    bool ready = false;
};

struct PluginRow {
    int32_t id = 0;
    QString name;
    QString format;
    int track = -1;
    QString role = QStringLiteral("global"); // "instrument", "insert", "master" or "global"
    int slot = -1;
    bool instrument = false;
};

struct ParameterRow {
    uint32_t id = 0;
    QString name;
    double value = 0.0;
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
};

struct KeyRow {
    int root = 0;
    int scaleIndex = 0;
    QString rootName;
    QString scale;
    uint16_t scaleMask = 0;
};

struct MarkerRow {
    int id = 0;
    QString name;
    double beats = 0.0;
    double seconds = 0.0;
    int color = -1;
    double tempo = 0.0;
    int sigNum = 0;
    int sigDen = 0;
};

struct SelectionRow {
    QList<int> clips;
    QString notesPattern;
    QList<int> notes;
};

struct ControllerRow {
    int controller = 0;
    int step = 0;
    int value = 0;
    int pluginId = 0;
};

/** The project as scripts read it; every operation only reads. */
class ProjectBridge
{
public:
    virtual ~ProjectBridge();
    virtual double tempo() const = 0;
    virtual int trackCount() const = 0;
    virtual QString name() const = 0;
    virtual QList<PatternRow> patterns() const = 0;
    virtual QString activePattern() const = 0;
    virtual bool notes(const QString& patternId, QList<NoteRow>& out) const = 0;
    virtual QList<TrackRow> tracks() const = 0;
    virtual QList<ClipRow> clips() const = 0;
    virtual double playhead() const = 0;
    virtual bool isPlaying() const = 0;
    virtual QList<SampleRow> samples() const = 0;
    virtual QList<PluginRow> plugins() const = 0;
    virtual int32_t currentInstrument() const = 0;
    virtual bool parameters(int32_t pluginId, QList<ParameterRow>& out) const = 0;
    virtual bool parameterValue(uint32_t pluginId, uint32_t paramId, double* value) const = 0;
    virtual double tempoAt(double seconds) const = 0;
    virtual double beatsAt(double seconds) const = 0;
    virtual double secondsAtBeats(double beats) const = 0;
    virtual void meter(double seconds, int* numerator, int* denominator) const = 0;
    virtual double barAt(double seconds) const = 0;
    virtual double secondsAtBar(double bar) const = 0;
    virtual KeyRow key() const = 0;
    virtual QList<MarkerRow> markers() const = 0;
    virtual bool loop(double* start, double* end) const = 0;
    virtual SelectionRow selection() const = 0;
    virtual bool controllers(const QString& patternId, QList<ControllerRow>& out) const = 0;
};

/** Event kinds as extensions subscribe to them; bit k of the hook mask is kind k. */
enum HookKind : int {
    TransportStarted = 0,
    TransportStopped = 1,
    PlayheadMoved = 2,
    SelectionChanged = 3,
    NotePlayed = 4,
    ClipAdded = 5,
    ClipRemoved = 6,
    ProjectLoaded = 7,
    ProjectSaved = 8,
    ParameterChanged = 9,
    TrackAdded = 10,
    TrackRemoved = 11,
    NotesChanged = 12,
    ActivePatternChanged = 13,
    TempoChanged = 14,
    MeterChanged = 15,
    KeyChanged = 16,
    MarkersChanged = 17,
};

/** The event names, by kind; empty beyond the table. */
QString hookName(int kind);

/** An extension's context-menu entry. */
struct MenuEntry {
    QString actionId;
    QString title;
    QString owner; // package id
};

/** The extension host as the window uses it. */
class Extensions
{
public:
    virtual ~Extensions();
    /** Bit k set while some loaded extension handles event kind k. */
    virtual uint32_t hookMask() const = 0;
    virtual void runHook(int kind, const QVariantMap& payload) = 0;
    virtual void setProjectBridge(ProjectBridge* bridge) = 0;
    virtual QList<MenuEntry> menuEntriesFor(const QString& menu, const QString& clipKind) const = 0;
    /** One message routed to instruments: status is the type (0x80..0xE0). */
    virtual void routeMidi(int status, int channel, int data1, int data2);
};

/** What the host last computed; read by event sources before they build anything. */
struct Switches {
    uint32_t hookMask = 0;
    bool midiRouting = false; // some loaded extension maps MIDI
};
Switches& switches();

/** Offers one message the window routes to instruments to the extensions
    first (their mappings, then "notePlayed"); two flag tests and no call while
    nothing maps or listens. Never changes or stops the message. `status` is
    the type (0x80..0xE0), `channel` 0..15 (keyboards: 0). */
void offerMidiToScripts(int status, int channel, int data1, int data2);

/** The installed extension host, or null. */
Extensions* extensions();
void setExtensions(Extensions* host);

} // namespace Scripts
