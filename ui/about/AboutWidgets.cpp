/*
 * Animates and paints three widgets: a glass icon that tilts with the pointer and spins on a
 * press, a dot-matrix text display, and a rolling list of credits. In each, a timer event advances
 * a few numbers and asks for a repaint, and paintEvent() turns them into pixels. The icon's mouse
 * handlers set targets that step() approaches over time. The display relies on dotFont(), which
 * measures the font once so that rasterise() can turn text into columns of dots. The credits wrap
 * at a height that their last paintEvent() measured.
 */
#include "ui/about/AboutWidgets.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#ifdef MORVELLAN_ABOUT_DOT_FONT
static void initDotFont()
{
    Q_INIT_RESOURCE(about_fonts);
}
#endif

namespace abouticon {
namespace {

QImage loadOrDraw(const QString& path, bool isPlate)
{
    QImage image(path);
    if (!image.isNull())
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Without the picture files the two layers are drawn here.
    image = QImage(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (isPlate) {
        QLinearGradient g(0, 0, 256, 256);
        g.setColorAt(0, QColor(120, 190, 235, 235));
        g.setColorAt(0.5, QColor(40, 90, 150, 235));
        g.setColorAt(1, QColor(14, 28, 56, 245));
        p.setBrush(g);
        p.setPen(QPen(QColor(255, 255, 255, 90), 3));
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
    } else {
        QPainterPath m;
        m.moveTo(64, 184);
        m.lineTo(64, 80);
        m.lineTo(128, 150);
        m.lineTo(192, 80);
        m.lineTo(192, 184);
        QLinearGradient g(0, 60, 0, 200);
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(196, 226, 255));
        p.setPen(QPen(QBrush(g), 26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(m);
    }
    return image;
}

/** A turn about the x or y axis seen from `distance`, as QTransform::rotate makes it. */
QTransform axisTurn(double degrees, Qt::Axis axis, double distance)
{
    // The third column adds perspective: at 17° and distance 900, a point at x = 41 gets w = 1 −
    // 41·0.292/900 ≈ 0.987, so that side grows by a little over 1 % and the opposite side shrinks.
    const double a = qDegreesToRadians(degrees);
    const double c = std::cos(a);
    const double s = std::sin(a);
    if (axis == Qt::YAxis)
        return QTransform(c, 0, -s / distance, 0, 1, 0, 0, 0, 1);
    return QTransform(1, 0, 0, 0, c, -s / distance, 0, 0, 1);
}

} // namespace

IconWidget::IconWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutIcon"));
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QWidget#AboutIcon { background: transparent; }"));
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setFixedSize(96, 96);
    plate = loadOrDraw(QStringLiteral(":/branding/about/glass-plate.png"), true);
    glyph = loadOrDraw(QStringLiteral(":/branding/about/glass-glyph.png"), false);
}

// spin counts seconds since the press. q runs from −1 to 0 over 0.95 s while the cubic goes from 0
// to one turn, overshooting to about 385° near 0.58 s. It ends at 360°, so the switch to 0 shows
// no jump.
double IconWidget::spinDegrees() const
{
    if (spin >= 0.95)
        return 0.0;
    const double q = std::clamp(spin / 0.95, 0.0, 1.0) - 1.0;
    return (2.4 * q * q * q + 1.0 + 1.4 * q * q) * 360.0;
}

// Moves the values a share of the way to their targets, so motion slows as it nears them: dt =
// 0.016 gives 14.4 % for the tilt. The cap of 1 stops a long dt from overshooting. The result
// tells whether a repaint is worthwhile.
bool IconWidget::step(double dt)
{
    const double k = std::min(1.0, dt * 9.0);
    const double before = tiltX + tiltY + press + spin;
    tiltX += (targetX - tiltX) * k;
    tiltY += (targetY - tiltY) * k;
    press += (targetPress - press) * std::min(1.0, dt * 18.0);
    double lit = 0;
    for (size_t i = 0; i < lights.size(); ++i) {
        const double want = std::clamp(0.5 + 0.6 * (std::cos(i * 0.9) * tiltX + std::sin(i * 0.9) * tiltY), 0.0, 1.2);
        const double was = lights[i];
        lights[i] += (want - lights[i]) * k;
        lit += std::abs(lights[i] - was);
    }
    // After the turn spin is parked at 1e9, where it adds no further change to the sum. A double
    // still resolves about 1e-7 there, well below the 1e-4 threshold.
    if (spin < 0.95)
        spin += dt;
    else if (spin < 1e9)
        spin = 1e9;
    return std::abs(tiltX + tiltY + press + spin - before) > 1e-4 || lit > 1e-4;
}

void IconWidget::ensureTimer()
{
    if (!m_timer) {
        m_clock.start();
        m_timer = startTimer(16);
    }
}

void IconWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer) {
        QWidget::timerEvent(event);
        return;
    }
    // The clock restarts even while held is set, so clearing it causes no jump; the 0.05 s cap
    // does the same after a stalled event loop.
    const double dt = std::min(m_clock.restart() / 1000.0, 0.05);
    if (dt > 0 && !held && step(dt))
        update();
}

