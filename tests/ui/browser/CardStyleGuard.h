#pragma once
// Sets the look option "browserCard.style" of the current palette for a
// test's span and puts the earlier choice back at its end.

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QtGlobal>

struct LookGuard
{
    explicit LookGuard(int cardStyle)
    {
        for (const LookOption& o : lookOptionTable())
            if (qstrcmp(o.key, "browserCard.style") == 0)
                option = &o;
        saved = option->get(currentPalette().look);
        option->set(currentPalette().look, cardStyle);
    }
    ~LookGuard() { option->set(currentPalette().look, saved); }
    LookGuard(const LookGuard&) = delete;
    LookGuard& operator=(const LookGuard&) = delete;
    const LookOption* option = nullptr;
    int saved = 0;
};
