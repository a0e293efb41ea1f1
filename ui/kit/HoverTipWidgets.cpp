/*
 * Keeps one table of tip providers and rejects tips whose widget or text is missing.
 */
#include "ui/kit/HoverTipWidgets.h"

#include "ui/theme/HoverTip.h"

QHash<const QWidget*, TooltipProvider>& tooltipProviders()
{
    static QHash<const QWidget*, TooltipProvider> providers;
    return providers;
}

bool hovertip::detail::Tip::isValid() const
{
    return !widget.isNull() && !text.isEmpty();
}
