#include "ui/mainwindow/AppLanguage.h"

QString& activeAppLanguageStore()
{
    static QString code = QStringLiteral("en");
    return code;
}

QString activeAppLanguage()
{
    return activeAppLanguageStore();
}
