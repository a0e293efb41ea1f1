/*
 * Gives each editor test a fresh plug-in, prepared before its editor is created, and short ways to
 * set parameters and send synthetic input. Parameters are written straight to the plug-in, while
 * mouse and wheel events go through Qt to a widget. What is reported to the host lands in a list,
 * in order, for the tests to compare.
 */
#pragma once
// A dynamic EQ instance with its editor, on a host that records touched parameters.
#include "mvp/dynamiceq/DynEqPlugin.h"
#include "mvp/dynamiceq/editor/DynEqEditor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace editortest {

struct RecordingHost final : morvellan::mvp::IMorvellanHost {
    std::int32_t abiVersion() override { return morvellan::mvp::kAbiVersion; }
    void getTransport(morvellan::mvp::MvpTransport*) override {}
    void parameterTouched(std::int32_t id, float value) override { touched.emplace_back(id, value); }
    void reserved() override {}
    std::uint32_t accentColour() override { return 0xFF3D8BFF; }
    std::vector<std::pair<int, float>> touched;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin = new mvde::DynEqPlugin(&host);
        plugin->prepare(48000, 2048);
        editor = static_cast<mvde::DynEqEditor*>(plugin->createEditor(nullptr));
        ASSERT_NE(editor, nullptr);
        editor->resize(1040, 620);
    }
    // Only the plug-in is destroyed here; a test that cuts the editor off from it must delete the
    // editor itself.
    void TearDown() override { plugin->destroy(); }

    float param(int band, int field) const { return plugin->getParameter(mvde::bandParam(band, field)); }
    void setParam(int band, int field, float v) { plugin->setParameter(mvde::bandParam(band, field), v); }

    /** A band switched on directly on the plug-in, as a host or a state would. */
    void makeBand(int band, int type, float freq, float gain, bool dynamic = false)
    {
        setParam(band, mvde::FieldType, float(type));
        setParam(band, mvde::FieldFreq, freq);
        setParam(band, mvde::FieldGain, gain);
        setParam(band, mvde::FieldDynamic, dynamic ? 1.f : 0.f);
        // On comes last, so a band that was off starts with its new values in place.
        setParam(band, mvde::FieldOn, 1.f);
    }

    void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, mods);
        QApplication::sendEvent(w, &e);
    }
    void drag(QWidget* w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = {})
    {
        mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
        // A move names no changed button, only the held one. Stopping halfway makes the receiver
        // handle two steps that must add up to the full distance.
        mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, mods);
        mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
        mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
    }
    bool wheel(QWidget* w, QPointF pos, int delta, Qt::KeyboardModifiers mods = {})
    {
        // The delta is Qt's angle delta, where 120 is one notch of an ordinary wheel.
        QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    }

    RecordingHost host;
    mvde::DynEqPlugin* plugin = nullptr;
    mvde::DynEqEditor* editor = nullptr;
};

} // namespace editortest
