// The main window's side of the clip menu: the window's own calls where it has
// them; the services it does not offer yet answer as the base does.
#include "ui/mainwindow/MainWindow.h"

#include "ui/timeline/ClipMenu.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QPointer>

#include <cmath>

namespace {

class WindowClipCalls : public QObject, public ClipMenuWindow
{
public:
    explicit WindowClipCalls(MainWindow* window)
        : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("clipMenuCalls"));
    }

    TimelineView* view() const { return m_window ? m_window->findChild<TimelineView*>() : nullptr; }

    QColor trackColor(int track) const override
    {
        TimelineView* v = view();
        return v ? v->trackColour(track) : QColor();
    }
    void showToast(const QString& text, int ms) override { m_window->showToast(text, ms); }
    void showClipEditor(morvellan::ClipData* clip) override
    {
        if (TimelineView* v = view())
            emit v->openClipEditor(clip);
    }
    void editClipPitch(morvellan::ClipData* clip) override
    {
        if (TimelineView* v = view(); v && clip && clip->kind != QLatin1String("pattern"))
            emit v->openAudioPitchEditor(clip);
    }
    void makeAudioClipUnique(morvellan::ClipData* clip) override { m_window->makeAudioClipUnique(clip); }
    void consolidateClip(morvellan::ClipData* clip) override { m_window->consolidateClip(clip); }
    QString patternDisplayName(const QString& id) const override { return m_window->patternDisplayName(id); }
    QList<std::pair<int, QString>> patternEffects(const morvellan::ClipData& clip) const override
    {
        return m_window->patternEffects(clip);
    }
    void addPatternFxRegion(morvellan::ClipData* clip, int id, int start, int length) override
    {
        m_window->addPatternFxRegion(clip, id, start, length);
    }
    void removePatternFxRegions(morvellan::ClipData* clip, int id) override { m_window->removePatternFxRegions(clip, id); }
    void findPatternEffect(morvellan::ClipData* clip, int start, int length) override
    {
        m_window->findPatternEffect(clip, start, length);
    }
    int firstTrackWithoutClips() const override { return m_window->firstTrackWithoutClips(); }
    void placeAudioWithTempoCheck(const QString& path, int track, double seconds,
                                  std::function<void(morvellan::ClipData*)> placed) override
    {
        m_window->placeAudioWithTempoCheck(path, track, seconds, true);
        morvellan::ClipData* found = nullptr;
        if (TimelineView* v = view())
            for (morvellan::ClipData* c : std::as_const(v->clips))
                if (c->trackIndex == track && std::abs(c->timelinePositionSeconds - seconds) < 1e-6
                    && QDir::cleanPath(c->filePath) == QDir::cleanPath(path))
                    found = c;
        placed(found);
    }

private:
    QPointer<MainWindow> m_window;
};

} // namespace

ClipMenuWindow* clipMenuWindowFor(MainWindow* window)
{
    if (!window)
        return nullptr;
    QObject* held = window->findChild<QObject*>(QStringLiteral("clipMenuCalls"), Qt::FindDirectChildrenOnly);
    if (auto* calls = dynamic_cast<WindowClipCalls*>(held))
        return calls;
    return new WindowClipCalls(window);
}

MainWindow* clipMenuMainWindowOf(QWidget* widget)
{
    return widget ? dynamic_cast<MainWindow*>(widget->window()) : nullptr;
}
