#pragma once
// The left pane of the timeline page: the project's samples and patterns in
// two tabs, with title bars that hold the header zones, row delegates fed by
// hooks and the tab titles with counts. [[ gui_thread ]]

#include "ui/mainwindow/LeftSidebarNames.h"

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

/** One sample row: colour chip, display name, duration and a miniature waveform;
    group headers as a bold line with their count. */
class SampleRowDelegate : public QStyledItemDelegate
{
public:
    explicit SampleRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    std::function<QVector<float>(const QString& path)> peaks;
    std::function<QString(const QString& path)> duration;
    std::function<QColor(const QString& path)> colour;
    std::function<bool(const QString& path)> onTimeline;
    std::function<QString(const QModelIndex& index)> displayName;
};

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
    SampleRowDelegate* sampleDelegate = nullptr;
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
