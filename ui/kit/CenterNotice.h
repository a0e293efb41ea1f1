#pragma once
// A short message in the middle of the main window for about two seconds,
// timed on the interface tick.

#include "ui/kit/KitClock.h"

#include <QString>
#include <QWidget>

namespace centernotice {

class Notice : public QWidget
{
public:
    explicit Notice(QWidget* parent);
    ~Notice() override;

    /** Shows the message centred in the parent for 1920 ms of tick time. */
    void flash(const QString& title, const QString& detail);
    /** The notice's opacity after t ms on screen. */
    static double opacityAt(double t, bool animate);

    QString title;
    QString detail;
    kit::Clock clock;
    qint64 lastMs = 0;
    double shownMs = 0.0;
    int yOffset = 0;
    int tickId = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onTick();
};

} // namespace centernotice
