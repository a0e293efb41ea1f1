#pragma once
// Hover tips as the hover-tip controller holds them.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace hovertip::detail {

/** A hover tip: its widget, its text and its area (global coordinates). */
struct Tip {
    QPointer<QWidget> widget;
    QString text;
    QRect area;

    /** The widget still lives and the text is not empty; the area takes no part. */
    bool isValid() const;
};

/** The controller's three tips. */
struct Controller {
    Tip pending;   // waiting for its delay
    Tip shown;     // on show
    Tip cancelled; // cancelled last by an input event

    /** An input event (press, double click, wheel, key) cancels: the tip on
        show, else the pending one, is remembered when valid; otherwise the one
        remembered before stays. */
    void rememberCancelled()
    {
        if (shown.isValid())
            cancelled = shown;
        else if (pending.isValid())
            cancelled = pending;
    }
};

} // namespace hovertip::detail
