/*
 * Decides which wallpaper applies, renders it, builds the start screen's style sheet and draws
 * tinted SVG pictures. The sheet is assembled as plain text in override order, and placeholders
 * are filled in only once everything has been appended. Wallpaper choice comes from stored
 * settings or the current palette, with the picture file checked before it is used. The wallpaper
 * renderer and the SVG widget each keep their last result together with the inputs it was made
 * from, and rebuild when an input they compare has changed.
 */
#include "ui/startscreen/StartLook.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPaintEvent>
#include <QSettings>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Base rules as template text: ${...} names are filled by expandThemeTemplate and the %MEDIUM% and
// %SEMIBOLD% marks by dashboardStyleSheet. Object names in the selectors must match those set on
// the widgets, or the rule silently does nothing. The broad QWidget rule gives defaults that the
// more specific rules below it override.
const char* const kBaseRules[] = {
    "QWidget { background-color: ${workspaceBg}; color: ${textStandard}; font-family: Inter; }",
    "QFrame#Sidebar { background: ${panelBg}; border-right: 1px solid ${border}; }",
    "QFrame#MainPane { background: ${workspaceBg}; }",
    "QPushButton#SidebarNav { background: transparent; border: none; border-left: 3px solid transparent; color: ${textMuted}; text-align: left; padding: 10px 12px; font-size: 15px; font-family: %MEDIUM%; font-weight: 500; border-radius: 6px; }",
    "QPushButton#SidebarNav:hover { background: ${hoverBg}; color: ${textStandard}; }",
    "QPushButton#SidebarNav[active=\"true\"] { border-left: 3px solid ${accent}; background: ${selectionBg}; color: ${textStandard}; }",
    "QPushButton#SidebarNav:disabled { color: ${textMuted}; }",
    "QLabel#SectionTitle { color: ${textStandard}; font-size: 22px; font-weight: 500; font-family: %MEDIUM%; }",
    "QLabel#Muted { color: ${textMuted}; font-size: 12px; }",
    "QFrame#AppBar { background: ${workspaceBg}; border-bottom: 1px solid ${borderSubtle}; }",
    "QFrame#HubBanner { background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: 6px; }",
    "QLabel#HubLogo { color: ${textStandard}; font-size: 34px; font-weight: 700; }",
    "QPushButton#QuickActionButton { background: transparent; border: none; color: ${textSecondary}; font-size: 12px; padding: 6px 4px; }",
    "QPushButton#QuickActionButton:hover { color: ${textStandard}; background: ${hoverBg}; border-radius: 4px; }",
    "QPushButton#AboutDashboardButton { background: transparent; border: none; color: ${textStandard}; font-size: 12px; padding: 6px 4px; }",
    "QPushButton#AboutDashboardButton:hover { color: ${textActive}; background: ${hoverBg}; border-radius: 4px; }",
    "QToolButton#HeaderToolButton { background: transparent; border: none; color: ${textSecondary}; font-size: 11px; font-family: %MEDIUM%; font-weight: 500; padding: 6px 10px; border-radius: 8px; }",
    "QToolButton#HeaderToolButton:hover { color: ${textActive}; background: ${hoverBg}; }",
    "QToolButton#HeaderToolButton:pressed { background: ${selectionBg}; }",
    "QPushButton#BlankProjectButton { background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: 34px; color: ${accent}; font-size: 56px; font-weight: 300; }",
    "QPushButton#BlankProjectButton:hover { background: ${selectionBg}; }",
    "QPushButton#OpenExistingButton { background: ${buttonBg}; border: 1px solid ${border}; color: ${textSecondary}; font-size: 13px; font-family: %MEDIUM%; font-weight: 500; padding: 8px 16px; border-radius: 6px; }",
    "QPushButton#OpenExistingButton:hover { color: ${textStandard}; }",
    "QPushButton#ContinueButton { background: ${accent}; border: 1px solid ${accent}; color: ${textOnAccent}; font-size: 13px; font-family: %SEMIBOLD%; font-weight: 600; padding: 8px 20px; border-radius: 6px; }",
    "QPushButton#ContinueButton:hover { background: ${accentBright}; border: 1px solid ${accentBright}; }",
    "QLabel#QuickLabel { color: ${textMuted}; font-size: 12px; }",
    "QDoubleSpinBox#QuickSetting { background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: 6px; color: ${textStandard}; font-size: 13px; padding: 6px 6px; selection-background-color: ${selectionBg}; selection-color: ${textActive}; }",
    "QDoubleSpinBox#QuickSetting:focus { border: 1px solid ${accent}; }",
    "QLabel#SubsectionTitle { color: ${textStandard}; font-size: 15px; font-family: %MEDIUM%; font-weight: 500; }",
    "QLabel#GreetLine { color: ${textSecondary}; font-size: 13px; }",
    "QPushButton#OpenItButton { background: ${accent}; border: 1px solid ${accent}; color: ${textOnAccent}; font-size: 12px; font-family: %MEDIUM%; font-weight: 500; padding: 5px 14px; border-radius: 6px; }",
    "QPushButton#OpenItButton:hover { background: ${accentBright}; border: 1px solid ${accentBright}; }",
    "QPushButton#LinkButton { background: transparent; border: none; color: ${textMuted}; font-size: 12px; font-family: %MEDIUM%; font-weight: 500; padding: 4px 6px; border-radius: 4px; }",
    "QPushButton#LinkButton:hover { color: ${accent}; background: ${hoverBg}; }",
    "QPushButton#OpenFileLink { background: transparent; border: none; color: ${textMuted}; font-size: 12px; font-family: %MEDIUM%; font-weight: 500; padding: 4px 6px 4px 6px; border-radius: 4px; text-align: left; }",
    "QPushButton#OpenFileLink:hover { color: ${accent}; background: ${hoverBg}; }",
    "QScrollArea#TemplatesScroll { background: transparent; border: none; }",
    "QScrollArea#ExtScroll { background: transparent; border: none; }",
    "QLabel#ExtMuted { color: ${textMuted}; font-size: 13px; }",
    "QLabel#ExtNote { color: ${textMuted}; font-size: 12px; }",
    "QLabel#ExtNote[problem=\"true\"] { color: ${warning}; }",
    "QLineEdit#ExtField { background: ${panelBgAlt}; color: ${textBright}; border: 1px solid ${border}; border-radius: 6px; padding: 6px 10px; font-size: 13px; selection-background-color: ${selectionBg}; }",
    "QLineEdit#ExtField:focus { border: 1px solid ${accent}; }",
    "QPushButton#ExtButton { background: ${buttonBg}; color: ${textStandard}; border: 1px solid ${border}; border-radius: 6px; padding: 6px 14px; font-size: 12px; font-family: %MEDIUM%; font-weight: 500; }",
    "QPushButton#ExtButton:hover { color: ${textBright}; border: 1px solid ${accent}; }",
    "QPushButton#ExtButton:disabled { color: ${textMuted}; }",
    "QPushButton#ExtChip { background: ${panelBgAlt}; color: ${textSecondary}; border: 1px solid ${border}; border-radius: 12px; padding: 0px 12px; font-size: 12px; font-family: %MEDIUM%; font-weight: 500; }",
    "QPushButton#ExtChip:hover { color: ${textBright}; }",
    "QPushButton#ExtChip:checked { background: ${selectionBg}; color: ${accentBright}; border: 1px solid ${accent}; }",
    "QPushButton#CancelButton { background: transparent; border: none; color: ${textMuted}; font-size: 16px; font-family: %MEDIUM%; font-weight: 500; padding: 9px 18px; border-radius: 8px; }",
    "QPushButton#CancelButton:hover { background: ${hoverBg}; color: ${textStandard}; }",
    "QPushButton#ChooseButton { background: ${buttonBg}; border: 1px solid ${accent}; color: ${textActive}; font-size: 16px; font-family: %SEMIBOLD%; font-weight: 600; padding: 9px 24px; border-radius: 8px; }",
    "QPushButton#ChooseButton:enabled { background: ${buttonBg}; }",
    "QPushButton#ChooseButton:disabled { background: ${panelBgAlt}; border: 1px solid ${border}; color: ${textMuted}; }",
    "QListWidget#RecentList { background: ${panelBg}; border: 1px solid ${border}; color: ${textStandard}; font-size: 13px; }",
    "QListWidget#RecentList::item { padding: 11px 8px; border-bottom: 1px solid ${border}; }",
    "QListWidget#RecentList::item:selected { background: ${selectionBg}; }",
    "QFrame#HubEmptyState { background: transparent; border: none; }",
    "QWidget#LoadingPage { background-color: ${workspaceBg}; }",
};

