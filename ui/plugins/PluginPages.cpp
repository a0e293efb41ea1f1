/*
 * Draws what a plug-in tab shows while there is no editor to see, and hides a new native editor
 * until it has something to show. The no-editor and crash pages measure their wrapped text with
 * the fonts they paint with and place buttons from the resulting boxes, so measuring and painting
 * have to change together. The cover is a small state machine driven by tick(): wait for a mapped
 * child window, probe its pixels over X11, then fade and delete itself. The overlay fades by time
 * alone. Animations derive from elapsed time, so a late frame skips ahead instead of slowing the
 * fade.
 */
#include "ui/plugins/PluginPages.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWindow>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Looks the colour up at each call instead of keeping it, so every paint uses the palette in force
// at that moment.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// The ${...} names are not style sheet syntax; this text has to go through applyThemeTemplate()
// and must not be given to setStyleSheet() as it stands.
const char* kPrimaryButton = "QPushButton { background: ${accent}; color: ${textOnAccent}; border: none; "
                             "border-radius: 3px; padding: 6px 14px; font-size: 12px; }"
                             "QPushButton:hover { background: ${accentBright}; }";
const char* kSecondaryButton = "QPushButton { background: transparent; color: ${textStandard}; border: 1px solid "
                               "${border}; border-radius: 3px; padding: 6px 14px; font-size: 12px; }"
                               "QPushButton:hover { border-color: ${textSecondary}; color: ${textBright}; }";

// The result still holds ${...} names, so it is a template for applyThemeTemplate() like the two
// constants above.
QString actionButtonSheet()
{
    const QString extra = QStringLiteral("padding: 6px 16px; font-size: 12px;");
    const QString kitSheet = kit::action(QStringLiteral("QPushButton"), extra, QString());
    const QString plain = QStringLiteral(
        "QPushButton { background: ${surfaceRaised}; color: ${textStandard}; border: 1px solid ${border}; "
        "border-radius: ${radius.control|5px}; padding: 6px 16px; font-size: 12px; }QPushButton:hover { "
        "border-color: ${accent}; color: ${textActive}; }QPushButton:pressed { background: ${buttonPressed}; }");
    return controlsKitSwitch(kitSheet, plain);
}

// A font sized in pixels reports a point size of -1 and keeps its size here; only the weight can
// then change. A weight of 0 or less keeps the base weight.
QFont grown(const QFont& base, double points, int weight = -1)
{
    QFont f = base;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() + points);
    if (weight > 0)
        f.setWeight(QFont::Weight(weight));
    return f;
}

// Height the text takes when wrapped to the width; the 10000 only leaves room to grow downwards.
// The painting code must use the same font, width and word wrap, or the text will not fit its box.
int wrappedHeight(const QFont& font, int width, const QString& text, int flags)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), flags | Qt::TextWordWrap, text).height();
}

QString shownName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("This plug-in") : name;
}

} // namespace

