#pragma once
// Painters of sound rows in the browser's lists: waveform bars, the played
// part with its playhead, a smooth envelope with a gradient, and the note
// dashes of a pattern row. They allocate nothing but the envelope. [[ gui_thread ]]

#include <QColor>
#include <QList>
#include <QRect>
#include <QRectF>

class QPainter;

namespace rowpaint {

/** A note of a pattern preview: start and end as fractions of the width, pitch of the height from the top. */
struct PreviewNote
{
    float start = 0.0f;
    float end = 0.0f;
    float pitch = 0.0f;
};

/** The largest peak of column i of w columns over n peaks, 0 when none. */
float columnPeak(const QList<float>& peaks, int i, int w);

void drawRowWaveform(QPainter& painter, const QRect& rect, const QList<float>& peaks, const QColor& colour);
/** The played columns in the accent at alpha 150 and a 1-pixel playhead; fraction clamped to 0..1. */
void drawRowPlayedWaveform(QPainter& painter, const QRect& rect, const QList<float>& peaks, double fraction);
/** A filled envelope with a vertical gradient; with fraction >= 0 the played part is brighter and a playhead drawn. */
void drawSmoothRowWaveform(QPainter& painter, const QRectF& rect, const QList<float>& peaks, const QColor& colour,
                           double fraction);
void drawPatternPreview(QPainter& painter, const QRect& rect, const QList<PreviewNote>& notes, const QColor& colour,
                        bool highlighted);

} // namespace rowpaint
