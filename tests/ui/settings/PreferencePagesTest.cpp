// The Performance, Recording, Saving and Latency pages: what stored values
// show, what each control writes, and the signals the main window listens to.
// The engine headers go before Qt's, whose "slots" they use as a name.
#include "../../engine/mixer/FakeBackend.h"
#include "engine/mixer/MixerState.h"

#include "SettingsFixtures.h"

#include "engine/devices/AudioDevices.h"
#include "engine/pdc/DelayCompensation.h"
#include "model/locations/RecoveryFolder.h"
#include "ui/settings/SoundPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace settingstest;

namespace {

// Checks the preference pages by building a SettingsDialog, finding controls by object name and
// reading back the settings, signals and engine state they change. Stored values are put in place
// before the dialog is built, since the pages take their first state from them. Processor counts
// and the folder picker are replaceable hooks, which tests set beforehand and TearDown empties.
// Controls are mostly changed directly, so the dialog need not be shown.
class PreferencePages : public SettingsTest
{
protected:
    // The hooks outlive a test, and some tests give them lambdas that refer to their own locals;
    // emptying them here keeps a later test from calling one.
    void TearDown() override
    {
        soundpages::processorCounts() = {};
        soundpages::folderChooser() = {};
        SettingsTest::TearDown();
    }

    // Writes behind the dialog's back. Call it before building the dialog that is to show the
    // value.
    static void put(const QString& key, const QVariant& value) { app::openNativeSettings()->setValue(key, value); }

