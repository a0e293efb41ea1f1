#include "ui/plugins/WindowFly.h"

#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

namespace windowanim {

Fly::Fly(const FlySpec& s)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint),
      spec(s)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(spec.start);
    show();
    fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(std::max(1, spec.durationMs));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        if (spec.done)
            spec.done();
        close();
    });
    fade->start();
}

Fly::~Fly() = default;

void Fly::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (spec.picture.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawPixmap(rect(), spec.picture);
}

QHash<QWidget*, FlyEntry>& flyRegistry()
{
    static QHash<QWidget*, FlyEntry> registry;
    return registry;
}

} // namespace windowanim
