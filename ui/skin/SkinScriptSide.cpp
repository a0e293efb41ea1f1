/*
 * Keeps the command list within its limit and holds three process-wide pieces: the console record,
 * the pointer to the installed script host, and the scripting switch.
 */
#include "ui/skin/SkinScriptSide.h"

#include <QDateTime>

#include <cstdlib>
#include <cstring>

namespace Scripts::Panels {

void DrawList::clear()
{
    commands.clear();
    text.resize(0); // keeps its storage
    points.clear();
    overflowed = false;
}

bool DrawList::append(const DrawCommand& command)
{
    // The first refused command sets the flag, which nothing here resets except clear().
    if (int(commands.size()) >= kMaxCommands) {
        overflowed = true;
        return false;
    }
    commands.push_back(command);
    return true;
}

} // namespace Scripts::Panels

namespace skinparts {

namespace {
ScriptHost* g_host = nullptr;
}

Console& console()
{
    static Console c;
    return c;
}

void appendConsole(const QString& source, int level, const QString& message)
{
    Console& c = console();
    c.entries.append({ source, level, message, QDateTime::currentMSecsSinceEpoch() });
    while (c.entries.size() > 2000)
        c.entries.removeFirst();
    // The listener runs after the trimming, so the entry it receives is still in the record.
    if (c.listener)
        c.listener(c.entries.constLast());
}

ScriptHost* scriptHost()
{
    return g_host;
}

void setScriptHost(ScriptHost* host)
{
    g_host = host;
}

bool envValueIsOff(const QByteArray& value)
{
    const QByteArray v = value.trimmed().toLower();
    return v == "0" || v == "off" || v == "false" || v == "no";
}

bool scriptingEnabled()
{
    // An unset variable reads as empty, which does not count as off, so scripting is on by
    // default.
    static const bool enabled = !envValueIsOff(qgetenv("MORVELLAN_EXTENSIONS"));
    return enabled;
}

} // namespace skinparts
