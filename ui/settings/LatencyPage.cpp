// The Audio / Latency page: plug-in delay compensation and the time the
// bridged VST2 host gets per buffer.

#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/AudioDevices.h"
#include "engine/pdc/DelayCompensation.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SoundPages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// Builds the Latency page and words its compensation status. Each control starts from the native
// settings store, and a later change goes to the engine and back to the store at once, so there is
// no apply step. The status text is read from the engine rather than from the check box, so the
// engine has to be switched before the text is asked for. The Headroom box works on its own and
// does not affect that status.
QString delayCompensationStatusText()
{
    // Tested first, so a latency the engine may still report is not shown as compensated while the
    // switch is off.
    if (!engine::delayCompensationEnabled())
        return SettingsDialog::tr("Off - tracks with a latent plugin play late.");
    // A count above zero is shown as it is: 512 gives "On - compensating 512 samples."
    const std::uint32_t samples = engine::pdcLatency();
    if (samples > 0)
        return SettingsDialog::tr("On - compensating %1 samples.").arg(samples);
    return SettingsDialog::tr("On - no latent plugin loaded, nothing delayed.");
}

QWidget* SettingsDialog::buildLatencyPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Latency"), tr("Keeping plugins in time with each other and with the grid."));
    const auto store = app::openNativeSettings();

    const bool on = store->value(QStringLiteral("audio/pdcEnabled"), true).toBool();
    auto* compensate = makeCheck(tr("Compensate for plugin latency"), on);
    compensate->setObjectName(QStringLiteral("CompensateLatency"));
    // Hands the stored choice to the engine before the status label is filled below; a missing key
    // counts as on.
    engine::setDelayCompensationEnabled(on);

    QLabel* status = makeStatusLabel(QString());
    status->setObjectName(QStringLiteral("CompensationStatus"));
    status->setText(delayCompensationStatusText());
    connect(compensate, &QCheckBox::toggled, status, [status](bool enabled) {
        engine::setDelayCompensationEnabled(enabled);
        app::openNativeSettings()->setValue(QStringLiteral("audio/pdcEnabled"), enabled);
        status->setText(delayCompensationStatusText());
    });

    QVBoxLayout* column = makeColumn(8);
    column->addWidget(compensate);
    column->addWidget(status);
    column->addWidget(makeHint(tr("Keeps every track aligned when a plugin reports latency, such as a linear-phase EQ or a "
                                  "lookahead limiter. Turn it off only to rule it out while troubleshooting.")));
    layout->addWidget(makeGroup(tr("Plugin delay compensation"), column));

    auto* headroom = new QComboBox;
    headroom->setObjectName(QStringLiteral("Headroom"));
    headroom->setCursor(Qt::PointingHandCursor);
    headroom->addItem(tr("6 ms  (lowest latency)"), 6);
    headroom->addItem(tr("12 ms  (recommended)"), 12);
    headroom->addItem(tr("24 ms  (heaviest plugins)"), 24);
    // findData matches the milliseconds kept as item data: the default 12 is at index 1. A number
    // not in the list gives -1 and leaves the selection alone.
    const int stored = headroom->findData(store->value(QStringLiteral("audio/bridgeRunwayMs"), 12).toInt());
    if (stored >= 0)
        headroom->setCurrentIndex(stored);
    // Connected only after the stored entry is selected, so filling the box neither calls the
    // engine nor writes the setting.
    connect(headroom, &QComboBox::currentIndexChanged, headroom, [headroom] {
        const int ms = headroom->currentData().toInt();
        engine::setBridgeRunwayMs(ms);
        app::openNativeSettings()->setValue(QStringLiteral("audio/bridgeRunwayMs"), ms);
    });

    QFormLayout* form = makeFormLayout();
    addFormRow(form, tr("Headroom"), headroom);
    layout->addWidget(makeGroup(
        tr("Bridged plugins"),
        makeFormWithHints(form, {makeHint(tr("For VST2 plugins, which run in a separate process: how long that process "
                                             "gets to render each buffer. Played live, they sound this much later; "
                                             "sequenced notes stay on the grid. Reload a plugin to apply."))})));
    layout->addStretch(1);
    return page;
}
