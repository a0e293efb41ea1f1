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

} // namespace hovertip::detail

// The controller that holds them.
#include "ui/kit/HoverTips.h"
