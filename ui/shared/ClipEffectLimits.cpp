/*
 * Words the result for no copy, one copy or several, and adds a note with the clip limit only when
 * some copies had to go without the effects.
 */
#include "ui/shared/ClipEffectLimits.h"

namespace audioclips {

QString appliedToCopiesText(int changed, int leftOut)
{
    QString text = changed == 0 ? QStringLiteral("Every copy already sounds like this clip")
                 : changed == 1 ? QStringLiteral("Applied this clip's sound to 1 copy")
                                : QStringLiteral("Applied this clip's sound to %1 copies").arg(changed);
    if (leftOut > 0)
        text += QStringLiteral(" (%1 without its effects: clip effects run on at most %2 clips)")
                    .arg(leftOut)
                    .arg(kMaxClipsWithEffects);
    return text;
}

} // namespace audioclips
