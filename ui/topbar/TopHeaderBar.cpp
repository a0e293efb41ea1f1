/*
 * Builds the window's top bar: menu titles on the left, the project title in the centre, icon
 * buttons on the right. The widgets paint themselves from the current palette, and their hover
 * effects run on property animations whose setters store a value and request a repaint. The
 * project title sits outside the row layout and is placed by hand whenever the bar's size or the
 * text changes. TopHeaderBar also filters events of the title label, for clicks and hover, and of
 * its open menus, so that moving the mouse onto another title switches menus.
 */
#include "ui/topbar/TopHeaderBar.h"

#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/topbar/PlayheadSkinHooks.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

// The rulers' playhead head asks the skin through these from program start.
[[maybe_unused]] const bool kPlayheadHooksInstalled = (installPlayheadSkinHooks(), true);

// Gives 0 when panel animation is turned off; turnTo and animateHover then set the end value
// themselves. They ask again before each run, so a changed preference applies from the next hover.
int animationMs(int natural) { return uiprefs::current().animatePanels ? natural : 0; }

// The target is also the animation's parent, so it is deleted with the widget. The full duration
// is kept as a dynamic property, because the real one may be 0.
QPropertyAnimation* naturalAnimation(QObject* target, const char* property, int natural, QEasingCurve::Type easing)
{
    auto* a = new QPropertyAnimation(target, property, target);
    a->setProperty("morvellanNaturalMs", natural);
    a->setDuration(animationMs(natural));
    a->setEasingCurve(easing);
    return a;
}

// Writes #rrggbb for use in style sheets; any alpha in the palette colour is dropped.
QString hexOf(PaletteRole role) { return currentPalette()[role].name(QColor::HexRgb); }

// True when the look option "icons.set" has the value 1; a table without that key counts as false.
bool lineIcons()
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, "icons.set") == 0)
            return option.get(currentPalette().look) == 1;
    return false;
}

} // namespace

// ---------------------------------------------------------------- HeaderIconButton

HeaderIconButton::HeaderIconButton(int k, QWidget* parent)
    : QAbstractButton(parent)
    , kind(k)
{
    setCursor(Qt::PointingHandCursor);
    // A click must not take the keyboard focus away from the widget being worked in.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(30, 30);
    animation = naturalAnimation(this, "gearAngle", 260, QEasingCurve::OutCubic);
}

void HeaderIconButton::setGearAngle(double angle)
{
    gearAngle = angle;
    update();
}

// Only kind 1 turns. The run starts from the present angle, not from 0 or 90, so leaving halfway
// through a turn reverses smoothly instead of jumping.
void HeaderIconButton::turnTo(double angle)
{
    if (kind != 1)
        return;
    animation->stop();
    animation->setDuration(animationMs(260));
    animation->setStartValue(gearAngle);
    animation->setEndValue(angle);
    animation->start();
    if (animation->duration() == 0)
        setGearAngle(angle);
}

void HeaderIconButton::enterEvent(QEnterEvent* event)
{
    hovered = true;
    turnTo(90.0);
    update();
    QAbstractButton::enterEvent(event);
}

void HeaderIconButton::leaveEvent(QEvent* event)
{
    hovered = false;
    turnTo(0.0);
    update();
    QAbstractButton::leaveEvent(event);
}

