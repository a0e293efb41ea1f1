// layout.json, the layout key table, the header zones and the saved header,
// and the window's answers to the settings dialog's layout requests.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "support/TestSandbox.h"
#include "ui/settings/LayoutHandlers.h"
#include "ui/theme/HeaderLayout.h"
#include "ui/theme/LayoutIO.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <optional>
#include <sys/resource.h>

using LayoutIO::State;

namespace {

// Only joins the path and creates nothing, so a test can name a file or folder that does not
// exist, such as bad/none.json or h/no/such/folder.
QString sandbox(const QString& relative)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + relative;
}

// Writes a file under the sandbox, replacing any earlier one, and returns its full path so that
// the call can sit inside a reader's argument list. The QFile closes and flushes when it goes out
// of scope, so the bytes are on disk before the caller reads them.
QString writeFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = sandbox(relative);
    // Opening a QFile for writing does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A missing file and an empty one both give an empty array, so compare the result with non-empty
// content.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A literal that does not parse, or whose root is not an object, becomes an empty object here. The
// reader then finds no keys and the test sees the base again, so a typing slip in a literal shows
// up as unchanged values and not as a parse error.
State fromJson(const char* json, const State& base = State {})
{
    return layoutStateFromJson(QJsonDocument::fromJson(QByteArray(json)).object(), base);
}

// Stands in for the main window: the calls the handlers make, recorded.
struct FakeWindow
{
    // Texts in call order, so a test can compare the whole list and check the sequence as well as
    // the wording.
    QStringList statuses;
    // Empty until applyLayout is called, then holds the last state only. A test that makes several
    // requests resets it in between to know which one filled it.
    std::optional<State> applied;
    // The test fills this in before an export; it is what captureLayout hands to the handler.
    State captured;

    // Passes itself back to the handler's own function, so file reading runs through the real code
    // and its result returns through applyLayout and flashStatus. The type is local to this file,
    // so the handlers can take it only as a template argument, and the names and signatures here
    // must fit what they call.
    bool applyLayoutFile(const QString& path) { return layouthandlers::applyLayoutFile(*this, path); }
    State captureLayout() const { return captured; }
    void applyLayout(const State& state) { applied = state; }
    void flashStatus(const QString& text) { statuses.append(text); }
};

// Sets the application names first and the settings folder after them, before the test body opens
// the store. Nothing saved is cleared here, so a test that expects an empty store needs one where
// no header has been written yet.
class HeaderStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        app::applySettingsFolder();
    }
};

} // namespace

// Writes a default state, checks the raw JSON, then reads it back. The result differs from the
// start in one field, hasHeaderLayout, which is worked out while reading.
TEST(LayoutFile, aDefaultStateSurvivesWriteAndReadWithAHeaderLayout)
{
    const QByteArray bytes = writeLayoutJson(QStringLiteral("Mine"), State {});
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    // The four are format, version, layout and the name that is read back below.
    EXPECT_EQ(root.size(), 4);
    EXPECT_EQ(root.value(QStringLiteral("format")).toString(), QStringLiteral("morvellan-layout"));
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
    const QJsonObject layout = root.value(QStringLiteral("layout")).toObject();
    EXPECT_EQ(layout.size(), 23);
    // The flag is not stored. The reader sets it when a header key is present, so storing it could
    // contradict the keys.
    EXPECT_FALSE(layout.contains(QStringLiteral("hasHeaderLayout")));
    EXPECT_TRUE(bytes.contains('\n')); // indented

    QString name;
    State back;
    ASSERT_TRUE(readLayoutJson(writeFile(QStringLiteral("l/a.json"), bytes), name, back));
    // The file is called a.json, so this name can only have come from inside the JSON.
    EXPECT_EQ(name, QStringLiteral("Mine"));
    EXPECT_TRUE(back.hasHeaderLayout);
    State expected;
    // A full layout holds the header keys, so reading it turns the flag on even though the state
    // written had it off.
    expected.hasHeaderLayout = true;
    EXPECT_EQ(back, expected);
}

