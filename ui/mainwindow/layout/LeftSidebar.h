#pragma once
// The left pane of the timeline page: the project's samples and patterns in
// two tabs, with title bars that hold the header zones, row delegates fed by
// hooks and the tab titles with counts. [[ gui_thread ]]

#include "ui/browser/library/SoundRows.h"
#include "ui/mainwindow/layout/LeftSidebarNames.h"

#include <QColor>
#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class AssetBinList;
class QFrame;
class QTabWidget;

namespace patrow { class PatternRowDelegate; struct RowInfo; }

namespace leftsidebar {

class Pane : public QWidget
{
public:
    explicit Pane(QWidget* parent = nullptr);
    ~Pane() override;

    /** The shortened text of a sample row; the cache is rebuilt when stale. */
    QString displayName(const QModelIndex& index);
    /** Queues one title update per event-loop turn. */
    void scheduleTabCounts();
    void updateTabCounts();
    /** Shows only the sample rows whose text holds the trimmed text (any case); headers stay. */
    void filterSamples(const QString& text);
    /** Puts a header zone's row into a title bar (stretch 1, vertically centred). */
    void takeZone(QWidget* row, bool patterns);

    AssetBinList* sampleList = nullptr;
    QListWidget* patternList = nullptr;
    QTabWidget* tabs = nullptr;
    QFrame* samplesTitle = nullptr;
    QFrame* patternsTitle = nullptr;
    /** Sample rows as clip cards, group rows with their count; hooks set by the window. */
    wfrow::WaveformRowDelegate* sampleDelegate = nullptr;
    patrow::PatternRowDelegate* patternDelegate = nullptr;

    // What the pane asks of the window; unset hooks do nothing.
    std::function<void(const QString& path)> openSample;
    std::function<void(const QString& groupKey)> toggleGroup;
    std::function<void(const QString& path)> sampleSelected;
    std::function<void()> newPattern;
    std::function<void(const QString& patternId)> patternClicked;
    std::function<void(const QString& patternId)> patternDoubleClicked;
    std::function<void(const QString& patternId, const QPoint& globalPos)> patternMenu;
    std::function<void(const QPoint& globalPos)> sampleMenu;

    bool namesStale = true;
    DisplayNames names;
    TabCountScheduler counts;
    int countUpdates = 0;
};

} // namespace leftsidebar
