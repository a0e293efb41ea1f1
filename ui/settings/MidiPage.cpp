// The Hardware / MIDI page: the input ports with their switches, an activity
// lamp, and the velocity curve or fixed level applied to incoming notes.
// The page polls the MIDI layer; it holds no MIDI logic of its own.

#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/devices/MidiIo.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SoundPages.h"
#include "ui/settings/VelocityCurveWidget.h"
#include "ui/theme/ThemePalette.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// Builds the MIDI Ports page, keeps it in step with the MIDI layer, and looks up the MIDI output
// grants stored for a package. A 120 ms timer owned by the page drives the live part: it recolours
// the lamp and, once no input start is running and the port generation has moved, rebuilds the
// port list. Switches, curve and level go the other way: each change is sent to the MIDI layer,
// and all but the port switches are also saved here.
QString midiOutGrantKey(const QString& packageId)
{
    return QStringLiteral("packages/grants/%1/midiOut").arg(packageId);
}

// An empty id would give the key packages/grants//midiOut, so it is answered with an empty list
// before the store is opened. A package with no stored grant also gives an empty list.
QStringList midiOutGrants(const QString& packageId)
{
    if (packageId.isEmpty())
        return {};
    return app::openSettings()->value(midiOutGrantKey(packageId)).toStringList();
}

namespace {

void setStatus(QLabel* status, const QString& text)
{
    if (status->text() != text)
        status->setText(text);
}

} // namespace

// Empties the list and fills it again from the current ports. With no ports it tells two cases
// apart: input still starting, where only the status changes, and none found, where a hint takes
// the place of the rows.
void refreshMidiPortList(QVBoxLayout* list, QLabel* status)
{
    // takeAt hands the item over to this loop, so it is deleted here, which does not delete its
    // widget. The widget goes through deleteLater and is hidden first, so the old row does not
    // stay visible until the event loop removes it.
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const int n = midiio::inputPortCount();
    if (n > 0) {
        int added = 0;
        for (int i = 0; i < n; ++i) {
            char name[64] = {};
            // Skipped ports keep their index, so i stays the MIDI layer's port number and not the
            // row number. With ports 0, 1 and 2 where 1 is a duplicate, the rows are for 0 and 2
            // and added ends at 2.
            if (midiio::isDuplicatePortName(i) || !midiio::inputPortName(i, name, sizeof name))
                continue;
            // The length is capped at the 64-byte buffer, so a name that fills it without a
            // closing zero is not read past its end.
            QString text = QString::fromUtf8(name, int(qstrnlen(name, sizeof name)));
            const int pads = midiio::inputPortController(i);
            if (pads == 8)
                text += SettingsDialog::tr("   (8 pads detected)");
            else if (pads == 16)
                text += SettingsDialog::tr("   (16 pads detected)");
            auto* box = new ui::WrapCheckBox(text);
            box->setObjectName(QStringLiteral("MidiPort"));
            // Set before the signal is connected, so showing an open port does not open it again.
            box->setChecked(midiio::isInputPortOpen(i));
            box->setCursor(Qt::PointingHandCursor);
            QObject::connect(box, &QCheckBox::toggled, box, [i](bool on) {
                if (on)
                    midiio::openInputDevice(i);
                else
                    midiio::closeInputPort(i);
            });
            list->addWidget(box);
            ++added;
        }
        setStatus(status, SettingsDialog::tr("%1 MIDI device(s) available.").arg(added));
    } else if (midiio::isInputRunning()) {
        setStatus(status, SettingsDialog::tr("Looking for MIDI devices..."));
    } else {
        list->addWidget(makeHint(SettingsDialog::tr("No MIDI input devices found.")));
        setStatus(status, SettingsDialog::tr("Connect a controller and press Rescan."));
    }
}

void updateMidiActivityLamp(QLabel* lamp)
{
    const bool active = midiio::hadRecentInput();
    QColor colour = currentPalette()[active ? PaletteRole::accentCyan : PaletteRole::textSecondary];
    // Alpha 70 is 0x46, so the idle colour is written as #46rrggbb, the HexArgb form with alpha
    // first.
    if (!active)
        colour.setAlpha(70);
    const QString sheet = QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name(QColor::HexArgb));
    // This runs on every timer tick; a new style sheet makes Qt restyle the label, so it is set
    // only when the lamp changes.
    if (lamp->styleSheet() != sheet)
        lamp->setStyleSheet(sheet);
    lamp->setToolTip(active ? SettingsDialog::tr("Receiving MIDI") : SettingsDialog::tr("Idle"));
}

