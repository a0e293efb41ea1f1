// The wallpaper in effect: none, the user's picture with its limits, or the
// theme's own; a picture that has gone shows no wallpaper.
#include "ui/startscreen/StartLook.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/theme/ThemePalette.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stores different wallpaper settings, reads back the look that results from them and the palette,
// and compares picture, strength, blur and fit. The palette's own wallpaper is set up first and
// serves as the fallback for the cases that leave the choice to the theme. Both palette and
// settings outlive the test, so the keys are removed and the palette is put back at the end.
TEST(WallpaperInEffect, SourcePictureLimitsAndMissingFiles)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("wall.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    const QString gone = dir.filePath("gone.png");
    ThemePalette& palette = currentPalette();
    const ThemePalette kept = palette;
    palette.wallpaperImage = picture;
    palette.wallpaperStrength = 0.3f;
    palette.wallpaperBlur = 0.2f;
    // Tiling switched on in the theme shows up as fit being false in the cases that use the
    // theme's picture.
    palette.wallpaperTile = 1;

    // For the user's picture, missing keys give 0.42, 0.6 and fit on. Numbers are held within 0 to
    // 1, so 1.7 becomes 1 and -0.2 becomes 0, while text that is no number reads as 0 and not as
    // the default. A stored fit of 0 means fitted, 1 does not. Without a usable picture everything
    // is zero, whatever is stored.
    const struct {
        const char* name;
        QVariant source, path, strength, blur, fit; // invalid: not stored
        QString image;
        float strengthSeen, blurSeen;
        bool fitSeen;
    } cases[] = {
        { "theme by default", {}, {}, {}, {}, {}, picture, 0.3f, 0.2f, false },
        { "none", "none", picture, 0.5, 0.5, 0, QString(), 0.0f, 0.0f, false },
        { "picture with defaults", "picture", picture, {}, {}, {}, picture, 0.42f, 0.6f, true },
        { "picture limited", "picture", picture, 1.7, -0.2, 1, picture, 1.0f, 0.0f, false },
        { "picture not a number", "picture", picture, "strong", "soft", 0, picture, 0.0f, 0.0f, true },
        { "picture gone", "picture", gone, 0.5, 0.5, 0, QString(), 0.0f, 0.0f, false },
        { "picture empty", "picture", "", 0.5, 0.5, 0, QString(), 0.0f, 0.0f, false },
        { "any other source is the theme's", "theme-ish", gone, {}, {}, {}, picture, 0.3f, 0.2f, false },
    };
    // The order must match the values array in the loop, as both are walked with one index.
    const QString keys[] = { settingskey::wallpaperSource, settingskey::wallpaperPicture, settingskey::wallpaperStrength,
                             settingskey::wallpaperBlur, settingskey::wallpaperFit };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block lets go of the settings object before the look is read.
            const auto settings = app::openSettings();
            const QVariant values[] = { c.source, c.path, c.strength, c.blur, c.fit };
            for (int i = 0; i < 5; ++i) {
                // A key without a value has to be removed, or the one stored by the case before
                // would still count.
                if (values[i].isValid())
                    settings->setValue(keys[i], values[i]);
                else
                    settings->remove(keys[i]);
            }
        }
        const LookSettings look = effectiveLookSettings();
        EXPECT_EQ(look.wallpaperImage, c.image);
        EXPECT_FLOAT_EQ(look.wallpaperStrength, c.strengthSeen);
        EXPECT_FLOAT_EQ(look.wallpaperBlur, c.blurSeen);
        EXPECT_EQ(look.wallpaperFit, c.fitSeen);
    }

    // The theme's picture removed from disk: no wallpaper.
    {
        const auto settings = app::openSettings();
        // With no source stored the theme decides again, so the missing file below is the theme's
        // own.
        for (const QString& key : keys)
            settings->remove(key);
    }
    palette.wallpaperImage = gone;
    EXPECT_TRUE(effectiveLookSettings().wallpaperImage.isEmpty());
    palette = kept;
}

} // namespace