    // Finds a control by object name and type. A missing one is recorded as a failure but still
    // returned as null, because a fatal assertion cannot be used in a function that returns a
    // value; callers that want to stop must assert themselves.
    template <typename T>
    static T* child(QWidget* page, const char* name)
    {
        T* found = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Looks in one page only and ignores visibility, so it works on a dialog that was never shown.
    // Null if no button has the text.
    static QPushButton* button(QWidget* page, const QString& text)
    {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

} // namespace

// Each case stores a value, builds a new dialog and checks both the item shown and the setting.
// Listed values, such as 144 FPS, select their own item; others fall back to one fixed item.
TEST_F(PreferencePages, StoredValuesOutsideTheListsShowTheFixedItemAndStayStored)
{
    struct Case
    {
        // The pair passed to pageWidget() to reach the page that holds the combo box.
        int section, page;
        const char* combo;
        QString key;
        QVariant stored;
        QString shown;
    };
    const Case cases[] = {
        {0, 2, "FrameRate", settingskey::frameRateCapFps, 90, QStringLiteral("Match display (recommended)")},
        {0, 2, "FrameRate", settingskey::frameRateCapFps, 144, QStringLiteral("144 FPS")},
        {0, 2, "MixThreads", settingskey::mixThreads, 0, QStringLiteral("Off (one thread)")},
        {0, 2, "MixThreads", settingskey::mixThreads, -5, QStringLiteral("Off (one thread)")},
        {0, 2, "MixThreads", settingskey::mixThreads, 40, QStringLiteral("Off (one thread)")},
        {0, 2, "MixThreads", settingskey::mixThreads, 3, QStringLiteral("3 threads")},
        {2, 1, "CountIn", settingskey::countInBars, 3, QStringLiteral("Off - start recording immediately")},
        {2, 1, "CountIn", settingskey::countInBars, 2, QStringLiteral("2 bars")},
        {0, 3, "AutosaveInterval", settingskey::autosaveIntervalSeconds, 45, QStringLiteral("Every 2 minutes")},
        {0, 3, "AutosaveInterval", settingskey::autosaveIntervalSeconds, 600, QStringLiteral("Every 10 minutes")},
        {0, 3, "UnsavedRecordings", settingskey::unsavedMediaPolicy, QStringLiteral("Keep"), QStringLiteral("Ask me (recommended)")},
        {2, 2, "Headroom", QStringLiteral("audio/bridgeRunwayMs"), 18, QStringLiteral("6 ms  (lowest latency)")},
        {2, 2, "Headroom", QStringLiteral("audio/bridgeRunwayMs"), 24, QStringLiteral("24 ms  (heaviest plugins)")},
    };
    // Fixes the thread list at 2 to 4 threads on whatever machine runs the test, so that 3 is
    // listed and 40 is not.
    soundpages::processorCounts().logical = [] { return 4; };
    for (const Case& c : cases) {
        put(c.key, c.stored);
        SettingsDialog dialog;
        auto* combo = child<QComboBox>(dialog.pageWidget(c.section, c.page), c.combo);
        ASSERT_TRUE(combo);
        EXPECT_EQ(combo->currentText(), c.shown) << c.combo << " " << c.stored.toString().toStdString();
        // Showing a fallback must not write it: with 45 seconds stored the box reads "Every 2
        // minutes", yet the setting is still 45.
        EXPECT_EQ(native(c.key), c.stored) << c.combo;
    }
}

// The list holds Off, Auto and then one item for each count from 2 up to the logical processors,
// with the top held between 2 and 16. So 8 processors give 2 + 7 = 9 items, 32 give 2 + 15 = 17,
// and a single one still gets "2 threads", 3 items.
TEST_F(PreferencePages, ThreadListFollowsTheProcessorCounts)
{
    struct Case
    {
        // What the two hooks report. The automatic count only changes the wording of the Auto
        // item; a count of 1 is worded as off.
        int logical, automatic;
        QString autoText, last;
        int count;
    };
    const Case cases[] = {
        {1, 1, QStringLiteral("Auto (off on this computer)"), QStringLiteral("2 threads"), 3},
        {2, 2, QStringLiteral("Auto (2 threads)"), QStringLiteral("2 threads"), 3},
        {8, 5, QStringLiteral("Auto (5 threads)"), QStringLiteral("8 threads"), 9},
        {32, 9, QStringLiteral("Auto (9 threads)"), QStringLiteral("16 threads"), 17},
    };
    for (const Case& c : cases) {
        // Captures the loop's case by reference, which holds because the dialog that asks is built
        // and destroyed within the same pass.
        soundpages::processorCounts().logical = [&] { return c.logical; };
        soundpages::processorCounts().automatic = [&] { return c.automatic; };
        SettingsDialog dialog;
        auto* threads = child<QComboBox>(dialog.pageWidget(0, 2), "MixThreads");
        // Fatal, since the item texts below are read by positions that depend on this count.
        ASSERT_EQ(threads->count(), c.count) << c.logical;
        EXPECT_EQ(threads->itemText(0), QStringLiteral("Off (one thread)"));
        EXPECT_EQ(threads->itemText(1), c.autoText);
        // Nothing is stored for this key in this test, and Auto is then the selected item.
        EXPECT_EQ(threads->currentIndex(), 1);
        EXPECT_EQ(threads->itemText(c.count - 1), c.last);
    }
}

TEST_F(PreferencePages, PerformanceControlsWriteTheirKeysAndSignal)
{
    // Makes sure that the item for 4 threads, chosen further down, exists on any machine.
    soundpages::processorCounts().logical = [] { return 4; };
    SettingsDialog dialog;
    QWidget* page = dialog.pageWidget(0, 2);
    QSignalSpy frameRate(&dialog, &SettingsDialog::frameRateChanged);
    QSignalSpy smart(&dialog, &SettingsDialog::smartDisableChanged);
    QSignalSpy threads(&dialog, &SettingsDialog::mixThreadsChanged);

    auto* rate = child<QComboBox>(page, "FrameRate");
    // Items are found by their data, the frames per second, so the test does not depend on their
    // order; -1 is the data of the uncapped item.
    rate->setCurrentIndex(rate->findData(60));
    EXPECT_EQ(native(settingskey::frameRateMode).toString(), QStringLiteral("capped"));
    EXPECT_EQ(native(settingskey::frameRateCapFps).toInt(), 60);
    rate->setCurrentIndex(rate->findData(-1));
    EXPECT_EQ(native(settingskey::frameRateMode).toString(), QStringLiteral("uncapped"));
    EXPECT_EQ(native(settingskey::frameRateCapFps).toInt(), 60) << "uncapped writes only the mode";
    // One signal for each choice, although the first choice wrote two keys.
    EXPECT_EQ(frameRate.count(), 2);

    child<QCheckBox>(page, "WarnOverload")->setChecked(false);
    EXPECT_FALSE(native(settingskey::warnOnAudioOverload).toBool());
    // The overload warning has no signal of its own here: it raises frameRateChanged, taking the
    // count from 2 to 3.
    EXPECT_EQ(frameRate.count(), 3);

    child<QCheckBox>(page, "SmartDisable")->setChecked(true);
    EXPECT_TRUE(native(settingskey::smartDisable).toBool());
    EXPECT_EQ(smart.count(), 1);

    auto* list = child<QComboBox>(page, "MixThreads");
    list->setCurrentIndex(list->findData(4));
    EXPECT_EQ(native(settingskey::mixThreads).toInt(), 4);
    list->setCurrentIndex(0);
    // Off is stored as 1, meaning one thread, and not as 0.
    EXPECT_EQ(native(settingskey::mixThreads).toInt(), 1);
    EXPECT_EQ(threads.count(), 2);
}

TEST_F(PreferencePages, RecordingControlsWriteWithoutSignals)
{
    // 3 bars is not offered, so the page opens on Off and the choice below is a real change.
    put(settingskey::countInBars, 3);
    SettingsDialog dialog;
    QWidget* page = dialog.pageWidget(2, 1);
    auto* countIn = child<QComboBox>(page, "CountIn");
    // The position is not the number of bars: index 3 stores 4, because the list skips 3.
    countIn->setCurrentIndex(3);
    EXPECT_EQ(native(settingskey::countInBars).toInt(), 4);
    child<QCheckBox>(page, "CountInClick")->setChecked(false);
    EXPECT_FALSE(native(settingskey::countInForceClick).toBool());
}

// The three keys are the unsaved recordings policy, the autosave interval and the autosave switch.
// Changing one control writes all of them from what the page shows.
TEST_F(PreferencePages, AnySavingControlRewritesAllThreeKeys)
{
    // Not a listed interval, so the page shows "Every 2 minutes" while 45 stays stored until a
    // control is changed.
    put(settingskey::autosaveIntervalSeconds, 45);
    SettingsDialog dialog;
    QWidget* page = dialog.pageWidget(0, 3);
    QSignalSpy saving(&dialog, &SettingsDialog::savingPreferencesChanged);
    auto* interval = child<QComboBox>(page, "AutosaveInterval");
    EXPECT_TRUE(interval->isEnabled());

    child<QComboBox>(page, "UnsavedRecordings")->setCurrentIndex(2);
    EXPECT_EQ(native(settingskey::unsavedMediaPolicy).toString(), QStringLiteral("delete"));
    // Only the policy was touched, but the shown interval, 2 minutes or 120 seconds, has now
    // replaced the 45.
    EXPECT_EQ(native(settingskey::autosaveIntervalSeconds).toInt(), 120);
    EXPECT_TRUE(native(settingskey::autosaveEnabled).toBool());
    EXPECT_EQ(saving.count(), 1);

    child<QCheckBox>(page, "Autosave")->setChecked(false);
    EXPECT_FALSE(native(settingskey::autosaveEnabled).toBool());
    // The interval can be chosen only while autosave is on.
    EXPECT_FALSE(interval->isEnabled());
    child<QCheckBox>(page, "Autosave")->setChecked(true);
    EXPECT_TRUE(interval->isEnabled());
    interval->setCurrentIndex(0);
    EXPECT_EQ(native(settingskey::autosaveIntervalSeconds).toInt(), 30);
    // One signal each for the policy, autosave off, autosave on and the interval: 4 in all.
    EXPECT_EQ(saving.count(), 4);

    struct Check
    {
        const char* name;
        QString key;
        // Tells which of the two stores the key is read from: native() if true, stored() if false.
        bool nativeStore;
    };
    for (const Check& c : {Check {"ConfirmQuit", settingskey::confirmQuit, true},
                           Check {"AutoCheckUpdates", settingskey::updatesAutoCheck, false}}) {
        auto* box = child<QCheckBox>(page, c.name);
        // Toggled rather than set, so that the value changes whatever the default is; the stored
        // value is then compared with the box.
        box->toggle();
        EXPECT_EQ((c.nativeStore ? native(c.key) : stored(c.key)).toBool(), box->isChecked()) << c.name;
    }
    // These two boxes are on the same page but are not part of the group that signals, so the
    // count stays at 4.
    EXPECT_EQ(saving.count(), 4);
}

TEST_F(PreferencePages, ProjectsFolderBrowseAndUseDefault)
{
    // The trailing slash is deliberate input: the stored path is expected without it, as
    // QDir::cleanPath() leaves it.
    const QString chosen = QDir::tempPath() + QStringLiteral("/Morvellan Songs Elsewhere/");
    QString askedStart;
    // Stands in for the folder picker, keeping the start folder it was given so that the test can
    // check it after the click.
    soundpages::folderChooser() = [&](QWidget*, const QString& caption, const QString& start) {
        EXPECT_EQ(caption, QStringLiteral("Choose Projects Folder"));
        askedStart = start;
        return chosen;
    };
    SettingsDialog dialog;
    QWidget* page = dialog.pageWidget(0, 3);
    auto* field = child<QLineEdit>(page, "ProjectsFolder");
    QPushButton* useDefault = button(page, QStringLiteral("Use Default"));
    ASSERT_TRUE(useDefault);
    // The field shows native separators, while the setting and the picker's start folder use the
    // cleaned path with forward slashes.
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(QDir::cleanPath(defaultProjectsFolder())));
    EXPECT_FALSE(useDefault->isEnabled());

    button(page, QStringLiteral("Browse..."))->click();
    EXPECT_EQ(askedStart, QDir::cleanPath(defaultProjectsFolder()));
    EXPECT_EQ(native(settingskey::projectsFolder).toString(), QDir::cleanPath(chosen));
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(QDir::cleanPath(chosen)));
    EXPECT_TRUE(useDefault->isEnabled());

