/*
 * Backs the picture modes with widget grabs saved to disk, a converter from text-fit marks to
 * JSON, and a callable that switches the theme and times the switch. The sheet-shot and skin-sheet
 * entry points print a notice and return 1, while the text-fit checks report nothing found. The
 * measured time sits in one file-level variable, so a reader gets the result of whichever applier
 * succeeded last.
 */
#include "devtools/shots/ScreenshotTools.h"

#include "extensions/packages/Packages.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

double g_lastThemeApplyMs = 0.0;

int unavailable(const char* name)
{
    std::fprintf(stderr, "%s: not available in this build\n", name);
    return 1;
}

} // namespace

namespace sheetshots {
int run(const QString&)
{
    return unavailable("sheet-shots");
}
} // namespace sheetshots

int runSkinSheet(const QStringList&)
{
    return unavailable("skin-sheet");
}

namespace textfit {

// The text measuring comes with the picture tools; until then nothing is found.
Result scanWidget(QWidget*, const QString&)
{
    return {};
}

Result scanMenu(QMenu*, const QString&, int)
{
    return {};
}

QJsonArray problemsJson(const Result& result)
{
    QJsonArray out;
    for (const Mark& m : result.marks) {
        out.append(QJsonObject { { QStringLiteral("surface"), m.surface }, { QStringLiteral("kind"), m.kind },
                                 { QStringLiteral("text"), m.text }, { QStringLiteral("needed"), m.needed },
                                 { QStringLiteral("available"), m.available }, { QStringLiteral("path"), m.path } });
    }
    return out;
}

int checkSettingsPages(QDialog*, const QString&, QJsonArray&)
{
    return 0;
}

int checkStartScreen(QWidget*, const QString&, QJsonArray&)
{
    return 0;
}

} // namespace textfit

namespace uishots {
// Marks are drawn straight onto the grabbed pixmap, so their rects must be in the coordinates of
// `widget`. The file format follows the suffix of `path`.
bool saveWidgetShot(QWidget* widget, const textfit::Result& result, const QString& path)
{
    if (!widget)
        return false;
    QPixmap picture = widget->grab();
    QPainter p(&picture);
    p.setPen(QPen(Qt::red, 2));
    for (const textfit::Mark& m : result.marks)
        p.drawRect(m.rect);
    p.end();
    return picture.save(path);
}
} // namespace uishots

int startScreenShots(QWidget* dashboard, const QString& folder)
{
    // One picture at most, so the count is 1 or 0; a null dashboard and a failed save both give 0.
    return dashboard && dashboard->grab().save(folder + QStringLiteral("/start.png")) ? 1 : 0;
}

void padShot(QWidget* host, const QString& folder)
{
    const bool saved = host && host->grab().save(folder + QStringLiteral("/pad.png"));
    QCoreApplication::exit(saved ? 0 : 1);
}

std::function<bool(const QString&)> themeApplier(std::function<void()> followUp, QString* error)
{
    // The callable keeps the raw `error` pointer, so that string must outlive it or be null.
    return [followUp = std::move(followUp), error](const QString& argument) {
        QElapsedTimer timer;
        timer.start();
        QString name;
        ThemePalette palette;
        QString text;
        // Resolves into locals first, so a failing argument leaves the current palette and theme
        // name as they were.
        if (!Packages::resolveThemeArgument(argument, name, palette, &text)) {
            if (error)
                *error = text;
            return false;
        }
        currentPalette() = palette;
        theme::currentThemeName() = name;
        theme::applyAppearance();
        if (followUp)
            followUp();
        // The time includes followUp; 2,500,000 ns is stored as 2.5.
        g_lastThemeApplyMs = double(timer.nsecsElapsed()) / 1e6;
        return true;
    };
}

double lastThemeApplyMs()
{
    return g_lastThemeApplyMs;
}
