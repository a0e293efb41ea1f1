#pragma once
// A track header of the timeline, as far as its name goes.

#include <QString>
#include <QWidget>

class TrackHeaderWidget : public QWidget
{
public:
    explicit TrackHeaderWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    /** The track name from the model, else the header's label. */
    QString displayName() const { return modelName.isEmpty() ? label : modelName; }

    QString modelName;
    QString label;
};
