// The Plugins page: the folder list follows the scanner's folders, every
// stored change rescans, an equal folder changes nothing, and the VST3
// hosting choice reaches the engine at once.
#include "SettingsFixtures.h"

#include "engine/EngineSettings.h"
#include "plugins/scan/SearchFolders.h"
#include "ui/settings/PluginsPage.h"
#include "ui/settings/SettingsKit.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace settingstest;

namespace {

// Drives the Plugins page of a real SettingsDialog with mouse clicks, then compares the rows
// shown, the stored list and the number of rescan signals. The folder picker is replaced by a
// lambda that returns folderAnswer, so a test sets that string and then clicks Add Folder. The
// list pointer belongs to the dialog: a test that rebuilds the dialog has to fetch it again before
// reading rows.
class PluginsPage : public SettingsTest
{
protected:
    // The variable is cleared before the dialog is built, so each test starts from the standard
    // folders whatever the shell had set. The dialog is shown and its page opened because button()
    // skips hidden buttons.
    void SetUp() override
    {
        SettingsTest::SetUp();
        qunsetenv("MORVELLAN_PLUGIN_FOLDERS");
        // Reads folderAnswer at the moment of the click, so one test can give a different answer
        // each time.
        pluginspage::chooseFolder() = [this](QWidget*, const QString&) { return folderAnswer; };
        dialog = std::make_unique<SettingsDialog>();
        dialog->openPagePath(QStringLiteral("Plugins/Plugins"));
        dialog->resize(920, 680);
        dialog->show();
        QCoreApplication::processEvents();
        list = dialog->pluginFolderList;
        ASSERT_NE(list, nullptr);
    }

    // Destroys the dialog while the base fixture is still set up; left to the member's destructor,
    // it would outlive SettingsTest::TearDown().
    void TearDown() override
    {
        dialog.reset();
        qunsetenv("MORVELLAN_PLUGIN_FOLDERS");
        SettingsTest::TearDown();
    }

    // Searches the whole dialog, so the visibility test keeps out a button with the same text on a
    // page that is not open. Null if none matches.
    QPushButton* button(const QString& text)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

