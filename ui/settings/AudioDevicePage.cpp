// The Audio / Device page: output and input device, buffer size, sample rate,
// exclusive mode and the input switches. Every choice goes to the device
// layer at once and is stored as the device label, never as an index.

#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DefaultDeviceWatcher.h"
#include "engine/devices/DeviceState.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SoundPages.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

constexpr int kMaxDevices = 64;
// One row of the label buffer, so a full listing takes 64 x 256 = 16,384 bytes.
constexpr int kLabelBytes = 256;

/** A device list that refreshes itself just before it opens. */
class DeviceListCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

    void showPopup() override
    {
        // Runs before the base class opens the list, so the popup is built from the refreshed
        // items.
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

// Labels sit in fixed rows of kLabelBytes, so label 3 starts at byte 768. The bounded length keeps
// a label that fills its row without a closing zero from running into the next one.
QString labelAt(const std::vector<char>& labels, int i)
{
    const char* text = labels.data() + std::size_t(i) * kLabelBytes;
    return QString::fromUtf8(text, int(qstrnlen(text, kLabelBytes)));
}

// A value missing from the list leaves the selection where it is, which on a freshly filled list
// is the first entry, Auto.
void selectByData(QComboBox* list, const QVariant& value)
{
    const int at = list->findData(value);
    if (at >= 0)
        list->setCurrentIndex(at);
}

// Holds the page's widgets and the handlers behind them. It is made as a child of the page and
// serves as context of the connections, so they end with it. The pointers are set by
// buildAudioDevicePage and are null before that.
struct AudioDevicePage : QObject
{
    using QObject::QObject;
    SettingsDialog* dialog = nullptr;
    DeviceListCombo* output = nullptr;
    QCheckBox* showAll = nullptr;
    QFormLayout* outputForm = nullptr;
    QPushButton* asioPanel = nullptr;
    QCheckBox* exclusive = nullptr;
    DeviceListCombo* input = nullptr;
    QLabel* explanation = nullptr;
    QLabel* recordingStatus = nullptr;
    QLabel* activeStream = nullptr;

    void refillOutputDevices()
    {
        // Clearing and filling the list changes its current index, which would otherwise reach
        // applyOutputDevice and restart the device at each refill.
        const QSignalBlocker block(output);
        QString wanted = output->currentData().toString();
        output->clear();
        output->addItem(SettingsDialog::tr("Auto (the device the system plays through)"), QString());
        std::vector<int> indices(kMaxDevices);
        std::vector<char> labels(std::size_t(kMaxDevices) * kLabelBytes, 0);
        std::vector<int> asio(kMaxDevices), systemDefault(kMaxDevices);
        const int n = audiodev::listDevices(indices.data(), labels.data(), kLabelBytes, asio.data(),
                                            systemDefault.data(), kMaxDevices, showAll->isChecked());
        for (int i = 0; i < n; ++i) {
            const QString label = labelAt(labels, i);
            QString text = label;
            if (asio[i])
                text += QStringLiteral("  [ASIO]");
            if (systemDefault[i])
                text += SettingsDialog::tr("  - system default");
            // The markers go into the text alone. The item data stays the bare label, which is
            // what gets matched, stored and handed to the device layer.
            output->addItem(text, label);
        }
        // The selection was read before the clear and wins over the stored label; on the first
        // fill or with Auto chosen it is empty, and the setting decides. A device no longer listed
        // shows as Auto, but with signals blocked its stored name stays as it is.
        if (wanted.isEmpty())
            wanted = app::openNativeSettings()->value(QStringLiteral("audio/deviceName")).toString();
        if (!wanted.isEmpty())
            selectByData(output, wanted);
    }

    void refillInputDevices()
    {
        const QSignalBlocker block(input);
        QString wanted = input->currentData().toString();
        const bool crossDriver = app::openNativeSettings()->value(QStringLiteral("audio/crossDriverCapture"), false).toBool();
        input->clear();
        input->addItem(SettingsDialog::tr("Auto (match the output device)"), QString());
        std::vector<int> indices(kMaxDevices), usable(kMaxDevices), inUse(kMaxDevices);
        std::vector<char> labels(std::size_t(kMaxDevices) * kLabelBytes, 0);
        const int n = audiodev::listCaptureDevices(indices.data(), labels.data(), kLabelBytes, usable.data(),
                                                   inUse.data(), kMaxDevices);
        auto* model = qobject_cast<QStandardItemModel*>(input->model());
        for (int i = 0; i < n; ++i) {
            const QString label = labelAt(labels, i);
            QString text = label;
            // In use is tested first, so the input in use doesn't get an unusable note even when
            // the listing gives it no usable flag.
            if (inUse[i])
                text += SettingsDialog::tr("  - in use");
            else if (!usable[i])
                text += crossDriver ? SettingsDialog::tr("  (separate stream - own clock, no monitoring)")
                                    : SettingsDialog::tr("  (not usable with the current output)");
            input->addItem(text, label);
            // An input that doesn't fit the output is greyed out unless separate capture is
            // allowed. The row just added is the last one: device 0 sits at row 1, since Auto
            // holds row 0. The cast gives null for a model of another type, and the entry then
            // stays selectable.
            if (!usable[i] && !inUse[i] && !crossDriver && model)
                if (QStandardItem* item = model->item(input->count() - 1))
                    item->setEnabled(false);
        }
        if (wanted.isEmpty())
            wanted = app::openNativeSettings()->value(QStringLiteral("audio/inputDeviceName")).toString();
        if (!wanted.isEmpty())
            selectByData(input, wanted);
    }

    // The page timer runs the status updates once a second, and an unchanged text then costs
    // neither a repaint nor a new layout.
    static void setTextIfChanged(QLabel* label, const QString& text)
    {
        if (label->text() != text)
            label->setText(text);
    }

    void updateInputExplanation()
    {
        const int out = audiodev::outputDeviceIndex();
        QString text = QStringLiteral("Recording uses one duplex stream, so the input must be on the same driver as the "
                                      "output - and on ASIO, the same device. ");
        if (out >= 0 && audiodev::isAsioDevice(out))
            text += QStringLiteral("The output is an ASIO device, so only that interface's own inputs are available. To "
                                   "record from a USB, Bluetooth or phone microphone, set Audio Device to the Windows "
                                   "(WASAPI) version of your output first.");
        else
            text += QStringLiteral("Set Audio Device to an output on the same driver as the microphone you want.");
        setTextIfChanged(explanation, text);
    }

    void updateRecordingStatus()
    {
        QString text;
        // The order matters: a disabled input is reported as such before the device is asked for
        // one, and the latencies appear only when there is an input. An offset of 0.0123 s reads
        // as 12.3 ms.
        if (!audiodev::isInputEnabled())
            text = QStringLiteral("Recording: input is disabled - the stream runs output-only. Recording and input "
                                  "monitoring are unavailable.");
        else if (audiodev::hasAudioInput())
            text = QStringLiteral("Recording: %1 ms round trip (%2 in + %3 out) - takes shift back %4 ms.")
                       .arg(audiodev::roundTripLatencyMs(), 0, 'f', 1)
                       .arg(audiodev::inputLatencyMs(), 0, 'f', 1)
                       .arg(audiodev::outputLatencyMs(), 0, 'f', 1)
                       .arg(audiodev::recordingOffsetSeconds() * 1000.0, 0, 'f', 1);
        else
            text = QStringLiteral("Recording: no input on the active device - input monitoring and "
                                  "latency-compensated recording are unavailable.");
        setTextIfChanged(recordingStatus, text);
    }

    void updateActiveStreamLine()
    {
        const int rate = engine::sampleRate();
        const int preferred = audiodev::preferredSampleRate();
        const int block = engine::blockFrames();
        QString blockText = SettingsDialog::tr("no stream");
        if (block > 0) {
            // A rate of 0 would mean a division by zero, so 44100 takes its place below 1. At
            // 48000 Hz a block of 512 samples reads as 10.7 ms.
            const double perSecond = rate < 1 ? 44100.0 : double(rate);
            blockText = SettingsDialog::tr("%1 samples / %2 ms").arg(block).arg(block * 1000.0 / perSecond, 0, 'f', 1);
            if (audiodev::outputLatencyMs() > 0)
                blockText += SettingsDialog::tr(", %1 ms out").arg(audiodev::outputLatencyMs(), 0, 'f', 1);
        }
        const QString device = QString::fromStdString(audiodev::outputDeviceLabel());
        const QString driver = QString::fromStdString(audiodev::statusText());
        QString text;
        // A preferred rate of 0 is the Auto entry, so there is no wish to compare. The longer text
        // appears when, say, 96000 Hz was asked for and 48000 came; its %3 occurs twice and one
        // arg call fills both.
        if (preferred < 1 || rate == preferred)
            text = SettingsDialog::tr("Active: %1 - %2 - %3 Hz, %4").arg(device, driver).arg(rate).arg(blockText);
        else
            text = QStringLiteral("Active: %1 - %2 - %3 Hz, %4 - requested %5 Hz, but the device opened at %3 Hz.")
                       .arg(device, driver)
                       .arg(rate)
                       .arg(blockText)
                       .arg(preferred);
        setTextIfChanged(activeStream, text);
    }

    // The ASIO panel button and the exclusive switch take turns: one row shows while the other is
    // hidden. Both widgets have to be in outputForm already, because setRowVisible finds the row
    // by its widget.
    void updateRows()
    {
        const int out = audiodev::outputDeviceIndex();
        const bool asio = out >= 0 && audiodev::isAsioDevice(out);
        outputForm->setRowVisible(asioPanel, asio);
        outputForm->setRowVisible(exclusive, !asio);
    }

    void refreshDeviceListsBeforePopup()
    {
        const std::uint64_t changed = audiodev::lastEndpointEventTime();
        // A rescan is needed when an endpoint event came after the last initialisation. With
        // initialisation at 5000 and an event at 7000 the devices are scanned again; an event at
        // 3000, or none at all (0), just refills both lists.
        if (changed == 0 || audiodev::portAudioInitTime() >= changed) {
            refillOutputDevices();
            refillInputDevices();
            return;
        }
        // The rescan runs on the calling thread, so a wait cursor shows meanwhile. Qt stacks
        // override cursors, so the set must be matched by one restore.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool rescanned = audiodev::rescanDevices();
        QApplication::restoreOverrideCursor();
        refillOutputDevices();
        refillInputDevices();
        if (rescanned) {
            updateRows();
            updateInputExplanation();
            updateRecordingStatus();
        }
    }

    void applyOutputDevice()
    {
        const QString label = output->currentData().toString();
        // The name goes in before the restart so that the new stream can open on it. An empty
        // label means Auto.
        audiodev::setOutputDeviceName(label.toUtf8().constData());
        audiodev::restartDevice();
        app::openNativeSettings()->setValue(QStringLiteral("audio/deviceName"), label);
        // These follow the restart because they ask for the device now in use. The inputs are
        // listed anew, since which of them are usable depends on the output.
        updateRows();
        updateInputExplanation();
        refillInputDevices();
        updateRecordingStatus();
    }

    void applyBufferSize(QComboBox* list)
    {
        const int frames = list->currentData().toInt();
        // 0 stands for Auto. The status line is brought up to date right after the restart rather
        // than at the next timer tick, up to a second later.
        audiodev::setPreferredBlockSize(frames);
        audiodev::restartDevice();
        app::openNativeSettings()->setValue(QStringLiteral("audio/bufferSize"), frames);
        updateActiveStreamLine();
    }

    void applySampleRate(QComboBox* list)
    {
        const int rate = list->currentData().toInt();
        // Set before the restart, as with the buffer size. The device may still open at another
        // rate, which the status line then reports.
        audiodev::setPreferredSampleRate(rate);
        app::openNativeSettings()->setValue(QStringLiteral("audio/sampleRate"), rate);
        audiodev::restartDevice();
        updateActiveStreamLine();
    }

    void applyExclusiveMode(bool on)
    {
        audiodev::setWasapiExclusive(on);
        audiodev::restartDevice();
        app::openNativeSettings()->setValue(QStringLiteral("audio/wasapiExclusive"), on);
        updateRows();
    }

    void applyInputDevice()
    {
        const QString label = input->currentData().toString();
        const QByteArray utf8 = label.toUtf8();
        audiodev::setInputDeviceName(utf8.constData());
        app::openNativeSettings()->setValue(QStringLiteral("audio/inputDeviceName"), label);
        // Auto and an input on the output's driver belong to the duplex stream, which has to be
        // opened again. A choice on another driver causes no restart here and just changes the
        // name and the setting.
        if (label.isEmpty() || audiodev::isSameDriverInput(audiodev::inputDeviceForLabel(utf8.constData())))
            audiodev::restartDevice();
        // Brings the in-use marks up to date; the signal block in there keeps this handler from
        // being called again.
        refillInputDevices();
        updateRecordingStatus();
    }

    void applyInputEnabled(bool on)
    {
        // Nothing here restarts the device: the flag waits for the next audio restart, as the
        // switch's tooltip tells the user.
        audiodev::setInputEnabled(on);
        app::openNativeSettings()->setValue(QStringLiteral("audio/inputEnabled"), on);
        updateRecordingStatus();
    }

    void applyCrossDriverCapture(bool on)
    {
        // Stored first, because refillInputDevices reads the switch back from the settings to
        // decide which entries are greyed out.
        app::openNativeSettings()->setValue(QStringLiteral("audio/crossDriverCapture"), on);
        refillInputDevices();
        updateInputExplanation();
    }

    void applyListenButton(bool on)
    {
        // This one is kept in openSettings, not in the native settings the device choices use. The
        // signal belongs to the dialog, as this struct declares none of its own.
        app::openSettings()->setValue(QStringLiteral("record/listenButton"), on);
        emit dialog->listenButtonChanged();
    }
};

ui::WrapCheckBox* pointingCheck(const QString& text, const QString& tip)
{
    // Made without a parent, so the caller has to put it into a layout that ends up on the page,
    // which then owns it.
    auto* box = new ui::WrapCheckBox(text);
    box->setCursor(Qt::PointingHandCursor);
    box->setToolTip(tip);
    return box;
}

} // namespace

