#pragma once

// The settings dialog, as far as the start-up, the theme and the layout
// handlers need it.

#include <QDialog>
#include <QString>

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    /** Opens every page and saves its picture into folder. */
    static void captureAllPages(SettingsDialog* dialog, const QString& folder);

    /** Opens the page named by "page" or "page/sub-page". */
    static void openPagePath(SettingsDialog* dialog, const QString& path);

    /** An interface preference check box toggled: "interface/showTooltips",
        "interface/animatePanels" or "interface/hoverNames". A state that
        differs from the record is written in place and stored at once;
        tooltips off hides a visible tooltip; animation re-applies the switches. */
    static void interfacePreferenceToggled(const QString& key, bool on);

signals:
    /** Sent after the dialog has changed the theme. */
    void themeChanged();
    /** From the workspace page: apply the layout file at `path`. */
    void layoutApplyRequested(const QString& path);
    /** From the workspace page: export the current layout to `path`. */
    void layoutExportRequested(const QString& path);
    /** From the workspace page: reset the layout. */
    void layoutResetRequested();
    /** The user asks for a rescan of the plug-in folders. */
    void pluginRescanRequested();
};

/** Writes the theme in use into the native store: "appearance/themeName",
    "appearance/themePalette" (every colour, compact JSON), "appearance/themeLook"
    (removed when every choice is the first), "appearance/themeShape" (removed
    when no token is set) and "appearance/themeExtra" (removed when empty). [[ gui_thread ]] */
void storeThemeSettings();

/** Re-applies the animate-panels switch to the whole application: the
    property mvpAnimateInterface and Qt's UI effects, tree views marked
    "morvellanAnimatedTree", and animations carrying "morvellanNaturalMs". [[ gui_thread ]] */
void applyPanelAnimation();
