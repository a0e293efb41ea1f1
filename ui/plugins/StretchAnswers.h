#pragma once
// Judging a plug-in's answer to a host size: 150, 400 and 1000 ms after the
// request the back end is asked whether the editor now reports the asked size;
// an editor that never does is remembered as one that ignores host sizes and
// refitted as a picture. Checks wait while the window's resize animation runs.
// [[ gui_thread ]]

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class PluginContainerWindow;

namespace pluginui {

class SizeAnswerJudge : public std::enable_shared_from_this<SizeAnswerJudge>
{
public:
    QPointer<PluginContainerWindow> window;
    /** 1 the answer agreed, 0 it never did (final check, put back), anything else no verdict. */
    std::function<int(std::int32_t id, bool final)> verdict;
    /** Fits the window to the editor again. */
    std::function<void(std::int32_t id)> refit;
    /** The plug-in's name in the log (its module's file name). */
    std::function<QString(std::int32_t id)> name;
    /** Runs `call` after `ms`; a single-shot timer on the window unless replaced. */
    std::function<void(int ms, std::function<void()> call)> later;

    /** Queues the three checks; each holds the judge weakly. */
    void schedule(std::int32_t id);
    void check(std::int32_t id, int waitedMs, int attempt);

private:
    void after(int ms, std::int32_t id, int waitedMs, int attempt);
};

} // namespace pluginui
