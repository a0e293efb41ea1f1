/*
 * Connects the host's plug-in interface to one engine, one spectrum analyser and a cached editor.
 * Audio passes the analyser and then the engine, while parameter calls and state blobs end in the
 * engine's parameters. The editor pointer is shared by createEditor, editorClosed, editorDestroyed
 * and destroy, and the link has to be cut before either side goes away.
 */
#include "mvp/dynamiceq/DynEqPlugin.h"

#include "mvp/MvpState.h"
#include "mvp/dynamiceq/editor/DynEqEditor.h"
#include "mvp/kit/PluginKit.h"

#include <new>

namespace mvde {

using namespace morvellan::mvp;

void fillDescriptor(MvpDescriptor* out)
{
    if (!out)
        return;
    mvpkit::fillDescriptor(*out, kClassId, kDisplayName, kVendor, 0, kParamCount);
}

DynEqPlugin::DynEqPlugin(IMorvellanHost* host)
    : host_(host)
{
}

void DynEqPlugin::getDescriptor(MvpDescriptor* out)
{
    fillDescriptor(out);
}

bool DynEqPlugin::getParameterInfo(std::int32_t index, ParameterInfo* out)
{
    return mvpkit::parameterInfoFromRows(parameterTable(), index, out);
}

void DynEqPlugin::prepare(double sampleRate, std::int32_t)
{
    // At an unchanged rate only the engine is reset; the analyser keeps its ring, tables and
    // spectrum.
    if (prepared_ && sampleRate == engine_.sampleRate()) {
        engine_.reset();
        return;
    }
    engine_.prepare(sampleRate);
    analyser_.prepare(sampleRate);
    prepared_ = true;
}

void DynEqPlugin::reset()
{
    engine_.reset();
}

void DynEqPlugin::process(float** in, float** out, std::int32_t frames)
{
    if (!in || !out || !in[0] || !out[0])
        return;
    const float* left = in[0];
    const float* right = in[1] ? in[1] : in[0];
    // The analyser reads the input before the engine writes: if the host passes the same buffers
    // as in and out, the other order would feed it the processed sound.
    for (std::int32_t i = 0; i < frames; ++i)
        analyser_.push((left[i] + right[i]) * 0.5f);
    engine_.process(in, out, frames);
}

void DynEqPlugin::setParameter(std::int32_t id, float value)
{
    engine_.setParameter(id, value);
}

float DynEqPlugin::getParameter(std::int32_t id)
{
    return engine_.getParameter(id);
}

void DynEqPlugin::setParameterFromEditor(std::int32_t index, float value)
{
    engine_.setParameter(index, value);
    // The value is read back, so the host is told what the engine holds after clamping.
    if (host_)
        host_->parameterTouched(index, engine_.getParameter(index));
}

std::int32_t DynEqPlugin::getState(std::uint8_t* buffer, std::int32_t capacity)
{
    return mvpkit::writeParameterState<kParamCount>(buffer, capacity, kStateTag,
                                                    [this](int i) { return engine_.getParameter(i); });
}

bool DynEqPlugin::setState(const std::uint8_t* data, std::int32_t size)
{
    StateHeader header;
    if (!readStateHeader(data, size, kStateTag, kStateVersion, header))
        return false;
    const auto& table = parameterTable();
    // Defaults go in first, so a parameter without a row in the blob does not keep its previous
    // value. A rejected header has already returned and changes nothing.
    for (int i = 0; i < kParamCount; ++i)
        engine_.setParameter(i, table[i].defaultValue);
    for (std::int32_t i = 0; i < header.rowsToApply; ++i) {
        const StateRow row = readStateRow(data, i);
        // The index is unsigned in this blob: anything outside the table is skipped.
        if (std::uint32_t(row.id) < std::uint32_t(kParamCount))
            engine_.setParameter(row.id, row.value);
    }
    if (editor_)
        editor_->stateLoaded();
    return true;
}

QWidget* DynEqPlugin::createEditor(QWidget* parent)
{
    return mvpkit::createEditorOnce(editor_, this, parent);
}

void DynEqPlugin::editorClosed()
{
    // The host may keep the widget alive past this plug-in: cut it off so that
    // it never reaches a freed plug-in.
    mvpkit::detachEditor(editor_, &DynEqEditor::detachPlugin);
}

void DynEqPlugin::editorDestroyed(DynEqEditor* editor)
{
    mvpkit::forgetEditor(editor_, editor);
}

void DynEqPlugin::destroy()
{
    // detachPlugin clears the editor's pointer to this object, so the editor's destructor makes no
    // call back into it. Nothing may touch a member after the next line.
    delete mvpkit::detachEditor(editor_, &DynEqEditor::detachPlugin);
    delete this;
}

} // namespace mvde
