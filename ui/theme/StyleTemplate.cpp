#include "ui/theme/StyleTemplate.h"

#include "ui/theme/ThemePalette.h"

#include <QColor>
#include <QHash>

namespace {

QString styleColour(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// One block level: appends the expansion of templ[pos..] to out until the
// "${else}" or "${end}" that closes it (returned in *closer) or the end.
int expandBlock(const QString& templ, int pos, bool keep, QString& out, const TemplateRoleValue& roleValue,
                const TemplateCondition& condition, QString* closer)
{
    while (pos < templ.size()) {
        const int open = templ.indexOf(QLatin1String("${"), pos);
        if (open < 0) {
            if (keep)
                out += QStringView(templ).mid(pos);
            return int(templ.size());
        }
        const int close = templ.indexOf(QLatin1Char('}'), open + 2);
        if (close < 0) {
            if (keep)
                out += QStringView(templ).mid(pos);
            return int(templ.size());
        }
        if (keep)
            out += QStringView(templ).mid(pos, open - pos);
        const QStringView word = QStringView(templ).mid(open + 2, close - open - 2).trimmed();
        pos = close + 1;
        if (word == u"else" || word == u"end") {
            if (closer)
                *closer = word.toString();
            return pos;
        }
        if (word.startsWith(u"if ")) {
            const bool holds = condition && condition(word.mid(3).trimmed());
            QString c;
            pos = expandBlock(templ, pos, keep && holds, out, roleValue, condition, &c);
            if (c == QLatin1String("else")) {
                c.clear();
                pos = expandBlock(templ, pos, keep && !holds, out, roleValue, condition, &c);
            }
            continue;
        }
        if (keep) {
            const QString value = roleValue ? roleValue(word) : QString();
            out += value.isNull() ? QStringView(templ).mid(open, close + 1 - open).toString() : value;
        }
    }
    return pos;
}

} // namespace

QString expandThemeTemplate(const QString& templ, const TemplateRoleValue& roleValue,
                            const TemplateCondition& condition)
{
    QString out;
    out.reserve(templ.size());
    int pos = 0;
    while (pos < templ.size()) {
        QString stray; // an "${else}" or "${end}" without its "${if}" is dropped
        pos = expandBlock(templ, pos, true, out, roleValue, condition, &stray);
    }
    return out;
}

QString expandThemeTemplate(const QString& templ)
{
    const ThemePalette& palette = currentPalette();
    QHash<QString, QString> values;
    for (const PaletteRoleEntry& entry : paletteRoleTable())
        values.insert(QString::fromLatin1(entry.name), styleColour(palette[entry.role]));
    return expandThemeTemplate(
        templ, [&](QStringView role) { return values.value(role.toString()); },
        [](QStringView condition) { return condition == u"popups.style=kit" && kitPopupStylesInForce(); });
}

bool kitPopupStylesInForce()
{
    return false;
}
