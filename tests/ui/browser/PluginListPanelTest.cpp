// The browser's plug-in lists over the installed Zam, LSP and DPF plug-ins
// (a catalogue of their real paths): format merging, groups, the row menu and
// its settings, clicks and drags, the scan banner, the row delegate's picture
// sizes and cache, the name rules, and pictures of the lists.
#include "CardStyleGuard.h"
#include "app/core/SettingsStore.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/PluginPreferences.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginListPanel.h"
#include "ui/browser/PluginNameRules.h"
#include "ui/browser/PluginThumbnails.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/PluginPictures.h"
#include "ui/browser/NavCards.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

using browsernav::PluginListPanel;
using browsernav::PluginListRow;

// Creates the output folder on each call, because QImage and QPixmap do not make missing folders
// when they save.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Hashes the name into 32 upper-case hex digits, the length of a VST3 class id. The same name
// gives the same id, so a test can work out the id it expects from the plug-in's name alone.
QString classIdFor(const QString& name)
{
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// In this suite kind 0 marks an instrument and 1 an effect. The vendor and all ids stay at their
// defaults, so a caller that needs an id sets it afterwards.
PluginDescriptor entry(const QString& name, const QString& path, std::uint32_t kind)
{
    PluginDescriptor d;
    d.name = name;
    d.path = path;
    d.kind = kind;
    return d;
}

// The catalogue a scan of this machine's plug-in folders gives: every VST3
// bundle (with a class id, as expanded entries carry), CLAP file, Zam and LSP
// VST2 file, three DPF/Zyn instruments and two in-house plug-ins.
void loadInstalledCatalogue()
{
    // The catalogue is shared by the whole process, so it is emptied first; otherwise each test
    // using the fixture would add the same plug-ins again and the row counts would grow.
    QList<PluginDescriptor>& cat = pluginscan::catalogue();
    cat.clear();
    // VST3 bundles are folders, hence QDir::Dirs here and QDir::Files for the other formats. The
    // two patterns overlap, but a folder matching both is listed once.
    for (const QFileInfo& f : QDir("/usr/lib/vst3").entryInfoList({ "Zam*.vst3", "Za*.vst3" }, QDir::Dirs, QDir::Name)) {
        PluginDescriptor d = entry(f.completeBaseName(), f.absoluteFilePath(), 1);
        d.vst3ClassId = classIdFor(d.name);
        cat << d;
    }
    for (const QFileInfo& f : QDir("/usr/lib/clap").entryInfoList({ "Za*.clap" }, QDir::Files, QDir::Name)) {
        PluginDescriptor d = entry(f.completeBaseName(), f.absoluteFilePath(), 1);
        d.clapId = "com.zamaudio." + f.completeBaseName();
        cat << d;
    }
    // VST2 entries get no id, so only their path identifies them. Their display name can keep the
    // file's suffix: ZamComp-vst.so is listed as "ZamComp-vst" and must still merge with
    // "ZamComp".
    for (const QFileInfo& f : QDir("/usr/lib/vst").entryInfoList({ "Za*-vst.so" }, QDir::Files, QDir::Name))
        cat << entry(pluginscan::displayNameForFile(f.absoluteFilePath()), f.absoluteFilePath(), 1);
    for (const QFileInfo& f : QDir("/usr/lib/vst/lsp-plugins").entryInfoList({ "*.so" }, QDir::Files, QDir::Name))
        cat << entry(pluginscan::displayNameForFile(f.absoluteFilePath()), f.absoluteFilePath(), 1);
    // These three are added by name without looking at the disk, so the instrument entries do not
    // depend on what is installed.
    for (const char* file : { "Kars-vst.so", "Nekobi-vst.so", "ZynAddSubFX.so" })
        cat << entry(pluginscan::displayNameForFile(QString("/usr/lib/vst/") + file), QString("/usr/lib/vst/") + file, 0);
    // In-house plug-ins have no file: the path is empty and inHouseId identifies them.
    PluginDescriptor reverb = entry("Morvellan Reverb", QString(), 1);
    reverb.inHouseId = "morvellan-reverb";
    PluginDescriptor fm = entry("Morvellan FM", QString(), 0);
    fm.inHouseId = "morvellan-fm";
    cat << reverb << fm;
    // With needsScan false the scan banner has no reason to show; the banner test sets it to true
    // again before it builds its panel.
    pluginscan::CatalogueFlags& flags = pluginscan::catalogueFlags();
    flags.loaded = true;
    flags.lazyAdded = true;
    flags.needsScan = false;
    // Has to come last, since the instrument and effect lists are derived from the catalogue
    // filled above.
    pluginscan::rebuildInstrumentAndEffectLists();
}

// Reads only the top-level rows, which are the group folders, with their count suffix, as in "VST3
// (17)".
QStringList topTexts(const QStandardItemModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->item(r)->text();
    return out;
}

// Searches folders and their children for the whole text, so "ZamComp" does not hit "ZamComp-vst".
// Only the first hit is asked for, and the result is null when there is none.
QStandardItem* findRow(const QStandardItemModel* model, const QString& name)
{
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : model->itemFromIndex(hits.first());
}

// findChildren also descends into submenus, so a format such as "CLAP" inside "Open as" can be
// found from the top menu. The first match wins; null means the menu has no such entry.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Lists the menu's own entries without those of its submenus. Separators become "-", so a
// comparison also checks the grouping.
QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

struct Fixture : ::testing::Test
{
    void SetUp() override
    {
        // One bundle stands for the whole package. A skip in SetUp also keeps the test body from
        // running, so the exact counts below are not checked on a machine without it.
        if (!QFileInfo::exists("/usr/lib/vst3/ZamComp.vst3"))
            GTEST_SKIP() << "zam-plugins is not installed";
        // Settings outlive a test, so a format preference or sort mode left by an earlier one
        // would change which rows and folders appear.
        app::openSettings()->remove("plugins/preferredFormats");
        app::openSettings()->remove("browser/pluginListSort");
        loadInstalledCatalogue();
    }
};

TEST(PluginNameRules, CleanedNamesAndFormatRanks)
{
    // Suffixes can come off in turn: "Synth VSTi x64" loses both. Stripping must leave a usable
    // name: "AB vst" becomes "ab", but "A vst" would leave one letter and so keeps its suffix as
    // "avst". "Clap Clap" loses only its last word.
    const struct { const char* name; const char* cleaned; } names[] = {
        { "ZamComp", "zamcomp" }, { "ZamComp-vst", "zamcomp" }, { "Serum_x64", "serum" },
        { "Diva (32-bit)", "diva" }, { "Synth VSTi x64", "synth" }, { "  ---  ", "---" },
        { "AB vst", "ab" }, { "A vst", "avst" }, { "Clap Clap", "clap" }, { "EQ8 Win64", "eq8" },
    };
    for (const auto& n : names)
        EXPECT_EQ(cleanPluginName(n.name), QString(n.cleaned)) << n.name;
    // A lower rank is preferred when formats merge. Labels are compared with their case, so "vst3"
    // gets 5, the rank that "Built in" has too.
    const struct { const char* label; int rank; } ranks[] = {
        { "VST3", 0 }, { "CLAP", 1 }, { "AU", 2 }, { "VST2", 3 }, { "VST2, 32-bit", 4 }, { "Built in", 5 }, { "vst3", 5 },
    };
    for (const auto& r : ranks)
        EXPECT_EQ(pluginFormatRank(r.label), r.rank) << r.label;
}

// The path is made from name and label but not the vendor, so rows of two makers can share one
// path and a merge has to tell them apart by vendor.
PluginListRow row(const QString& name, const QString& label, const QString& vendor = {}, int format = 0)
{
    PluginListRow r;
    r.name = name;
    r.formatLabel = label;
    r.vendor = vendor;
    r.path = "/p/" + name + "." + label;
    // A format of 0 means it is taken from the label. Labels not named here give 2, so "VST2" and
    // "VST2, 32-bit" share one number and differ only in their label.
    r.format = format ? format : label == "VST3" ? 1 : label == "CLAP" ? 3 : label == "Built in" ? 4 : 2;
    return r;
}

// Writes each row as name/label, then the labels of its other formats in brackets, in stored
// order. "Diva x64/VST3[VST2,VST2, 32-bit]" holds two others, not three, because the second label
// has a comma of its own.
QStringList describe(const std::vector<PluginListRow>& rows)
{
    QStringList out;
    for (const PluginListRow& r : rows) {
        QStringList others;
        for (const QVariant& v : r.otherFormats)
            others << v.toStringList().value(0);
        out << r.name + "/" + r.formatLabel + (others.isEmpty() ? QString() : "[" + others.join(",") + "]");
    }
    return out;
}

TEST(PluginFormats, MergeKeepsOneRowPerProductInItsPreferredFormat)
{
    // This test does not use the fixture, so it clears the preference itself; the first table
    // needs the plain rank order.
    app::openSettings()->remove("plugins/preferredFormats");
    // Rows join when their cleaned names agree, their vendors do not conflict and their formats
    // differ. All three Diva names clean to "diva"; ranks 4, 3 and 0 make the VST3 row lead, with
    // the others following by rank. For Compressor the VST2 row joins Bolt's row and leaves Acme's
    // alone.
    const struct { const char* what; std::vector<PluginListRow> rows; QStringList expected; } cases[] = {
        { "three formats",
          { row("Diva (32-bit)", "VST2, 32-bit"), row("Diva", "VST2"), row("Diva x64", "VST3") },
          { "Diva x64/VST3[VST2,VST2, 32-bit]" } },
        { "CLAP before VST2", { row("Kars-vst", "VST2"), row("Kars", "CLAP") }, { "Kars/CLAP[VST2]" } },
        { "two makers' Compressor stay two rows",
          { row("Compressor", "VST3", "Acme"), row("Compressor", "VST3", "Bolt"), row("Compressor", "VST2", "Bolt") },
          { "Compressor/VST3", "Compressor/VST3[VST2]" } },
        { "one format never merges with itself", { row("Delay", "VST3"), row("Delay", "VST3") },
          { "Delay/VST3", "Delay/VST3" } },
        { "an empty vendor joins", { row("Gate", "VST3", "Zam"), row("Gate", "CLAP") }, { "Gate/VST3[CLAP]" } },
        { "built in never merges", { row("Reverb", "Built in"), row("Reverb", "VST3") }, { "Reverb/Built in", "Reverb/VST3" } },
    };
    for (const auto& c : cases) {
        // mergePluginFormats changes the vector in place, so it gets a copy of the constant case.
        std::vector<PluginListRow> rows = c.rows;
        browsernav::mergePluginFormats(rows);
        EXPECT_EQ(describe(rows), c.expected) << c.what;
    }
    // A stored preference wins; one naming a missing format is ignored.
    app::openSettings()->setValue("plugins/preferredFormats", QVariantMap { { "diva", "VST2" }, { "kars", "AU" } });
    // The preference map is keyed by cleaned name. Diva asks for VST2, which exists; Kars asks for
    // AU, which none of its rows has, so the rank order decides and CLAP leads.
    std::vector<PluginListRow> rows { row("Diva (32-bit)", "VST2, 32-bit"), row("Diva", "VST2"), row("Diva x64", "VST3"),
                                      row("Kars-vst", "VST2"), row("Kars", "CLAP") };
    browsernav::mergePluginFormats(rows);
    // The preference matches the exact label: "VST2, 32-bit" comes first in the input but is not
    // taken for "VST2". The remaining formats keep their rank order, VST3 before the 32-bit one.
    EXPECT_EQ(describe(rows), (QStringList { "Diva/VST2[VST3,VST2, 32-bit]", "Kars/CLAP[VST2]" }));
    // The two Diva rows that were not chosen are kept as alternates of the chosen one.
    EXPECT_EQ(rows[0].alternates.size(), 2u);
    app::openSettings()->remove("plugins/preferredFormats");
}

TEST(PluginFormats, ChannelVariantsAndCountSuffixes)
{
    // The rank orders the variants of one product: 0 for stereo, 1 for no marker, 2 for
    // mono/stereo, 3 for mono. Brackets are optional, as "Wide Stereo" shows. "Stereo" alone keeps
    // its name, because removing the marker would leave nothing.
    const struct { const char* name; const char* base; int rank; } cases[] = {
        { "Synth (Stereo)", "Synth", 0 }, { "Synth", "Synth", 1 }, { "Synth Mono/Stereo", "Synth", 2 },
        { "Synth (mono)", "Synth", 3 }, { "Stereo", "Stereo", 1 }, { "Wide Stereo", "Wide", 0 },
    };
    for (const auto& c : cases) {
        const auto [base, rank] = browsernav::monoStereoBase(c.name);
        EXPECT_EQ(base, QString(c.base)) << c.name;
        EXPECT_EQ(rank, c.rank) << c.name;
    }
    EXPECT_EQ(browsernav::stripCountSuffix("VST2  (12)"), QString("VST2"));
    // A count with no name before it is left as it is, so the result does not become empty.
    EXPECT_EQ(browsernav::stripCountSuffix("  (3)"), QString("  (3)"));
}

TEST_F(Fixture, EffectsShowEachZamPluginOnceAsVst3)
{
    PluginListPanel panel(false);
    panel.resize(320, 900);
    // The false passed to the panel selects effects. The 17 Zam plug-ins come in three formats but
    // show once under VST3, which leaves only the 135 LSP files under VST2.
    EXPECT_EQ(topTexts(panel.model), (QStringList { "Native  (1)", "VST3  (17)", "VST2  (135)" }));
    QStandardItem* vst3 = panel.model->item(1);
    for (int r = 0; r < vst3->rowCount(); ++r) {
        QStandardItem* item = vst3->child(r);
        EXPECT_TRUE(item->data(browsernav::PathRole).toString().endsWith(".vst3")) << item->text().toStdString();
        // Two other formats per row, CLAP and VST2, show that all three entries were merged.
        EXPECT_EQ(item->data(browsernav::OtherFormatsRole).toList().size(), 2) << item->text().toStdString();
    }
    const QMap<QString, QVariant> report = panel.report();
    EXPECT_EQ(report.keys(), (QStringList { "picturesDecoded", "plugins", "withPicture" }));
    // The report counts merged rows, 153 here, and not the catalogue's separate entries for each
    // format.
    EXPECT_EQ(report.value("plugins").toInt(), 1 + 17 + 135);
    // Mode 2 groups by vendor. The test catalogue sets no vendor, so the Zam rows fall under
    // "Unknown", while the LSP rows appear under the name of their subfolder.
    panel.setSortMode(2);
    EXPECT_EQ(topTexts(panel.model), (QStringList { "Morvellan  (1)", "Unknown  (17)", "lsp-plugins  (135)" }));
    EXPECT_EQ(app::openSettings()->value("browser/pluginListSort").toInt(), 2);
    // Stored sort values other than 2 and 3 open by type.
    for (int stored : { 0, 1, 7 }) {
        // Written before the panel is built, because the constructor reads the stored mode. Each
        // of these values must end up as 3, by type.
        app::openSettings()->setValue("browser/pluginListSort", stored);
        PluginListPanel other(false);
        EXPECT_EQ(other.sortMode, 3) << stored;
    }
}

TEST_F(Fixture, OpenAsStoresThePreferredFormatAndTheRowBecomesIt)
{
    PluginListPanel panel(false);
    panel.resize(320, 900);
    panel.show();
    // Lets the shown panel finish its layout, so that visualRect gives real positions for the menu
    // call.
    QApplication::processEvents();
    QList<QPair<QString, QString>> activated;
    panel.activationCallback = [&](const QString& path, const QString& id) { activated << qMakePair(path, id); };
    QStandardItem* zam = findRow(panel.model, "ZamComp");
    ASSERT_NE(zam, nullptr);
    // Brings the row into the viewport, since showRowMenu finds its row from a point.
    panel.tree->scrollTo(zam->index());
    QStringList openAs;
    // menuRunner takes the place of running the menu on screen: it receives the finished menu and
    // returns the chosen action, or null for a menu closed without a choice.
    panel.menuRunner = [&](QMenu* menu) -> QAction* {
        QAction* sub = actionNamed(menu, "Open as");
        for (QAction* a : sub->menu()->actions())
            openAs << a->text() + (a->isChecked() ? "*" : "");
        EXPECT_EQ(actionTexts(menu), (QStringList { "Add to Favorites", "-", "Open as", "-", "Move to Instruments",
                                                    "Move to Effects", "-", "Use the scanned type", "-",
                                                    "Run in a separate process" }));
        // The row is already an effect, so moving it to the effects is disabled.
        EXPECT_FALSE(actionNamed(menu, "Move to Effects")->isEnabled());
        EXPECT_TRUE(actionNamed(menu, "Run in a separate process")->toolTip().startsWith("Hosts this plugin in its own"));
        // The menu is never shown, so it needs its size set before it can be grabbed.
        menu->adjustSize();
        EXPECT_TRUE(menu->grab().save(artefact("browser_row_menu.png")));
        for (QAction* a : sub->menu()->actions())
            if (a->text() == "VST2")
                return a;
        return nullptr;
    };
    panel.showRowMenu(panel.tree->visualRect(zam->index()).center());
    EXPECT_EQ(openAs, (QStringList { "VST3*", "CLAP", "VST2" }));
    // Stored under the cleaned name, "zamcomp", so the choice holds for the product whatever name
    // each format's file gives it.
    EXPECT_EQ(app::openSettings()->value("plugins/preferredFormats").toMap().value("zamcomp").toString(), QString("VST2"));
    // Choosing a format also opens the plug-in, exactly once and from the file of the new format.
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0].first, QString("/usr/lib/vst/ZamComp-vst.so"));
    // The row is looked up again instead of going through the old item, because the choice
    // regroups the list: the product now has the VST2 entry's name and sits in the VST2 folder,
    // which grows from 135 to 136.
    QStandardItem* now = findRow(panel.model, "ZamComp-vst");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->data(browsernav::PathRole).toString(), QString("/usr/lib/vst/ZamComp-vst.so"));
    EXPECT_EQ(now->parent()->text(), QString("VST2  (136)"));
    // A VST2 row has no separate-process entry.
    panel.menuRunner = [](QMenu* menu) -> QAction* {
        EXPECT_EQ(actionNamed(menu, "Run in a separate process"), nullptr);
        return nullptr;
    };
    panel.showRowMenu(panel.tree->visualRect(now->index()).center());
    app::openSettings()->remove("plugins/preferredFormats");
}

