/*
 * Builds the default id for a package by reducing its author and name to slugs.
 */
#include "extensions/packages/PackageIds.h"

namespace Packages {

QString slugWord(const QString& word)
{
    const QString lower = word.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        // Other characters, accented letters included, become one dash per run and none at the
        // start: " Foo & Bar!" gives "foo-bar-", and the loop below drops the last dash.
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            out += c;
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-')))
            out += QLatin1Char('-');
    }
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

QString proposePackageId(const QString& author, const QString& name)
{
    QString who = slugWord(author);
    who.remove(QLatin1Char('-'));
    const QString what = slugWord(name);
    return QStringLiteral("com.%1.%2")
        .arg(who.isEmpty() ? QStringLiteral("example") : who, what.isEmpty() ? QStringLiteral("my-extension") : what);
}

} // namespace Packages
