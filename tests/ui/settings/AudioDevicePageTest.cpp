// The Audio / Device page against a scripted device layer and against JACK's
// dummy server: what the lists offer, what a choice stores and restarts, and
// the status lines.
#include "SettingsFixtures.h"

#include "../../engine/devices/FakePortAudio.h"
#include "../../engine/devices/JackServer.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DefaultDeviceWatcher.h"
#include "engine/devices/DeviceState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace settingstest;
using namespace devtest;

namespace {

// The tests put a scripted PortAudio world, or a real JACK server, under the audio engine, build a
// SettingsDialog and drive its widgets by object name. What a choice did is then read back from
// outside the page: the native settings, audiodev's change counter and output label, and the
// status labels. The order matters, because the page fills its lists when it is built: world
// first, then stored settings and engine, then the dialog. Engine and device layer outlive the
// dialog, so the fixture puts them away after each test.
class AudioDevicePage : public SettingsTest
{
protected:
    // The engine stops while the device layer it opened its stream through is still installed;
    // clearing the API first would leave it closing that stream through another one. This also
    // runs after a failed ASSERT, so a test that ends early leaves no engine behind.
    void TearDown() override
    {
        audiodev::stopEngine();
        audiodev::setPortAudioApi(nullptr);
        SettingsTest::TearDown();
    }

    // A device's place in the list is its PortAudio index: 0 and 1 are on ALSA, 2 and 3 on JACK.
    // So the JACK host's last value, 2, points at "system", and an open of "system" is recorded as
    // "open 2 ". The reference is to the installed world, so a test can still change rates, add
    // devices or clear the calls afterwards.
    static FakeWorld& alsaAndJack()
    {
        FakeWorld& w = installFakePortAudio();
        w.hosts = {{"ALSA", paALSA, 0, 0}, {"JACK Audio Connection Kit", paJACK, -1, 2}};
        w.devices = {{.name = "Nordlys Box", .host = 0},
                     {.name = "USB Mic", .host = 0, .inputs = 1, .outputs = 0},
                     {.name = "system", .host = 1},
                     {.name = "jack mic", .host = 1, .inputs = 2, .outputs = 0}};
        w.defaultOutput = 0;
        return w;
    }

    QWidget* page(SettingsDialog& dialog) { return dialog.pageWidget(2, 0); }

    // The search goes through the whole subtree and needs both the object name and the type to
    // match; otherwise the result is null. The object names are therefore part of what the page
    // has to keep.
    template <typename T>
    static T* child(QWidget* page, const char* name)
    {
        return page->findChild<T*>(QString::fromLatin1(name));
    }