// Tries a tinted icon picture first and falls back to drawing the shape with lines. The fallback
// is reached both when no icon file is found and when rendering the found one gives a null pixmap.
void HeaderIconButton::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    if (hovered || pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[pressed ? PaletteRole::buttonPressed : PaletteRole::buttonHover]);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    const QString name = kind == 1 ? QStringLiteral("app.settings") : QStringLiteral("app.home");
    bool available = false;
    // With the line set chosen, its files are looked up first, at 20 and then 16 pixels; the
    // theme's own files are the second choice.
    if (lineIcons())
        available = !iconFileFor(name, 20).isEmpty() || !iconFileFor(name, 16).isEmpty();
    if (!available)
        available = !themeIconFile(name, 20).isEmpty() || !themeIconFile(name, 16).isEmpty();
    if (available) {
        const QColor ink = pal[pressed ? PaletteRole::iconOnInk : hovered ? PaletteRole::iconInkHover : PaletteRole::iconInk];
        const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QPixmap glyph = renderTintedIcon(name, 20, ink, ratio);
        if (!glyph.isNull()) {
            if (kind == 1 && gearAngle != 0.0) {
                p.save();
                p.translate(width() / 2.0, height() / 2.0);
                p.rotate(gearAngle);
                // At a multiple of 90 degrees pixels land on pixels, so smoothing is switched off
                // to keep the glyph sharp; in between, as at 45, it is needed against jagged
                // edges. The 0.01 tolerance absorbs small floating-point remainders.
                const bool square = std::fmod(std::fabs(gearAngle), 90.0) <= 0.01;
                p.setRenderHint(QPainter::SmoothPixmapTransform, !square);
                p.drawPixmap(QPointF(-10, -10), glyph);
                p.restore();
            } else {
                QPointF at((width() - 20) / 2.0, (height() - 20) / 2.0);
                const QTransform t = p.deviceTransform();
                // Moves the glyph to a whole device pixel to avoid blur. At scale 1.25 with no
                // offset, 5 maps to 6.25, is rounded to 6 and maps back to 4.8. This is done only
                // for transforms that at most move and scale.
                if (t.type() <= QTransform::TxScale) {
                    QPointF d = t.map(at);
                    at = t.inverted().map(QPointF(std::floor(d.x() + 0.5), std::floor(d.y() + 0.5)));
                }
                p.drawPixmap(at, glyph);
            }
            return;
        }
    }
    const QColor colour = pal[pressed ? PaletteRole::accentBright : hovered ? PaletteRole::textBright : PaletteRole::textSecondary];
    // Leaves a 12 x 12 area in the middle of the 30 x 30 button.
    const QRectF r = QRectF(rect()).adjusted(9, 9, -9, -9);
    if (kind == 1) {
        // Moving the origin to the centre and back makes the rotation turn the shape about its own
        // middle.
        p.translate(r.center());
        p.rotate(gearAngle);
        p.translate(-r.center());
        p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const double R = std::min(r.width(), r.height()) / 2;
        const double inner = 0.72 * R;
        QPainterPath path;
        // Each of the eight teeth has four points, inner, outer, outer, inner, at these angles in
        // units of pi. Teeth start every 0.25 pi, and one spans 0.015 to 0.11, so the gap to the
        // next, at 0.265, is 0.155 pi. With R = 6 the inner radius is 4.32.
        const double offsets[4] = { 0.015, 0.04, 0.085, 0.11 };
        const double radii[4] = { inner, R, R, inner };
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) {
                const double a = i * std::numbers::pi / 4 + offsets[j] * std::numbers::pi;
                const QPointF pt(r.center().x() + radii[j] * std::cos(a), r.center().y() + radii[j] * std::sin(a));
                if (i == 0 && j == 0)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
            }
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(r.center(), 0.34 * R, 0.34 * R);
    } else {
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Three open polylines form the roof, the walls with the floor, and the door, all as
        // fractions of the area. At a height of 12 the roof ends at 5.52 and the walls begin at
        // 5.28.
        const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        p.drawPolyline(QPolygonF({ QPointF(x, y + 0.46 * h), QPointF(x + 0.5 * w, y), QPointF(x + w, y + 0.46 * h) }));
        p.drawPolyline(QPolygonF({ QPointF(x + 0.14 * w, y + 0.44 * h), QPointF(x + 0.14 * w, y + h),
                                   QPointF(x + 0.86 * w, y + h), QPointF(x + 0.86 * w, y + 0.44 * h) }));
        p.drawPolyline(QPolygonF({ QPointF(x + 0.4 * w, y + h), QPointF(x + 0.4 * w, y + 0.62 * h),
                                   QPointF(x + 0.6 * w, y + 0.62 * h), QPointF(x + 0.6 * w, y + h) }));
    }
}

