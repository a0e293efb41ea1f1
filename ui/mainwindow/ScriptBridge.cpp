/*
 * Maps hook numbers to the names scripts use and keeps the one process-wide pointer to the
 * extensions host.
 */
#include "ui/mainwindow/ScriptBridge.h"

#include <array>

namespace Scripts {

ProjectBridge::~ProjectBridge() = default;
Extensions::~Extensions() = default;

QString hookName(int kind)
{
    // The position is the hook number, so inserting a name midway would renumber those after it.
    static constexpr std::array<const char*, 18> names {
        "transportStarted", "transportStopped", "playheadMoved",  "selectionChanged", "notePlayed",
        "clipAdded",        "clipRemoved",      "projectLoaded",  "projectSaved",     "parameterChanged",
        "trackAdded",       "trackRemoved",     "notesChanged",   "activePatternChanged",
        "tempoChanged",     "meterChanged",     "keyChanged",     "markersChanged",
    };
    // 17 gives "markersChanged"; 18 or -1 gives an empty string.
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

// Just the pointer is stored: ownership stays with the caller, and null unregisters the host.
void setExtensions(Extensions* host)
{
    slot() = host;
}

} // namespace Scripts