namespace pluginui {

// Eases with zero slope at both ends: 0.25 gives 0.15625, 0.5 gives 0.5. It does not clamp, and
// outside 0 to 1 the curve turns back, so callers limit x first.
double smoothstep(double x)
{
    return x * x * (3.0 - 2.0 * x);
}

QString loadingMessage(const QString& name, std::int64_t expectedWait, std::int64_t remaining)
{
    if (expectedWait < 1) {
        if (name.isEmpty())
            return QStringLiteral("Plugin is loading, its GUI will appear momentarily.");
        return QStringLiteral("%1 is loading, its GUI will appear momentarily.").arg(name);
    }
    // Rounds up to whole seconds: 1500 gives (1500 + 999) / 1000 = 2 and 2001 gives 3. Since
    // shorter waits take the other message, the number is at least 2 and the plural always fits.
    if (remaining >= 1500) {
        const QString left = QStringLiteral("%1 seconds").arg((remaining + 999) / 1000);
        // Both values go into one arg() call, so a plug-in name that itself contains %2 is not
        // filled in a second time.
        return QStringLiteral("Morvellan was getting %1 ready in the background.\nAbout %2 left. You can keep working.")
            .arg(shownName(name), left);
    }
    return QStringLiteral("Morvellan was getting %1 ready in the background. Almost there.").arg(shownName(name));
}

bool picturePainted(const std::uint8_t* pixels, int width, int height, int stride)
{
    // The lower limit of 8 pixels also turns away zero and negative sizes before any offset is
    // computed.
    if (!pixels || width <= 7 || height <= 7)
        return false;
    for (int i = 0; i < 12; ++i) {
        // Samples lie in the middle of 12 equal bands: a height of 240 gives rows 10, 30, up to
        // 230. The largest factor is 23/24, so the row stays below the height. The 64-bit product
        // keeps large sizes from overflowing.
        const int y = int(std::int64_t(2 * i + 1) * height / 24);
        for (int k = 0; k < 12; ++k) {
            const int x = int(std::int64_t(2 * k + 1) * width / 24);
            const std::uint8_t* p = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4;
            // The fourth byte is left out, so an opaque black picture does not count as painted.
            if (p[0] > 10 || p[1] > 10 || p[2] > 10)
                return true;
        }
    }
    return false;
}

bool compositeAvailable()
{
    // -1 means not asked yet. A failed query is remembered as 0 too, so the first call has to come
    // after the application object has its X11 connection.
    static int known = -1;
    if (known < 0) {
        known = 0;
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
            xcb_composite_query_version_reply_t* reply = xcb_composite_query_version_reply(
                c, xcb_composite_query_version(c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION), nullptr);
            if (reply) {
                known = reply->major_version > 0 || reply->minor_version >= 2 ? 1 : 0; // pixmaps need 0.2
                // xcb replies are allocated with malloc and belong to the caller, hence free() and
                // not delete.
                std::free(reply);
            }
        }
    }
    return known == 1;
}

void redirectNativeWindow(std::uint32_t window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window || !compositeAvailable())
        return;
    // Automatic mode lets the server go on drawing the window on screen while it also keeps the
    // contents in an off-screen pixmap, which probePainted() can read even under the cover.
    xcb_composite_redirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // xcb only queues requests; without the flush the redirection might not reach the server until
    // some later call.
    xcb_flush(c);
}

} // namespace pluginui

// ---- loading page -------------------------------------------------------------------------------

PluginLoadingPage::PluginLoadingPage(QWidget* parent, const QString& pageName)
    : QWidget(parent), name(pageName)
{
    setAttribute(Qt::WA_StyledBackground, false);
    // Promises Qt that paintEvent() fills the whole rectangle, so Qt does not erase it first. The
    // full fillRect() there must stay.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMinimumSize(360, 180);
    m_clock.start();
    // The callback holds a plain this pointer, which is why the destructor has to unregister it.
    m_listener = registerChangeListener(this, [this] {
        if (isVisible())
            update();
    });
}

PluginLoadingPage::~PluginLoadingPage()
{
    unregisterChangeListener(m_listener);
}

std::int64_t PluginLoadingPage::elapsed() const
{
    if (clockOverride >= 0)
        return clockOverride;
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

QString PluginLoadingPage::message() const
{
    // waitStart is a moment on this page's own clock, not a wall time. With waitStart 1000,
    // expectedWait 5000 and 2200 ms elapsed, 3800 ms remain and the text says 4 seconds. An
    // overdue wait goes negative and reads as almost there.
    return pluginui::loadingMessage(name, expectedWait, waitStart + expectedWait - elapsed());
}

// Works out the whole picture from elapsed() and starts no timer, so the animation moves on only
// when something asks for another paint.
void PluginLoadingPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), role(PaletteRole::panelBg));
    const double t = double(elapsed());
    // The text fades in over the first 220 ms; below an opacity of 0.004 drawing it would not be
    // visible, so it is skipped.
    const double a = pluginui::smoothstep(std::clamp(t / 220.0, 0.0, 1.0));
    if (a > 0.004) {
        p.setFont(grown(font(), 1));
        p.setOpacity(a);
        p.setPen(role(PaletteRole::textStandard));
        p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, message());
        p.setOpacity(1.0);
    }
    // The ring stays away for 500 ms, so short loads never show it, then fades in over 5 seconds:
    // at 3000 ms x is 0.5 and so is the opacity.
    const double s = pluginui::smoothstep(std::clamp((t - 500.0) / 5000.0, 0.0, 1.0));
    if (s > 0.004) {
        const QPointF centre = QRectF(rect()).center() + QPointF(0, 52);
        const QRectF ring(centre.x() - 13, centre.y() - 13, 26, 26);
        p.setOpacity(s);
        p.setBrush(Qt::NoBrush);
        QColor c = role(PaletteRole::accent);
        c.setAlpha(46);
        QPen pen(c, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
        p.setPen(pen);
        p.drawEllipse(ring);
        c.setAlpha(255);
        pen.setColor(c);
        p.setPen(pen);
        // 0.36 degrees per millisecond is one turn a second. Qt counts angles anticlockwise from
        // three o'clock in sixteenths of a degree, so the negative start turns the arc clockwise:
        // 250 ms gives -90 degrees, six o'clock.
        const double start = -std::fmod(t * 0.36, 360.0);
        p.drawArc(ring, int(start * 16), 100 * 16);
        p.setOpacity(1.0);
    }
}

