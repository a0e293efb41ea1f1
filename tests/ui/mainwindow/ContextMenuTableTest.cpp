// Every entry of the context menus a musician opens on a window that holds a
// project: four tracks, a selected pattern clip of five notes placed twice, an audio clip
// with an effect, an effect on the first mixer strip. Each menu is opened as a
// musician does (a right click on the clip, the track header or the strip, the
// options button of the piano roll with the notes selected); each entry is
// chosen on a fresh window by clicking it, or through the keyboard inside a
// plain menu, and must change the project by one undo step that undoes and
// redoes exactly, change the view, open a window or dialog, or be disabled.
#include "WindowLook.h"

#include "AudioLoadRig.h"

#include "app/core/ActionRegistry.h"
#include "app/core/WorkflowState.h"
#include "engine/devices/DeviceState.h"
#include "engine/instances/PluginInstances.h"
#include "engine/sequencer/SequencerThread.h"
#include "interchange/media/DecodeInterleaved.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenuKit.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QWidgetAction>

#include <functional>
#include <memory>
#include <ostream>

namespace {

/** The undone project without what an undo rightly leaves: the files the entry wrote stay
    in the bin for the next use, and a track keeps the colour its first clip gave it. */
QByteArray withoutLeftovers(const QByteArray& undone, const QByteArray& before)
{
    QJsonObject now = QJsonDocument::fromJson(undone).object();
    const QJsonObject was = QJsonDocument::fromJson(before).object();
    const QJsonArray nowBin = now.value(QStringLiteral("assetBin")).toArray();
    const QJsonArray wasBin = was.value(QStringLiteral("assetBin")).toArray();
    bool binKept = true;
    for (const QJsonValue& entry : wasBin)
        binKept = binKept && nowBin.contains(entry);
    if (binKept)
        now.insert(QStringLiteral("assetBin"), wasBin);

    QHash<int, QJsonObject> wasTracks;
    for (const QJsonValue& t : was.value(QStringLiteral("tracks")).toArray())
        wasTracks.insert(t.toObject().value(QStringLiteral("trackId")).toInt(), t.toObject());
    QJsonArray tracks;
    for (const QJsonValue& value : now.value(QStringLiteral("tracks")).toArray()) {
        QJsonObject t = value.toObject();
        const int id = t.value(QStringLiteral("trackId")).toInt();
        const bool wasColoured = wasTracks.contains(id) && !wasTracks[id].value(QStringLiteral("trackColorHex")).toString().isEmpty();
        if (!wasColoured && t.value(QStringLiteral("clips")).toArray().isEmpty()) {
            t.remove(QStringLiteral("trackColorHex"));
            if (wasTracks.contains(id))
                t.insert(QStringLiteral("trackColorHex"), wasTracks[id].value(QStringLiteral("trackColorHex")));
            // A track the project did not write before, left with nothing but that colour.
            const QJsonObject plain { { "clips", QJsonArray() },  { "collapsed", false }, { "isArmed", false },
                                      { "isMuted", false },       { "isSoloed", false },  { "panLevel", 0 },
                                      { "parentTrack", -1 },      { "sortKey", id },      { "trackId", id },
                                      { "trackKind", 0 },         { "trackName", QStringLiteral("Track %1").arg(id + 1) },
                                      { "volumeLevel", 1 } };
            if (!wasTracks.contains(id) && t == plain)
                continue;
        }
        tracks.append(t);
    }
    now.insert(QStringLiteral("tracks"), tracks);
    return QJsonDocument(now).toJson(QJsonDocument::Compact);
}

using windowlook::difference;
using windowlook::shownWindows;

enum class MenuKind { AudioClip, PatternClip, TrackHeader, RollNotes, MixerStrip };

// A menu and the workflow it is opened in (the linear one adds entries).
struct MenuCase
{
    MenuKind kind;
    int workflow;
    const char* name;
};

const MenuCase kMenus[] {
    { MenuKind::AudioClip, 0, "AudioClip" },
    { MenuKind::PatternClip, 0, "PatternClip" },
    { MenuKind::PatternClip, workflow::kLinear, "PatternClipLinear" },
    { MenuKind::TrackHeader, 0, "TrackHeader" },
    { MenuKind::TrackHeader, workflow::kLinear, "TrackHeaderLinear" },
    { MenuKind::RollNotes, 0, "RollNotes" },
    { MenuKind::MixerStrip, 0, "MixerStrip" },
};

// What the menus change besides the window's look: the clip clipboard and
// selection, the roll's display and key, the roll's note selection.
struct MenuLook
{
    windowlook::Look base;
    int clipboard = 0;
    QList<int> selectedClips;
    bool noteNames = false;
    int scaleRoot = 0;
    int scaleIndex = 0;
    bool followKey = false;
    int selectedNotes = 0;
    QStringList windows;

