// The roll's header choosers in the window: choosing an instrument rebinds the
// pattern's unbound notes, moving notes onto the instrument is one undo step,
// the 500-ms watch, the pattern chooser, and pictures of the popup and header.
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/InstrumentPickerList.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/timeline/TimelineView.h"

#include "RollPickerFixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QUndoStack>

using morvellan::ClipData;
using morvellan::MidiCcPoint;

namespace {

// Notes built here last one step at velocity 100 and get no id. Plug-in 0 is the unbound state:
// choosing an instrument fills in such notes, while any other number is left alone.
NoteData note(int pitch, double start, std::int32_t plugin = 0)
{
    NoteData n;
    n.note = pitch;
    n.startStep = start;
    n.lengthSteps = 1.0;
    n.velocity = 100;
    n.pluginId = plugin;
    return n;
}

// The ids come out in the order of the clip's note list, so comparing two results also catches a
// changed order.
QList<std::int32_t> pluginsOf(const ClipData* c)
{
    QList<std::int32_t> out;
    for (const NoteData& n : c->midiNotes)
        out.append(n.pluginId);
    return out;
}

// The folder is created on demand, and mkpath also succeeds when it exists already. The path is
// returned either way, so a folder that can't be made shows up as a failed save in the picture
// test.
QString artefacts()
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

// The roll's two sources, live plug-ins and samples, are replaced by members of the fixture. A
// test changes what the roll sees by editing those members, with no plug-in host or sample folder
// involved.
class InstrumentPicker : public RollPickerFixture
{
protected:
    // A failed assertion here ends the set-up, and the test framework then skips the test body, so
    // the tests can use roll without checking it again.
    void SetUp() override
    {
        roll = w.pianoRollView;
        ASSERT_TRUE(roll);
        // The lambda captures this and returns the member as it is at the time of the call, so
        // entries appended or cleared during a test are seen on the next query.
        roll->livePlugins = [this] { return plugins; };
        // Asking for the samples is taken as the sign of a list rebuild, which makes builds a
        // rebuild counter.
        roll->instrumentSamples = [this] {
            ++builds;
            return samples;
        };
        // The tests compare absolute step counts, so the stack has to start empty.
        w.undoStack->clear();
    }

    // Kars and Kars #2 fall into one group of the list, which the group test relies on. The last
    // field becomes the letter after the name in the watch signature: i for true, e for false, as
    // in "6:ZamCompe;".
    QList<instrpicker::LivePlugin> plugins = { { 5, QStringLiteral("Kars"), QStringLiteral("VST2"), true },
                                               { 6, QStringLiteral("ZamComp"), QStringLiteral("VST2"), false },
                                               { 7, QStringLiteral("Kars #2"), QStringLiteral("VST2"), true },
                                               { 9, QStringLiteral("Nekobi"), QStringLiteral("VST2"), true } };
    QStringList samples = { QStringLiteral("/s/kick.wav"), QStringLiteral("/s/Snare.wav") };
    int builds = 0;
};

} // namespace

TEST_F(InstrumentPicker, choosingBindsUnboundNotesThenLeavesThemWithThePreviousInstrument)
{
    ClipData* c = makeClip({ note(60, 0), note(62, 1), note(64, 2) });
    // The last field is the event's plug-in id. With 0 the event is unbound like the three notes,
    // so it must follow the first choice to 9 as well.
    c->midiEvents = { MidiCcPoint{ 1, 0.0, 64, 0 } };
    roll->showPattern(c);
    EXPECT_EQ(roll->instrumentBox->currentIndex(), -1) << "notes but no instrument: nothing chosen";
    EXPECT_EQ(roll->instrumentBox->itemText(0), QStringLiteral("Find an instrument\u2026"));

    // Rows are found by their key, not by a fixed number, since group rows and headings shift the
    // positions. Setting the index is what triggers the binding.
    roll->instrumentBox->setCurrentIndex(rowOf(QStringLiteral("plugin:9")));
    EXPECT_EQ(c->pluginId, 9);
    EXPECT_EQ(pluginsOf(c), (QList<std::int32_t>{ 9, 9, 9 }));
    EXPECT_EQ(c->midiEvents.first().pluginId, 9);
    // Binding through the chooser is no undoable edit, unlike moving notes with the menu.
    EXPECT_EQ(w.undoStack->count(), 0);

    // Another instrument: the notes stay, the status says how many.
    roll->buildInstrumentList();
    // The row is looked up after the rebuild, so it belongs to the list as it stands for the clip
    // now bound to 9.
    roll->instrumentBox->setCurrentIndex(rowOf(QStringLiteral("plugin:5")));
    EXPECT_EQ(c->pluginId, 5);
    EXPECT_EQ(pluginsOf(c), (QList<std::int32_t>{ 9, 9, 9 }));
    EXPECT_EQ(w.statusText, QStringLiteral("3 note(s) stay with the previous instrument - right-click the Sample box to "
                                           "move them here"));

    // A sample entry unbinds the clip from plug-ins.
    roll->instrumentBox->setCurrentIndex(rowOf(QStringLiteral("/s/kick.wav")));
    EXPECT_EQ(c->pluginId, 0);
    EXPECT_EQ(c->samplePath, QStringLiteral("/s/kick.wav"));
    EXPECT_EQ(w.pickedSamplePath, QStringLiteral("/s/kick.wav")) << "the window remembers the sample chosen last";
}

