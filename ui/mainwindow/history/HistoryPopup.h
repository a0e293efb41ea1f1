#pragma once
// The history popup: the save state, the last steps of the session's undo
// history and the newest kept versions, laid out as plain rectangles once per
// rebuild; painting and clicks walk that one list. [[ gui_thread ]]

#include "ui/mainwindow/history/HistoryModel.h"

#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace historypopup {

enum class HistoryRowKind { Label = 0, SaveButton = 1, Step = 2, ShowAll = 3, Version = 4, SeeAllVersions = 5,
                            Revert = 6 };

/** One laid-out row. */
struct Row
{
    HistoryRowKind kind = HistoryRowKind::Label;
    QRect rect;
    QString text;
    int arg = 0;
    int state = 0;
};

/** The interface font with the weight, at px rounded half away from zero. */
QFont pixelFont(double px, int weight);
/** "Today %1" / "Yesterday %1" (HH:mm), "MMM d, HH:mm" this year, else "MMM d, yyyy". */
QString versionTimeText(const QDateTime& time, const QDateTime& now);

class Popup : public QWidget
{
public:
    explicit Popup(QWidget* parent = nullptr);

    std::function<Model()> model;
    std::function<void()> onSave;
    std::function<void(int)> onGoTo;
    std::function<void()> onShowAll;
    std::function<void(const projectversions::Entry&)> onOpenVersion;
    std::function<void()> onSeeAllVersions;
    std::function<void()> onRevert;
    std::function<QDateTime()> now; // the clock of the age texts; the current time when unset

    QRect anchor; // global
    const QRectF statusCard { 10, 40, 360, 46 };
    Model shown;
    QList<Row> rows;
    int hovered = -1;
    int separatorY = -1;
    QList<QPixmap> thumbnails;
    QString thumbnailKey;

    void rebuild();
    void placeNearAnchor();
    int rowAt(const QPoint& p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintStepRow(QPainter& p, const Row& row, bool hover, const QFont& rowFont, const QFont& smallFont);
    void paintVersionRow(QPainter& p, const Row& row, bool hover, const QFont& rowFont, const QFont& smallFont);
    QPixmap versionThumbnail(int index, const QSize& box);
    QString versionsKey() const;
    QDateTime clock() const;
};

} // namespace historypopup