    bool viewEquals(const MenuLook& o) const
    {
        return base.viewEquals(o.base) && base.tracks == o.base.tracks && base.markers == o.base.markers
            && clipboard == o.clipboard && selectedClips == o.selectedClips && noteNames == o.noteNames
            && scaleRoot == o.scaleRoot && scaleIndex == o.scaleIndex && followKey == o.followKey
            && selectedNotes == o.selectedNotes;
    }
};

MenuLook menuLookOf(MainWindow& w)
{
    MenuLook l;
    l.base = windowlook::lookOf(w);
    if (TimelineView* view = w.timeline.data()) {
        l.clipboard = int(view->clipboard().size());
        for (QGraphicsItem* g : view->scene()->selectedItems())
            if (auto* c = dynamic_cast<ClipItem*>(g); c && c->clip)
                l.selectedClips << view->assignClipId(c->clip);
        std::sort(l.selectedClips.begin(), l.selectedClips.end());
    }
    if (PianoRollView* roll = w.pianoRollView) {
        l.scaleRoot = roll->scaleRoot;
        l.scaleIndex = roll->scaleIndex;
        l.followKey = roll->followSongKey;
        if (roll->grid) {
            l.noteNames = roll->grid->noteNames();
            l.selectedNotes = int(roll->grid->selection().size());
        }
    }
    return l;
}

// ---- The open menu, read as entries: a label path and whether it can be chosen.

struct Entry
{
    QStringList path;
    bool enabled = true;
    bool current = false; // the checked one of exclusive choices: choosing it again keeps things as they are
    QString text() const { return path.join(QStringLiteral(" > ")); }
};

template <typename T>
QList<T*> kitWidgets(QObject* root)
{
    QList<T*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w))
            out.append(t);
    return out;
}

bool isClipPanel(QMenu* menu) { return menu->findChild<QWidget*>(QStringLiteral("clipMenuPanel")) != nullptr; }

// Entries that act outside the window, where this test cannot see them.
const QStringList kOutside {
    "More > Show in File Manager", // the desktop's file manager opens the clip's folder
};

// In the clip menu's submenus a checked entry is the current one of its choices.
void listActions(QMenu* menu, QStringList path, bool enabled, QList<Entry>& out, bool checkedIsCurrent = false)
{
    emit menu->aboutToShow(); // menus filled as they open
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || qobject_cast<QWidgetAction*>(a) || a->text().isEmpty())
            continue;
        QStringList here = path;
        here << a->text();
        if (QMenu* sub = a->menu())
            listActions(sub, here, enabled && a->isEnabled(), out, checkedIsCurrent);
        else
            out.append({ here, enabled && a->isEnabled(),
                         a->isChecked() && (checkedIsCurrent || (a->actionGroup() && a->actionGroup()->isExclusive())) });
    }
}

QList<Entry> entriesOf(QMenu* menu)
{
    QList<Entry> out;
    if (!isClipPanel(menu)) {
        listActions(menu, {}, true, out);
        return out;
    }
    for (clipmenu::QuickButton* b : kitWidgets<clipmenu::QuickButton>(menu))
        out.append({ { b->label }, true });
    for (clipmenu::Row* r : kitWidgets<clipmenu::Row>(menu)) {
        if (r->submenu)
            listActions(r->submenu, { r->label }, r->enabled, out, true);
        else
            out.append({ { r->label }, r->enabled });
    }
    return out;
}

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

// An entry's label without the number that tells instances of one plug-in apart.
QString withoutInstanceNumber(QString label)
{
    static const QRegularExpression number(QStringLiteral(" #\\d+$"));
    return label.remove(number);
}

QMenu* activeMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

void closeMenus()
{
    for (int i = 0; i < 8; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
        QApplication::processEvents();
    }
}

// Chooses the entry at the path in the open menus, one step per event-loop turn
// (a step may open a submenu that runs its own loop). `done` is set when the
// last step ran, `missing` when a step found no such entry.
struct Chooser
{
    QStringList path;
    int at = 0;
    bool done = false;
    QString missing;

