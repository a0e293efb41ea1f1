#pragma once
// Progress of a project open that runs on the GUI thread.

#include <QString>

namespace projectopen {

/** Hands the text and fraction (0..1) to the showing indicator's card, if any,
    and repaints a visible card at once. Does not run the event loop. [[ gui_thread ]] */
void setProgress(const QString& text, double fraction);

} // namespace projectopen