// ---- no-editor page -----------------------------------------------------------------------------

PluginNoEditorPage::PluginNoEditorPage(QWidget* parent, const QString& pageName, Reason why, AutomateCallback automate)
    : QWidget(parent), name(pageName), reason(why), m_automate(std::move(automate))
{
    setAttribute(Qt::WA_StyledBackground, false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMinimumSize(360, 200);
    // The button exists only for a loaded plug-in without a window and with a callback to run.
    // bodyText() tests m_button, so this must come before layoutButton() measures the text.
    if (reason == NoWindow && m_automate) {
        m_button = new QPushButton(QStringLiteral("Automate a Setting..."), this);
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setToolTip(QStringLiteral("Pick one of this plug-in's settings to change over time on the timeline"));
        applyThemeTemplate(m_button, actionButtonSheet());
        connect(m_button, &QPushButton::clicked, this, [this] {
            // Passes the global point 2 pixels below the button's lower left corner, so that
            // something like a menu can open there.
            if (m_automate)
                m_automate(this, m_button->mapToGlobal(QPoint(0, m_button->height() + 2)));
        });
    }
    layoutButton();
}

QString PluginNoEditorPage::titleText() const
{
    if (reason == NotStarted)
        return QStringLiteral("%1 did not finish starting").arg(shownName(name));
    return QStringLiteral("%1 has no window of its own").arg(shownName(name));
}

QString PluginNoEditorPage::bodyText() const
{
    if (reason == NotStarted)
        return QStringLiteral("Its window can't be shown. Close this tab and open the plug-in again to try once more.");
    QString body = QStringLiteral("It is loaded and works as usual; it just doesn't come with any controls to show here.");
    if (m_button)
        body += QStringLiteral(" You can still change its settings with automation.");
    return body;
}

// Centres title, body and button as one block and stores the two text boxes as dynamic properties,
// from which paintEvent() draws.
void PluginNoEditorPage::layoutButton()
{
    // Same column rules as the painting; only the button's place is kept.
    int w = std::min(width() - 48, 460);
    if (w <= 120)
        w = 120;
    const int x = (width() - w) / 2;
    const int flags = Qt::AlignHCenter | Qt::AlignTop;
    const int ht = wrappedHeight(grown(font(), 4, 500), w, titleText(), flags);
    const int hb = wrappedHeight(grown(font(), 1), w, bodyText(), flags);
    const QSize b = m_button ? m_button->sizeHint() : QSize();
    // The spaces of the block: 10 between title and body, and with a button another 20 plus its
    // height. They must match the offsets used below.
    const int gaps = m_button ? b.height() + 30 : 10;
    int y = (height() - gaps - hb - ht) / 2;
    if (y <= 12)
        y = 12;
    const QRect title(x, y, w, ht);
    const QRect body(x, title.top() + ht + 10, w, hb);
    // QRect::bottom() is top + height - 1, so adding 21 leaves a gap of 20 pixels.
    if (m_button)
        m_button->setGeometry((width() - b.width()) / 2, body.bottom() + 21, b.width(), b.height());
    setProperty("titleBox", title);
    setProperty("bodyBox", body);
}

void PluginNoEditorPage::resizeEvent(QResizeEvent*)
{
    layoutButton();
}

void PluginNoEditorPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        layoutButton();
    QWidget::changeEvent(event);
}

