#pragma once
// Keeps the playhead in view while the song plays: when the span shown (the
// pattern or the loop) fits the viewport the bar only jumps when the playhead
// leaves it; otherwise the playhead eases to the middle. A scroll by the user
// holds the following for 1.5 s; ticks 251 ms or more apart start it afresh.
// The piano-roll view owns one and calls it on every interface tick. GUI thread.

#include <QtGlobal>

class QScrollBar;

class PlayheadFollower
{
public:
    struct Tick
    {
        double playheadX = -1.0; // grid pixels, -1 hidden
        double pixelsPerStep = 1.0;
        double spanStart = 0.0; // grid pixels
        double spanEnd = 0.0;
        int viewportWidth = 0;
        bool mouseHeld = false;
        qint64 nowMs = 0;
    };

    /** Forgets the ease and the hold (following off, hidden playhead, no grid). */
    void reset();
    /** One tick: moves the bar when the rules say so. */
    void follow(QScrollBar* bar, const Tick& tick);

    double easedOffset = -1.0;
    int lastSetValue = 0;
    double lastPixelsPerStep = 0.0;
    double lastPlayheadX = -1.0;
    qint64 lastTickMs = 0;
    qint64 holdUntilMs = 0;
};
