/*
 * Holds the replaceable time function behind the kit's animations; by default it counts
 * nanoseconds from its own first call.
 */
#include "ui/kit/KitClock.h"

#include <QElapsedTimer>

namespace kit {

std::function<qint64()>& clockSource()
{
    static std::function<qint64()> source = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return timer.nsecsElapsed();
    };
    return source;
}

qint64 clockNowNs()
{
    return clockSource()();
}

} // namespace kit
