#include "mvp/elsewhere/ElsewherePlugin.h"

#include "mvp/MvpState.h"
#include "mvp/elsewhere/editor/ElsewhereEditor.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace morvellan::mvp;

namespace mvew {

namespace {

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
    std::memset(out, 0, sizeof *out);
    std::snprintf(out->id, sizeof out->id, "%s", kClassId);
    std::snprintf(out->name, sizeof out->name, "%s", kDisplayName);
    std::snprintf(out->vendor, sizeof out->vendor, "%s", kVendor);
    out->kind = 0;
    out->fixedValue = 100;
    out->paramCount = kParamCount;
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
    if (index < 0 || index >= kParamCount || !out)
        return false;
    const ParamRow& row = kParamRows[std::size_t(index)];
    std::memset(out, 0, sizeof *out);
    out->id = index;
    std::snprintf(out->name, sizeof out->name, "%s", row.name);
    std::snprintf(out->unit, sizeof out->unit, "%s", row.unit);
    out->min = row.min;
    out->max = row.max;
    out->defaultValue = row.defaultValue;
    out->stepped = row.stepped ? 1 : 0;
    return true;
}

void ElsewherePlugin::prepare(double sampleRate, std::int32_t)
{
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
            if (musicalPosition_ && musicalPosition_(t.position, t.sampleRate, t.tempo, &mp) != 0 && mp.numerator > 0
                && mp.denominator > 0)
                bars = mp.barStart / (mp.numerator * 4.0 / mp.denominator) + 0.5;
            else
                bars = t.position / std::max(t.sampleRate, 1.0) * t.tempo / 60.0 * 0.25;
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
    if (buffer && capacity >= kStateBytes) {
        StateRow rows[kParamCount];
        for (int i = 0; i < kParamCount; ++i)
            rows[i] = { i, simulator_.parameter(i) };
        writeStateBlob(buffer, kStateTag, rows, kParamCount, 0);
    }
    return kStateBytes;
}

bool ElsewherePlugin::setState(const std::uint8_t* data, std::int32_t size)
{
    StateHeader header;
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
    if (editor_)
        return editor_;
    try {
        editor_ = new ElsewhereEditor(this, parent);
    } catch (...) {
        editor_ = nullptr;
    }
    return editor_;
}

void ElsewherePlugin::editorClosed()
{
    editor_ = nullptr;
}

void ElsewherePlugin::forgetEditor(ElsewhereEditor* editor)
{
    if (editor_ == editor)
        editor_ = nullptr;
}

void ElsewherePlugin::destroy()
{
    if (ElsewhereEditor* editor = editor_) {
        editor_ = nullptr;
        editor->detach();
        delete editor;
    }
    delete this;
}

void ElsewherePlugin::setParameterFromEditor(std::int32_t index, float value)
{
    simulator_.setParameter(index, value);
    if (host_ && index >= 0 && index < kParamCount)
        host_->parameterTouched(index, simulator_.parameter(index));
}

} // namespace mvew
