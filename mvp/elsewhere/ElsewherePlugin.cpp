/*
 * Connects the host's plugin interface to a DeviceSimulator, which holds the parameters and does
 * the sound processing. For each block, process reads the transport, turns the bar position into a
 * device for the Tour and hands that to the simulator with the audio. Parameter changes from host,
 * editor and saved state all go through the simulator's setParameter. The editor pointer is kept
 * so that a restored state can repaint it and destroy can detach it.
 */
#include "mvp/elsewhere/ElsewherePlugin.h"

#include "mvp/MvpState.h"
#include "mvp/elsewhere/editor/ElsewhereEditor.h"
#include "mvp/kit/PluginKit.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace morvellan::mvp;

namespace mvew {

namespace {

// The host publishes a function's address as a number in an application property. A missing
// application, property or usable number gives null, so process tests each service before calling
// it.
template <typename Fn>
Fn readService(const char* name)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QVariant v = app->property(name);
    if (!v.isValid())
        return nullptr;
    bool ok = false;
    const qulonglong address = v.toULongLong(&ok);
    if (!ok || address == 0)
        return nullptr;
    return reinterpret_cast<Fn>(static_cast<std::uintptr_t>(address));
}

} // namespace

void fillDescriptor(MvpDescriptor* out)
{
    mvpkit::fillDescriptor(*out, kClassId, kDisplayName, kVendor, 0, kParamCount);
}

ElsewherePlugin::ElsewherePlugin(IMorvellanHost* host)
    : host_(host)
    , offlineRender_(readService<OfflineRenderFn>("mvpHostOfflineRender"))
    , musicalPosition_(readService<MusicalPositionFn>("mvpHostMusicalPosition"))
{
}

void ElsewherePlugin::getDescriptor(MvpDescriptor* out)
{
    if (out)
        fillDescriptor(out);
}

bool ElsewherePlugin::getParameterInfo(std::int32_t index, ParameterInfo* out)
{
    return mvpkit::parameterInfoFromRows(kParamRows, index, out);
}

void ElsewherePlugin::prepare(double sampleRate, std::int32_t)
{
    // prepared_ forces the first call through setSampleRate even when the rate equals the
    // simulator's initial 48000.
    if (prepared_ && sampleRate == simulator_.sampleRate) {
        simulator_.reset();
        return;
    }
    simulator_.setSampleRate(sampleRate);
    prepared_ = true;
}

void ElsewherePlugin::reset()
{
    simulator_.reset();
}

void ElsewherePlugin::process(float** in, float** out, std::int32_t frames)
{
    if (!in || !out || !in[0] || !out[0])
        return;
    const bool passThrough = offlineRender_ && offlineRender_() != 0;
    const int tour = std::clamp(int(std::lround(simulator_.parameter(ParamTour))), 0, 4);
    int deviceOverride = -1;
    if (host_) {
        MvpTransport t {};
        host_->getTransport(&t);
        if (tour > 0 && t.playing != 0 && t.tempo > 0.0) {
            double bars;
            MvpMusicalPosition mp {};
            // With a known meter, barStart is divided by the quarter notes per bar, and 0.5 keeps
            // a value just under a whole bar from being floored one too low. In 3/4, barStart 12
            // gives 4.5, so bar 4. The fallback assumes four beats per bar.
            if (musicalPosition_ && musicalPosition_(t.position, t.sampleRate, t.tempo, &mp) != 0 && mp.numerator > 0
                && mp.denominator > 0)
                bars = mp.barStart / (mp.numerator * 4.0 / mp.denominator) + 0.5;
            else
                bars = t.position / std::max(t.sampleRate, 1.0) * t.tempo / 60.0 * 0.25;
            // Clamping to 0 keeps positions before the start from giving a negative device. Bar 5
            // at Tour 2 is step 5 / 2 = 2, so a chosen device 7 wraps to 1.
            const long long step = (long long)std::max(std::floor(bars), 0.0) / kBarsPerTourStep[std::size_t(tour)];
            const int device = std::clamp(int(std::lround(simulator_.parameter(ParamDevice))), 0, kDeviceCount - 1);
            deviceOverride = int((step + device) % kDeviceCount);
        }
    }
    simulator_.deviceOverride = deviceOverride;
    simulator_.process(in[0], in[1] ? in[1] : in[0], out[0], out[1], frames, passThrough);
}

void ElsewherePlugin::setParameter(std::int32_t index, float value)
{
    simulator_.setParameter(index, value);
}

float ElsewherePlugin::getParameter(std::int32_t index)
{
    return simulator_.parameter(index);
}

std::int32_t ElsewherePlugin::getState(std::uint8_t* buffer, std::int32_t capacity)
{
    return mvpkit::writeParameterState<kParamCount>(buffer, capacity, kStateTag,
                                                    [this](int i) { return simulator_.parameter(i); });
}

bool ElsewherePlugin::setState(const std::uint8_t* data, std::int32_t size)
{
    StateHeader header;
    // A rejected header returns before any parameter has changed.
    if (!readStateHeader(data, size, kStateTag, kStateVersion, header))
        return false;
    for (int i = 0; i < header.rowsToApply; ++i) {
        const StateRow row = readStateRow(data, i);
        simulator_.setParameter(row.id, row.value);
    }
    if (editor_)
        editor_->update();
    return true;
}

QWidget* ElsewherePlugin::createEditor(QWidget* parent)
{
    return mvpkit::createEditorOnce(editor_, this, parent);
}

void ElsewherePlugin::editorClosed()
{
    editor_ = nullptr;
}

void ElsewherePlugin::forgetEditor(ElsewhereEditor* editor)
{
    mvpkit::forgetEditor(editor_, editor);
}

// The editor goes first, while the plugin still exists; the object must not be used after this
// call.
void ElsewherePlugin::destroy()
{
    delete mvpkit::detachEditor(editor_, &ElsewhereEditor::detach);
    delete this;
}

void ElsewherePlugin::setParameterFromEditor(std::int32_t index, float value)
{
    simulator_.setParameter(index, value);
    // The host is told the value read back from the simulator, not the one requested.
    if (host_ && index >= 0 && index < kParamCount)
        host_->parameterTouched(index, simulator_.parameter(index));
}

} // namespace mvew