// ---------------------------------------------------------------- MenuLabelButton

MenuLabelButton::MenuLabelButton(const QString& k, QWidget* parent, const QString& text)
    : QWidget(parent)
    , key(k)
    , label(text.isEmpty() ? k : text)
{
    setCursor(Qt::PointingHandCursor);
    animation = naturalAnimation(this, "hoverT", 110, QEasingCurve::OutQuad);
    // Sets textWidth and both pixmaps, which painting depends on, before the widget can be shown.
    rebuildPixmaps();
}

// Divides by the dpi so that the text keeps one pixel height: at 96 dpi it is about 11.34 pt, and
// points * dpi / 72 gives about 15.12 pixels, as at any other dpi. Without a widget 96 is assumed,
// and a value under 2 becomes 1, which rules out division by zero.
QFont MenuLabelButton::titleFont(const QWidget* widget)
{
    QFont f = makeUiFont(0, 400, false);
    double dpi = widget ? widget->logicalDpiY() : 96.0;
    if (dpi < 2)
        dpi = 1;
    f.setPointSizeF(1088.6013422818792 / dpi);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -1.557304697986577);
    f.setKerning(true);
    return f;
}

// A dark theme uses the bright text colour. A light theme goes 62 percent of the way from the
// secondary to the muted colour, per channel in integers: from 100 to 150 gives 100 + 50 * 62 /
// 100 = 131.
QColor MenuLabelButton::litColour()
{
    const ThemePalette& pal = currentPalette();
    if (!isLightTheme())
        return pal[PaletteRole::textBright];
    const QColor s = pal[PaletteRole::textSecondary];
    const QColor m = pal[PaletteRole::textMuted];
    return QColor(s.red() + (m.red() - s.red()) * 62 / 100, s.green() + (m.green() - s.green()) * 62 / 100,
                  s.blue() + (m.blue() - s.blue()) * 62 / 100);
}

// Renders the title once in its resting and once in its lit colour, so that paintEvent only has to
// blend two pictures. Colours, font and pixel ratio are baked in, so this has to run again when
// the theme changes, as refreshTheme does.
void MenuLabelButton::rebuildPixmaps()
{
    const QFont font = titleFont(this);
    QPainterPath path;
    path.addText(0, 0, font, label);
    const QRectF bounds = path.boundingRect();
    textWidth = std::max(1, int(std::ceil(bounds.width())));
    textHeight = 13;
    const double ratio = devicePixelRatioF();
    auto render = [&](const QColor& colour) {
        // The pixmap is sized in device pixels: a width of 40 at ratio 1.5 gives 60 x 20, since
        // 19.5 rounds up. Setting the ratio before painting lets the drawing below use logical
        // coordinates.
        QPixmap pm(std::max(1, int(std::lround(textWidth * ratio))), std::max(1, int(std::lround(13 * ratio))));
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(colour);
        // Shifting by the left bound puts the first inked pixel column at 0, matching textWidth,
        // which measures the ink and not the advance. The baseline is at 12 of 13 rows.
        p.drawText(QPointF(-bounds.left(), 12), label);
        return pm;
    };
    restPixmap = render(currentPalette()[PaletteRole::textSecondary]);
    litPixmap = render(litColour());
    // The text width may have changed, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

void MenuLabelButton::setHoverT(double t)
{
    hoverT = t;
    update();
}

// Starts from the current blend value, so quick moves in and out reverse the fade where it stands.
void MenuLabelButton::animateHover(double target)
{
    animation->stop();
    animation->setDuration(animationMs(110));
    animation->setStartValue(hoverT);
    animation->setEndValue(target);
    animation->start();
    if (animation->duration() == 0)
        setHoverT(target);
}

void MenuLabelButton::enterEvent(QEnterEvent* event)
{
    hovered = true;
    animateHover(1.0);
    QWidget::enterEvent(event);
}

void MenuLabelButton::leaveEvent(QEvent* event)
{
    hovered = false;
    // A title whose menu is open, or that is flashing, stays lit after the mouse leaves; hovered
    // is cleared in either case.
    if (!open && !flashing)
        animateHover(0.0);
    QWidget::leaveEvent(event);
}

// Reports the click on press rather than release and passes itself along, so one slot can serve
// all titles.
void MenuLabelButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MenuLabelButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The stored value is clamped because opacities are derived from it. At t = 0.5 the plate is
    // drawn at 0.275 and each of the two pictures at 0.5.
    const double t = std::clamp(hoverT, 0.0, 1.0);
    if (hoverT > 0.001) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setOpacity(0.55 * t);
        p.setBrush(currentPalette()[PaletteRole::hoverBg]);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 5, -1.5, -5), 6, 6);
    }
    // The integer division of the height keeps the row whole: a height of 30 gives 17 / 2 = 8.
    const QPointF at((width() - textWidth) / 2, (height() - 13) / 2);
    if (t < 1.0) {
        p.setOpacity(1.0 - t);
        p.drawPixmap(at, restPixmap);
    }
    if (t > 0.0) {
        p.setOpacity(t);
        p.drawPixmap(at, litPixmap);
    }
}