void PluginNoEditorPage::paintEvent(QPaintEvent*)
{
    // name and reason are public and can change without any event, so the boxes are measured again
    // before each paint. An unchanged button geometry costs nothing and causes no new paint.
    layoutButton();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), role(PaletteRole::panelBg));
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    p.setFont(grown(font(), 4, 500));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(property("titleBox").toRect(), flags, titleText());
    p.setFont(grown(font(), 1));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(property("bodyBox").toRect(), flags, bodyText());
}

// ---- crash page ---------------------------------------------------------------------------------

PluginCrashedPage::PluginCrashedPage(QWidget* parent, const QString& pageName, const QString& detailLine,
                                     bool offerSeparateProcess, std::function<void()> separateProcess,
                                     std::function<void()> close)
    : QWidget(parent), name(pageName), detail(detailLine), offer(offerSeparateProcess)
{
    setAttribute(Qt::WA_StyledBackground, false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMinimumSize(380, 240);
    if (offer) {
        m_separate = new QPushButton(QStringLiteral("Load in a Separate Process"), this);
        applyThemeTemplate(m_separate, QString::fromLatin1(kPrimaryButton));
        m_separate->setCursor(Qt::PointingHandCursor);
        m_separate->setFocusPolicy(Qt::NoFocus);
        // The callbacks are copied into the lambdas, so they live as long as the buttons; an empty
        // one makes the click do nothing.
        connect(m_separate, &QPushButton::clicked, this, [separateProcess] {
            if (separateProcess)
                separateProcess();
        });
    }
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setToolTip(QStringLiteral("Close this tab. The plug-in was not added to your project."));
    // Close becomes the primary button when it is the only one.
    applyThemeTemplate(m_close, QString::fromLatin1(offer ? kSecondaryButton : kPrimaryButton));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QPushButton::clicked, this, [close] {
        if (close)
            close();
    });
    placeButtons();
}

QString PluginCrashedPage::titleText() const
{
    return QStringLiteral("%1 crashed while loading").arg(shownName(name));
}

QString PluginCrashedPage::bodyText() const
{
    if (offer)
        return QStringLiteral("Morvellan stopped it and kept running, and nothing was added to your project.\n\n"
                              "In a separate process, a crash can only close the plug-in. Its sound arrives slightly "
                              "later, and Morvellan will load it that way from now on.");
    return QStringLiteral("Morvellan stopped it and kept running, and nothing was added to your project. It can't be "
                          "used this way; check with its maker for an update.");
}

