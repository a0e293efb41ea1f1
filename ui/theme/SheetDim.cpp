#include "ui/theme/SheetDim.h"

#include "ui/theme/UiPrefs.h"

#include <QEasingCurve>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace uisheet::detail {

namespace {

constexpr int kEntranceMs = 170;
constexpr int kEntranceRise = 18;
constexpr int kSettleMs = 120;
constexpr int kDimAlpha = 140;
constexpr int kShadowBand = 32;

const char* const kDimProperty = "morvellanSheetDim";

} // namespace

int frameIntervalMs(double refreshHz)
{
    const double rate = refreshHz > 0.0 ? refreshHz : 60.0;
    int ms = std::min(int(1000.0 / rate), 16);
    if (ms < 5)
        ms = 4;
    return ms;
}

Dim::Dim(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    setAttribute(Qt::WA_NoSystemBackground, true);
    if (window)
        setGeometry(window->rect());
    frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer, &QTimer::timeout, this, [this] { tick(); });
}

void Dim::animate(double fromValue, double toValue, int durationMs, std::function<void()> done)
{
    frameTimer.stop();
    from = fromValue;
    to = toValue;
    duration = std::max(durationMs, 0);
    completion = std::move(done);
    progress = from;
    animationClock.invalidate();
    if (duration > 0) {
        const QScreen* screen = this->screen();
        frameTimer.start(frameIntervalMs(screen ? screen->refreshRate() : 0.0));
        update();
        return;
    }
    progress = to;
    update();
    frameTimer.stop();
    std::function<void()> step = std::move(completion);
    completion = nullptr;
    if (step)
        step();
}

double Dim::easedValue() const
{
    if (closing)
        return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(progress);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(1.0, 2.0 * progress));
}

void Dim::setSheet(QWidget* s)
{
    sheet = s;
    if (!s)
        return;
    const QRect rect(mapFromGlobal(s->geometry().topLeft()), s->size());
    setSheetPicture(s->grab(), rect);
}

void Dim::setSheetPicture(const QPixmap& picture, const QRect& rect)
{
    sheetPicture = picture;
    sheetRect = rect;
}

void Dim::rebuildBackdrop(const QPixmap& picture)
{
    if (!picture.isNull()) {
        backdropImage = picture;
    } else if (m_window) {
        // Grab the window without this backdrop on it.
        const bool wasVisible = isVisible();
        if (wasVisible)
            setVisible(false);
        backdropImage = m_window->grab();
        if (wasVisible)
            setVisible(true);
    }
    dimmedImage = QPixmap();
}

void Dim::contentChanged()
{
    settling = true;
    QTimer::singleShot(kSettleMs, this, [this] { settle(); });
}

void Dim::tick()
{
    if (!animationClock.isValid())
        return;
    const double before = easedValue();
    const double t = duration > 0 ? std::min(1.0, double(animationClock.nsecsElapsed()) / (double(duration) * 1e6)) : 1.0;
    progress = from + (to - from) * t;

    if (!closing && sheet && !sheetPicture.isNull() && sheet->size() != sheetRect.size()) {
        // The sheet grew or shrank while it opened: keep it centred under its top.
        QWidget* s = sheet.data();
        const QPoint clientOffset = s->geometry().topLeft() - s->frameGeometry().topLeft();
        const QPoint client = mapToGlobal(QPoint((width() - s->width()) / 2, sheetRect.top()));
        s->move(client - clientOffset);
        sheetHome.setX(client.x() - clientOffset.x());
        sheetRect = QRect(mapFromGlobal(client), s->size());
        sheetPicture = s->grab();
        update();
    } else {
        const double after = easedValue();
        if (std::abs(after - before) > 0.0001)
            update();
        else if (sheetRect.isValid())
            update(QRect(0, sheetRect.top(), width(), sheetRect.height() + kShadowBand));
        else
            update();
    }

    if (t >= 1.0) {
        frameTimer.stop();
        std::function<void()> step = std::move(completion);
        completion = nullptr;
        if (step)
            step();
    }
}

void Dim::settle()
{
    settling = false;
    if (closing)
        return;
    backdropImage = QPixmap();
    dimmedImage = QPixmap();
    rebuildBackdrop(QPixmap());
    update();
}

void Dim::paintEvent(QPaintEvent*)
{
    if (frameTimer.isActive() && !animationClock.isValid())
        animationClock.start();
    QPainter p(this);
    if (!backdropImage.isNull())
        p.drawPixmap(rect(), backdropImage);
    const double v = easedValue();
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(kDimAlpha * v))));
    if (sheetRect.isValid() && !closing) {
        // A soft shadow under the sheet.
        for (int i = 1; i <= 8; ++i)
            p.fillRect(sheetRect.adjusted(-i, -i + 4, i, i + 4), QColor(0, 0, 0, int(10 * v)));
    }
}

QPoint sheetPlace(QWidget* s)
{
    QWidget* window = s && s->parentWidget() ? s->parentWidget()->window() : nullptr;
    if (!window)
        return s ? s->pos() : QPoint();
    const QPoint top = window->mapToGlobal(QPoint((window->width() - s->width()) / 2, 0));
    const QPoint clientOffset = s->geometry().topLeft() - s->frameGeometry().topLeft();
    return top - clientOffset;
}

Dim* dimOf(QWidget* s)
{
    return s ? qobject_cast<Dim*>(s->property(kDimProperty).value<QObject*>()) : nullptr;
}

void slideInStep(const QPointer<QWidget>& s, const QPoint& place, double v)
{
    if (!s)
        return;
    s->move(place.x(), place.y() - int((1.0 - v) * kEntranceRise));
    s->setWindowOpacity(v);
}

void placeSheet(QWidget* s)
{
    if (!s)
        return;
    QWidget* window = s->parentWidget() ? s->parentWidget()->window() : nullptr;
    if (!window)
        return;
    Dim* dim = dimOf(s);
    if (!dim) {
        dim = new Dim(window);
        s->setProperty(kDimProperty, QVariant::fromValue<QObject*>(dim));
        QObject::connect(s, &QObject::destroyed, dim, &QObject::deleteLater);
    }
    dim->setGeometry(window->rect());
    dim->rebuildBackdrop(QPixmap());
    dim->show();
    dim->raise();

    const QPoint place = sheetPlace(s);
    dim->sheetHome = place;
    const bool first = !s->property("morvellanSheetPlaced").toBool();
    s->setProperty("morvellanSheetPlaced", true);
    if (first && uiprefs::current().animatePanels) {
        QPointer<QWidget> guarded(s);
        slideInStep(guarded, place, 0.0);
        dim->setSheet(s);
        auto* entrance = new QVariantAnimation(s);
        entrance->setStartValue(0.0);
        entrance->setEndValue(1.0);
        entrance->setDuration(kEntranceMs);
        entrance->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<Dim> backdrop(dim);
        QObject::connect(entrance, &QVariantAnimation::valueChanged, s, [guarded, backdrop, place](const QVariant& v) {
            slideInStep(guarded, backdrop ? backdrop->sheetHome : place, v.toDouble());
        });
        entrance->start(QAbstractAnimation::DeleteWhenStopped);
        dim->animate(0.0, 1.0, kEntranceMs, nullptr);
        return;
    }
    s->move(place);
    s->setWindowOpacity(1.0);
    dim->setSheet(s);
    if (first)
        dim->animate(1.0, 1.0, 0, nullptr);
}

void followStep(const QPointer<QWidget>& s)
{
    placeSheet(s ? s.data() : nullptr);
}

} // namespace uisheet::detail

