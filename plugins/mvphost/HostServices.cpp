/*
 * Lets in-house plug-ins reach host functions through properties of the application object, where
 * each address is stored as an integer. publishHostServices stores the addresses and the theme
 * source, publishes the colours once and installs a filter that publishes them again on a palette
 * change. The service functions decode audio into a buffer the plug-in gives back, work out a
 * musical position, unpack the project key and report offline rendering. They return 1 or 0 and
 * write their results through pointers.
 */
#include "plugins/mvphost/HostServices.h"

#include "engine/MvpEngineHooks.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/transport/TransportState.h"
#include "interchange/media/DecodeInterleaved.h"

#include <QApplication>
#include <QEvent>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace mvphost {

namespace {

// Mask, root and serial share one atomic word, so a reader on another thread never sees parts of
// two different keys.
std::atomic<std::uint32_t> gProjectKey { 0 };
ThemeSource gThemeSource = nullptr;

QVariant functionAddress(auto* fn)
{
    // The integer carries no type, so whoever reads the property must cast it back to exactly the
    // published signature.
    return QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(fn));
}

} // namespace

void publishAnimateInterface(bool animate)
{
    if (qApp)
        qApp->setProperty("mvpAnimateInterface", animate);
    for (Qt::UIEffect effect : { Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo,
                                 Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox })
        QApplication::setEffectEnabled(effect, animate);
}

void publishHostServices(QCoreApplication* app, ThemeSource theme)
{
    if (!app)
        return;
    // Must be set before publishTheme below, which returns early without a source.
    gThemeSource = theme;
    // The casts tie each function to its published type: a changed signature stops compiling
    // instead of reaching plug-ins unnoticed.
    app->setProperty("mvpHostDecodeAudio", functionAddress(static_cast<DecodeAudioFn>(&hostDecodeAudio)));
    app->setProperty("mvpHostFreeAudio", functionAddress(static_cast<FreeAudioFn>(&hostFreeAudio)));
    app->setProperty("mvpHostMusicalPosition", functionAddress(static_cast<MusicalPositionFn>(&hostMusicalPosition)));
    app->setProperty("mvpHostProjectKey", functionAddress(static_cast<ProjectKeyFn>(&hostProjectKey)));
    app->setProperty("mvpHostOfflineRender", functionAddress(static_cast<OfflineRenderFn>(&hostOfflineRender)));
    publishTheme();
    app->installEventFilter(new ThemePublisher(app));
}

void publishTheme()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (!gThemeSource)
        return;
    app->setProperty("mvpHostTheme", gThemeSource());
}

ThemePublisher::ThemePublisher(QObject* parent)
    : QObject(parent)
{
}

bool ThemePublisher::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees the events of other objects too, so the watched test limits
    // this to the application's own event. The event is passed on, not consumed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        publishTheme();
    return QObject::eventFilter(watched, event);
}

std::atomic<std::uint32_t>& publishedProjectKey()
{
    return gProjectKey;
}

std::int32_t scaleMask(std::int32_t scale)
{
    // Each mask must stay below 4096 to fit bits 0..11 of the published key.
    static constexpr std::int32_t kMasks[13] = { 0, 2741, 1453, 2477, 2733, 1709, 1451, 2773, 1717, 1387, 661, 1193, 1257 };
    return scale >= 0 && scale <= 12 ? kMasks[scale] : 0;
}

std::int32_t handBackDecodeError(const QString& text, char* buffer, std::int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // Cut at the byte count, even inside a multi-byte character.
    const QByteArray utf8 = text.toUtf8();
    // One byte is reserved for the terminator: "abcdef" with a capacity of 4 arrives as "abc".
    const std::size_t n = std::min<std::size_t>(std::size_t(utf8.size()), std::size_t(capacity - 1));
    std::memcpy(buffer, utf8.constData(), n);
    buffer[n] = 0;
    return 0;
}

