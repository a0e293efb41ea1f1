#pragma once

// The settings dialog, as far as the start-up needs it.

#include <QDialog>
#include <QString>

class SettingsDialog : public QDialog
{
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    /** Stores the theme in use in the appearance settings: its name, its
        colours, look and shape numbers as compact JSON (a key without
        numbers is removed). */
    static void applyThemeFromSettings();

    /** Opens every page and saves its picture into folder. */
    static void captureAllPages(SettingsDialog* dialog, const QString& folder);

    /** Opens the page named by "page" or "page/sub-page". */
    static void openPagePath(SettingsDialog* dialog, const QString& path);
};