void IconWidget::mouseMoveEvent(QMouseEvent* event)
{
    targetX = std::clamp(event->position().x() / std::max(1, width()) * 2 - 1, -1.0, 1.0);
    targetY = std::clamp(event->position().y() / std::max(1, height()) * 2 - 1, -1.0, 1.0);
    ensureTimer();
}

void IconWidget::mousePressEvent(QMouseEvent*)
{
    targetPress = 1;
    spin = 0;
    ensureTimer();
}

void IconWidget::mouseReleaseEvent(QMouseEvent*)
{
    targetPress = 0;
}

void IconWidget::leaveEvent(QEvent*)
{
    targetX = targetY = targetPress = 0;
}

void IconWidget::paintEvent(QPaintEvent*)
{
    if (plate.isNull() || glyph.isNull())
        return;
    const double side = 0.86 * std::min(width(), height());
    const double u = side / 100.0;
    const qreal dpr = devicePixelRatioF();
    // The layers are composed flat in device pixels and then turned as one picture. At 96 px side
    // is 82.56, which takes 166 pixels at a ratio of 2.
    QImage buffer(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))), QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(dpr);
    buffer.fill(Qt::transparent);
    {
        QPainter b(&buffer);
        b.setRenderHint(QPainter::Antialiasing);
        b.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF whole(0, 0, side, side);
        b.drawImage(whole, plate);
        b.setOpacity(0.55);
        // Painting detaches this copy, so glyph keeps its colours. SourceIn swaps in black but
        // keeps the glyph's shape, and the inner painter must end before the image is drawn.
        QImage shadow = glyph;
        {
            QPainter s(&shadow);
            s.setCompositionMode(QPainter::CompositionMode_SourceIn);
            s.fillRect(shadow.rect(), QColor(0, 0, 0, 200));
        }
        b.drawImage(whole.translated(-3 * tiltX * u, 1.6 * u - 3 * tiltY * u), shadow);
        b.setOpacity(1.0);
        const QPointF parallax(4.4 * tiltX * u, 4.4 * tiltY * u);
        b.drawImage(whole.translated(parallax), glyph);
        for (size_t i = 0; i < lights.size(); ++i) {
            const double level = std::clamp(lights[i], 0.0, 1.2);
            if (level < 0.01)
                continue;
            b.setCompositionMode(QPainter::CompositionMode_Plus);
            b.setOpacity(std::min(1.0, level) * 0.06);
            b.drawImage(whole.translated(parallax), glyph);
        }
        b.setCompositionMode(QPainter::CompositionMode_SourceOver);
        b.setOpacity(1.0);
        // SourceAtop keeps the buffer's alpha, so the shine stays off the transparent corners.
        b.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QRadialGradient shine(QPointF((0.5 - 0.32 * tiltX) * side, (0.36 - 0.32 * tiltY) * side), 0.62 * side);
        shine.setColorAt(0, QColor(255, 255, 255, int(46 + 18 * press)));
        shine.setColorAt(0.55, QColor(255, 255, 255, 10));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        b.fillRect(whole, shine);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double k = 1 - 0.045 * press;
    p.save();
    p.setOpacity(0.75);
    p.translate(width() / 2.0 - 0.04 * tiltX * side, height() / 2.0 + 0.045 * side - 0.03 * tiltY * side);
    p.scale(k, k);
    QRadialGradient drop(QPointF(0, 0), side * 0.5);
    drop.setColorAt(0, QColor(0, 0, 0, 120));
    drop.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(-side / 2, -side / 2, side, side), drop);
    p.restore();
    QTransform t;
    t.translate(width() / 2.0, height() / 2.0);
    // Multiplying from the left puts a step before those already in t. A point is thus centred,
    // scaled, turned about y, then about x, and moved to the widget's middle last; without the
    // centring it would turn about a corner.
    t = axisTurn(-17 * tiltY, Qt::XAxis, 900) * t;
    t = axisTurn(17 * tiltX + spinDegrees(), Qt::YAxis, 900) * t;
    t.scale(k, k);
    t.translate(-side / 2, -side / 2);
    p.setTransform(t);
    p.drawImage(QPointF(0, 0), buffer);
}

