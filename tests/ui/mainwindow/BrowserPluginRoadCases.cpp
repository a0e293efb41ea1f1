// The browser's plug-in lists on a first start: what the start-up scan found
// shows without pressing Scan, and a double-clicked effect lands on the
// selected track (else the first), undoably.
// The back ends' headers first: their shared blocks name a member "slots".
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/vst3/InProcHost.h"

#include "support/PluginBackendsShutdown.h"

#include "support/PictureFolders.h"

#include "plugins/scan/PluginCatalogue.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/NavCards.h"
#include "ui/browser/NavStack.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginListPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QStandardItemModel>
#include <QTest>
#include <QUndoStack>

#include <cstdlib>

namespace {

/** Clicks the visible browser card of that title, as a musician does. */
bool clickCard(BrowserPanel& browser, const QString& title)
{
    // Cards of other levels may still exist, so only a visible one counts, which also means the
    // window must be shown first. The back card is left out so that a matching title never leads a
    // level up.
    for (browsernav::NavCard* card : browser.findChildren<browsernav::NavCard*>())
        if (card->title == title && card->isVisible() && card != browser.backCard) {
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(24, card->height() / 2));
            QApplication::processEvents();
            return true;
        }
    return false;
}

browsernav::PluginListPanel* listOnTop(BrowserPanel& browser)
{
    // Gives null when there is no stack or when the top level is something other than a plug-in
    // list, so callers check it before use.
    return browser.navStack ? dynamic_cast<browsernav::PluginListPanel*>(browser.navStack->top()) : nullptr;
}

QModelIndex rowNamed(QStandardItemModel* model, const QString& name)
{
    // The search is recursive because plug-ins sit below folder rows. It stops at the first exact
    // match, and an absent name gives an invalid index.
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QStringList rowNames(QStandardItemModel* model)
{
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i) {
        // Only the children of the top rows are collected. The folder names themselves are left
        // out, so a folder cannot be mistaken for a plug-in.
        const QModelIndex folder = model->index(i, 0);
        for (int j = 0; j < model->rowCount(folder); ++j)
            names << model->index(j, 0, folder).data().toString();
    }
    return names;
}

void doubleClickRow(browsernav::PluginListPanel& list, const QModelIndex& index)
{
    auto* tree = static_cast<QTreeView*>(list.tree);
    // Scrolling comes first, because the rectangle is in viewport coordinates and a row outside
    // the view could not be hit.
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

// Switches panel animations off for one scope, so that a level is in place as soon as its click is
// handled. It is declared before the window and so outlives it. The destructor turns animations on
// whatever they were before.
struct AnimationsOff {
    AnimationsOff() { uiprefs::current().animatePanels = false; }
    ~AnimationsOff() { uiprefs::current().animatePanels = true; }
};

} // namespace

