#pragma once
/*
 * mvew::ElsewherePlugin: plays the song as heard on one of eight playback
 * devices, walks through them bar by bar on the Tour and passes the audio
 * unchanged during offline renders.
 *
 * Threads: process and the two host services on the audio thread; everything
 * else on the GUI thread. The parameters are the simulator's relaxed atomics.
 */

#include "mvp/MvpInterface.h"
#include "mvp/elsewhere/DeviceSimulator.h"

#include <array>
#include <cstdint>

class QWidget;

namespace mvew {

class ElsewhereEditor;

inline constexpr const char* kClassId = "morvellan.devicecheck";
inline constexpr const char* kDisplayName = "Elsewhere";
inline constexpr const char* kVendor = "Morvellan";
inline constexpr std::uint32_t kStateTag = morvellan::mvp::fourCharTag("MVEW");
inline constexpr std::int32_t kStateBytes = 40;
inline constexpr std::array<int, 5> kBarsPerTourStep { 1, 1, 2, 4, 8 };

using OfflineRenderFn = std::int32_t (*)();
using MusicalPositionFn = std::int32_t (*)(double samplePosition, double sampleRate, double tempo,
                                           morvellan::mvp::MvpMusicalPosition* out);

void fillDescriptor(morvellan::mvp::MvpDescriptor* out);

class ElsewherePlugin final : public morvellan::mvp::IMorvellanPlugin {
public:
    explicit ElsewherePlugin(morvellan::mvp::IMorvellanHost* host);

    void getDescriptor(morvellan::mvp::MvpDescriptor* out) override;
    bool getParameterInfo(std::int32_t index, morvellan::mvp::ParameterInfo* out) override;
    void prepare(double sampleRate, std::int32_t maxBlock) override;
    void reset() override;
    void process(float** in, float** out, std::int32_t frames) override;
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    std::int32_t getState(std::uint8_t* buffer, std::int32_t capacity) override;
    bool setState(const std::uint8_t* data, std::int32_t size) override;
    QWidget* createEditor(QWidget* parent) override;
    void editorClosed() override;
    void destroy() override;

    void setParameterFromEditor(std::int32_t index, float value);
    void forgetEditor(ElsewhereEditor* editor);
    ElsewhereEditor* editor() const { return editor_; }

    DeviceSimulator& simulator() { return simulator_; }
    OfflineRenderFn offlineRenderService() const { return offlineRender_; }
    MusicalPositionFn musicalPositionService() const { return musicalPosition_; }

private:
    morvellan::mvp::IMorvellanHost* host_;
    OfflineRenderFn offlineRender_ = nullptr;
    MusicalPositionFn musicalPosition_ = nullptr;
    ElsewhereEditor* editor_ = nullptr;
    DeviceSimulator simulator_;
    bool prepared_ = false;
};

} // namespace mvew