// Plays a pointer state for a given time without the timer. Slices of at most 1/120 s keep the
// easing smooth: 0.02 s runs as two full slices and one of about 0.0033 s. A press that is already
// down does not restart the spin, unlike in mousePressEvent().
void drivePointer(IconWidget* icon, const QPointF& point, bool press, double seconds)
{
    if (!icon)
        return;
    icon->targetX = std::clamp(point.x() / std::max(1, icon->width()) * 2 - 1, -1.0, 1.0);
    icon->targetY = std::clamp(point.y() / std::max(1, icon->height()) * 2 - 1, -1.0, 1.0);
    if (press && icon->targetPress < 1)
        icon->spin = 0;
    icon->targetPress = press ? 1 : 0;
    for (double left = seconds; left > 1e-9; left -= 1.0 / 120.0)
        icon->step(std::min(left, 1.0 / 120.0));
    icon->repaint();
}

} // namespace abouticon

namespace aboutlcd {

// Looked up once, among installed families first and then in the bundled font. If both fail the
// name is empty and the display lights no dots. The first call must come after the QGuiApplication
// exists, as the font database needs it.
QString dotFontFamily()
{
    static const QString family = [] {
        for (const QString& f : QFontDatabase::families())
            if (f.startsWith(QLatin1String("Doto"), Qt::CaseInsensitive))
                return f;
#ifdef MORVELLAN_ABOUT_DOT_FONT
        initDotFont();
#endif
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Doto-Variable.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

namespace {

QFont dotQFont(const QString& family)
{
    QFont f(family);
    f.setPixelSize(140);
    f.setWeight(QFont::Black);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoSubpixelAntialias | QFont::PreferAntialias));
    return f;
}

} // namespace

// The sample letters include tall ones and descenders, so first and last span the full height of
// the dots. family, baseline and imageHeight must be set before textMask(), which reads them.
const DotFont& dotFont()
{
    static const DotFont font = [] {
        DotFont d;
        d.family = dotFontFamily();
        if (d.family.isEmpty())
            return d;
        const QFontMetrics fm(dotQFont(d.family));
        d.baseline = fm.ascent() + 14;
        d.imageHeight = fm.height() + 28;
        const QImage mask = d.textMask(QStringLiteral("HJdlbgjpqy"), 1200);
        int first = -1, last = -1, firstColumn = -1;
        for (int y = 0; y < mask.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < mask.width(); ++x) {
                if (qAlpha(row[x]) > 128) {
                    if (first < 0)
                        first = y;
                    last = y;
                    if (firstColumn < 0 || x < firstColumn)
                        firstColumn = x;
                }
            }
        }
        if (first >= 0 && last >= first && firstColumn >= 0) {
            d.topRow = first;
            // Dots are taken as 14 px apart: rows 40 to 160 give 120 / 14 + 1 = 9. phase is the
            // first lit column's place within a cell counted from 28; the added 14 keeps it from
            // going negative, so column 25 gives 11.
            d.rows = (last - first) / 14 + 1;
            d.phase = ((firstColumn - 28) % 14 + 14) % 14;
            d.calibrated = true;
        }
        return d;
    }();
    return font;
}

QImage DotFont::textMask(const QString& text, int width) const
{
    QImage image(std::max(1, width), std::max(1, imageHeight), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(dotQFont(family));
    p.setPen(Qt::white);
    p.drawText(QPointF(left, baseline), text);
    return image;
}

DotGrid DotFont::rasterise(const QString& text) const
{
    DotGrid grid;
    if (!calibrated)
        return grid;
    grid.rows = rows;
    const int n = int(text.size());
    const QImage mask = textMask(text, n * 84 + 56);
    for (int i = 0; i < 6 * n; ++i) {
        QByteArray column(rows, 0);
        for (int j = 0; j < rows; ++j) {
            // A character takes 6 cells of 14 px, and one pixel slightly inside the dot's leading
            // edge decides a cell. With phase 5, column 3 reads x = 42 + 5 + 30 = 77.
            const QPoint pt(14 * i + phase + 30, 14 * j + topRow + 2);
            if (mask.rect().contains(pt) && qAlpha(mask.pixel(pt)) > 128)
                column[j] = 1;
        }
        grid.columns.append(column);
    }
    while (!grid.columns.isEmpty() && !grid.columns.last().contains(char(1)))
        grid.columns.removeLast();
    return grid;
}

Display::Display(const QString& value, QWidget* parent)
    : QWidget(parent)
    , text(dotFont().rasterise(value))
{
    setFixedHeight(std::max(1, text.rows) * 4 + 24);
    m_timer = startTimer(60);
}

// A negative column means blank space before the text: at 224 px wide 50 columns fit, and −50
// starts the text just beyond the right edge.
int Display::restartColumn() const
{
    const int q = (width() - 24) / 4;
    return q > 1 ? -q : -1;
}

void Display::showMessage(const QString& value, int hold)
{
    message = dotFont().rasterise(value);
    holdMs = hold;
    messageMode = true;
    revealing = true;
    revealed = 0;
}

// Scrolling text runs 18 columns past its end before it comes round again. A message uncovers one
// column per tick, holds for holdMs counted from the end of the reveal, then hands back to the
// text at the right edge. An empty message starts its hold at once.
void Display::frame()
{
    if (!messageMode) {
        ++scrollColumn;
        hasScrolled = true;
        if (scrollColumn > int(text.columns.size()) + 18)
            scrollColumn = restartColumn();
    } else {
        if (revealing) {
            ++revealed;
            if (revealed <= int(message.columns.size())) {
                update();
                return;
            }
            revealing = false;
            messageClock.start();
        }
        if (!messageClock.isValid())
            messageClock.start();
        if (messageClock.elapsed() >= holdMs) {
            messageMode = false;
            scrollColumn = restartColumn();
        }
    }
    update();
}

void Display::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer) {
        QWidget::timerEvent(event);
        return;
    }
    frame();
}

