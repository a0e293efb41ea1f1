// Every icon the program's sources name opens from the program's own
// resources, in the dark set and, through themedIcon, for light themes.
// The names come from a scan of the sources, so a new reference without
// its file fails here.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Icons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>

#include <map>

namespace {

// Where each name was found, for the failure message.
using Found = std::map<QString, QString>;

// Maps each name to one source file that uses it. Entries go in with emplace, so the first file
// found stays when several name the same icon.
struct Scan
{
    Found fullPaths; // ":/icons-on-dark/x.svg" and the like
    Found bareNames; // "x.svg", looked up in the icon sets
};

// The scan reads the source tree on the first call and is kept in a static, so the tests in one
// process share the same result.
const Scan& sourceScan()
{
    static const Scan scan = [] {
        Scan s;
        // Takes the text between two quotes on one line. Excluding the newline keeps a stray quote
        // from running on into the following lines.
        const QRegularExpression literal(QStringLiteral("\"([^\"\\n]*)\""));
        // Has no dot in its set, so a path with a file extension cannot pass for a folder.
        const QRegularExpression folderLiteral(QStringLiteral("^:/[A-Za-z0-9_/-]+$"));
        const QRegularExpression fullPath(QStringLiteral("^:/[A-Za-z0-9_./-]+\\.(svg|png|jpg|gif)$"));
        const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*\\.svg$"));
        const QRegularExpression slashed(QStringLiteral("^/[A-Za-z0-9][A-Za-z0-9_-]*\\.svg$"));
        for (const char* top : { "app", "ui", "extensions", "devtools", "services", "plugins" }) {
            // The directory macro is a string literal and joins with "/" at compile time.
            // Subfolders are included.
            QDirIterator it(QStringLiteral(MORVELLAN_SOURCE_DIR "/") + QLatin1String(top),
                            { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                QFile f(file);
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(f.readAll());
                // Drops the source directory and the slash after it, so messages show paths such
                // as ui/theme/Icons.h.
                const QString where = file.mid(int(qstrlen(MORVELLAN_SOURCE_DIR)) + 1);
                QStringList folders, slashedNames;
                // Each literal lands in at most one group. Those that fit no pattern, such as
                // include paths, are dropped, and so are full paths outside the ":/icons-"
                // folders.
                for (auto m = literal.globalMatch(text); m.hasNext();) {
                    const QString lit = m.next().captured(1);
                    if (folderLiteral.match(lit).hasMatch())
                        folders << lit;
                    else if (fullPath.match(lit).hasMatch() && lit.startsWith(QLatin1String(":/icons-")))
                        s.fullPaths.emplace(lit, where);
                    else if (bare.match(lit).hasMatch())
                        s.bareNames.emplace(lit, where);
                    else if (slashed.match(lit).hasMatch())
                        slashedNames << lit;
                }
                // "/x.svg" is joined to a resource folder named in the same file
                // (a folder built elsewhere leaves it to that file's own tests).
                for (const QString& name : folders.isEmpty() ? QStringList() : slashedNames) {
                    QString path;
                    // Joins ":/icons-on-dark" and "/x.svg" to ":/icons-on-dark/x.svg". There is no
                    // break, so the last folder that holds the file wins.
                    for (const QString& folder : folders)
                        if (QFile::exists(folder + name))
                            path = folder + name;
                    // When no folder has the file, the path under the first one is recorded all
                    // the same, so that the opening test below fails on it and names the source.
                    s.fullPaths.emplace(path.isEmpty() ? folders.first() + name : path, where);
                }
            }
        }
        return s;
    }();
    return scan;
}

// Guards the tests below: they loop over what the scan found, so a scan that came back empty would
// let them pass without checking anything.
TEST(IconResources, theScanFindsTheTrackAndTransportIcons)
{
    const Scan& scan = sourceScan();
    EXPECT_GT(scan.bareNames.size() + scan.fullPaths.size(), 50u);
    for (const char* name : { "mute-track-icon.svg", "solo-track-icon.svg", "record-track-icon.svg",
                              "folder-icon-in-browser.svg", "play-button.svg" })
        EXPECT_EQ(scan.bareNames.count(QString::fromLatin1(name)), 1u) << name;
    EXPECT_EQ(scan.fullPaths.count(QStringLiteral(":/icons-on-dark/audio-rec-option.svg")), 1u);
}

TEST(IconResources, everyReferencedIconOpensAsADrawing)
{
    theme::applyBuiltInTheme(1);
    // Merges both kinds into full paths, so an icon named with its path in one place and bare in
    // another is opened once.
    std::map<QString, QString> wanted;
    for (const auto& [path, where] : sourceScan().fullPaths)
        wanted.emplace(path, where);
    for (const auto& [name, where] : sourceScan().bareNames)
        wanted.emplace(QStringLiteral(":/icons-on-dark/") + name, where);
    for (const auto& [path, where] : wanted) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path) << " named in " << qPrintable(where);
        // Raster images are just opened, while an SVG must also load as a drawing.
        if (path.endsWith(QLatin1String(".svg"))) {
            EXPECT_TRUE(QSvgRenderer(path).isValid()) << qPrintable(path);
        }
    }
}

