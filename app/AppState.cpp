/*
 * Keeps three start-up values in statics behind accessor functions; the quit mark is atomic and
 * set with release order, the others are plain.
 */
#include "app/AppState.h"

namespace app {
namespace {
bool g_safeMode = false;
std::atomic<bool> g_quitMarked { false };
}

bool safeMode()
{
    return g_safeMode;
}

void setSafeMode(bool on)
{
    g_safeMode = on;
}

std::atomic<bool>& quitMarked()
{
    return g_quitMarked;
}

void markQuit()
{
    g_quitMarked.store(true, std::memory_order_release);
}

QString& recoveryFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace app
