#pragma once
// The written and played notes of an instrument's MIDI effects side by side:
// one bar of each on a shared pitch scale, with an arrow between. The panel
// computes both lists and the window; this only stores and paints them.

#include "model/edits/MidiFxProcess.h"

#include <QWidget>

#include <vector>

namespace midifxui {

class Preview : public QWidget
{
public:
    explicit Preview(QWidget* parent = nullptr);

    void setNotes(std::vector<midifx::Note> written, std::vector<midifx::Note> played, double windowStart,
                double windowLength, double beat);

    /** The shared pitch range (lo, hi) of the notes in the window. */
    std::pair<int, int> pitchRange() const;
    /** The x positions of one half's beat lines. */
    QList<int> beatLines(double left, double width) const;

    const std::vector<midifx::Note>& written() const { return m_written; }
    const std::vector<midifx::Note>& played() const { return m_played; }
    double windowStart() const { return m_windowStart; }
    double windowLength() const { return m_windowLength; }
    double beat() const { return m_beat; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool inWindow(const midifx::Note& n) const;
    void paintHalf(QPainter& p, double x, const QString& label, const std::vector<midifx::Note>& notes,
                   const QColor& colour, bool strong, int lo, int hi) const;

    std::vector<midifx::Note> m_written;
    std::vector<midifx::Note> m_played;
    double m_windowStart = 0.0;
    double m_windowLength = 16.0;
    double m_beat = 4.0;
};

} // namespace midifxui
