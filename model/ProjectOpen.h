#pragma once
// Progress of a project open that runs on the GUI thread. The model only
// forwards it: the window that shows it installs the sink.

#include <QString>

namespace projectopen {

/** Receives the progress of an open; installed by the window layer. */
using ProgressSink = void (*)(const QString& text, double fraction);

/** Installs the sink (null: progress goes nowhere). [[ gui_thread ]] */
void setProgressSink(ProgressSink sink);

/** Hands the text and fraction (0..1) to the installed sink, which passes them
    to the showing indicator's card, if any, and repaints a visible card at once.
    Does not run the event loop. [[ gui_thread ]] */
void setProgress(const QString& text, double fraction);

} // namespace projectopen
