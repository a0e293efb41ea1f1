// The window's settings dialog: the Performance and Saving pages' changes
// reach the window before the control's signal returns.
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsStore.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

TEST(SettingsReactions, FrameRateAndAutosaveChangesReachTheWindow)
{
    app::openNativeSettings()->clear();
    MainWindow window;
    SettingsDialog* dialog = window.makeSettingsDialog();

    auto* rate = dialog->pageWidget(0, 2)->findChild<QComboBox*>(QStringLiteral("FrameRate"));
    ASSERT_TRUE(rate);
    rate->setCurrentIndex(rate->findData(30));
    EXPECT_FALSE(window.frameRateUncapped);
    EXPECT_EQ(window.frameRateCapFps, 30);
    rate->setCurrentIndex(rate->findData(-1));
    EXPECT_TRUE(window.frameRateUncapped);
    dialog->pageWidget(0, 2)->findChild<QCheckBox*>(QStringLiteral("WarnOverload"))->setChecked(false);
    EXPECT_FALSE(window.warnOnAudioOverload);

    QWidget* saving = dialog->pageWidget(0, 3);
    auto* interval = saving->findChild<QComboBox*>(QStringLiteral("AutosaveInterval"));
    interval->setCurrentIndex(interval->findData(30));
    EXPECT_EQ(window.autosaveIntervalSeconds, 30);
    saving->findChild<QCheckBox*>(QStringLiteral("Autosave"))->setChecked(false);
    EXPECT_FALSE(window.autosaveEnabled);
    delete dialog;
}
