#pragma once
// The three fonts every painter of the dynamic equaliser's editor uses. Each
// family is loaded once, on first use, from the library's embedded resources;
// a family that cannot be loaded falls back to a system family.

#include <QFont>

namespace mvde {

/** Pixel font of the band panel's display. */
QFont displayFont(double size);
/** Monospaced font of numbers, names and labels. */
QFont monoFont(double size, int weight);
/** Interface font of captions and titles; spacing in percent. */
QFont uiFont(double size, int weight, double spacing);

/** The family each font resolved to (for diagnostics and tests). */
QString displayFamily();
QString monoFamily();
QString uiFamily();

} // namespace mvde
