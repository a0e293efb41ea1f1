#pragma once
// What the ready-copy code needs from layers above it, set at start-up: the
// blackbox breadcrumb and the crash guard's current suspects. Unset hooks
// note nothing and give no suspects.

#include <QList>
#include <QString>

#include <functional>

namespace readycopy {

/** The parts of a crash suspect the ready-copy code matches on. */
struct SuspectKey
{
    QString hash;   // empty for a fault caught in a guarded call
    QString module; // file name of the plug-in module
};

struct Hooks
{
    std::function<void(const QString&)> note;
    std::function<QList<SuspectKey>()> suspects;
};

void setHooks(Hooks hooks);
void note(const QString& text);
QList<SuspectKey> currentSuspects();

/** The crash guard's rule for a path alone: a suspect without a hash matches by
    file name (any case), one with a hash by the crash hash of the path's key. */
bool matchesSuspect(const QString& path, const QList<SuspectKey>& suspects);

} // namespace readycopy
