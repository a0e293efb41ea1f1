/*
 * Makes single start-up decisions from raw arguments, environment variables and stored settings.
 * The interface scale works by setting an environment variable that Qt reads when the application
 * object is built, so it has to run before that and takes argc and argv. For both the scale and
 * the VST3 hosting default, a variable that is already set wins over the stored setting.
 */
#include "app/StartupSteps.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/EngineSettings.h"
#include "services/crash/Blackbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

template<typename T>
T parseUnsigned(const char* text)
{
    // Decimal digits only; anything else (or a value out of range) is 0.
    if (!text || !*text)
        return 0;
    unsigned long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        const unsigned long long next = value * 10 + static_cast<unsigned>(*p - '0');
        // The first test catches a wrap of the 64-bit product, the second a value too large for T.
        // For uint32_t "4294967295" passes, while "4294967296" gives 0.
        if (next / 10 != value || next > static_cast<unsigned long long>(static_cast<T>(~T(0))))
            return 0;
        value = next;
    }
    return static_cast<T>(value);
}

} // namespace

bool parseHangDumpRequest(int argc, char** argv, HangDumpRequest& request)
{
    // The count of 5 includes the program name. Numbers that cannot be parsed do not fail the
    // request: they arrive as 0 with a true result, so the caller has to expect 0.
    if (argc != 5 || std::strcmp(argv[1], "--write-hang-dump") != 0)
        return false;
    request.pid = parseUnsigned<uint32_t>(argv[2]);
    request.recordAddress = parseUnsigned<uint64_t>(argv[3]);
    request.path = QString::fromLocal8Bit(argv[4]);
    return true;
}

bool isShotRun(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0)
            return true;
    return false;
}

bool applyInterfaceScale(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return false;
    // A prefix test, because the platform name can be followed by options after a colon.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        return false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-platform") == 0)
            return false;

    // A missing setting falls back to 100 percent.
    const int percent = settingsread::intValue(openNativeSettings()->value(settingskey::scalePercent), 100);
    if (!settingslimit::scalePercentApplies(percent))
        return false;
    // Two decimals with a point, whatever the locale: 125 becomes "1.25".
    qputenv("QT_SCALE_FACTOR", QByteArray::number(percent / 100.0, 'f', 2));
    return true;
}

bool isDeveloperRun(const QStringList& arguments)
{
    static const char* const options[] = { "--import-render", "--flp-render", "--bench-scroll",
                                           "--test-extension", "--ready-copy-safety", "--skin-sheet" };
    for (const char* option : options)
        if (arguments.contains(QLatin1String(option)))
            return true;
    return false;
}

void applyVst3OutOfProcessDefault(const QStringList& arguments)
{
    if (arguments.contains(QStringLiteral("--skin-sheet")))
        return;
    // Existence is enough: even an empty variable keeps the stored setting from being applied.
    if (qEnvironmentVariableIsSet("MORVELLAN_USE_OOP_VST3"))
        return;
    engine::setVst3OutOfProcessDefault(
        settingsread::boolValue(openNativeSettings()->value(settingskey::vst3OutOfProcess), false));
}

int devQuitAfterMs()
{
    bool ok = false;
    // " 1500 " gives 1500, while "2s", "-5" and an unset variable all give 0.
    const int ms = qgetenv("MORVELLAN_DEV_QUIT_AFTER_MS").trimmed().toInt(&ok);
    return ok && ms > 0 ? ms : 0;
}

void fatalEventLoopException(const std::exception* e)
{
    if (e) {
        std::fprintf(stderr, "Fatal: uncaught exception left the event loop: %s\n", e->what());
        blackbox::note("uncaught C++ exception left the event loop: %s", e->what());
    } else {
        std::fprintf(stderr, "Fatal: unknown uncaught exception left the event loop\n");
        blackbox::note("unknown uncaught C++ exception left the event loop");
    }
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace app
