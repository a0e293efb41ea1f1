#pragma once
// The inspector switch: when another strip is selected, the inspector's old
// picture slides out and the rebuilt one slides in (240 ms, ease out), so the
// user sees which way the selection moved. Runs on the interface tick.

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace inspectorswitch {

inline constexpr int kDurationMs = 240;
inline constexpr int kTravel = 56;

/** Covers the target with its old picture, then animates to the new one. */
class Overlay : public QWidget
{
public:
    Overlay(QWidget* target, const QPixmap& oldPicture, int direction);
    ~Overlay() override;

    /** Settles the target's layouts, takes the new picture and starts the animation. */
    void begin();
    void finish();
    /** Paints the overlay as it is `ms` into the animation. */
    void paintFrame(QPainter& p, double ms) const;

    QPixmap oldPicture;
    QPixmap newPicture;
    int direction = 1;
    QElapsedTimer clock;
    int listenerId = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_target;
    bool m_finished = false;
};

/** Starts a switch on the target (+1: the new strip stands to the right); nothing when it cannot animate. */
void start(QWidget* target, int direction);

/** The visible overlays on a target (a new start finishes the old one first). */
QList<Overlay*> overlaysOn(QWidget* target);

} // namespace inspectorswitch
