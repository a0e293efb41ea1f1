/*
 * Fills the plain C structs that describe a library and its parameters, clearing each one before
 * its fields are set.
 */
#include "mvp/kit/PluginKit.h"

#include <cstdio>
#include <cstring>

namespace mvpkit {

void fillDescriptor(morvellan::mvp::MvpDescriptor& out, const char* id, const char* name, const char* vendor,
                    std::int32_t kind, std::int32_t paramCount)
{
    // Zeroing first gives a fixed 0 to whatever is not set below and to the bytes after each text.
    std::memset(&out, 0, sizeof out);
    // The text is an argument, not the format, so a percent sign in a name is copied as it stands.
    std::snprintf(out.id, sizeof out.id, "%s", id);
    std::snprintf(out.name, sizeof out.name, "%s", name);
    std::snprintf(out.vendor, sizeof out.vendor, "%s", vendor);
    out.kind = kind;
    out.fixedValue = 100;
    out.paramCount = paramCount;
}

void fillParameterInfo(morvellan::mvp::ParameterInfo& out, std::int32_t id, const char* name, const char* unit,
                       float min, float max, float defaultValue, bool stepped)
{
    std::memset(&out, 0, sizeof out);
    out.id = id;
    std::snprintf(out.name, sizeof out.name, "%s", name);
    std::snprintf(out.unit, sizeof out.unit, "%s", unit);
    out.min = min;
    out.max = max;
    out.defaultValue = defaultValue;
    out.stepped = stepped ? 1 : 0;
}

} // namespace mvpkit
