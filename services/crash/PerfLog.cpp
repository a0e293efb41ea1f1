#include "services/crash/PerfLog.h"

#include <chrono>

int64_t PerfLog::nowNs() const
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

PerfLog& perfLog()
{
    static PerfLog log;
    return log;
}
