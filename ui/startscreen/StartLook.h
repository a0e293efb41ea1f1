#pragma once
// The start screen's look: its style-sheet template (with the kit variant and
// the wallpaper overrides), the wallpaper settings and their picture, the
// two-tone line icons and the tinted vector logo. [[ gui_thread ]]

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QSvgRenderer;

/** The wallpaper picture behind the start screen and its rendered cache. */
struct MenuWall
{
    QString picture;      // file; empty: no wallpaper
    float strength = 0.42f;
    float blur = 0.6f;
    bool fit = false;
    QString cacheKey;     // what the cached pixmap was made from
    QPixmap cached;
};

/** True while the start screen's wallpaper has a picture; card painters read it. */
bool& startScreenWallpaperOn();

/** The look the start screen follows: the theme's wallpaper settings. */
struct LookSettings
{
    QString wallpaperImage;
    float wallpaperStrength = 0.42f; // 0..1
    float wallpaperBlur = 0.6f;      // 0..1
    bool wallpaperFit = true;
};

/** The current look, from the theme in use; strength and blur limited to 0..1. */
LookSettings effectiveLookSettings();

/** The wallpaper picture for a size: the picture covering it, darkened by the
    strength towards workspaceBg and softened by the blur; null when there is
    no picture or it cannot be read. Cached in the wall. */
QPixmap renderMenuWall(MenuWall& wall, const QSize& size, double ratio);

/** "rgba(r,g,b,a)" with the alpha in two decimals. */
QString rgbaCss(const QColor& colour, double alpha);

/** The start screen's style sheet, expanded against the current palette. */
QString dashboardStyleSheet(bool wallpaperOn);

/** The shelf scroll areas' template; without the handle's hover rule for the
    collaboration shelf. */
QString shelfScrollTemplate(bool withHoverRule);

/** ":/branding/white", the white branding artwork. */
QString brandingFolder();

/** The file drawn on transparency at round(size x ratio) device pixels, every
    drawn pixel in the colour; null when it is not a valid vector picture. */
QPixmap renderTintedSvg(const QString& file, const QColor& colour, int size, double ratio);

/** The rest colour when idle, the active colour when checked, hovered or
    selected; empty when the file cannot be drawn. */
QIcon twoToneIcon(const QString& file, const QColor& rest, const QColor& active, int size);

/** A vector picture drawn tinted, fitted and moved right by a left offset,
    rasterised once per size, ratio and offset. */
class LeftOffsetSvgWidget : public QWidget
{
public:
    /** Null when the file does not exist; else fixed width w and fixed height
        max(h, w x the picture's height / width). */
    static LeftOffsetSvgWidget* create(const QString& file, int width, int minimumHeight, double leftOffset,
                                       QWidget* parent);
    ~LeftOffsetSvgWidget() override;

    void setTint(const QColor& colour);
    QColor tint() const { return m_tint; }
    int cacheBuilds() const { return m_cacheBuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit LeftOffsetSvgWidget(QWidget* parent);
    void rebuildCache(double ratio);

    QColor m_tint;
    QImage m_cache;
    QSize m_cacheSize;
    double m_cacheRatio = 0.0;
    double m_cacheOffset = 0.0;
    std::unique_ptr<QSvgRenderer> m_renderer;
    double m_leftOffset = 0.0;
    int m_cacheBuilds = 0;
};