// The menu and the action count differently. The menu entry looks at notes alone, while the action
// also moves events, so an event on another plug-in leaves the entry disabled and still gives one
// undo step when the action is called directly.
TEST_F(InstrumentPicker, movingNotesOntoTheInstrumentIsOneUndoStepEvenForEventsAlone)
{
    struct Case
    {
        const char* name;
        QList<NoteData> notes;
        QList<MidiCcPoint> events;
        const char* menuText;
        bool enabled;
        // This is the number in the status text. It counts notes and not events, which is why the
        // event case expects 0 and still records a step.
        int moved; // -1: nothing recorded
    };
    // In the first case the notes sit on 5, 9 and 7 and the clip on 5, so two of the three are
    // "other" notes. The menu text and the status must both say 2.
    const Case cases[] = {
        { "two notes on others", { note(60, 0, 5), note(62, 1, 9), note(64, 2, 7) }, {},
          "Move all 2 other note(s) to this instrument", true, 2 },
        { "only an event on another", { note(60, 0, 5) }, { MidiCcPoint{ 1, 0.0, 64, 9 } },
          "Move all notes to this instrument", false, 0 },
        { "everything on it already", { note(60, 0, 5) }, { MidiCcPoint{ 1, 0.0, 64, 5 } },
          "Move all notes to this instrument", false, -1 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w.undoStack->clear();
        ClipData* c = makeClip(k.notes);
        // The clip needs its instrument before showPattern, because the roll takes instrumentId
        // from the clip shown. The assertion below makes sure the move has 5 as its target.
        c->pluginId = 5;
        c->midiEvents = k.events;
        roll->showPattern(c);
        ASSERT_EQ(roll->instrumentId, 5);
        const QList<std::int32_t> before = pluginsOf(c);
        const QList<MidiCcPoint> eventsBefore = c->midiEvents;

        QString text;
        bool enabled = true;
        // The hook reads the first entry, then queues the close. A queued call runs only when an
        // event loop gets control again, so the menu is still intact while its text and state are
        // read.
        roll->moveNotesMenuShown = [&](QMenu* menu) {
            text = menu->actions().first()->text();
            enabled = menu->actions().first()->isEnabled();
            QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
        };
        roll->showMoveNotesMenu(QPoint(4, 4));
        EXPECT_EQ(text, QString::fromUtf8(k.menuText));
        EXPECT_EQ(enabled, k.enabled);

        // Called directly and not through the menu entry, so the cases with a disabled entry run
        // it too.
        roll->moveAllNotesToInstrument();
        if (k.moved < 0) {
            EXPECT_EQ(w.undoStack->count(), 0);
            continue;
        }
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Move Notes to Instrument"));
        EXPECT_EQ(w.statusText, QStringLiteral("Moved %1 note(s) to this instrument").arg(k.moved));
        const QList<std::int32_t> after = pluginsOf(c);
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::int32_t id) { return id == 5; }));
        // One undo must bring back notes and events together, as both belong to the same step. The
        // second case would fail here if only the notes were restored.
        w.undoStack->undo();
        EXPECT_EQ(pluginsOf(c), before);
        EXPECT_EQ(c->midiEvents, eventsBefore);
        w.undoStack->redo();
        EXPECT_EQ(pluginsOf(c), after);
        for (const MidiCcPoint& e : c->midiEvents)
            EXPECT_EQ(e.pluginId, 5);
    }
}

