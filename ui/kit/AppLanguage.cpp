/*
 * One function-local static, built on first call, backs both functions.
 */
#include "ui/kit/AppLanguage.h"

QString& activeAppLanguageStore()
{
    static QString code = QStringLiteral("en");
    return code;
}

QString activeAppLanguage()
{
    return activeAppLanguageStore();
}
