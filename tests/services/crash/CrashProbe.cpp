// A child program for the crash capture tests: installs the capture and then
// fails, hangs or reports in the way its first argument names. The second
// argument is the folder for the crash log and the dumps.
#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"
#include "services/crash/CrashHandling.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

// Installs the crash capture, prints the record's path and the state of filter and watchdog, and
// then ends in the way the first argument asks for. Started with --write-hang-dump it only writes
// a hang dump. The capture reads this flag through a pointer: set before leaving, it marks an
// orderly end, and paths that leave it false count as a bad one.
std::atomic<bool> g_quit { false };

// Output to a file is buffered, so without the flush a killed or crashed probe would take the text
// with it.
void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The pointer itself is volatile, so the compiler must load it at run time and cannot reason that
// it is null.
int* volatile g_nowhere = nullptr;

// Kept out of line so that the function has a frame of its own, which the crash log test looks for
// by name.
__attribute__((noinline)) void probeNullWrite()
{
    *g_nowhere = 7;
    __asm__ volatile("" ::: "memory");
}

void sleepForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

// Ticks the heartbeat for a second, then stops as a frozen GUI thread would.
void beatThenFreeze()
{
    for (int i = 0; i < 4; ++i) {
        blackbox::heartbeat();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    say("frozen");
}

// Makes the dump's name unwritable for the next seconds: a folder in the way.
void blockDumpNames(const char* folder)
{
    // Dump names carry the second, so the current one and the next three are blocked. At 12:00:00
    // that covers 120000 to 120003.
    for (int s = 0; s < 4; ++s) {
        const time_t t = ::time(nullptr) + s;
        struct tm local;
        ::localtime_r(&t, &local);
        char path[600];
        std::snprintf(path, sizeof path, "%scrash-b22-%04d%02d%02d-%02d%02d%02d.dmp.part", folder,
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
        ::mkdir(path, 0700);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before install(), so the dump writer does not start a session of its own.
    if (argc == 5 && std::strcmp(argv[1], "--write-hang-dump") == 0)
        return writeHangDump(uint32_t(std::strtoul(argv[2], nullptr, 10)), std::strtoull(argv[3], nullptr, 10),
                             QString::fromLocal8Bit(argv[4]));
    if (argc < 3)
        return 64;
    const std::string what = argv[1];
    // The handler and the quit flag are in place before the capture starts to work.
    std::set_terminate(terminateHandler);
    crash::setQuitFlag(&g_quit);
    crash::install();
    if (argv[2][0])
        crash::setCrashLogFolder(argv[2]);
    // The tests search for these exact lines, and the flush gets them out before anything fails.
    std::printf("record %s\nfilter %d\nwatchdog %d\n", blackbox::currentPath(), int(crash::filterInstalled()),
                int(crash::watchdogStarted()));
    std::fflush(stdout);

    if (what == "report") {
        g_quit = true;
        return 0;
    }
    if (what == "exit-by-other-code")
        std::exit(3);
    if (what == "notes") {
        // 300 notes in all, the open scope's mark the last of them.
        for (uint32_t i = blackbox::current()->noteCounter; i < 299; ++i)
            blackbox::note("note %u", i);
        // The loop stops at 299 notes, those from install() included, so this mark is number 300.
        // The scope never closes, because sleepForever() does not return.
        const blackbox::PluginScope scope(QStringLiteral("load"), QStringLiteral("/opt/p/Busy.vst3"), {}, {},
                                          QStringLiteral("Busy"));
        say("ready");
        sleepForever();
    }
    if (what == "null")
        probeNullWrite();
    if (what == "unwritable") {
        blockDumpNames(crash::crashLogFolder());
        probeNullWrite();
    }
    if (what == "slow-writer") {
        crash::setDumpTimingForTest(300, 3000);
        probeNullWrite();
    }
    if (what == "two-threads") {
        // Both threads spin until the counter reaches 2, so that they fail at nearly the same
        // moment.
        std::atomic<int> ready { 0 };
        auto fail = [&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            probeNullWrite();
        };
        std::thread a(fail), b(fail);
        a.join();
        b.join();
    }
    if (what == "worker-throw") {
        // Hides the probe's own arguments from Qt. QApplication keeps a reference, so the variable
        // must live as long as the application.
        int fakeArgc = 1;
        QApplication app(fakeArgc, argv);
        std::thread([] { throw std::runtime_error("worker gave up"); }).join();
    }
    if (what == "replace-filter") {
        void* lib = ::dlopen(argv[3], RTLD_NOW);
        if (!lib)
            return 65;
        crash::checkFilter();
        crash::checkFilter();
        for (const std::string& line : blackbox::lines())
            std::printf("note %s\n", line.c_str());
        g_quit = true;
        return 0;
    }
    if (what == "hang") {
        beatThenFreeze();
        sleepForever();
    }
    if (what == "hang-mvp") {
        void* lib = ::dlopen(argv[3], RTLD_NOW);
        // A null lib or a missing function ends the probe with 65 before it says "frozen".
        auto freeze = lib ? reinterpret_cast<void (*)()>(::dlsym(lib, "freeze_forever")) : nullptr;
        if (!freeze)
            return 65;
        beatThenFreeze();
        freeze();
    }
    if (what == "hang-loader") {
        beatThenFreeze();
        runCrashTest(QStringLiteral("hang-loader"));
    }
    // Anything else is a crash-test kind.
    runCrashTest(QString::fromStdString(what));
    say("still running");
    g_quit = true;
    return 0;
}
