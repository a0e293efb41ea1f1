/*
 * Animates windows through a separate top-level that shows a picture of them. openWithFly either
 * runs `open` at once or builds a Fly, whose timer drives tick; tick moves the values that
 * paintEvent draws from. The real window is opened by the landed callback while the fly still
 * covers it, and the fly then fades and closes itself. The registry supplies the picture and a
 * guarded pointer to the running fly, so a window can fly only after recordFlyEntry has stored an
 * entry for it.
 */
#include "ui/plugins/WindowFly.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLibrary>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace windowanim {

namespace {

constexpr char kOpenFly[] = "morvellanOpenFly";

// The centre decides, so a rectangle across two screens counts for one. The result is null only
// when there is no screen at all.
QScreen* screenFor(const QRect& rect)
{
    if (QScreen* s = QGuiApplication::screenAt(rect.center()))
        return s;
    return QGuiApplication::primaryScreen();
}

// The desktop compositor's calls, when the system has them (looked up by name once).
struct SystemCalls
{
    using SetAttribute = long (*)(void*, unsigned long, const void*, unsigned long);
    using UpdateWindow = int (*)(void*);
    SetAttribute setAttribute = nullptr;
    UpdateWindow updateWindow = nullptr;
};

const SystemCalls& systemCalls()
{
    static const SystemCalls calls = [] {
        SystemCalls c;
        c.setAttribute = reinterpret_cast<SystemCalls::SetAttribute>(QLibrary::resolve("dwmapi", "DwmSetWindowAttribute"));
        c.updateWindow = reinterpret_cast<SystemCalls::UpdateWindow>(QLibrary::resolve("user32", "UpdateWindow"));
        return c;
    }();
    return calls;
}

} // namespace

// Load can only lengthen the screen's frame time. At 144 Hz p is 7; with 3000 µs per event and 2
// events per update (200), x is 6000, f is 0.8 and d is 1.8 * 6000 / 1000 = 10, so the fly ticks
// every 10 ms. The last clamp bounds the result to 4 to 16 ms: 60 Hz rounds to 17 and returns 16.
int flyFrameInterval(double refreshRate, double eventMicros, double eventsPer100)
{
    const double rate = refreshRate > 1.0 ? refreshRate : 60.0;
    int p = std::clamp(int(std::lround(1000.0 / rate)), 4, 20);
    if (eventMicros >= 1.0) {
        const double e = std::clamp(eventsPer100, 100.0, 400.0);
        const double x = e / 100.0 * eventMicros;
        const double f = std::clamp((x - 4000.0) * 0.4 / 4000.0 + 0.6, 0.6, 1.0);
        const int d = int(std::trunc((f + 1.0) * x)) / 1000;
        if (d > p)
            p = std::min(d, 40);
    }
    return std::clamp(p, 4, 16);
}

std::function<std::pair<double, double>()>& flyLoadSource()
{
    static std::function<std::pair<double, double>()> source;
    return source;
}

// A Fly has to be created with new, because WA_DeleteOnClose deletes it when it closes.
Fly::Fly(FlySpec s)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      spec(std::move(s))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setProperty("morvellanThemeFade", true);
    if (spec.mode == 1) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The window spans start and end and stays put while the picture moves inside it; origin
        // turns global rectangles into local ones.
        const QRect g = QRectF(spec.rect).united(spec.fromRect).toAlignedRect().adjusted(-2, -2, 2, 2);
        setGeometry(g);
        origin = g.topLeft();
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(spec.rect);
        setWindowOpacity(0.998);
        if (spec.target)
            spec.target->installEventFilter(this);
    }
    QScreen* screen = screenFor(spec.rect);
    double micros = 0.0, events = 100.0;
    if (flyLoadSource())
        std::tie(micros, events) = flyLoadSource()();
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(flyFrameInterval(screen ? screen->refreshRate() : 60.0, micros, events));
    QObject::connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    // Shown and painted before startClock starts, so the time this takes isn't lost from the
    // animation.
    showWithoutTransitions(this);
    startClock.start();
    timer.start();
}

Fly::~Fly()
{
    if (spec.target)
        spec.target->removeEventFilter(this);
}

// Mode 1 first flies with a cubic ease-out, 0.875 of the way at half time, then fades for 90 ms.
// Mode 0 lowers the window's opacity along a smoothstep, from the 0.998 set in the constructor to
// about 0.5 at half time.
void Fly::tick()
{
    const double d = std::min(1.0, double(startClock.elapsed()) / std::max(spec.duration, 1));
    if (spec.mode == 1 && !landed) {
        progress = 1.0 - std::pow(1.0 - d, 3.0);
        update();
        if (d >= 1.0) {
            landed = true;
            if (spec.landed)
                spec.landed();
            // Started after the callback, so a slow opening doesn't use up the fade.
            fadeClock.start();
        }
        return;
    }
    if (spec.mode == 1) {
        const double g = std::min(1.0, fadeClock.elapsed() / 90.0);
        fade = 1.0 - g;
        update();
        if (g >= 1.0) {
            timer.stop();
            close();
        }
        return;
    }
    setWindowOpacity(std::max(0.0, (1.0 - (3.0 - 2.0 * d) * d * d) * 0.998));
    if (d >= 1.0) {
        timer.stop();
        close();
    }
}