// ---------------------------------------------------------------- updnotice::MenuEntry

namespace updnotice {

MenuEntry::MenuEntry(QAction* a, QWidget* parent)
    : QWidget(parent)
    , action(a)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent;"));
    clock.start();
}

// The listener's callback captures this, so it must be gone before the object is.
MenuEntry::~MenuEntry()
{
    if (listenerId >= 0)
        unregisterChangeListener(listenerId);
}

// The extra 58 covers the margins used by paintEvent, 14 on the left and 26 on the right for the
// dot, plus 18 to spare.
QSize MenuEntry::sizeHint() const
{
    const QFontMetrics m(font());
    return { m.horizontalAdvance(action ? action->text() : QString()) + 58, m.height() + 12 };
}

// Listens only while shown, so a hidden entry causes no repaints. A listenerId of -1 means not
// registered, and the check prevents a second registration if the entry is already listening.
void MenuEntry::showEvent(QShowEvent* event)
{
    if (listenerId < 0)
        listenerId = registerChangeListener(this, [this] { update(); });
    QWidget::showEvent(event);
}

void MenuEntry::hideEvent(QHideEvent* event)
{
    if (listenerId >= 0)
        unregisterChangeListener(listenerId);
    listenerId = -1;
    // A menu can close under the cursor, so the highlight is cleared here and does not show when
    // the menu opens again.
    hovered = false;
    QWidget::hideEvent(event);
}

void MenuEntry::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MenuEntry::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// Acts only on a left release inside the entry, so dragging off before letting go cancels the
// click.
void MenuEntry::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // Closes every menu up the parent chain, submenus included, before the action is triggered.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(w))
            menu->close();
    if (action)
        action->trigger();
}

void MenuEntry::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::hoverBg]);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    // A cosine wave with a period of 1400 ms: 0 at the start, 0.5 at 350 ms, 1 at 700 ms and back
    // to 0. It blends the text between two colours and moves the dot's opacity between 0.45 and 1.
    const double pulse = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(clock.elapsed() % 1400) / 1400.0);
    const QColor a = pal[PaletteRole::accent];
    const QColor b = pal[hovered ? PaletteRole::textBright : PaletteRole::accentBright];
    QColor text;
    text.setRgbF(a.redF() + (b.redF() - a.redF()) * pulse, a.greenF() + (b.greenF() - a.greenF()) * pulse,
                 a.blueF() + (b.blueF() - a.blueF()) * pulse, 1.0);
    QColor dot = pal[PaletteRole::accentBright];
    dot.setAlphaF(0.45 + 0.55 * pulse);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    // With radius 3 the dot covers 11 to 17 pixels from the right edge, inside the 26 that the
    // text leaves free.
    p.drawEllipse(QPointF(width() - 14, height() / 2.0), 3, 3);
    p.setPen(text);
    p.drawText(rect().adjusted(14, 0, -26, 0), Qt::AlignLeft | Qt::AlignVCenter, action ? action->text() : QString());
}

} // namespace updnotice

