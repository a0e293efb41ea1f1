#pragma once

// The audio cards of the main window: the system switched its sound output,
// and no audio device could be opened. Both are prompt cards.

#include "ui/theme/Prompts.h"

namespace morvellan::ui {

/** "The system switched sound output to “%1”": switch too? Dismissed after 20 s. */
class AudioDevicePrompt : public PromptCard
{
public:
    AudioDevicePrompt(QWidget* parent, const QString& newDevice, const QString& currentDevice,
                      std::function<void()> onAccept);
    ~AudioDevicePrompt() override;

private:
    std::function<void()> m_accept;
};

/** "Morvellan has no audio output": Try Again or Audio Settings; no time-out. */
class AudioFailureBanner : public PromptCard
{
public:
    AudioFailureBanner(QWidget* parent, const QString& message, std::function<void()> onAudioSettings,
                       std::function<void()> onTryAgain);
    ~AudioFailureBanner() override;

private:
    std::function<void()> m_settings;
    std::function<void()> m_retry;
};

} // namespace morvellan::ui
