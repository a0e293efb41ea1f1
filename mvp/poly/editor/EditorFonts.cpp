/*
 * Loads the editor's font files on first use and builds QFonts from them. Each public font
 * function passes a family name to sized(), which starts from the widget's font and replaces the
 * family only when the name is not empty, so a failed load still gives a usable font.
 */
#include "mvp/poly/editor/EditorFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

#ifdef MPOLY_HAVE_EMBEDDED_FONTS
// Pulls the embedded font bundle into the library, so that it registers when
// the library loads.
static void initPolyFontResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, hence this global function.
    Q_INIT_RESOURCE(poly_fonts);
}
#endif

namespace mpoly {

QString loadFontFamily(const QString& path)
{
#ifdef MPOLY_HAVE_EMBEDDED_FONTS
    initPolyFontResources();
#endif
    if (!QFile::exists(path))
        return {};
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString archivoFamily()
{
    // The static also keeps an empty result, so a failed load is not tried again in this process.
    static const QString family = loadFontFamily(QStringLiteral(":/poly/fonts/Archivo.ttf"));
    return family;
}

QString dotoFamily()
{
    static const QString family = loadFontFamily(QStringLiteral(":/poly/fonts/Doto.ttf"));
    return family;
}

QString displayFontFamily()
{
    static const QString family = loadFontFamily(QStringLiteral(":/poly/fonts/Anybody.ttf"));
    return family;
}

QString monoFontFamily()
{
    static const QString family = loadFontFamily(QStringLiteral(":/poly/fonts/RedHatMono.ttf"));
    return family;
}

namespace {

QFont sized(const QWidget* widget, const QString& family, double px, int weight)
{
    QFont f = widget ? widget->font() : QFont();
    if (!family.isEmpty())
        f.setFamily(family);
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    // Qt rejects pixel sizes of 0 or less, so the rounded size is at least 1: 12.6 gives 13, 0.2
    // gives 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    return f;
}

} // namespace

QFont uiFont(const QWidget* widget, double px, int weight, double)
{
    return sized(widget, archivoFamily(), px, weight);
}

QFont digitFont(const QWidget* widget, double px, int weight)
{
    return sized(widget, dotoFamily(), px, weight);
}

QFont editorFont(const QWidget* widget, double px, int weight)
{
    return sized(widget, QString(), px, weight);
}

QFont nameFont(const QWidget* widget, double px, int weight)
{
    return sized(widget, displayFontFamily(), px, weight);
}

QFont monoFont(const QWidget* widget, double px, int weight)
{
    QFont f = sized(widget, monoFontFamily(), px, weight);
    // Without the embedded font, the hint asks Qt for a fixed-pitch substitute, which keeps
    // columns of numbers aligned.
    if (monoFontFamily().isEmpty())
        f.setStyleHint(QFont::Monospace);
    return f;
}

} // namespace mpoly
