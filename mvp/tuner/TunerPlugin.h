#pragma once
/*
 * mvtu::TunerPlugin: the in-house plug-in object of the tuner, the one class
 * of the MorvellanTuner library. It passes the track through (or mutes it),
 * detects the pitch of what it hears and shows it in its editor.
 *
 * Threads: process on the audio thread; everything else on the GUI thread.
 * The parameters and the published frequency are relaxed atomics.
 */

#include "mvp/MvpInterface.h"
#include "mvp/tuner/PitchDetector.h"

#include <cstdint>

class QWidget;

namespace mvtu {

class TunerEditor;

inline constexpr const char* kClassId = "morvellan.tuner";
inline constexpr const char* kDisplayName = "Morvellan Tuner";
inline constexpr const char* kVendor = "Morvellan";
inline constexpr std::uint32_t kStateTag = morvellan::mvp::fourCharTag("MVTU");
inline constexpr std::int32_t kStateBytes = 56;

/** Fills the library's one descriptor (zeroed first). */
void fillDescriptor(morvellan::mvp::MvpDescriptor* out);

class TunerPlugin final : public morvellan::mvp::IMorvellanPlugin {
public:
    explicit TunerPlugin(morvellan::mvp::IMorvellanHost* host);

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

    /** setParameter, then tells the host the stored value. [[ gui_thread ]] */
    void setParameterFromEditor(std::int32_t index, float value);
    /** The editor's destructor: forget it when it is ours. */
    void editorDestroyed(TunerEditor* editor);

    float publishedFrequency() const { return engine_.published(); }
    TunerEngine& engine() { return engine_; }
    TunerEditor* editor() const { return editor_; }
    bool prepared() const { return prepared_; }

private:
    morvellan::mvp::IMorvellanHost* host_;
    TunerEditor* editor_ = nullptr;
    TunerEngine engine_;
    bool prepared_ = false;
};

} // namespace mvtu
