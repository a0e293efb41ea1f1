// The recorded drums of the built-in kits through the in-house module that
// brings them: a kit with recorded drums loads the modules first, a kit
// without any leaves them unloaded.
#include "plugins/router/EngineListings.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

namespace {

const QString kKick = QStringLiteral(":/drumlib/Kick/Acoustic Kick.wav");

QString lastMessage(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

} // namespace

TEST(DrumLibModule, aKitWithRecordedDrumsLoadsThemFromTheModule)
{
    PadSamplerPanel panel;
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);

    // "808" is all drum models: the modules stay unloaded.
    ASSERT_TRUE(panel.loadDrumMachineKit(0, false));
    EXPECT_FALSE(QFile::exists(kKick));

    ASSERT_TRUE(panel.loadDrumMachineKit(3, false));
    EXPECT_TRUE(QFile::exists(kKick));
    EXPECT_EQ(lastMessage(status),
              QString("Loaded the Boom Bap kit onto 16 pads - play them with Z X C V / A S D F / Q W E R / 1 2 3 4"));
    EXPECT_EQ(panel.padSlots()[0].name, QString("Acoustic Kick"));
    EXPECT_TRUE(panel.padSlots()[0].loaded);

    char names[2][64] = {};
    ASSERT_EQ(engine::listInHousePluginDescriptors(nullptr, &names[0][0], nullptr, nullptr, 64, 2), 1);
    EXPECT_STREQ(names[0], "Drum Library");
}