TEST(LayoutFile, theKeyTableHoldsTheTwentyThreeKeysInFileOrder)
{
    const auto& table = layoutKeyTable();
    // An assertion that stops the test, because the indexes below reach 22 and would run past a
    // shorter table.
    ASSERT_EQ(table.size(), 23u);
    EXPECT_STREQ(table[0].key, "mainSplitterSizes");
    EXPECT_STREQ(table[11].key, "bareButtons");
    EXPECT_EQ(table[14].kind, LayoutKeyKind::Int);
    EXPECT_STREQ(table[22].key, "browserPath");
    // A changed state comes back whole through its JSON.
    State s;
    s.mainSplitterSizes = { 1, 2 };
    // An empty list has to come back empty and not as the default row.
    s.headerRight = {};
    s.browserVisible = false;
    s.pianoRollDockHeight = 500;
    s.mixerPlacement = QStringLiteral("fullscreen");
    s.rightSidebarTab = 2;
    s.browserPath = { QStringLiteral("Audio Plugins"), QStringLiteral("Instruments") };
    // Set by hand because reading the full JSON sets it; without this line the comparison below
    // would fail.
    s.hasHeaderLayout = true;
    EXPECT_EQ(layoutStateFromJson(layoutStateToJson(s), State {}), s);
}

// Covers a file with its keys at the root and no format or name, then a wrong format, then a name
// of the wrong type. A missing format is accepted, but one that is present has to match exactly.
TEST(LayoutFile, readerRules)
{
    const QString bare = writeFile(QStringLiteral("l/Only Mixer.json"), R"({"mixerOpen":true})");
    QString name;
    State s;
    ASSERT_TRUE(readLayoutJson(bare, name, s));
    // With no name in the JSON, the file name without its suffix is used, spaces included.
    EXPECT_EQ(name, QStringLiteral("Only Mixer"));
    EXPECT_TRUE(s.mixerOpen);
    EXPECT_FALSE(s.hasHeaderLayout);
    State expected;
    expected.mixerOpen = true;
    EXPECT_EQ(s, expected);

    // The layout inside is valid each time, so only the format can cause the refusal. The second
    // word differs from the right one in case alone.
    for (const char* format : { "morvellan-theme", "Morvellan-Layout", "x" }) {
        const QString f = writeFile(QStringLiteral("l/f.json"),
                                    QByteArray("{\"format\":\"") + format + "\",\"layout\":{\"mixerOpen\":true}}");
        EXPECT_FALSE(readLayoutJson(f, name, s)) << format;
    }
    // A number is not taken as a name, so the file name is used, and only the last suffix is cut:
    // x.layout.json gives x.layout. An empty layout object is still a valid file.
    const QString noName = writeFile(QStringLiteral("l/x.layout.json"), R"({"name":5,"layout":{}})");
    ASSERT_TRUE(readLayoutJson(noName, name, s));
    EXPECT_EQ(name, QStringLiteral("x.layout"));
}

