#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "plugins/mvphost/HostServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QPixmap>
#include <QToolTip>
#include <QTreeView>
#include <QVariantAnimation>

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

void SettingsDialog::interfacePreferenceToggled(const QString& key, bool on)
{
    UiPreferences& prefs = uiprefs::current();
    bool* field = key == settingskey::showTooltips   ? &prefs.showTooltips
                  : key == settingskey::animatePanels ? &prefs.animatePanels
                  : key == settingskey::hoverNames    ? &prefs.hoverNames
                                                      : nullptr;
    if (!field || *field == on)
        return;
    *field = on;
    app::openSettings()->setValue(key, on);
    if (field == &prefs.showTooltips && !on)
        QToolTip::hideText();
    if (field == &prefs.animatePanels)
        applyPanelAnimation();
}

void applyPanelAnimation()
{
    const bool animate = uiprefs::current().animatePanels;
    mvphost::setAnimateInterface(animate);
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->property("morvellanAnimatedTree").toBool())
            if (auto* tree = qobject_cast<QTreeView*>(widget))
                tree->setAnimated(animate);
        for (QVariantAnimation* animation : widget->findChildren<QVariantAnimation*>()) {
            const QVariant natural = animation->property("morvellanNaturalMs");
            if (natural.isValid())
                animation->setDuration(animate ? natural.toInt() : 0);
        }
    }
}