std::int32_t hostDecodeAudio(const char* pathUtf8, float** samples, std::int64_t* frames, std::int32_t* channels,
                             double* sampleRate, char* errorBuffer, std::int32_t errorCapacity)
{
    // Only the error buffer may be null.
    if (!pathUtf8 || !samples || !frames || !channels || !sampleRate) {
        return handBackDecodeError(QStringLiteral("bad arguments"), errorBuffer, errorCapacity);
    }
    *samples = nullptr;
    *frames = 0;
    *channels = 0;
    *sampleRate = 0.0;
    // No exception may cross into the plug-in. The buffer is allocated last and nothing after it
    // throws, so a failure leaves the outputs at zero and leaks nothing.
    try {
        std::vector<float> decoded;
        std::int32_t fileChannels = 0;
        double rate = 0.0;
        QString error;
        if (!media::decodeInterleaved(QString::fromUtf8(pathUtf8), decoded, fileChannels, rate, error)
            || decoded.empty()) {
            return handBackDecodeError(error.isEmpty() ? QStringLiteral("the file could not be decoded") : error,
                                       errorBuffer, errorCapacity);
        }
        fileChannels = std::max(fileChannels, 1);
        // An incomplete last frame is dropped: 10 samples in 4 channels make 2 frames.
        const std::int64_t count = std::int64_t(decoded.size()) / fileChannels;
        if (count == 0) {
            return handBackDecodeError(QStringLiteral("the file contains no audio"), errorBuffer, errorCapacity);
        }
        // Beyond stereo the first two channels are kept and the others left out, without mixing
        // them in.
        const std::int32_t kept = fileChannels <= 2 ? fileChannels : 2;
        // Allocated with new[] to match the delete[] in hostFreeAudio, which is how the plug-in
        // must release it.
        float* out = new float[std::size_t(count) * std::size_t(kept)];
        for (std::int64_t f = 0; f < count; ++f)
            for (std::int32_t c = 0; c < kept; ++c)
                out[f * kept + c] = decoded[std::size_t(f * fileChannels + c)];
        *samples = out;
        *frames = count;
        *channels = kept;
        *sampleRate = rate;
        return 1;
    } catch (...) {
        return handBackDecodeError(QStringLiteral("the file is too large to load"), errorBuffer, errorCapacity);
    }
}

void hostFreeAudio(void* samples)
{
    delete[] static_cast<float*>(samples);
}

std::int32_t hostMusicalPosition(double positionFrames, double sampleRate, double tempoBpm,
                                 morvellan::mvp::MvpMusicalPosition* out)
{
    if (!out)
        return 0;
    const engine::BlockMusicalPosition block = engine::blockMusicalPosition();
    // Exactly the current block's position gets the engine's own values. Any other is computed
    // below as if tempo and time signature were constant from frame 0.
    if (positionFrames == block.samplePosition) {
        out->beats = block.beats;
        out->barStart = block.barStartBeats;
        out->numerator = block.numerator;
        out->denominator = block.denominator;
        return 1;
    }
    const double tempo = tempoBpm > 0.0 ? tempoBpm : 120.0;
    // 96000 frames at 48000 Hz last 2 s, which is 4 beats at 120 BPM.
    const double beats = sampleRate > 0.0 ? positionFrames / sampleRate * tempo / 60.0 : 0.0;
    std::int32_t numerator = 4, denominator = 4;
    engine::projectTimeSignature(numerator, denominator);
    if (numerator <= 0)
        numerator = 4;
    if (denominator <= 0)
        denominator = 4;
    // Measured in quarter notes: 6/8 gives 6 * 4 / 8 = 3.
    const double barLength = numerator * 4.0 / denominator;
    out->beats = beats;
    // The small addition puts a position that rounding left just under a bar line into the new
    // bar: 3.9999999999 beats in 4/4 gives a bar start of 4, not 0.
    out->barStart = std::floor(beats / barLength + 0.000000001) * barLength;
    out->numerator = numerator;
    out->denominator = denominator;
    return 1;
}

std::int32_t hostProjectKey(morvellan::mvp::MvpProjectKey* out)
{
    // Loaded once so that all fields come from the same key: 0x00035AB5 holds mask 0xAB5, root 5
    // and serial 3.
    const std::uint32_t word = gProjectKey.load(std::memory_order_acquire);
    const std::int32_t mask = std::int32_t(word & 0xFFFu);
    if (out) {
        out->scaleMask = mask;
        out->root = std::int32_t((word >> 12) & 0xFu);
        out->serial = std::int32_t(word >> 16);
    }
    // A mask of 0 means no key is given, yet `out` has still been filled, serial included.
    return mask != 0 ? 1 : 0;
}

std::int32_t hostOfflineRender()
{
    return engine::transportState().offlineRendering.load() ? 1 : 0;
}

} // namespace mvphost
