/*
 * Reads and writes the two layout choices in the settings and looks up built-in layouts by name.
 * The two keys are independent: setting one does not clear the other.
 */
#include "ui/mainwindow/layout/WindowLayouts.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/browser/BuiltInLayouts.h"

namespace {

// Removing the key for an empty value keeps "nothing chosen" in one form, which the getters read
// back as an empty string.
void storeOrRemove(const QString& key, const QString& value)
{
    auto settings = app::openSettings();
    if (value.isEmpty())
        settings->remove(key);
    else
        settings->setValue(key, value);
}

} // namespace

QString activeBuiltInLayout()
{
    return app::openSettings()->value(settingskey::layoutBuiltIn).toString();
}

void setActiveBuiltInLayout(const QString& name)
{
    storeOrRemove(settingskey::layoutBuiltIn, name);
}

QString activePackageLayoutId()
{
    return app::openSettings()->value(settingskey::activeLayout).toString();
}

void Packages::setActiveLayoutId(const QString& id)
{
    storeOrRemove(settingskey::activeLayout, id);
}

// Returns a copy of the first match; the comparison is case-sensitive.
std::optional<LayoutIO::NamedLayout> findBuiltInLayout(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const LayoutIO::NamedLayout& layout : builtInLayoutPresets())
        if (layout.name == name)
            return layout;
    return std::nullopt;
}