// Appended after the base rules, so that where selectors are equal these win. Only the properties
// named here change: SidebarNav takes a new corner radius but keeps its padding and font from the
// base rule, while its active state swaps the accent stripe for a transparent one of the same
// width, so the text does not shift.
const char* const kKitRules[] = {
    "QFrame#Sidebar { background: ${panelBg}; border-right: 1px solid ${borderSubtle}; }",
    "QPushButton#SidebarNav { border-radius: ${radius.control|5px}; }",
    "QPushButton#SidebarNav:hover { background: ${buttonBg}; color: ${textBright}; }",
    "QPushButton#SidebarNav[active=\"true\"] { border-left: 3px solid transparent; background: ${buttonActiveBg}; color: ${buttonActiveText}; }",
    "QFrame#HubBanner { background: ${surfaceRaised}; border: 1px solid ${borderSubtle}; border-radius: ${radius.panel|8px}; }",
    "QPushButton#QuickActionButton:hover, QPushButton#AboutDashboardButton:hover, QPushButton#LinkButton:hover, QPushButton#CancelButton:hover { color: ${textBright}; background: ${buttonBg}; border-radius: ${radius.control|5px}; }",
    "QToolButton#HeaderToolButton { border-radius: ${radius.control|5px}; }",
    "QToolButton#HeaderToolButton:hover { color: ${textBright}; background: ${buttonBg}; }",
    "QToolButton#HeaderToolButton:pressed { background: ${buttonPressed}; }",
    "QPushButton#BlankProjectButton { border: 1px solid ${borderSubtle}; }",
    "QPushButton#BlankProjectButton:hover { background: ${buttonActiveBg}; }",
    "QPushButton#OpenExistingButton { background: ${buttonBg}; border: 1px solid ${buttonBorder}; color: ${textStandard}; border-radius: ${radius.control|5px}; }",
    "QPushButton#OpenExistingButton:hover { background: ${buttonHover}; border: 1px solid ${buttonHover}; color: ${textBright}; }",
    "QPushButton#ContinueButton, QPushButton#ChooseButton { background: ${accent}; border: 1px solid ${accent}; color: ${textOnAccent}; border-radius: ${radius.control|5px}; }",
    "QPushButton#ContinueButton:hover, QPushButton#ChooseButton:hover { background: ${accentBright}; border: 1px solid ${accentBright}; }",
    "QPushButton#ContinueButton:pressed, QPushButton#ChooseButton:pressed { background: ${accentDim}; border: 1px solid ${accentDim}; }",
    "QPushButton#ChooseButton:enabled { background: ${accent}; }",
    "QPushButton#ChooseButton:disabled { background: ${buttonBg}; border: 1px solid ${buttonBg}; color: ${textMuted}; }",
    "QDoubleSpinBox#QuickSetting { background: ${fieldBg}; border: 1px solid ${fieldEdge}; border-radius: ${radius.field|5px}; }",
    "QDoubleSpinBox#QuickSetting:focus { border: 1px solid ${borderActive}; }",
    "QListWidget#RecentList { border: 1px solid ${borderSubtle}; border-radius: ${radius.panel|8px}; }",
    "QListWidget#RecentList::item { border-bottom: 1px solid ${borderSubtle}; }",
    "QListWidget#RecentList::item:hover { background: ${buttonBg}; }",
    "QPushButton#OpenItButton { border-radius: ${radius.control|5px}; }",
    "QPushButton#OpenItButton:pressed { background: ${accentDim}; border: 1px solid ${accentDim}; }",
};