    useDefault->click();
    // Going back to the default removes the key instead of storing the default path, so the
    // setting reads as invalid.
    EXPECT_FALSE(native(settingskey::projectsFolder).isValid());
    EXPECT_FALSE(useDefault->isEnabled());

    // A folder differing only in letter case is another folder.
    put(settingskey::projectsFolder, defaultProjectsFolder().toUpper());
    // A second dialog is needed because the value was written directly to the settings, not
    // through the first one's controls.
    SettingsDialog again;
    EXPECT_TRUE(button(again.pageWidget(0, 3), QStringLiteral("Use Default"))->isEnabled());

    // An empty string is what a cancelled picker returns.
    soundpages::folderChooser() = [](QWidget*, const QString&, const QString&) { return QString(); };
    button(again.pageWidget(0, 3), QStringLiteral("Browse..."))->click();
    EXPECT_EQ(native(settingskey::projectsFolder).toString(), defaultProjectsFolder().toUpper()) << "cancel changes nothing";
}

TEST_F(PreferencePages, RecoveryHintNamesTheRecoveryFolder)
{
    SettingsDialog dialog;
    auto* hint = child<QLabel>(dialog.pageWidget(0, 3), "RecoveryHint");
    EXPECT_TRUE(hint->text().contains(QDir::toNativeSeparators(recoveryFolder())));
    // The folder named by the hint has to exist on disk by now, not just be a well-formed path.
    EXPECT_TRUE(QDir(recoveryFolder()).exists());
    EXPECT_TRUE(recoveryFolder().endsWith(QStringLiteral("/Morvellan/Recovery")));
}

TEST_F(PreferencePages, LatencyStatusFollowsTheSwitch)
{
    // Stored before the dialog is built, so the engine check below shows that building the page is
    // enough to pass the value on.
    put(QStringLiteral("audio/pdcEnabled"), false);
    SettingsDialog dialog;
    QWidget* page = dialog.pageWidget(2, 2);
    EXPECT_FALSE(engine::delayCompensationEnabled()) << "building passes the stored switch on";
    auto* status = child<QLabel>(page, "CompensationStatus");
    EXPECT_EQ(status->text(), QStringLiteral("Off - tracks with a latent plugin play late."));
    child<QCheckBox>(page, "CompensateLatency")->setChecked(true);
    EXPECT_TRUE(engine::delayCompensationEnabled());
    EXPECT_TRUE(native(QStringLiteral("audio/pdcEnabled")).toBool());
    EXPECT_EQ(status->text(), QStringLiteral("On - no latent plugin loaded, nothing delayed."));

    // A latent effect on a channel: off and on again shows the engine's figure.
    fakebe::install();
    // The 512 given here is the delay in samples that the status text reports further down.
    fakebe::makeEffect(5, 1.0f, 512);
    const int inserts[] = {5};
    // Puts the effect on channel 1 as its single insert; without it there would be nothing to
    // compensate for.
    engine::setChannelSourceAndInserts(1, 0, inserts, 1);
    engine::applyDelayCompensation();
    auto* compensate = child<QCheckBox>(page, "CompensateLatency");
    compensate->setChecked(false);
    EXPECT_EQ(status->text(), QStringLiteral("Off - tracks with a latent plugin play late."));
    compensate->setChecked(true);
    engine::applyDelayCompensation();
    // Switched off and on once more after the engine has applied the compensation, so that the
    // text is written again with the current figure.
    compensate->setChecked(false);
    compensate->setChecked(true);
    EXPECT_EQ(status->text(), QStringLiteral("On - compensating 512 samples."));
    // Empties the channel's inserts before the fake backend goes, so that the engine is not left
    // holding an effect that backend supplied.
    engine::setChannelSourceAndInserts(1, 0, nullptr, 0);
    fakebe::uninstall();

    auto* headroom = child<QComboBox>(page, "Headroom");
    headroom->setCurrentIndex(2);
    EXPECT_EQ(native(QStringLiteral("audio/bridgeRunwayMs")).toInt(), 24);
    // The choice reaches the engine as well as the settings: index 2 is the 24 ms item, and both
    // hold 24.
    EXPECT_DOUBLE_EQ(engine::bridgeRunwayMs(), 24.0);
}

// Saves one picture per page, each from a new dialog of the same size, so no state carries over
// from one to the next.
TEST_F(PreferencePages, Pictures)
{
    struct Shot
    {
        int section, page;
        QString file;
    };
    for (const Shot& s : {Shot {2, 2, QStringLiteral("settings-latency.png")},
                          Shot {0, 2, QStringLiteral("settings-performance.png")},
                          Shot {0, 3, QStringLiteral("settings-saving.png")},
                          Shot {2, 1, QStringLiteral("settings-recording.png")}}) {
        SettingsDialog dialog;
        dialog.resize(920, 680);
        dialog.showPage(s.section, s.page);
        dialog.show();
        // Lets the pending show and layout events run before the picture is taken.
        QCoreApplication::processEvents();
        saveShot(&dialog, s.file);
    }
}
