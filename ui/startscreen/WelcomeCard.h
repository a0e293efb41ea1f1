#pragma once
// The 760 x 470 welcome card over the start screen: a cached card
// background that follows the theme, the welcome page (a music staff whose
// clips slide in, a title that types itself letter by letter while each
// letter's weight settles, a version line), the page of built-in theme
// tiles and a closing page. The overlay here is a lean host for those
// painters: pages, Next, Escape, the clocks and the hooks. [[ gui_thread ]]

#include "ui/startscreen/ThemeSwitch.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QPainter;
class QStackedWidget;

/** MORVELLAN_WELCOME_CARD, trimmed and folded: "full" 1, "short" 2, anything else 0. */
int welcomeCardMode();

/** The CSS cubic-bezier timing function at t (30 halvings). */
double cubicBezierEase(double x1, double y1, double x2, double y2, double t);

/** Lowers the font's pixel size by 1 while the text is wider than `width`,
    down to floor x the start size; returns the size reached. */
int fitFontPixelsToWidth(QFont& font, const QString& text, int width, double floor);

/** Reports a text wider than its box while the text-fit check runs. */
void reportPaintedOverflow(QWidget* widget, const QRectF& box, const QString& text, const QFont& font);

/** The text-fit check's sink: (kind, class name, text, advance, box width, box in the window). */
using TextFitSink = std::function<void(const QString&, const QString&, const QString&, double, double, const QRectF&)>;
TextFitSink& textFitSink();

namespace welcomecard {

struct ThemeLook
{
    QColor base, surface, accent, ink;
    QImage tile, backdrop;
};

struct BuiltInTheme
{
    const char* name;
    const char* packageId;
    const char* base;
    const char* surface;
    const char* accent;
};

/** The eight themes of the theme page, in tile order. */
const std::array<BuiltInTheme, 8>& builtInThemes();

/** A clip of the staff: (kind, variant) picture in `rect`, no pen. */
void paintMiniClip(QPainter& painter, const QRectF& rect, int kind, int variant, const QColor& colour,
                   const QColor& panel, const QColor& ink);

struct StaffClip
{
    QRectF rect;
    double delay = 0.0;
    QPixmap picture;
};

class Overlay;

struct TileContext
{
    int index = 0;
    Overlay* overlay = nullptr;
    QString currentTheme;
    QPainter* painter = nullptr;
    const ThemePalette* palette = nullptr;
    QFont font;
};

void paintThemeTile(const TileContext& context);

class Overlay : public QWidget
{
public:
    /** variant 1: welcome, themes, closing; 2: welcome, closing. */
    Overlay(QWidget* parent, QWidget* pageStack, int variant, bool closingPage);

    int variant = 1;
    bool closingPageShown = true;
    bool animate = true;
    bool closing = false;
    bool warmed = false;
    QList<StaffClip> staffClips;
    QString staffKey;
    QHash<qint64, QFont> fontCache;
    QHash<qint64, double> advanceCache;
    QPixmap cardBackground;
    QString cardBackgroundKey;
    std::shared_ptr<const themeswitch::ThemeList> previews;
    std::array<double, 8> tileHover {};
    int page = 0; // 0 welcome, 1 themes, 2 closing
    double entrance = 1.0;
    /** A fixed page time (>= 0) for pictures of the card; -1 follows the clock. */
    double fixedPageTime = -1.0;
    QElapsedTimer pageClock, changeClock;

    std::function<void(const QString& packageId)> themeHook;
    std::function<void()> doneHook;

    double pageTime() const;
    double pageChangeProgress() const;
    QRectF cardRect() const;
    QString backgroundKey() const;
    void renderCardBackground();
    QImage themeBackdropImage() const;
    ThemeLook themeLook(int index) const;
    QFont titleFont(double size, int weight);
    double glyphAdvance(double size, int weight, QChar ch);
    void warmTitleGlyphs();
    void warmGlyphs(const QString& text, double size, int fromWeight, int toWeight);
    void warmTaglineGlyphs(int weight);
    void rebuildStaffClips();
    void paintStaff(QPainter& painter, double t);
    double paintAnimatedText(QPainter& painter, const QString& text, double size, int startWeight, int peakWeight,
                             double x0, double baseline, double t, double offset, double stagger, double duration,
                             int& counter);
    void paintWelcomePage(QPainter& painter, double t);
    void paintThemePage(QPainter& painter);
    void paintClosingPage(QPainter& painter);
    QRectF nextButtonRect() const;
    QRectF tileHome(int index) const;
    /** Draws the card (background and the current page) into `painter` at the card's origin. */
    void paintCard(QPainter& painter);
    void start();
    void nextPage();
    void finish();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QPointer<QWidget> m_stack;
    int m_timer = 0;
    int m_hovered = -1;
};

} // namespace welcomecard