// ---------------------------------------------------------------- TopHeaderBar

TopHeaderBar::TopHeaderBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TopHeaderBar"));
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
    m_rowLayout = new QHBoxLayout(this);
    m_rowLayout->setContentsMargins(8, 0, 10, 0);
    m_rowLayout->setSpacing(0);
    // Has to come before the row layout is filled, as m_menuRow is added to it further down.
    buildMenuRow();

    // Deliberately not added to the row layout: the title is centred on the whole bar, however
    // wide the menus and the right side are.
    center = new QWidget(this);
    center->setObjectName(QStringLiteral("TopHeaderCenter"));
    center->setStyleSheet(QStringLiteral("#TopHeaderCenter { background: transparent; }"));
    auto* centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);
    titleLabel = new QLabel(m_projectTitle, center);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = titleLabel->font();
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() + 0.5);
    titleLabel->setFont(titleFont);
    titleLabel->setCursor(Qt::PointingHandCursor);
    titleLabel->setToolTip(tr("Recent versions of this project"));
    // A QLabel has no click signal, so presses and hover reach the bar through eventFilter.
    titleLabel->installEventFilter(this);
    centerLayout->addWidget(titleLabel);

    m_rightArea = new QWidget(this);
    m_rightArea->setObjectName(QStringLiteral("TopHeaderRight"));
    m_rightArea->setStyleSheet(QStringLiteral("#TopHeaderRight { background: transparent; }"));
    m_rightLayout = new QHBoxLayout(m_rightArea);
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    m_rightLayout->setSpacing(4);
    homeButton = new HeaderIconButton(0, m_rightArea);
    homeButton->setToolTip(tr("Home"));
    settingsButton = new HeaderIconButton(1, m_rightArea);
    settingsButton->setToolTip(tr("Settings"));
    m_rightLayout->addWidget(homeButton);
    m_rightLayout->addWidget(settingsButton);

    m_rowLayout->addWidget(m_menuRow, 0, Qt::AlignVCenter);
    m_rowLayout->addStretch(1);
    m_rowLayout->addWidget(m_rightArea, 0, Qt::AlignVCenter);

    center->raise();
    connect(homeButton, &QAbstractButton::clicked, this, &TopHeaderBar::homeClicked);
    connect(settingsButton, &QAbstractButton::clicked, this, &TopHeaderBar::settingsClicked);
    // The style sheet changes the title's font and with it its size, so the theme is applied
    // before the title is placed.
    applyTheme();
    placeCenter();
}

void TopHeaderBar::setProjectTitle(const QString& title)
{
    m_projectTitle = title;
    titleLabel->setText(title);
    placeCenter();
}

// Centres the title at its preferred size: a 200 x 20 hint in a bar 1200 wide and 44 high gives x
// = 500 and y = 12. Raising it keeps it above the layout's widgets where they overlap.
void TopHeaderBar::placeCenter()
{
    if (!center)
        return;
    center->adjustSize();
    const QSize hint = center->sizeHint();
    center->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    center->raise();
}

void TopHeaderBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeCenter();
}

void TopHeaderBar::applyTheme()
{
    // The id selector limits the background and the border to the bar itself, so child widgets
    // don't pick them up.
    setStyleSheet(QStringLiteral("#TopHeaderBar {  background-color: %1;  border: none;  border-bottom: 1px solid %2;}")
                      .arg(hexOf(PaletteRole::titleBarBg), hexOf(PaletteRole::border)));
    styleMenus();
    styleTitle();
}

