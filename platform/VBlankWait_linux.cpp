/*
 * Finds display outputs through libdrm and blocks a thread until the next vertical blank of one
 * CRTC. Everything goes through one table of function pointers, filled once, and a scan that opens
 * the first usable card; the output queries close that card again, while a VBlankWait keeps its
 * own open. choose() must succeed before wait(), as it turns a CRTC id into the index that the
 * wait request needs.
 */
#include "platform/VBlankWait.h"

#include "platform/DynamicLibrary.h"

#include <xf86drm.h>
#include <xf86drmMode.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// The few libdrm calls used here, looked up once; the library stays loaded.
struct DrmApi
{
    // decltype only reads the signatures from the libdrm headers, so no symbol has to be linked.
    decltype(&::drmWaitVBlank) waitVBlank = nullptr;
    decltype(&::drmModeGetResources) getResources = nullptr;
    decltype(&::drmModeFreeResources) freeResources = nullptr;
    decltype(&::drmModeGetConnector) getConnector = nullptr;
    decltype(&::drmModeFreeConnector) freeConnector = nullptr;
    decltype(&::drmModeGetEncoder) getEncoder = nullptr;
    decltype(&::drmModeFreeEncoder) freeEncoder = nullptr;
    decltype(&::drmModeGetConnectorTypeName) connectorTypeName = nullptr;

    bool complete() const
    {
        // connectorTypeName is left out because outputsOf() can do without it, using "Unknown" as
        // the type.
        return waitVBlank && getResources && freeResources && getConnector && freeConnector && getEncoder
            && freeEncoder;
    }
};

const DrmApi* drmApi()
{
    // A static initialiser runs once even with several threads calling, and a failed load is
    // remembered as null, so it is not tried again.
    static const DrmApi* api = [] () -> const DrmApi* {
        static DynamicLibrary library;
        if (!library.open("libdrm.so.2"))
            return nullptr;
        static DrmApi a;
        a.waitVBlank = reinterpret_cast<decltype(a.waitVBlank)>(library.symbol("drmWaitVBlank"));
        a.getResources = reinterpret_cast<decltype(a.getResources)>(library.symbol("drmModeGetResources"));
        a.freeResources = reinterpret_cast<decltype(a.freeResources)>(library.symbol("drmModeFreeResources"));
        a.getConnector = reinterpret_cast<decltype(a.getConnector)>(library.symbol("drmModeGetConnector"));
        a.freeConnector = reinterpret_cast<decltype(a.freeConnector)>(library.symbol("drmModeFreeConnector"));
        a.getEncoder = reinterpret_cast<decltype(a.getEncoder)>(library.symbol("drmModeGetEncoder"));
        a.freeEncoder = reinterpret_cast<decltype(a.freeEncoder)>(library.symbol("drmModeFreeEncoder"));
        a.connectorTypeName
            = reinterpret_cast<decltype(a.connectorTypeName)>(library.symbol("drmModeGetConnectorTypeName"));
        return a.complete() ? &a : nullptr;
    }();
    return api;
}

// The first card that offers mode setting with at least one CRTC, or -1.
int openCard(const DrmApi& api)
{
    for (int i = 0; i < 16; ++i) {
        const std::string path = "/dev/dri/card" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        drmModeRes* res = api.getResources(fd);
        const bool usable = res && res->count_crtcs > 0;
        if (res)
            api.freeResources(res);
        // The caller now owns the descriptor and must close it.
        if (usable)
            return fd;
        ::close(fd);
    }
    return -1;
}

std::vector<DrmOutput> outputsOf(const DrmApi& api, int fd)
{
    std::vector<DrmOutput> outputs;
    drmModeRes* res = api.getResources(fd);
    if (!res)
        return outputs;
    for (int i = 0; i < res->count_connectors; ++i) {
        drmModeConnector* connector = api.getConnector(fd, res->connectors[i]);
        if (!connector)
            continue;
        // An encoder id of 0 means no encoder drives the connector, so there is no CRTC to look
        // up.
        if (connector->connection == DRM_MODE_CONNECTED && connector->encoder_id) {
            if (drmModeEncoder* encoder = api.getEncoder(fd, connector->encoder_id)) {
                const char* type = api.connectorTypeName ? api.connectorTypeName(connector->connector_type) : nullptr;
                DrmOutput out;
                // Type "HDMI-A" with type id 1 gives "HDMI-A-1".
                out.connector = std::string(type ? type : "Unknown") + "-" + std::to_string(connector->connector_type_id);
                out.crtcId = encoder->crtc_id;
                if (out.crtcId)
                    outputs.push_back(out);
                api.freeEncoder(encoder);
            }
        }
        api.freeConnector(connector);
    }
    api.freeResources(res);
    return outputs;
}

