/*
 * Turns a plug-in's later answers to a resize into a lasting mark and a refit. schedule() queues
 * three checks through after(), and check() asks the verdict callback, records editors that did
 * not follow and calls refit. The judge must be owned by a shared_ptr, because the timers hold it
 * weakly and do nothing once it is gone.
 */
#include "ui/plugins/StretchAnswers.h"

#include "engine/instances/PluginId.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/StretchPlatform.h"

#include <QTimer>

namespace pluginui {

void SizeAnswerJudge::after(int ms, std::int32_t id, int waitedMs, int attempt)
{
    std::weak_ptr<SizeAnswerJudge> weak = shared_from_this();
    auto call = [weak, id, waitedMs, attempt] {
        if (auto judge = weak.lock())
            judge->check(id, waitedMs, attempt);
    };
    if (later)
        later(ms, call);
    else if (window)
        QTimer::singleShot(ms, window.data(), call);
}

void SizeAnswerJudge::schedule(std::int32_t id)
{
    for (int ms : {150, 400, 1000})
        after(ms, id, ms, 0);
}

void SizeAnswerJudge::check(std::int32_t id, int waitedMs, int attempt)
{
    if (!window)
        return;
    if (window->resizeAnimationBusy()) {
        // During an animation the 150 and 400 ms checks are dropped. The last one is repeated
        // every 250 ms, up to 20 times or about 5 seconds, and keeps its waitedMs so that it still
        // counts as final.
        if (waitedMs >= 1000 && attempt < 20)
            after(250, id, waitedMs, attempt + 1);
        return;
    }
    const int v = verdict ? verdict(id, waitedMs >= 1000) : -1;
    const QString who = name ? name(id) : QString::number(id);
    if (v == 1) {
        stretchLogLine(QStringLiteral("%1 took the size (its answer agreed within %2 ms)").arg(who).arg(waitedMs));
    } else if (v == 0) {
        if (engine::isReservedPluginId(id))
            markPictureOnly(id);
        else
            markIgnoresHostResize(id);
        stretchLogLine(QStringLiteral("%1 did not follow a resize (its answer never agreed): shown as a picture "
                                      "from now on")
                           .arg(who));
    } else {
        // No verdict, or no verdict callback, leaves the marks and the window's size alone.
        return;
    }
    if (refit)
        refit(id);
}

} // namespace pluginui
