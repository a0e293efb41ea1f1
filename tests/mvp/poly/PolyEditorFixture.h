#pragma once
// A MorvPoly plug-in with its editor, offscreen, in a settings sandbox, and a
// clock the test moves by hand.

#include "PolyTestHost.h"

#include "mvp/poly/PolyPlugin.h"
#include "mvp/poly/editor/Bars.h"
#include "mvp/poly/editor/EditorClock.h"
#include "mvp/poly/editor/PanelControls.h"
#include "mvp/poly/editor/PanelLayout.h"
#include "mvp/poly/editor/PolyEditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace mpolytest {

class PolyEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName("Morvellan");
        QCoreApplication::setApplicationName("Morvellan");
        QSettings().clear();
        clock = 1000.0;
        mpoly::setEditorClock([this] { return clock; });
        plugin = new mpoly::PolyPlugin(&host);
        editor = static_cast<mpoly::PolyEditor*>(plugin->createEditor(nullptr));
    }
    void TearDown() override
    {
        plugin->destroy();
        mpoly::setEditorClock({});
    }

    /** Drains the editor ring into the engine (one short block). */
    void processBlock(int frames = 32)
    {
        const auto count = std::size_t(frames);
        std::vector<float> l(count), r(count);
        float* out[2] = { l.data(), r.data() };
        plugin->process(nullptr, out, frames);
    }

    /** Moves the fake clock and runs pending timers' work for the controls. */
    void advance(double ms) { clock += ms; }

    static void saveShot(QWidget* w, const QString& name)
    {
        QDir().mkpath(MPOLY_ARTEFACT_DIR);
        w->grab().save(QString(MPOLY_ARTEFACT_DIR) + "/" + name);
    }

    mpoly::SliderCtl* slider(int row) const
    {
        for (auto* s : editor->sliders())
            if (s->row() == row)
                return s;
        return nullptr;
    }

    TestHost host;
    mpoly::PolyPlugin* plugin = nullptr;
    mpoly::PolyEditor* editor = nullptr;
    double clock = 0;
};

} // namespace mpolytest
