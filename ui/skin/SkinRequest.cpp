#include "ui/skin/SkinRequest.h"

#include <algorithm>
#include <cmath>

namespace skinparts {

void Request::setText(const QByteArray& name, const QByteArray& value)
{
    facts.append({ name, 0, value, 0.0 });
}

void Request::setNumber(const QByteArray& name, double value)
{
    facts.append({ name, 1, QByteArray(), value });
}

void Request::setFlag(const QByteArray& name, bool on)
{
    facts.append({ name, 2, QByteArray(), on ? 1.0 : 0.0 });
}

const Fact* Request::fact(const QByteArray& name) const
{
    for (const Fact& f : facts)
        if (f.name == name)
            return &f;
    return nullptr;
}

QByteArray Request::textOf(const QByteArray& name) const
{
    const Fact* f = fact(name);
    return f && f->kind == 0 ? f->text : QByteArray();
}

QPixmap Request::blankPixmap() const
{
    QPixmap pm(std::max(1, int(std::lround(width * ratio))), std::max(1, int(std::lround(height * ratio))));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace skinparts
