// The left sidebar: its rows, gestures, merged tab titles, the window's hooks
// and its picture in each built-in theme.
#include "ui/mainwindow/layout/LeftSidebar.h"

#include "model/AudioFile.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/UndoCommands.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Restyle.h"
#include "ui/timeline/AssetBinList.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The path is set before the item goes into the list, so whatever reacts to the inserted row
// already finds it. The list owns the item from then on.
QListWidgetItem* addSample(leftsidebar::Pane& pane, const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setData(AssetBinList::PathRole, QStringLiteral("/songs/audio/") + name);
    pane.sampleList->addItem(item);
    return item;
}

// A header is a row of the same list as the samples, told apart by its header role. The count is
// just stored as given and need not match the rows that follow.
QListWidgetItem* addGroupHeader(leftsidebar::Pane& pane, const QString& key, int count)
{
    auto* item = new QListWidgetItem(key);
    item->setData(AssetBinList::GroupKeyRole, key);
    item->setData(AssetBinList::GroupHeaderRole, true);
    item->setData(AssetBinList::GroupCountRole, count);
    pane.sampleList->addItem(item);
    return item;
}

// The pattern's id travels in Qt::UserRole, and the click hooks and the library test read it back
// from there.
QListWidgetItem* addPattern(leftsidebar::Pane& pane, const QString& id, const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, id);
    pane.patternList->addItem(item);
    return item;
}

// The row is scrolled into sight first, because its rectangle is only a usable click position
// inside the viewport. The events go to the viewport, which is where an item view receives its
// mouse input.
void clickRow(QListWidget* list, QListWidgetItem* item, bool twice)
{
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice) // the press of a real double click comes first
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

TEST(LeftSidebar, TabTitlesCountOncePerTurnAndLeaveGroupHeadersOut)
{
    leftsidebar::Pane pane;
    // Lets any update requested while the pane was being built run first, so the count taken next
    // is a steady starting point.
    QApplication::processEvents();
    const int before = pane.countUpdates;
    addGroupHeader(pane, QStringLiteral("Drums"), 50);
    for (int i = 0; i < 50; ++i)
        addSample(pane, QStringLiteral("take %1.wav").arg(i));
    addPattern(pane, QStringLiteral("pattern_1"), QStringLiteral("Verse"));
    // 52 rows were inserted, but the titles wait for the event loop and are then updated once.
    EXPECT_EQ(pane.countUpdates, before);
    QApplication::processEvents();
    EXPECT_EQ(pane.countUpdates, before + 1);
    EXPECT_EQ(pane.tabs->tabText(0), QStringLiteral("Patterns 1"));
    // The list holds 51 rows here, and the header is not counted.
    EXPECT_EQ(pane.tabs->tabText(1), QStringLiteral("Samples 50"));
    // Row 0 is the header, so row 3 is a sample. takeItem gives the item back to the caller, who
    // has to delete it.
    delete pane.sampleList->takeItem(3);
    QApplication::processEvents();
    EXPECT_EQ(pane.tabs->tabText(1), QStringLiteral("Samples 49"));
}

TEST(LeftSidebar, RowNamesFollowTheListAsItChanges)
{
    leftsidebar::Pane pane;
    // The index of row 0 stays valid because later rows are only appended behind it.
    const QModelIndex kick = addSample(pane, QStringLiteral("Kick_Loop_120bpm.wav"))->listWidget()->model()->index(0, 0);
    addSample(pane, QStringLiteral("Snare_Loop_120bpm.wav"));
    EXPECT_EQ(pane.displayName(kick), QStringLiteral("Kick_Loop_120bpm.wav")) << "two names are not shortened";
    QListWidgetItem* hat = addSample(pane, QStringLiteral("Hat_Loop_120bpm.wav"));
    addGroupHeader(pane, QStringLiteral("Loops"), 3); // headers take no part in the rule
    // Three samples now share "_Loop_120bpm.wav", so the ending is dropped. If the header counted
    // as a name, it would be one without that ending.
    EXPECT_EQ(pane.displayName(kick), QStringLiteral("Kick"));
    EXPECT_EQ(pane.sampleDelegate->titleFor(pane.sampleList->indexFromItem(hat)), QStringLiteral("Hat"));
    // Only two names share the long ending after this, so they are shown whole again. No events
    // are processed in between: the next lookup itself must notice the change.
    hat->setText(QStringLiteral("Hat.aif")); // a rename makes the cache stale
    EXPECT_EQ(pane.displayName(kick), QStringLiteral("Kick_Loop_120bpm.wav"));
}

