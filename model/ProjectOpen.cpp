#include "model/ProjectOpen.h"

#include "ui/mainwindow/ProjectOpenIndicator.h"

namespace projectopen {

void setProgress(const QString& text, double fraction)
{
    Indicator* indicator = Indicator::current();
    Card* card = indicator ? indicator->card() : nullptr;
    if (card) {
        card->setProgress(text, fraction);
        if (card->isVisible())
            card->repaint();
    }
    // The X11 and Wayland window managers ping the window through the event
    // loop, which a peek cannot answer, so there is no queue to touch here.
}

} // namespace projectopen
