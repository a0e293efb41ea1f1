#pragma once
// The fonts of MorvPoly's editor, registered once per process from the
// module's embedded resources. A font that is missing gives the widget's own
// font (with the requested weight and size). Qt 6.4 sets no variable axes:
// weights come from the static cuts embedded. GUI thread.

#include <QFont>
#include <QString>

class QWidget;

namespace mpoly {

/** Registers an embedded font; its first family, or empty. */
QString loadFontFamily(const QString& resourcePath);

QString archivoFamily();     // interface font
QString dotoFamily();        // dot-matrix digits and readouts
QString displayFontFamily(); // sound names
QString monoFontFamily();    // the drawer's numbers and counts

/** The interface font at a pixel size and weight (width in percent is kept for the call sites). */
QFont uiFont(const QWidget* widget, double pixelSize, int weight, double width = 100);
/** The dot-matrix font. */
QFont digitFont(const QWidget* widget, double pixelSize, int weight);
/** The widget's font at a size and weight. */
QFont editorFont(const QWidget* widget, double pixelSize, int weight);
/** The name font of the top bar and the description. */
QFont nameFont(const QWidget* widget, double pixelSize, int weight);
/** The monospaced font of the drawer. */
QFont monoFont(const QWidget* widget, double pixelSize, int weight);

} // namespace mpoly
