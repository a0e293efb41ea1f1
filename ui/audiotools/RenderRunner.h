#pragma once
// The offline render behind a modal progress dialog: the engine renders on a
// thread of its own into a WAV file while the dialog keeps the GUI alive; its
// "Cancel" button turns into "Cancelling…" and stops the render at the next
// block. [[ gui_thread ]]

#include "ui/shared/PatternBounce.h"

#include <QString>

#include <functional>

class QWidget;

namespace audiotools {

/** What to render. */
struct RenderRequest {
    QString patternId;       // the pattern of a pattern render; empty for a strip render
    QString title;
    double lengthSeconds = 0.0;
    double tailSeconds = 2.0;
    QString outputPath;      // empty: bounceFilePath of the title
    bool stripRender = false;
    QString dialogTitle;     // empty: "Render Pattern to Audio"
    std::function<void()> started; // once the engine renders offline, before the first block
};

/** Renders from 0 s through length and tail at the engine's rate and writes a
    WAV file; an error text on failure, an empty one when cancelled. */
patternbounce::Result renderAudioWithProgress(QWidget* parent, const RenderRequest& request);

/** The dialog's label for a title. */
QString renderLabel(const QString& title);

/** Called with the dialog once it shows (tests press its button). */
extern std::function<void(QWidget* dialog)> renderDialogShown;

} // namespace audiotools