// The watch compares a signature of the loaded plug-ins with the one stored at the last build and
// rebuilds when they differ.
TEST_F(InstrumentPicker, theWatchRebuildsOnlyOnAChangeAndNeverWhileThePopupIsOpen)
{
    roll->showPattern(makeClip({ note(60, 0, 5) }));
    // An empty stored signature makes the next check see a change. The counter is reset
    // afterwards, so builds made by showPattern don't count.
    roll->pluginDropdownSignature.clear();
    builds = 0;
    roll->syncPluginDropdown();
    EXPECT_EQ(builds, 1);
    // Each plug-in adds its id, a colon, its name, one letter and a semicolon. The "VST2" field
    // doesn't appear in it.
    EXPECT_EQ(roll->pluginDropdownSignature, QStringLiteral("5:Karsi;6:ZamCompe;7:Kars #2i;9:Nekobii;"));
    roll->syncPluginDropdown();
    EXPECT_EQ(builds, 1) << "same plug-ins";
    plugins.append({ 11, QStringLiteral("Kars"), QStringLiteral("VST3"), true });
    roll->instrumentBox->showPopup();
    // Without a popup that is really open, the check for the held-back rebuild would test nothing.
    ASSERT_TRUE(roll->instrumentBox->view()->isVisible());
    roll->syncPluginDropdown();
    EXPECT_EQ(builds, 1) << "popup open";
    // The change noticed during the popup is not lost: the first check after closing rebuilds, so
    // the count goes from 1 to 2.
    roll->instrumentBox->hidePopup();
    roll->syncPluginDropdown();
    EXPECT_EQ(builds, 2);
    // An empty plug-in list differs from the stored signature too, yet it must not cause a
    // rebuild.
    plugins.clear();
    roll->syncPluginDropdown();
    EXPECT_EQ(builds, 2) << "nothing loaded";
}

TEST_F(InstrumentPicker, groupRowsOpenByMouseAndKeysAndTheSignatureCountsNotes)
{
    ClipData* c = makeClip({ note(60, 0, 42), note(61, 0, 42), note(62, 0, 42), note(63, 0, 43) });
    c->pluginId = 42;
    roll->showPattern(c);
    // The signature starts with the clip's plug-in, and its last part gives the notes for each
    // plug-in: three on 42 and one on 43. A note moved between plug-ins therefore changes it.
    EXPECT_EQ(roll->currentInstrumentListSignature(), QStringLiteral("42||42:3;43:1;"));
    // The group key is the format and the name in lower case, joined by the unit separator U+001F.
    // Kars #2 has no key of its own and belongs to this group.
    const QString kars = QStringLiteral("vst2\u001fkars");
    EXPECT_FALSE(roll->openInstrumentGroups.contains(kars));
    roll->toggleInstrumentGroup(kars);
    EXPECT_TRUE(roll->openInstrumentGroups.contains(kars));
    roll->toggleInstrumentGroup(kars);
    EXPECT_FALSE(roll->openInstrumentGroups.contains(kars)) << "twice leaves it as it was";

    QAbstractItemView* list = roll->instrumentBox->view();
    // The key handler works on the view's current row, so the group row must be current before the
    // first key.
    list->setCurrentIndex(list->model()->index(rowOf(QStringLiteral("group:") + kars), 0));
    struct Key { int key; bool consumed; bool open; };
    // The keys run as one sequence, each starting from the state the one before left. Left on the
    // closed group and Right on the open one are not consumed, while Space and Return toggle. The
    // last key leaves the group open for the member check below.
    const Key keys[] = { { Qt::Key_Left, false, false }, { Qt::Key_Right, true, true }, { Qt::Key_Right, false, true },
                         { Qt::Key_Space, true, false }, { Qt::Key_Return, true, true } };
    for (const Key& k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
        EXPECT_EQ(roll->instrumentPopupEvent(&press), k.consumed) << k.key;
        EXPECT_EQ(roll->openInstrumentGroups.contains(kars), k.open) << k.key;
    }
    // Left on a member closes its group.
    list->setCurrentIndex(list->model()->index(rowOf(QStringLiteral("plugin:7")), 0));
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_TRUE(roll->instrumentPopupEvent(&left));
    EXPECT_FALSE(roll->openInstrumentGroups.contains(kars));
}

