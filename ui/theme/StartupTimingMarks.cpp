/*
 * Hands out one shared string list, created on first call.
 */
#include "ui/theme/StartupTimingMarks.h"

QStringList& startupTimingMarks()
{
    static QStringList marks;
    return marks;
}