TEST(BrowserPluginRoad, TheStartUpScanFillsTheEffectsListWithoutAskingForAScan)
{
    // A first start: no catalogue kept, one plug-in file in the only search folder.
    const QString folder = testsupport::freshSandboxFolder(QStringLiteral("road-"), QStringLiteral("scan"));
    QDir().mkpath(folder + QStringLiteral("/plugins"));
    // Caches and search folder all point into the sandbox, so neither an earlier scan nor the
    // machine's own plug-ins can reach the list. They have to be set before the window is built
    // and stay set until the probe is done.
    const QList<QPair<const char*, QString>> env {
        { "MORVELLAN_PLUGIN_SCAN_CACHE", folder + QStringLiteral("/plugin-scan.json") },
        { "MORVELLAN_PLUGIN_SHELL_CACHE", folder + QStringLiteral("/plugin-shells.json") },
        { "MORVELLAN_PLUGIN_CATALOG_CACHE", folder + QStringLiteral("/plugin-catalog.json") },
        { "MORVELLAN_PLUGIN_FOLDERS", folder + QStringLiteral("/plugins") },
    };
    for (const auto& [name, value] : env)
        ::setenv(name, value.toUtf8().constData(), 1);
    QFile file(folder + QStringLiteral("/plugins/Glue Bus.vst3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is plain text, so the entry can only be named after its file: "Glue Bus".
    file.write("a plug-in file");
    file.close();
    // The test means nothing unless the catalogue starts out unscanned.
    ASSERT_TRUE(pluginCatalogNeedsScan());

    AnimationsOff animations;
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents();
    BrowserPanel& browser = *w.browserPanel;
    ASSERT_TRUE(clickCard(browser, QStringLiteral("Audio Plugins")));
    ASSERT_TRUE(clickCard(browser, QStringLiteral("Effects")));
    browsernav::PluginListPanel* list = listOnTop(browser);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(rowNames(list->model).contains(QStringLiteral("Glue Bus")));
    // isVisibleTo asks about the banner relative to the list, so hidden parents would not change
    // the answer.
    EXPECT_TRUE(list->scanBanner->isVisibleTo(list)) << "nothing scanned yet";

    // The window's deferred start; the list follows once its files are known, with no Scan pressed.
    w.pluginController()->startBackgroundProbe();
    // The wait keeps the event loop running, which the background work needs to deliver its
    // results. It ends as soon as the catalogue is known, or fails after 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pluginCatalogNeedsScan(); }, 30000));
    // The list is looked up again, since the refresh may have put a new panel on top and the old
    // pointer would then dangle.
    list = listOnTop(browser);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(rowNames(list->model).contains(QStringLiteral("Glue Bus"))) << rowNames(list->model).join(", ").toStdString();
    EXPECT_FALSE(list->scanBanner->isVisibleTo(list));
    // Probing goes on after the files are listed. It has to finish before the variables are
    // removed, or its late work would fall outside the sandbox.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.pluginController()->probePassActive; }, 60000));
    QDir().mkpath(UI_ARTEFACT_DIR);
    EXPECT_TRUE(w.rightSidebar->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/browser-effects-after-start-scan.png")));
    for (const auto& entry : env)
        ::unsetenv(entry.first);
}

TEST(BrowserPluginRoad, ADoubleClickedEffectGoesOnTheSelectedTrackElseTheFirst)
{
    // The case needs a real effect that can be loaded, so it is skipped where that plug-in was not
    // built.
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(48000.0);
    // The back ends are registered before the window exists, and the inner block makes sure that
    // the window and its inserts are gone before they are shut down at the end.
    morvellan::plugins::registerPluginBackends();
    {
        AnimationsOff animations;
        MainWindow w;
        w.resize(1700, 920);
        w.show();
        QApplication::processEvents();
        MixerView* mixer = w.mixerViewWidget.data();
        ASSERT_NE(mixer, nullptr);
        // The first case selects index 2, so at least three headers must exist.
        ASSERT_GE(w.trackHeaders.size(), 3);
        BrowserPanel& browser = *w.browserPanel;
        ASSERT_TRUE(clickCard(browser, QStringLiteral("Audio Plugins")));
        ASSERT_TRUE(clickCard(browser, QStringLiteral("Effects")));
        browsernav::PluginListPanel* list = listOnTop(browser);
        ASSERT_NE(list, nullptr);
        // The index is used in both rounds and is not a persistent one, so it holds only while the
        // model keeps its rows.
        const QModelIndex eq = rowNamed(list->model, QStringLiteral("Morvellan Dynamic EQ"));
        ASSERT_TRUE(eq.isValid()) << rowNames(list->model).join(", ").toStdString();

        // Tracks count from 0 here, whereas the status text counts from 1: landing on 2 is
        // reported as Track 3.
        struct Case {
            const char* what;
            int selectedTrack; // -1: none selected
            int landsOn;
        };
        for (const Case& c : { Case { "selected track", 2, 2 }, Case { "no track selected", -1, 0 } }) {
            // The selection of the round before is cleared first, otherwise the second case would
            // still have track 2 selected.
            for (TrackHeaderWidget* header : w.trackHeaders)
                if (header)
                    header->setSelected(false);
            if (c.selectedTrack >= 0) {
                TrackHeaderWidget* header = w.trackHeaders[c.selectedTrack];
                QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, 6));
                QApplication::processEvents();
                // Confirms that the click selected exactly this track. If it had not, the effect
                // could land elsewhere for a reason unrelated to the browser.
                ASSERT_EQ(w.selectedTrackIdsInOrder(), QList<int> { c.selectedTrack }) << c.what;
            }
            const QList<std::int32_t> before = mixer->stripInsertIds(c.landsOn);
            const int steps = w.undoStack->count();
            QStringList statuses;
            // The slot writes into a list local to this round, so the connection is cut right
            // after the double click.
            const QMetaObject::Connection said = QObject::connect(
                w.pluginController(), &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
            doubleClickRow(*list, eq);
            QObject::disconnect(said);
            const QList<std::int32_t> after = mixer->stripInsertIds(c.landsOn);
            // Exactly one more insert is expected: the single click before the double click must
            // not add one of its own. The collected messages are printed because they tell why a
            // load failed.
            ASSERT_EQ(after.size(), before.size() + 1) << c.what << ": " << statuses.join(" | ").toStdString();
            // A new effect goes to the end of the chain, so the last id is the added one.
            const std::int32_t added = after.last();
            EXPECT_FALSE(statuses.filter(QStringLiteral(" added to Track %1's FX chain").arg(c.landsOn + 1)).isEmpty())
                << c.what << ": " << statuses.join(" | ").toStdString();
            QString placement;
            QColor colour;
            w.pluginController()->describePlacement(added, &placement, &colour);
            // The controller has to know the placement as well, not only the mixer strip.
            EXPECT_NE(placement, QStringLiteral("Not on a track")) << c.what;

            // The whole insertion is one undo step, so a single undo empties the slot and a single
            // redo fills it. The redo leaves the effect in place for the picture taken after the
            // loop.
            ASSERT_EQ(w.undoStack->count(), steps + 1) << c.what;
            w.undoStack->undo();
            EXPECT_EQ(mixer->stripInsertIds(c.landsOn).size(), before.size()) << c.what << ": undo takes it out";
            w.undoStack->redo();
            EXPECT_EQ(mixer->stripInsertIds(c.landsOn).size(), before.size() + 1) << c.what << ": redo puts it back";
        }
        QDir().mkpath(UI_ARTEFACT_DIR);
        EXPECT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/browser-effect-on-selected-track.png")));
    }
    // Runs only after the block above has destroyed the window, so no loaded plug-in is still in
    // use by it.
    testsupport::shutdownPluginBackends();
}