// The array size is deduced, so rules can be added without keeping a count. They are joined with
// no separator, which works because each ends in a closing brace, and they are read as Latin-1, so
// other characters do not belong in them.
template <std::size_t N>
QString joined(const char* const (&rules)[N])
{
    QString out;
    for (const char* rule : rules)
        out += QString::fromLatin1(rule);
    return out;
}

using startscreen::role;

} // namespace

// Hands out a reference to one static flag, so callers both read and assign it through this
// function. It starts as false. dashboardStyleSheet does not consult it but takes its own
// argument.
bool& startScreenWallpaperOn()
{
    static bool on = false;
    return on;
}

namespace {

// The fallback serves only a missing key. A stored value that is not a number, or is not finite,
// gives 0, and one outside the range is clamped: 1.7 becomes 1.0.
float unitSetting(QSettings& settings, const QString& key, double fallback)
{
    bool ok = false;
    const double v = settings.value(key, fallback).toDouble(&ok);
    return ok && std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 0.0f;
}

} // namespace

// A missing source setting counts as "theme", and so does any value other than "none" and
// "picture". Settings are read afresh on each call, so a change shows at the next one.
LookSettings effectiveLookSettings()
{
    const std::unique_ptr<QSettings> settings = app::openSettings();
    const QString source = settings->value(settingskey::wallpaperSource, QStringLiteral("theme")).toString();
    // The result for no wallpaper sets strength, blur and fit explicitly instead of relying on the
    // defaults of LookSettings.
    LookSettings none;
    none.wallpaperStrength = none.wallpaperBlur = 0.0f;
    none.wallpaperFit = false;
    if (source == QLatin1String("none"))
        return none;
    LookSettings look;
    if (source == QLatin1String("picture")) {
        const QString picture = settings->value(settingskey::wallpaperPicture).toString();
        // A chosen picture that is gone gives no wallpaper at all; it does not fall back to the
        // theme's picture.
        if (picture.isEmpty() || !QFileInfo(picture).isFile())
            return none;
        look.wallpaperImage = picture;
        look.wallpaperStrength = unitSetting(*settings, settingskey::wallpaperStrength, 0.42);
        look.wallpaperBlur = unitSetting(*settings, settingskey::wallpaperBlur, 0.6);
        // The stored choice is 0 to fill the view, 1 to tile.
        look.wallpaperFit = settings->value(settingskey::wallpaperFit, 0).toInt() != 1;
        return look;
    }
    const ThemePalette& palette = currentPalette();
    // A picture that has gone shows no wallpaper.
    if (!palette.wallpaperImage.isEmpty() && QFileInfo(palette.wallpaperImage).isFile())
        look.wallpaperImage = palette.wallpaperImage;
    // Filled in even when the theme has no usable picture, so callers must look at wallpaperImage
    // to know whether there is anything to draw.
    look.wallpaperStrength = std::clamp(palette.wallpaperStrength, 0.0f, 1.0f);
    look.wallpaperBlur = std::clamp(palette.wallpaperBlur, 0.0f, 1.0f);
    look.wallpaperFit = palette.wallpaperTile == 0;
    return look;
}

