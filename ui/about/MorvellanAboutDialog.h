#pragma once

// The about box with its animated icon.

#include <QDialog>
#include <QPointF>

namespace abouticon {

/** The about box's icon. */
class IconWidget : public QWidget
{
public:
    explicit IconWidget(QWidget* parent = nullptr);
};

/** Puts the icon's pointer at point (pressing when asked), advances its
    animation by seconds in steps of 1/120 s and repaints it. */
void drivePointer(IconWidget* icon, const QPointF& point, bool press, double seconds);

} // namespace abouticon

class MorvellanAboutDialog : public QDialog
{
public:
    explicit MorvellanAboutDialog(QWidget* parent = nullptr);
};
