#pragma once
// The limit on clips that carry effects of their own, and the status text of
// a clip's sound given to its copies, which reports it. [[ gui_thread ]]

#include <QString>

namespace audioclips {

/** How many clips of a project may carry effects of their own. */
constexpr int kMaxClipsWithEffects = 64;

/** The status text once a clip's sound went to `changed` copies, `leftOut` of them without its effects. */
QString appliedToCopiesText(int changed, int leftOut);

} // namespace audioclips
