/*
 * Counts the holders of one shared dialog guard: the first acquire creates and starts it, and the
 * release that brings the count to zero stops and frees it.
 */
#include "ui/browser/PluginWindowGuard.h"

#include "platform/DialogGuard.h"

#include <QGuiApplication>
#include <QWindow>

namespace pluginwindowguard {

namespace {

int uses = 0;
Guard* running = nullptr;

} // namespace

void acquire()
{
    if (uses++ > 0)
        return;
    uses = 1;
    running = new Guard;
    // Registered before the start, so the guard's thread knows them from its first look. Asking a
    // window without a handle for its id would create one.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle() != nullptr)
                platform::dialogguard::protect(*running, static_cast<platform::dialogguard::WindowId>(window->winId()));
    platform::dialogguard::start(*running);
}

void release()
{
    if (uses <= 0) {
        uses = 0;
        return;
    }
    if (--uses > 0)
        return;
    if (running != nullptr) {
        platform::dialogguard::stop(*running);
        delete running;
        running = nullptr;
    }
}

int useCount()
{
    return uses;
}

Guard* current()
{
    return running;
}

} // namespace pluginwindowguard
