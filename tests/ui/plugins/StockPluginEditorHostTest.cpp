// The host of in-house plug-in editors: zoom, sizes, the no-editor page and closing.
#include "ui/plugins/StockPluginEditorHost.h"

#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/mvphost/HostServices.h"
#include "tests/support/DynamicEq.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

using morvellan::plugins::InHousePluginHost;

namespace {

// Opens the editor host on an instance that does not exist and on the real dynamic equaliser, and
// checks zoom limits, size hints and closing. Pictures of the pages go into the artefact folder,
// which is created on demand by this helper. One equaliser instance serves both hosts of the
// second test in turn, the first being closed before the floating one is made.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// An id of 0 or below means that the equaliser could not be opened, and the test that uses it is
// then skipped.
std::int32_t dynamicEq()
{
    return openDynamicEq(0);
}

} // namespace

TEST(StockPluginEditorHost, WithoutAnEditorSaysSo)
{
    // No instance has this id, so the host falls back to its text page at a fixed size of 420 by
    // 180.
    StockPluginEditorHost host(999999, QString(), nullptr, false);
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Morvellan Plugin"));
    EXPECT_EQ(host.editor(), nullptr);
    EXPECT_EQ(host.size(), QSize(420, 180));
    auto* label = host.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("This plugin has no editor."));
    EXPECT_FALSE(host.mvpNaturalSize().isValid());
    host.mvpSetZoom(2.0);
    // With no editor to scale, a zoom request creates no view, and there is nothing to close
    // either.
    EXPECT_FALSE(host.hasZoomView());
    EXPECT_FALSE(host.mvpCloseEditor());
    host.resize(900, 640);
    EXPECT_TRUE(host.grab().save(artefact(QStringLiteral("editor-page-stock-no-editor.png"))));
}

TEST(StockPluginEditorHost, DynamicEqZoomIsClampedAndOneLeavesNoTrace)
{
    const std::int32_t id = dynamicEq();
    if (id <= 0)
        GTEST_SKIP() << "the dynamic equaliser is not built";
    {
        // On the heap because close() deletes the host; the pointer must not be used after that.
        auto* host = new StockPluginEditorHost(id, QStringLiteral("Dynamic EQ"), nullptr, false);
        ASSERT_NE(host->editor(), nullptr);
        // Never zoomed: a zoom that rounds to 1 makes no view and sets nothing.
        host->mvpSetZoom(1.0005);
        EXPECT_FALSE(host->hasZoomView());
        EXPECT_FALSE(host->editor()->property("mvpEditorZoom").isValid());
        const QSize natural = host->mvpNaturalSize();
        ASSERT_TRUE(natural.isValid());
        host->resize(900, 640);
        EXPECT_TRUE(host->grab().save(artefact(QStringLiteral("editor-page-dyneq-zoom-1.png"))));

        // Zoom is held between 0.25 and 4: 8.0 becomes 4.0 and 0.1 becomes 0.25. The entry 1.5
        // comes last because the size check below relies on it.
        const std::pair<double, double> zooms[] = {{8.0, 4.0}, {0.1, 0.25}, {1.5, 1.5}};
        for (const auto& [asked, applied] : zooms) {
            host->mvpSetZoom(asked);
            EXPECT_DOUBLE_EQ(host->zoom(), applied) << asked;
            EXPECT_DOUBLE_EQ(host->editor()->property("mvpEditorZoom").toDouble(), applied);
        }
        // Each side is rounded to the nearest pixel, so a natural width of 401 gives 601.5 and a
        // hint of 602.
        EXPECT_EQ(host->sizeHint(), QSize(int(std::lround(natural.width() * 1.5)), int(std::lround(natural.height() * 1.5))));
        host->resize(900, 640);
        QApplication::processEvents();
        EXPECT_TRUE(host->grab().save(artefact(QStringLiteral("editor-page-dyneq-zoom-1.5.png"))));
        // Rounds to exactly 1, which clears the property on the editor. The view made by the
        // earlier zooms stays, unlike in the case that was never zoomed.
        host->mvpSetZoom(1.0004);
        EXPECT_DOUBLE_EQ(host->zoom(), 1.0);
        EXPECT_FALSE(host->editor()->property("mvpEditorZoom").isValid());
        EXPECT_TRUE(host->hasZoomView());

        // A non-resizable editor keeps its own size whatever is asked.
        if (!host->mvpResizable())
            EXPECT_EQ(host->mvpSetSize(QSize(50, 40)), host->mvpNaturalSize());
        else
            EXPECT_EQ(host->mvpSetSize(QSize(50, 40)),
                      QSize(50, 40).expandedTo(host->editor()->minimumSize()).expandedTo(QSize(120, 80)));
        host->close(); // deletes itself and tells the plug-in once
    }
    StockPluginEditorHost floating(id, QStringLiteral("Dynamic EQ"), nullptr, true);
    EXPECT_TRUE(floating.property("mvpEditorWindowless").toBool());
    if (floating.editor()) {
        // Even an editor that declares itself resizable is not resizable in a floating host, and a
        // zoom makes no view there.
        floating.editor()->setProperty("mvpEditorResizable", true);
        EXPECT_FALSE(floating.mvpResizable());
        floating.mvpSetZoom(2.0);
        EXPECT_FALSE(floating.hasZoomView());
    }
    InHousePluginHost::instance().removeInstance(id);
}