    // Takes no account of visibility, unlike button(), so the text alone has to identify the radio
    // button.
    QRadioButton* radio(const QString& text)
    {
        for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    QStringList shown() const
    {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }

    // Returned as a QVariant so that a test can tell a stored empty list from a key that was never
    // written.
    static QVariant storedFolders() { return native(QStringLiteral("plugins/searchPaths")); }

    // What the replaced picker returns; empty stands for a cancelled choice.
    QString folderAnswer;
    std::unique_ptr<SettingsDialog> dialog;
    QListWidget* list = nullptr;
};

TEST_F(PluginsPage, removingEveryFolderStoresAnEmptyListAndShowsTheStandardOnes)
{
    // Counts signals from here on, so anything emitted while the dialog was built is left out.
    QSignalSpy rescans(dialog.get(), &SettingsDialog::pluginRescanRequested);
    EXPECT_EQ(shown(), pluginscan::standardFolders());
    QPushButton* remove = button(QStringLiteral("Remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    // Remove is enabled by the selection: off with none, on now, and off again once the selection
    // is cleared below.
    list->selectAll();
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(rescans.count(), 1);
    // Both checks are needed: an absent key would also convert to an empty list, but would not be
    // valid.
    EXPECT_TRUE(storedFolders().isValid());
    EXPECT_TRUE(storedFolders().toStringList().isEmpty());
    EXPECT_EQ(shown(), pluginscan::standardFolders());
    list->clearSelection();
    EXPECT_FALSE(remove->isEnabled());

    // Restore Defaults writes the standard list itself.
    QTest::mouseClick(button(QStringLiteral("Restore Defaults")), Qt::LeftButton);
    // The rows look the same before and after, but the stored list goes from empty to the standard
    // one, which counts as a change and rescans.
    EXPECT_EQ(rescans.count(), 2);
    EXPECT_EQ(storedFolders().toStringList(), pluginscan::standardFolders());
}

// The cases share one dialog and run in order, each building on the rows left by the one before.
TEST_F(PluginsPage, aFolderEqualToAListedOneAddsNothingAndDoesNotRescan)
{
    QSignalSpy rescans(dialog.get(), &SettingsDialog::pluginRescanRequested);
    struct Case
    {
        const char* answer;
        bool added;
    };
    // The first spellings of /usr/lib/vst3 add nothing because that folder is already among the
    // standard ones. "/opt/plugins/" adds nothing only because the case before it added
    // "/opt/plugins"; the count of rescans therefore ends at 2.
    const Case cases[] = {
        {"", false},                      // cancelled
        {"/usr/lib/vst3/", false},        // trailing separator
        {"/usr/lib//vst3", false},        // doubled separator
        {"/usr/lib/./vst3", false},       // not cleaned
        {"/usr/lib/VST3", true},          // letter case counts here
        {"/opt/plugins", true},
        {"/opt/plugins/", false},
    };
    int expectedRescans = 0;
    for (const Case& c : cases) {
        folderAnswer = QString::fromLatin1(c.answer);
        const QStringList before = shown();
        QTest::mouseClick(button(QStringLiteral("Add Folder...")), Qt::LeftButton);
        if (c.added) {
            ++expectedRescans;
            // A new folder goes at the end, with its text as the picker gave it.
            EXPECT_EQ(shown(), before + QStringList{folderAnswer}) << c.answer;
            EXPECT_EQ(storedFolders().toStringList().last(), folderAnswer) << c.answer;
        } else {
            EXPECT_EQ(shown(), before) << c.answer;
        }
        EXPECT_EQ(rescans.count(), expectedRescans) << c.answer;
    }
}

TEST_F(PluginsPage, foldersFromTheEnvironmentAreShownAndStoredChanged)
{
    // The dialog from SetUp was built without the variable, so it is replaced by one built after
    // the variable is set.
    dialog.reset();
    qputenv("MORVELLAN_PLUGIN_FOLDERS", "/env/a;/env/b");
    dialog = std::make_unique<SettingsDialog>();
    dialog->openPagePath(QStringLiteral("Plugins/Plugins"));
    dialog->show();
    list = dialog->pluginFolderList;
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("/env/a"), QStringLiteral("/env/b")}));
    folderAnswer = QStringLiteral("/env/c");
    QTest::mouseClick(button(QStringLiteral("Add Folder...")), Qt::LeftButton);
    // Adding one folder stores the two from the variable along with it, three in all, though the
    // page goes on showing two.
    EXPECT_EQ(storedFolders().toStringList(),
              (QStringList{QStringLiteral("/env/a"), QStringLiteral("/env/b"), QStringLiteral("/env/c")}));
    // The list keeps following the variable.
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(PluginsPage, theHostingChoiceIsStoredAndReachesTheEngineAtOnce)
{
    // The engine's default is not part of the dialog, so it is put in a known state here and put
    // back at the end for the tests that follow.
    engine::setVst3OutOfProcessDefault(false);
    QRadioButton* isolated = radio(QStringLiteral("Out-of-process (crash-isolated)"));
    QRadioButton* inProcess = radio(QStringLiteral("In-process (recommended)"));
    ASSERT_TRUE(isolated && inProcess);
    EXPECT_TRUE(inProcess->isChecked());
    QTest::mouseClick(isolated, Qt::LeftButton);
    EXPECT_EQ(native(QStringLiteral("plugins/vst3OutOfProcess")), QVariant(true));
    EXPECT_TRUE(engine::vst3OutOfProcessDefault());
    QTest::mouseClick(inProcess, Qt::LeftButton);
    EXPECT_EQ(native(QStringLiteral("plugins/vst3OutOfProcess")), QVariant(false));
    EXPECT_FALSE(engine::vst3OutOfProcessDefault());

    // A new dialog shows what is stored; the format switch is only stored.
    QTest::mouseClick(isolated, Qt::LeftButton);
    dialog.reset();
    dialog = std::make_unique<SettingsDialog>();
    dialog->openPagePath(QStringLiteral("Plugins/Plugins"));
    dialog->show();
    EXPECT_TRUE(radio(QStringLiteral("Out-of-process (crash-isolated)"))->isChecked());
    // If no box had this text, nothing would be clicked and the check after the loop would fail.
    for (auto* box : dialog->findChildren<ui::WrapCheckBox*>())
        if (box->wrapText() == QStringLiteral("Show plug-in formats")) {
            EXPECT_FALSE(box->isChecked());
            box->click();
        }
    // Read through stored(), not native() as the hosting choice is: the two settings are kept in
    // different stores.
    EXPECT_EQ(stored(QStringLiteral("plugins/showEveryFormat")), QVariant(true));
    engine::setVst3OutOfProcessDefault(false);
}

TEST_F(PluginsPage, picture)
{
    folderAnswer = QStringLiteral("/home/me/Audio/Plug-ins/VST3");
    QTest::mouseClick(button(QStringLiteral("Add Folder...")), Qt::LeftButton);
    // Row 1 exists because the added folder follows the standard ones; selecting it puts a
    // highlighted row in the picture.
    list->item(1)->setSelected(true);
    QCoreApplication::processEvents();
    saveShot(dialog.get(), QStringLiteral("settings-plugins-920x680.png"));
}

} // namespace
