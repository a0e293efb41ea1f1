#pragma once

// Settings keys and the other constant texts of the program, each spelled
// once. Header-only so that every folder can use them; each constant is one
// process-wide object built before main.
//
// There is no table of defaults: readers pass the default to the read and
// apply the limits below where the value is used.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace settingskey {

inline const QString layoutBuiltIn = QStringLiteral("layout/builtIn");                   // text, removed when empty
inline const QString activeLayout = QStringLiteral("packages/activeLayout");             // text, removed when empty
inline const QString activeTheme = QStringLiteral("packages/activeTheme");               // text, removed when empty
inline const QString animatePanels = QStringLiteral("interface/animatePanels");          // bool, true
inline const QString stepSequencerDockHeight = QStringLiteral("stepSequencer/dockHeight"); // int px, 316 below 1
inline const QString autosaveEnabled = QStringLiteral("saving/autosaveEnabled");         // bool, true
inline const QString autosaveIntervalSeconds = QStringLiteral("saving/autosaveIntervalSeconds"); // int, 120
inline const QString confirmQuit = QStringLiteral("general/confirmQuit");                // bool, false
inline const QString clipEditorPulledOnce = QStringLiteral("clipEditor/pulledOnce");     // bool, false
inline const QString auditionSync = QStringLiteral("browser/auditionSync");             // bool, true
inline const QString auditionRepeat = QStringLiteral("browser/auditionRepeat");         // text, one of the repeat labels
inline const QString auditionRepeatBars = QStringLiteral("browser/auditionRepeatBars"); // double bars, 0.25; read only
inline const QString auditionVolume = QStringLiteral("browser/auditionVolume");         // double 0..1, 1.0
inline const QString automationSmooth = QStringLiteral("automationEditor/smooth");       // bool, true
inline const QString disabledPackages = QStringLiteral("packages/disabled");             // text list
inline const QString unsavedMediaPolicy = QStringLiteral("saving/unsavedMediaPolicy");   // "ask", "keep", "delete"
inline const QString hoverNames = QStringLiteral("interface/hoverNames");                // bool, true
inline const QString scalePercent = QStringLiteral("interface/scalePercent");            // int, 100
inline const QString velocityCurveGamma = QStringLiteral("midi/velocityCurveGamma");     // real, 1.0
inline const QString velocityFixed = QStringLiteral("midi/velocityFixed");               // bool, false
inline const QString velocityFixedValue = QStringLiteral("midi/velocityFixedValue");     // int, 100
inline const QString frameRateCapFps = QStringLiteral("perf/frameRateCapFps");           // int, 0 = match display
inline const QString frameRateMode = QStringLiteral("perf/frameRateMode");               // "capped" or "uncapped"
inline const QString mixThreads = QStringLiteral("perf/mixThreads");                     // int, -1 automatic
inline const QString smartDisable = QStringLiteral("perf/smartDisable");                 // bool, false
inline const QString warnOnAudioOverload = QStringLiteral("perf/warnOnAudioOverload");   // bool, true
inline const QString projectsFolder = QStringLiteral("files/projectsFolder");            // text, empty
inline const QString favoriteFolders = QStringLiteral("files/favoriteFolders");          // list of texts
inline const QString favoriteFoldersVersion = QStringLiteral("files/favoriteFoldersVersion"); // int, 0
inline const QString autoPinnedFolders = QStringLiteral("files/autoPinnedFolders");      // list of texts
inline const QString libraryFolders = QStringLiteral("library/folders");                 // list of texts
inline const QString lastAudioDir = QStringLiteral("import/lastAudioDir");               // text, Music folder
inline const QString countInBars = QStringLiteral("record/countInBars");                 // int, 1
inline const QString audioDeviceName = QStringLiteral("audio/deviceName");              // text, empty = system default
inline const QString audioInputDeviceName = QStringLiteral("audio/inputDeviceName");    // text, empty
inline const QString crossDriverCapture = QStringLiteral("audio/crossDriverCapture");   // bool, false
inline const QString countInForceClick = QStringLiteral("record/countInForceClick");     // bool, true
inline const QString showTooltips = QStringLiteral("interface/showTooltips");            // bool, true
inline const QString statusBadgeCpu = QStringLiteral("interface/statusBadges/cpu");      // bool, true
inline const QString statusBadgeFps = QStringLiteral("interface/statusBadges/fps");      // bool, true
inline const QString statusBadgeRam = QStringLiteral("interface/statusBadges/ram");      // bool, true
inline const QString statusBadgeVersion = QStringLiteral("interface/statusBadges/version"); // bool, true
inline const QString linkedFolders = QStringLiteral("packages/linkedFolders");           // map
inline const QString packageOrigins = QStringLiteral("packages/origins");                // map
inline const QString conventionsArrangerTool = QStringLiteral("conventions/arrangerTool");   // int, 0 Select
inline const QString conventionsPianoRollTool = QStringLiteral("conventions/pianoRollTool"); // int, 4 Draw
inline const QString pianoRollEventLaneVisibleFullScreen = QStringLiteral("pianoRoll/eventLaneVisibleFullScreen"); // bool, true
inline const QString conventionsSnapEnabled = QStringLiteral("conventions/snapEnabled");     // bool, true
inline const QString conventionsSnapDivision = QStringLiteral("conventions/snapDivision");   // text, "Line"
inline const QString timelineAutoScroll = QStringLiteral("timeline/autoScroll");             // bool, false
inline const QString timelineSolidClips = QStringLiteral("timeline/solidClips");             // bool, false
inline const QString conventionsRightClickDeletes = QStringLiteral("conventions/rightClickDeletes"); // bool, false
inline const QString conventionsPreset = QStringLiteral("conventions/preset");           // text, removed when empty
inline const QString updatesAutoCheck = QStringLiteral("updates/autoCheck");             // bool, true
inline const QString newsCacheJson = QStringLiteral("news/cacheJson");                   // bytes, the last good feed
inline const QString layoutImportOfferShown = QStringLiteral("layout/importOfferShown"); // bool, false
inline const QString layoutFirstRunShown = QStringLiteral("layout/firstRunShown");     // bool, false
inline const QString vst3OutOfProcess = QStringLiteral("plugins/vst3OutOfProcess");      // bool, false
// What the editor windows learnt per plug-in file (keyed by the cleaned, lower-cased path).
inline const QString pluginEditorSizes = QStringLiteral("plugins/editorSizes");          // map key -> QSize
inline const QString pluginEditorScales = QStringLiteral("plugins/editorScales");        // map key -> double
inline const QString pluginIgnoresHostResize = QStringLiteral("plugins/ignoresHostResize"); // list of keys
inline const QString pluginOwnResizeCorner = QStringLiteral("plugins/ownResizeCorner");  // map key -> QPoint
inline const QString pluginOwnCornerOnly = QStringLiteral("plugins/ownCornerOnly");      // list of keys
inline const QString pluginPictureOnly = QStringLiteral("plugins/pictureOnly");          // list of keys
inline const QString stretchPluginWindows = QStringLiteral("experimental/stretchPluginWindows"); // bool, false

