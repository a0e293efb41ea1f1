#pragma once
// The actions through which extensions change the project (clips, tracks, the
// transport, note previews, plug-in parameters, patterns' instruments) and
// drive the clip launcher, with the state they keep in the window. The engine
// calls can be replaced by tests. [[ gui_thread ]]

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

class MainWindow;

namespace scriptactions {

/** The launcher's engine side. */
struct LauncherCalls {
    std::function<void(int slot)> clearSlot;
    std::function<void()> clearAll;
    std::function<bool(int slot, int bars)> launch;
    std::function<void(int slot, int bars)> stop;
    std::function<void(int track, int bars)> stopTrack;
    std::function<void(int bars)> stopAll;
    std::function<bool()> transportActive;
};

struct State {
    std::uint64_t previewGeneration = 0;
    QList<QPair<std::int32_t, int>> soundingNotes; // plug-in id, note
    QHash<std::int32_t, QSet<std::uint32_t>> readableParameters;
    std::int32_t defaultInstrumentId = 0;          // what new pattern clips use

    // Engine calls; empty ones use the engine.
    std::function<bool(std::int32_t id, int note, int velocity)> noteOn;
    std::function<bool(std::int32_t id, int note)> noteOff;
    std::function<QList<std::int32_t>()> livePlugins;
    std::function<std::optional<double>(std::int32_t id, std::uint32_t param)> readParameter;
    std::function<bool(std::int32_t id, std::uint32_t param, double value)> writeParameter;
    std::function<void(double step)> seekPattern;
    /** Runs the call after `ms` milliseconds (previews); empty: a single-shot timer of the window. */
    std::function<void(int ms, std::function<void()> call)> schedule;
    /** Whether the plug-in counts as an instrument; none asks the plug-in controller. */
    std::function<bool(std::int32_t id)> isInstrument;
    LauncherCalls launcher;
};

/** Readers of a script's arguments. */
std::optional<double> numberArg(const QVariantMap& args, const QString& key);
std::optional<std::int64_t> intArg(const QVariantMap& args, const QString& key);
std::optional<bool> boolArg(const QVariantMap& args, const QString& key);
/** The "notes" argument: at most 16 whole numbers 0..127, repeats dropped. */
std::optional<QList<int>> noteListArg(const QVariantMap& args);
/** "bars" as the launcher uses it: default 1, clamped to 0..64. */
int launchBars(const QVariantMap& args);

/** Live plug-in ids as the engine reports them. */
QList<std::int32_t> livePlugins(const MainWindow& w);
/** The parameter's normalised value, none when it cannot be read. */
std::optional<double> readParameter(const MainWindow& w, std::int32_t id, std::uint32_t param);
/** The parameter id is one the plug-in lists (the cache is rebuilt for a live plug-in). */
bool mayReadParameter(MainWindow& w, std::int32_t id, std::uint32_t param);
/** A sixteenth step in seconds at the window's tempo. */
double stepSeconds(const MainWindow& w);

/** Releases the notes that previews left sounding. */
void releaseScriptNotes(MainWindow& w);

void registerTrackActions(MainWindow& w);   // clips, tracks, transport, audio placement
void registerPluginActions(MainWindow& w);  // parameters, pattern instruments
void registerLauncherActions(MainWindow& w);
void registerNoteActions(MainWindow& w);

} // namespace scriptactions