    static QStringList texts(QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    // The enabled flag lives on the model's item, not on the combo box. A combo box with some
    // other kind of model counts as disabled here, so a test expecting true fails instead of
    // crashing.
    static bool itemEnabled(QComboBox* combo, int row)
    {
        auto* model = qobject_cast<QStandardItemModel*>(combo->model());
        return model && model->item(row)->isEnabled();
    }
};

} // namespace

TEST_F(AudioDevicePage, AutoComesFirstAndLabelsAreTheItemData)
{
    alsaAndJack();
    // rfind with position 0 can match nowhere but at the start, so this is a "starts with" check:
    // whatever follows the words in the returned text does not matter.
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    SettingsDialog dialog;
    auto* output = child<QComboBox>(page(dialog), "OutputDevice");
    ASSERT_TRUE(output);
    ASSERT_GE(output->count(), 3);
    EXPECT_EQ(output->itemText(0), QStringLiteral("Auto (the device the system plays through)"));
    EXPECT_EQ(output->itemData(0).toString(), QString());
    EXPECT_EQ(output->currentIndex(), 0);
    // findData gives -1 for a label that is missing and 0 would be the Auto row, so at least 1
    // means a real device row. The same bound guards the later lookups.
    EXPECT_GE(output->findData(QStringLiteral("Nordlys Box (ALSA)")), 1);
    EXPECT_GE(output->findData(QStringLiteral("system (JACK Audio Connection Kit)")), 1);
    // The item data is the bare label, while the text may carry a note after it, such as "  - in
    // use". That is why the text is compared by its beginning and devices are looked up by data.
    for (int i = 1; i < output->count(); ++i)
        EXPECT_TRUE(output->itemText(i).startsWith(output->itemData(i).toString())) << output->itemText(i).toStdString();
    // Building changed nothing.
    EXPECT_FALSE(native(QStringLiteral("audio/deviceName")).isValid());
    // The first start of the engine does not count as a change, so 0 holds with the engine
    // running. Filling the lists selects rows too, and that must not pass for a user's choice.
    EXPECT_EQ(audiodev::deviceChangeCount(), 0u);
}

TEST_F(AudioDevicePage, AVanishedLabelShowsAutoAndStaysStored)
{
    alsaAndJack();
    // None of the three stored values has a row: the label names no device of this world, the
    // buffer sizes double from 64 to 2048, and 22050 is not found either. Each list falls back to
    // row 0. The values are written before the dialog exists because the page picks its rows while
    // it is built.
    app::openNativeSettings()->setValue(QStringLiteral("audio/deviceName"), QStringLiteral("Gone Card (ALSA)"));
    app::openNativeSettings()->setValue(QStringLiteral("audio/bufferSize"), 333);
    app::openNativeSettings()->setValue(QStringLiteral("audio/sampleRate"), 22050);
    SettingsDialog dialog;
    QWidget* p = page(dialog);
    EXPECT_EQ(child<QComboBox>(p, "OutputDevice")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(p, "BufferSize")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(p, "SampleRate")->currentIndex(), 0);
    // Refilling (the show-all switch) keeps Auto and the stored label.
    for (QCheckBox* box : p->findChildren<QCheckBox*>())
        if (box->text().startsWith(QStringLiteral("Show every host API")))
            box->toggle();
    EXPECT_EQ(child<QComboBox>(p, "OutputDevice")->currentIndex(), 0);
    // Selecting Auto during the refill must not be written back. That would replace the label with
    // an empty one and lose the user's choice while the card is merely unplugged.
    EXPECT_EQ(native(QStringLiteral("audio/deviceName")).toString(), QStringLiteral("Gone Card (ALSA)"));
    EXPECT_EQ(native(QStringLiteral("audio/bufferSize")).toInt(), 333);
}

TEST_F(AudioDevicePage, ChoosingAnOutputStoresItsLabelAndRestartsOnceOnIt)
{
    FakeWorld& w = alsaAndJack();
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    SettingsDialog dialog;
    QWidget* p = page(dialog);
    auto* output = child<QComboBox>(p, "OutputDevice");
    // Taken after the dialog is built, so the differences below count the choices alone.
    const std::uint64_t restarts = audiodev::deviceChangeCount();
    w.calls.clear();
    output->setCurrentIndex(output->findData(QStringLiteral("system (JACK Audio Connection Kit)")));
    EXPECT_EQ(native(QStringLiteral("audio/deviceName")).toString(), QStringLiteral("system (JACK Audio Connection Kit)"));
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts + 1);
    EXPECT_EQ(audiodev::outputDeviceLabel(), "system (JACK Audio Connection Kit)");
    ASSERT_FALSE(engineOpens().empty());
    // The last open is the one that stays in use. The space after the 2 keeps an index such as 20
    // from matching.
    EXPECT_EQ(engineOpens().back().rfind("open 2 ", 0), 0u) << engineOpens().back();

    // Back to Auto: stored as "", the default device opens again.
    output->setCurrentIndex(0);
    EXPECT_EQ(native(QStringLiteral("audio/deviceName")).toString(), QString());
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts + 2);
    EXPECT_EQ(audiodev::outputDeviceLabel(), "Nordlys Box (ALSA)");
}

TEST_F(AudioDevicePage, InputsOnAnotherDriverAreGreyedOrMarkedForCrossDriverCapture)
{
    alsaAndJack();
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    struct Case
    {
        bool crossDriver;
        QString suffix;
        bool enabled;
    };
    const Case cases[] = {
        {false, QStringLiteral("  (not usable with the current output)"), false},
        {true, QStringLiteral("  (separate stream - own clock, no monitoring)"), true},
    };
    for (const Case& c : cases) {
        // The setting has to be in place before the dialog, so each case builds a new one. The
        // engine runs on Nordlys Box, an ALSA device, which makes "jack mic" the input on the
        // other driver and "USB Mic" the one that stays plain in both cases.
        app::openNativeSettings()->setValue(QStringLiteral("audio/crossDriverCapture"), c.crossDriver);
        SettingsDialog dialog;
        auto* input = child<QComboBox>(page(dialog), "InputDevice");
        EXPECT_EQ(input->itemText(0), QStringLiteral("Auto (match the output device)"));
        const int jack = input->findData(QStringLiteral("jack mic (JACK Audio Connection Kit)"));
        ASSERT_GT(jack, 0);
        EXPECT_EQ(input->itemText(jack), QStringLiteral("jack mic (JACK Audio Connection Kit)") + c.suffix);
        EXPECT_EQ(itemEnabled(input, jack), c.enabled);
        const int same = input->findData(QStringLiteral("USB Mic (ALSA)"));
        ASSERT_GT(same, 0);
        EXPECT_EQ(input->itemText(same), QStringLiteral("USB Mic (ALSA)"));
        EXPECT_TRUE(itemEnabled(input, same));
        // Nordlys Box is in the input list as well, since its entry in the world leaves the
        // channel counts at their defaults.
        EXPECT_TRUE(input->itemText(input->findData(QStringLiteral("Nordlys Box (ALSA)"))).endsWith(QStringLiteral("  - in use")));
    }

    // With cross-driver capture on, choosing the other driver's input stores it without a restart.
    SettingsDialog dialog;
    // Cross-driver capture is still on from the last pass of the loop above.
    auto* input = child<QComboBox>(page(dialog), "InputDevice");
    const std::uint64_t restarts = audiodev::deviceChangeCount();
    input->setCurrentIndex(input->findData(QStringLiteral("jack mic (JACK Audio Connection Kit)")));
    EXPECT_EQ(native(QStringLiteral("audio/inputDeviceName")).toString(), QStringLiteral("jack mic (JACK Audio Connection Kit)"));
    // Capture on the other driver has a stream of its own, so the running output is left alone. An
    // input on the same driver shares the output's stream, which has to be reopened to take it in.
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts);
    // A same-driver input restarts once.
    input->setCurrentIndex(input->findData(QStringLiteral("USB Mic (ALSA)")));
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts + 1);
}