// Works out all positions from the current size and fonts, and is used for both painting and
// button placing so that they cannot drift apart. Within this class the name hides
// QWidget::layout().
PluginCrashedPage::Boxes PluginCrashedPage::layout() const
{
    Boxes b;
    int w = std::min(width() - 64, 440);
    if (w <= 200)
        w = 200;
    int x = (width() - w) / 2;
    if (x <= 24)
        x = 24;
    const QFont titleFont = grown(font(), 3, 500);
    const QFont bodyFont = grown(font(), 0.5);
    QFont detailFont = font();
    if (detailFont.pointSizeF() > 0)
        detailFont.setPointSizeF(std::max(7.0, detailFont.pointSizeF() - 0.5));
    // The icon is sized from the title font: a line height of 20 gives a width of 27 and a height
    // of 24.3. The title box is at least about as tall as the icon, so a one-line title sits
    // beside it without the body moving up.
    const int e = int(std::lround(QFontMetrics(titleFont).height() * 1.35));
    const double h = 0.9 * e;
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    const int ht = std::max(wrappedHeight(titleFont, w - e - 12, titleText(), flags), int(std::lround(0.9 * e)));
    const int hb = wrappedHeight(bodyFont, w, bodyText(), flags);
    const int hd = detail.isEmpty() ? 0 : wrappedHeight(detailFont, w, detail, flags);
    const QSize s1 = m_separate ? m_separate->sizeHint() : QSize();
    const QSize s2 = m_close ? m_close->sizeHint() : QSize();
    // A missing button has an invalid size hint with height -1, which loses to the other one here.
    const int m = std::max(s1.height(), s2.height());
    // The 34 is the gap of 14 under the title plus 20 above the buttons; a detail line adds its
    // height and 10. Taking 0.42 of the spare height instead of half puts the block slightly above
    // the middle: 100 spare pixels leave 42 on top.
    int y = int((height() - ht - m - (hd ? hd + 10 : 0) - hb - 34) * 0.42);
    if (y <= 16)
        y = 16;
    b.x = x;
    b.icon = QRectF(x, y + (ht - h) / 2.0, e, h);
    b.title = QRect(x + e + 12, y, w - e - 12, ht);
    b.body = QRect(x, y + ht + 14, w, hb);
    if (hd)
        b.detail = QRect(x, b.body.bottom() + 11, w, hd);
    b.buttonsTop = (hd ? b.detail.bottom() : b.body.bottom()) + 21;
    b.rowHeight = m;
    return b;
}

void PluginCrashedPage::placeButtons()
{
    const Boxes b = layout();
    int x = b.x;
    if (m_separate) {
        const int w = m_separate->sizeHint().width();
        m_separate->setGeometry(x, b.buttonsTop, w, b.rowHeight);
        x += w + 8;
    }
    if (m_close)
        m_close->setGeometry(x, b.buttonsTop, m_close->sizeHint().width(), b.rowHeight);
}

void PluginCrashedPage::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void PluginCrashedPage::showEvent(QShowEvent*)
{
    // Places the buttons once more from the size hints and fonts in force when the page appears.
    placeButtons();
}

void PluginCrashedPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeButtons();
    QWidget::changeEvent(event);
}

void PluginCrashedPage::paintEvent(QPaintEvent*)
{
    const Boxes b = layout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), role(PaletteRole::panelBg));
    const QColor ink = role(PaletteRole::textBright);
    const QRectF ic = b.icon;
    const double cx = ic.center().x();
    QPainterPath triangle;
    // The corners are pulled in by 2 pixels so that the stroke, which is centred on the path,
    // stays within the icon box.
    triangle.moveTo(cx, ic.top() + 2);
    triangle.lineTo(ic.right() - 2, ic.bottom() - 2);
    triangle.lineTo(ic.left() + 2, ic.bottom() - 2);
    triangle.closeSubpath();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(triangle);
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.drawLine(QPointF(cx, ic.top() + 0.38 * ic.height()), QPointF(cx, ic.top() + 0.62 * ic.height()));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(cx, ic.top() + 0.76 * ic.height()), 1.5, 1.5);
    p.setBrush(Qt::NoBrush);

    p.setFont(grown(font(), 3, 500));
    p.setPen(ink);
    // Centred vertically, unlike the measuring, because the box can be taller than the text when
    // the icon sets its height.
    p.drawText(b.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, titleText());
    p.setFont(grown(font(), 0.5));
    p.setPen(role(PaletteRole::textStandard));
    p.drawText(b.body, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, bodyText());
    if (!detail.isEmpty()) {
        QFont f = font();
        // Has to repeat the detail font of layout(), half a point smaller but not under 7, or the
        // wrapped lines no longer match their box.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(std::max(7.0, f.pointSizeF() - 0.5));
        p.setFont(f);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(b.detail, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, detail);
    }
}

// ---- reveal cover -------------------------------------------------------------------------------

