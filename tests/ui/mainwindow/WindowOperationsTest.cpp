// Window operations that other parts call: the track count, a strip's inserts,
// track renaming, the asset bin's additions and group edge, and the waveform
// tint told to the docked editor.
#include "ui/editors/WaveformTint.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <optional>

namespace {

// Vox has neither an instrument nor inserts. The master has an insert of its own, so a lookup that
// took it for a track would return 900300 instead of an empty list.
QList<MixerView::Strip> threeTracksAndMaster()
{
    return { makeStripRecord(0, QStringLiteral("Bass"), 900100, { 900110 }),
             makeStripRecord(1, QStringLiteral("Keys"), 900101, { 900200, 900201 }),
             makeStripRecord(2, QStringLiteral("Vox")),
             makeStripRecord(3, QStringLiteral("Master"), 0, { 900300 }, 1.0f, true) };
}

} // namespace

// A mixer decides the count even when the timeline has a different number of rows, and its master
// strip is left out. Either source gives at least 1, and 16 applies only when both are absent.
TEST(WindowOperations, TrackCountPrefersTheMixerThenTheTimelineThenSixteen)
{
    struct Case {
        const char* what;
        std::optional<int> trackStrips; // none: no mixer view
        std::optional<int> rows;        // none: no timeline
        int expected;
    };
    // The limits are in the zeros: a timeline with 0 rows still counts as 1, and a mixer with 0
    // track strips also gives 1 rather than falling through to the timeline's 5 rows.
    for (const Case c : { Case { "neither", {}, {}, 16 }, Case { "empty timeline", {}, 0, 1 },
                          Case { "timeline", {}, 5, 5 }, Case { "mixer over timeline", 3, 5, 3 },
                          Case { "mixer with the master only", 0, 5, 1 }, Case { "mixer alone", 2, {}, 2 } }) {
        SCOPED_TRACE(c.what);
        MainWindow window;
        // The window's own mixer and timeline make way for the case's.
        window.mixerViewWidget = nullptr;
        // Both pointers are cleared before a case sets its own, so an absent value in the table
        // really means that the window has no such view.
        window.timeline = nullptr;
        if (c.trackStrips) {
            auto* mixer = new MixerView(&window);
            for (int i = 0; i < *c.trackStrips; ++i)
                mixer->strips.append(makeStripRecord(i, QStringLiteral("Track %1").arg(i + 1)));
            // The master is added in each mixer case, so the strip list is one longer than the
            // expected track count: 3 track strips make a list of 4 and a count of 3.
            mixer->strips.append(makeStripRecord(0, QStringLiteral("Master"), 0, {}, 1.0f, true));
            window.mixerViewWidget = mixer;
        }
        if (c.rows) {
            auto* timeline = new TimelineView(&window);
            timeline->setRowCount(*c.rows);
            window.timeline = timeline;
        }
        EXPECT_EQ(window.trackCount(), c.expected);
    }
}

// The lookup goes by strip index and leaves the master out. Whatever a caller does to the list it
// receives must not reach the mixer.
TEST(WindowOperations, StripInsertsAreTheTrackStripsOwnCopies)
{
    MainWindow window;
    EXPECT_TRUE(window.stripInsertsAt(0).isEmpty()); // no mixer view
    auto* mixer = new MixerView(&window);
    mixer->strips = threeTracksAndMaster();
    window.mixerViewWidget = mixer;
    EXPECT_EQ(window.stripInsertsAt(0), (QList<std::int32_t> { 900110 }));
    EXPECT_EQ(window.stripInsertsAt(1), (QList<std::int32_t> { 900200, 900201 }));
    for (int channel : { -1, -1000, 2, 3, 4 }) {
        SCOPED_TRACE(channel);
        EXPECT_TRUE(window.stripInsertsAt(channel).isEmpty()); // none, negative, the master or past the end
    }
    // Emptying this list must leave the strip with its two inserts.
    QList<std::int32_t> copy = window.stripInsertsAt(1);
    copy.clear();
    EXPECT_EQ(mixer->strips[1].inserts.size(), 2);
}