// Keys that start-up itself reads beside the table above.
inline const QString uiLanguage = QStringLiteral("ui/language");                         // text, empty = English
inline const QString workflowActive = QStringLiteral("workflow/active");                 // workflow name

// The theme in use and the header layout (native store for the appearance keys).
inline const QString themeName = QStringLiteral("appearance/themeName");                 // text
inline const QString themePalette = QStringLiteral("appearance/themePalette");           // JSON object text
inline const QString themeLook = QStringLiteral("appearance/themeLook");                 // JSON text, removed when default
inline const QString themeShape = QStringLiteral("appearance/themeShape");               // JSON text, removed when none set
inline const QString themeExtra = QStringLiteral("appearance/themeExtra");               // JSON text, removed when empty
inline const QString workspaceToolbar = QStringLiteral("workspace/toolbar");             // JSON text: header zones

// The settings dialog's last page and the timeline wallpaper.
inline const QString settingsLastPage = QStringLiteral("settings/lastPage");             // "Section/Page" (native store)
inline const QString wallpaperSource = QStringLiteral("appearance/wallpaper/source");    // "theme", "none", "picture"
inline const QString wallpaperPicture = QStringLiteral("appearance/wallpaper/picture");  // file path
inline const QString wallpaperStrength = QStringLiteral("appearance/wallpaper/strength"); // double, 0.42
inline const QString wallpaperBlur = QStringLiteral("appearance/wallpaper/blur");        // double, 0.6
inline const QString wallpaperFit = QStringLiteral("appearance/wallpaper/fit");          // int, 0 fill, 1 tile

} // namespace settingskey

