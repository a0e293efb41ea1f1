/*
 * Keeps one process-wide extension host pointer and one set of switches, each a function-local
 * static handed out by reference. Event sources look at the switches first, so an idle host costs
 * no virtual call.
 */
#include "ui/shared/ScriptBridge.h"

#include <array>

namespace Scripts {

ProjectBridge::~ProjectBridge() = default;
Extensions::~Extensions() = default;

void Extensions::routeMidi(int, int, int, int) {}

Switches& switches()
{
    static Switches s;
    return s;
}

void offerMidiToScripts(int status, int channel, int data1, int data2)
{
    const Switches& s = switches();
    // NotePlayed is 4, so the hook test reads bit 4 (value 16); either that bit or MIDI routing
    // alone lets the message through.
    if (!s.midiRouting && !(s.hookMask & (1u << NotePlayed)))
        return;
    if (Extensions* host = extensions())
        host->routeMidi(status, channel, data1, data2);
}

QString hookName(int kind)
{
    // A name's position is its HookKind value, so a new kind needs its name at the same index.
    static constexpr std::array<const char*, 18> names {
        "transportStarted", "transportStopped", "playheadMoved",  "selectionChanged", "notePlayed",
        "clipAdded",        "clipRemoved",      "projectLoaded",  "projectSaved",     "parameterChanged",
        "trackAdded",       "trackRemoved",     "notesChanged",   "activePatternChanged",
        "tempoChanged",     "meterChanged",     "keyChanged",     "markersChanged",
    };
    return kind >= 0 && kind < int(names.size()) ? QString::fromLatin1(names[std::size_t(kind)]) : QString();
}

namespace {
Extensions*& slot()
{
    static Extensions* host = nullptr;
    return host;
}
} // namespace

Extensions* extensions()
{
    return slot();
}

void setExtensions(Extensions* host)
{
    slot() = host;
}

} // namespace Scripts
