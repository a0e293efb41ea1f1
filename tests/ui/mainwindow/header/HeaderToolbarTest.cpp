// The header toolbar built from the layout's cell lists: order, capsules,
// bare buttons, the menu button, stretch, the layout's own cells, the
// workflow's missing mode switch, and the status cluster's corner fit.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/mainwindow/header/HeaderCells.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/ModeTrack.h"
#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/Restyle.h"
#include "ui/theme/ThemePalette.h"
#include "ui/topbar/HoverButton.h"

#include "HeaderTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

namespace {

// Runs a real MainWindow from saved toolbar settings and compares the widgets that land in its
// header rows with the cell lists. The lists go into the settings as compact JSON, and they must
// be there before the window is built or applyLayout runs. relayout does that save, applies a
// default layout state and lets events run; rowCells then reads a row back as strings. Groups 0, 1
// and 2 are the left, centre and right header rows, and group 4 takes the samples header. The
// later tests also swap hooks, looks and themes to move the status cluster and save pictures.
void saveToolbar(const QJsonObject& lists)
{
    app::openSettings()->setValue(settingskey::workspaceToolbar,
                                  QString::fromUtf8(QJsonDocument(lists).toJson(QJsonDocument::Compact)));
}

QJsonArray ids(std::initializer_list<const char*> list)
{
    QJsonArray a;
    for (const char* id : list)
        a.append(QString::fromUtf8(id));
    return a;
}

/** What a row shows, left to right: "[capsule: ids...]" or a cell's object name. */
QStringList rowCells(MainWindow& w, int group)
{
    QStringList out;
    QLayout* layout = w.headerRows[group]->layout();
    auto name = [&w](QWidget* widget) -> QString {
        // Looks the widget up backwards through the cell registry, so a button appears under its
        // cell id and its object name is used only when no id claims it.
        for (const QString& id : headerControlKeys())
            if (w.headerCellWidget(id) == widget)
                return id;
        // Separators are recognised by shape, a QFrame drawn as a vertical line, and all read as
        // "separator".
        return widget->inherits("QFrame") && static_cast<QFrame*>(widget)->frameShape() == QFrame::VLine
            ? QStringLiteral("separator") : widget->objectName();
    };
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        // Spacer and stretch items have no widget; they are skipped, so the result says nothing
        // about empty space in the row.
        if (!widget)
            continue;
        // A capsule is opened one level deep and becomes a single entry, so "[a b]" and "a", "b"
        // tell grouped buttons from bare ones.
        if (widget->objectName() == QLatin1String("TransportCapsule")) {
            QStringList inner;
            for (int j = 0; j < widget->layout()->count(); ++j)
                inner << name(widget->layout()->itemAt(j)->widget());
            out << QStringLiteral("[") + inner.join(QLatin1Char(' ')) + QStringLiteral("]");
        } else {
            out << name(widget);
        }
    }
    return out;
}

int capsulesIn(MainWindow& w, int group)
{
    int n = 0;
    QLayout* layout = w.headerRows[group]->layout();
    // Counts only frames placed directly in the row's layout; a frame that was made but is not in
    // use there does not add to the number.
    for (int i = 0; i < layout->count(); ++i)
        if (layout->itemAt(i)->widget() && layout->itemAt(i)->widget()->objectName() == QLatin1String("TransportCapsule"))
            ++n;
    return n;
}

/** A shown window of 1700 px on a 1920 px screen, so the status cluster fits in its cell. */
void widen(MainWindow& w)
{
    // The hook is replaced before the resize and show, so the width reported to the window is 1920
    // whatever screen the test runs on.
    w.screenAvailableWidth = [] { return 1920; };
    w.resize(1700, 900);
    w.show();
    QApplication::processEvents();
}

void relayout(MainWindow& w, const QJsonObject& lists)
{
    // The order matters: the state handed to applyLayout is a default one, so the lists can only
    // come from the settings written here.
    saveToolbar(lists);
    w.applyLayout(LayoutIO::State {});
    QApplication::processEvents();
}

} // namespace

