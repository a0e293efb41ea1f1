// The main window's part of an appearance change.
#include "ui/mainwindow/MainWindow.h"

#include "ui/browser/BrowserPanel.h"
#include "ui/browser/PluginsTab.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/timeline/TimelineScrollExtendBar.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QPushButton>

// Hands the new look to the window's parts one after another. A part may not exist yet or may be
// gone, so each is tested before use, and a mark after a step names what has just been done.
void MainWindow::refreshTheme()
{
    if (m_topHeaderBar)
        m_topHeaderBar->refreshTheme();
    themeRefreshMark("topHeader.refreshTheme");

    // The extension panel dock restyles its header and chips.
    if (extpanels::hooks().refreshTheme)
        extpanels::hooks().refreshTheme();
    // The transport skin belongs to the cluster, so it is applied when there is one.
    if (statusCluster) {
        statusCluster->renewFonts();
        statusCluster->applyThemeToBadges();
        applySkinToTransport();
    }
    themeRefreshMark("statusCluster.refreshTheme");
    themeRefreshMark("lcd.refreshTheme");

    // update asks for a repaint on a later turn, so several requests during one theme change merge
    // into one paint.
    if (timeline)
        timeline->update();
    // The song map inside the scroll bar is a look option of the theme.
    if (auto* bar = qobject_cast<TimelineScrollExtendBar*>(scrollExtendBar)) {
        // The option is read anew on each change, so the song map is switched off as well as on.
        bar->setSongMapShown(theme::lookTestHolds(u"scrollBar.songMap=on"));
        bar->update();
    }
    themeRefreshMark("timeline.refreshTheme");

    themeRefreshMark("applyStripLook");

    if (mixerViewWidget)
        mixerViewWidget->update();
    themeRefreshMark("mixerView.applyLook");

    // The header style may have changed: each header takes the look it asks for.
    for (const QPointer<TrackHeaderWidget>& header : trackHeaders)
        if (header) {
            header->applyHeaderStyle();
            header->refreshButtonIcons();
        }
    // Automation rows are found by object name, so renaming them would leave their icons in the
    // old tint. A button without an iconBase property is passed over.
    if (trackHeaderList)
        for (QWidget* row : trackHeaderList->findChildren<QWidget*>(QStringLiteral("AutomationLaneRow")))
            for (QPushButton* button : row->findChildren<QPushButton*>())
                if (!button->property("iconBase").toString().isEmpty())
                    refreshIconTint(button);
    // Headers get an extra repaint when the detailed strip style holds and a mixer exists.
    if (mixerViewWidget && theme::lookTestHolds(u"mixerStrip.style=detailed")) {
        for (const QPointer<TrackHeaderWidget>& header : trackHeaders)
            if (header)
                header->update();
    }
    themeRefreshMark("trackHeaderDetails");

    refreshFileTreeIcons();
    themeRefreshMark("refreshIcons");

    themeRefreshMark("refreshViewButtonStates");
    // The plug-ins tab is reached through the controller, and either may be missing.
    if (m_pluginController && m_pluginController->pluginsTab)
        m_pluginController->pluginsTab->refreshTheme();
    themeRefreshMark("plugins.refreshActivePluginsTheme");
    if (browserPanel)
        browserPanel->refreshTheme();
    themeRefreshMark("browserPanel.refreshTheme");
}
