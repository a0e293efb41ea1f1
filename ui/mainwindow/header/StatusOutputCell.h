#pragma once
// The header's output cell: the master level as two segmented bars, the peak in
// decibels and a clip latch.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class StatusOutputCell : public QWidget
{
public:
    explicit StatusOutputCell(QWidget* parent = nullptr);

    /** Takes the master strip's levels; the peak text changes at most every
        100 ms unless the latch changes. [[ gui_thread ]] */
    void setLevels(float leftPeak, float rightPeak, float hold, float secondHold, bool clipLatch);

    /** Segments per bar: 20 in the compact form, 44 in the full form. */
    int segmentCount() const { return mode == 2 ? 20 : 44; }

    std::uint8_t mode = 0;   // 2 compact, anything else full
    int leftLit = 0;
    int rightLit = 0;
    bool clipped = false;
    QString peakText;        // empty for no signal
    /** Milliseconds of a monotonic clock; tests set their own. */
    std::function<std::int64_t()> clock;
    int repaints = 0;        // repaints asked for by setLevels
    /** Run by a press while the latch is lit; the latch then clears. */
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t m_textChangedAt = -1; // -1: the text timer has not started
};
