/*
 * Gives every settings test a known starting state and lets it script what the user would answer.
 * SetUp picks the settings folder, empties both stores, applies built-in theme 1 and installs
 * closures that read and write the fixture's own ScriptedPrompts; TearDown puts the default
 * prompts and theme back. The prompt table, the theme and the stores are shared by the whole
 * process, so a test sets its own values after SetUp and before it creates the dialog that reads
 * them.
 */
#pragma once

// What the settings dialog tests share: a clean store for each test, the
// built-in default theme, prompts that answer from a script, and the
// artefacts folder for pictures.

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QStringList>

namespace settingstest {

inline QString artefactsDir()
{
    // The macro must expand to a string literal at build time. mkpath also succeeds when the
    // folder is already there, so repeated calls do no harm.
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

inline void saveShot(QWidget* widget, const QString& file)
{
    widget->grab().save(artefactsDir() + QLatin1Char('/') + file);
}

/** Scripted answers: every question is logged; open/save return the queued path. */
struct ScriptedPrompts
{
    QString openAnswer;
    QString saveAnswer;
    QString textAnswer;
    bool textAccepted = true;
    bool confirmAnswer = false;
    QStringList told;      // "title|text"
    QStringList asked;     // confirm texts
    QString proposedSave;  // the proposal given to saveFile

    // The closures capture this, so the object must stay where it is until restoreDefaults() has
    // replaced them. Answers are read when a prompt is called, so a test may change them after
    // installing.
    void install()
    {
        auto& p = settingsprompts::current();
        p.openFile = [this](QWidget*, const QString&, const QString&, const QString&) { return openAnswer; };
        p.saveFile = [this](QWidget*, const QString&, const QString& proposal, const QString&) {
            proposedSave = proposal;
            return saveAnswer;
        };
        p.askText = [this](QWidget*, const QString&, const QString&, QString& text) {
            text = textAnswer;
            return textAccepted;
        };
        p.confirm = [this](QWidget*, const QString&, const QString& text) {
            asked << text;
            return confirmAnswer;
        };
        p.tell = [this](QWidget*, settingsprompts::Tone, const QString& title, const QString& text) {
            told << title + QLatin1Char('|') + text;
        };
    }
};

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        // The names and the folder come first, because clear() empties whichever stores are opened
        // after them.
        app::applySettingsFolder();
        app::openNativeSettings()->clear();
        app::openSettings()->clear();
        theme::applyBuiltInTheme(1);
        Packages::scanHook() = {};
        prompts.install();
        QDir(themesFolder()).removeRecursively();
    }

    void TearDown() override
    {
        settingsprompts::restoreDefaults();
        Packages::scanHook() = {};
        theme::applyBuiltInTheme(1);
    }

    static QVariant native(const QString& key) { return app::openNativeSettings()->value(key); }
    static QVariant stored(const QString& key) { return app::openSettings()->value(key); }

    ScriptedPrompts prompts;
};

/** "Section/Page" of the dialog's current page. */
inline QString currentPath(SettingsDialog& dialog)
{
    // Both indices come from the dialog and must be valid, since neither is checked here.
    const auto& section = dialog.sections()[dialog.currentSection()];
    return section.title + QLatin1Char('/') + section.pages[dialog.currentPage()].title;
}

} // namespace settingstest
