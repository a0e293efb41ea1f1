/*
 * Picks the interface language and installs the matching translators. installTranslations gets a
 * code from requestedLanguage, then either loads two compiled files, installs the pseudo
 * translator or falls back to English, and records the outcome in g_current. The pseudo translator
 * needs no files: it rewrites a source text at lookup time through pseudoLocalize, which widens
 * the text while keeping markup, placeholders and shortcut keys usable.
 */
#include "app/Translations.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QCoreApplication>

namespace i18n {
namespace {

QString g_current = QStringLiteral("en");

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Letters such as q, v and x map to themselves, as do some capitals; anything outside a-z and A-Z
// is returned unchanged.
QChar pseudoLetter(QChar c)
{
    static const char16_t lower[26] = { u'å', u'ƀ', u'ç', u'đ', u'é', u'ƒ', u'ĝ', u'ĥ', u'î', u'ĵ', u'ķ', u'ļ', u'ḿ',
                                        u'ñ', u'ö', u'þ', u'q', u'ŕ', u'š', u'ţ', u'û', u'v', u'ŵ', u'x', u'ý', u'ž' };
    static const char16_t upper[26] = { u'Å', u'B', u'Ç', u'Đ', u'É', u'F', u'Ĝ', u'Ĥ', u'Î', u'Ĵ', u'Ķ', u'Ļ', u'M',
                                        u'Ñ', u'Ö', u'Þ', u'Q', u'Ŕ', u'Š', u'Ţ', u'Û', u'V', u'Ŵ', u'X', u'Ý', u'Ž' };
    if (c >= u'a' && c <= u'z')
        return QChar(lower[c.unicode() - u'a']);
    if (c >= u'A' && c <= u'Z')
        return QChar(upper[c.unicode() - u'A']);
    return c;
}

int paddingLength(int count)
{
    // The shares round up and shrink as the text grows: 4 characters get 4, 10 get 7, 20 get 10
    // and 100 get 40. A count of 0 still gets 1.
    int n = std::max(count, 1);
    if (n <= 5)
        return n;
    if (n <= 12)
        return (7 * n + 9) / 10;
    if (n <= 30)
        return (n + 1) / 2;
    return (2 * n + 4) / 5;
}

bool loadInto(QCoreApplication* app, const QString& path)
{
    auto* translator = new QTranslator(app);
    if (translator->load(path) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace

const QList<Language>& languages()
{
    static const QList<Language> list {
        { QStringLiteral("en"), QStringLiteral("English") },
        { QStringLiteral("de"), QStringLiteral("Deutsch") },
        { QStringLiteral("es"), QStringLiteral("Español") },
        { QStringLiteral("fr"), QStringLiteral("Français") },
        { QStringLiteral("pt_BR"), QStringLiteral("Português (Brasil)") },
    };
    return list;
}

QString currentLanguage()
{
    return g_current;
}

bool isSupportedLanguage(const QString& code)
{
    for (const Language& l : languages())
        if (l.code == code)
            return true;
    return false;
}

QString savedLanguage()
{
    return app::openNativeSettings()->value(settingskey::uiLanguage).toString();
}

namespace detail {

QString requestedLanguage(const QStringList& arguments)
{
    QString code;
    const qsizetype at = arguments.indexOf(QStringLiteral("--language"));
    if (at >= 0 && at + 1 < arguments.size())
        code = arguments.at(at + 1);
    // An empty value counts as not given and passes on to the next source, but an unsupported code
    // does not: installTranslations turns it into English.
    if (code.isEmpty())
        code = qEnvironmentVariable("MORVELLAN_LANGUAGE");
    if (code.isEmpty())
        code = savedLanguage();
    return code;
}

// "Open" has 4 counted characters, so it gets 4 of padding and becomes "⟦Öþéñéüßå⟧".
QString pseudoLocalize(const QString& text)
{
    if (text.isEmpty())
        return text;

    QString out;
    out.reserve(text.size() * 2 + 8);
    int count = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        // Markup such as "<b>" is copied whole and not counted; the "<" in "a < b" fails the test
        // and is ordinary text.
        if (c == u'<' && i + 1 < n && (isAsciiLetter(text.at(i + 1)) || text.at(i + 1) == u'/')) {
            const qsizetype close = text.indexOf(u'>', i);
            if (close >= 0) {
                out += QStringView(text).mid(i, close - i + 1);
                i = close + 1;
                continue;
            }
        }
        // An entity such as "&amp;" is copied whole. Any other "&" is taken as the mark of a
        // shortcut key, so the character after it stays plain: "&File" keeps its F.
        if (c == u'&') {
            qsizetype j = i + 1;
            while (j < n && (isAsciiLetter(text.at(j)) || isAsciiDigit(text.at(j))))
                ++j;
            if (j > i + 1 && j < n && text.at(j) == u';') {
                out += QStringView(text).mid(i, j - i + 1);
                i = j + 1;
                continue;
            }
            out += c;
            ++i;
            if (i < n) {
                out += text.at(i);
                ++count;
                ++i;
            }
            continue;
        }
        // Covers "%1", "%L1", "%n" and "%Ln", kept intact because they are filled in after
        // translation. A placeholder counts as 3 characters towards the padding.
        if (c == u'%' && i + 1 < n
            && (isAsciiDigit(text.at(i + 1)) || text.at(i + 1) == u'n' || text.at(i + 1) == u'L')) {
            out += c;
            ++i;
            if (text.at(i) == u'L' && i + 1 < n) {
                out += text.at(i);
                ++i;
            }
            if (i < n && text.at(i) == u'n') {
                out += text.at(i);
                ++i;
            } else {
                while (i < n && isAsciiDigit(text.at(i)))
                    out += text.at(i++);
            }
            count += 3;
            continue;
        }
        // What follows the tab, in menus the shortcut column, is copied untouched and not counted.
        if (c == u'\t') {
            out += QStringView(text).mid(i);
            break;
        }
        out += pseudoLetter(c);
        if (!c.isSpace())
            ++count;
        ++i;
    }

    qsizetype insertAt = out.indexOf(u'\t');
    if (insertAt < 0)
        insertAt = out.size();
    // Steps back over closing dots, colons and ellipses, so that "Name:" keeps its colon after the
    // padding.
    while (insertAt > 0) {
        const QChar before = out.at(insertAt - 1);
        if (before != u'.' && before != u':' && before != QChar(0x2026))
            break;
        --insertAt;
    }

    static const char16_t padChars[5] = { u'é', u'ü', u'ß', u'å', u'ö' };
    const bool spaced = text.contains(u' ');
    const int padLength = paddingLength(count);
    QString padding;
    // In a text with spaces, a space goes in before every run of seven letters, so 9 letters
    // become " éüßåöéü ßå" and the padding can wrap; a single word gets one unbroken run.
    for (int k = 0; k < padLength; ++k) {
        if (spaced && k % 7 == 0)
            padding += u' ';
        padding += QChar(padChars[k % 5]);
    }
    out.insert(insertAt, padding);

    if (!text.contains(u'<')) {
        out.prepend(QChar(0x27E6));
        const qsizetype tab = out.indexOf(u'\t');
        out.insert(tab < 0 ? out.size() : tab, QChar(0x27E7));
    }
    return out;
}

bool PseudoTranslator::isEmpty() const
{
    return false;
}

QString PseudoTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    if (!sourceText || !*sourceText)
        return QString();
    return pseudoLocalize(QString::fromUtf8(sourceText));
}

} // namespace detail
} // namespace i18n

// Stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one.
static void registerTranslationResources()
{
    // The resources live in a static library: register them explicitly.
    Q_INIT_RESOURCE(translations);
}

void installTranslations(QCoreApplication* app)
{
    registerTranslationResources();
    const QString code = i18n::detail::requestedLanguage(QCoreApplication::arguments());
    // Tested first because "pseudo" is not in languages() and would otherwise end as English.
    if (code == QLatin1String("pseudo")) {
        QCoreApplication::installTranslator(new i18n::detail::PseudoTranslator(app));
        i18n::g_current = code;
        return;
    }
    if (!i18n::isSupportedLanguage(code) || code == QLatin1String("en")) {
        i18n::g_current = QStringLiteral("en");
        return;
    }
    i18n::loadInto(app, QStringLiteral(":/translations/qm/qtbase_%1.qm").arg(code));
    // Qt searches the translator installed last first, so the program's own texts win over Qt's. A
    // file that fails to load does not change the recorded language.
    i18n::loadInto(app, QStringLiteral(":/translations/qm/morvellan_%1.qm").arg(code));
    i18n::g_current = code;
}
