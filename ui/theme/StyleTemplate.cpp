/*
 * Expands a template in one left-to-right pass, with a recursive call for each branch of a
 * condition. Every call shares the output text and returns the position after what it consumed, so
 * the caller goes on from there. With x false, "a${if x}b${else}c${end}d" becomes "acd".
 */
#include "ui/theme/StyleTemplate.h"

namespace {

// One block level: appends the expansion of templ[pos..] to out until the
// "${else}" or "${end}" that closes it (returned in *closer) or the end.
int expandBlock(const QString& templ, int pos, bool keep, QString& out, const TemplateRoleValue& roleValue,
                const TemplateCondition& condition, QString* closer)
{
    while (pos < templ.size()) {
        const int open = templ.indexOf(QLatin1String("${"), pos);
        if (open < 0) {
            // A "${" that is never closed is no error: the rest of the text is copied as written.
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
            // Without a condition callback every "${if}" counts as false.
            const bool holds = condition && condition(word.mid(3).trimmed());
            QString c;
            // A branch that is not kept is still walked, with output off, because only that finds
            // its matching end past nested blocks. An outer keep of false silences both branches.
            pos = expandBlock(templ, pos, keep && holds, out, roleValue, condition, &c);
            if (c == QLatin1String("else")) {
                c.clear();
                pos = expandBlock(templ, pos, keep && !holds, out, roleValue, condition, &c);
            }
            continue;
        }
        if (keep) {
            const QString value = roleValue ? roleValue(word) : QString();
            // Null and empty differ here: an empty value replaces the variable with nothing, a
            // null one leaves "${name}" in the text.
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
        // The top-level call returns early at a stray closer, so the loop resumes after it until
        // the text is used up.
        pos = expandBlock(templ, pos, true, out, roleValue, condition, &stray);
    }
    return out;
}

bool kitPopupStylesInForce()
{
    return false;
}