TEST_F(Fixture, TheRowMenuWritesFavouritesAndIsolationAndSurvivesItsPanel)
{
    // Lives on the heap because the last menu below deletes it while showRowMenu is still running.
    auto* panel = new PluginListPanel(false);
    panel->resize(320, 900);
    panel->show();
    QApplication::processEvents();
    QStandardItem* zam = findRow(panel->model, "ZamDelay");
    ASSERT_NE(zam, nullptr);
    panel->tree->scrollTo(zam->index());
    const QPoint at = panel->tree->visualRect(zam->index()).center();
    QList<QPair<QString, bool>> isolated;
    panel->isolationCallback = [&](const QString& p, bool on) { isolated << qMakePair(p, on); };
    panel->menuRunner = [](QMenu* menu) { return actionNamed(menu, "Add to Favorites"); };
    panel->showRowMenu(at);
    // The favourite key puts "id:" before the plug-in's id, so it is tied to the class id and not
    // to the path.
    const QString key = zam->data(browsernav::FavoriteKeyRole).toString();
    EXPECT_EQ(key, "id:vst3:" + classIdFor("ZamDelay"));
    EXPECT_TRUE(zam->data(browsernav::FavoriteRole).toBool());
    // Accepts the key either in the stored setting or in the list held in memory.
    EXPECT_TRUE(app::openSettings()->value("plugins/favorites").toStringList().contains(key)
                || plugins::favorites().keys.contains(key));
    panel->menuRunner = [](QMenu* menu) {
        QAction* a = actionNamed(menu, "Run in a separate process");
        // A real click would toggle a checkable action before the menu returns. The runner only
        // hands the action back, so it toggles it itself; the callback then reports the new state,
        // true.
        a->setChecked(!a->isChecked());
        return a;
    };
    panel->showRowMenu(at);
    ASSERT_EQ(isolated.size(), 1);
    EXPECT_EQ(isolated[0], qMakePair(QString("/usr/lib/vst3/ZamDelay.vst3"), true));
    // The panel goes while its menu runs: nothing more happens.
    panel->activationCallback = [](const QString&, const QString&) { ADD_FAILURE() << "called after the panel went"; };
    // When this returns, showRowMenu is running on a deleted panel. It has to notice that before
    // it touches a member, calls a callback or stores anything.
    panel->menuRunner = [&panel](QMenu* menu) {
        QAction* chosen = actionNamed(menu, "CLAP");
        delete panel;
        return chosen;
    };
    panel->showRowMenu(at);
    // Choosing "CLAP" would normally store a preference, so its absence shows that the call
    // stopped after the panel went.
    EXPECT_FALSE(app::openSettings()->contains("plugins/preferredFormats"));
    // The fixture does not reset favourites, so the test takes its own entry out again.
    plugins::setFavorite(key, false);
}

