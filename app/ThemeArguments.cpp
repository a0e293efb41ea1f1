/*
 * Looks up the theme options in the argument list and runs one or two themes through an applier
 * the caller supplies. Options match whole arguments, so "--theme=x" is not found.
 */
#include "app/ThemeArguments.h"

#include <QCoreApplication>

namespace startup {

QString argumentValue(const QStringList& arguments, const QString& option)
{
    // The next argument is taken as it is: "--theme --no-skin" yields "--no-skin" as the theme.
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    return arguments.at(at + 1);
}

QString argumentValue(const QString& option)
{
    if (!QCoreApplication::instance())
        return {};
    return argumentValue(QCoreApplication::arguments(), option);
}

QString themeArgument()
{
    return argumentValue(QStringLiteral("--theme"));
}

QString themeBootArgument()
{
    return argumentValue(QStringLiteral("--theme-boot"));
}

bool applyThemeArguments(const ThemeApplier& applier)
{
    const QString first = themeArgument();
    // The applier is tested before the call because calling an empty std::function throws.
    if (first.isEmpty() || !applier || !applier(first))
        return false;
    const QString second = argumentValue(QStringLiteral("--theme-then"));
    if (second.isEmpty())
        return true;
    // Let the windows repaint in the first theme before the switch.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    return applier(second);
}

} // namespace startup

namespace app {

bool noSkinRequested()
{
    static const bool requested = QCoreApplication::instance()
        && QCoreApplication::arguments().contains(QStringLiteral("--no-skin"));
    return requested;
}

} // namespace app
