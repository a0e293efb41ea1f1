/*
 * Paints a flat button in one of two ways: as a pair of pictures given to QPushButton through
 * setIcon and swapped on enter and leave, or as one tinted glyph drawn in paintEvent. glyphActive
 * picks the way: refreshGlyph sets it once a file for the glyph is found, and setIconNames clears
 * it. In glyph mode the base class holds an empty icon, so a hover change needs only a repaint.
 * Colours are read from the current palette at each paint and not stored.
 */
#include "ui/topbar/HoverButton.h"

#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QFile>
#include <QPainter>

#include <cmath>

namespace {

QIcon cachedIcon(const QString& path)
{
    if (path.isEmpty())
        return QIcon();
    QHash<QString, QIcon>& cache = icons::cache();
    if (const auto it = cache.constFind(path); it != cache.constEnd())
        return it.value();
    const QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
    // A missing file is cached as a null icon too, so a file that appears later is not seen until
    // its entry leaves the cache.
    cache.insert(path, icon);
    return icon;
}

// Searches the option table by key on each call; a table without the key counts as no.
bool lineIconSet()
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, "icons.set") == 0)
            return option.get(currentPalette().look) == 1;
    return false;
}

QString resolved(const QString& name)
{
    if (name.isEmpty())
        return QString();
    if (name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1Char('/')))
        return name;
    return themedIcon(name);
}

} // namespace

HoverButton::HoverButton(QWidget* parent) : HoverButton(QString(), QString(), parent) {}

HoverButton::HoverButton(const QString& restIcon, const QString& hoverIcon, QWidget* parent)
    : QPushButton(parent)
    , restIconPath(restIcon)
    , hoverIconPath(hoverIcon)
{
    reloadIcons();
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0px; }"
                                 "QPushButton:hover { background: transparent; border: none; }"));
}

void HoverButton::reloadIcons()
{
    restIcon = cachedIcon(restIconPath);
    hoverIcon = cachedIcon(hoverIconPath);
    if (!glyphActive)
        setIcon(hovered ? hoverIcon : restIcon);
}

void HoverButton::setIconNames(const QString& rest, const QString& hover)
{
    restName = rest;
    hoverName = hover;
    restIconPath = resolved(rest);
    hoverIconPath = resolved(hover);
    // Cleared before reloadIcons, which hands a picture to the button only outside glyph mode. The
    // glyph name is kept, so a later refreshGlyph can switch back.
    glyphActive = false;
    reloadIcons();
}

bool HoverButton::setGlyph(const QString& name, int pixelSize)
{
    glyph = name;
    glyphSize = pixelSize > 0 ? pixelSize : 20;
    return refreshGlyph();
}

bool HoverButton::refreshGlyph()
{
    bool found = false;
    if (!glyph.isEmpty()) {
        if (lineIconSet() && !iconFileFor(glyph, glyphSize).isEmpty())
            found = true;
        if (!found)
            found = !themeIconFile(glyph, 20).isEmpty() || !themeIconFile(glyph, 16).isEmpty();
        // Without the shipped picture files the line glyph stands in for them.
        if (!found && restIcon.isNull() && hoverIcon.isNull())
            found = !iconFileFor(glyph, glyphSize).isEmpty();
    }
    if (!found) {
        // Entering glyph mode emptied the button's icon, so leaving it has to put the picture for
        // the current hover state back.
        if (glyphActive) {
            glyphActive = false;
            setIcon(hovered ? hoverIcon : restIcon);
        }
        return false;
    }
    glyphActive = true;
    // Keeps the base class from painting a picture under the glyph.
    setIcon(QIcon());
    update();
    return true;
}

void HoverButton::setDrawModes(bool hoverPlate, bool onPlate)
{
    if (recessed == hoverPlate && plate == onPlate)
        return;
    recessed = hoverPlate;
    plate = onPlate;
    update();
}

void HoverButton::setLit(bool on)
{
    if (lit == on)
        return;
    lit = on;
    update();
}

int HoverButton::glyphTone(const QString& name)
{
    if (name == QLatin1String("transport.stop") || name == QLatin1String("transport.play")
        || name == QLatin1String("transport.pause"))
        return 1;
    if (name == QLatin1String("transport.record"))
        return 2;
    return 0;
}

// Earlier tests win: disabled over on, on over the record tone, and that over hover. A record
// glyph that is not on therefore gets armFill whether hovered or not.
QColor HoverButton::glyphInk(int tone, bool disabled, bool on, bool active)
{
    const ThemePalette& pal = currentPalette();
    if (disabled)
        return pal[PaletteRole::iconInkDisabled];
    if (on)
        return pal[tone == 2 ? PaletteRole::armInk : PaletteRole::iconOnInk];
    if (tone == 2)
        return pal[PaletteRole::armFill];
    if (active)
        return pal[tone == 1 ? PaletteRole::textBright : PaletteRole::iconInkHover];
    return pal[tone == 1 ? PaletteRole::textStandard : PaletteRole::iconInk];
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    hovered = true;
    if (glyphActive)
        update();
    else
        setIcon(hoverIcon);
    QPushButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    hovered = false;
    if (glyphActive)
        update();
    else
        setIcon(restIcon);
    QPushButton::leaveEvent(event);
}

void HoverButton::hideEvent(QHideEvent* event)
{
    hovered = false;
    QPushButton::hideEvent(event);
}

void HoverButton::paintEvent(QPaintEvent* event)
{
    if (!glyphActive && !recessed && !plate) {
        QPushButton::paintEvent(event);
        return;
    }
    const bool on = lit || isChecked();
    const bool active = hovered || isDown();
    const bool disabled = !isEnabled();
    const int tone = glyphTone(glyph);
    const ThemePalette& pal = currentPalette();
    if (!disabled) {
        QColor fill;
        // The on plate wins over the hover plate. If neither applies, fill stays an invalid colour
        // and nothing is drawn.
        if (on && plate)
            fill = pal[tone == 2 ? PaletteRole::armFill : PaletteRole::iconOnPlate];
        else if (active && recessed)
            fill = pal[PaletteRole::iconHoverPlate];
        if (fill.isValid()) {
            // This painter ends with its block, before the base class opens its own on the same
            // widget.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 5, 5);
        }
    }
    QPushButton::paintEvent(event);
    if (!glyphActive)
        return;
    QPainter p(this);
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = renderTintedIcon(glyph, glyphSize, glyphInk(tone, disabled, on, active), ratio);
    if (picture.isNull())
        return;
    QPointF at((width() - glyphSize) / 2.0, (height() - glyphSize) / 2.0);
    const QTransform t = p.deviceTransform();
    // Moves the corner to a whole device pixel so the glyph stays sharp. At ratio 1.5 a 33 px wide
    // button with a 20 px glyph gives x = 6.5, which is 9.75 in device pixels, rounded to 10 and
    // mapped back to 6.67. Rotated or sheared painters are left as they are.
    if (t.type() <= QTransform::TxScale) {
        QPointF d = t.map(at);
        d = QPointF(std::floor(d.x() + 0.5), std::floor(d.y() + 0.5));
        at = t.inverted().map(d);
    }
    p.drawPixmap(at, picture);
}
