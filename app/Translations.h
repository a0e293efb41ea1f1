#pragma once

// The interface language, chosen once at start-up before any window exists:
// "--language" beats MORVELLAN_LANGUAGE beats the saved ui/language. Besides
// the five real languages there is a pseudo language for text-fit checks.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTranslator>

class QCoreApplication;

/** Chooses the language and installs the translators (children of `app`). [[ gui_thread ]] */
void installTranslations(QCoreApplication* app);

namespace i18n {

struct Language
{
    QString code;
    QString displayName;
};

/** The supported languages, in order ("en" first). */
const QList<Language>& languages();

/** The language in force: "en" until installTranslations ran, "pseudo" in pseudo mode. */
QString currentLanguage();

/** True for one of the five codes of the list (case-sensitive). */
bool isSupportedLanguage(const QString& code);

/** ui/language from the native store; empty when absent. */
QString savedLanguage();

namespace detail {

/** The code asked for by the arguments, the environment or the saved setting,
    in that order (empty when none). */
QString requestedLanguage(const QStringList& arguments);

/** The pseudo form of a text: accented letters, padding, brackets. */
QString pseudoLocalize(const QString& text);

/** Answers every text with its pseudo form. */
class PseudoTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};

} // namespace detail
} // namespace i18n
