#pragma once

// The loading card over the main window and the safe rounded fill several
// views share. GUI thread only.

#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

/** The card with a spinner and a message in the middle of the main window. */
class LoadingOverlay : public QWidget
{
public:
    explicit LoadingOverlay(QWidget* parent);

    QString message;
    double angle = 0.0;
    QTimer* spinTimer = nullptr; // 33 ms; each timeout turns the spinner 12 degrees

    /** One spinner step. */
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace uikit {

/** A rounded fill with the radius cut to half the smaller side; nothing for a
    rectangle narrower or lower than 0.4 px. */
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour);

} // namespace uikit