// Controls are given their stored values before their handlers are connected, so building the page
// doesn't restart the device or write settings back. Keep that order when adding a row.
QWidget* SettingsDialog::buildAudioDevicePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Audio Device"), tr("Where sound goes out and comes in. JACK gives the lowest latency."));
    auto* s = new AudioDevicePage(page);
    s->dialog = this;

    s->outputForm = makeFormLayout();
    QFormLayout* inputForm = makeFormLayout();
    QVBoxLayout* inputColumn = makeColumn(10);
    inputColumn->addLayout(inputForm);
    const auto native = app::openNativeSettings();

    s->output = new DeviceListCombo;
    s->output->setObjectName(QStringLiteral("OutputDevice"));
    s->output->setCursor(Qt::PointingHandCursor);
    s->output->setToolTip(tr("\"Auto\" prefers an ASIO interface when one is connected, and otherwise uses the system "
                             "default output."));
    s->output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to exist before the first refill below, which reads its state. Toggling it refills the
    // list but isn't stored and doesn't restart the device.
    s->showAll = pointingCheck(tr("Show every host API (ALSA / JACK / OSS duplicates)"),
                               tr("Off (recommended): one entry per physical output, on its lowest-latency driver.\nOn: "
                                  "every host API's view of every device, as the system reports them."));
    s->refillOutputDevices();
    addFormRow(s->outputForm, tr("Output Device"), s->output);
    s->outputForm->addRow(QString(), s->showAll);
    connect(s->showAll, &QCheckBox::toggled, s, [s] { s->refillOutputDevices(); });

    auto* buffer = new QComboBox;
    buffer->setObjectName(QStringLiteral("BufferSize"));
    buffer->setCursor(Qt::PointingHandCursor);
    buffer->setToolTip(tr("Latency vs. stability. Smaller = tighter live-note feel; larger = more plugin headroom. "
                          "\"Auto\" takes the ASIO driver's own preferred size (512 on the system default device)."));
    buffer->addItem(tr("Auto (driver preferred)"), 0);
    // The ms figures assume 44100 Hz whatever rate is chosen, so 512 samples read 11.6 ms here,
    // while the active stream line works with the actual rate.
    for (int size : {64, 128, 256, 512, 1024, 2048})
        buffer->addItem(tr("%1 samples  (%2 ms)").arg(size).arg(size * 1000.0 / 44100.0, 0, 'f', 1), size);
    // The default 0 matches the Auto entry's data, and a stored size that isn't offered, such as
    // 300, leaves Auto selected too.
    selectByData(buffer, native->value(QStringLiteral("audio/bufferSize"), 0).toInt());
    addFormRow(s->outputForm, tr("Buffer Size"), buffer);

    auto* rate = new QComboBox;
    rate->setObjectName(QStringLiteral("SampleRate"));
    rate->setCursor(Qt::PointingHandCursor);
    rate->setToolTip(tr("Set this BEFORE opening a project: audio files are resampled and plugins are initialised when "
                        "they load, so changing it with a project open needs a reload to take full effect. \"Auto\" "
                        "follows the rate set in the interface's own control panel."));
    rate->addItem(tr("Auto  (follow the device)"), 0);
    for (int hz : {44100, 48000, 88200, 96000})
        rate->addItem(tr("%1 Hz").arg(hz), hz);
    selectByData(rate, native->value(QStringLiteral("audio/sampleRate"), 0).toInt());
    addFormRow(s->outputForm, tr("Sample Rate"), rate);

    s->activeStream = makeStatusLabel(QString());
    s->activeStream->setObjectName(QStringLiteral("ActiveStream"));
    s->updateActiveStreamLine();

    auto* inputEnabled = pointingCheck(tr("Enabled (recording and monitoring)"),
                                       tr("Opens the audio device for input as well as output. Required for recording "
                                          "and for input monitoring. Turn it off to run output-only - no microphone is "
                                          "held open. Takes effect after an audio restart."));
    inputEnabled->setObjectName(QStringLiteral("InputEnabled"));
    const bool inputOn = native->value(QStringLiteral("audio/inputEnabled"), true).toBool();
    inputEnabled->setChecked(inputOn);
    // setChecked reaches no handler yet, so the device layer is told directly, without a restart.
    // A missing setting counts as on.
    audiodev::setInputEnabled(inputOn);
    addFormRow(inputForm, tr("Audio Input"), inputEnabled);

    auto* listen = pointingCheck(tr("Show the headphone as a button beside R"),
                                 tr("Whether you hear an armed track's input is the headphone on its input chip. Switch "
                                    "this on to have it as a button beside R instead."));
    listen->setObjectName(QStringLiteral("ListenButton"));
    listen->setChecked(app::openSettings()->value(QStringLiteral("record/listenButton"), false).toBool());
    connect(listen, &QCheckBox::toggled, s, [s](bool on) { s->applyListenButton(on); });
    addFormRow(inputForm, tr("Hearing inputs"), listen);

    s->input = new DeviceListCombo;
    s->input->setObjectName(QStringLiteral("InputDevice"));
    s->input->setCursor(Qt::PointingHandCursor);
    s->input->setToolTip(tr("Which device recording captures from.\n\"Auto\" pairs the input that matches your output "
                            "device, or the system default.\nGreyed entries cannot be used with the current output: the "
                            "engine runs a single duplex stream, so the input must be on the same driver (and on ASIO, "
                            "the same device)."));
    s->input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    s->refillInputDevices();
    addFormRow(inputForm, tr("Input Device"), s->input);

    s->explanation = makeHint(QString());
    s->updateInputExplanation();
    inputColumn->addLayout(makeFieldAlignedRow(makeDisclosureRow(tr("Why are some inputs unavailable?"), s->explanation)));

    auto* crossDriver = pointingCheck(
        tr("Allow recording from a different driver than the output"),
        tr("Records through a private input stream, so a microphone on any driver can be used - a USB or phone mic while "
           "playback runs on an ASIO interface, for example.\n\nThe cost: capture runs on the microphone's own clock, so "
           "a long take can drift against the material you played to; the take's start is accurate to about a UI frame "
           "rather than to the sample; and input monitoring is unavailable.\n\nGood for capturing an idea. Turn it off "
           "for a take you intend to keep."));
    crossDriver->setObjectName(QStringLiteral("CrossDriverCapture"));
    crossDriver->setChecked(native->value(QStringLiteral("audio/crossDriverCapture"), false).toBool());
    connect(crossDriver, &QCheckBox::toggled, s, [s](bool on) { s->applyCrossDriverCapture(on); });
    inputColumn->addLayout(makeFieldAlignedRow(crossDriver));

    s->recordingStatus = makeStatusLabel(QString());
    s->recordingStatus->setObjectName(QStringLiteral("RecordingStatus"));
    s->updateRecordingStatus();
    inputColumn->addLayout(makeFieldAlignedRow(s->recordingStatus));

    connect(s->input, &QComboBox::currentIndexChanged, s, [s] { s->applyInputDevice(); });
    connect(inputEnabled, &QCheckBox::toggled, s, [s](bool on) { s->applyInputEnabled(on); });

    // Latency, rate and device can change without a click on this page, so both lines are read
    // again each second. The timer belongs to the page and stops with it.
    auto* statusTimer = new QTimer(page);
    statusTimer->setInterval(1000);
    connect(statusTimer, &QTimer::timeout, s, [s] {
        s->updateRecordingStatus();
        s->updateActiveStreamLine();
    });
    statusTimer->start();

    connect(rate, &QComboBox::currentIndexChanged, s, [s, rate] { s->applySampleRate(rate); });
    connect(buffer, &QComboBox::currentIndexChanged, s, [s, buffer] { s->applyBufferSize(buffer); });

    s->asioPanel = new QPushButton(tr("Show ASIO Control Panel"));
    s->asioPanel->setCursor(Qt::PointingHandCursor);
    s->outputForm->addRow(QString(), s->asioPanel);
    s->exclusive = pointingCheck(
        tr("Exclusive mode (lowest latency; silences other apps)"),
        tr("The system's audio devices only; a JACK server already bypasses the system mixer.\n\nOn: Morvellan takes sole "
           "ownership of the output. Lowest latency without an interface, but no other application can play sound "
           "through it.\nOff: the system mixes Morvellan with everything else. Higher latency, nothing else breaks.\n\nIf "
           "the device refuses exclusive access, Morvellan falls back to shared automatically."));
    s->exclusive->setObjectName(QStringLiteral("ExclusiveMode"));
    s->outputForm->addRow(QString(), s->exclusive);
    const bool exclusiveOn = native->value(QStringLiteral("audio/wasapiExclusive"), false).toBool();
    s->exclusive->setChecked(exclusiveOn);
    audiodev::setWasapiExclusive(exclusiveOn);
    connect(s->exclusive, &QCheckBox::toggled, s, [s](bool on) { s->applyExclusiveMode(on); });
    s->updateRows();

    connect(s->output, &QComboBox::currentIndexChanged, s, [s] { s->applyOutputDevice(); });
    // Opening either list refreshes both, so the two show the devices of the same scan.
    s->output->beforePopup = [s] { s->refreshDeviceListsBeforePopup(); };
    s->input->beforePopup = [s] { s->refreshDeviceListsBeforePopup(); };
    connect(s->asioPanel, &QPushButton::clicked, s, [this] {
        // Asked again at the click, because the device may have changed since the button was
        // shown. The dialog's window id is passed on as the native handle.
        const int out = audiodev::outputDeviceIndex();
        if (out >= 0 && audiodev::isAsioDevice(out))
            audiodev::showAsioControlPanel(out, reinterpret_cast<void*>(winId()));
    });

    layout->addWidget(makeGroup(tr("Output"), makeFormWithHints(s->outputForm, {s->activeStream})));
    layout->addWidget(makeGroup(tr("Input"), inputColumn));
    layout->addStretch(1);
    return page;
}
