#pragma once
// The mixer's parameter-changed events for extensions: the extension layer
// installs a sink (and says whether any extension listens); until then the
// events go nowhere. [[ gui_thread ]]

#include <QString>
#include <QVariantMap>

#include <functional>

namespace mixerevents {

/** Installs the sink and the check whether the parameter-changed event has a listener. */
void setParameterSink(std::function<void(const QVariantMap&)> sink, std::function<bool()> subscribed);

/** {"target": "mixer", "channel", "parameter", "value"} to the sink while someone listens. */
void notifyParameter(int channel, const QString& parameter, float value);

} // namespace mixerevents
