// Relative dates, own writes, mnemonics, bare rows and the tab case.
#include "ui/theme/KitUtilities.h"

#include "KitTestSupport.h"

#include <QFile>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Pins the exact texts and results of small kit helpers, each test on its own. The time and
// mnemonic tests run tables of inputs, while the own-write test is one ordered script in which a
// step relies on the file and the record left by the step before. The last test builds real
// widgets and checks their names, ownership and styling against the current palette.
TEST(RelativeTime, TextsByDistance)
{
    // A fixed moment keeps the expected texts independent of the clock. The table steps back from
    // 15:30, so 15 * 3600 + 1800 seconds lands exactly on midnight and still counts as today.
    const QDateTime now(QDate(2026, 3, 18), QTime(15, 30, 0));
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        { 0, "Just now" },
        { 59, "Just now" },
        { 60, "1 minute ago" },
        { 119, "1 minute ago" },
        { 120, "2 minutes ago" },
        { 3599, "59 minutes ago" },
        { 3600, "Today, 14:30" },
        { 15 * 3600 + 1800, "Today, 00:00" },
        { 16 * 3600, "Yesterday, 23:30" },
        { -60, "18 Mar 2026" },
    };
    // The offset is negated, so the entry -60 lies a minute in the future. That must give a plain
    // date, not "Just now".
    for (const auto& c : cases)
        EXPECT_EQ(uikit::relativeTimeText(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;

    // Weeks are whole sevens: 13 days give 1 and 30 days give 4. From 31 days on the date itself
    // is shown.
    const struct {
        int days;
        const char* text;
    } byDay[] = {
        { 2, "2 days ago" }, { 6, "6 days ago" }, { 7, "1 week ago" }, { 13, "1 week ago" },
        { 14, "2 weeks ago" }, { 30, "4 weeks ago" }, { 31, "15 Feb 2026" },
    };
    for (const auto& c : byDay)
        EXPECT_EQ(uikit::relativeTimeText(now.addDays(-c.days), now), c.text) << c.days;

    // 61 minutes ago, on the previous calendar day.
    const QDateTime justAfterMidnight(QDate(2026, 3, 18), QTime(0, 30, 0));
    // The calendar day decides here, not the distance: 61 minutes would read "Today" in the
    // afternoon.
    EXPECT_EQ(uikit::relativeTimeText(justAfterMidnight.addSecs(-61 * 60), justAfterMidnight), "Yesterday, 23:29");
    EXPECT_EQ(uikit::relativeTimeText(QDateTime(), now), "Never opened");
}

TEST(OwnWrites, OnlyTheProgramsOwnBytesCount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("theme.json");
    const QByteArray bytes = "{\"format\":\"morvellan-theme\"}\n";
    // The file object closes when the lambda returns, so the bytes are on disk before the next
    // check reads them.
    auto write = [&](const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    };
    write(bytes);
    EXPECT_FALSE(isOwnWrite(path)); // never recorded
    noteOwnWrite(path, bytes);
    EXPECT_TRUE(isOwnWrite(path));
    EXPECT_TRUE(isOwnWrite(dir.path() + "/./theme.json")); // keyed by the absolute path
    write(bytes + " ");
    EXPECT_FALSE(isOwnWrite(path)); // changed by another program
    // Nothing is recorded again here, so the earlier record must have survived the mismatch.
    write(bytes);
    EXPECT_TRUE(isOwnWrite(path)); // the same bytes again
    // The content still matches, so only the missing read permission can make the answer false. A
    // privileged user can read the file anyway, hence the condition.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    if (!QFile(path).open(QIODevice::ReadOnly))
        EXPECT_FALSE(isOwnWrite(path)); // unreadable
    QFile::remove(path);
    EXPECT_FALSE(isOwnWrite(path));
}

TEST(Mnemonics, AmpersandsGoDoubledOnesStayOnce)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        { "Plain text", "Plain text" }, { "&&", "&" }, { "&File", "File" }, { "Drums && &Bass", "Drums & Bass" },
        { "&&&", "&" }, { "a&", "a" }, { "", "" },
    };
    // In "&&&" the first two make one ampersand and the third, with nothing after it, is dropped.
    for (const auto& c : cases)
        EXPECT_EQ(stripMnemonics(c.in), c.out) << c.in;
}

TEST(BareRow, TemplateFollowsTheThemeAndTheTabCaseHasTwoTabs)
{
    QWidget parent;
    QWidget* row = uikit::bareButtonRow(&parent, "FilesHeaderZone", 6);
    EXPECT_EQ(row->parent(), &parent);
    EXPECT_EQ(row->objectName(), "FilesHeaderZone");
    EXPECT_EQ(row->layout()->spacing(), 6);
    EXPECT_EQ(row->layout()->contentsMargins(), QMargins());
    const QString templ = row->property("morvellanThemeTemplate").toString();
    EXPECT_TRUE(templ.startsWith("#FilesHeaderZone { background: transparent; }#FilesHeaderZone > QPushButton[morvellanBare=\"true\"]"));
    EXPECT_TRUE(row->styleSheet().contains(currentPalette()[PaletteRole::accent].name()));

    QTabBar* tabs = nullptr;
    // The case has no parent, so the unique_ptr owns it. The tab bar is its child and must not be
    // deleted separately.
    std::unique_ptr<QWidget> tabCase(sheetTabsCase(&tabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabCase->objectName(), "SheetTabs");
    EXPECT_EQ(tabCase->parent(), nullptr);
    EXPECT_EQ(tabs->parent(), tabCase.get());
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Patterns");
    EXPECT_EQ(tabs->tabText(1), "Samples");
    EXPECT_EQ(tabs->currentIndex(), 0);
}

} // namespace
