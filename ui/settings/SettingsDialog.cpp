#include "ui/settings/SettingsDialog.h"

#include "ui/theme/ThemePalette.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSettings>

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

void SettingsDialog::applyThemeFromSettings()
{
    QJsonObject colours;
    const ThemePalette& palette = currentPalette();
    for (const PaletteRoleEntry& entry : paletteRoleTable()) {
        const QColor& c = palette[entry.role];
        colours.insert(QLatin1String(entry.name), c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    }
    QSettings store(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    store.setValue(QStringLiteral("appearance/themeName"), theme::currentThemeName());
    store.setValue(QStringLiteral("appearance/themePalette"),
                   QString::fromUtf8(QJsonDocument(colours).toJson(QJsonDocument::Compact)));
    auto storeNumbers = [&store](const QString& key, const QMap<QString, double>& numbers) {
        if (numbers.isEmpty()) {
            store.remove(key);
            return;
        }
        QJsonObject o;
        for (auto it = numbers.begin(); it != numbers.end(); ++it)
            o.insert(it.key(), it.value());
        store.setValue(key, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    };
    storeNumbers(QStringLiteral("appearance/themeLook"), palette.look);
    storeNumbers(QStringLiteral("appearance/themeShape"), palette.shape);
    store.remove(QStringLiteral("appearance/themeExtra"));
}
