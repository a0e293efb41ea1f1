#include "model/ProjectOpen.h"

namespace projectopen {

namespace {
ProgressSink gSink = nullptr;
} // namespace

void setProgressSink(ProgressSink sink) { gSink = sink; }

void setProgress(const QString& text, double fraction)
{
    if (gSink)
        gSink(text, fraction);
    // The X11 and Wayland window managers ping the window through the event
    // loop, which a peek cannot answer, so there is no queue to touch here.
}

} // namespace projectopen
