/*
 * Parses the environment switches into one constant object while the program's statics are built;
 * the small functions at the end hand out its fields. Nothing writes to the object afterwards, so
 * readers need no lock. Code that runs in another file's static initialiser may come before it and
 * would then read zeros.
 */
#include "app/core/EnvSwitches.h"

#include "engine/EngineSettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace envswitch {

bool parseFlag(const char* value, int maxChars)
{
    // With a limit of 7, "1" and "1234567" are on, while "12345678", "true" and "01" are off.
    if (!value || value[0] != '1')
        return false;
    return maxChars <= 0 || std::strlen(value) <= static_cast<size_t>(maxChars);
}

int parseInteger(const char* value, int fallback)
{
    if (!value || !*value)
        return fallback;
    if (std::strcmp(value, "auto") == 0 || std::strcmp(value, "AUTO") == 0)
        return -1;
    errno = 0;
    // Out-of-range text makes strtoll return the nearest long long limit, which the tests below
    // bring into int range: "3000000000" gives INT_MAX.
    const long long n = std::strtoll(value, nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

namespace {

struct Switches
{
    bool ipdbg;
    int mixSpinUs;
    int mixWorkerBoost;
    bool perfLog;
    bool oopVst3Set;
    bool oopVst3;

    Switches()
    {
        ipdbg = parseFlag(std::getenv("MORVELLAN_IPDBG"), 7);
        mixSpinUs = parseInteger(std::getenv("MORVELLAN_MIX_SPIN_US"), 100);
        mixWorkerBoost = parseInteger(std::getenv("MORVELLAN_MIX_WORKER_BOOST"), 1);
        perfLog = parseFlag(std::getenv("MORVELLAN_PERFLOG"), 0);
        const char* oop = std::getenv("MORVELLAN_USE_OOP_VST3");
        oopVst3Set = oop != nullptr;
        oopVst3 = parseFlag(oop, 7);

        // The VST3 hosting default follows the switch from the start; with the
        // variable unset, start-up applies the setting. The performance log
        // reads the variable itself, by its own rule.
        if (oopVst3Set)
            engine::setVst3OutOfProcessDefault(oopVst3);
    }
};

const Switches g_switches;

} // namespace

bool ipdbg() { return g_switches.ipdbg; }
int mixSpinUs() { return g_switches.mixSpinUs; }
int mixWorkerBoost() { return g_switches.mixWorkerBoost; }
bool perfLogEnabled() { return g_switches.perfLog; }
bool useOopVst3Set() { return g_switches.oopVst3Set; }
bool useOopVst3() { return g_switches.oopVst3; }

} // namespace envswitch
