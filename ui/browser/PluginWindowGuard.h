#pragma once
/*
 * The process-wide plug-in window guard: while the catalogue hands plug-in
 * folders to the CLAP host, the modules it loads run their start-up code in this
 * process, and a dialog one of them opens there would wait for an answer no one
 * gives. While a use is held, the dialog guard's thread (platform/DialogGuard)
 * moves such dialogs off the screen and closes them.
 *
 * On X11 the program's own dialogs are dialogs too, so the guard leaves alone
 * every top-level window Qt had made when it started (and what they own).
 *
 * GUI thread only.
 */

namespace platform::dialogguard {
struct Guard;
}

namespace pluginwindowguard {

using Guard = platform::dialogguard::Guard;

/** Takes one use; the first one starts the guard. */
void acquire();
/** Gives one use back; the last one stops the guard and frees it. Without a use
    held, nothing happens. */
void release();
/** The uses held now. */
int useCount();
/** The running guard, or null. */
Guard* current();

/** Holds one use for its lifetime. */
class Use
{
public:
    Use() { acquire(); }
    ~Use() { release(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
};

} // namespace pluginwindowguard
