#pragma once
/*
 * Host services offered to in-house plug-ins besides IMorvellanHost: plain
 * functions whose addresses are stored as application properties
 * (mvpHostDecodeAudio, mvpHostFreeAudio, mvpHostMusicalPosition,
 * mvpHostProjectKey, mvpHostOfflineRender), the theme colour map mvpHostTheme
 * and the mvpAnimateInterface switch. The functions may be called from any
 * thread and live as long as the program.
 */

#include "mvp/MvpInterface.h"

#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <cstdint>

class QCoreApplication;

namespace mvphost {

/** Sets the application property `mvpAnimateInterface` and switches Qt's
    animated UI effects with it. [[ gui_thread ]] */
void publishAnimateInterface(bool animate);
inline void setAnimateInterface(bool on) { publishAnimateInterface(on); }

/** The theme's colours as a map from role name to "#rrggbb"; given by the
    window layer, which owns the palette. */
using ThemeSource = QVariantMap (*)();

/** Publishes the host services of in-house plug-ins as properties of the
    application object and installs the ThemePublisher, which republishes the
    map of `theme` (when given) on every palette change. [[ gui_thread ]] */
void publishHostServices(QCoreApplication* app, ThemeSource theme = nullptr);
inline void publishServices(QCoreApplication* app, ThemeSource theme = nullptr) { publishHostServices(app, theme); }

/** Republishes the theme source's map through the property `mvpHostTheme`. [[ gui_thread ]] */
void publishTheme();

/** Application-wide event filter that republishes the theme when the
    application palette changes. */
class ThemePublisher : public QObject
{
    Q_OBJECT
public:
    explicit ThemePublisher(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/** The published project key: scale mask in bits 0..11, root in bits 12..15,
    serial in bits 16..31; written when a project's key is applied. [[ any_thread ]] */
std::atomic<std::uint32_t>& publishedProjectKey();

/** The 12-bit mask of the key editor's scale number (0 for none or unknown). */
std::int32_t scaleMask(std::int32_t scale);

// The service functions, as published.
using DecodeAudioFn = std::int32_t (*)(const char* pathUtf8, float** samples, std::int64_t* frames,
                                       std::int32_t* channels, double* sampleRate, char* errorBuffer,
                                       std::int32_t errorCapacity);
using FreeAudioFn = void (*)(void* samples);
using MusicalPositionFn = std::int32_t (*)(double positionFrames, double sampleRate, double tempoBpm,
                                           morvellan::mvp::MvpMusicalPosition* out);
using ProjectKeyFn = std::int32_t (*)(morvellan::mvp::MvpProjectKey* out);
using OfflineRenderFn = std::int32_t (*)();

/** The decoding service's error hand-back: writes `text` as UTF-8 into the
    plug-in's buffer, at most capacity - 1 bytes and a terminating zero; no
    buffer or a capacity of 0 or less writes nothing. Always 0. [[ any_thread ]] */
std::int32_t handBackDecodeError(const QString& text, char* buffer, std::int32_t capacity);

std::int32_t hostDecodeAudio(const char* pathUtf8, float** samples, std::int64_t* frames, std::int32_t* channels,
                             double* sampleRate, char* errorBuffer, std::int32_t errorCapacity);
void hostFreeAudio(void* samples);
std::int32_t hostMusicalPosition(double positionFrames, double sampleRate, double tempoBpm,
                                 morvellan::mvp::MvpMusicalPosition* out);
std::int32_t hostProjectKey(morvellan::mvp::MvpProjectKey* out);
std::int32_t hostOfflineRender();

} // namespace mvphost