TEST_F(Fixture, ClicksSelectActivateAndToggleFoldersAndBuiltInRowsNeitherDragNorOpenAMenu)
{
    PluginListPanel panel(false);
    panel.resize(320, 900);
    panel.show();
    QApplication::processEvents();
    QList<browsernav::Selection> selected;
    QList<QPair<QString, QString>> activated;
    panel.selectionCallback = [&](const browsernav::Selection& s) { selected << s; };
    panel.activationCallback = [&](const QString& p, const QString& id) { activated << qMakePair(p, id); };
    // The tree's mouse events arrive at its viewport, and visualRect uses the viewport's
    // coordinates.
    QWidget* vp = panel.tree->viewport();
    QStandardItem* zam = findRow(panel.model, "ZamComp");
    const QPoint row = panel.tree->visualRect(zam->index()).center();
    QTest::mouseClick(vp, Qt::LeftButton, {}, row);
    ASSERT_EQ(selected.size(), 1);
    // The id here is "vst3:" and the class id, without the "id:" that favourite keys add.
    const browsernav::Selection want { 1, "ZamComp", "/usr/lib/vst3/ZamComp.vst3", "vst3:" + classIdFor("ZamComp"), "",
                                       "Effect" };
    EXPECT_EQ(selected[0], want);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, row);
    ASSERT_FALSE(activated.isEmpty());
    // Looks at the last activation only, so the test does not depend on how many calls one double
    // click makes.
    EXPECT_EQ(activated.last(), qMakePair(want.path, want.id));
    QTest::mouseClick(vp, Qt::RightButton, {}, row);
    QTest::mouseClick(vp, Qt::MiddleButton, {}, row);
    // The count also covers the double click above: on a row already selected it reports no new
    // selection.
    EXPECT_EQ(selected.size(), 1) << "other buttons select nothing";
    // A folder toggles on a click.
    const QModelIndex folder = panel.model->item(0)->index();
    ASSERT_TRUE(panel.tree->isExpanded(folder));
    QTest::mouseClick(vp, Qt::LeftButton, {}, panel.tree->visualRect(folder).center());
    EXPECT_FALSE(panel.tree->isExpanded(folder));
    QTest::qWait(QApplication::doubleClickInterval() + 50); // two clicks, not a double click
    QTest::mouseClick(vp, Qt::LeftButton, {}, panel.tree->visualRect(folder).center());
    ASSERT_TRUE(panel.tree->isExpanded(folder));
    // The drag of a VST3 row carries its path and class id; a built-in row has none.
    QStringList drags;
    // Collects the payload of each drag the tree starts: the path, a line break, then the id.
    panel.tree->dragObserver = [&](QMimeData* mime, const QPixmap&, const QPoint&) {
        drags << QString::fromUtf8(mime->data(pluginbrowser::kPluginMimeType));
    };
    for (QStandardItem* item : { zam, findRow(panel.model, "Morvellan Reverb") }) {
        const QPoint p = panel.tree->visualRect(item->index()).center();
        QTest::mouseClick(vp, Qt::LeftButton, {}, p);
        // Without this wait the press below could count as the second half of a double click and
        // no drag would begin.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mousePress(vp, Qt::LeftButton, {}, p);
        for (const QPoint step : { QPoint(30, 12), QPoint(60, 24) }) {
            // The event is built by hand so that it carries the left button as held, which a view
            // needs before it starts a drag. The first step is 42 pixels away in all, well past
            // Qt's default drag distance of 10.
            QMouseEvent move(QEvent::MouseMove, QPointF(p + step), QPointF(vp->mapToGlobal(p + step)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, p + QPoint(60, 24));
    }
    // Two rows were dragged but only one payload arrived, so the built-in row started no drag.
    EXPECT_EQ(drags, QStringList { want.path + "\n" + want.id });
    bool menuShown = false;
    panel.menuRunner = [&menuShown](QMenu*) -> QAction* {
        menuShown = true;
        return nullptr;
    };
    panel.showRowMenu(panel.tree->visualRect(findRow(panel.model, "Morvellan Reverb")->index()).center());
    panel.showRowMenu(panel.tree->visualRect(folder).center());
    EXPECT_FALSE(menuShown);
}

TEST_F(Fixture, TheScanBannerShowsProgressAndGoesAfterAScan)
{
    // Set after the fixture has cleared it and before the panel is built, so the panel opens with
    // its banner.
    pluginscan::catalogueFlags().needsScan = true;
    PluginListPanel panel(true);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(panel.scanBanner->isVisible());
    EXPECT_EQ(panel.scanText->text(), QString("More plugins may be on your system. Would you like to scan?"));
    QString during;
    bool buttonDuring = true;
    // The scanner is a replaceable function shared by all panels. This one records what the banner
    // shows while the scan runs, then clears needsScan so the banner can go.
    browsernav::pluginListScanner() = [&] {
        during = panel.scanText->text();
        buttonDuring = panel.scanButton->isEnabled();
        pluginscan::catalogueFlags().needsScan = false;
    };
    QTest::mouseClick(panel.scanButton, Qt::LeftButton);
    // Checked with no event loop in between, so the scan runs inside the click and the panel has
    // changed its text and disabled the button before calling the scanner.
    EXPECT_EQ(during, QString("Scanning for plugins - this can take a little while..."));
    EXPECT_FALSE(buttonDuring);
    EXPECT_TRUE(panel.scanButton->isEnabled());
    EXPECT_FALSE(panel.scanBanner->isVisible());
    EXPECT_EQ(panel.scanText->text(), QString("More plugins may be on your system. Would you like to scan?"));
    browsernav::setPluginActivityText(&panel, "Taking pictures of 3 plug-ins...");
    EXPECT_TRUE(panel.activityLine->isVisible());
    browsernav::setPluginActivityText(&panel, QString());
    EXPECT_FALSE(panel.activityLine->isVisible());
    // The scanner set above refers to local variables of this test, so it must be replaced before
    // they go out of scope.
    browsernav::pluginListScanner() = [] {};
}

TEST(PluginRowDelegate, PictureSizesFollowTheViewAndTheCacheEmptiesPast600)
{
    QTreeView view;
    // Without a frame or scroll bar the viewport is as wide as the view, which the widths below
    // rely on.
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setIndentation(12);
    QStandardItemModel model;
    model.appendRow(new QStandardItem("row"));
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    QApplication::processEvents();
    browsernav::PluginRowDelegate d(&view);
    const QModelIndex top = model.index(0, 0);
    ASSERT_EQ(view.viewport()->width(), 300);
    // Height is at most 88 and width at most 250 in this view. Aspect 2 gives 88 x 2 = 176 wide.
    // Aspect 10 fills the 250, and its height of 25 is raised to 28. Aspect 0.1 would be 8.8 wide
    // and is raised to 20. Zero or negative aspects give no size.
    const struct { double aspect; QSize size; } cases[] = {
        { 2.0, { 176, 88 } }, { 10.0, { 250, 28 } }, { 0.1, { 20, 88 } }, { 0.0, {} }, { -1.0, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.pictureSize(c.aspect, top), c.size) << c.aspect;
    view.resize(50, 400);
    // Almost no width is left here, so the minimum of 40 applies; 40 / 2 = 20 is then raised to
    // the least height, 28.
    EXPECT_EQ(d.pictureSize(2.0, top), QSize(40, 28)) << "at least 40 wide";
    browsernav::PluginRowDelegate loose(nullptr);
    EXPECT_EQ(loose.pictureSize(2.0, top), QSize(176, 88)) << "a 260-pixel view without indentation";
    // Rows: 26 without a picture, the picture height + 29 with one; unreadable pictures none.
    thumbnailLoader::reset();
    QImage picture(500, 250, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Hands the loader a finished image without a file or a decode. The null image with aspect -1
    // on the next line stands for a picture that could not be read.
    thumbnailLoader::land("/pics/wide.png", picture, 2.0, thumbnailLoader::generation());
    thumbnailLoader::land("/pics/broken.png", QImage(), -1.0, thumbnailLoader::generation());
    view.resize(300, 400);
    QStyleOptionViewItem option;
    EXPECT_EQ(d.sizeHint(option, top).height(), 26);
    model.item(0)->setData("/pics/wide.png", browsernav::PicturePathRole);
    // Aspect 2 gives a picture 88 high, and 88 + 29 = 117.
    EXPECT_EQ(d.sizeHint(option, top).height(), 117);
    model.item(0)->setData("/pics/broken.png", browsernav::PicturePathRole);
    EXPECT_EQ(d.sizeHint(option, top).height(), 26);
    // Fills the cache to exactly 600 entries. Keys have the form path|width x height@scale, so one
    // picture has an entry for each size it is drawn at.
    for (int i = 0; i < 600; ++i)
        d.pixmaps.insert(QString("/x/%1.png|1x1@1").arg(i), QPixmap());
    EXPECT_FALSE(d.roundedPicture("/pics/wide.png", QSize(176, 88), 1.0).isNull());
    EXPECT_EQ(d.pixmaps.size(), 601) << "600 stored: one more is added";
    // A different size misses the cache. It now holds 601 entries, more than 600, so it is emptied
    // before this one is stored.
    EXPECT_FALSE(d.roundedPicture("/pics/wide.png", QSize(100, 50), 1.0).isNull());
    EXPECT_EQ(d.pixmaps.size(), 1) << "601 stored: emptied first";
    EXPECT_TRUE(d.pixmaps.contains("/pics/wide.png|100x50@1"));
    // Takes only the path, so entries go whatever size they were drawn at.
    d.forgetPictures("/pics/wide.png");
    EXPECT_TRUE(d.pixmaps.isEmpty());
}

// Editor pictures for three instruments, drawn here, in the pictures folder.
QString writePictures(const QTemporaryDir& dir)
{
    // The file names are the plug-ins' display names in lower case, which is how a picture finds
    // its row. The three shapes differ, from 1.25 to about 2.7 times as wide as high.
    const struct { const char* name; QColor a; QColor b; int w; int h; } pics[] = {
        { "kars-vst", QColor(40, 70, 120), QColor(200, 120, 60), 640, 360 },
        { "nekobi-vst", QColor(30, 30, 30), QColor(220, 220, 80), 500, 400 },
        { "zynaddsubfx", QColor(80, 20, 60), QColor(60, 200, 180), 800, 300 },
    };
    for (const auto& p : pics) {
        QImage img(p.w, p.h, QImage::Format_RGB32);
        QPainter g(&img);
        QLinearGradient grad(0, 0, p.w, p.h);
        grad.setColorAt(0, p.a);
        grad.setColorAt(1, p.b);
        g.fillRect(img.rect(), grad);
        g.setPen(Qt::white);
        for (int k = 0; k < 8; ++k)
            g.drawEllipse(QPoint(40 + k * p.w / 9, p.h / 2), 18 + k * 2, 18 + k * 2);
        // The painter has to finish before its image is saved.
        g.end();
        img.save(dir.filePath(QString(p.name) + ".png"));
    }
    // The folder is deleted with the QTemporaryDir, so the caller must keep that object for as
    // long as pictures are read.
    return dir.path();
}

TEST_F(Fixture, PicturesOfTheLists)
{
    QApplication::setPalette(theme::qtPalette());
    QTemporaryDir pictures;
    qputenv("MORVELLAN_PLUGIN_PREVIEW_DIR", writePictures(pictures).toUtf8());
    // The picture index is built once and then kept; clearing the flag makes the next panel read
    // the folder just set.
    pictureIndexBuilt() = false;
    thumbnailLoader::reset();
    for (const auto& [mode, name] : { std::pair { 3, "type" }, std::pair { 2, "vendor" } }) {
        // Stored before the panel is built, since the panel takes its sort mode from the settings
        // when it opens.
        app::openSettings()->setValue("browser/pluginListSort", mode);
        PluginListPanel panel(false);
        panel.resize(320, 900);
        panel.show();
        QApplication::processEvents();
        EXPECT_TRUE(panel.grab().save(artefact(QString("browser_effects_%1_320x900.png").arg(name))));
    }
    app::openSettings()->setValue("browser/pluginListSort", 3);
    PluginListPanel panel(true);
    panel.resize(420, 900);
    panel.show();
    QApplication::processEvents();
    panel.grab(); // the first paint asks for the decodes
    // Decodes finish in the background and their results reach the panel through events, so both
    // are needed in each round. The limit of 100 rounds lets a failed decode end in a failed check
    // instead of an endless loop.
    for (int i = 0; i < 100 && panel.report().value("picturesDecoded").toInt() < 3; ++i) {
        thumbnailLoader::waitForDecodes();
        QApplication::processEvents();
    }
    // Four instruments are listed, but the in-house one has no picture in the folder.
    EXPECT_EQ(panel.report().value("withPicture").toInt(), 3);
    EXPECT_EQ(panel.report().value("picturesDecoded").toInt(), 3);
    QApplication::processEvents();
    EXPECT_TRUE(panel.grab().save(artefact("browser_instruments_pictures_420x900.png")));
    // The folder goes when this test ends, so neither the variable nor an index built from it may
    // remain for later tests.
    qunsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    pictureIndexBuilt() = false;
    app::openSettings()->remove("browser/pluginListSort");
}

TEST_F(Fixture, RecentlyUsedPluginsLeadTheCategoryShelves)
{
    // Three effects with pictures of their own colour; ZamVerb, a VST3, was loaded last.
    QTemporaryDir pictures;
    const struct { const char* name; QRgb colour; } pics[] = {
        { "zamcomp", qRgb(200, 30, 30) }, { "zamdelay", qRgb(30, 200, 30) }, { "zamverb", qRgb(30, 30, 200) },
    };
    for (const auto& p : pics) {
        QImage img(290, 200, QImage::Format_RGB32);
        img.fill(p.colour);
        QPainter g(&img);
        // The coloured bars fill only the top 12 rows; below them the picture is one plain colour,
        // which the pixel check relies on.
        for (int k = 0; k < 6; ++k)
            g.fillRect(k * 48, 0, 40, 12, QColor::fromHsv(k * 60, 200, 250));
        g.end();
        img.save(pictures.filePath(QString(p.name) + ".png"));
    }
    qputenv("MORVELLAN_PLUGIN_PREVIEW_DIR", pictures.path().toUtf8());
    pictureIndexBuilt() = false;
    thumbnailLoader::reset();
    // The key is made from both path and id, so it names the VST3 entry and not ZamVerb's other
    // formats.
    recentPluginIds() = { recentPluginKey("/usr/lib/vst3/ZamVerb.vst3", "vst3:" + classIdFor("ZamVerb")) };
    {
        // The inner scope ends the panel's life before the picture folder setting and the index
        // are reset below.
        LookGuard shelf(2);
        BrowserPanel b;
        b.resize(320, 720);
        b.build({});
        b.show();
        b.openPath({ "Audio Plugins" });
        auto* card = dynamic_cast<browsernav::NavCard*>(b.cardsByTitle.value("Effects").data());
        ASSERT_NE(card, nullptr);
        // 1 + 51 + 135 = 187: the card counts each format as an entry, unlike the list, which
        // merges them into 153 rows.
        EXPECT_EQ(card->countLine, QString("%1 installed").arg(1 + 17 * 3 + 135)) << "entries without pictures count too";
        ASSERT_EQ(card->tiles.size(), 3);
        EXPECT_TRUE(card->property("mvThumbListen").toBool());
        // Painting before the decodes finish would leave the tile without its picture.
        thumbnailLoader::waitForDecodes();
        // Half the picture's size in each direction, so the pixel at (72, 70) comes from about row
        // 140, far below the bars. The transparent fill makes an unpainted tile fail the colour
        // check.
        QImage front(145, 100, QImage::Format_ARGB32_Premultiplied);
        front.fill(Qt::transparent);
        QPainter g(&front);
        card->tiles[0].paint(g, front.rect());
        g.end();
        EXPECT_EQ(front.pixel(72, 70), qRgb(30, 30, 200)) << "the recent VST3 comes first";
        EXPECT_TRUE(card->tiles[0].settled());
    }
    qunsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    pictureIndexBuilt() = false;
    // The fixture does not reset the recent list, so it is emptied here to keep the default order
    // for other tests.
    recentPluginIds().clear();
}

} // namespace