TEST(IconResources, lightThemesFindALightVariantOfEveryIcon)
{
    theme::applyBuiltInTheme(2);
    for (const auto& [name, where] : sourceScan().bareNames) {
        const QString path = themedIcon(name);
        // themedIcon falls back to the dark set when there is no light variant, so the folder must
        // be checked as well as the file.
        EXPECT_TRUE(path.startsWith(QLatin1String(":/icons-on-light/")) && QFile::exists(path))
            << qPrintable(name) << " named in " << qPrintable(where) << " resolves to " << qPrintable(path);
    }
    // The current theme is shared by the process, so the first one is put back for whatever runs
    // next.
    theme::applyBuiltInTheme(1);
}

TEST(IconResources, contactSheet)
{
    // Both sets side by side on their own backgrounds, for a look.
    QStringList names;
    for (const auto& [name, where] : sourceScan().bareNames)
        names << name;
    const int cell = 40, columns = 12;
    // Rounds up so that a part-filled last row gets its space: 60 names give 5 rows, 61 give 6.
    const int rows = int((names.size() + columns - 1) / columns);
    // Two halves of 12 * 40 = 480 pixels with a gap of 20 between them, so the light half starts
    // at x = 500.
    QImage sheet(columns * cell * 2 + 20, rows * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(24, 26, 31));
    QPainter p(&sheet);
    p.fillRect(QRect(columns * cell + 20, 0, columns * cell, rows * cell), QColor(236, 238, 242));
    for (int i = 0; i < names.size(); ++i) {
        // Leaves 6 pixels on each side of a cell, a box of 28 by 28. Icon 13 falls in column 1 of
        // row 1 and its box starts at 46,46.
        const QRect box((i % columns) * cell + 6, (i / columns) * cell + 6, cell - 12, cell - 12);
        // themedIcon answers for the current theme, so the theme is switched before each lookup.
        // The renderer loads its file when constructed, and the second switch leaves the dark
        // drawing as it is.
        theme::applyBuiltInTheme(1);
        QSvgRenderer dark(themedIcon(names[i]));
        theme::applyBuiltInTheme(2);
        QSvgRenderer light(themedIcon(names[i]));
        // The dark drawing's proportions set the size for both, so the two variants can be
        // compared at the same place and scale.
        const QSizeF size = QSizeF(dark.defaultSize()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF at(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        dark.render(&p, at);
        light.render(&p, at.translated(columns * cell + 20, 0));
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    theme::applyBuiltInTheme(1);
    // Saving does not create folders, so the target is made first.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(sheet.save(QStringLiteral(UI_ARTEFACT_DIR "/icon_sets.png")));
}

} // namespace
