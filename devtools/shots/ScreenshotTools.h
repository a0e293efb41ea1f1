#pragma once

// The screenshot and text-fit tools that the picture modes call.

#include <QJsonArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QMenu;
class QWidget;

namespace sheetshots {
/** The sheet pictures into folder; returns the exit code. */
int run(const QString& folder);
} // namespace sheetshots

/** The skin sheet; returns the exit code. */
int runSkinSheet(const QStringList& arguments);

namespace winshot {
/** Pictures one window class; returns the exit code. */
int run(const QStringList& arguments);
} // namespace winshot

namespace textfit {

struct Mark {
    QString surface, kind, text, path;
    int needed = 0;
    int available = 0;
    QRect rect;
};

struct Result {
    int problems = 0;
    QList<Mark> marks;
};

Result scanWidget(QWidget* widget, const QString& surface);
Result scanMenu(QMenu* menu, const QString& surface, int width = 640);

/** The problems as objects with surface, kind, text, needed, available, path. */
QJsonArray problemsJson(const Result& result);

/** Check every page, append the problems to list, save pictures; return the count. */
int checkSettingsPages(QDialog* dialog, const QString& folder, QJsonArray& list);
int checkStartScreen(QWidget* dashboard, const QString& folder, QJsonArray& list);

} // namespace textfit

namespace uishots {
/** Saves the widget's picture with the problem marks drawn over it. */
bool saveWidgetShot(QWidget* widget, const textfit::Result& result, const QString& path);
} // namespace uishots

/** Saves the start screen pictures into folder; returns how many were saved. */
int startScreenShots(QWidget* dashboard, const QString& folder);

/** Saves the pad sampler pictures and ends the event loop. */
void padShot(QWidget* host, const QString& folder);

/** The theme applier of the picture modes: resolves a theme argument, makes
    it current, re-applies the look, runs followUp (when set) and records the
    time taken. On failure the resolver's text goes to *error. */
std::function<bool(const QString&)> themeApplier(std::function<void()> followUp, QString* error);

/** Milliseconds the last successful theme application took (0 before any). */
double lastThemeApplyMs();
