#pragma once

// The settings store. Two ways of opening it are used side by side:
//  - the default way (QSettings()): INI files in MORVELLAN_SETTINGS_DIR when
//    it names a folder, else the native store;
//  - by organisation and application name: always the native store
//    ($XDG_CONFIG_HOME/Morvellan/Morvellan.conf here).
// Each key is always opened the same way, so it has one home.

#include <QSettings>
#include <QString>

#include <memory>

namespace app {

/** Organisation and application name of the store. */
inline constexpr const char* kStoreName = "Morvellan";

/** A short-lived store: the default way when MORVELLAN_SETTINGS_DIR is set at
    all (even empty), else by organisation and application name. [[ gui_thread ]] */
std::unique_ptr<QSettings> openSettings();

/** The native store, opened by organisation and application name. [[ gui_thread ]] */
std::unique_ptr<QSettings> openNativeSettings();

/** When MORVELLAN_SETTINGS_DIR is set and not empty: creates that folder and
    makes default-constructed stores INI files in it. Returns the folder, or
    empty when the variable is unset or empty. [[ gui_thread ]] */
QString applySettingsFolder();

/** The folder for new projects: files/projectsFolder when it holds an absolute
    path (cleaned), else Documents/Morvellan/Songs. Not created here. */
QString projectsFolder();

/** The program's version, "2027.0.0". */
QString versionString();

} // namespace app
