#pragma once

// Script parts: a queued request built through the script host under its
// budget, the recorded commands checked and replayed into a picture, which
// goes to the part cache. The same replay draws a script panel's list.
// GUI thread only.

#include "ui/skin/SkinScriptSide.h"

#include <QFont>
#include <QRectF>

class QPainter;

namespace skinparts {

/** Replays `list` on the painter; `target` is used only by the clear command. */
void paintCommands(QPainter& painter, const Scripts::Panels::DrawList& list, const QRectF& target);

/** The base font at the command's point size (12 when unset), bold on flag 16. */
QFont commandFont(const QFont& base, const Scripts::Panels::DrawCommand& command);

/** The host's clip-preview painter (painter, clip id, rectangle, colour); none by default. */
using ClipPreviewPainter = std::function<void(QPainter&, qint64, const QRectF&, const QColor&)>;
ClipPreviewPainter& clipPreviewPainter();

} // namespace skinparts