namespace {

// The connection belongs to Qt and must not be closed here; it is null when Qt does not run on
// X11.
xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

PluginRevealCover::PluginRevealCover(QWidget* window, QWidget* target, QWidget* surface, const QPixmap& picture,
                                     std::function<bool()> stillWanted)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_target(target), m_surface(surface), m_picture(picture), m_stillWanted(std::move(stillWanted))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::NoFocus);
    // The fade in tick() scales from this same 0.998, so it begins without a jump.
    setWindowOpacity(0.998);
    setProperty("morvellanThemeFade", true);
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(15);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
    if (window)
        window->installEventFilter(this);
    if (target)
        target->installEventFilter(this);
    // Shows the cover at once if it is wanted, without waiting for the first timer step. With a
    // null target or surface this already finishes and schedules deletion, so owners should not
    // keep a plain pointer.
    tick();
}

bool PluginRevealCover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowStateChange:
        // Follows a moved or resized window straight away instead of up to 15 ms later. tick() may
        // finish the cover here; deletion is deferred, so returning to Qt's event code still
        // works.
        if (watched == parent() || watched == m_target.data())
            tick();
        break;
    default:
        break;
    }
    return false;
}

bool PluginRevealCover::visibleChildShown() const
{
    auto* surface = m_surface.data();
    xcb_connection_t* c = x11Connection();
    // winId() would create a native window where there is none, so the surface must already have
    // one.
    if (!surface || !c || !surface->testAttribute(Qt::WA_WState_Created))
        return false;
    const auto window = xcb_window_t(surface->winId());
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return false;
    bool shown = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = count - 1; i >= 0 && !shown; --i) { // topmost first
        auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (attrs) {
            // Viewable means that the child and all its ancestors are mapped. A child destroyed
            // since the tree was read gives no reply and is skipped.
            shown = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
        }
    }
    std::free(tree);
    return shown;
}

bool PluginRevealCover::probePainted(std::int64_t now)
{
    // Fetching the whole image is costly, so ticks that come too early get false, meaning not
    // known yet. The start value of -1000 lets the first call through.
    if (now - m_lastProbe <= 89)
        return false;
    m_lastProbe = now;
    if (paintProbe)
        return paintProbe();
    auto* surface = m_surface.data();
    xcb_connection_t* c = x11Connection();
    if (!surface || !c)
        return false;
    // X11 works in device pixels, so the logical size is scaled first.
    const QSize size = surface->size() * surface->devicePixelRatio();
    if (size.width() <= 7 || size.height() <= 7)
        return false;
    // The surface's own pixmap (it is redirected, so what lies under the cover is
    // kept); the window itself when the server has no composite extension.
    const auto window = xcb_window_t(surface->winId());
    xcb_drawable_t drawable = window;
    xcb_pixmap_t pixmap = 0;
    if (pluginui::compositeAvailable()) {
        pixmap = xcb_generate_id(c);
        if (xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)) == nullptr)
            drawable = pixmap;
        else
            pixmap = 0;
    }
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, std::uint16_t(size.width()),
                      std::uint16_t(size.height()), ~0u),
        nullptr);
    // The image has already been fetched, so the pixmap can go; 0 means that the window itself was
    // read.
    if (pixmap)
        xcb_free_pixmap(c, pixmap);
    if (!image)
        return false;
    bool painted = false;
    const int length = xcb_get_image_data_length(image);
    // Requires four bytes per pixel, as picturePainted() reads them. Dividing the length by the
    // height gives the true row stride: 1,920,000 bytes for 800 x 600 make 3200 per row.
    if (image->depth >= 24 && length >= size.width() * size.height() * 4)
        painted = pluginui::picturePainted(xcb_get_image_data(image), size.width(), size.height(),
                                           length / size.height());
    std::free(image);
    return painted;
}

