#pragma once
/*
 * Plug-in object pieces every in-house plug-in shares: the parameter
 * descriptions filled from a row table, the state blob of the plain values,
 * and the one cached editor (made once, cut off from the plug-in when the
 * host closes it or the plug-in goes).
 * Everything but writeParameterState runs on the GUI thread.
 */

#include "mvp/MvpInterface.h"
#include "mvp/MvpState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class QWidget;

namespace mvpkit {

/** Fills a library's descriptor (zeroed first, names cut to fit); kind 1 is an
    instrument, 0 an effect. */
void fillDescriptor(morvellan::mvp::MvpDescriptor& out, const char* id, const char* name, const char* vendor,
                    std::int32_t kind, std::int32_t paramCount);

/** Fills a parameter description (zeroed first; names cut to fit). */
void fillParameterInfo(morvellan::mvp::ParameterInfo& out, std::int32_t id, const char* name, const char* unit,
                       float min, float max, float defaultValue, bool stepped);

/** getParameterInfo from a table of rows: either whole descriptions or rows
    with name, unit, min, max, defaultValue and stepped. False out of range or
    for a null out. */
template <typename Row, std::size_t N>
bool parameterInfoFromRows(const std::array<Row, N>& rows, std::int32_t index, morvellan::mvp::ParameterInfo* out)
{
    if (index < 0 || index >= std::int32_t(N) || !out)
        return false;
    const Row& row = rows[std::size_t(index)];
    if constexpr (std::is_same_v<Row, morvellan::mvp::ParameterInfo>)
        *out = row;
    else
        fillParameterInfo(*out, index, row.name, row.unit, row.min, row.max, row.defaultValue, row.stepped);
    return true;
}

/** getState of a blob holding parameters 0..Count-1 in order, value(i) each;
    writes only when buffer holds the whole blob and always returns its size.
    [[ any_thread ]] */
template <int Count, typename Value>
std::int32_t writeParameterState(std::uint8_t* buffer, std::int32_t capacity, std::uint32_t tag, Value value,
                                 std::int32_t extra = 0)
{
    constexpr std::int32_t bytes = morvellan::mvp::stateBlobSize(Count);
    if (buffer && capacity >= bytes) {
        morvellan::mvp::StateRow rows[Count];
        for (int i = 0; i < Count; ++i)
            rows[i] = { i, value(i) };
        morvellan::mvp::writeStateBlob(buffer, tag, rows, Count, extra);
    }
    return bytes;
}

/** createEditor: the cached editor, else a new Editor(plugin, parent); null
    when making it throws. */
template <typename Editor, typename Plugin>
Editor* createEditorOnce(Editor*& cached, Plugin* plugin, QWidget* parent)
{
    if (cached)
        return cached;
    try {
        cached = new Editor(plugin, parent);
    } catch (...) {
        cached = nullptr;
    }
    return cached;
}

/** Forgets the cached editor and cuts it off from the plug-in with its own
    detach call; returns it (null when there was none). */
template <typename Editor>
Editor* detachEditor(Editor*& cached, void (Editor::*detach)())
{
    Editor* editor = cached;
    if (editor) {
        cached = nullptr;
        (editor->*detach)();
    }
    return editor;
}

/** The editor's destructor: forget it when it is the cached one. */
template <typename Editor>
void forgetEditor(Editor*& cached, const Editor* editor)
{
    if (cached == editor)
        cached = nullptr;
}

} // namespace mvpkit
