#pragma once

// Theme and skin options of the picture and benchmark modes: "--theme",
// "--theme-then", "--theme-boot" and "--no-skin". None of them touches the
// stored settings. [[ gui_thread ]]

#include <QString>
#include <QStringList>

#include <functional>

namespace startup {

/** The argument after the first exact occurrence of the option in the list;
    empty when the option is absent or last. */
QString argumentValue(const QStringList& arguments, const QString& option);

/** The same over the application's own argument list. */
QString argumentValue(const QString& option);

/** The "--theme" value. */
QString themeArgument();

/** The "--theme-boot" value. */
QString themeBootArgument();

/** Applies one theme argument for a mode; true when it did. On failure it
    leaves the theme as it was and keeps the error text for its caller. */
using ThemeApplier = std::function<bool(const QString& themeArgument)>;

/** Applies "--theme" and then "--theme-then" through the applier. False when
    "--theme" is missing or refused, or when the second theme is refused (the
    first then stays in force). */
bool applyThemeArguments(const ThemeApplier& applier);

} // namespace startup

namespace app {

/** True when "--no-skin" is a whole argument. Decided at the first call and
    kept for the process (false when asked before the application object). */
bool noSkinRequested();

} // namespace app