    void step()
    {
        if (done)
            return;
        QMenu* menu = activeMenu();
        if (!menu) {
            QTimer::singleShot(20, [this] { step(); });
            return;
        }
        const QString label = path.value(at);
        const bool last = at + 1 >= path.size();
        ++at;
        if (!last)
            QTimer::singleShot(40, [this] { step(); });
        else
            done = true;
        if (isClipPanel(menu) && at == 1) {
            for (clipmenu::QuickButton* b : kitWidgets<clipmenu::QuickButton>(menu))
                if (b->label == label)
                    return QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            for (clipmenu::Row* r : kitWidgets<clipmenu::Row>(menu))
                if (r->label == label)
                    return QTest::mouseClick(r, Qt::LeftButton, {}, r->rect().center());
        } else {
            for (QAction* a : menu->actions()) {
                if (withoutInstanceNumber(a->text()) != withoutInstanceNumber(label) || a->isSeparator())
                    continue;
                // Keys as a musician uses them in a menu: Right opens a submenu, Return chooses.
                menu->setActiveAction(a);
                QTest::keyClick(menu, a->menu() ? Qt::Key_Right : Qt::Key_Return);
                return;
            }
        }
        done = true;
        missing = label;
    }
};

// ---- The window.

class ContextMenuTable : public ::testing::TestWithParam<MenuCase>
{
protected:
    static void SetUpTestSuite()
    {
        audiodev::startRenderOnly(48000, 512);
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(loadrig::writeTone(wavPath(), 2.0, 48000, 2));
    }

    static QString wavPath() { return files.filePath(QStringLiteral("tone.wav")); }

    // A window holding the project; false when a piece of it could not be made.
    bool makeWindow()
    {
        qputenv("XDG_DATA_HOME", files.path().toUtf8());
        workflow::setActiveState(GetParam().workflow, true);
        w = std::make_unique<MainWindow>();
        // The program answers the window's workflow question from the workflow layer.
        w->activeWorkflow = [] { return workflow::active(); };
        w->resize(1600, 1000);
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return false;
        TimelineView* view = w->timeline.data();
        if (!view)
            return false;
        while (view->tree.count() < 4)
            if (w->addTrackStep() < 0)
                return false;

        const QString id = w->createPattern(QColor(), QString());
        auto& entry = w->patterns[id];
        entry.steps = 16;
        entry.beats = 4.0;
        entry.durationSeconds = 2.0;
        // Notes every tool finds work in: two to glue, one off the grid, one an octave and more
        // above, one slide, a chord to strum.
        struct Made { int note; double step; bool slide; };
        for (const Made& m : { Made { 60, 0.0, false }, Made { 60, 2.0, false }, Made { 64, 4.3, false },
                               Made { 79, 8.0, false }, Made { 67, 10.0, true }, Made { 72, 12.0, false },
                               Made { 76, 12.0, false } }) {
            morvellan::Note n;
            n.note = m.note;
            n.startStep = m.step;
            n.lengthSteps = 2;
            n.velocity = 100;
            n.slide = m.slide;
            entry.notes.push_back(n);
        }
        QVariant uid;
        if (!Actions::trigger(QStringLiteral("clip.placePattern"),
                              { { QStringLiteral("patternId"), id }, { QStringLiteral("track"), 0 },
                                { QStringLiteral("startSeconds"), 0.0 } },
                              &uid))
            return false;
        patternClip = view->clipItemForId(uid.toInt());
        // A second placement: the pattern is shared.
        if (!Actions::trigger(QStringLiteral("clip.placePattern"),
                              { { QStringLiteral("patternId"), id }, { QStringLiteral("track"), 2 },
                                { QStringLiteral("startSeconds"), 4.0 } }))
            return false;

        morvellan::ClipData audio;
        std::vector<float> samples;
        std::int32_t channels = 0;
        double rate = 0.0;
        QString error;
        if (!media::decodeInterleaved(wavPath(), samples, channels, rate, error))
            return false;
        audio.kind = QStringLiteral("audio");
        audio.filePath = wavPath();
        audio.channels = channels;
        audio.sampleRate = int(rate);
        audio.sourceAudio = morvellan::Pcm16Buffer::fromFloats(samples);
        audio.playingAudio = audio.sourceAudio;
        audio.clipLengthSeconds = double(samples.size() / std::size_t(channels)) / rate;
        audio.trackIndex = 1;
        audio.timelinePositionSeconds = 1.0;
        // Fades and a stretch, so that the entries that take them away have work.
        audio.fadeInSeconds = 0.2;
        audio.fadeOutSeconds = 0.3;
        audio.fadeOutCurve = 4;
        audio.timeStretchRatio = 1.5;
        audio.clipLengthSeconds *= audio.timeStretchRatio;
        audioClip = commandclips::recreate(view, audio);
        if (!patternClip || !audioClip)
            return false;

        PluginDescriptor eq;
        eq.name = QStringLiteral("Dynamic EQ");
        eq.inHouseId = QStringLiteral("morvellan.dynamiceq");
        eq.kind = 1;
        if (!w->addEffectToClip(view->assignClipId(audioClip->clip), eq))
            return false;
        if (MixerView* mixer = w->mixerViewWidget.data())
            mixer->addCatalogEffect(0, eq);

        patternClip->setSelected(true);
        w->undoStack->clear();
        w->projectModified = false;
        view->setFocus();
        QApplication::processEvents();
        return true;
    }