TEST(HeaderToolbar, TheSavedListsBuildTheHeaderInTheirOrder)
{
    // "transport" stands for a whole run of cells, which the left row shows in full. The right
    // list holds three awkward inputs: a play button already used on the left, an unknown id and
    // two separators with nothing to separate.
    saveToolbar({ { "headerLeft", ids({ "transport", "status" }) }, { "headerCenter", QJsonArray() },
                  { "headerRight", ids({ "transport.play", "menus", "bogus", "separator", "separator" }) } });
    MainWindow w;
    EXPECT_EQ(rowCells(w, 0),
              (QStringList { "[transport.restart transport.play transport.record transport.mode separator view.timeline "
                             "view.pianoRoll view.stepSequencer view.mixer view.pads view.plugins view.browser "
                             "view.customize view.history]",
                             "status" }));
    EXPECT_EQ(capsulesIn(w, 0), 1);
    // "tools" sits under the row in its column.
    EXPECT_EQ(w.editingToolbar->parentWidget(), w.headerColumns[0]);
    // The repeated play button is dropped; a capsule of separators only is no capsule.
    EXPECT_EQ(rowCells(w, 2), QStringList { "menus" });
    EXPECT_EQ(capsulesIn(w, 2), 0);
    // 16 is the 14 entries inside the capsule, "status", and "tools", which belongs to the zone
    // though it is not in the row.
    EXPECT_EQ(w.headerZones[0].size(), 16);
    // Five saved ids leave three: the repeated and the unknown one are gone, but the separators
    // stay in the zone even though the row shows nothing for them.
    EXPECT_EQ(w.headerZones[2], (QStringList { "menus", "separator", "separator" }));
    // The captured layout follows the zone lists and not the visible widgets, so cells that show
    // nothing are still saved.
    EXPECT_EQ(w.captureLayout().headerLeft, w.headerZones[0]);
    // The menu button sits in the header, not in the top bar's row.
    EXPECT_EQ(w.topHeaderBar()->menuRow()->parentWidget(), w.headerRows[2]);
}

TEST(HeaderToolbar, BareButtonsSplitTheCapsuleAndComeBack)
{
    MainWindow w;
    const QJsonArray three = ids({ "transport.restart", "transport.play", "transport.record" });
    // One bare button in the middle cuts three cells into two capsules of one button each, with
    // play between them.
    relayout(w, { { "headerCenter", three }, { "bareButtons", ids({ "transport.play" }) } });
    EXPECT_EQ(rowCells(w, 1), (QStringList { "[transport.restart]", "transport.play", "[transport.record]" }));
    EXPECT_TRUE(w.playButton->property("morvellanBare").toBool());
    relayout(w, { { "headerCenter", three }, { "bareButtons", QJsonArray() } });
    // With the bare list empty the same three cells join into one capsule, and the property on the
    // play button has to go back to false too.
    EXPECT_EQ(rowCells(w, 1), QStringList { "[transport.restart transport.play transport.record]" });
    EXPECT_FALSE(w.playButton->property("morvellanBare").toBool());
    // Frames are reused, never made again for the same count.
    EXPECT_EQ(w.capsuleFrames.size(), 2);
}

