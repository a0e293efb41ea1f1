#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
{
}

void SettingsDialog::captureAllPages(SettingsDialog* dialog, const QString& folder)
{
    if (dialog)
        dialog->grab().save(folder + QStringLiteral("/settings.png"));
}

void SettingsDialog::openPagePath(SettingsDialog* dialog, const QString& path)
{
    if (dialog)
        dialog->setProperty("openPage", path);
}

void storeThemeSettings()
{
    const ThemePalette& palette = currentPalette();
    auto compact = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };

    QJsonObject colours;
    for (const PaletteRoleEntry& entry : paletteRoleTable()) {
        const QColor& c = palette[entry.role];
        colours.insert(QLatin1String(entry.name), c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    }

    const auto store = app::openNativeSettings();
    store->setValue(settingskey::themeName, theme::currentThemeName());
    store->setValue(settingskey::themePalette, compact(colours));

    if (palette.look == LookBlock {}) {
        store->remove(settingskey::themeLook);
    } else {
        QJsonObject look;
        for (const LookOption& option : lookOptionTable()) {
            const int choice = option.get(palette.look);
            if (choice < int(option.choices.size()))
                look.insert(QLatin1String(option.key), QString::fromLatin1(option.choices[choice]));
        }
        store->setValue(settingskey::themeLook, compact(look));
    }

    const QJsonObject shape = shapeTokensToJson(palette.shape);
    if (shape.isEmpty())
        store->remove(settingskey::themeShape);
    else
        store->setValue(settingskey::themeShape, compact(shape));

    const QString extra = themeExtraText(palette);
    if (extra.isEmpty())
        store->remove(settingskey::themeExtra);
    else
        store->setValue(settingskey::themeExtra, extra);
}
