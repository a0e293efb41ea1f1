/* A stand-in in-house plug-in module whose code blocks forever. */
#include <time.h>

__attribute__((noinline, visibility("default"))) void freeze_forever(void)
{
    for (;;) {
        struct timespec pause = { 1, 0 };
        nanosleep(&pause, 0);
        __asm__ volatile("" ::: "memory");
    }
}