TEST_F(AudioDevicePage, ExclusiveRowShowsWithoutAsioAndTheAsioButtonWithIt)
{
    struct Case
    {
        PaHostApiTypeId type;
        bool asioButton;
    };
    // The two worlds differ in nothing but the host's type, so the type alone decides which row is
    // shown.
    for (const Case& c : {Case {paALSA, false}, Case {paASIO, true}}) {
        FakeWorld& w = installFakePortAudio();
        w.hosts = {{"Driver", c.type, 0, 0}};
        w.devices = {{.name = "Card"}};
        w.defaultOutput = 0;
        ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
        SettingsDialog dialog;
        QWidget* p = page(dialog);
        auto* exclusive = child<QCheckBox>(p, "ExclusiveMode");
        QPushButton* button = nullptr;
        for (QPushButton* b : p->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Show ASIO Control Panel"))
                button = b;
        ASSERT_TRUE(exclusive && button);
        // The dialog is never shown, so isVisible() would be false for both widgets. The form's
        // own row flag tells them apart, and for that the form holding them has to be found first.
        QFormLayout* outputForm = nullptr;
        for (QFormLayout* f : p->findChildren<QFormLayout*>())
            if (f->indexOf(exclusive) >= 0)
                outputForm = f;
        ASSERT_TRUE(outputForm);
        EXPECT_EQ(outputForm->isRowVisible(button), c.asioButton);
        EXPECT_EQ(outputForm->isRowVisible(exclusive), !c.asioButton);
        // The next pass installs a new world, so the engine must let go of this one first;
        // TearDown would stop just the last.
        audiodev::stopEngine();
    }
}

TEST_F(AudioDevicePage, BufferRateAndSwitchesStoreTheirValues)
{
    FakeWorld& w = alsaAndJack();
    w.devices[0].rates = {48000.0};
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    SettingsDialog dialog;
    QWidget* p = page(dialog);
    auto* buffer = child<QComboBox>(p, "BufferSize");
    // With no rate chosen the lengths are worked out at 44100 Hz, whatever the device runs at: 64
    // / 44100 is 1.45 ms, shown as 1.5, and 2048 / 44100 is 46.4 ms. The status line below uses
    // the opened rate instead: 256 / 48000 is 5.3 ms.
    EXPECT_EQ(buffer->itemText(1), QStringLiteral("64 samples  (1.5 ms)"));
    EXPECT_EQ(buffer->itemText(6), QStringLiteral("2048 samples  (46.4 ms)"));
    const std::uint64_t restarts = audiodev::deviceChangeCount();
    buffer->setCurrentIndex(buffer->findData(256));
    EXPECT_EQ(native(QStringLiteral("audio/bufferSize")).toInt(), 256);
    EXPECT_EQ(engine::blockFrames(), 256);
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts + 1);
    auto* active = child<QLabel>(p, "ActiveStream");
    EXPECT_TRUE(active->text().startsWith(QStringLiteral("Active: Nordlys Box (ALSA) - ALSA - 48000 Hz, 256 samples / 5.3 ms")))
        << active->text().toStdString();

    // The device only opens at 48000: the long form names both rates.
    auto* rate = child<QComboBox>(p, "SampleRate");
    rate->setCurrentIndex(rate->findData(44100));
    EXPECT_EQ(native(QStringLiteral("audio/sampleRate")).toInt(), 44100);
    EXPECT_TRUE(active->text().endsWith(QStringLiteral(" - requested 44100 Hz, but the device opened at 48000 Hz.")))
        << active->text().toStdString();

    child<QCheckBox>(p, "ExclusiveMode")->setChecked(true);
    EXPECT_TRUE(native(QStringLiteral("audio/wasapiExclusive")).toBool());

    // Input off: stored, said at once, no restart.
    const std::uint64_t before = audiodev::deviceChangeCount();
    // The count was taken afresh just above, because the rate chosen before it may have restarted
    // the engine.
    child<QCheckBox>(p, "InputEnabled")->setChecked(false);
    EXPECT_FALSE(native(QStringLiteral("audio/inputEnabled")).toBool());
    EXPECT_EQ(audiodev::deviceChangeCount(), before);
    EXPECT_TRUE(child<QLabel>(p, "RecordingStatus")->text().startsWith(QStringLiteral("Recording: input is disabled")));

    // The spy has to be connected before the box is ticked, or the signal would be missed.
    QSignalSpy listen(&dialog, &SettingsDialog::listenButtonChanged);
    child<QCheckBox>(p, "ListenButton")->setChecked(true);
    EXPECT_EQ(listen.count(), 1);
    EXPECT_TRUE(stored(QStringLiteral("record/listenButton")).toBool());
}

