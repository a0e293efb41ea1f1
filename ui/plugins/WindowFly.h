#pragma once
// A window's picture left behind where it was: a frameless top-level that shows
// the picture over the window's place, takes no input, fades out and closes
// itself. The registry keeps each window's last picture so that it can come
// back from it. [[ gui_thread ]]

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QPropertyAnimation;

namespace windowanim {

struct FlySpec
{
    int mode = 0; ///< 0: in place, fading out
    QRect start;  ///< global
    QRect target; ///< none in mode 0
    int durationMs = 200;
    QPixmap picture;
    QPointer<QWidget> subject;
    std::function<void()> done;
};

class Fly : public QWidget
{
public:
    explicit Fly(const FlySpec& spec);
    ~Fly() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FlySpec spec;
    QPropertyAnimation* fade = nullptr;
};

struct FlyEntry
{
    QPointer<QWidget> window;
    QPixmap picture;
    int key = 0;
    QPointer<Fly> fade;
};

/** The windows' pictures, by window. */
QHash<QWidget*, FlyEntry>& flyRegistry();

} // namespace windowanim
