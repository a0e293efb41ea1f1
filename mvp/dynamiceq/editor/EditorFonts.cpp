/*
 * Resolves three font families and builds pixel-sized QFont objects from them. Each builder asks
 * its family function, whose function-local static runs loadFamily on the first call and keeps the
 * answer, fallback included, for the rest of the process. QFontDatabase needs a QGuiApplication,
 * so that first call must come after one exists.
 */
#include "mvp/dynamiceq/editor/EditorFonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QStringList>

#include <cmath>

#ifdef MVDE_HAVE_EMBEDDED_FONTS
// Pulls the embedded font bundle into the library, so that it registers when
// the library loads and unregisters when it unloads.
static void initFontResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, hence this wrapper at file scope.
    Q_INIT_RESOURCE(dyneq_fonts);
}
#endif

namespace mvde {

namespace {

// Loads every embedded file whose name starts with prefix; returns the first
// family they yield, or the fallback.
QString loadFamily(const QString& prefix, const QString& fallback)
{
#ifdef MVDE_HAVE_EMBEDDED_FONTS
    initFontResources();
#endif
    QString family;
    QDirIterator it(QStringLiteral(":/dyneq/fonts"));
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // Directory iteration has no guaranteed order; sorting makes the family taken from the first
    // loadable file repeatable.
    files.sort();
    for (const QString& path : files) {
        if (!path.section(QLatin1Char('/'), -1).startsWith(prefix))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // Only the first family is kept, but the loop goes on so that the remaining matching files
        // are registered too.
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
    }
    return family.isEmpty() ? fallback : family;
}

int pixels(double size)
{
    return int(std::lround(size));
}

} // namespace

QString displayFamily()
{
    static const QString family = loadFamily(QStringLiteral("VT323"), QStringLiteral("Consolas"));
    return family;
}

QString monoFamily()
{
    static const QString family = loadFamily(QStringLiteral("RedHatMono"), QStringLiteral("Consolas"));
    return family;
}

QString uiFamily()
{
    static const QString family = loadFamily(QStringLiteral("Archivo"), QStringLiteral("Segoe UI"));
    return family;
}

QFont displayFont(double size)
{
    QFont f(displayFamily());
    // setPixelSize needs a positive size: 0.4 rounds to 0 and is raised to 1, while 12.5 rounds to
    // 13.
    f.setPixelSize(std::max(1, pixels(size)));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont monoFont(double size, int weight)
{
    QFont f(monoFamily());
    f.setPixelSize(std::max(1, pixels(size)));
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

QFont uiFont(double size, int weight, double spacing)
{
    QFont f(uiFamily());
    f.setPixelSize(std::max(1, pixels(size)));
    f.setWeight(QFont::Weight(weight));
    // A spacing of 100 leaves the letters' natural advance unchanged.
    f.setLetterSpacing(QFont::PercentageSpacing, spacing);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

} // namespace mvde