std::string withoutTypeSuffix(const std::string& name)
{
    std::string out = name;
    // Erasing two characters keeps the second hyphen: "HDMI-A-1" becomes "HDMI-1", while "DP-2"
    // has no suffix and stays as it is.
    for (const char* suffix : { "-A-", "-D-", "-I-" }) {
        const auto at = out.find(suffix);
        if (at != std::string::npos)
            out.erase(at, 2);
    }
    return out;
}

} // namespace

bool vblankWaitAvailable()
{
    static const bool available = [] {
        const DrmApi* api = drmApi();
        if (!api)
            return false;
        const int fd = openCard(*api);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }();
    return available;
}

std::vector<DrmOutput> drmOutputs()
{
    const DrmApi* api = drmApi();
    if (!api)
        return {};
    const int fd = openCard(*api);
    if (fd < 0)
        return {};
    std::vector<DrmOutput> outputs = outputsOf(*api, fd);
    ::close(fd);
    return outputs;
}

std::uint32_t crtcForScreenName(const std::string& screenName)
{
    const std::vector<DrmOutput> outputs = drmOutputs();
    // Exact names get a full pass first: "DVI-D-1" and "DVI-I-1" both shorten to "DVI-1", so a
    // single loose pass could return the wrong one.
    for (const DrmOutput& out : outputs)
        if (out.connector == screenName)
            return out.crtcId;
    for (const DrmOutput& out : outputs)
        if (withoutTypeSuffix(out.connector) == withoutTypeSuffix(screenName))
            return out.crtcId;
    return 0;
}

VBlankWait::~VBlankWait()
{
    release();
}

bool VBlankWait::choose(std::uint32_t crtcId)
{
    // Drops the earlier choice first, so after a failure wait() returns false instead of using the
    // old CRTC.
    release();
    const DrmApi* api = drmApi();
    if (!api)
        return false;
    m_fd = openCard(*api);
    if (m_fd < 0)
        return false;
    drmModeRes* res = api->getResources(m_fd);
    if (!res) {
        release();
        return false;
    }
    // Turns an id into its position in the card's list: with ids 51, 68 and 85, 68 gives 1. An id
    // of 0 or an unknown one gives -1, which leads to the next fallback.
    const auto indexOf = [res](std::uint32_t id) {
        for (int i = 0; i < res->count_crtcs; ++i)
            if (id && res->crtcs[i] == id)
                return i;
        return -1;
    };
    // The wanted CRTC, else the first connected output's, else the first CRTC.
    m_crtcIndex = indexOf(crtcId);
    if (m_crtcIndex < 0) {
        const std::vector<DrmOutput> outputs = outputsOf(*api, m_fd);
        if (!outputs.empty())
            m_crtcIndex = indexOf(outputs.front().crtcId);
    }
    if (m_crtcIndex < 0 && res->count_crtcs > 0)
        m_crtcIndex = 0;
    // Freed only here because indexOf reads res.
    api->freeResources(res);
    if (m_crtcIndex < 0) {
        release();
        return false;
    }
    return true;
}

bool VBlankWait::wait()
{
    const DrmApi* api = drmApi();
    if (!api || m_fd < 0 || m_crtcIndex < 0)
        return false;
    drmVBlank request {};
    unsigned type = DRM_VBLANK_RELATIVE;
    // Index 0 needs no flag, 1 has a flag of its own, and higher ones go into a shifted bit field:
    // index 2 with a shift of 1 sets the value 4.
    if (m_crtcIndex == 1)
        type |= DRM_VBLANK_SECONDARY;
    else if (m_crtcIndex > 1)
        type |= (unsigned(m_crtcIndex) << DRM_VBLANK_HIGH_CRTC_SHIFT) & DRM_VBLANK_HIGH_CRTC_MASK;
    request.request.type = drmVBlankSeqType(type);
    // Relative to the current count, so 1 means the next blank.
    request.request.sequence = 1;
    return api->waitVBlank(m_fd, &request) == 0;
}

void VBlankWait::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting both lets release() run again, as the destructor does after an explicit call,
    // without closing a descriptor number reused elsewhere.
    m_fd = -1;
    m_crtcIndex = -1;
}

} // namespace platform
