#pragma once
/*
 * mvde::DynEqPlugin: the in-house plug-in object of the eight-band dynamic
 * equaliser, the one class of the MorvellanDynamicEq library. It wraps one
 * DynEqEngine and stores its settings as an "MVDE" state blob of 728 bytes.
 */

#include "mvp/MvpInterface.h"
#include "mvp/dynamiceq/DynEqEngine.h"
#include "mvp/dynamiceq/SpectrumAnalyser.h"

#include <cstdint>

namespace mvde {

class DynEqEditor;

inline constexpr const char* kClassId = "morvellan.dynamiceq";
inline constexpr const char* kDisplayName = "Morvellan Dynamic EQ";
inline constexpr const char* kVendor = "Morvellan";
inline constexpr std::uint32_t kStateTag = morvellan::mvp::fourCharTag("MVDE");
inline constexpr std::int32_t kStateBytes = 16 + 8 * kParamCount; // 728

/** Fills the library's one descriptor (zeroed first). */
void fillDescriptor(morvellan::mvp::MvpDescriptor* out);

class DynEqPlugin final : public morvellan::mvp::IMorvellanPlugin {
public:
    explicit DynEqPlugin(morvellan::mvp::IMorvellanHost* host);

    void getDescriptor(morvellan::mvp::MvpDescriptor* out) override;
    bool getParameterInfo(std::int32_t index, morvellan::mvp::ParameterInfo* out) override;
    void prepare(double sampleRate, std::int32_t maxBlock) override;
    void reset() override;
    void process(float** in, float** out, std::int32_t frames) override;
    void setParameter(std::int32_t id, float value) override;
    float getParameter(std::int32_t id) override;
    std::int32_t getState(std::uint8_t* buffer, std::int32_t capacity) override;
    bool setState(const std::uint8_t* data, std::int32_t size) override;
    QWidget* createEditor(QWidget* parent) override;
    void editorClosed() override;
    void destroy() override;
    std::int32_t latency() override { return 0; }

    /** An edit made in the plug-in's own editor: sets the parameter and tells
        the host which one was touched. [[ gui_thread ]] */
    void setParameterFromEditor(std::int32_t index, float value);

    /** The editor is being destroyed; forget it when it is the cached one. [[ gui_thread ]] */
    void editorDestroyed(DynEqEditor* editor);

    DynEqEngine& engine() { return engine_; }
    SpectrumAnalyser& analyser() { return analyser_; }
    DynEqEditor* editor() const { return editor_; }
    morvellan::mvp::IMorvellanHost* host() const { return host_; }
    std::int32_t presetIndex = 0; // the factory preset applied last (a hint, not state)

private:
    ~DynEqPlugin() = default;

    morvellan::mvp::IMorvellanHost* host_;
    DynEqEditor* editor_ = nullptr;
    DynEqEngine engine_;
    SpectrumAnalyser analyser_;
    bool prepared_ = false;
};

} // namespace mvde
