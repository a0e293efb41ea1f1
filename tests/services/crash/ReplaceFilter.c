/* A module that puts its own fatal-signal handler in place when loaded. */
#include <signal.h>
#include <string.h>

static void own_handler(int signal) { (void)signal; }

__attribute__((constructor)) static void take_over(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = own_handler;
    sigaction(SIGSEGV, &action, 0);
}
