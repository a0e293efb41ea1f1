#pragma once
// Two small kit helpers the step sequencer uses: a themed icon through the
// shared icon cache, and changing a glyph button's glyph.

#include <QIcon>
#include <QString>

class QWidget;

/** The current theme's variant of a shipped icon, cached; null when there is none. */
QIcon loadThemedIcon(const QString& file);

namespace glyphbutton {
/** Changes the glyph of a button made by install(); other buttons are left alone. */
void setGlyph(QWidget* button, const QString& glyph);
/** The glyph a button made by install() paints; empty for other buttons. */
QString glyphOf(const QWidget* button);
} // namespace glyphbutton
