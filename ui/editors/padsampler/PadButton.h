#pragma once
// One playable pad of the pad sampler and the main screen above the pads:
// the selected pad's waveform, start marker, envelope and settings, a short
// readout while a control turns, and the welcome page of an empty kit.
// [[ gui_thread ]]

#include "ui/editors/padsampler/PadLook.h"
#include "ui/editors/padsampler/PadSlot.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class PadButton : public QWidget
{
    Q_OBJECT
public:
    PadButton(int index, QWidget* parent);

    int index = 0;
    PadSlot pad;
    bool selected = false;
    bool hovered = false;
    bool held = false;
    bool learning = false;
    float learnPhase = 0.0f;
    bool dropTarget = false;
    QPoint pressPos;
    float level = 0.0f;
    float flash = 0.0f;
    float hitVelocity = 0.0f;
    float playPosition = -1.0f;
    QString keyLabel;

    void showHit(int velocity);
    /** The accent drawn: the pad's colour, else the theme's accent. */
    QColor accent() const;
    /** The velocity of a press at y: 127 at the top edge, 40 at the bottom. */
    int velocityAt(double y) const;

    static const char* mimeType() { return "application/x-morvellan-pad-index"; }

signals:
    void pressed(int index, int velocity);
    void released(int index);
    void selectRequested(int index);
    void contextMenuRequested(int index, const QPoint& globalPos);
    void filesDropped(int index, const QStringList& paths);
    void swapRequested(int fromIndex, int toIndex);
    void loadRequested(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void press(QMouseEvent* e);
};

namespace padlook {

struct DisplayState {
    int padIndex = 0;
    bool loaded = false;
    bool kitEmpty = true;
    QString name;
    QString fileInfo;
    double lengthSeconds = 0.0;
    float start = 0.0f;
    float attackMs = 0.0f;
    float releaseMs = 8.0f;
    int choke = 0;
    bool reverse = false;
    bool muted = false;
};

class Display : public QWidget
{
public:
    explicit Display(QWidget* parent);

    std::function<void(float)> onStartMoved;
    std::function<void()> onStartReleased;
    std::function<void(int)> onKitPicked;
    BackdropCache backdrop;
    DisplayState state;
    QStringList kitNames;
    std::shared_ptr<const std::vector<float>> monoSamples;
    std::int64_t sliceStart = 0;
    std::int64_t sliceEnd = 0;
    QPixmap waveCache;
    bool waveCacheReversed = false;
    bool hoverHandle = false;
    bool dragging = false;
    int hoverKit = -1;
    QString readoutLabel;
    QString readoutValue;
    QTimer readoutTimer;

    void setState(const DisplayState& s);
    void setSamples(std::shared_ptr<const std::vector<float>> samples, std::int64_t start, std::int64_t end);
    void offerKits(const QStringList& names);
    void showReadout(const QString& label, const QString& value);

    QRectF waveArea() const { return QRectF(18, 54, width() - 36, height() - 94); }
    /** Welcome-page cell of kit i. */
    QRectF kitCell(int i) const;
    int kitAt(const QPointF& p) const;
    bool handleHit(const QPointF& p) const;
    /** The peak of every wave column, in drawing order (tests and the cache). */
    std::vector<float> columnPeaks(int columns) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void paintPad(QPainter& p);
    void paintWelcome(QPainter& p);
    void rebuildWave();
    void moveStart(double x);
};

} // namespace padlook
