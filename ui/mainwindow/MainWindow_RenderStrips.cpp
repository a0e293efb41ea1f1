// Mixer strips rendered before their faders: the automation lanes that take
// part are chosen by the render's lane filter, installed on the timeline for
// the render and taken away after it.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/RenderLaneFilters.h"
#include "ui/timeline/TimelineView.h"

namespace {

/** Runs the renderer with the filter over the lanes the timeline publishes, then puts the lanes back. */
patternbounce::CaptureResult renderWithLanes(MainWindow& w, const renderlanes::Filter& filter,
                                             patternbounce::StripRender request)
{
    patternbounce::CaptureResult result;
    TimelineView* view = w.timeline;
    if (!view)
        return result;
    request.lengthSeconds = view->contentEndSeconds();
    if (!(request.lengthSeconds > 0.0) || request.tracks.isEmpty())
        return result; // an empty song: nothing to say here
    const std::function<bool(const Automation::Lane&)> before = view->automationLaneFilter;
    view->automationLaneFilter = [before, filter](const Automation::Lane& lane) {
        return (!before || before(lane)) && filter(lane);
    };
    view->syncFromModel();
    if (w.stripRenderer) {
        result = w.stripRenderer(request);
    } else {
        result.error = patternbounce::refusedText();
        result.written = QByteArray(request.tracks.size(), '\0');
    }
    view->automationLaneFilter = before;
    view->syncFromModel();
    return result;
}

} // namespace

patternbounce::Result MainWindow::renderStripPreFader(int track, const QString& title, const QString& dialogTitle,
                                                      const QString& outputPath, bool keepOtherSends)
{
    patternbounce::StripRender request;
    request.tracks = { track };
    request.title = title;
    request.dialogTitle = dialogTitle;
    request.outputPath = outputPath;
    request.keepOtherSends = keepOtherSends;
    const patternbounce::CaptureResult captured = renderWithLanes(*this, renderlanes::singleStrip(track), request);
    patternbounce::Result result;
    result.ok = captured.ok;
    result.path = captured.ok ? outputPath : QString();
    result.error = captured.error;
    result.lateBlocks = captured.lateBlocks;
    return result;
}

patternbounce::CaptureResult MainWindow::renderStripsPreFaderTogether(const QList<int>& tracks,
                                                                      const QStringList& stemNames,
                                                                      const QString& dialogTitle)
{
    patternbounce::StripRender request;
    request.tracks = tracks;
    request.stemNames = stemNames;
    request.dialogTitle = dialogTitle;
    request.together = true;
    request.title = tracks.size() == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(tracks.size());
    return renderWithLanes(*this, renderlanes::stripsTogether(), request);
}