TEST(LeftSidebar, ClicksOnRowsReachTheirHooks)
{
    leftsidebar::Pane pane;
    pane.resize(320, 800);
    // The samples tab has to be in front before the clicks, since rows of a hidden page cannot be
    // clicked where they would be drawn.
    pane.tabs->setCurrentIndex(1);
    pane.show();
    QListWidgetItem* header = addGroupHeader(pane, QStringLiteral("Drums"), 1);
    QListWidgetItem* kick = addSample(pane, QStringLiteral("kick.wav"));
    QListWidgetItem* verse = addPattern(pane, QStringLiteral("pattern_7"), QStringLiteral("Verse"));
    QStringList opened, toggled, clicked, doubled, selected;
    pane.openSample = [&](const QString& p) { opened << p; };
    pane.toggleGroup = [&](const QString& k) { toggled << k; };
    pane.sampleSelected = [&](const QString& p) { selected << p; };
    pane.patternClicked = [&](const QString& id) { clicked << id; };
    pane.patternDoubleClicked = [&](const QString& id) { doubled << id; };
    // Row rectangles are only reliable once the window is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    clickRow(pane.sampleList, header, false);
    // The header gets single and double clicks. How often it toggles is left open, but it must
    // never reach openSample.
    clickRow(pane.sampleList, header, true);
    clickRow(pane.sampleList, kick, true);
    // The double click on the sample comes after a normal click, and still the sample opens
    // exactly once.
    EXPECT_EQ(opened, QStringList { QStringLiteral("/songs/audio/kick.wav") }) << "a header opens nothing";
    EXPECT_TRUE(toggled.contains(QStringLiteral("Drums")));
    EXPECT_TRUE(selected.contains(QStringLiteral("/songs/audio/kick.wav")));

    pane.tabs->setCurrentIndex(0);
    QApplication::processEvents();
    clickRow(pane.patternList, verse, false);
    clickRow(pane.patternList, verse, true);
    // The row is pressed several times, so only the presence of its id is checked. The double
    // click below must be reported exactly once.
    EXPECT_TRUE(clicked.contains(QStringLiteral("pattern_7")));
    EXPECT_EQ(doubled, QStringList { QStringLiteral("pattern_7") });

    QString menuFor;
    pane.patternMenu = [&](const QString& id, const QPoint&) { menuFor = id; };
    // With no current row, the id can only come from the position of the menu request, which must
    // also make that row current.
    pane.patternList->setCurrentRow(-1);
    emit pane.patternList->customContextMenuRequested(pane.patternList->visualItemRect(verse).center());
    EXPECT_EQ(menuFor, QStringLiteral("pattern_7"));
    EXPECT_EQ(pane.patternList->currentItem(), verse);
    menuFor.clear();
    // The only pattern row is at the top of the list, so this point far below it must not ask for
    // a menu.
    emit pane.patternList->customContextMenuRequested(QPoint(5, 790)); // no row there
    EXPECT_TRUE(menuFor.isEmpty());
}

TEST(LeftSidebar, SearchHidesOtherSamplesButKeepsHeaders)
{
    leftsidebar::Pane pane;
    QListWidgetItem* header = addGroupHeader(pane, QStringLiteral("Drums"), 2);
    QListWidgetItem* kick = addSample(pane, QStringLiteral("Kick.wav"));
    QListWidgetItem* snare = addSample(pane, QStringLiteral("Snare.wav"));
    // The search text is trimmed and compared without regard to case, so "  kick " finds Kick.wav.
    pane.filterSamples(QStringLiteral("  kick "));
    EXPECT_FALSE(kick->isHidden());
    EXPECT_TRUE(snare->isHidden());
    EXPECT_FALSE(header->isHidden());
    // An empty search shows the hidden rows again.
    pane.filterSamples(QString());
    EXPECT_FALSE(snare->isHidden());
}

