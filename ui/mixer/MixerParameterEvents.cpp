/*
 * Passes mixer parameter changes to one replaceable pair of callbacks, kept in a static that is
 * created on first use. An event goes out only when both callbacks are set and the subscription
 * check answers true at that moment.
 */
#include "ui/mixer/MixerParameterEvents.h"

namespace mixerevents {

namespace {

struct Sink {
    std::function<void(const QVariantMap&)> send;
    std::function<bool()> subscribed;
};

Sink& sink()
{
    static Sink s;
    return s;
}

} // namespace

void setParameterSink(std::function<void(const QVariantMap&)> send, std::function<bool()> subscribed)
{
    sink().send = std::move(send);
    sink().subscribed = std::move(subscribed);
}

void notifyParameter(int channel, const QString& parameter, float value)
{
    const Sink& s = sink();
    // Tested before the map is built, so an unheard event costs little.
    if (!s.send || !s.subscribed || !s.subscribed())
        return;
    s.send(QVariantMap { { QStringLiteral("target"), QStringLiteral("mixer") },
                         { QStringLiteral("channel"), channel },
                         { QStringLiteral("parameter"), parameter },
                         { QStringLiteral("value"), value } });
}

} // namespace mixerevents