TEST(HeaderToolbar, PanelCellsMenuButtonAndStretch)
{
    MainWindow w;
    relayout(w, { { "headerLeft", ids({ "samples.search" }) }, { "headerRight", ids({ "status" }) },
                  { "patternsHeader", QJsonArray() }, { "samplesHeader", ids({ "patterns.new" }) } });
    // The cell must sit directly in the row. For any other widget indexOf gives -1 and stretch(-1)
    // is -1 as well, which matches neither 0 nor 1 below.
    auto stretchOf = [&w](int group, QWidget* cell) {
        auto* box = static_cast<QBoxLayout*>(w.headerRows[group]->layout());
        return box->stretch(box->indexOf(cell));
    };
    // The search field takes no extra width in the main header, while the button in the samples
    // header gets stretch 1.
    EXPECT_EQ(stretchOf(0, w.sampleSearchField), 0);
    EXPECT_EQ(stretchOf(4, w.patternNewButton), 1);
    // No "menus" cell: the menu button is back in the top bar's row.
    EXPECT_EQ(w.topHeaderBar()->menuRow()->parentWidget(), w.topHeaderBar());
    // A minimum width left over from the header row would show here, so going back must also reset
    // it to 0.
    EXPECT_EQ(w.topHeaderBar()->menuRow()->minimumWidth(), 0);
}

TEST(HeaderToolbar, TheAbletonLayoutBringsTheLauncherBeforeStatus)
{
    MainWindow w;
    widen(w);
    // The same lists are applied twice; only the built-in layout setting changes between the two
    // runs.
    const QJsonObject lists { { "headerRight", ids({ "view.launcher", "lcd", "status" }) } };
    relayout(w, lists);
    EXPECT_EQ(w.headerZones[2], QStringList { "status" }); // "lcd" has no widget yet, so it shows nothing
    EXPECT_TRUE(w.launcherButton->isHidden());
    // With this layout named in the settings, the launcher button is shown and
    // view.arrangementSwitch, which the lists never mention, comes in just before it in the same
    // capsule.
    app::openSettings()->setValue(settingskey::layoutBuiltIn, QStringLiteral("Ableton Live style"));
    relayout(w, lists);
    EXPECT_EQ(rowCells(w, 2).join(QLatin1Char(',')).toStdString(), "[view.arrangementSwitch view.launcher],status");
}

TEST(HeaderToolbar, TheLinearWorkflowHidesTheModeSwitchButKeepsItsPlace)
{
    MainWindow w;
    // The hook has to be in place before relayout, because the workflow decides which cells are
    // placed.
    w.activeWorkflow = [] { return 1; };
    relayout(w, { { "headerCenter", ids({ "transport.play", "transport.mode", "view.mixer" }) } });
    EXPECT_EQ(rowCells(w, 1), QStringList { "[transport.play view.mixer]" });
    // The switch is moved to the parking widget, not deleted, so w.modeTrack stays valid. The
    // captured list still has it between play and mixer, and saving under this workflow does not
    // lose its place.
    EXPECT_EQ(w.modeTrack->parentWidget(), w.headerParking);
    EXPECT_EQ(w.captureLayout().headerCenter, (QStringList { "transport.play", "transport.mode", "view.mixer" }));
}

TEST(HeaderToolbar, ANarrowWindowMovesTheClusterIntoTheCornerAndBack)
{
    // Set before the window is built, so the cluster starts out in this look.
    setLook("status.style", "well");
    MainWindow w;
    widen(w);
    QApplication::processEvents();
    EXPECT_EQ(w.statusCluster->parentWidget(), w.headerRows[2]);
    // Mode 1 goes with the place in the right header row; mode 2, below, goes with the corner of
    // the title row.
    EXPECT_EQ(w.statusCluster->mode, 1);
    w.resize(900, 900);
    // The second pass lets work run that was queued while the first one handled the resize.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(w.statusCluster->parentWidget(), w.topHeaderBar()->titleRow());
    EXPECT_EQ(w.statusCluster->mode, 2);
    // The corner form is smaller: 26 px high, without the memory badge, and with the output cell
    // held at 112 by 26.
    EXPECT_EQ(w.statusCluster->height(), 26);
    EXPECT_TRUE(w.statusCluster->memoryBadge->isHidden());
    EXPECT_EQ(w.statusCluster->outputCell->size(), QSize(112, 26));
    QApplication::processEvents();
    QWidget* header = w.topBar->parentWidget();
    EXPECT_TRUE(header->grab(QRect(0, 0, std::min(900, header->width()), header->height()))
                    .save(artefact(QStringLiteral("header-compact-corner.png"))));
    // Widening again must undo both the new parent and the mode, so the move works in each
    // direction on one window.
    w.resize(1700, 900);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(w.statusCluster->parentWidget(), w.headerRows[2]);
    EXPECT_EQ(w.statusCluster->mode, 1);
}