// Runs on each hover change as well as on a theme change. arg() first inserts the font list and a
// ${...} colour name, and expandThemeTemplate then replaces that name, so this order matters.
void TopHeaderBar::styleTitle()
{
    const QString sheet = QStringLiteral("color: %2; background: transparent; font-family: %1; font-weight: 500;")
                              .arg(cssFontFamilies(500),
                                   titleHovered ? QStringLiteral("${accent}") : QStringLiteral("${textBright}"));
    titleLabel->setStyleSheet(expandThemeTemplate(sheet));
}

// The menu titles hold pictures in the old colours and have to be rendered again; the icon buttons
// read the palette while painting, so a repaint is enough.
void TopHeaderBar::refreshTheme()
{
    applyTheme();
    for (MenuLabelButton* title : std::as_const(menuButtons)) {
        title->rebuildPixmaps();
        title->updateGeometry();
        title->update();
    }
    homeButton->update();
    settingsButton->update();
}

// Adds a widget at the far left of the right area; null or a widget already in the layout is
// ignored. Older spacers go first, so just one 10-pixel gap remains, after the newest widget: A,
// gap, home, settings becomes B, gap, A, home, settings.
void TopHeaderBar::insertRightWidget(QWidget* widget)
{
    if (!widget || m_rightLayout->indexOf(widget) >= 0)
        return;
    // Counts down because takeAt shifts the later indices; it also hands over ownership of the
    // item, hence the delete.
    for (int i = m_rightLayout->count() - 1; i >= 0; --i)
        if (m_rightLayout->itemAt(i)->spacerItem())
            delete m_rightLayout->takeAt(i);
    widget->setParent(m_rightArea);
    m_rightLayout->insertWidget(0, widget, 0, Qt::AlignVCenter);
    m_rightLayout->insertSpacing(1, 10);
    // setParent hides a widget, so it has to be shown again.
    widget->show();
}

// Brings the menu row back after it has been placed under another parent; does nothing if it is
// already in the bar's layout. Index 0 puts it left of the stretch, and the centre is raised again
// because the reparented row would be stacked above it.
void TopHeaderBar::restoreMenuRow()
{
    if (!m_menuRow || !m_rowLayout)
        return;
    if (m_menuRow->parentWidget() == this && m_rowLayout->indexOf(m_menuRow) >= 0)
        return;
    m_menuRow->setParent(this);
    m_rowLayout->insertWidget(0, m_menuRow, 0, Qt::AlignVCenter);
    m_menuRow->show();
    if (center)
        center->raise();
}

bool TopHeaderBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == titleLabel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // Passes the label's rectangle in screen coordinates, so a popup can be lined up
                // with it. Returning true consumes the press.
                emit projectNameClicked(QRect(titleLabel->mapToGlobal(QPoint(0, 0)), titleLabel->size()));
                return true;
            }
            break;
        case QEvent::Enter:
            titleHovered = true;
            styleTitle();
            break;
        case QEvent::Leave:
            titleHovered = false;
            styleTitle();
            break;
        default:
            break;
        }
        return QFrame::eventFilter(watched, event);
    }
    // An open popup menu grabs the mouse, so the other titles get no enter events. Moves seen by
    // the menu are therefore compared with each title's rectangle in global coordinates.
    if (event->type() == QEvent::MouseMove && openMenuButton && menus.contains(qobject_cast<QMenu*>(watched))) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        for (MenuLabelButton* title : std::as_const(menuButtons)) {
            if (!title || title == openMenuButton)
                continue;
            if (QRect(title->mapToGlobal(QPoint(0, 0)), title->size()).contains(global)) {
                // The switch is queued so that the current menu finishes handling this move before
                // another is opened. The title could be deleted in the meantime, which the
                // QPointer detects.
                QPointer<MenuLabelButton> guarded(title);
                QMetaObject::invokeMethod(this, [this, guarded] {
                    if (guarded)
                        openMenuFor(guarded, false);
                }, Qt::QueuedConnection);
                break;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
