#pragma once
// The popup under a track header's input chip: Auto and every input choice of
// the active device, each with a live level bar; a click on a row picks it.
// Painted by hand in the current theme's colours. [[ gui_thread ]]

#include "ui/mainwindow/tracks/InputChoices.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace recinputui {

/** The tick of a selected row: a polyline of size s with round caps and joins. */
void drawCheckMark(QPainter& p, double x, double y, double s, double penWidth, const QColor& colour);

class TrackInputPopup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    static constexpr int kBarWidth = 92;

    TrackInputPopup(int currentCode, const QString& deviceLabel, const Feed& feed, std::function<void(int)> pick,
                    QWidget* parent = nullptr);
    ~TrackInputPopup() override;

    /** Reads the feed's levels and auto route; repaints when a bar or the route changed. */
    void refreshLevels();

    const QList<InputChoice>& choices() const { return m_choices; }
    int barLength(int channel) const { return channel >= 0 && channel < m_bars.size() ? m_bars[channel] : 0; }
    int scrollOffset() const { return m_offset; }
    int hoveredRow() const { return m_hovered; }
    /** 0 the Auto row, k the k-th choice, -1 none. */
    int rowAt(const QPoint& pos) const;
    QRect autoRowRect() const;
    QRect listRect() const;
    /** Row k (1..rows) at the current scroll offset. */
    QRect choiceRowRect(int k) const;
    static QRect barArea(const QRect& row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int visibleRows() const { return std::min<int>(int(m_choices.size()), 10); }
    int largestOffset() const;
    void paintBars(QPainter& p, const QRect& row, int firstChannel, int kind);

    int m_code = 0;
    QString m_deviceLabel;
    Feed m_feed;
    std::function<void(int)> m_pick;
    QList<InputChoice> m_choices;
    QList<int> m_bars;
    int m_channels = 2;
    int m_realCount = 2;
    int m_listener = 0;
    int m_hovered = -1;
    int m_offset = 0;
    recinput::Route m_autoRoute;
    QElapsedTimer m_throttle;
};

} // namespace recinputui
