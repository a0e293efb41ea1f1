#pragma once
// The FL Studio project writer, as far as the plug-in wrapper data needs it: the
// export target and the plug-in resolvers of the export options.

#include "model/PluginState.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace dawexport {

/** Export options; every resolver may be unset. */
struct Options {
    int flTarget = 21; // 12 "For FL Studio 12.5 and newer", 26 "For FL Studio 2026", else "For FL Studio 21 and newer"
    std::function<QString(const morvellan::PluginState&)> classIdFor;         // GUID text order
    std::function<std::uint32_t(const morvellan::PluginState&)> vst2IdFor;    // 0 when unknown
    std::function<QString(const morvellan::PluginState&)> pathFor;            // path to write
    std::function<QString(const morvellan::PluginState&)> vendorFor;
};

} // namespace dawexport

namespace flpexport {

class Exporter {
public:
    explicit Exporter(dawexport::Options options = {}) : m_options(std::move(options)) {}

    const dawexport::Options& options() const { return m_options; }

    /** The block of plug-in data FL Studio's plug-in wrapper loads a VST3, VST2
        or CLAP plug-in from; empty when FL Studio cannot carry the plug-in.
        generator: a channel instrument rather than an insert effect. */
    QByteArray wrapperPluginData(const morvellan::PluginState& plugin, bool generator) const;

private:
    dawexport::Options m_options;
};

} // namespace flpexport
