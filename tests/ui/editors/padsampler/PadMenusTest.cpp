// The pad context menu, the output choices and the kit menus.
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "tests/support/MenuTexts.h"

#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Fills the panel's menus into plain QMenu objects and compares their entries as text, with "-"
// for a separator. No menu is opened: entries are triggered directly, and the effect is read from
// the panel's last status message or its pad slots. What a menu offers depends on the panel's
// state when it is filled, so state is set up first.
TEST(PadMenus, anEmptyPadOffersLoadingAndRoutingOnly)
{
    PadSamplerPanel panel;
    QMenu menu;
    panel.fillPadMenu(&menu, 3);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(menuTexts(menu), (QStringList { "Remap - then press a pad on your controller", "Load Sample...", "-", "Output",
                                          "Add Effect to this pad's channel..." }));
    // The pad still goes out directly, so the entry is shown but disabled, and its tooltip gives
    // the reason.
    QAction* effect = menuAction(menu, "Add Effect to this pad's channel...");
    EXPECT_FALSE(effect->isEnabled());
    EXPECT_EQ(effect->toolTip(), QString("Route this pad to a mixer channel first."));

    panel.setTrackNames({ "Drums", "Bass", "Keys" });
    QMenu out;
    panel.fillOutputMenu(&out, 3);
    EXPECT_EQ(menuTexts(out), (QStringList { "Direct (zero latency)", "-", "1  -  Drums", "2  -  Bass", "3  -  Keys" }));
    EXPECT_TRUE(out.actions()[0]->isChecked());
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    // Pad index 3 appears as "Pad 4": messages count from 1, as the track numbers in the menu do.
    menuAction(out, "2  -  Bass")->trigger();
    EXPECT_EQ(status.last().at(0).toString(), QString("Pad 4 -> Bass"));
}

TEST(PadMenus, aLoadedPadOffersAuditionSlicingSendingAndClearing)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    std::vector<float> v(4000, 0.25f);
    ASSERT_TRUE(writePadWav(dir + "/tone.wav", v.data(), 4000, 1, 44100));
    PadSamplerPanel panel;
    ASSERT_TRUE(panel.loadSampleOntoPad(0, dir + "/tone.wav", 0, 0, QString()));
    QMenu menu;
    panel.fillPadMenu(&menu, 0);
    // The first five entries are those an empty pad has too, so only what loading adds is
    // compared.
    EXPECT_EQ(menuTexts(menu).mid(5), (QStringList { "-", "Audition", "Slice this sample across pads", "Slice and replace all pads",
                                                 "-", "Send slice to timeline", "Send ALL slices to timeline (kit order)",
                                                 "Export all slices to disk...", "-", "Clear Pad" }));
    // The sample was loaded whole, not sliced, so sending and exporting find nothing and only
    // report it.
    QSignalSpy status(&panel, &PadSamplerPanel::statusMessage);
    menuAction(menu, "Send ALL slices to timeline (kit order)")->trigger();
    EXPECT_EQ(status.last().at(0).toString(), QString("No sliced pads to send."));
    menuAction(menu, "Export all slices to disk...")->trigger();
    EXPECT_EQ(status.last().at(0).toString(), QString("No sliced pads to export."));
    menuAction(menu, "Clear Pad")->trigger();
    EXPECT_FALSE(panel.padSlots()[0].loaded);
}

TEST(PadMenus, theKitMenuListsDrumKitsAndSavedKitsWhenThereAreAny)
{
    PadSamplerPanel panel;
    QMenu menu;
    panel.fillKitMenu(&menu);
    // There is no "Saved Kits" entry yet, so the saved kits folder must be empty when this test
    // starts.
    EXPECT_EQ(menuTexts(menu), (QStringList { "Drum Machine Kits", "-", "Save Kit As...", "Load Kit from File...", "-", "Clear All Pads" }));
    // The order matters: a kit's position here is the number it is loaded by, such as 3 for Boom
    // Bap.
    EXPECT_EQ(menuTexts(*menu.actions()[0]->menu()),
              (QStringList { "808", "909", "Trap", "Boom Bap", "House", "Lo-Fi", "Acoustic", "Percussion" }));
    // The dot in the name checks that only the file's extension is dropped: the menu must say
    // "Live 1.2", not "Live 1".
    ASSERT_TRUE(PadSamplerPanel::saveKitFile(savedKitFile("Live 1.2"), QList<PadSlot>(16), 0));
    QMenu again;
    panel.fillKitMenu(&again);
    EXPECT_TRUE(menuTexts(again).contains("Saved Kits"));
    EXPECT_EQ(menuTexts(*menuAction(again, "Saved Kits")->menu()), QStringList { "Live 1.2" });
    QMenu saved;
    panel.fillSavedKitMenu(&saved, "Live 1.2");
    EXPECT_EQ(menuTexts(saved), (QStringList { "Load Live 1.2", "Show in Folder", "-", "Delete Live 1.2..." }));
    EXPECT_TRUE(media::fileDialogMediaFilter().contains("*.wav"));
    EXPECT_TRUE(media::fileDialogMediaFilter().contains("*.webm"));
}