TEST_F(InstrumentPicker, patternChoosersListPatternsAndANewPatternEntry)
{
    // With no patterns a placeholder takes the first row, followed by a row without text and the
    // entry for a new pattern.
    roll->fillPatternChoosers({}, QString());
    QStringList texts;
    for (int i = 0; i < roll->patternBox->count(); ++i)
        texts.append(roll->patternBox->itemText(i));
    EXPECT_EQ(texts, (QStringList{ QStringLiteral("(No patterns)"), QString(), QStringLiteral("+ New Pattern") }));

    // Two patterns give four rows: Bass 0, Lead 1, the row without text 2 and the new entry 3. The
    // id p2 therefore selects row 1.
    roll->fillPatternChoosers({ { QStringLiteral("p1"), QStringLiteral("Bass") }, { QStringLiteral("p2"), QStringLiteral("Lead") } },
                              QStringLiteral("p2"));
    EXPECT_EQ(roll->patternBox->currentIndex(), 1);
    // The new entry is known by its data, so a pattern that carries the same name can't be
    // mistaken for it.
    EXPECT_EQ(roll->patternBox->itemData(3, Qt::UserRole).toString(), QStringLiteral("morvellan.new-pattern"));
    int changes = 0;
    // Connected after filling, so only the pick below is counted. Going back to row 1 must not
    // emit the signal, or the count would be 2.
    QObject::connect(roll->patternBox, &QComboBox::currentIndexChanged, roll->patternBox, [&] { ++changes; });
    // An empty id is how the callback reports that no pattern was made.
    roll->makePattern = [] { return QString(); };
    roll->patternBox->setCurrentIndex(3);
    EXPECT_EQ(roll->patternBox->currentIndex(), 1) << "creation failed: back on the shown pattern";
    EXPECT_EQ(changes, 1) << "only the pick itself";
}

TEST_F(InstrumentPicker, picturesOfThePopupAndTheHeader)
{
    // The notes cover plug-ins in the live list (7 and 9), an unbound note (0) and a plug-in that
    // is not loaded (42), so the picture shows the list with these kinds of notes present.
    ClipData* c = makeClip({ note(60, 0, 7), note(62, 1, 7), note(64, 2, 9), note(65, 3, 0), note(67, 4, 42) });
    roll->openInstrumentGroups.insert(QStringLiteral("__samples"));
    c->name = QStringLiteral("Bass Line");
    w.syncPatternToLibrary(*c);
    w.showClipInRoll(c);
    auto* model = qobject_cast<QStandardItemModel*>(roll->instrumentBox->model());
    ASSERT_TRUE(model);
    // The rows are painted straight through the delegate, one below the other, so no popup has to
    // be opened or grabbed.
    QAbstractItemDelegate* delegate = roll->instrumentBox->itemDelegate();
    QStyleOptionViewItem option;
    option.font = roll->instrumentBox->view()->font();
    option.fontMetrics = QFontMetrics(option.font);
    const int width = 340;
    int height = 0;
    QList<int> rows;
    // Hidden rows take no space in the picture. If the view is not a QListView, the cast gives
    // null and every row is drawn.
    auto* list = qobject_cast<QListView*>(roll->instrumentBox->view());
    for (int r = 0; r < model->rowCount(); ++r)
        if (!list || !list->isRowHidden(r)) {
            rows.append(r);
            height += delegate->sizeHint(option, model->index(r, 0)).height();
        }
    const qreal dpr = qApp->devicePixelRatio();
    // The image holds width and height times the ratio, while the painter keeps using logical
    // units: 340 units at ratio 2 are 680 pixels.
    QImage image(QSize(width, height) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage has undefined contents, so it must be filled before painting.
    image.fill(roll->palette().color(QPalette::Base));
    QPainter p(&image);
    int y = 0;
    for (int r : rows) {
        option.rect = QRect(0, y, width, delegate->sizeHint(option, model->index(r, 0)).height());
        option.state = QStyle::State_Enabled;
        // One row is drawn as hovered. The y limit keeps a row with the same key near the top in
        // its normal state.
        if (model->item(r)->data(Qt::UserRole).toString() == QStringLiteral("plugin:9") && y > 100)
            option.state |= QStyle::State_MouseOver;
        delegate->paint(&p, option, model->index(r, 0));
        y += option.rect.height();
    }
    p.end();
    EXPECT_TRUE(image.save(artefacts() + QStringLiteral("/picker_popup.png")));
    EXPECT_GT(height, 300);

    roll->resize(1200, 600);
    // The header gets its final layout only once the resized roll is shown and its events are
    // processed, so the grab has to come after both.
    roll->show();
    QApplication::processEvents();
    EXPECT_TRUE(roll->header->grab().save(artefacts() + QStringLiteral("/header_buttons.png")));
    roll->hide();
}
