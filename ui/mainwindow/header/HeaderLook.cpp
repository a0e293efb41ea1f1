/*
 * Finds a look option by its key and turns the current choice index into its word; an index
 * outside the option's choices gives an empty string.
 */
#include "ui/mainwindow/header/HeaderLook.h"

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

QString lookWord(const char* key)
{
    for (const LookOption& option : lookOptionTable()) {
        if (qstrcmp(option.key, key) == 0) {
            const int choice = option.get(currentPalette().look);
            return choice >= 0 && choice < int(option.choices.size()) ? QLatin1String(option.choices[choice])
                                                                        : QString();
        }
    }
    return {};
}