// Takes the size in logical pixels and returns a pixmap of size times ratio: 800 by 600 at 1.5 is
// 1200 by 900. An empty path, an empty size or an unreadable picture gives a null pixmap and
// leaves the cache in wall as it was. Only the latest result is kept, so alternating between two
// sizes renders each time.
QPixmap renderMenuWall(MenuWall& wall, const QSize& size, double ratio)
{
    if (wall.picture.isEmpty() || size.isEmpty())
        return {};
    const QFileInfo info(wall.picture);
    // The modification time is part of the key, so a picture replaced under the same path is read
    // again.
    const QString key = QStringLiteral("%1|%2|%3x%4@%5|%6|%7|%8")
                            .arg(wall.picture)
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(wall.strength)
                            .arg(wall.blur)
                            .arg(wall.fit);
    if (key == wall.cacheKey && !wall.cached.isNull())
        return wall.cached;
    QImageReader reader(wall.picture);
    const QImage source = reader.read();
    if (source.isNull())
        return {};
    const QSize pixels(std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
                       std::max(1, static_cast<int>(std::lround(size.height() * ratio))));
    // Softening: scale down by the blur, then back up smoothly.
    const double shrink = 1.0 + 15.0 * wall.blur;
    // Expanding fills the whole area and lets one side overflow: a 4000 by 3000 picture for 1600
    // by 900 becomes 1600 by 1200.
    QImage covered = source.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QSize small(std::max(1, static_cast<int>(covered.width() / shrink)),
                      std::max(1, static_cast<int>(covered.height() / shrink)));
    covered = covered.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .scaled(covered.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap out(pixels);
    // The background goes in first, so that transparent parts of a picture show the theme colour
    // and not uninitialised pixels.
    out.fill(role(PaletteRole::workspaceBg));
    {
        QPainter p(&out);
        // Centres the picture, so the overflow is cut equally on both sides. With 1200 rows for
        // 900 the offset is -150.
        p.drawImage(QPoint((pixels.width() - covered.width()) / 2, (pixels.height() - covered.height()) / 2),
                    covered);
        QColor veil = role(PaletteRole::workspaceBg);
        // Strength is applied as a veil of background colour over the picture: 0.42 lays it on at
        // alpha 0.58, 1 leaves the picture bare and 0 hides it.
        veil.setAlphaF(std::clamp(1.0 - wall.strength, 0.0, 1.0));
        p.fillRect(QRect(QPoint(0, 0), pixels), veil);
    }
    // Set only after painting has ended. Earlier, the painter would have worked in logical units
    // and the device-pixel coordinates above would be scaled twice.
    out.setDevicePixelRatio(ratio);
    wall.cacheKey = key;
    wall.cached = out;
    return out;
}

// The alpha argument replaces the colour's own alpha, and is written with two decimals: red 20,
// green 24, blue 31 at 0.8 gives rgba(20,24,31,0.80). QString::number uses a point in every
// locale, as the style sheet needs.
QString rgbaCss(const QColor& colour, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(alpha, 'f', 2));
}

