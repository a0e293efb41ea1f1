#pragma once

// Hands the start-up flow the process's start-up clock, its timing report and
// the load-timing log.

namespace app {

/** Installs the start-up timing into the start-up flow's hooks. [[ gui_thread ]] */
void connectStartupFlowTiming();

} // namespace app