// Each value is judged by itself: a bad one keeps the base while its neighbours are still read,
// and nothing is converted from text to number.
TEST(LayoutFile, valuesOfTheWrongKindKeepTheBase)
{
    const State s = fromJson(R"({"mainSplitterSizes":[300,"x",900],"centerSplitterSizes":[],
        "outerSplitterSizes":"760","pianoRollDockHeight":420.5,"browserVisible":1,"leftSidebarTab":"2",
        "rightSidebarTab":3,"mainSplitterOrder":[],"browserPath":[],"mixerPlacement":null,"workspacePage":7,
        "headerLeft":[]})");
    // Inside a list of sizes only the bad element is dropped: 300, "x", 900 gives 300, 900.
    EXPECT_EQ(s.mainSplitterSizes, (QList<int> { 300, 900 }));
    // An empty list of sizes counts as no value and leaves the base's 760, 0.
    EXPECT_EQ(s.centerSplitterSizes, (QList<int> { 760, 0 }));
    EXPECT_EQ(s.outerSplitterSizes, (QList<int> { 760, 0 }));
    // 420.5 is not a whole number, so it is neither rounded nor cut to 420; the base's 0 stays.
    EXPECT_EQ(s.pianoRollDockHeight, 0);
    EXPECT_TRUE(s.browserVisible);
    EXPECT_EQ(s.leftSidebarTab, 0);
    EXPECT_EQ(s.rightSidebarTab, 3);
    // An empty order is ignored like the empty sizes, whereas an empty headerLeft or bareButtons
    // is a real choice and is taken.
    EXPECT_EQ(s.mainSplitterOrder, State {}.mainSplitterOrder);
    EXPECT_TRUE(s.browserPath.isEmpty());
    EXPECT_EQ(s.mixerPlacement, QStringLiteral("docked"));
    EXPECT_EQ(s.workspacePage, QStringLiteral("timeline"));
    EXPECT_TRUE(s.headerLeft.isEmpty());
    EXPECT_TRUE(s.hasHeaderLayout);

    State base;
    // The base starts with an entry, so the empty result below proves that the list was replaced
    // and not skipped.
    base.bareButtons = { QStringLiteral("lcd") };
    const State emptied = fromJson(R"({"bareButtons":[]})", base);
    EXPECT_TRUE(emptied.bareButtons.isEmpty());
    EXPECT_TRUE(emptied.hasHeaderLayout);
    EXPECT_TRUE(fromJson(R"({"mixerToolbar":"not a list"})").hasHeaderLayout); // presence alone counts
}

TEST(LayoutFile, badFilesGiveFalseAndLeaveTheOutputs)
{
    QByteArray huge = "{\"layout\":{\"mixerOpen\":true},\"pad\":\"";
    // 2 << 20 is 2,097,152 spaces, placed inside a string so that the JSON stays valid. Size is
    // then the only reason for the reader to refuse it.
    huge.append(QByteArray(2 << 20, ' '));
    huge.append("\"}");
    const QString files[] = { writeFile(QStringLiteral("bad/truncated.json"), R"({"layout":{"mixerOpen":tr)"),
                              writeFile(QStringLiteral("bad/array.json"), R"([{"mixerOpen":true}])"),
                              writeFile(QStringLiteral("bad/huge.json"), huge), sandbox(QStringLiteral("bad/none.json")) };
    for (const QString& f : files) {
        // Values a reader would not produce by itself, so any write to the outputs before a
        // failure would show.
        QString name = QStringLiteral("kept");
        State s;
        s.leftSidebarTab = 4;
        EXPECT_FALSE(readLayoutJson(f, name, s)) << f.toStdString();
        EXPECT_EQ(name, QStringLiteral("kept"));
        EXPECT_EQ(s.leftSidebarTab, 4);
    }
    // 1e300 does not fit an int, and converting it directly is undefined in C++. A single value
    // falls back to the base, but a list element becomes 0 and keeps its place, unlike the text
    // element above that was dropped.
    const State big = fromJson(R"({"pianoRollDockHeight":1e300,"mainSplitterSizes":[1e300,5],"leftSidebarTab":-1e300})");
    EXPECT_EQ(big.pianoRollDockHeight, 0);
    EXPECT_EQ(big.mainSplitterSizes, (QList<int> { 0, 5 }));
    EXPECT_EQ(big.leftSidebarTab, 0);
}

