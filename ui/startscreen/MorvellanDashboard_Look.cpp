// The start screen's look: the style sheet, the wallpaper behind the window
// and the refresh after a theme change.

#include "ui/startscreen/MorvellanDashboard.h"

#include "ui/startscreen/StartPages.h"
#include "ui/theme/ThemePalette.h"

#include <QLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

// Pushes the current look settings into the start screen's widgets and paints its background.
// applyStyle() copies the wallpaper values into the shared wallpaper object and asks for a
// repaint; paintEvent() later draws from that object, or from the style sheet if there is no
// picture. restyleForTheme() runs applyStyle() first and then recolours what the style sheet does
// not cover, such as the logo and the icons.
void MorvellanDashboard::applyStyle()
{
    LookSettings look = effectiveLookSettings();
    if (!look.wallpaperImage.isEmpty()) {
        // Limits for a picture behind text: a blur of 0.05 is raised to 0.15 and a strength of 0.9
        // lowered to 0.75. Only this local copy changes, not the stored settings.
        look.wallpaperBlur = std::max(0.15f, look.wallpaperBlur);
        look.wallpaperStrength = std::min(0.75f, look.wallpaperStrength);
    }
    if (wallpaper) {
        wallpaper->picture = look.wallpaperImage;
        wallpaper->strength = look.wallpaperStrength;
        wallpaper->blur = look.wallpaperBlur;
        wallpaper->fit = look.wallpaperFit;
    }
    startScreenWallpaperOn() = !look.wallpaperImage.isEmpty();
    setStyleSheet(dashboardStyleSheet(!look.wallpaperImage.isEmpty()));
    if (recentFind) {
        QPalette pal = recentFind->palette();
        pal.setColor(QPalette::PlaceholderText, currentPalette()[PaletteRole::textMuted]);
        recentFind->setPalette(pal);
    }
    if (auto* sidebar = findChild<QFrame*>(QStringLiteral("Sidebar"))) {
        int left = 0;
        int right = 0;
        if (sidebar->layout()) {
            const QMargins m = sidebar->layout()->contentsMargins();
            left = m.left();
            right = m.right();
        }
        int width = 220;
        for (QPushButton* b : { homeNav, recentNav, templatesNav, libraryNav, extensionsNav, bugNav }) {
            if (!b)
                continue;
            // Applies the style sheet set above before measuring; otherwise sizeHint() could still
            // reflect the old font and padding.
            b->ensurePolished();
            width = std::max(width, left + b->sizeHint().width() + right);
        }
        // The width stays between 220 and 340. A widest button of 250 with margins of 12 on both
        // sides gives 274, while one of 330 would need 354 and is cut to 340.
        sidebar->setFixedWidth(std::min(width, 340));
    }
    update();
}

void MorvellanDashboard::restyleForTheme()
{
    applyStyle();
    if (logo)
        logo->setTint(currentPalette()[PaletteRole::textBright]);
    refreshIcons();
    if (extensionsPage)
        extensionsPage->update();
}

void MorvellanDashboard::paintEvent(QPaintEvent* event)
{
    if (wallpaper && !wallpaper->picture.isEmpty()) {
        const QPixmap picture = renderMenuWall(*wallpaper, size(), devicePixelRatioF());
        // A picture that could not be rendered falls through to the plain background.
        if (!picture.isNull()) {
            QPainter p(this);
            p.setClipRegion(event->region());
            p.drawPixmap(0, 0, picture);
            return;
        }
    }
    // A QWidget subclass with its own paintEvent() has to draw PE_Widget itself, or a style sheet
    // background does not appear.
    QStyleOption option;
    option.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
}
