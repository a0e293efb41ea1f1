#pragma once

// Style-sheet templates: role variables ("${panelBg}") and conditional blocks
// ("${if popups.style=kit}" ... "${else}" ... "${end}") filled from a palette.

#include "ui/theme/ThemeTemplate.h"

#include <QString>
#include <QStringView>

#include <functional>

/** A role's value as a style sheet writes it, or a null text for an unknown role. */
using TemplateRoleValue = std::function<QString(QStringView role)>;
/** Whether a condition such as "popups.style=kit" holds. */
using TemplateCondition = std::function<bool(QStringView condition)>;

/** Fills `templ` with the given role values and conditions. Unknown roles
    are left as written; blocks nest. */
QString expandThemeTemplate(const QString& templ, const TemplateRoleValue& roleValue,
                            const TemplateCondition& condition);

/** Whether the kit's pop-up styles are in force. [[ gui_thread ]] */
bool kitPopupStylesInForce();