// Order matters here: base rules, then kit rules, then wallpaper rules, each able to override
// those before. Font marks and theme names are replaced last, so that they are resolved in all the
// parts.
QString dashboardStyleSheet(bool wallpaperOn)
{
    QString sheet = joined(kBaseRules);
    // The worn skin's scroll-bar rules are not published yet; the kit branch
    // carries the kit rules alone.
    sheet += controlsKitSwitch(joined(kKitRules), QString());
    if (wallpaperOn) {
        // The alpha has to be combined with the palette colour, so these rules carry finished rgba
        // values in place of ${...} names.
        sheet += QStringLiteral("QFrame#Sidebar { background: %1; border-right: 1px solid %2; }")
                     .arg(rgbaCss(role(PaletteRole::panelBg), 0.8), rgbaCss(role(PaletteRole::border), 0.85));
        sheet += QStringLiteral("QFrame#AppBar { background: %1; border-bottom: 1px solid %2; }")
                     .arg(rgbaCss(role(PaletteRole::workspaceBg).darker(125), 0.55),
                          rgbaCss(role(PaletteRole::textBright), 0.06));
        // The first broad rule clears the QWidget background inside frames so the wallpaper shows
        // through. LoadingPage needs its own rule, because its base rule names an object and
        // outranks the broad one. The menu rule weighs the same as the broad rule and wins only by
        // coming after it, which keeps menus opaque.
        sheet += QStringLiteral("QFrame#MainPane { background: transparent; }QFrame QWidget { background-color: "
                                "transparent; }QFrame QWidget#LoadingPage { background-color: transparent; }QFrame "
                                "QMenu { background-color: ${panelBg}; }");
    }
    sheet.replace(QStringLiteral("%MEDIUM%"), cssFontFamilies(500));
    sheet.replace(QStringLiteral("%SEMIBOLD%"), cssFontFamilies(600));
    return expandThemeTemplate(sheet);
}