TEST(LeftSidebar, TheWindowBuildsThePaneFirstAndFeedsItsRows)
{
    QDir().mkpath(QDir::homePath() + "/Music"); // as the files tab's test expects when run after this one
    MainWindow window;
    ASSERT_NE(window.leftSidebar, nullptr);
    EXPECT_EQ(window.workspaceSplitter->widget(0), window.leftSidebar);
    EXPECT_EQ(window.leftSidebar->objectName(), QStringLiteral("assets"));
    // The window's asset list is the pane's own list and not a copy, so rows added through either
    // are the same rows.
    EXPECT_EQ(window.assetList.data(), window.leftSidebar->sampleList);
    // Header rows 3 and 4 sit in the sidebar's titles, while 0 to 2 belong to the top bar's
    // columns, as the last test shows.
    EXPECT_EQ(window.headerRows[3]->parentWidget(), window.leftSidebar->patternsTitle);
    EXPECT_EQ(window.headerRows[4]->parentWidget(), window.leftSidebar->samplesTitle);

    AudioFile audio;
    audio.channels = 2;
    audio.durationSeconds = 65.4;
    // 440 stereo frames make two frames per peak over 220 peaks. The first channel is 16383, about
    // 0.5, in the first half and full scale in the second. The second channel is silent, so
    // averaging the channels would halve the expected peaks.
    for (int i = 0; i < 440; ++i) {
        audio.samples.push_back(std::int16_t(i < 220 ? 16383 : -32767)); // first channel
        audio.samples.push_back(0);
    }
    bool loaded = false;
    // Answers only to the cleaned path, so the spellings with "/./" and "//" below work only if
    // the window cleans them before asking. While it returns null, the window must give empty
    // results and must not remember them.
    window.loadedAudio = [&](const QString& path) -> const AudioFile* {
        return loaded && path == QStringLiteral("/a/kick.wav") ? &audio : nullptr;
    };
    EXPECT_TRUE(window.sampleDurationText(QStringLiteral("/a/kick.wav")).isEmpty());
    EXPECT_TRUE(window.sampleWaveformPeaks(QStringLiteral("/a/kick.wav")).isEmpty()) << "not loaded yet";
    loaded = true;
    EXPECT_EQ(window.sampleDurationText(QStringLiteral("/a/./kick.wav")), QStringLiteral("1:05"));
    const QVector<float> peaks = window.sampleWaveformPeaks(QStringLiteral("/a//kick.wav"));
    ASSERT_EQ(peaks.size(), 220);
    EXPECT_NEAR(peaks.first(), 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(peaks.last(), 1.0f);

    // The sample list's row painter reads the bin's roles and asks the window through its hooks.
    wfrow::WaveformRowDelegate* rows = window.leftSidebar->sampleDelegate;
    EXPECT_EQ(window.assetList->itemDelegate(), rows);
    // The painter has its own role numbers, which must match those under which the bin stores its
    // data. 256 is the value of Qt::UserRole.
    EXPECT_EQ((std::array { rows->pathRole, rows->groupRole, rows->collapsedRole, rows->countRole }),
              (std::array { 256, 320, 321, 322 }));
    EXPECT_TRUE(rows->cardMode);
    // Calling an empty std::function throws, so the hooks are checked before they are used.
    ASSERT_TRUE(rows->peaksFor && rows->labelFor && rows->colorFor && rows->isPlaced && rows->titleFor);
    EXPECT_EQ(rows->labelFor(QStringLiteral("/a/kick.wav")), QStringLiteral("1:05"));
    EXPECT_EQ(rows->peaksFor(QStringLiteral("/a/kick.wav")), peaks);
    // These are replaced after the window was built and still take effect, so the painter's hooks
    // must look up the window's current ones at call time.
    window.sampleColour = [](const QString& path) { return path.endsWith(QLatin1String("kick.wav")) ? QColor(Qt::red) : QColor(); };
    window.sampleOnTimeline = [](const QString& path) { return path.endsWith(QLatin1String("kick.wav")); };
    EXPECT_EQ(rows->colorFor(QStringLiteral("/a/kick.wav")), QColor(Qt::red));
    EXPECT_FALSE(rows->isPlaced(QStringLiteral("/a/snare.wav")));

    QString status;
    // Opened before the editor hook is set, so nothing may be recorded from this call. Only the
    // later one reaches the hook, with its path cleaned.
    window.leftSidebar->openSample(QStringLiteral("/a/snare.wav"));
    window.openSampleEditor = [&](const QString& path) { status = path; };
    window.leftSidebar->openSample(QStringLiteral("/a/./snare.wav"));
    EXPECT_EQ(status, QStringLiteral("/a/snare.wav"));
}

TEST(LeftSidebar, PictureInEachTheme)
{
    // Saving an image does not create missing folders.
    QDir().mkpath(UI_ARTEFACT_DIR);
    const QStringList names { "Kick_Pack_Dry.wav", "Snare_Pack_Dry.wav", "Hat_Pack_Dry.wav", "Clap_Pack_Dry.wav",
                              "Tom_Pack_Dry.wav", "Ride_Pack_Dry.wav", "Crash_Pack_Dry.wav", "Shaker_Pack_Dry.wav",
                              "Perc_Pack_Dry.wav", "Rim_Pack_Dry.wav" };
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        // The pane is made after the theme is applied, so it is built in that look from the start.
        leftsidebar::Pane pane;
        pane.resize(320, 800);
        pane.sampleDelegate->labelFor = [](const QString& path) {
            // The lengths follow from the path length, which keeps them the same from run to run.
            // Kick_Pack_Dry.wav has a 30-character path: 30 % 7 = 2 gives 9.4 seconds, shown as
            // 9.4s. The Snare path has 31 and gives 13.1 seconds, shown as 0:13, so both forms
            // appear in the picture.
            return leftsidebar::durationText(2.0 + double(path.size() % 7) * 3.7);
        };
        pane.sampleDelegate->peaksFor = [](const QString& path) {
            std::vector<float> wave(900);
            // A fading sine whose decay grows with the path length, so names of different lengths
            // get different waveforms.
            for (size_t i = 0; i < wave.size(); ++i)
                wave[i] = float(std::exp(-double(i) / (200.0 + path.size() * 12)) * std::sin(double(i) * 0.7));
            return leftsidebar::waveformPeaks(wave.data(), qint64(wave.size()));
        };
        // Rim is the one sample drawn as not placed, which puts both states in the picture.
        pane.sampleDelegate->isPlaced = [](const QString& path) { return !path.contains(QLatin1String("Rim")); };
        pane.patternDelegate->rowInfoFor = [](const QString& id) {
            patrow::RowInfo info;
            // Eight notes share the row's width, each filling three quarters of its place so that
            // gaps stay visible. The third value is kept between 0 and 1 by taking the remainder
            // of 12 and dividing by 11.
            for (int n = 0; n < 8; ++n)
                info.notes.append({ n / 8.0f, (n + 0.75f) / 8.0f, float((n * id.size()) % 12) / 11.0f });
            info.colour = QColor::fromHsv((id.size() * 70) % 360, 160, 220);
            info.steps = 16 * (1 + id.size() % 3);
            return info;
        };
        addGroupHeader(pane, QStringLiteral("Drums"), 6);
        for (const QString& name : names)
            addSample(pane, name);
        for (const char* p : { "Verse", "Chorus", "Bridge", "Outro" })
            addPattern(pane, QStringLiteral("pattern_") + p, QLatin1String(p));
        pane.tabs->setCurrentIndex(1);
        pane.show();
        QApplication::processEvents();
        EXPECT_EQ(pane.tabs->tabText(0), QStringLiteral("Patterns 4"));
        // Ten rows were added although the header says 6, so the title counts rows and does not
        // read the header's number.
        EXPECT_EQ(pane.tabs->tabText(1), QStringLiteral("Samples 10"));
        const QString word = builtInThemeName(kind).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        EXPECT_TRUE(pane.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/sidebar-left-%1.png").arg(word)));
    }
    // The theme applies to the whole application, so the last one of the loop would otherwise
    // carry over into later tests.
    theme::applyBuiltInTheme(1);
}

TEST(LeftSidebar, EmptyBinsRedrawForANewThemeOrSize)
{
    // The empty state is drawn once and copied after; a new look or size draws it again,
    // the same as a pane made in that look and size.
    auto emptyPatterns = [](const QSize& size) {
        // Builds a reference pane with an empty pattern list. It has never had another theme or
        // size, so its picture cannot come from an older drawing.
        auto pane = std::make_unique<leftsidebar::Pane>();
        pane->resize(size);
        pane->tabs->setCurrentIndex(0);
        pane->show();
        QApplication::processEvents();
        return pane;
    };
    // Grabs only the list's viewport, so tabs and titles cannot cause or hide a difference.
    auto picture = [](leftsidebar::Pane& pane) { return pane.patternList->viewport()->grab().toImage(); };
    theme::applyBuiltInTheme(0);
    auto pane = emptyPatterns(QSize(300, 700));
    const QImage first = picture(*pane);
    theme::applyBuiltInTheme(2);
    // The pane already exists, so it has to be restyled to take on the new theme. Panes made
    // afterwards need no such call.
    Theme::restyleTree(pane.get());
    QApplication::processEvents();
    const QImage restyled = picture(*pane);
    // The two themes must really look different here, or the comparison with a new pane would also
    // pass for a stale picture.
    EXPECT_NE(restyled, first);
    EXPECT_EQ(restyled, picture(*emptyPatterns(QSize(300, 700))));
    pane->resize(260, 640);
    QApplication::processEvents();
    EXPECT_EQ(picture(*pane), picture(*emptyPatterns(QSize(260, 640))));
    theme::applyBuiltInTheme(1);
}

TEST(LeftSidebar, TheNewPatternCellMakesAnArmedPatternThatUndoTakesBack)
{
    MainWindow window;
    auto* button = qobject_cast<QAbstractButton*>(window.patternNewButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("+  New Pattern"));
    // A click on the button must not take the keyboard focus away from where the user was working.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    const int before = int(window.patterns.size());
    // With an empty stack, the undo below can only take back the new pattern.
    window.undoStack->clear();
    button->click();
    ASSERT_EQ(int(window.patterns.size()), before + 1);
    const QString id = window.armedPatternId;
    ASSERT_FALSE(id.isEmpty());
    EXPECT_NE(window.patternBook.find(id), nullptr);
    EXPECT_TRUE(window.statusText.startsWith(QStringLiteral("Armed: ")));
    EXPECT_TRUE(window.statusText.endsWith(QStringLiteral(" - pencil-click the timeline to place")));
    window.undoStack->undo();
    EXPECT_EQ(window.patternBook.find(id), nullptr);
    // Redo has to bring the pattern back under the same id, because other places, such as the
    // armed pattern, refer to it by that id.
    window.undoStack->redo();
    EXPECT_NE(window.patternBook.find(id), nullptr);
}

TEST(LeftSidebar, PatternRowsFollowTheLibraryThroughEditsUndoAndRedo)
{
    MainWindow window;
    // Answers yes in place of the question to the user, which would otherwise hold up the delete
    // step.
    window.askDeletePattern = [](const QString&, const QString&) { return true; };
    // The library and the undo stack start empty, so the automatic names begin at Pattern 1 and
    // the undo steps below meet only commands made here.
    window.patternBook.clear();
    window.undoStack->clear();
    window.refreshPatternBin();
    QListWidget* list = window.leftSidebar->patternList;
    QUndoStack* undo = window.undoStack;

    QString a, b, c;
    // Changes only the stored name and the undo stack and never touches the list, so the row text
    // has to follow by itself. Both names are copied into the command. Setting the name before the
    // push does no harm if the command sets it again.
    const auto rename = [&](const QString& id, const QString& name) {
        const QString before = window.patterns[id].name;
        window.patterns[id].name = name;
        undo->push(new FnCommand([&window, id, name] { window.patterns[id].name = name; },
                                 [&window, id, before] { window.patterns[id].name = before; },
                                 QStringLiteral("Rename Pattern")));
    };
    // The steps build on one another: the ids a, b and c are filled in by the first three, and the
    // undo steps depend on the commands before them. A step cannot be moved or left out without
    // changing the rows expected after it.
    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList rows;
        QString current; // the current row's text, when it matters
    };
    const Step steps[] = {
        { "new", [&] { a = window.createAndRecordPattern(); }, { "Pattern 1" }, "Pattern 1" },
        { "second new", [&] { b = window.createAndRecordPattern(); }, { "Pattern 1", "Pattern 2" }, "Pattern 2" },
        { "new after the first",
          [&] {
              // The new pattern is placed behind a, so it takes the second row although its name
              // has the third number. Creating and recording are separate calls here, and without
              // the second there would be no command to undo.
              c = window.createPattern(QColor(), a);
              window.recordPatternCreation(c, QStringLiteral("New Pattern"));
          },
          { "Pattern 1", "Pattern 3", "Pattern 2" }, "Pattern 3" },
        { "rename", [&] { rename(b, QStringLiteral("Bass")); }, { "Pattern 1", "Pattern 3", "Bass" }, "Pattern 3" },
        { "undo rename", [&] { undo->undo(); }, { "Pattern 1", "Pattern 3", "Pattern 2" }, {} },
        { "redo rename", [&] { undo->redo(); }, { "Pattern 1", "Pattern 3", "Bass" }, {} },
        { "move to the top", [&] { window.movePattern(b, 0); }, { "Bass", "Pattern 1", "Pattern 3" }, {} },
        { "undo move", [&] { undo->undo(); }, { "Pattern 1", "Pattern 3", "Bass" }, {} },
        { "undo rename again", [&] { undo->undo(); }, { "Pattern 1", "Pattern 3", "Pattern 2" }, {} },
        { "undo new after the first", [&] { undo->undo(); }, { "Pattern 1", "Pattern 2" }, {} },
        { "undo second new", [&] { undo->undo(); }, { "Pattern 1" }, {} },
        { "redo second new", [&] { undo->redo(); }, { "Pattern 1", "Pattern 2" }, {} },
        { "redo new after the first", [&] { undo->redo(); }, { "Pattern 1", "Pattern 3", "Pattern 2" }, {} },
        { "redo rename", [&] { undo->redo(); }, { "Pattern 1", "Pattern 3", "Bass" }, {} },
        { "delete", [&] { window.confirmDeletePattern(a, QStringLiteral("Pattern 1"), 0); }, { "Pattern 3", "Bass" }, {} },
    };
    for (const Step& step : steps) {
        step.act();
        // The tab title is updated once per turn of the event loop, so it is only right after
        // events have run.
        QApplication::processEvents();
        QStringList rows, ids;
        for (int row = 0; row < list->count(); ++row) {
            rows << list->item(row)->text();
            ids << list->item(row)->data(Qt::UserRole).toString();
        }
        // Joined into one string, so a failure prints the whole order at once.
        EXPECT_EQ(rows.join(u'|'), step.rows.join(u'|')) << step.what;
        // The ids are compared as well, because rows could show the right names and still point at
        // other patterns.
        EXPECT_EQ(ids.join(u'|'), window.patternBook.orderedIds().join(u'|')) << step.what;
        EXPECT_EQ(window.leftSidebar->tabs->tabText(0), QStringLiteral("Patterns %1").arg(step.rows.size()))
            << step.what;
        // An empty text means that the current row is not checked for this step.
        if (!step.current.isEmpty()) {
            ASSERT_NE(list->currentItem(), nullptr) << step.what;
            EXPECT_EQ(list->currentItem()->text(), step.current) << step.what;
        }
    }

    QDir().mkpath(UI_ARTEFACT_DIR);
    window.leftSidebar->resize(320, 400);
    EXPECT_TRUE(window.leftSidebar->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/sidebar-left-library.png")));
}

TEST(LeftSidebar, TheTopBarColumnsHoldTheirZoneRowsWithTheirAlignments)
{
    MainWindow window;
    window.resize(1700, 920);
    window.show();
    QApplication::processEvents();
    auto* grid = qobject_cast<QGridLayout*>(window.topBar->layout());
    ASSERT_NE(grid, nullptr);
    // The order matters: the position in this table is also the index into the window's header
    // columns and rows and the expected grid column.
    const struct { const char* name; Qt::Alignment align; } columns[] = {
        { "TopBarLeft", Qt::AlignLeft }, { "TopBarCenter", Qt::AlignHCenter }, { "TopBarRight", Qt::AlignRight } };
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(columns[c].name);
        auto* column = window.topBar->findChild<QWidget*>(QLatin1String(columns[c].name));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(window.headerColumns[c], column);
        // The rule is tied to the column's object name, so the transparent background does not
        // spread to the widgets inside it.
        EXPECT_TRUE(column->styleSheet().contains(QLatin1String(columns[c].name) + QStringLiteral(" { background: transparent; }")));
        auto* layout = qobject_cast<QVBoxLayout*>(column->layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->spacing(), 4);
        EXPECT_EQ(layout->contentsMargins(), QMargins());
        QWidget* row = window.headerRows[c];
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->objectName(), QLatin1String(columns[c].name) + QStringLiteral("Row"));
        EXPECT_EQ(row->parentWidget(), column);
        // The alignment belongs to the layout's item and not to the widget, so the item is looked
        // up through the row's index.
        EXPECT_EQ(layout->itemAt(layout->indexOf(row))->alignment(), columns[c].align);
        EXPECT_EQ(row->layout()->spacing(), 10);
        const QLayoutItem* cell = grid->itemAt(grid->indexOf(column));
        // In the grid the column keeps its horizontal side and is also centred vertically, which
        // the row inside it is not.
        EXPECT_EQ(cell->alignment(), columns[c].align | Qt::AlignVCenter);
        int r = -1, col = -1, rs = 0, cs = 0;
        // Fills in row, column and both spans. Only the position is checked, so the spans may
        // change freely.
        grid->getItemPosition(grid->indexOf(column), &r, &col, &rs, &cs);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(col, c);
    }
    QDir().mkpath(UI_ARTEFACT_DIR);
    EXPECT_TRUE(window.topBar->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/top-bar-columns.png")));
}
