/*
 * Adapts the tuner engine to the host's plug-in interface. Values from the host, a saved state or
 * the editor all pass through setParameter, which cleans them before the engine stores them, so
 * the audio code reads finite, in-range numbers. prepare must come before process for pitch
 * detection to run, and destroy ends the object's life.
 */
#include "mvp/tuner/TunerPlugin.h"

#include "mvp/MvpState.h"
#include "mvp/kit/PluginKit.h"
#include "mvp/tuner/TunerParameters.h"
#include "mvp/tuner/editor/TunerEditor.h"

#include <algorithm>
#include <cmath>

using namespace morvellan::mvp;

namespace mvtu {

const Instrument& instrumentFor(float value)
{
    // Non-finite input becomes 0 before the cast, since converting NaN to int is undefined.
    const float v = std::isfinite(value) ? std::round(value) : 0.f;
    return kInstruments[std::size_t(std::clamp(int(v), 0, int(kInstruments.size()) - 1))];
}

float sanitiseParameter(int index, float value)
{
    // The index is not checked here; callers must pass a valid one, as setParameter does.
    const ParamRow& row = kParamRows[std::size_t(index)];
    if (!std::isfinite(value))
        value = row.defaultValue;
    value = std::clamp(value, row.min, row.max);
    if (row.stepped)
        value = std::round(value); // half away from zero
    return value;
}

void fillDescriptor(MvpDescriptor* out)
{
    mvpkit::fillDescriptor(*out, kClassId, kDisplayName, kVendor, 0, kParamCount);
}

TunerPlugin::TunerPlugin(IMorvellanHost* host)
    : host_(host)
{
}

void TunerPlugin::getDescriptor(MvpDescriptor* out)
{
    if (out)
        fillDescriptor(out);
}

bool TunerPlugin::getParameterInfo(std::int32_t index, ParameterInfo* out)
{
    return mvpkit::parameterInfoFromRows(kParamRows, index, out);
}

void TunerPlugin::prepare(double sampleRate, std::int32_t)
{
    // An unchanged rate only clears the signal state and keeps the buffers. prepared_ is needed
    // because the engine's rate starts at 48000, so a first call with that rate would otherwise
    // skip configure.
    if (prepared_ && sampleRate == engine_.sampleRate) {
        engine_.reset();
        return;
    }
    engine_.configure(sampleRate);
    prepared_ = true;
}

void TunerPlugin::reset()
{
    engine_.reset();
}

void TunerPlugin::process(float** in, float** out, std::int32_t frames)
{
    if (!in || !out || !in[0] || !out[0])
        return;
    engine_.process(in[0], in[1] ? in[1] : in[0], out[0], out[1], frames);
}

void TunerPlugin::setParameter(std::int32_t index, float value)
{
    if (index < 0 || index >= kParamCount)
        return;
    engine_.setParameter(index, sanitiseParameter(index, value));
}

float TunerPlugin::getParameter(std::int32_t index)
{
    return engine_.parameter(index);
}

std::int32_t TunerPlugin::getState(std::uint8_t* buffer, std::int32_t capacity)
{
    return mvpkit::writeParameterState<kParamCount>(buffer, capacity, kStateTag,
                                                    [this](int i) { return engine_.parameter(i); });
}

bool TunerPlugin::setState(const std::uint8_t* data, std::int32_t size)
{
    StateHeader header;
    // The header is checked before anything changes, so a rejected state leaves the current values
    // alone.
    if (!readStateHeader(data, size, kStateTag, kStateVersion, header))
        return false;
    // Defaults go in first, so a parameter without a row in the data does not keep its earlier
    // value. Rows with an unknown id are ignored by setParameter.
    for (int i = 0; i < kParamCount; ++i)
        setParameter(i, kParamRows[std::size_t(i)].defaultValue);
    for (int i = 0; i < header.rowsToApply; ++i) {
        const StateRow row = readStateRow(data, i);
        setParameter(row.id, row.value);
    }
    if (editor_)
        editor_->requestRepaint();
    return true;
}

QWidget* TunerPlugin::createEditor(QWidget* parent)
{
    return mvpkit::createEditorOnce(editor_, this, parent);
}

void TunerPlugin::editorClosed()
{
    editor_ = nullptr;
}

void TunerPlugin::editorDestroyed(TunerEditor* editor)
{
    mvpkit::forgetEditor(editor_, editor);
}

void TunerPlugin::destroy()
{
    // The editor goes first, while the plug-in it refers to still exists. No member may be touched
    // after the final delete, and the object must have come from new.
    delete mvpkit::detachEditor(editor_, &TunerEditor::detach);
    engine_.detector.release();
    delete this;
}

void TunerPlugin::setParameterFromEditor(std::int32_t index, float value)
{
    setParameter(index, value);
    // Reports the stored value, not the requested one: a Reference of 500 reaches the host as 466.
    if (host_ && index >= 0 && index < kParamCount)
        host_->parameterTouched(index, engine_.parameter(index));
}

} // namespace mvtu
