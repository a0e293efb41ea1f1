#pragma once

// The one widget that shows an extension panel wherever it is placed: its
// host ticks it, the tick runs the panel's draw handlers when a frame is due
// (the interval follows the measured cost: 40 ms of work per second, 16 to
// 1000 ms), the static layer is kept as a pixmap, only the damaged area is
// repainted, and mouse, wheel, hover and key events go to the panel's input
// handler. GUI thread only.

#include "extensions/panels/PanelRegistry.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace ScriptPanelView {

class ScriptPanelWidget : public QWidget
{
public:
    explicit ScriptPanelWidget(QWidget* parent = nullptr);

    /** Binds the widget to a panel (full id; empty: none). */
    void setPanelId(const QString& id);
    /** Runs one frame when one is due; true when it ran one. */
    bool tick();
    QSize sizeHint() const override;

    /** The area a list draws on (padded), and whether it asks for a full repaint. */
    static QRectF damageOf(const Scripts::Panels::DrawList& list, const QFont& font, bool& full);
    /** The redraw interval for smoothed costs: 40 ms of work per second, 16..1000 ms. */
    static int intervalFor(double scriptMs, double paintMs);
    /** Writes the cost warning once when the panel costs more than 60 ms a frame. */
    static bool warnCost(Scripts::Panels::Panel& panel);

    QString panelId;
    QElapsedTimer clock;
    qint64 originMs = 0;
    QPixmap cache;
    int cachedGeneration = -1;
    double cachedRatio = 0;
    int cacheBuilds = 0;
    QRectF lastDamage;
    bool lastFull = true;
    QRect lastUpdate;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Scripts::Panels::Panel* panel() const;
    bool forward(const Scripts::Panels::InputEvent& event);
};

/** The placeholder texts and the failure strip. */
extern const char* const kNoPanelText;
extern const char* const kWaitingText;
extern const char* const kFirstFrameFailedText;

} // namespace ScriptPanelView