// A usable name at an index of 0 or more marks the project modified, even when nothing visible
// changes. A name that is blank after trimming, or a negative index, leaves both the header and
// the modified flag alone.
TEST(WindowOperations, RenameTrackTrimsAndIgnoresBlankNamesAndNegativeIndices)
{
    struct Case {
        int index;
        const char* name;
        const char* header0;
        bool modified;
    };
    // The last two cases are the surprising ones: index 7 has no header and "Bass" is already the
    // name of track 0, yet both count as modifications.
    for (const Case c : { Case { 0, "  Lead  ", "Lead", true }, Case { 0, "   ", "Bass", false },
                          Case { 0, "", "Bass", false }, Case { -1, "Lead", "Bass", false },
                          Case { 1, "Keys 2", "Bass", true }, Case { 7, "Far", "Bass", true },
                          Case { 0, "Bass", "Bass", true } }) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.index);
        MainWindow window;
        window.trackHeaders.clear(); // the case's own headers stand for the window's
        for (const char* name : { "Bass", "Keys" }) {
            auto* header = new TrackHeaderWidget(&window);
            // The name is set directly on the header and not through the rename, so the project is
            // still unmodified when the case begins.
            header->modelName = QString::fromLatin1(name);
            window.trackHeaders.append(header);
        }
        window.renameTrack(c.index, QString::fromLatin1(c.name));
        EXPECT_EQ(window.trackName(0), QString::fromLatin1(c.header0));
        EXPECT_EQ(window.projectModified, c.modified);
        if (c.index == 1)
            EXPECT_EQ(window.trackName(1), QStringLiteral("Keys 2"));
    }

    {
        // The window's own header shows the new name, in either look.
        MainWindow window;
        // Tops the window up to two rows, so that index 1 exists however many headers it started
        // with.
        while (window.trackHeaders.size() < 2)
            window.addTrackHeaderRow(int(window.trackHeaders.size()), QStringLiteral("Track"));
        TrackHeaderWidget* header = window.trackHeaders[1];
        ASSERT_TRUE(header);
        window.renameTrack(1, QStringLiteral(" Vocals "));
        EXPECT_EQ(header->displayName(), QStringLiteral("Vocals"));
        // A header may show its name through a label or through a painted part, so each is checked
        // only where it exists.
        if (header->nameLabel)
            EXPECT_EQ(header->nameLabel->text(), QStringLiteral("Vocals"));
        if (header->painted)
            EXPECT_EQ(header->painted->name, QStringLiteral("Vocals"));
    }

    MainWindow window; // a header that went away
    window.trackHeaders.clear();
    // A null guarded pointer is what remains in the list after a header is destroyed. The rename
    // has to step over it and still mark the project modified.
    window.trackHeaders.append(QPointer<TrackHeaderWidget>());
    window.renameTrack(0, QStringLiteral("Lead"));
    EXPECT_TRUE(window.projectModified);
}