namespace topbar {

struct Control
{
    const char* key;
    const char* description; // shown in the customisation list and the layout.json help
};

/** The top-bar control keys with their descriptions, in help order. */
inline constexpr std::array<Control, 27> controls { {
    { "transport.restart", "Return to Start" },
    { "transport.play", "Play / Pause" },
    { "transport.record", "Record" },
    { "transport.mode", "Arrange / Pattern switch" },
    { "view.timeline", "Arrangement button" },
    { "view.pianoRoll", "Piano Roll button" },
    { "view.stepSequencer", "Step Sequencer button" },
    { "view.mixer", "Mixer button" },
    { "view.pads", "Pad Sampler button" },
    { "view.plugins", "Plug-ins button" },
    { "view.browser", "Browser button" },
    { "view.customize", "Customize button" },
    { "view.history", "Project History button" },
    { "view.arrangementSwitch", "Arrangement button paired with the Clip Launcher button (a second Arrangement button)" },
    { "view.launcher", "Clip Launcher button" },
    { "tools", "Editing tools row (a second line under its cell in the top bar)" },
    { "separator", "Divider between buttons (repeatable)" },
    { "masterKnobs", "Master knob column (currently empty)" },
    { "lcd", "Tempo and time display" },
    { "status", "Status badges (CPU, RAM, FPS, version)" },
    { "menus", "Menus (left out of the top bar they stay on the line above)" },
    { "patterns.new", "+ New Pattern" },
    { "samples.search", "Samples search box" },
    { "files.addFolder", "+ Add Folder" },
    { "mixer.viewState", "Mixer Dock / Fullscreen" },
    { "mixer.close", "Mixer Close" },
    { "transport", "Shorthand for the factory transport bar, tools included" },
} };

/** Prefix of an extension page's button key, followed by the page's panel id. */
inline const QString pagePrefix = QStringLiteral("page.");

// Controls of the simplified face.
inline const QString simpleKey = QStringLiteral("simple.key");
inline const QString simpleUndoRedo = QStringLiteral("simple.undoRedo");
inline const QString simpleSounds = QStringLiteral("simple.sounds");
inline const QString simpleSettings = QStringLiteral("simple.settings");
inline const QString simpleSong = QStringLiteral("simple.song");
inline const QString simpleExport = QStringLiteral("simple.export");
inline const QString transportLoop = QStringLiteral("transport.loop");

inline const QStringList simpleHeaderLeft { QStringLiteral("lcd"), simpleKey, simpleUndoRedo };
inline const QStringList simpleHeaderCentre { QStringLiteral("transport.restart"), QStringLiteral("transport.play"),
                                              QStringLiteral("transport.record"), transportLoop };
inline const QStringList simpleHeaderRight { QStringLiteral("status"), simpleSounds, simpleSettings,
                                             simpleSong, simpleExport };

} // namespace topbar

