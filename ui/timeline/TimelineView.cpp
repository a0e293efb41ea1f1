#include "ui/timeline/TimelineView.h"

TimelineView::TimelineView(QWidget* parent)
    : QWidget(parent)
{
}