QWidget* SettingsDialog::buildMidiPortsPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(
        page, tr("MIDI Ports"),
        tr("Choose which MIDI inputs the DAW listens to, and shape how hard your controller feels to play."));

    QVBoxLayout* inputs = makeColumn(6);
    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    inputs->addLayout(list);
    auto* row = new QHBoxLayout;
    auto* lamp = new QLabel;
    lamp->setObjectName(QStringLiteral("MidiLamp"));
    lamp->setFixedSize(10, 10);
    QLabel* status = makeStatusLabel(QString());
    status->setObjectName(QStringLiteral("MidiStatus"));
    auto* rescan = new QPushButton(tr("Rescan Devices"));
    rescan->setCursor(Qt::PointingHandCursor);
    row->addWidget(lamp);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(status, 1);
    row->addWidget(rescan);
    inputs->addLayout(row);
    layout->addWidget(makeGroup(tr("Input devices"), inputs));

    connect(rescan, &QPushButton::clicked, status, [status] {
        midiio::startInputThread(false);
        setStatus(status, tr("Looking for MIDI devices..."));
    });

    refreshMidiPortList(list, status);
    midiio::startInputThread(false);
    auto generation = std::make_shared<std::uint32_t>(midiio::inputOpenGeneration());

    auto* poll = new QTimer(page);
    poll->setObjectName(QStringLiteral("MidiPoll"));
    poll->setInterval(120);
    connect(poll, &QTimer::timeout, status, [list, status, generation] {
        // While a start is running the stored generation is left alone, so a change made meanwhile
        // is noticed on the first tick after it ends.
        if (midiio::isInputRunning())
            return;
        const std::uint32_t now = midiio::inputOpenGeneration();
        if (now != *generation) {
            *generation = now;
            refreshMidiPortList(list, status);
        }
    });
    // A connection of its own, because the handler above returns early while input is starting and
    // the lamp should still follow.
    connect(poll, &QTimer::timeout, lamp, [lamp] { updateMidiActivityLamp(lamp); });
    poll->start();

    const auto store = app::openNativeSettings();
    const double gamma = store->value(settingskey::velocityCurveGamma, 1.0).toDouble();
    const bool fixed = store->value(settingskey::velocityFixed, false).toBool();
    const int fixedValue = store->value(settingskey::velocityFixedValue, 100).toInt();

    auto* curve = new VelocityCurveWidget;
    curve->setMinimumSize(200, 170);
    curve->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    curve->setCursor(Qt::PointingHandCursor);
    curve->setMouseTracking(true);
    curve->setToolTip(tr("Drag the node to reshape incoming MIDI velocity.\nUp = soft hits play louder.  Down = more range "
                         "at the top.\nDouble-click to reset to linear."));
    curve->setObjectName(QStringLiteral("Row"));
    curve->power = settingslimit::velocityCurveGamma(gamma);
    curve->update();
    curve->onChange = [](double exponent) {
        app::openNativeSettings()->setValue(settingskey::velocityCurveGamma, exponent);
        midiio::setVelocityCurvePower(exponent);
    };

    QFormLayout* form = makeFormLayout();
    auto* ignore = makeCheck(tr("Play every note at the same level"), fixed);
    ignore->setObjectName(QStringLiteral("IgnoreVelocity"));
    auto* level = new QSpinBox;
    level->setObjectName(QStringLiteral("FixedLevel"));
    // The range comes before the value, so a stored number outside it is clamped: 0 becomes 1 and
    // 200 becomes 127.
    level->setRange(1, 127);
    level->setValue(fixedValue);
    level->setEnabled(fixed);
    level->setToolTip(tr("Used for controllers with no velocity sensitivity, and for programming flat drum parts."));
    curve->setEnabled(!fixed);
    // Exactly one of level and curve is enabled, here and in the initial state above.
    // setFixedVelocity takes the switch and the level together, so this handler and the next each
    // supply both.
    connect(ignore, &QCheckBox::toggled, level, [level, curve](bool on) {
        level->setEnabled(on);
        curve->setEnabled(!on);
        const auto settings = app::openNativeSettings();
        settings->setValue(settingskey::velocityFixed, on);
        midiio::setFixedVelocity(on, settings->value(settingskey::velocityFixedValue, 100).toInt());
    });
    connect(level, &QSpinBox::valueChanged, level, [ignore](int v) {
        app::openNativeSettings()->setValue(settingskey::velocityFixedValue, v);
        midiio::setFixedVelocity(ignore->isChecked(), v);
    });
    addFormRow(form, tr("Ignore Velocity"), ignore);
    addFormRow(form, tr("Fixed Level"), level);

    auto* reset = new QPushButton(tr("Reset to Linear"));
    reset->setCursor(Qt::PointingHandCursor);
    connect(reset, &QPushButton::clicked, curve, [curve] {
        // The reset repaints the curve, then saves and sends 1.0 to the same two places that
        // onChange writes to.
        curve->power = 1.0;
        curve->update();
        app::openNativeSettings()->setValue(settingskey::velocityCurveGamma, 1.0);
        midiio::setVelocityCurvePower(1.0);
    });

    QVBoxLayout* velocity = makeColumn(8);
    velocity->addWidget(curve);
    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(12);
    QLabel* curveHint = makeHint(tr("Drag the point. Above the diagonal, a softer touch plays louder; below it, you have "
                                    "to hit harder."));
    curveHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hintRow->addWidget(curveHint, 1);
    hintRow->addWidget(reset);
    velocity->addLayout(hintRow);
    velocity->addSpacing(4);
    velocity->addLayout(form);
    layout->addWidget(makeGroup(tr("Velocity"), velocity));
    layout->addStretch(1);
    return page;
}
