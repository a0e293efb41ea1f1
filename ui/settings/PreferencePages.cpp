// The General / Performance, Audio / Recording and General / Saving pages:
// a handful of stored preferences each. Controls write their key at once;
// where the running program must react, the dialog signals it.

#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/workers/MixWorkers.h"
#include "model/locations/RecoveryFolder.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SoundPages.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace soundpages {

// Returns the shared instance by reference, so a caller can set its functions. A member left empty
// means the real count is used.
ProcessorCounts& processorCounts()
{
    static ProcessorCounts counts;
    return counts;
}

// Starts out empty, and an empty function is a valid state: chooseProjectsFolder then opens Qt's
// own folder dialog.
std::function<QString(QWidget*, const QString&, const QString&)>& folderChooser()
{
    static std::function<QString(QWidget*, const QString&, const QString&)> chooser;
    return chooser;
}

} // namespace soundpages

namespace {

// A set override wins over Qt's count. Qt reports 1 when it cannot detect the processors, which
// the Performance page raises to 2 for its list.
int logicalProcessors()
{
    const auto& counts = soundpages::processorCounts();
    return counts.logical ? counts.logical() : QThread::idealThreadCount();
}

// The count behind the Auto item. A result below 2 means Auto runs without extra threads, and the
// item's label says so.
int automaticMixThreads()
{
    const auto& counts = soundpages::processorCounts();
    return counts.automatic ? counts.automatic() : engine::defaultMixThreadCount();
}

// The combo has no parent yet; the layout it is added to takes care of that once it is installed
// on a widget.
QComboBox* pointingCombo(const char* name)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    combo->setCursor(Qt::PointingHandCursor);
    return combo;
}

/** Selects the item carrying value, else the item at fallback. */
void selectOr(QComboBox* combo, const QVariant& value, int fallback)
{
    // findData gives -1 when no item carries the value, for example a stored number that the list
    // does not offer. Only the display falls back; the stored value stays until a handler writes
    // it.
    const int at = combo->findData(value);
    combo->setCurrentIndex(at >= 0 ? at : fallback);
}

