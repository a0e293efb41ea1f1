/*
 * Shows two cards about the sound output: one when the system moves to another device, one when no
 * device could be opened. Both build a heading, an explanation and a row of buttons from the same
 * helpers, and then present themselves through PromptCard. The owner's callbacks are stored in the
 * card and handed to accept() when a button is clicked.
 */
#include "ui/mainwindow/audio/AudioPrompts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace morvellan::ui {

namespace {

// Both cards carry this one object name, so a lookup or style rule by name matches either.
const QString kCardName = QStringLiteral("AudioDevicePrompt");

// Creating the layout with the card as parent installs it there, so call this once per card.
QVBoxLayout* cardLayout(QWidget* card, const QString& title, const QString& sub)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    auto* heading = new QLabel(title, card);
    QFont f = heading->font();
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* explanation = new QLabel(sub, card);
    explanation->setObjectName(QStringLiteral("Sub"));
    layout->addWidget(explanation);
    return layout;
}

QHBoxLayout* buttonRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    // The stretch comes before the buttons and pushes them to the right edge.
    row->addStretch();
    layout->addLayout(row);
    return row;
}

} // namespace

// An empty currentDevice selects a sentence that names no device, so no empty quotes appear.
AudioDevicePrompt::AudioDevicePrompt(QWidget* parent, const QString& newDevice, const QString& currentDevice,
                                     std::function<void()> onAccept)
    : PromptCard(parent, kCardName)
    , m_accept(std::move(onAccept))
{
    const QString sub = currentDevice.isEmpty()
        ? QStringLiteral("Morvellan is still playing through its own device.")
        : QStringLiteral("Morvellan is still playing through \u201C%1\u201D.").arg(currentDevice);
    QVBoxLayout* layout = cardLayout(this, QStringLiteral("The system switched sound output to \u201C%1\u201D").arg(newDevice), sub);
    QHBoxLayout* row = buttonRow(layout);
    QPushButton* stay = addButton(row, QStringLiteral("Stay"), false);
    QPushButton* change = addButton(row, QStringLiteral("Switch to %1").arg(newDevice), true);
    // Staying only dismisses the card; m_accept is not passed on.
    connect(stay, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(change, &QPushButton::clicked, this, [this] { accept(m_accept); });
    // Presented once the contents are complete, and only then does the 20-second timeout start.
    present();
    startTimeout(20000);
}

AudioDevicePrompt::~AudioDevicePrompt() = default;

// Unlike the device prompt, it starts no timeout here, as the failure lasts until a device opens.
AudioFailureBanner::AudioFailureBanner(QWidget* parent, const QString& message,
                                       std::function<void()> onAudioSettings, std::function<void()> onTryAgain)
    : PromptCard(parent, kCardName)
    , m_settings(std::move(onAudioSettings))
    , m_retry(std::move(onTryAgain))
{
    // A full stop is added after the message, so pass it without one: "Device busy" becomes
    // "Device busy. Playback and recording will not work until a device opens."
    const QString sub = message.isEmpty()
        ? QStringLiteral("No audio device could be opened, so playback and recording will not work.")
        : QStringLiteral("%1. Playback and recording will not work until a device opens.").arg(message);
    QVBoxLayout* layout = cardLayout(this, QStringLiteral("Morvellan has no audio output"), sub);
    QHBoxLayout* row = buttonRow(layout);
    QPushButton* retry = addButton(row, QStringLiteral("Try Again"), false);
    QPushButton* settings = addButton(row, QStringLiteral("Audio Settings"), true);
    // Both buttons go through accept() and differ only in the callback they hand over.
    connect(retry, &QPushButton::clicked, this, [this] { accept(m_retry); });
    connect(settings, &QPushButton::clicked, this, [this] { accept(m_settings); });
    present();
}

AudioFailureBanner::~AudioFailureBanner() = default;

} // namespace morvellan::ui