namespace uiconst {

/** The panes of the main splitter, in their default order. */
inline const QStringList mainPanes { QStringLiteral("assets"), QStringLiteral("trackHeaders"),
                                     QStringLiteral("timeline"), QStringLiteral("browser") };

/** The built-in layout preset that pairs the Arrangement and Clip Launcher buttons. */
inline const QString abletonLayoutName = QStringLiteral("Ableton Live style");

/** Header zones searched for `status`, in order. */
inline const QStringList headerZones { QStringLiteral("headerLeft"), QStringLiteral("headerCenter"),
                                       QStringLiteral("headerRight"), QStringLiteral("patternsHeader"),
                                       QStringLiteral("samplesHeader"), QStringLiteral("filesHeader"),
                                       QStringLiteral("mixerToolbar") };

/** Titles of the browser's navigation cards (also browserPath elements). */
inline const QStringList browserSections { QStringLiteral("All Audio Plugins"), QStringLiteral("Audio Plugins"),
                                           QStringLiteral("Effects"), QStringLiteral("Extensions"),
                                           QStringLiteral("Files"), QStringLiteral("Get Extensions"),
                                           QStringLiteral("Instruments"), QStringLiteral("Layouts"),
                                           QStringLiteral("Library"), QStringLiteral("Themes") };

// Packages
inline const QString packageFormat = QStringLiteral("morvellan.package");
inline const QString provideTheme = QStringLiteral("theme");
inline const QString provideLayout = QStringLiteral("layout");
inline const QString provideIcons = QStringLiteral("icons");
inline const QString providePresets = QStringLiteral("presets");
inline const QString provideScripts = QStringLiteral("scripts");
inline const QString provideFonts = QStringLiteral("fonts");
inline const QString provideSkin = QStringLiteral("skin");
inline const QString themeFileName = QStringLiteral("theme.json");
inline const QString layoutFileName = QStringLiteral("layout.json");

// Theme choices of the settings dialog
inline const QString builtinStealthDark = QStringLiteral("builtin:StealthDark");
inline const QString builtinMorvellanLight = QStringLiteral("builtin:MorvellanLight");
inline const QString builtinGraphite = QStringLiteral("builtin:Graphite");
inline const QString builtinOnyx = QStringLiteral("builtin:Onyx");
inline const QString builtinPrototype = QStringLiteral("builtin:Prototype");
inline const QString themeFilePrefix = QStringLiteral("file:");
inline const QString themePackagePrefix = QStringLiteral("pkg:");

/** Appended to the data that identifies a version render before it is hashed. */
inline const QByteArray renderCacheSuffix = QByteArrayLiteral("\nrender-method:2");

} // namespace uiconst

// Limits applied where a stored value is used (not where it is stored).
namespace settingslimit {

/** saving/autosaveIntervalSeconds: at most 3600; below 16 becomes 15. */
inline int autosaveIntervalSeconds(int stored)
{
    return stored > 3600 ? 3600 : (stored < 16 ? 15 : stored);
}

/** midi/velocityCurveGamma: 0.02 to 6 (a value that is not a number gives 1). */
inline double velocityCurveGamma(double stored)
{
    if (std::isnan(stored))
        return 1.0;
    return std::clamp(stored, 0.02, 6.0);
}

/** midi/velocityFixedValue: 1 to 127. */
inline int velocityFixedValue(int stored)
{
    return std::clamp(stored, 1, 127);
}

/** record/countInBars: 0 (no count-in) to 8. */
inline int countInBars(int stored)
{
    return stored < 1 ? 0 : std::min(stored, 8);
}

/** interface/scalePercent: true when the value changes the interface scale. */
inline bool scalePercentApplies(int stored)
{
    return stored != 100 && stored >= 50 && stored <= 300;
}

/** perf/frameRateMode: only the exact text "uncapped" selects uncapped redraw. */
inline bool frameRateUncapped(const QString& stored)
{
    return stored == QLatin1String("uncapped");
}

} // namespace settingslimit

// Readers of stored values that fall back to the default for a value of the
// wrong form (a settings file edited by hand, a value of another type).
namespace settingsread {

/** A bool: a stored bool, a number (0 false, other true) or the texts
    "true"/"false"/"1"/"0" in any letter case; anything else gives `fallback`. */
inline bool boolValue(const QVariant& v, bool fallback)
{
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return false;
        return fallback;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d != 0.0 : fallback;
}

/** An int; anything that is not a whole number in range gives `fallback`. */
inline int intValue(const QVariant& v, int fallback)
{
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(n);
}

} // namespace settingsread