// The state is set before the caller can connect to toggled, so showing the stored value does not
// write it back.
ui::WrapCheckBox* pointingWrapCheck(const QString& text, bool checked, const char* name)
{
    auto* box = new ui::WrapCheckBox(text);
    box->setChecked(checked);
    box->setCursor(Qt::PointingHandCursor);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

// ---------------------------------------------------------------- Performance

QWidget* SettingsDialog::buildPerformancePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Performance"),
                                         tr("How often the interface redraws, and whether idle plugins keep costing CPU. "
                                            "Both matter most on older or battery-powered machines."));
    // Used only to read the initial values. The handlers outlive this function and open the store
    // again for each write.
    const auto store = app::openNativeSettings();
    // Mode and cap are separate keys, so a cap of 120 can remain stored while the mode is
    // uncapped. The mode decides in that case, and the combo shows Uncapped.
    const bool uncapped = settingslimit::frameRateUncapped(store->value(settingskey::frameRateMode, QStringLiteral("capped")).toString());
    const int cap = store->value(settingskey::frameRateCapFps, 0).toInt();

    // The item data carries the meaning: 0 follows the display, a positive number is a cap in FPS
    // and -1 is uncapped. applyFrameRateChoice relies on only Uncapped being negative.
    QComboBox* frameRate = pointingCombo("FrameRate");
    frameRate->addItem(tr("Match display (recommended)"), 0);
    for (int fps : {30, 60, 120, 144, 240})
        frameRate->addItem(tr("%1 FPS").arg(fps), fps);
    frameRate->addItem(tr("Uncapped (highest CPU use)"), -1);
    // A cap outside the list, such as 90, shows as Match display at index 0.
    selectOr(frameRate, uncapped ? -1 : cap, 0);
    // Connected after the items are added and one is selected, since both can emit
    // currentIndexChanged and would then write to the store while the page is being built.
    connect(frameRate, &QComboBox::currentIndexChanged, this, [this, frameRate] { applyFrameRateChoice(frameRate); });

    QFormLayout* rateForm = makeFormLayout();
    addFormRow(rateForm, tr("Frame Rate"), frameRate);
    layout->addWidget(makeGroup(
        tr("Frame rate"),
        makeFormWithHints(rateForm, {makeHint(tr("Match display follows the monitor the window is on, and re-detects when "
                                                 "it moves to another one. Uncapped redraws as often as it can and may "
                                                 "keep a CPU core busy even when idle."))})));

    auto* smart = pointingWrapCheck(tr("Skip effects that are not making sound"),
                                    store->value(settingskey::smartDisable, false).toBool(), "SmartDisable");
    // The value is stored before the signal goes out, so a slot that reads the setting finds the
    // new one. The same order holds for the thread count and the overload warning below.
    connect(smart, &QCheckBox::toggled, this, [this](bool on) {
        app::openNativeSettings()->setValue(settingskey::smartDisable, on);
        emit smartDisableChanged();
    });

    QComboBox* threads = pointingCombo("MixThreads");
    threads->addItem(tr("Off (one thread)"), 1);
    const int automatic = automaticMixThreads();
    // The data is -1 in both cases, so what gets stored is the wish for automatic, not today's
    // count. With 6 automatic threads the label reads "Auto (6 threads)"; with 1 it says automatic
    // is off on this computer.
    threads->addItem(automatic >= 2 ? tr("Auto (%1 threads)").arg(automatic) : tr("Auto (off on this computer)"), -1);
    // The lower bound of 2 means the list has at least "2 threads", even on one processor. With 8
    // processors it runs from 2 to 8, and with 32 it stops at 16.
    const int most = std::clamp(logicalProcessors(), 2, 16);
    for (int k = 2; k <= most; ++k)
        threads->addItem(tr("%1 threads").arg(k), k);
    int storedThreads = store->value(settingskey::mixThreads, -1).toInt();
    // Folds 0 and negative numbers other than -1 into 1, the data of the Off item; -1 must pass
    // through because it selects Auto. A stored 0 or -3 therefore shows as Off.
    if (storedThreads <= 1 && storedThreads != -1)
        storedThreads = 1;
    selectOr(threads, storedThreads, 0);
    connect(threads, &QComboBox::currentIndexChanged, this, [this, threads] {
        app::openNativeSettings()->setValue(settingskey::mixThreads, threads->currentData().toInt());
        emit mixThreadsChanged();
    });

    QFormLayout* threadForm = makeFormLayout();
    addFormRow(threadForm, tr("Processing Threads"), threads);
    QVBoxLayout* cpu = makeColumn(8);
    cpu->addLayout(makeFormWithHints(
        threadForm, {makeHint(tr("Spreads the mixer's tracks over several processor cores, so a heavy project can play at "
                                 "a smaller buffer without crackling. The mix sounds exactly the same at any setting. If "
                                 "one plugin misbehaves only with this on, right-click it and choose Run on Main Audio "
                                 "Thread."))}));
    cpu->addSpacing(6);
    cpu->addWidget(smart);
    cpu->addWidget(makeHint(tr("Can cut plugin CPU a lot on a busy project. An effect is skipped only after its own output "
                               "goes quiet, so reverb and delay tails finish, and instruments are never skipped. Turn "
                               "this off if an effect that makes sound on its own, like a self-oscillating filter, goes "
                               "silent.")));
    layout->addWidget(makeGroup(tr("Plugin CPU"), cpu));

    auto* warn = pointingWrapCheck(tr("Warn when the output clips or the buffer overloads"),
                                   store->value(settingskey::warnOnAudioOverload, true).toBool(), "WarnOverload");
    // This switch reports through frameRateChanged, the same signal as the frame rate choice, so
    // slots on that signal run for both.
    connect(warn, &QCheckBox::toggled, this, [this](bool on) {
        app::openNativeSettings()->setValue(settingskey::warnOnAudioOverload, on);
        emit frameRateChanged();
    });
    QVBoxLayout* warnings = makeColumn(8);
    warnings->addWidget(warn);
    warnings->addWidget(makeHint(tr("Clipping is sometimes intentional, and this only silences the message: the audio is "
                                    "unchanged and the meters still show it. Buffer overloads share the switch, so "
                                    "turning it off quiets both.")));
    layout->addWidget(makeGroup(tr("Audio warnings"), warnings));
    layout->addStretch(1);
    return page;
}

// Translates the item data into the two stored keys. Choosing 120 FPS writes "capped" and 120;
// choosing Match display writes "capped" and 0.
void SettingsDialog::applyFrameRateChoice(QComboBox* list)
{
    const int value = list->currentData().toInt();
    const auto store = app::openNativeSettings();
    // Uncapped changes only the mode and leaves the last cap in the store.
    if (value < 0) {
        store->setValue(settingskey::frameRateMode, QStringLiteral("uncapped"));
    } else {
        store->setValue(settingskey::frameRateMode, QStringLiteral("capped"));
        store->setValue(settingskey::frameRateCapFps, value);
    }
    // Emitted once, after both keys are written, so a slot does not see a new mode next to an old
    // cap.
    emit frameRateChanged();
}