void Display::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(10, 12, 11));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const int shown = (width() - 24) / 4;
    const DotGrid& grid = messageMode ? message : text;
    const int rows = std::max(1, grid.rows);
    const QColor lit(255, 178, 72);
    const QColor dim(255, 178, 72, 22);
    p.setPen(Qt::NoPen);
    for (int c = 0; c < shown; ++c) {
        // A message stays put and is cut at the right edge, while the text slides by scrollColumn.
        // Positions outside the grid draw as unlit dots.
        const int index = messageMode ? c : scrollColumn + c;
        const bool covered = messageMode && c >= revealed;
        for (int r = 0; r < rows; ++r) {
            const bool on = !covered && index >= 0 && index < grid.columns.size() && r < grid.columns[index].size()
                && grid.columns[index][r];
            p.setBrush(on ? lit : dim);
            p.drawEllipse(QRectF(12 + c * 4 + 0.4, 12 + r * 4 + 0.4, 3.2, 3.2));
        }
    }
}

} // namespace aboutlcd

namespace Credits {

// paintEvent() takes a trailing colon as the mark of a heading; an empty string leaves a blank
// line.
QStringList creditsLines()
{
    return { QStringLiteral("Made by:"), QStringLiteral("The Morvellan makers"), QString(),
             QStringLiteral("Sound and code:"), QStringLiteral("Qt, PortAudio, JACK, RtMidi, Lua"),
             QStringLiteral("libsndfile, WavPack, libsodium"), QStringLiteral("Rubber Band, FFmpeg"), QString(),
             QStringLiteral("Fonts:"), QStringLiteral("Inter, Anybody, Doto"), QString(),
             QStringLiteral("Thanks to:"), QStringLiteral("Everyone who tried the betas"),
             QStringLiteral("and told us what broke") };
}

CreditsRollWidget::CreditsRollWidget(QWidget* parent)
    : QWidget(parent)
    , lines(creditsLines())
{
    // Qt no longer clears the background, so paintEvent() must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
    QFont f = makeUiFont(0, 400, false);
    setFont(f);
    setMinimumHeight(120);
    m_clock.start();
    m_timer = startTimer(16);
}

// offset is how far the first line has risen from the bottom edge. Past contentHeight + height()
// the last line has left the top: 14 lines of 22 px in a 200 px widget take 508 px, about 15 s.
void CreditsRollWidget::advance(double seconds)
{
    if (!paused) {
        offset += 34.0 * seconds;
        if (offset > contentHeight + height())
            offset = 0;
    }
    update();
}

void CreditsRollWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer) {
        QWidget::timerEvent(event);
        return;
    }
    // The clock restarts while paused too, so the roll resumes without a jump.
    advance(m_clock.restart() / 1000.0);
}

void CreditsRollWidget::wheelEvent(QWheelEvent* event)
{
    // Scrolling by hand stops the roll until a click. A usual wheel notch of 120 moves it 72 px,
    // and accept() keeps the event from a scrolling parent.
    paused = true;
    offset = std::clamp(offset - 0.6 * event->angleDelta().y(), 0.0, double(contentHeight + height()));
    update();
    event->accept();
}

void CreditsRollWidget::mousePressEvent(QMouseEvent*)
{
    paused = !paused;
}

void CreditsRollWidget::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.fillRect(rect(), pal[PaletteRole::panelBg]);
    const QFontMetrics fm(font());
    // The height comes from the widget's own font, so a bolder heading does not shift the rows.
    // contentHeight is kept for advance() and wheelEvent().
    const int lh = fm.height() + 6;
    contentHeight = int(lines.size()) * lh;
    double y = height() - offset;
    for (const QString& line : std::as_const(lines)) {
        const bool heading = line.endsWith(QLatin1Char(':'));
        QFont f = font();
        f.setWeight(heading ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(heading ? pal[PaletteRole::textMuted] : pal[PaletteRole::textBright]);
        p.drawText(QRectF(0, y, width(), lh), Qt::AlignCenter, line);
        y += lh;
    }
}

} // namespace Credits
