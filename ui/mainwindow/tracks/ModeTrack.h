#pragma once

// The transport's two-segment switch "Arrange" / "Pattern": two push buttons
// side by side that shorten their texts when space is scarce, over a thumb
// that slides under the active half when the mode changes.

#include <QElapsedTimer>
#include <functional>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace transportmode {

class ModeTrack : public QWidget
{
public:
    explicit ModeTrack(QWidget* parent = nullptr);
    ~ModeTrack() override;

    /** Takes both halves, their texts as full texts and accessible names; both
        preferred widths become max(widths) + 18; lays out. */
    void setHalves(QPushButton* left, QPushButton* right, int leftWidth, int rightWidth);
    /** Places and names the halves for the track's size. */
    void layoutHalves();
    /** Checks the active half without signals and moves the thumb there:
        sliding while the track shows and panel animation is on, else at once. */
    void setRightActive(bool right);
    /** One step of the slide; unregisters itself when the thumb arrives. */
    void slideTick();

    /** 34 without a button, else max(34, the short (or full) text's advance + 18). */
    int halfMinimum(const QPushButton* button, const QString& shortText, const QString& fullText) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QPointer<QPushButton> leftButton, rightButton;
    int preferredLeft = 0, preferredRight = 0;
    QString fullTextLeft, fullTextRight;
    QString shortTextLeft, shortTextRight;
    bool rightActive = false;
    bool settled = true;
    double position = 0.0;      // 0 left, 1 right
    double startPosition = 0.0;
    int listenerId = 0;
    QElapsedTimer slideClock;
    /** Milliseconds since the slide began; tests replace it. */
    std::function<qint64()> slideElapsed;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace transportmode