// Runs from the timer, the event filter and the constructor, so it must cope with being called at
// any moment. m_revealStart below 0 means still covering; once set, the cover only fades or ends.
void PluginRevealCover::tick()
{
    if (m_finished)
        return;
    if (!m_target || !m_surface) {
        finish();
        return;
    }
    const std::int64_t a = m_clock.elapsed();
    QWidget* top = m_target->window();
    const bool wanted = m_target->isVisible() && top && top->isVisible() && !top->isMinimized() &&
                        (!m_stillWanted || m_stillWanted());
    const QRect geometry(m_target->mapToGlobal(QPoint(0, 0)), m_target->size());
    // Done before show(), so the cover first appears in the right place. The coordinates are
    // global because the cover is a window of its own.
    if (geometry != m_lastGeometry) {
        m_lastGeometry = geometry;
        setGeometry(geometry);
    }
    if (m_revealStart < 0) {
        if (visibleChildShown()) {
            if (m_firstChildSeen < 0)
                m_firstChildSeen = a;
            const std::int64_t since = a - m_firstChildSeen;
            // A child must have been seen for 60 ms before it is probed, and after 1600 ms it is
            // accepted unprobed. A child first seen at 200 ms is thus probed from 260 and accepted
            // from 1800 on.
            if (since >= 60 && (since >= 1600 || probePainted(a)))
                m_revealStart = a;
        }
        // Upper limit for editors that never show a child window. It also runs while the cover is
        // hidden, so a tab left for longer does not get its cover back.
        if (m_revealStart < 0 && a >= 6000)
            m_revealStart = a;
    }
    if (wanted) {
        if (isHidden() && m_revealStart < 0) {
            show();
            // Paints at once instead of waiting for the event loop, so the new window does not
            // stand there empty.
            repaint();
            return;
        }
        if (!isHidden() && m_revealStart < 0)
            return;
        if (uiprefs::current().animatePanels) {
            // Halfway, 130 of 260 ms, the opacity is 0.5 * 0.998 = 0.499. A cover that is hidden
            // when the reveal starts skips the fade and just ends.
            const double p = std::min(double(a - m_revealStart) / 260.0, 1.0);
            if (p < 1.0 && !isHidden()) {
                setWindowOpacity(std::max(0.0, (1.0 - pluginui::smoothstep(p)) * 0.998));
                return;
            }
        }
        finish();
        return;
    }
    if (!isHidden())
        hide();
    // Before the reveal an unwanted cover only hides and can return; after it the editor is ready
    // and nothing needs covering.
    if (m_revealStart >= 0)
        finish();
}

void PluginRevealCover::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    if (parent())
        parent()->removeEventFilter(this);
    if (m_target)
        m_target->removeEventFilter(this);
    hide();
    // finish() is called from within this object's own timer and event filter, so it must not
    // delete itself directly.
    deleteLater();
}

void PluginRevealCover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), role(PaletteRole::panelBg));
    if (!m_picture.isNull()) {
        // A picture of 1600 device pixels at ratio 2 is 800 wide; in a cover of 1000 it starts at
        // x = 100. A larger one gets a negative start and is cropped evenly.
        const QSizeF s = QSizeF(m_picture.size()) / m_picture.devicePixelRatio();
        p.drawPixmap(QPointF((width() - s.width()) / 2.0, (height() - s.height()) / 2.0), m_picture);
    }
}

// ---- fade-in overlay ----------------------------------------------------------------------------

PluginFadeInOverlay::PluginFadeInOverlay(QWidget* stack, QWidget* editor) : QWidget(stack), m_editor(editor)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground, false);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (stack)
        setGeometry(stack->rect());
    raise();
    show();
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(15);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
}

void PluginFadeInOverlay::tick()
{
    // The editor is watched only to end early when it is gone; switching panel animation off ends
    // the fade midway as well.
    if (!m_editor || !parentWidget() || !uiprefs::current().animatePanels) {
        m_timer.stop();
        hide();
        deleteLater();
        return;
    }
    if (geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    // Repeated at each step, since a page raised or added in the meantime would otherwise lie
    // above the overlay.
    raise();
    // Stays at 0 for 40 ms, is 0.5 at 160 ms and reaches 1 at 280 ms, when the overlay removes
    // itself.
    const double x = std::clamp((double(m_clock.elapsed()) - 40.0) / 240.0, 0.0, 1.0);
    m_opacity = 1.0 - pluginui::smoothstep(x);
    update();
    if (x >= 1.0) {
        m_timer.stop();
        hide();
        deleteLater();
    }
}

void PluginFadeInOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // As a child widget it fades by painting the background ever more transparently over the
    // editor, where the cover changes its window opacity.
    p.setOpacity(m_opacity);
    p.fillRect(rect(), role(PaletteRole::panelBg));
}