TEST(HeaderLayout, controlKeysLabelsAndTheFactoryRow)
{
    const QStringList& keys = headerControlKeys();
    ASSERT_EQ(keys.size(), 25);
    EXPECT_EQ(keys.first(), QStringLiteral("transport.restart"));
    EXPECT_EQ(keys[13], QStringLiteral("tools"));
    EXPECT_EQ(keys[14], QStringLiteral("view.arrangementSwitch"));
    EXPECT_EQ(keys.last(), QStringLiteral("mixer.close"));
    // The separator has a label but is not listed as a control, since it may appear many times.
    EXPECT_FALSE(keys.contains(QStringLiteral("separator")));
    for (const QString& key : keys)
        EXPECT_FALSE(topBarCellCatalogue(key).isEmpty()) << key.toStdString();
    EXPECT_EQ(topBarCellCatalogue(QStringLiteral("separator")), QStringLiteral("Divider between buttons (repeatable)"));
    EXPECT_EQ(topBarCellCatalogue(QStringLiteral("transport")),
              QStringLiteral("Shorthand for the factory transport bar, tools included"));
    EXPECT_EQ(topBarCellCatalogue(QStringLiteral("lcd")), QStringLiteral("Tempo and time display"));
    // An empty label is the sign of an unknown key, which is what the loop above relies on.
    EXPECT_TRUE(topBarCellCatalogue(QStringLiteral("page.x")).isEmpty());

    const QStringList& row = factoryHeaderRow();
    ASSERT_EQ(row.size(), 15);
    EXPECT_EQ(row[4], QStringLiteral("separator"));
    EXPECT_EQ(row.last(), QStringLiteral("tools"));
    EXPECT_EQ(headerZoneKeys().size(), 7);
    EXPECT_EQ(clipLauncherPairKeys(), (QStringList { QStringLiteral("view.arrangementSwitch"), QStringLiteral("view.launcher") }));
}

// The zones are cleaned together, in order, so a control placed in one is removed from later ones.
// Keys passed as the second argument are taken out everywhere: view.launcher goes from the left
// zone and view.arrangementSwitch from the mixer toolbar.
TEST(HeaderLayout, zonesAreNormalisedAcrossAllSeven)
{
    State s;
    // Repeated separators stay and page.drums is accepted, but a bare "page." and the misspelt key
    // are dropped.
    s.headerLeft = { QStringLiteral("lcd"), QStringLiteral("separator"), QStringLiteral("separator"),
                     QStringLiteral("separator"), QStringLiteral("page.drums"), QStringLiteral("page."),
                     QStringLiteral("mixer.closse"), QStringLiteral("view.launcher") };
    s.headerCenter = { QStringLiteral("transport"), QStringLiteral("transport") };
    // Only the first entry survives: lcd and page.drums are already in the left zone, and "Status"
    // with a capital is not a known key.
    s.headerRight = { QStringLiteral("status"), QStringLiteral("lcd"), QStringLiteral("Status"),
                      QStringLiteral("page.drums") };
    s.mixerToolbar = { QStringLiteral("mixer.close"), QStringLiteral("view.arrangementSwitch") };
    const HeaderZones zones = normaliseHeaderZones(s, clipLauncherPairKeys());
    EXPECT_EQ(zones[0], (QStringList { QStringLiteral("lcd"), QStringLiteral("separator"), QStringLiteral("separator"),
                                       QStringLiteral("separator"), QStringLiteral("page.drums") }));
    // The second transport expands to the factory row again. Its controls are all duplicates by
    // then, but its separator may repeat, so one extra separator is left at the end.
    QStringList twice = factoryHeaderRow();
    twice.append(QStringLiteral("separator"));
    EXPECT_EQ(zones[1], twice);
    EXPECT_EQ(zones[2], QStringList { QStringLiteral("status") });
    // This zone was not set above, so it shows the default content passing through unchanged.
    EXPECT_EQ(zones[3], QStringList { QStringLiteral("patterns.new") });
    EXPECT_EQ(zones[6], QStringList { QStringLiteral("mixer.close") });
}