// Returns the text with its ${...} names still in place, unlike dashboardStyleSheet, so it has to
// be expanded before use as a style sheet. The handle's 4-pixel radius is half the 8-pixel bar,
// which rounds its ends fully.
QString shelfScrollTemplate(bool withHoverRule)
{
    QString t = QStringLiteral(
        "QScrollArea { background: transparent; border: none; }QScrollArea > QWidget > QWidget#Row { background: "
        "transparent; }QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; "
        "}QScrollBar::handle:vertical { background: ${border}; border-radius: 4px; min-height: 32px; }");
    if (withHoverRule)
        t += QStringLiteral("QScrollBar::handle:vertical:hover { background: ${textMuted}; }");
    // Zero height removes the arrow buttons at both ends, and the transparent page areas leave
    // only the handle visible.
    t += QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; "
                        "}QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    return t;
}

// The :/ prefix names Qt's built-in resources rather than the disk. There is no trailing slash, so
// callers add one before a file name.
QString brandingFolder()
{
    return QStringLiteral(":/branding") + QStringLiteral("/white");
}

// Looks up the renderer by file and passes it to the overload that does the drawing. The local
// variable holds on to the renderer until that call has returned. Note that the two overloads take
// size, ratio and colour in different orders.
QPixmap renderTintedSvg(const QString& file, const QColor& colour, int size, double ratio)
{
    const auto renderer = cachedSvgRenderer(file);
    return renderTintedSvg(renderer.get(), size, ratio, colour);
}

// The rest picture covers the normal and disabled states, the active one covers hovered, selected
// and switched on. Both are drawn at twice the size in pixels. If the rest picture fails, the icon
// is empty; if only the active one fails, the icon shows the rest picture throughout.
QIcon twoToneIcon(const QString& file, const QColor& rest, const QColor& active, int size)
{
    const QPixmap restPicture = renderTintedSvg(file, rest, size, 2.0);
    if (restPicture.isNull())
        return {};
    QIcon icon;
    icon.addPixmap(restPicture, QIcon::Normal, QIcon::Off);
    // Without a picture of its own for this state, Qt would derive a greyed one from the normal
    // picture.
    icon.addPixmap(restPicture, QIcon::Disabled, QIcon::Off);
    const QPixmap activePicture = renderTintedSvg(file, active, size, 2.0);
    if (!activePicture.isNull()) {
        icon.addPixmap(activePicture, QIcon::Normal, QIcon::On);
        icon.addPixmap(activePicture, QIcon::Active, QIcon::Off);
        icon.addPixmap(activePicture, QIcon::Active, QIcon::On);
        icon.addPixmap(activePicture, QIcon::Selected, QIcon::On);
    }
    return icon;
}

LeftOffsetSvgWidget::LeftOffsetSvgWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

// Defined here, where QSvgRenderer is a complete type, since destroying the renderer member
// requires it.
LeftOffsetSvgWidget::~LeftOffsetSvgWidget() = default;

// Returns null when the file does not exist, so callers must check. A file that exists but is no
// valid SVG still gives a widget, at the minimum height, that paints nothing. The parent owns the
// result; without a parent the caller does.
LeftOffsetSvgWidget* LeftOffsetSvgWidget::create(const QString& file, int width, int minimumHeight,
                                                 double leftOffset, QWidget* parent)
{
    if (!QFileInfo::exists(file))
        return nullptr;
    auto* widget = new LeftOffsetSvgWidget(parent);
    widget->m_renderer = std::make_unique<QSvgRenderer>(file);
    widget->m_leftOffset = leftOffset;
    const QSize natural = widget->m_renderer->defaultSize();
    int height = minimumHeight;
    // Keeps the picture's proportions at the given width, but never goes below the minimum: a 400
    // by 100 picture at width 200 needs 50, so a minimum of 64 makes the widget 64 high.
    if (natural.width() > 0 && natural.height() > 0)
        height = std::max(minimumHeight, static_cast<int>(width * static_cast<double>(natural.height())
                                                          / natural.width()));
    widget->setFixedSize(width, height);
    return widget;
}