// ---------------------------------------------------------------- Recording

QWidget* SettingsDialog::buildRecordingPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Recording"), tr("How takes begin, for both audio and MIDI recording."));
    const auto store = app::openNativeSettings();

    QComboBox* countIn = new QComboBox;
    countIn->setObjectName(QStringLiteral("CountIn"));
    countIn->addItem(tr("Off - start recording immediately"), 0);
    countIn->addItem(tr("1 bar"), 1);
    countIn->addItem(tr("2 bars"), 2);
    countIn->addItem(tr("4 bars"), 4);
    // The lookup is by number of bars, not by index: 4 bars is item 3 with data 4. A missing key
    // shows 1 bar, and an unlisted number such as 3 shows Off.
    selectOr(countIn, store->value(settingskey::countInBars, 1).toInt(), 0);
    countIn->setToolTip(tr("The transport rolls and the metronome counts this many bars before capture starts, so a take "
                           "never loses its first beat."));
    connect(countIn, &QComboBox::currentIndexChanged, this, [this, countIn] { applyCountInChoice(countIn); });

    auto* click = makeCheck(tr("Always click during the count-in (even if the metronome is off)"),
                            store->value(settingskey::countInForceClick, true).toBool());
    click->setObjectName(QStringLiteral("CountInClick"));
    click->setToolTip(tr("A silent count-in is not a count-in."));
    // The checkbox is its own context object, so the connection ends with it. Nothing is
    // signalled; the value is only stored.
    connect(click, &QCheckBox::toggled, click,
            [](bool on) { app::openNativeSettings()->setValue(settingskey::countInForceClick, on); });

    QFormLayout* form = makeFormLayout();
    addFormRow(form, tr("Count-in"), countIn);
    // The empty label puts the checkbox in the field column, lined up under the count-in combo.
    form->addRow(QString(), click);
    layout->addWidget(makeGroup(tr("Count-in"), form));
    layout->addStretch(1);
    return page;
}

// Stores the item's data, the bar count, and not its index, so choosing "4 bars" writes 4 although
// it is item 3. No signal follows.
void SettingsDialog::applyCountInChoice(QComboBox* list)
{
    app::openNativeSettings()->setValue(settingskey::countInBars, list->currentData().toInt());
}

// ---------------------------------------------------------------- Saving

