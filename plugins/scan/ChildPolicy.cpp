#include "plugins/scan/ChildPolicy.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace pluginscan {

void applyChildPolicy(QProcess& process)
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([] {
        ::setpriority(PRIO_PROCESS, 0, 10);
        const rlimit noCore { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

} // namespace pluginscan
