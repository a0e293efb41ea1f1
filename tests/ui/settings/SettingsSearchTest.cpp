// The settings search: which pages a query finds, the popup's rows and size,
// and the keys of the search field.
#include "SettingsFixtures.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace settingstest;

namespace {

class SettingsSearch : public SettingsTest
{
};

/** "Page (Section)" of each row, "Page" when it carries no section. */
QStringList rows(SettingsDialog& dialog)
{
    QStringList out;
    QListWidget* list = dialog.searchResults();
    for (int i = 0; i < list->count(); ++i) {
        // This role holds the section's title. It is empty for the Workflows page and for the row
        // that says nothing was found.
        const QString section = list->item(i)->data(Qt::UserRole + 2).toString();
        out << (section.isEmpty() ? list->item(i)->text() : list->item(i)->text() + QStringLiteral(" (") + section + QLatin1Char(')'));
    }
    return out;
}

} // namespace

TEST_F(SettingsSearch, everyTermMustOccurAndRowsKeepPageOrder)
{
    SettingsDialog dialog;
    // The query is split at blanks, and neither letter case nor the order of the terms matters.
    // Terms are looked up in more than the visible row: "audio device" also finds Devices in
    // Hardware, and "rate" finds Appearance.
    const std::pair<const char*, QStringList> cases[] = {
        {"  Audio   DEVICE ", {"Device (Audio)", "Devices (Hardware)"}},
        {"device audio", {"Device (Audio)", "Devices (Hardware)"}},
        {"rate", {"Appearance (General)", "Performance (General)", "Device (Audio)"}},
        {"keyboard", {"Devices (Hardware)", "MIDI (Hardware)", "Keyboard (Shortcuts)"}},
        {"workflows", {"Workflows"}},
        {"zzz", {"No setting by that name"}},
    };
    for (const auto& [query, expected] : cases) {
        dialog.searchField()->setText(QString::fromLatin1(query));
        EXPECT_EQ(rows(dialog), expected) << query;
        // The dialog is never shown here, so isVisible() would be false in any case; isHidden()
        // tells whether the popup itself was hidden.
        EXPECT_FALSE(dialog.searchResults()->isHidden()) << query;
    }
    // The last query was "zzz", so row 0 is the notice. Without flags it can be neither selected
    // nor activated.
    EXPECT_EQ(dialog.searchResults()->item(0)->flags(), Qt::NoItemFlags);
    dialog.searchField()->setText(QStringLiteral("   "));
    EXPECT_TRUE(dialog.searchResults()->isHidden());
}

TEST_F(SettingsSearch, thePopupHoldsUpToEightRowsUnderTheFieldsRightEdge)
{
    SettingsDialog dialog;
    dialog.show();
    // Each row adds 32 to a fixed 10: one row gives 42, two give 74, and eight give 266, where the
    // height stops growing.
    const std::pair<const char*, int> cases[] = {{"e", 266}, {"zzz", 42}, {"workflows", 42}, {"audio device", 74}};
    for (const auto& [query, height] : cases) {
        dialog.searchField()->setText(QString::fromLatin1(query));
        EXPECT_EQ(dialog.searchResults()->height(), height) << query;
    }
    dialog.resize(1100, 700);
    // The popup's geometry is in the dialog's coordinates, so the field's right edge is mapped
    // there before comparing. This runs after the resize, so the popup must have followed the
    // field.
    const QPoint corner = dialog.searchField()->mapTo(&dialog, QPoint(dialog.searchField()->width(), 0));
    EXPECT_EQ(dialog.searchResults()->geometry().right() + 1, corner.x());
    dialog.searchField()->setText(QStringLiteral("rate"));
    settingstest::saveShot(&dialog, QStringLiteral("settings-search.png"));
}

TEST_F(SettingsSearch, keysMoveThroughTheRowsAndReturnOpensThePage)
{
    SettingsDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* field = dialog.searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("rate"));
    // All keys go to the field, which passes the movement on to the list. Up on the first row
    // stays there, and five times Down over three rows stops at row 2 without wrapping.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(dialog.searchResults()->currentRow(), 0);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(dialog.searchResults()->currentRow(), 2);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(currentPath(dialog), QStringLiteral("Audio/Device"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(dialog.searchResults()->isHidden());

    QTest::keyClicks(field, QStringLiteral("zzz"));
    // Only the notice is listed, so Return opens nothing and the page stays.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(currentPath(dialog), QStringLiteral("Audio/Device"));
    // Escape works in two stages: with text in the field it only clears it, and with an empty
    // field it rejects the dialog.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(SettingsSearch, aClickOnARowOpensItsPage)
{
    SettingsDialog dialog;
    dialog.show();
    dialog.searchField()->setText(QStringLiteral("latency"));
    QListWidget* list = dialog.searchResults();
    ASSERT_GE(list->count(), 2);
    // The last of at least two rows is used, so opening the first hit regardless of the click
    // would not pass. visualItemRect() is in viewport coordinates, so the click goes to the
    // viewport.
    const QRect second = list->visualItemRect(list->item(list->count() - 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(currentPath(dialog), QStringLiteral("Audio/Latency"));
}