// Sameness is judged on the cleaned path, so different spellings of one file count as one. The
// return value tells whether a row was added, and it is false for an empty path or without a list.
TEST(WindowOperations, AssetFilesAreAddedOnceUnlessForced)
{
    MainWindow window;
    window.assetList = nullptr; // the sidebar's own list set aside
    EXPECT_FALSE(window.addAssetFileOnce(QStringLiteral("/media/kick.wav"))); // no asset list
    auto* list = new AssetBinList(&window);
    window.assetList = list;

    EXPECT_FALSE(window.addAssetFileOnce(QString()));
    // The cleaned path is what gets stored: "/media/drums/../kick.wav" becomes "/media/kick.wav",
    // and the row shows the file name alone.
    EXPECT_TRUE(window.addAssetFileOnce(QStringLiteral("/media/drums/../kick.wav")));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("kick.wav"));
    EXPECT_EQ(list->item(0)->data(AssetBinList::PathRole).toString(), QStringLiteral("/media/kick.wav"));

    // A duplicate returns false here, unlike addAssetFile without force, which returns true for a
    // file that is already in the bin.
    EXPECT_FALSE(window.addAssetFileOnce(QStringLiteral("/media/kick.wav")));
    EXPECT_FALSE(window.addAssetFileOnce(QStringLiteral("/media//kick.wav")));
    EXPECT_TRUE(window.addAssetFileOnce(QStringLiteral("/media/snare.wav")));
    // Forcing adds a second row for the same path, so the bin now holds kick, snare and kick.
    EXPECT_TRUE(window.addAssetFile(QStringLiteral("/media/kick.wav"), true));
    EXPECT_EQ(list->count(), 3);

    // A group header carrying the same path is not a sample of the bin.
    auto* header = new QListWidgetItem(QStringLiteral("Hats"));
    header->setData(AssetBinList::GroupHeaderRole, true);
    header->setData(AssetBinList::PathRole, QStringLiteral("/media/hat.wav"));
    list->insertItem(0, header);
    // The search for duplicates has to skip group headers, or this sample could not be added. The
    // three earlier rows, the header and the new sample make five.
    EXPECT_TRUE(window.addAssetFileOnce(QStringLiteral("/media/hat.wav")));
    EXPECT_EQ(list->count(), 5);
}

// The result is the bottom edge of the group's last visible row, or -1 when there is no list, no
// such group or no visible row in it.
TEST(WindowOperations, AssetGroupBottomIsTheLowestShownRowOfTheGroup)
{
    MainWindow window;
    EXPECT_EQ(window.assetGroupBottom(QStringLiteral("Drums")), -1); // no asset list
    // The list has no parent, so the test owns it and deletes it at the end to see how the window
    // copes with a list that has gone.
    auto* list = new AssetBinList;
    window.assetList = list;
    list->resize(220, 400);
    // Drums has rows 0, 1, 2 and 5. With row 5 hidden, the answer must come from row 2 and not
    // from the last row that carries the key.
    const char* groups[] = { "Drums", "Drums", "Drums", "Keys", "", "Drums" };
    for (const char* group : groups) {
        auto* item = new QListWidgetItem(QStringLiteral("row"));
        item->setData(AssetBinList::GroupKeyRole, QString::fromLatin1(group));
        list->addItem(item);
    }
    list->item(5)->setHidden(true); // a folded row has no rectangle
    // Row rectangles come from the list's layout, so it is shown and its events are processed
    // before any are measured.
    list->show();
    QApplication::processEvents();

    EXPECT_EQ(window.assetGroupBottom(QStringLiteral("Drums")), list->visualItemRect(list->item(2)).bottom());
    // Guards the check above against passing on empty rectangles, which would all have the same
    // bottom.
    EXPECT_GT(window.assetGroupBottom(QStringLiteral("Drums")), list->visualItemRect(list->item(1)).bottom());
    EXPECT_EQ(window.assetGroupBottom(QStringLiteral("Keys")), list->visualItemRect(list->item(3)).bottom());
    EXPECT_EQ(window.assetGroupBottom(QStringLiteral("Pads")), -1);
    list->item(3)->setHidden(true);
    EXPECT_EQ(window.assetGroupBottom(QStringLiteral("Keys")), -1);
    delete list;
    // The window's pointer must have been cleared by the deletion, so this behaves as it did
    // before there was a list.
    EXPECT_EQ(window.assetGroupBottom(QStringLiteral("Drums")), -1);
}

