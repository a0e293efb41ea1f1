#pragma once
// Which automation lanes take part in a render of mixer strips before their
// faders: a strip's own fader-side lanes and every solo or project-wide lane
// stay out. [[ gui_thread ]]

#include "model/AutomationState.h"

#include <functional>

namespace renderlanes {

using Filter = std::function<bool(const Automation::Lane&)>;

/** Kind 13: a send level. */
inline constexpr int kSendLevel = 13;

/** The filter of one strip's render: no solo or project-wide lane, and none of the strip's own
    volume, pan, mute, width or send lanes. */
Filter singleStrip(int trackIndex);
/** The filter of several strips rendered together: no solo or project-wide lane. */
Filter stripsTogether();

} // namespace renderlanes