TEST(HeaderToolbar, HeaderPicturesInEachStatusLook)
{
    // Two themes times three looks give six pictures; kind 2 is saved as "light" and kind 1 as
    // "dark".
    for (int kind : { 1, 2 }) {
        for (const char* look : { "badges", "quiet", "well" }) {
            theme::applyBuiltInTheme(kind);
            // setLook writes into the current palette, so it comes after the theme is applied and
            // before the window is built.
            setLook("status.style", look);
            MainWindow w;
            widen(w);
            QApplication::processEvents();
            QWidget* header = w.topBar->parentWidget();
            const QString name = QStringLiteral("header-%1-%2.png")
                                     .arg(QLatin1String(look), kind == 2 ? QStringLiteral("light") : QStringLiteral("dark"));
            const QImage shot = header->grab().toImage();
            // The header must span the full 1700 px set by widen. A grabbed picture counts device
            // pixels, so this number holds at a scale of 1.
            EXPECT_EQ(shot.width(), 1700);
            EXPECT_TRUE(shot.save(artefact(name))) << name.toStdString();
        }
    }
    // The palette is shared by the whole process, so theme 1 is put back for whatever runs next.
    theme::applyBuiltInTheme(1);
}

TEST(HeaderToolbar, ExtensionPageButtonsFollowTheViewButtons)
{
    // The prefix alone is not an id; something has to follow "page.".
    EXPECT_TRUE(isPageCellId(QStringLiteral("page.x")));
    EXPECT_FALSE(isPageCellId(QStringLiteral("page.")));
    MainWindow w;
    widen(w);
    for (const char* id : { "com.x.notes", "com.morvellan.clip-launcher.launcher", "com.x.named" }) {
        extpanels::PagePanels::Page page;
        page.id = QLatin1String(id);
        w.pagePanels.pages.append(page);
        // Each button starts in the parking widget, and its page is entered in both pages and
        // extensionPageButtons before relayout places it.
        auto* button = new pagebutton::PageButton(w.headerParking);
        button->setObjectName(QStringLiteral("page.") + page.id);
        w.extensionPageButtons.insert(page.id, button);
    }
    // A page named in the lists keeps its place; the others go after the last view button.
    relayout(w, { { "headerCenter", ids({ "transport.play", "view.mixer", "view.browser" }) },
                  { "headerRight", ids({ "page.com.x.named", "status" }) } });
    // Only the notes page is added here, right behind view.mixer and ahead of view.browser. The
    // named page stays in the right row, and the launcher page gets no visible button.
    EXPECT_EQ(rowCells(w, 1).join(QLatin1Char(',')).toStdString(),
              "[transport.play view.mixer page.com.x.notes view.browser]");
    EXPECT_EQ(rowCells(w, 2).join(QLatin1Char(',')).toStdString(), "[page.com.x.named],status");
    EXPECT_FALSE(w.extensionPageButtons.value(QStringLiteral("com.morvellan.clip-launcher.launcher"))->isVisible());
    // Without view buttons they follow the play button.
    relayout(w, { { "headerCenter", ids({ "transport.restart", "transport.play", "transport.record" }) },
                  { "headerRight", ids({ "status" }) } });
    // The lists no longer name com.x.named, so it joins the notes page behind play, in the order
    // the pages were added.
    EXPECT_EQ(rowCells(w, 1).join(QLatin1Char(',')).toStdString(),
              "[transport.restart transport.play page.com.x.notes page.com.x.named transport.record]");
}