QWidget* SettingsDialog::buildSavingPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Saving"),
                                         tr("Autosave keeps a recovery copy of unsaved changes. If Morvellan closes "
                                            "unexpectedly, the next launch offers it back."));
    // Defaults for missing keys: autosave on, 120 seconds, and ask about unsaved recordings. The
    // fallback indexes passed to selectOr below pick the same choices.
    const auto store = app::openNativeSettings();
    const bool autosave = store->value(settingskey::autosaveEnabled, true).toBool();
    const int interval = store->value(settingskey::autosaveIntervalSeconds, 120).toInt();
    const QString policy = store->value(settingskey::unsavedMediaPolicy, QStringLiteral("ask")).toString();

    // This check, the interval and the recordings policy are kept as members because
    // applySavingPreferences reads all three together.
    m_autosaveCheck = makeCheck(tr("Keep a recovery copy of unsaved changes (recommended)"), autosave);
    m_autosaveCheck->setObjectName(QStringLiteral("Autosave"));
    m_autosaveCheck->setToolTip(tr("The recovery copy is separate from your project file - autosave never writes over the "
                                   "project. Turning this off means a crash loses everything since your last manual "
                                   "save."));

    m_autosaveInterval = pointingCombo("AutosaveInterval");
    m_autosaveInterval->addItem(tr("Every 30 seconds"), 30);
    m_autosaveInterval->addItem(tr("Every minute"), 60);
    m_autosaveInterval->addItem(tr("Every 2 minutes"), 120);
    m_autosaveInterval->addItem(tr("Every 5 minutes"), 300);
    m_autosaveInterval->addItem(tr("Every 10 minutes"), 600);
    // An interval that is not offered, such as 90, shows as index 2, "Every 2 minutes".
    selectOr(m_autosaveInterval, interval, 2);
    // Sets the starting state only; applySavingPreferences keeps the interval in step with the
    // checkbox afterwards.
    m_autosaveInterval->setEnabled(autosave);

    // Static, so the folder is looked up on the first build and later builds of the page reuse the
    // same text.
    static const QString recovery = QDir::toNativeSeparators(recoveryFolder());
    QLabel* recoveryHint = makeHint(tr("Recovery copies are kept in %1. They are deleted as soon as you save, and when "
                                       "Morvellan closes normally.")
                                        .arg(recovery));
    recoveryHint->setObjectName(QStringLiteral("RecoveryHint"));
    // Lets the user select the path in the hint and copy it.
    recoveryHint->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QFormLayout* autosaveForm = makeFormLayout();
    addFormRow(autosaveForm, tr("Autosave"), m_autosaveCheck);
    addFormRow(autosaveForm, tr("Interval"), m_autosaveInterval);
    layout->addWidget(makeGroup(tr("Autosave and recovery"), makeFormWithHints(autosaveForm, {recoveryHint})));

    auto* folderRow = new QWidget;
    folderRow->setObjectName(QStringLiteral("Row"));
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(8);
    m_projectsFolderField = new QLineEdit;
    m_projectsFolderField->setObjectName(QStringLiteral("ProjectsFolder"));
    // The path changes only through the two buttons, so the field shows what
    // refreshProjectsFolderField last read and typed text never needs checking.
    m_projectsFolderField->setReadOnly(true);
    auto* browse = new QPushButton(tr("Browse..."));
    browse->setCursor(Qt::PointingHandCursor);
    m_projectsFolderDefault = new QPushButton(tr("Use Default"));
    m_projectsFolderDefault->setCursor(Qt::PointingHandCursor);
    folderLayout->addWidget(m_projectsFolderField, 1);
    folderLayout->addWidget(browse);
    folderLayout->addWidget(m_projectsFolderDefault);
    // Called once the field and the Use Default button both exist, because it fills the one and
    // enables or disables the other.
    refreshProjectsFolderField();
    connect(browse, &QPushButton::clicked, this, &SettingsDialog::chooseProjectsFolder);
    connect(m_projectsFolderDefault, &QPushButton::clicked, this, [this] {
        // Removes the key instead of storing the default path, so no fixed path stays behind in
        // the store. The refresh then shows the folder that applies without it.
        app::openNativeSettings()->remove(settingskey::projectsFolder);
        refreshProjectsFolderField();
    });
    QFormLayout* folderForm = makeFormLayout();
    addFormRow(folderForm, tr("Projects Folder"), folderRow);
    layout->addWidget(makeGroup(
        tr("Projects"),
        makeFormWithHints(folderForm, {makeHint(tr("New projects are saved here, each in a folder of its own, and File > "
                                                   "Open starts here. Projects already saved stay where they are."))})));

    auto* confirm = makeCheck(tr("Ask before quitting, even with nothing unsaved"),
                              store->value(settingskey::confirmQuit, false).toBool());
    confirm->setObjectName(QStringLiteral("ConfirmQuit"));
    connect(confirm, &QCheckBox::toggled, confirm,
            [](bool on) { app::openNativeSettings()->setValue(settingskey::confirmQuit, on); });
    m_unsavedMediaPolicy = pointingCombo("UnsavedRecordings");
    m_unsavedMediaPolicy->addItem(tr("Ask me (recommended)"), QStringLiteral("ask"));
    m_unsavedMediaPolicy->addItem(tr("Always keep them"), QStringLiteral("keep"));
    m_unsavedMediaPolicy->addItem(tr("Always delete them"), QStringLiteral("delete"));
    // Matched by the stored word, not the translated label, so the choice survives a change of
    // language. An unknown word shows as "Ask me".
    selectOr(m_unsavedMediaPolicy, policy, 0);
    QFormLayout* quitForm = makeFormLayout();
    addFormRow(quitForm, tr("Confirm Quit"), confirm);
    addFormRow(quitForm, tr("Unsaved Recordings"), m_unsavedMediaPolicy);
    layout->addWidget(makeGroup(
        tr("When quitting"),
        makeFormWithHints(quitForm, {makeHint(tr("Recordings, pad bounces and chopped drum slices are files Morvellan "
                                                 "creates for you. Saving a project moves them into its Audio folder, so "
                                                 "this only covers ones that never reached a saved project."))})));

    // This key goes through openSettings, unlike the other preferences here, which use
    // openNativeSettings. The read here and the write in the handler must use the same one, or the
    // box would not show what was saved.
    auto* updates = makeCheck(tr("Check for updates automatically"),
                              app::openSettings()->value(settingskey::updatesAutoCheck, true).toBool());
    updates->setObjectName(QStringLiteral("AutoCheckUpdates"));
    connect(updates, &QCheckBox::toggled, updates,
            [](bool on) { app::openSettings()->setValue(settingskey::updatesAutoCheck, on); });
    QFormLayout* updateForm = makeFormLayout();
    addFormRow(updateForm, tr("Automatic Check"), updates);
    layout->addWidget(makeGroup(
        tr("Updates"),
        makeFormWithHints(updateForm, {makeHint(tr("Morvellan asks for a newer version shortly after it starts and twice a "
                                                   "day while it runs, and only offers it: nothing is installed until you "
                                                   "choose Restart and Update. Help > Check for Updates asks right "
                                                   "away."))})));

    // Connected last, when all three controls are filled and selected. The shared slot writes all
    // of them, so a signal during setup would store a half-built page.
    connect(m_autosaveCheck, &QCheckBox::toggled, this, &SettingsDialog::applySavingPreferences);
    connect(m_autosaveInterval, &QComboBox::currentIndexChanged, this, &SettingsDialog::applySavingPreferences);
    connect(m_unsavedMediaPolicy, &QComboBox::currentIndexChanged, this, &SettingsDialog::applySavingPreferences);
    layout->addStretch(1);
    return page;
}