void LeftOffsetSvgWidget::setTint(const QColor& colour)
{
    if (colour == m_tint)
        return;
    m_tint = colour;
    // paintEvent compares size, ratio and offset but not the tint, so the old image must be
    // dropped here or it would go on being shown.
    m_cache = QImage();
    update();
}

// Redraws the SVG only when the cached image no longer fits; other paints just copy it. A move to
// a screen with another pixel ratio shows up here as a changed ratio.
void LeftOffsetSvgWidget::paintEvent(QPaintEvent*)
{
    if (!m_renderer || !m_renderer->isValid())
        return;
    const double ratio = std::max(1.0, devicePixelRatioF());
    if (m_cache.isNull() || m_cacheSize != size() || m_cacheRatio != ratio || m_cacheOffset != m_leftOffset)
        rebuildCache(ratio);
    if (m_cache.isNull())
        return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_cache);
}

// Renders the SVG n times too large and scales it down, which gives smoother edges than drawing at
// final size. If the image cannot be allocated, the cache fields stay untouched, so the next paint
// sees the mismatch and tries again.
void LeftOffsetSvgWidget::rebuildCache(double r)
{
    // At least one pixel each way, which also keeps the division by W below valid.
    const int W = std::max(1, static_cast<int>(std::lround(width() * r)));
    const int H = std::max(1, static_cast<int>(std::lround(height() * r)));
    // Rounds 2048 / W up, so that the large image is at least 2048 wide: W 200 gives n = 11, and W
    // 2048 gives 1.
    int n = std::max(1, (W + 2047) / W);
    // Lowers n until both sides fit in 4096: W 100 and H 400 start at 21 and end at 10, since 11 *
    // 400 is 4400. At n = 1 the size is accepted even if it is larger.
    while (n > 1 && (W * n > 4096 || H * n > 4096))
        --n;
    QImage image(W * n, H * n, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform
                         | QPainter::LosslessImageRendering);
        // From here on coordinates are the widget's logical ones, mapped to the enlarged image.
        p.scale(n * r, n * r);
        const QSizeF natural = m_renderer->defaultSize();
        QRectF target(rect());
        if (natural.width() > 0 && natural.height() > 0) {
            const QSizeF fitted = natural.scaled(size(), Qt::KeepAspectRatio);
            // Centres the fitted picture in the spare room: 200 by 50 in a widget of 200 by 64
            // starts 7 pixels down.
            target = QRectF(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
        }
        // Rounds the offset to whole device pixels: 1.3 at ratio 2 is 2.6, rounded to 3, which is
        // 1.5 logical pixels.
        target.translate(std::round(r * m_leftOffset) / r, 0.0);
        m_renderer->render(&p, target);
        if (m_tint.isValid()) {
            // image.rect() is in image pixels, so the scale has to go first. SourceIn then swaps
            // every colour for the tint and keeps the drawn shape's coverage. An invalid tint
            // leaves the SVG's own colours.
            p.resetTransform();
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), m_tint);
        }
    }
    if (n > 1)
        image = image.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Set after scaling, so that drawing at the origin covers the widget's logical size and not r
    // times as much.
    image.setDevicePixelRatio(r);
    m_cache = image;
    // Records the inputs of this image for the comparison in paintEvent. The counter rises only
    // for finished builds.
    m_cacheSize = size();
    m_cacheRatio = r;
    m_cacheOffset = m_leftOffset;
    ++m_cacheBuilds;
}
