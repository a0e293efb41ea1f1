// The versions overlay: opening, layout, card geometry, the animation step
// and the per-card caches.
#include "ui/mainwindow/versions/VersionsOverlay.h"

#include "ui/mainwindow/versions/ComparePanel.h"
#include "ui/shared/KeptVersions.h"
#include "ui/mainwindow/versions/VersionsOverlayStyle.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace projectversions {

// The two halves meet at 0.5 and mirror each other: 0.25 gives 0.0625 and 0.75 gives 0.9375.
double easeInOutCubic(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3) / 2;
}

// Starts fast and settles slowly: halfway through the time, 0.875 of the way is done.
double easeOut(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return 1 - std::pow(1 - x, 3);
}

// t is not limited here, so a value outside 0 to 1 runs past the rectangles; position and size are
// mixed separately.
QRectF lerpRect(const QRectF& a, const QRectF& b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(mix(a.left(), b.left()), mix(a.top(), b.top()), mix(a.width(), b.width()),
                  mix(a.height(), b.height()));
}

void drawPixmapCrisp(QPainter& painter, const QPixmap& pixmap, const QRectF& rect, bool smooth)
{
    if (pixmap.isNull())
        return;
    // Pixmap sizes are in device pixels while the target rectangle is logical, so they are divided
    // by the ratio before comparing.
    const double ratio = pixmap.devicePixelRatio();
    const QSizeF logical(pixmap.width() / ratio, pixmap.height() / ratio);
    // A pixmap already of the right size is drawn unscaled at a whole position, which avoids the
    // blur of resampling. The 0.6 allows for the rounding done when the cached pictures are made.
    if (std::abs(logical.width() - rect.width()) <= 0.6 && std::abs(logical.height() - rect.height()) <= 0.6) {
        painter.drawPixmap(rect.topLeft().toPoint(), pixmap);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

// A filled variable other than "0" reduces motion at once. "0" or an empty variable only overrules
// the system setting, and the panel preference then decides, as it does when neither has asked for
// less motion.
bool reduceMotionChoice(const QByteArray* variable, std::optional<bool> systemAnimations, bool animatePanels)
{
    if (variable && !variable->isEmpty()) {
        if (*variable != "0")
            return true;
    } else if (!variable && systemAnimations.has_value() && !*systemAnimations) {
        return true;
    }
    return !animatePanels;
}

QString versionDateHeading(const Entry& entry, const QDateTime& now)
{
    if (!entry.name.isEmpty())
        return entry.name;
    if (!entry.label.isEmpty())
        return entry.label;
    const QLocale locale;
    const QDateTime when = entry.time.toLocalTime();
    const QString time = when.toString(QStringLiteral("HH:mm"));
    // Calendar days count, not spans of 24 hours: a version from 23:50 seen at 00:10 reads
    // "Yesterday". A time in the future gives a negative count and falls under "Today".
    const qint64 days = when.date().daysTo(now.toLocalTime().date());
    if (days <= 0)
        return QStringLiteral("Today, ") + time;
    if (days == 1)
        return QStringLiteral("Yesterday, ") + time;
    // Stops at six days because a weekday name seven days back would be the same as today's.
    if (days <= 6)
        return locale.toString(when, QStringLiteral("dddd")) + QStringLiteral(", ") + time;
    if (when.date().year() == now.toLocalTime().date().year())
        return locale.toString(when, QStringLiteral("d MMMM")) + QStringLiteral(", ") + time;
    return locale.toString(when, QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + time;
}

QString versionDateHeading(const Entry& entry)
{
    return versionDateHeading(entry, QDateTime::currentDateTime());
}

namespace {

// Linux has no client-area animation setting of its own.
std::optional<bool> noSystemAnimationSetting()
{
    return std::nullopt;
}

// Moves value towards goal by dt / duration; true when it changed.
bool approach(double& value, double goal, double dt, double duration)
{
    if (value == goal)
        return false;
    const double step = dt / duration;
    // min and max land exactly on the goal, so the equality test above can end the animation. The
    // duration is for a full run from 0 to 1: a 0.05 s step at 0.42 s moves about 0.12.
    value = value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
    return true;
}

using style::role;

QColor withAlpha(QColor c, double a)
{
    // Scales the alpha the colour already has instead of replacing it.
    c.setAlphaF(float(std::clamp(c.alphaF() * a, 0.0, 1.0)));
    return c;
}

} // namespace

VersionsOverlay::VersionsOverlay(QWidget* hostWidget) : QWidget(hostWidget), host(hostWidget)
{
    hide();
    setMouseTracking(true);
    // With this attribute Qt does not clear the background, so painting has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::StrongFocus);
    systemAnimations = noSystemAnimationSetting;
    // Lets eventFilter follow the host's size.
    if (host)
        host->installEventFilter(this);
    // The callback captures this, so the id is kept for the destructor to end it.
    listenerId = registerChangeListener(this, [this] { tick(); });
}

VersionsOverlay::~VersionsOverlay()
{
    unregisterChangeListener(listenerId);
}

void VersionsOverlay::setEngine(versionab::ComparePanel* panel)
{
    engine = panel;
    // Replaces whatever handler the panel had; the handler holds this overlay and must not be
    // called after it is gone.
    if (panel)
        panel->changed = [this] { update(); };
}

qint64 VersionsOverlay::stepClockMs() const
{
    // A clock that has been set takes the place of the frame timer. Without either, time stands at
    // 0 until open() starts the timer.
    if (clockMs)
        return clockMs();
    return frameClock.isValid() ? frameClock.elapsed() : 0;
}

// Resets all state from an earlier showing, then grabs the host, sizes the overlay, lays it out
// and shows it. The order matters: the layout needs the grabbed picture, its aspect and the final
// size, and the card pictures need the card width from the layout.
void VersionsOverlay::open(const QString& path, const QString& name, const QList<Entry>& incoming)
{
    projectPath = path;
    projectName = name;
    const QByteArray variable = qgetenv("MORVELLAN_REDUCE_MOTION");
    // qgetenv gives the same empty bytes for an unset and an empty variable, and
    // reduceMotionChoice tells those apart, hence the separate test and the null pointer.
    const bool isSet = qEnvironmentVariableIsSet("MORVELLAN_REDUCE_MOTION");
    reduceMotion = reduceMotionChoice(isSet ? &variable : nullptr,
                                      isSet || !systemAnimations ? std::nullopt : systemAnimations(),
                                      uiprefs::current().animatePanels);

    cards.clear();
    QList<Entry> entries = incoming;
    // Incoming entries go in front of the listed versions, so they lie at the top of the stack.
    entries += listVersions ? listVersions() : versions::list(projectPath, {});
    const QDateTime now = QDateTime::currentDateTime();
    for (const Entry& entry : entries) {
        VersionCard card;
        card.entry = entry;
        card.heading = versionDateHeading(entry, now);
        cards.push_back(std::move(card));
    }
    // The first card without a label, or -1; the unsaved changes are counted against it.
    firstOwnVersion = -1;
    for (int i = 0; i < int(cards.size()); ++i)
        if (cards[i].entry.label.isEmpty()) {
            firstOwnVersion = i;
            break;
        }

    compareIndex = -1;
    compareChanges.clear();
    confirmOpen = false;
    confirmIndex = -1;
    flyIndex = -1;
    flyGoal = 0.0;
    fly = 0.0;
    opened = compare = confirm = nowHover = 0.0;
    fadeIn = 1.0;
    scroll = target = 0.0;
    wheelRemainder = 0.0;
    // Starts beyond the 0.14 s snapping delay, as if the last pixel scroll were long over.
    sincePixelScroll = 1.0;
    hover = compareHover = 0;
    railHoverY = -1.0;
    hearRequested = scrubbing = railDragging = false;
    afterClose = nullptr;
    // -1 means not counted yet; warmCaches fills it in once things are at rest.
    unsavedChanges = -1;
    finishing = false;
    stripCache = QPixmap();
    stripGeneration = -1;

    if (host) {
        // Has to happen before show(), or the picture would contain the overlay itself.
        livePicture = host->grab(host->rect());
        // Height over width, held between 0.4 and 0.75 so that extreme windows still give usable
        // cards; 1600 x 900 gives 0.5625.
        cardAspect = std::clamp(double(livePicture.height()) / std::max(1, livePicture.width()), 0.4, 0.75);
    }
    buildBackdrop();
    if (host)
        setGeometry(host->rect());
    relayout();
    // Only the first ten pictures are loaded before showing; tick() loads others as scrolling
    // nears them.
    for (int i = 0; i < std::min<int>(10, int(cards.size())); ++i)
        prepareCardPicture(i);

    raise();
    show();
    setFocus(Qt::OtherFocusReason);
    frameClock.restart();
    // Read after the restart so that the first step measures from now and not from an earlier
    // showing.
    lastStepMs = stepClockMs();
    sinceOpen = 0.0;
    animating = true;
    update();
}

void VersionsOverlay::buildBackdrop()
{
    if (livePicture.isNull()) {
        backdrop = QPixmap();
        return;
    }
    const QSize full = livePicture.size();
    // Shrinking to a twelfth and smoothly enlarging again gives a cheap blur.
    const QSize small(std::max(1, full.width() / 12), std::max(1, full.height() / 12));
    QPixmap blurred = livePicture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, the painter works in logical units, which the fill below relies on.
    blurred.setDevicePixelRatio(livePicture.devicePixelRatio());
    QPainter painter(&blurred);
    // The dark workspace colour covers 84%, leaving a faint trace of the blurred window.
    painter.setOpacity(0.84);
    painter.fillRect(QRectF(QPointF(0, 0), blurred.deviceIndependentSize()), role(PaletteRole::workspaceBg).darker(150));
    painter.end();
    backdrop = blurred;
}

void VersionsOverlay::prepareCardPicture(int index)
{
    if (index < 0 || index >= int(cards.size()))
        return;
    VersionCard& card = cards[index];
    if (card.pictureTried)
        return;
    // Marked before the attempt, so a missing or unreadable picture is not tried again at every
    // step.
    card.pictureTried = true;
    if (card.entry.picture.isEmpty())
        return;
    QPixmap source;
    if (!source.load(card.entry.picture) || source.isNull())
        return;
    QRect cut = source.rect();
    // Cuts the middle out of the picture to the cards' aspect. A 1000 x 800 picture at aspect 0.5
    // keeps its full width and 500 rows, starting at row 150.
    if (source.width() * cardAspect > source.height()) {
        const int w = int(std::round(source.height() / cardAspect));
        cut = QRect((source.width() - w) / 2, 0, w, source.height());
    } else {
        const int h = int(std::round(source.width() * cardAspect));
        cut = QRect(0, (source.height() - h) / 2, source.width(), h);
    }
    const double ratio = source.devicePixelRatio();
    QPixmap picture(cut.size());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    const QSizeF logical(cut.width() / ratio, cut.height() / ratio);
    // Seven pixels at card size, converted to the picture's own scale: a picture 1200 wide on a
    // card 400 wide needs 21.
    const double radius = logical.width() * 7.0 / (cardWidth > 1 ? cardWidth : 1.0);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    // The shape begins above the picture, so only the bottom corners come out round; the title
    // strip rounds the top ones.
    clip.addRoundedRect(QRectF(0, -radius - 1, logical.width(), logical.height() + radius + 1), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(QPointF(0, 0), logical), source, QRectF(cut));
    painter.end();
    card.picture = picture;
}

// Derives every position from the widget size and the card aspect. Call it after a size change or
// a new live picture.
void VersionsOverlay::relayout()
{
    const double W = width();
    const double H = height();
    const double r = cardAspect;
    railX = W - 26;
    const double a = W - 192;
    // The smaller of what width and height allow, but at least 240. For 1400 x 900 and aspect 0.6
    // the width allows (1208 - 172) / 1.46 = 710 and the height 828, so the card is 710 wide.
    cardWidth = std::max(240.0, std::min((a - 172) / 1.46, ((H - 186) / 1.36 - 28) / r));
    pictureHeight = cardWidth * r;
    nowWidth = 0.46 * cardWidth;
    nowPictureHeight = nowWidth * r;
    const double side = std::max(0.0, (a - (cardWidth + 172 + nowWidth)) / 2) + 40;
    stackCentreX = side + cardWidth / 2;
    arrowsX = side + cardWidth + 86;
    const double ch = pictureHeight + 28;
    // Leaves 0.36 of a card height above the front card for those peeking out behind it, and
    // centres the whole in any spare height.
    frontCentreY = 78 + 0.36 * ch + std::max(0.0, H - 186 - 1.36 * ch) / 2 + ch / 2;
    depthStep = 1.155 * ch;
    const double nowCentreX = side + cardWidth + 172 + nowWidth / 2;
    nowHeaderRect = QRectF(nowCentreX - nowWidth / 2, frontCentreY - (nowPictureHeight + 24) / 2, nowWidth, 24);
    nowPictureRect = QRectF(nowHeaderRect.left(), nowHeaderRect.bottom(), nowWidth, nowPictureHeight);
    railTop = 98;
    railBottom = nowPictureRect.center().y();
    // Outdates the strips and scaled pictures of all cards at once; each card drops its own when
    // next asked.
    ++layoutGeneration;

    auto scaledTo = [this](const QRectF& rect) {
        if (livePicture.isNull())
            return QPixmap();
        const double ratio = devicePixelRatioF();
        QPixmap p = livePicture.scaled(QSize(int(std::round(rect.width() * ratio)), int(std::round(rect.height() * ratio))),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.setDevicePixelRatio(ratio);
        return p;
    };
    // Scaled once per layout, so painting can draw it without resampling.
    nowPicture = scaledTo(nowPictureRect);
    comparePicture = scaledTo(comparePictureRect(1));
}

// Geometry for a depth x, where 0 is the front, positive lies behind and negative is leaving
// towards the viewer. Depth 1 has scale 0.87 and dim 0.084, depth 6.5 is half transparent, and
// from depth 8 or at -1 a card is invisible.
CardGeometry VersionsOverlay::slotGeometry(double x) const
{
    const double ch = pictureHeight + 28;
    CardGeometry g;
    double centreY = frontCentreY;
    if (x >= 0) {
        g.scale = 1 / (0.15 * x + 1);
        g.dim = std::min(1.0, x / 5) * 0.42;
        g.opacity = x <= 5 ? 1.0 : std::max(0.0, 1 - (x - 5) / 3);
        centreY = frontCentreY - (1 - g.scale) * depthStep;
    } else {
        const double t = std::min(1.0, -x);
        g.scale = 1 + 0.55 * t;
        g.opacity = 1 - t;
        g.dim = 0;
        centreY = frontCentreY + 0.22 * t * ch;
    }
    const double w = g.scale * cardWidth;
    const double h = g.scale * ch;
    g.rect = QRectF(stackCentreX - w / 2, centreY - h / 2, w, h);
    g.strip = QRectF(g.rect.left(), g.rect.top(), w, g.scale * 28);
    g.picture = QRectF(g.rect.left(), g.strip.bottom(), w, g.scale * pictureHeight);
    return g;
}

CardGeometry VersionsOverlay::cardGeometry(int index) const
{
    // With reduced motion the cards stand at their goal at once and fadeIn softens the jump.
    const double depth = index - (reduceMotion ? target : scroll);
    CardGeometry g = slotGeometry(depth);
    if (opened < 1) {
        if (reduceMotion) {
            g.opacity *= easeOut(opened);
        } else {
            // Cards enter one after another: the front one starts 0.1 s after opening and each
            // deeper one 35 ms later, so depth 3 starts at 0.205 s.
            const double u = std::clamp((sinceOpen - 0.1 - std::max(depth, 0.0) * 0.035) / 0.32, 0.0, 1.0);
            g.opacity *= easeOut(u);
            // Cards rise into place from 34 pixels below.
            const double down = (1 - easeOut(u)) * 34;
            g.rect.translate(0, down);
            g.strip.translate(0, down);
            g.picture.translate(0, down);
        }
    }
    if (reduceMotion)
        g.opacity *= fadeIn;
    return g;
}

// Builds the live card's place in stages, each starting from the result of the one before: hover
// growth, the move to the compare view, the shrinking from full size on opening, and the flight
// back.
QRectF VersionsOverlay::nowCardRect(double openEase, double compareEase, double flyEase) const
{
    QRectF r = nowPictureRect;
    if (nowHover > 0 && !reduceMotion) {
        const double s = 1 + 0.025 * nowHover;
        const QPointF c = r.center();
        r = QRectF(c.x() - r.width() * s / 2, c.y() - r.height() * s / 2, r.width() * s, r.height() * s);
        r.translate(0, -6 * nowHover);
    }
    r = lerpRect(r, comparePictureRect(1), compareEase);
    if (reduceMotion)
        return r;
    r = lerpRect(QRectF(rect()), r, openEase);
    // -2 stands for the live card. Its flight starts from the stored rectangle, so later changes
    // of hover or compare cannot make it jump.
    if (flyIndex == -2)
        r = lerpRect(flyStart, QRectF(rect()), flyEase);
    return r;
}

QRectF VersionsOverlay::comparePictureRect(int side) const
{
    const double W = width();
    const double H = height();
    const double w = std::max(220.0, std::min((W - 132) / 2, (H - 496) / cardAspect));
    // Side 0 is on the left and 1 on the right, 22 pixels either side of the middle.
    const double offset = (w / 2 + 22) * (side == 0 ? -1 : 1);
    return QRectF(W / 2 + offset - w / 2, 96, w, w * cardAspect);
}

QRectF VersionsOverlay::bottomButtonRect(int i) const
{
    const double W = width();
    const double w = std::min(300.0, (W - 120) / 2);
    // Two buttons 14 pixels apart around the middle, sitting 14 pixels higher in the compare view.
    // At a width of 1400 they start at 393 and 707.
    return QRectF(W / 2 - w - 7 + (w + 14) * i, compareIndex >= 0 ? height() - 84 : height() - 70, w, 36);
}

QRectF VersionsOverlay::confirmBoxRect() const
{
    const double w = std::min(460.0, width() - 80.0);
    return QRectF((width() - w) / 2, (height() - 176) / 2.0, w, 176);
}

QRectF VersionsOverlay::confirmButtonRect(int i) const
{
    const QRectF box = confirmBoxRect();
    // The 60 pixels are two margins of 24 and a gap of 12; a box of 460 gives buttons of 200.
    const double b = (box.width() - 60) / 2;
    return QRectF(box.left() + 24 + (b + 12) * i, box.bottom() - 54, b, 34);
}

QRectF VersionsOverlay::linkRect(int link) const
{
    return QRectF(width() / 2.0 - 198 + 206 * link, height() - 38, 190, 18);
}

double VersionsOverlay::railStep() const
{
    // With fewer than two cards there is no distance to divide up.
    if (cards.size() < 2)
        return 0.0;
    // Ticks are 16 pixels apart until they no longer fit, then they move closer together.
    return std::min(16.0, (railBottom - 30 - railTop) / double(cards.size() - 1));
}

int VersionsOverlay::railIndexAt(double y) const
{
    if (cards.size() < 2)
        return 0;
    const double step = railStep();
    // The inverse of railTickY: index 0 sits at the bottom and older cards further up. The lower
    // bound on the step avoids dividing by zero.
    const int i = int(std::round((railBottom - 30 - y) / std::max(step, 0.0001)));
    return std::clamp(i, 0, int(cards.size()) - 1);
}

double VersionsOverlay::railTickY(int i) const
{
    return std::round(railBottom - 30 - railStep() * i);
}

QPixmap VersionsOverlay::scaledPicture(int index, int depth)
{
    VersionCard& card = cards[index];
    if (card.picture.isNull())
        return {};
    if (card.scaledGeneration != layoutGeneration) {
        card.scaled.clear();
        card.scaledGeneration = layoutGeneration;
    }
    depth = std::max(depth, 0);
    const double s = 1 / (0.15 * depth + 1);
    const double ratio = devicePixelRatioF();
    const QSize size(int(std::round(s * cardWidth * ratio)), int(std::round(s * pictureHeight * ratio)));
    // A picture hardly larger than needed is used as it is and not stored. warmCaches tests the
    // same 0.92.
    if (size.width() >= 0.92 * card.picture.width())
        return card.picture;
    auto found = card.scaled.find(depth);
    if (found != card.scaled.end())
        return found->second;
    QPixmap scaled = card.picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    card.scaled[depth] = scaled;
    return scaled;
}

// Strips are cached by depth and layout only; a change of font or summary does not show until the
// card's strips are cleared.
QPixmap VersionsOverlay::titleStrip(int index, int depth, const QFont& font)
{
    VersionCard& card = cards[index];
    if (card.stripGeneration != layoutGeneration) {
        card.strips.clear();
        card.stripGeneration = layoutGeneration;
    }
    auto found = card.strips.find(depth);
    if (found != card.strips.end())
        return found->second;
    const double s = 1 / (0.15 * depth + 1);
    const double ratio = devicePixelRatioF();
    const QSizeF logical(cardWidth * s, 28 * s);
    QPixmap strip(QSize(std::max(1, int(std::round(logical.width() * ratio))),
                        std::max(1, int(std::round(logical.height() * ratio)))));
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double radius = 7 * s;
    QPainterPath shape;
    // Reaches below the strip, where the clip cuts it off, so only the top corners are round and
    // no line separates strip and picture.
    shape.addRoundedRect(QRectF(0.5, 0.5, logical.width() - 1, logical.height() + radius + 1), radius, radius);
    p.setClipRect(QRectF(QPointF(0, 0), logical));
    p.fillPath(shape, role(PaletteRole::panelBgAlt).darker(108));
    p.setPen(QPen(withAlpha(role(PaletteRole::textMuted), depth == 0 ? 0.4 : 0.24), 1));
    p.drawPath(shape);

    QFont heading = font;
    heading.setPixelSize(int(std::round(std::max(7.0, 12 * s))));
    QFont second = heading;
    second.setWeight(QFont::Normal);
    const double margin = 10 * s;
    const QRectF area(margin, 0, logical.width() - 2 * margin, logical.height());
    p.setFont(heading);
    const QFontMetricsF fm(heading);
    const QString title = fm.elidedText(card.heading, Qt::ElideRight, area.width());
    p.setPen(depth == 0 ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, title);

    QString secondText;
    // A named version shows its name as heading, so its age is given here instead.
    if (!card.entry.name.isEmpty() && card.entry.label.isEmpty())
        secondText = uikit::relativeTimeText(card.entry.time);
    if (!card.summary.isEmpty())
        secondText = secondText.isEmpty() ? card.summary : secondText + QStringLiteral(" · ") + card.summary;
    const double used = fm.horizontalAdvance(title) + 8 * s;
    // The second text appears only if more than 40 pixels are left beside the title.
    if (!secondText.isEmpty() && area.width() - used > 40) {
        p.setFont(second);
        const QRectF rest(area.left() + used, 0, area.width() - used, logical.height());
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(second).elidedText(QStringLiteral("·  ") + secondText, Qt::ElideRight, rest.width()));
    }
    p.end();
    card.strips[depth] = strip;
    return strip;
}

QString VersionsOverlay::summaryText(int index) const
{
    const VersionCard& card = cards[index];
    QStringList lines;
    if (card.entry.label.isEmpty()) {
        int older = -1;
        // Older versions have higher indices. Labelled cards are skipped, so an own version is
        // compared only with the own version before it.
        for (int i = index + 1; i < int(cards.size()); ++i)
            if (cards[i].entry.label.isEmpty()) {
                older = i;
                break;
            }
        if (older < 0)
            return QStringLiteral("The oldest version kept");
        if (!changesBetween)
            return {};
        lines = changesBetween(cards[older].entry, card.entry);
        if (lines.isEmpty())
            return QStringLiteral("Saved again, nothing changed");
    } else {
        if (changesSince)
            lines = changesSince(card.entry);
        if (lines.isEmpty())
            return QStringLiteral("The same as yours");
    }
    // Shows two changes and counts the rest: five lines become the first two followed by "(+3)".
    QString text = lines[0];
    if (lines.size() >= 2)
        text += QStringLiteral(", ") + lines[1];
    if (lines.size() >= 3)
        text += QStringLiteral(" (+%1)").arg(lines.size() - 2);
    return text;
}

// Covers what moves while scrolling: the stack from the leaving slot to the invisible ones, the
// arrows, the rail and the bottom buttons. tick() repaints only this area then, so anything new
// that follows the scroll has to lie inside it or stale pixels remain.
QRegion VersionsOverlay::stackDirtyRegion() const
{
    QRectF stack = slotGeometry(-1).rect.united(slotGeometry(9).rect).united(slotGeometry(0).rect);
    stack.adjust(-16, -16, 16, 24);
    QRegion region(stack.toAlignedRect());
    const double olderTop = frontCentreY - 66;
    const double newerBottom = frontCentreY + 30 + 36;
    region += QRectF(arrowsX - 84, olderTop - 8, 168, newerBottom + 8 - (olderTop - 8)).toAlignedRect();
    region += QRectF(railX - 300, 0, width() - (railX - 300), height()).toAlignedRect();
    region += bottomButtonRect(0).united(bottomButtonRect(1)).adjusted(-4, -4, 4, 4).toAlignedRect();
    return region;
}

QPointF VersionsOverlay::frontPictureCentre() const
{
    if (cards.empty())
        return {};
    const int front = std::clamp(int(std::round(target)), 0, int(cards.size()) - 1);
    return cardGeometry(front).picture.center();
}

QPointF VersionsOverlay::primaryButtonCentre() const
{
    return bottomButtonRect(1).center();
}

int VersionsOverlay::ownVersionCount() const
{
    return int(std::count_if(cards.begin(), cards.end(), [](const VersionCard& c) { return c.entry.label.isEmpty(); }));
}

int VersionsOverlay::cardInQuestion() const
{
    // The compared card takes precedence over the one the stack is heading for.
    if (compareIndex >= 0)
        return compareIndex;
    if (cards.empty())
        return -1;
    return std::clamp(int(std::round(target)), 0, int(cards.size()) - 1);
}

void VersionsOverlay::setTarget(double index, bool snap)
{
    if (cards.empty())
        return;
    // An unsnapped target may lie between two cards; tick() rounds it once pixel scrolling has
    // paused for 0.14 s.
    if (snap)
        index = std::round(index);
    target = std::clamp(index, 0.0, double(cards.size() - 1));
    // The stack jumps straight to the card and fades in again instead of gliding.
    if (reduceMotion) {
        scroll = std::round(target);
        fadeIn = 0.0;
    }
    animating = true;
    update();
}

void VersionsOverlay::tick()
{
    if (!isVisible() || !animating || finishing)
        return;
    const qint64 now = stepClockMs();
    // Limits a step to between 1 and 50 ms, so after a two-second stall the animations continue
    // from where they were and do not leap to their ends.
    const double dt = std::clamp((now - lastStepMs) / 1000.0, 0.001, 0.05);
    lastStepMs = now;
    sinceOpen += dt;

    // Each result gets its own variable because joining the calls with || would skip the later
    // ones and freeze their animations.
    const bool openChanged = approach(opened, 1.0, dt, reduceMotion ? 0.2 : 0.42);
    const bool compareChanged = approach(compare, compareIndex >= 0 ? 1.0 : 0.0, dt, reduceMotion ? 0.18 : 0.3);
    const bool confirmChanged = approach(confirm, confirmOpen ? 1.0 : 0.0, dt, 0.14);
    const bool hoverChanged = approach(nowHover, hover == 1 && compareIndex < 0 ? 1.0 : 0.0, dt, 0.12);
    const bool fadeChanged = approach(fadeIn, 1.0, dt, 0.16);
    const bool flyChanged = approach(fly, flyGoal, dt, reduceMotion ? 0.22 : 0.38);
    bool scrollChanged = false;
    if (std::abs(target - scroll) > 0.0015) {
        // Covers a fixed share of the remaining way per unit of time, whatever the frame rate:
        // 0.05 s closes about 49% of the gap. The last 0.0015 is jumped, since this curve never
        // quite arrives.
        scroll += (1 - std::exp(-dt / 0.075)) * (target - scroll);
        scrollChanged = true;
    } else if (scroll != target) {
        scroll = target;
        scrollChanged = true;
    }
    sincePixelScroll += dt;
    bool snapped = false;
    if (sincePixelScroll > 0.14 && target != std::round(target)) {
        target = std::round(target);
        snapped = true;
    }
    const int count = int(cards.size());
    for (int i = std::max(0, int(std::floor(scroll)) - 1); i < std::min(count, int(scroll) + 10); ++i)
        if (!cards[i].pictureTried)
            prepareCardPicture(i);

    const bool changedAny = openChanged || compareChanged || confirmChanged || hoverChanged || fadeChanged
        || flyChanged || scrollChanged || snapped;
    bool cacheWork = false;
    // Caches are filled only when everything is at rest, so they do not make an animation stutter.
    // Once warmCaches has nothing left, animating turns false and the steps stop until something
    // sets it again.
    if (!changedAny && sinceOpen >= 0.7 && isVisible() && flyGoal == 0) {
        cacheWork = warmCaches();
        animating = cacheWork;
    } else {
        // The cards' entrance runs on sinceOpen, so the steps go on until it is through.
        animating = changedAny || sinceOpen < 0.7;
    }

    // These animations touch the whole overlay; the others get by with the parts they change.
    if (openChanged || confirmChanged || sinceOpen < 0.7 || compareChanged || flyChanged || compareIndex >= 0) {
        update();
    } else {
        if (scrollChanged || fadeChanged || cacheWork || snapped)
            update(stackDirtyRegion());
        if (hoverChanged)
            update(nowHeaderRect.united(nowPictureRect).adjusted(-24, -24, 24, 40).toAlignedRect());
    }

    // Stays last, because finishing may clear the cards that the code above reads.
    if (flyGoal == 1 && fly >= 1)
        finishFly();
    else if (flyGoal == 0 && fly == 0 && flyIndex != -1)
        flyIndex = -1;
}

// Does at most one piece of work per call and returns true if it did, so the caller comes back for
// the next. False means that all is prepared and outdated entries have been dropped.
bool VersionsOverlay::warmCaches()
{
    if (unsavedChanges < 0) {
        // Set to 0 first, so the count is settled even without an own version or a callback.
        unsavedChanges = 0;
        if (firstOwnVersion >= 0 && changesSince)
            unsavedChanges = int(changesSince(cards[firstOwnVersion].entry).size());
        return true;
    }
    const int count = int(cards.size());
    const int front = int(std::round(target));
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    for (int i = std::max(0, front); i < std::min(count, front + 10); ++i) {
        VersionCard& card = cards[i];
        if (!card.pictureTried) {
            prepareCardPicture(i);
            return true;
        }
        if (!card.summaryDone) {
            card.summary = summaryText(i);
            // Strips drawn earlier lack the summary and have to be made again.
            card.strips.clear();
            card.summaryDone = true;
            return true;
        }
        const int d = i - front;
        // The card's present depth first, then the depths it would have after scrolling one card
        // either way.
        const int depths[3] = { d, d - 1, d + 1 };
        for (int depth : depths) {
            // Cards are fully transparent from depth 8 on, so nothing deeper is worth preparing.
            if (depth < 0 || depth > 8)
                continue;
            if (card.stripGeneration != layoutGeneration || !card.strips.count(depth)) {
                titleStrip(i, depth, font);
                return true;
            }
        }
        for (int depth : depths) {
            if (depth < 0 || depth > 8 || card.picture.isNull())
                continue;
            if (card.scaledGeneration == layoutGeneration && card.scaled.count(depth))
                continue;
            const double targetWidth = std::round(1 / (0.15 * depth + 1) * cardWidth * devicePixelRatioF());
            // Must agree with the limit in scaledPicture. If this asked for a picture that
            // scaledPicture returns without storing, the work would never end and the steps would
            // never stop.
            if (card.picture.width() > targetWidth / 0.92) {
                scaledPicture(i, depth);
                return true;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        VersionCard& card = cards[i];
        const int d = i - front;
        // Keeps just the depths prepared above, the present one and its neighbours; dropping more
        // would start the work over again.
        for (auto it = card.scaled.begin(); it != card.scaled.end();)
            it = std::abs(it->first - d) >= 2 ? card.scaled.erase(it) : std::next(it);
        for (auto it = card.strips.begin(); it != card.strips.end();)
            it = std::abs(it->first - d) >= 2 ? card.strips.erase(it) : std::next(it);
    }
    return false;
}

void VersionsOverlay::flyTo(int index)
{
    if (!isVisible())
        return;
    // A repeated request for the flight already under way does not restart it.
    if (flyGoal == 1 && flyIndex == index)
        return;
    const double compareEase = reduceMotion ? (compare > 0.5 ? 1.0 : 0.0) : easeInOutCubic(compare);
    QRectF start;
    if (index == -2) {
        if (engine)
            engine->stopAll();
        const int savedFly = flyIndex;
        // Hides a running flight from nowCardRect for a moment, so that it returns the resting
        // place and not a point along the old flight.
        flyIndex = -1;
        start = nowCardRect(reduceMotion ? 1.0 : easeOut(opened), compareEase, 0.0);
        flyIndex = savedFly;
    } else if (index >= 0 && index < int(cards.size())) {
        start = cardGeometry(index).picture;
        // While comparing, the card's picture sits on the left of the compare view, so the flight
        // leaves from there.
        if (index == compareIndex)
            start = lerpRect(start, comparePictureRect(0), compareEase);
    } else {
        return;
    }
    flyIndex = index;
    flyStart = start;
    fly = 0.0;
    flyGoal = 1.0;
    hover = 0;
    animating = true;
    update();
}

// Ends a flight. The live card's flight just closes the overlay and then runs the stored
// follow-up; a version's flight closes it and restores that version.
void VersionsOverlay::finishFly()
{
    if (finishing)
        return;
    // Taken out before closing, so a follow-up that opens the overlay again cannot have its own
    // afterClose overwritten.
    std::function<void()> then = std::move(afterClose);
    afterClose = nullptr;
    if (engine)
        engine->stopAll();
    if (flyIndex < 0 || flyIndex >= int(cards.size())) {
        dismiss();
        if (then)
            then();
        return;
    }
    animating = false;
    finishing = true;
    // A copy, because dismiss() clears the cards before the restore uses the entry.
    const Entry entry = cards[flyIndex].entry;
    // Runs from the event loop, after tick() has returned. finishing blocks further steps until
    // then, and with this as context the call is dropped if the overlay is destroyed first.
    QTimer::singleShot(0, this, [this, entry] { onDeferredRestore(entry); });
}

void VersionsOverlay::onDeferredRestore(const Entry& entry)
{
    // The overlay is gone before the project is replaced beneath it.
    dismiss();
    if (restoreVersion)
        restoreVersion(entry);
}

void VersionsOverlay::dismiss()
{
    hide();
    flyIndex = -1;
    fly = flyGoal = 0.0;
    confirmOpen = false;
    confirm = 0.0;
    finishing = false;
    compareIndex = -1;
    // The full-size pictures and the cards are released now and not held until the next opening,
    // which builds them afresh.
    livePicture = backdrop = nowPicture = comparePicture = QPixmap();
    cards.clear();
}

void VersionsOverlay::openCompare(int index)
{
    if (index < 0 || index >= int(cards.size()))
        return;
    compareIndex = index;
    hover = 0;
    hearRequested = false;
    // Sets both values, so the stack is already at rest behind the compare view.
    scroll = target = index;
    compareChanges = changesSince ? changesSince(cards[index].entry) : QStringList();
    if (hearDifference)
        hearDifference(cards[index].entry);
    animating = true;
    update();
}

void VersionsOverlay::closeCompare()
{
    if (compareIndex < 0)
        return;
    // Only the index is cleared; tick() then runs the compare animation back to 0.
    compareIndex = -1;
    hover = compareHover = 0;
    hearRequested = false;
    if (engine)
        engine->stopAll();
    animating = true;
    update();
}

void VersionsOverlay::acceptConfirm()
{
    confirmOpen = false;
    // The index may be -1 or outlast the cards, so it is checked before the flight begins.
    if (confirmIndex >= 0 && confirmIndex < int(cards.size())) {
        if (engine)
            engine->stopAll();
        flyTo(confirmIndex);
    }
}

bool VersionsOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host && event->type() == QEvent::Resize && isVisible()) {
        // The size comes first because relayout reads it. The host is not grabbed again: the
        // picture from opening is rescaled, as a new one would show the overlay. While hidden
        // nothing is done, since open() sets all of this up.
        setGeometry(host->rect());
        buildBackdrop();
        relayout();
        animating = true;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace projectversions