TEST_F(HeaderStore, theSavedHeaderIsCompactJsonAndLoadsOverAState)
{
    State none;
    // With nothing saved the call reports false and must leave the state as it was.
    EXPECT_FALSE(loadHeaderLayout(none));
    EXPECT_EQ(none, State {});

    State s;
    s.headerLeft = {};
    s.headerRight = { QStringLiteral("status"), QStringLiteral("menus") };
    s.bareButtons = { QStringLiteral("lcd") };
    saveHeaderLayout(s);
    const QString text = app::openSettings()->value(settingskey::workspaceToolbar).toString();
    EXPECT_FALSE(text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\n')));
    // Eight matches the seven header zones plus bareButtons; the rest of the state is not saved
    // here.
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().size(), 8);

    State loaded;
    // Set before loading to show that the saved header is laid over the state and leaves other
    // fields alone.
    loaded.mixerOpen = true;
    ASSERT_TRUE(loadHeaderLayout(loaded));
    EXPECT_TRUE(loaded.headerLeft.isEmpty());
    EXPECT_EQ(loaded.headerRight, s.headerRight);
    EXPECT_EQ(loaded.bareButtons, s.bareButtons);
    EXPECT_EQ(loaded.headerCenter, State {}.headerCenter);
    EXPECT_TRUE(loaded.mixerOpen);

    // Written straight to the store to get past saveHeaderLayout. The text value keeps the default
    // centre, the empty list is taken, and the load still counts as a success.
    app::openSettings()->setValue(settingskey::workspaceToolbar, QStringLiteral(R"({"headerCenter":"x","filesHeader":[]})"));
    State partial;
    ASSERT_TRUE(loadHeaderLayout(partial));
    EXPECT_EQ(partial.headerCenter, State {}.headerCenter);
    EXPECT_TRUE(partial.filesHeader.isEmpty());
}

TEST(LayoutHandlers, theFiveMessages)
{
    FakeWindow window;
    const QString good = writeFile(QStringLiteral("h/good.json"), R"({"name":"Wide","layout":{"browserVisible":false}})");
    layouthandlers::onApplyRequested(window, good);
    ASSERT_TRUE(window.applied.has_value());
    EXPECT_FALSE(window.applied->browserVisible);
    // The wrong format makes the read fail, which gives the second message in the list below.
    layouthandlers::onApplyRequested(window, writeFile(QStringLiteral("h/bad.json"), R"({"format":"other"})"));

    window.captured.mixerOpen = true;
    const QString exported = sandbox(QStringLiteral("h/exported.json"));
    layouthandlers::onExportRequested(window, exported);
    // The folder is not there and the export does not create it, so this request has to fail.
    layouthandlers::onExportRequested(window, sandbox(QStringLiteral("h/no/such/folder/x.json")));

    // Cleared so that the value checked next can only come from the reset.
    window.applied.reset();
    layouthandlers::onResetRequested(window);
    ASSERT_TRUE(window.applied.has_value());
    State reset;
    // A reset is the default state with the flag on, so it carries the header as well.
    reset.hasHeaderLayout = true;
    EXPECT_EQ(*window.applied, reset);

    EXPECT_EQ(window.statuses, (QStringList { QStringLiteral("Applied layout 'Wide'"),
                                              QStringLiteral("That file is not a valid Morvellan layout"),
                                              QStringLiteral("Exported the current layout"),
                                              QStringLiteral("Could not write the layout file"),
                                              QStringLiteral("Workspace layout reset") }));
    QString name;
    State back;
    ASSERT_TRUE(readLayoutJson(exported, name, back));
    EXPECT_EQ(name, QStringLiteral("Morvellan Workspace"));
    EXPECT_TRUE(back.mixerOpen);
}

TEST(LayoutHandlers, aFailedExportKeepsTheOldFile)
{
    const QString path = writeFile(QStringLiteral("h/kept.json"), "old layout");
    FakeWindow window;
    // A file-size limit below the layout's size makes the write fall short.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Copying keeps the hard limit and lowers only the soft one, which an ordinary process may
    // raise again afterwards.
    rlimit small = saved;
    // 256 bytes is less than a layout with its 23 keys needs. With SIGXFSZ ignored, the write
    // returns an error instead of ending the process.
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    layouthandlers::onExportRequested(window, path);
    // The limit applies to the whole process, so it is lifted before the checks, which may
    // themselves write output or files.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(window.statuses, QStringList { QStringLiteral("Could not write the layout file") });
    EXPECT_EQ(fileBytes(path), QByteArray("old layout"));
    // No partial or temporary file may stay beside the old one. The check needs a folder that
    // holds nothing else.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList { QStringLiteral("kept.json") });
}
