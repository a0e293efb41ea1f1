#pragma once

// A plug-in operation in progress, charged with a crash while it runs. Opening
// a scope writes a breadcrumb and a small marker file of this process naming the
// plug-in; closing writes a closing breadcrumb and takes the marker back. A
// process that dies with a scope open leaves its marker behind, and the next
// start (reviewPreviousSession) turns it into a crash-guard suspect.

#include <QString>

namespace blackbox {

class PluginScope
{
public:
    PluginScope(const QString& operation, const QString& path, const QString& stockUid, const QString& auId,
                const QString& name);
    ~PluginScope();
    PluginScope(const PluginScope&) = delete;
    PluginScope& operator=(const PluginScope&) = delete;

private:
    quint64 m_serial = 0;
};

/** Where the markers live: the private runtime folder's "blackbox"; empty
    when there is none. */
QString scopeFolder();

/** At an exit that is not a regular end: the open scopes' markers say "exit". */
void markOpenScopesExited();

/** Takes the markers of processes that are gone: each becomes a suspect (kind
    "crash", or "exit"); the number taken. */
int reviewScopeMarkers();

} // namespace blackbox
