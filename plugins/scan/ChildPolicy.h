#pragma once
// The one way the program starts its helper children (probes, class listings,
// editor pictures): below-normal priority, no core file, and the child dies
// with the program.

class QProcess;

namespace pluginscan {

/** Installs the child-side setup on the process; call before start. */
void applyChildPolicy(QProcess& process);

} // namespace pluginscan
