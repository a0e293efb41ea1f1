#pragma once

// The settings dialog's own icons: SVG texts tinted with one colour when
// drawn, rendered at twice the size for sharp high-density screens.

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QString>

/** The section icon's body (48 box), empty for an unknown key. */
QByteArray sectionIconBody(const QString& key);
/** The line glyph's body (20 box), empty for an unknown key. */
QByteArray settingsGlyphBody(const QString& key);
/** A section icon in one colour, size logical pixels; null for an unknown key. */
QPixmap renderSectionIcon(const QString& key, const QColor& colour, int size);
/** A glyph in one colour; transparent for an unknown key. */
QPixmap renderSettingsGlyph(const QString& key, const QColor& colour, int size);