    void TearDown() override
    {
        closeMenus();
        if (engine::isPlaying())
            engine::stopTransport();
        if (w)
            w->undoStack->clear();
        w.reset();
        workflow::setActiveState(0, true);
        // The engine outlives the window: its instances go with it.
        engine::resetAllPlugins();
        pluginui::instanceNames().clear();
        engine::stopSequencerThread();
    }

    // Opens the menu as a musician does; the menu may run its own loop, so what
    // is done inside it is handed over as `inside`. False when there was nothing to open.
    bool open(MenuKind kind, std::function<void()> inside)
    {
        QTimer::singleShot(0, [inside] { inside(); });
        TimelineView* view = w->timeline.data();
        switch (kind) {
        case MenuKind::AudioClip:
        case MenuKind::PatternClip: {
            ClipItem* item = kind == MenuKind::AudioClip ? audioClip : patternClip;
            const QRectF box = item->sceneBoundingRect();
            const QPoint at = view->mapFromScene(QPointF(box.left() + std::min(30.0, box.width() / 2), box.center().y()));
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
            break;
        }
        case MenuKind::TrackHeader: {
            // The last track: it holds no clips, so every entry can be chosen.
            if (w->trackHeaders.size() < 4 || !w->trackHeaders[3])
                return false;
            TrackHeaderWidget* header = w->trackHeaders[3];
            const QPoint at(header->width() / 2, header->height() - 6);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
            QApplication::sendEvent(header, &event);
            break;
        }
        case MenuKind::RollNotes: {
            PianoRollView* roll = w->pianoRollView;
            if (!roll || !roll->optionsButton)
                return false;
            QTest::mouseClick(roll->optionsButton, Qt::LeftButton);
            break;
        }
        case MenuKind::MixerStrip: {
            MixerView* mixer = w->mixerViewWidget.data();
            MixerStrip* strip = mixer ? mixer->stripWidgetFor(0) : nullptr;
            if (!strip)
                return false;
            const QPoint at(strip->width() / 2, 30);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, strip->mapToGlobal(at));
            QApplication::sendEvent(strip, &event);
            break;
        }
        }
        return true;
    }

    // What must be in place before the menu opens: the roll or the mixer shown.
    bool prepare(MenuKind kind)
    {
        if (kind == MenuKind::RollNotes) {
            // A double click on the clip opens its notes.
            TimelineView* view = w->timeline.data();
            const QRectF box = patternClip->sceneBoundingRect();
            const QPoint at = view->mapFromScene(QPointF(box.left() + std::min(30.0, box.width() / 2), box.center().y()));
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::qWait(100);
            PianoRollView* roll = w->pianoRollView;
            if (!roll || !roll->grid || !roll->isVisible())
                return false;
            roll->grid->selectAll();
        } else if (kind == MenuKind::MixerStrip) {
            if (!w->mixerViewWidget)
                return false;
            if (!w->mixerViewWidget->isVisible())
                Actions::trigger(QStringLiteral("view.mixer"));
            QApplication::processEvents();
            if (!w->mixerViewWidget->isVisible())
                return false;
        }
        w->undoStack->clear();
        QApplication::processEvents();
        return true;
    }

    // The entries of the open menu; its picture goes to the artefacts.
    QList<Entry> listEntries(MenuKind kind)
    {
        QList<Entry> found;
        const QString picture = QStringLiteral(UI_ARTEFACT_DIR "/contextmenu_%1.png").arg(QString::fromLatin1(GetParam().name));
        bool opened = open(kind, [&found, picture] {
            QElapsedTimer wait;
            wait.start();
            while (!activeMenu() && wait.elapsed() < 2000)
                QTest::qWait(10);
            if (QMenu* menu = activeMenu()) {
                QTest::qWait(50);
                QDir().mkpath(QFileInfo(picture).absolutePath());
                menu->grab().save(picture);
                found = entriesOf(menu);
            }
            closeMenus();
        });
        if (opened)
            QTest::qWait(50);
        closeMenus();
        return found;
    }

    static QTemporaryDir files;
    std::unique_ptr<MainWindow> w;
    ClipItem* patternClip = nullptr;
    ClipItem* audioClip = nullptr;
};

