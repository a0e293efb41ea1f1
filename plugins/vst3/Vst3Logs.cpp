/*
 * Writes the host's text logs in two ways. The load-timing log is opened once, on first use, and
 * its stream stays open, with each line flushed; the other logs find or create their folder and
 * open and close the file for each text. Logging is best effort: when a folder or file cannot be
 * had, the text is dropped and the caller is not told. The timing functions still return usable
 * times while their log is off.
 */
#include "plugins/vst3/Vst3Logs.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace vst3host {

namespace {

// The stream is set in the constructor and not changed afterwards, so the functions test it
// without the lock; the lock only keeps lines from mixing.
struct TimingLog
{
    std::FILE* stream = nullptr;
    std::mutex lock;

    TimingLog()
    {
        const char* path = std::getenv("MORVELLAN_LOAD_TIMING");
        if (path != nullptr && *path != 0)
            stream = std::fopen(path, "a");
    }
};

TimingLog& timingLog()
{
    static TimingLog* log = new TimingLog; // opened once, kept to the end of the process
    return *log;
}

// The first call fixes the zero point; the static's initialisation is thread-safe, so all callers
// share one.
std::chrono::steady_clock::time_point epoch()
{
    static const auto e = std::chrono::steady_clock::now();
    return e;
}

// Only absolute paths count. With the variable set to "/s" the result is "/s/Morvellan"; when it
// is unset or relative, homeRelative is appended to HOME instead. Without a usable HOME the result
// is empty.
std::string userFolder(const char* variable, const char* homeRelative)
{
    namespace fs = std::filesystem;
    fs::path base;
    const char* v = variable != nullptr ? std::getenv(variable) : nullptr;
    if (v != nullptr && *v == '/') {
        base = v;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home != '/')
            return {};
        base = fs::path(home) / homeRelative;
    }
    const fs::path folder = base / "Morvellan";
    std::error_code ec;
    // The error is ignored on purpose, because the directory test that follows covers both a
    // folder that already existed and one that could not be made.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return {};
    return folder.string();
}

// One lock serves all files written this way. Text is written as given, so callers add their own
// line feed.
void appendLine(const std::string& path, const std::string& text)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

} // namespace

double loadTimingNowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch()).count();
}

bool loadTimingEnabled()
{
    return timingLog().stream != nullptr;
}

void loadTimingMark(const std::string& text)
{
    TimingLog& log = timingLog();
    if (log.stream == nullptr)
        return;
    const double now = loadTimingNowMs();
    std::lock_guard<std::mutex> guard(log.lock);
    std::fprintf(log.stream, "%10.1f              %s\n", now, text.c_str());
    std::fflush(log.stream);
}

// With a startMs of 100 and a current time of 350 the line shows 250.0 ms. The time is returned
// even when the log is off, so stages can be chained without a test.
double loadTimingStage(const std::string& label, double startMs)
{
    const double now = loadTimingNowMs();
    TimingLog& log = timingLog();
    if (log.stream == nullptr)
        return now;
    std::lock_guard<std::mutex> guard(log.lock);
    std::fprintf(log.stream, "%10.1f  %9.1f ms  %s\n", now, now - startMs, label.c_str());
    std::fflush(log.stream);
    return now;
}

std::string programLogFolder()
{
    return userFolder("XDG_STATE_HOME", ".local/state");
}

void appendProgramFolderLog(const std::string& fileName, const std::string& text)
{
    const std::string folder = programLogFolder();
    if (folder.empty())
        return;
    appendLine(folder + "/" + fileName, text);
}

std::string stretchLogPath()
{
    // Used only when it holds an absolute path; anything else falls through to the XDG data
    // folder.
    const char* local = std::getenv("LOCALAPPDATA");
    std::string folder;
    if (local != nullptr && *local == '/')
        folder = userFolder("LOCALAPPDATA", "");
    else
        folder = userFolder("XDG_DATA_HOME", ".local/share");
    return folder.empty() ? std::string() : folder + "/plugin_stretch_log.txt";
}

void stretchLog(const char* format, ...)
{
    const std::string path = stretchLogPath();
    if (path.empty())
        return;
    char line[512]; // a message is at most 511 bytes
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Local time as "yyyy-MM-dd hh:mm:ss.zzz ".
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[40];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Continues over the terminator strftime left at n: 19 characters of date and time, then a
    // point, three digits and a space.
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d ", ms);
    {
        // The log starts anew once it has grown past 512 KiB.
        static std::mutex cut;
        // Checking and removing are one step under this lock, so two threads cannot both act on
        // the same oversized file. A missing file sets ec and is left to appendLine to create.
        std::lock_guard<std::mutex> guard(cut);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > 524288)
            std::filesystem::remove(path, ec);
    }
    appendLine(path, std::string(stamp) + line + "\n");
}

} // namespace vst3host