// A close cover ends at once when its target is shown again, or it would hide the live window. The
// event itself still goes on to the target.
bool Fly::eventFilter(QObject* watched, QEvent* event)
{
    if (spec.mode == 0 && watched == spec.target.data() && event->type() == QEvent::Show) {
        timer.stop();
        hide();
        close();
    }
    return QWidget::eventFilter(watched, event);
}

void Fly::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (spec.mode != 1) {
        if (!spec.picture.isNull())
            p.drawPixmap(rect(), spec.picture);
        return;
    }
    // Source mode replaces the old pixels; a transparent fill with SourceOver would change
    // nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF from = spec.fromRect.translated(-origin);
    const QRectF to = QRectF(spec.rect).translated(-origin);
    const auto lerp = [this](double a, double b) { return a + (b - a) * progress; };
    const QRectF now(lerp(from.left(), to.left()), lerp(from.top(), to.top()), lerp(from.width(), to.width()),
                     lerp(from.height(), to.height()));
    // Opacity rises from 0.35 at the start to 1 at landing, then falls with fade.
    p.setOpacity(std::clamp((progress * 0.65 + 0.35) * fade, 0.0, 1.0));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (!spec.picture.isNull()) {
        p.drawPixmap(now, spec.picture, QRectF(spec.picture.rect()));
        return;
    }
    // Without a picture a plain panel flies. The clip keeps the top strip inside the rounded
    // corners and is dropped before the border is drawn.
    const ThemePalette& palette = currentPalette();
    const QRectF body = now.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    p.fillPath(path, palette[PaletteRole::panelBg]);
    p.save();
    p.setClipPath(path);
    p.fillRect(QRectF(now.left(), now.top(), now.width(), std::min(30.0, now.height())), palette[PaletteRole::panelBgAlt]);
    p.restore();
    p.setPen(QPen(palette[PaletteRole::borderSubtle], 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QHash<QWidget*, FlyEntry>& flyRegistry()
{
    static QHash<QWidget*, FlyEntry> registry;
    return registry;
}

// Replaces the whole entry, its fly pointer included. The property keeps repeated calls from
// connecting twice, and the lambda uses the window's address only as a key.
void recordFlyEntry(QWidget* window, const FlyEntry& entry)
{
    if (!window)
        return;
    flyRegistry().insert(window, entry);
    if (!window->property("morvellanFlyWatched").toBool()) {
        window->setProperty("morvellanFlyWatched", true);
        QObject::connect(window, &QObject::destroyed, [window] { flyRegistry().remove(window); });
    }
}

void openWithFly(QWidget* window, int itemId, const QRectF& from, std::function<void()> open)
{
    auto& registry = flyRegistry();
    auto it = window ? registry.find(window) : registry.end();
    // A second request during an opening flight is dropped, its `open` included, since the running
    // fly will open the window. A closing cover gives way.
    if (it != registry.end() && it->fly) {
        if (it->fly->property(kOpenFly).toBool())
            return;
        it->fly->close();
        it->fly = nullptr;
    }
    const bool fits = window && window->frameGeometry().width() >= 60 && window->frameGeometry().height() >= 60;
    if (uiprefs::current().animatePanels && window && window->isHidden() && !from.isEmpty() &&
        it != registry.end() && it->window && fits) {
        FlySpec spec;
        spec.mode = 1;
        spec.rect = window->frameGeometry();
        spec.fromRect = from;
        spec.duration = 230;
        // A picture recorded for another item would show the wrong content, so the plain panel
        // flies instead.
        spec.picture = it->itemId == itemId ? it->picture : QPixmap();
        spec.target = window;
        spec.landed = std::move(open);
        auto* fly = new Fly(std::move(spec));
        fly->setProperty(kOpenFly, true);
        it->fly = fly;
        return;
    }
    if (open)
        open();
}

void showWithoutTransitions(QWidget* widget)
{
    if (!widget)
        return;
    const SystemCalls& calls = systemCalls();
    if (calls.setAttribute) {
        // winId creates the native window if needed, so the attributes are set before it first
        // appears.
        void* handle = reinterpret_cast<void*>(widget->winId());
        const int on = 1;
        calls.setAttribute(handle, 3, &on, sizeof on);
        calls.setAttribute(handle, 33, &on, sizeof on);
    }
    widget->show();
    if (calls.updateWindow)
        calls.updateWindow(reinterpret_cast<void*>(widget->winId()));
    widget->repaint();
}

} // namespace windowanim