// Writes all three keys whichever control changed. A stored interval of 90, shown as 2 minutes,
// therefore becomes 120 as soon as the user changes the checkbox or the recordings policy.
void SettingsDialog::applySavingPreferences()
{
    // The slot needs all three controls, which buildSavingPage creates; if one is null, nothing is
    // written or signalled.
    if (!m_autosaveCheck || !m_autosaveInterval || !m_unsavedMediaPolicy)
        return;
    const auto store = app::openNativeSettings();
    store->setValue(settingskey::autosaveEnabled, m_autosaveCheck->isChecked());
    store->setValue(settingskey::autosaveIntervalSeconds, m_autosaveInterval->currentData().toInt());
    store->setValue(settingskey::unsavedMediaPolicy, m_unsavedMediaPolicy->currentData().toString());
    // Turning autosave off only disables the combo. Its selection stays and is still stored, so
    // turning autosave on again brings back the same interval.
    m_autosaveInterval->setEnabled(m_autosaveCheck->isChecked());
    // Comes after all three writes, so a slot that reads the settings gets a matching set.
    emit savingPreferencesChanged();
}

// Reads the folder back through app::projectsFolder() instead of taking a path from the caller, so
// the field and the button follow the setting in force. Call it after each change to the key.
void SettingsDialog::refreshProjectsFolderField()
{
    if (!m_projectsFolderField)
        return;
    const QString folder = app::projectsFolder();
    m_projectsFolderField->setText(QDir::toNativeSeparators(folder));
    // Shows the start of a path too long for the field, since setText leaves the cursor at the
    // end.
    m_projectsFolderField->setCursorPosition(0);
    // Use Default is enabled only while it would change something. Both sides are cleaned first,
    // so "/music/projects/" and "/music/projects" count as the same folder; a difference in letter
    // case still counts.
    if (m_projectsFolderDefault)
        m_projectsFolderDefault->setEnabled(QDir::cleanPath(folder) != QDir::cleanPath(defaultProjectsFolder()));
}

void SettingsDialog::chooseProjectsFolder()
{
    const QString caption = tr("Choose Projects Folder");
    const QString start = app::projectsFolder();
    const auto& chooser = soundpages::folderChooser();
    // A set hook replaces the dialog and gets the same parent, caption and starting folder, so
    // both routes continue identically below.
    const QString answer = chooser ? chooser(this, caption, start)
                                   : QFileDialog::getExistingDirectory(this, caption, start, QFileDialog::ShowDirsOnly);
    // An empty answer means the dialog was cancelled; the stored folder and the field stay as they
    // are.
    if (answer.isEmpty())
        return;
    // Stored in cleaned form, so "/music//takes/" is saved as "/music/takes". Native separators
    // are applied only for display, in the refresh that follows.
    app::openNativeSettings()->setValue(settingskey::projectsFolder, QDir::cleanPath(answer));
    refreshProjectsFolderField();
}
