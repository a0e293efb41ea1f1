#pragma once

// Fixtures of the panel view tests: a fresh host and registry, extensions
// loaded from a temporary tree, the "meter" panel (a static background and
// a moving 10 x 10 rectangle), and where the screenshots go.

#include "extensions/panels/PanelRegistry.h"
#include "extensions/scripting/SkinScriptHost.h"

#include "../scripting/ScriptPackages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

namespace paneltest {

inline QString artefacts()
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

inline void shoot(QWidget& widget, const QString& name)
{
    const QImage image = widget.grab().toImage();
    ASSERT_TRUE(image.save(artefacts() + QLatin1Char('/') + name)) << qPrintable(name);
}

/** The meter: a static background with a scale, and a frame layer of a 10 x 10
    rectangle that moves 20 pixels a frame with its frame number beside it. */
inline const char* const kMeterScript = R"(
frame = 0
morvellan.panels.create('meter', { title = 'Meter', placement = PLACEMENT })
morvellan.panels.setRedraw('meter', 'continuous')
morvellan.panels.onDrawStatic('meter', function(g, f)
  g.gradient(0, 0, f.w, f.h, 0x1b2230, 0x283246)
  for x = 0, f.w, 40 do g.line(x, 0, x, f.h, 0x3a4660, 1) end
  g.roundRectOutline(8, 8, f.w - 16, f.h - 16, 6, 0x5a7090, 1)
  g.text(16, 28, 'meter', 0xc8d2e6, 12, 'bold')
end)
morvellan.panels.onDraw('meter', function(g, f)
  frame = frame + 1
  local x = 10 + frame * 20
  g.rect(x, f.h / 2, 10, 10, 0xff5a3c)
  g.text(x + 5, f.h / 2 - 6, tostring(frame), 0xffffff, 10, 'center')
end)
)";

struct PanelFixture : ::testing::Test
{
    QTemporaryDir dir;
    Scripts::Host& host = Scripts::Host::instance();
    Scripts::Panels::Registry& registry = Scripts::Panels::Registry::instance();

    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
        host.unloadAll();
        registry.reset();
        host.clearConsole();
        host.setConsoleSink([](const QString&, int, const QString&) {});
    }
    void TearDown() override
    {
        host.unloadAll();
        registry.reset();
    }

    QString folderOf(const QString& id) const { return dir.path() + QStringLiteral("/pkgs/") + id; }
    void load(const QString& id, const QByteArray& main)
    {
        const Scripts::LoadResult r = host.loadExtension(scripttest::scriptPackage(folderOf(id), id, main));
        ASSERT_TRUE(r.ok) << qPrintable(r.message);
    }
    void loadMeter(const char* placement = "dock", const QString& id = QStringLiteral("com.test.meter"))
    {
        load(id, QByteArray(kMeterScript).replace("PLACEMENT", QByteArray("'") + placement + "'"));
    }
    QStringList lines(int level) const
    {
        QStringList out;
        for (const Scripts::ConsoleEntry& e : host.consoleEntries())
            if (e.level == level)
                out << e.text;
        return out;
    }
};

} // namespace paneltest
