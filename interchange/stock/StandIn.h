#pragma once
// Stand-in instruments: one of the stock instruments, set up to sound roughly
// like a foreign instrument the program cannot load, chosen from a lower-case
// text of that instrument's names. Plain functions on values, run on the
// caller's thread; what they need of the program comes through Host.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace standin {

/** The stock-device lookup's answer: the stock plug-in's module path, empty
    when that plug-in is not available. */
struct StockPlugin {
    QString path;
};

struct Host {
    /** Asked before any stock instrument is used; unset: none is available. */
    std::function<StockPlugin(const QString& id)> stockPlugin;
    /** Optional: the full path of a content file of a stock instrument, or empty.
        When set, content lookups use only its answer. */
    std::function<QString(const QString& id, const QString& fileName)> contentFile;
};

struct Sound {
    QString pluginId;    // empty: nothing could be chosen
    QString name;        // preset or kit name
    QString description; // what the foreign instrument was taken to be
    QByteArray state;
    bool isEmpty() const { return pluginId.isEmpty(); }
};

/** True when text contains any of the words (plain substring tests). */
bool anyWordIn(const QString& text, const QStringList& words);

/** The stand-in for text; guessed is true only when no rule matched. */
Sound pickSound(const Host& host, const QString& text, bool isDrumKit, bool& guessed);

/** MorvSynth with the named factory preset ("MSY2", 3, 88, values); the state
    is empty when no preset has that name. Empty Sound when MorvSynth is missing. */
Sound morvSynthSound(const Host& host, const QString& preset, const QString& description);

/** The drum machine with the named factory kit; empty Sound when the drum
    machine is missing or the kit name is unknown. */
Sound drumMachineSound(const Host& host, const QString& kit, const QString& description);

struct OrganPreset {
    const char* name;
    float drawbars[9]; // 16' to 1'
    bool percussion;
    float harmonic;
    float decay;
    float level;
    float click;
    float vibrato;
    float drive;
    int rotary; // 0 none, 1..3 rotary at speed 0..2
    float reverb;
    float attack;
    float release;
    float volume;
    float spread;
};

inline constexpr int kOrganPresetCount = 8;

/** The eight organ factory presets, "Full Gospel" to "Church Swell". [[ any_thread ]] */
const OrganPreset* organPresets();

/** "MVOR", 1, 25, p, then 25 (id, value) pairs from preset p clamped to 0..7. */
QByteArray organState(int preset);

/** "MVST", 1, section, 0, 15, then (id, value) for ids 0..14; id 0 is the articulation. */
QByteArray stringsState(int section, int articulation);

/** "MVBS", 2, the preset's 22 values, p; empty outside 0..35. */
QByteArray bassState(int preset);

} // namespace standin