// A dark colour is raised to lightness 0.72 with its saturation capped at 0.5, while its hue
// stays. Saturation 1.0 therefore drops to 0.5 but 0.3 is kept. A colour at lightness 0.6 comes
// back unchanged, with even its saturation of 0.9 left alone.
TEST(WindowOperations, WaveformTintLightensDarkColoursOnly)
{
    struct Case {
        QColor in;
        QColor expected;
    };
    for (const Case& c : { Case { QColor::fromHslF(0.0f, 1.0f, 0.25f), QColor::fromHslF(0.0f, 0.5f, 0.72f) },
                           Case { QColor::fromHslF(0.6f, 0.3f, 0.4f), QColor::fromHslF(0.6f, 0.3f, 0.72f) },
                           Case { QColor(Qt::black), QColor::fromHslF(-1.0f, 0.0f, 0.72f) },
                           Case { QColor::fromHslF(0.3f, 0.9f, 0.6f), QColor::fromHslF(0.3f, 0.9f, 0.6f) },
                           Case { QColor(Qt::white), QColor(Qt::white) } }) {
        SCOPED_TRACE(c.in.name().toStdString());
        // Names are compared because they round to eight bits per channel, which hides small
        // floating point differences between the two colours.
        EXPECT_EQ(waveformTint(c.in).name(), c.expected.name());
    }
    EXPECT_FALSE(waveformTint(QColor()).isValid());
}

// The plugin id leads to the strip whose instrument it is, the strip's index to a track colour,
// and the tint of that colour to a property of the docked editor. When a link in that chain is
// missing, the property ends up empty and no older tint stays behind.
TEST(WindowOperations, WaveTintGoesToTheDockedEditorForTheTrackThatPlaysTheInstrument)
{
    MainWindow window;
    window.refreshClipWaveTint(900101); // nothing docked: nothing to do
    auto* mixer = new MixerView(&window);
    mixer->strips = threeTracksAndMaster();
    auto* timeline = new TimelineView(&window);
    timeline->setRowCount(3);
    window.mixerViewWidget = mixer;
    window.timeline = timeline;
    // At lightness 0.3 this colour does get changed, so a tint equal to the raw track colour would
    // fail the check.
    const QColor dark = QColor::fromHslF(0.55f, 0.8f, 0.3f);
    const QColor light(250, 220, 120); // light enough to keep its own colour
    window.trackColors = { light, dark };
    // A plain widget is enough, because the tint is handed over as a dynamic property.
    auto* editor = new QWidget(&window);
    window.dockedEditor = editor;
    window.dockedPluginId = 900101;
    const QString keysTint = waveformTint(dark).name();
    const auto tint = [editor] { return editor->property("mvpWaveColor").toString(); };

    // An id of 0 falls back on the docked plugin, 900101, which is the instrument of strip 1 and
    // so takes the dark colour.
    window.refreshClipWaveTint(0); // the docked instance
    EXPECT_EQ(tint(), keysTint);
    // An id that is given wins over the docked one: 900100 belongs to strip 0, whose light colour
    // passes through unchanged.
    window.refreshClipWaveTint(900100);
    EXPECT_EQ(tint(), light.name());
    window.refreshClipWaveTint(900999); // played by no track
    EXPECT_EQ(tint(), QString());

    // The mixer still finds strip 1, but with a single row only index 0 is valid.
    timeline->setRowCount(1); // the track lies past the timeline's rows
    window.refreshClipWaveTint(900101);
    EXPECT_EQ(tint(), QString());
    timeline->setRowCount(3);
    window.trackColors = { light }; // no colour for the track
    window.refreshClipWaveTint(-5);
    EXPECT_EQ(tint(), QString());
    // Puts the full setup back and gets a real tint again, so the empty result after the mixer is
    // taken away shows a property that was cleared and not one that was already empty.
    window.trackColors = { light, dark };
    window.refreshClipWaveTint(900101);
    EXPECT_EQ(tint(), keysTint);
    window.mixerViewWidget = nullptr;
    window.refreshClipWaveTint(900101);
    EXPECT_EQ(tint(), QString());

    window.mixerViewWidget = mixer;
    window.dockedPluginId = 0; // no docked id to fall back on
    window.refreshClipWaveTint(0);
    EXPECT_EQ(tint(), QString());
}
