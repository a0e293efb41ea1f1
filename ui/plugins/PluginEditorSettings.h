#pragma once
// What the editor windows learn about each plug-in's editor, kept per plug-in
// file in the settings group "plugins": size, scale, resizing habits. Keys are
// the cleaned, lower-cased path of the plug-in file. [[ gui_thread ]]

#include <QHash>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

namespace pluginui {

/** The path each open editor was opened with, by plug-in id. */
QHash<std::int32_t, QString>& editorPluginPaths();
/** Plug-ins whose own editor was attached and whose size was not remembered since. */
QSet<std::int32_t>& freshlyAttachedEditors();
/** The engine's path of a plug-in (set by the controller; tests replace it). */
std::function<QString(std::int32_t)>& enginePluginPath();

/** The identity of a plug-in file: cleaned, "/" separators, lower case. */
QString editorSettingsKeyForPath(const QString& path);
/** The key of the plug-in; empty when its path is unknown. */
QString editorSettingsKey(std::int32_t pluginId);

QSize rememberedEditorSize(std::int32_t pluginId);
/** Stores the size at most once per attach of the editor. */
void rememberEditorSize(std::int32_t pluginId, const QSize& size);
/** Stages an in-house editor's size; written 400 ms after the last one. */
void stageEditorSize(const QString& key, const QSize& size);
void flushStagedEditorSizes();
/** Whether staged sizes wait for the flush. */
bool hasStagedEditorSizes();

double editorScaleFor(std::int32_t pluginId);
/** A scale within 0.001 of 1 removes the entry. */
void saveEditorScale(std::int32_t pluginId, double scale);
bool ignoresHostResize(std::int32_t pluginId);
void markIgnoresHostResize(std::int32_t pluginId);
QPoint rememberedOwnResizeCorner(std::int32_t pluginId);
void rememberOwnResizeCorner(std::int32_t pluginId, const QPoint& inset);
bool isOwnCornerOnly(std::int32_t pluginId);
void markOwnCornerOnly(std::int32_t pluginId);
bool isPictureOnly(std::int32_t pluginId);
void markPictureOnly(std::int32_t pluginId);

/** A settings value through the process-wide cache (filled once per key). */
QVariant cachedPluginSetting(const QString& settingsKey);
/** Tests: forgets the cache and the vendor answers. */
void resetPluginSettingsCaches();

/** Whether the plug-in's maker draws its own resize corner in its editors. */
bool vendorHasOwnResizeCorner(std::int32_t pluginId);
/** The maker of a plug-in file: a VST3 bundle's moduleinfo.json, else empty;
    the CLAP descriptor and the VST2 vendor string come through `pluginVendorLookup`. */
QString pluginModuleVendor(const QString& path);
/** Asks a loaded back end for the vendor (CLAP descriptor, VST2 vendor string). */
std::function<QString(const QString& path)>& pluginVendorLookup();

/** The editor stretching switch, read once from the settings store. */
bool stretchExperimentEnabled();
/** Writes the switch, keeps the cached answer and logs the change. */
void setStretchExperiment(bool on);

} // namespace pluginui
