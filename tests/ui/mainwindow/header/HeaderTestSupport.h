#pragma once
// What the header tests share: the artefact folder and setting one look option by its word.

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QDir>
#include <QString>

inline QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

inline void setLook(const char* key, const char* word)
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, key) == 0)
            for (int i = 0; i < int(option.choices.size()); ++i)
                if (qstrcmp(option.choices[i], word) == 0)
                    option.set(currentPalette().look, i);
}