QTemporaryDir ContextMenuTable::files;

TEST_P(ContextMenuTable, EveryEntryChangesWhatItActsOnOrIsDisabled)
{
    const MenuKind kind = GetParam().kind;
    const char* menuName = GetParam().name;
    ASSERT_TRUE(makeWindow());
    ASSERT_TRUE(prepare(kind)) << menuName << ": the view the menu sits in did not show";
    const QList<Entry> entries = listEntries(kind);
    ASSERT_FALSE(entries.isEmpty()) << menuName << ": no menu opened";

    QStringList idle;
    int disabled = 0;
    for (const Entry& e : entries) {
        if (!e.enabled || e.current || kOutside.contains(e.text())) {
            ++disabled;
            continue;
        }
        SCOPED_TRACE(e.text().toStdString());
        TearDown();
        ASSERT_TRUE(makeWindow());
        ASSERT_TRUE(prepare(kind));
        // Editors the setting up opened go first, so an entry that shows one is seen.
        for (QWidget* top : shownWindows())
            if (top != w.get())
                top->close();
        QApplication::processEvents();
        const MenuLook before = menuLookOf(*w);
        const QSet<QWidget*> windowsBefore = shownWindows();

        Chooser chooser;
        chooser.path = e.path;
        int opened = 0;
        QTimer closer;
        closer.setInterval(30);
        QObject::connect(&closer, &QTimer::timeout, [&opened, &chooser] {
            if (!chooser.done)
                return;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++opened;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++opened;
                popup->close();
            }
        });
        closer.start();
        ASSERT_TRUE(open(kind, [&chooser] { chooser.step(); }));
        QElapsedTimer wait;
        wait.start();
        while (!chooser.done && wait.elapsed() < 3000)
            QTest::qWait(20);
        QTest::qWait(200);
        closer.stop();
        EXPECT_TRUE(chooser.done && chooser.missing.isEmpty())
            << menuName << ": could not reach " << e.text().toStdString() << " (" << chooser.missing.toStdString()
            << ")";
        for (QWidget* top : shownWindows() - windowsBefore) {
            ++opened;
            top->close();
        }
        closeMenus();
        QApplication::processEvents();
        const MenuLook after = menuLookOf(*w);

        const int steps = after.base.undoCount - before.base.undoCount;
        EXPECT_LE(steps, 1) << menuName << " " << e.text().toStdString() << " made " << steps << " undo steps";
        if (steps >= 1) {
            w->undoStack->undo();
            QApplication::processEvents();
            const QByteArray undone = withoutLeftovers(windowlook::lookOf(*w).project, before.base.project);
            EXPECT_TRUE(undone == before.base.project) << menuName << " " << e.text().toStdString()
                                                       << ": undo does not give the project back"
                                                       << difference(undone, before.base.project);
            w->undoStack->redo();
            QApplication::processEvents();
            const QByteArray redone = windowlook::lookOf(*w).project;
            EXPECT_TRUE(redone == after.base.project) << menuName << " " << e.text().toStdString()
                                                      << ": redo does not make the edit again"
                                                      << difference(redone, after.base.project);
            continue;
        }
        if (after.base.project != before.base.project) {
            ADD_FAILURE() << menuName << " " << e.text().toStdString()
                          << ": changed the project without an undo step"
                          << difference(after.base.project, before.base.project);
            continue;
        }
        if (opened > 0 || !after.viewEquals(before))
            continue;
        idle << e.text();
    }
    EXPECT_TRUE(idle.isEmpty()) << menuName << ": enabled entries that change nothing:\n  "
                                << idle.join(QStringLiteral("\n  ")).toStdString();
    RecordProperty("entries", int(entries.size()));
    RecordProperty("disabled", disabled);
}

INSTANTIATE_TEST_SUITE_P(Menus, ContextMenuTable,
                         ::testing::ValuesIn(kMenus),
                         [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

} // namespace