TEST_F(AudioDevicePage, OpeningAListAfterADeviceChangeRescans)
{
    FakeWorld& w = alsaAndJack();
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    SettingsDialog dialog;
    QWidget* p = page(dialog);
    auto* output = child<QComboBox>(p, "OutputDevice");
    auto* input = child<QComboBox>(p, "InputDevice");
    const std::uint64_t restarts = audiodev::deviceChangeCount();

    // Nothing changed: the lists are refilled from the last scan, no restart.
    output->showPopup();
    output->hidePopup();
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts);

    // A device was plugged in: opening either list rescans once and shows it.
    w.devices.push_back({.name = "New Dock", .host = 0});
    // Changing the scripted world tells nobody, so the watcher is called by hand in place of the
    // system's notice. The notice alone rescans nothing here; opening a list does.
    audiodev::DefaultDeviceWatcher::instance().onDeviceAdded();
    input->showPopup();
    input->hidePopup();
    // PortAudio reads its device list when it is initialised, so a rescan has to close the stream
    // and start again. That is the one restart counted here.
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts + 1);
    EXPECT_GT(output->findData(QStringLiteral("New Dock (ALSA)")), 0);
    EXPECT_GT(input->findData(QStringLiteral("New Dock (ALSA)")), 0);
    output->showPopup();
    output->hidePopup();
    EXPECT_EQ(audiodev::deviceChangeCount(), restarts + 1) << "the scan is newer than the change";
}

TEST_F(AudioDevicePage, PictureAtTheDialogSize)
{
    alsaAndJack();
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    SettingsDialog dialog;
    dialog.resize(920, 680);
    // Both steps come before the shot: the page must be the current one, and the events must run
    // so that layout and painting are done at this size.
    dialog.showPage(2, 0);
    dialog.show();
    QCoreApplication::processEvents();
    saveShot(&dialog, QStringLiteral("settings-audio-device-920x680.png"));
}

TEST_F(AudioDevicePage, JackDummyServerIsChosenStoredAndRunning)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    // With no scripted API set, the real PortAudio library is used and can reach the server
    // started below.
    audiodev::setPortAudioApi(nullptr);
    JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    // Set before the engine starts, so that the first stream already asks for it; the 256 samples
    // in the status line come back to this.
    audiodev::setPreferredBlockSize(256);
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    {
        // The inner scope ends the dialog before the engine and the server are stopped, so the
        // page never watches them go.
        SettingsDialog dialog;
        QWidget* p = page(dialog);
        auto* output = child<QComboBox>(p, "OutputDevice");
        const int jack = output->findData(QStringLiteral("system (JACK Audio Connection Kit)"));
        ASSERT_GT(jack, 0) << texts(output).join(QLatin1Char('|')).toStdString();
        const std::uint64_t restarts = audiodev::deviceChangeCount();
        output->setCurrentIndex(jack);
        EXPECT_EQ(native(QStringLiteral("audio/deviceName")).toString(), QStringLiteral("system (JACK Audio Connection Kit)"));
        EXPECT_EQ(audiodev::deviceChangeCount(), restarts + 1);
        EXPECT_EQ(audiodev::outputDeviceLabel(), "system (JACK Audio Connection Kit)");
        auto* active = child<QLabel>(p, "ActiveStream");
        const QString expected = QStringLiteral("Active: system (JACK Audio Connection Kit) - JACK Audio Connection Kit - "
                                                "48000 Hz, 256 samples / 5.3 ms");
        // A real server takes its time, so the label is polled for up to five seconds, where the
        // scripted tests can read it at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return active->text().startsWith(expected); }, 5000)) << active->text().toStdString();
    }
    // The engine is the server's client, so it closes its stream while the server still answers.
    audiodev::stopEngine();
    server.stop();
}
