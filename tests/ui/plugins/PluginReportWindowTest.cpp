// The main window's handling of plug-ins that did not load or stay silent:
// harness notes and the dialog after a restore, located plug-ins reloaded,
// the no-sound box, effect chains beside audio files, the Sampler's failure,
// plug-in drops and rescans, and plug-in windows under a covering panel.
#include "plugins/load/CrashKeys.h"
#include "support/TestSandbox.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/MissingPluginsDialog.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>

namespace {

// Creates the folder before handing out the path, because saving a picture does not make missing
// folders and would simply fail.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Only joins the path. Nothing is created on disk, so a test can also use it to name a folder that
// touch() made on the way to a file.
QString sandbox(const QString& rel)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + rel;
}

// Makes the parent folders first, since opening a file for writing does not. An existing file is
// emptied and written anew. With the default argument the file is empty, which is enough for
// Loader, as it only asks whether the path exists. Touching a file inside a .vst3 folder makes the
// bundle exist too.
QString touch(const QString& rel, const QByteArray& bytes = QByteArray())
{
    const QString path = sandbox(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The refId is the project's own number for the plug-in, the one an automation lane points to. It
// is not the id a loaded instance gets: Loader hands that out separately. The name stays unset, so
// notes about such a record have to take the name from its path.
morvellan::PluginState pluginRecord(int refId, const QString& path, int channel = 0)
{
    morvellan::PluginState p;
    p.refId = refId;
    p.path = path;
    p.mixerChannel = channel;
    p.slotIndex = -1;
    p.role = QStringLiteral("effect");
    return p;
}

// The tests need this path to be absent from the machine, because Loader refuses it only while no
// file is there.
const QString kGone = QStringLiteral("/opt/x/Gone.vst3");

/** Three instances of the missing Gone and one Kept that loads. */
morvellan::ProjectState goneThreeTimes()
{
    morvellan::ProjectState s;
    // Kept stands between the missing ones and shares channel 1 with the second of them. It is the
    // one record here that Loader accepts, so a first restore gives it id 500.
    s.plugins = { pluginRecord(1, kGone, 0), pluginRecord(2, kGone, 1), pluginRecord(3, QStringLiteral("/opt/x/Kept.clap"), 1),
                  pluginRecord(4, kGone, 2) };
    return s;
}

/** Loads what exists on disk or is named Kept; counts the loads by path. */
struct Loader {
    // Holds refused paths as well, because the path is noted before the check. Tests clear it
    // after the first restore to count a reload alone.
    QStringList paths;
    // The id for the next plug-in that loads. A refused path uses none up, so the ids run on
    // without gaps.
    int next = 500;
    QList<morvellan::PluginState> live; // what a save reads back of the instances made here
    // Both callbacks keep a pointer to this Loader, so it has to stay in place while the window
    // may call them. Install it before applying a project, or the restore will not go through it.
    void install(MainWindow& w)
    {
        w.projectPluginLoader = [this](const morvellan::PluginState& p, QList<int>*) {
            paths << p.path;
            // Refused only if both fail: no file at the path, and no Kept in it. Kept.clap
            // therefore loads without existing, and Gone loads once it has been moved into the
            // sandbox.
            if (!QFileInfo::exists(p.path) && !p.path.contains(QLatin1String("Kept")))
                return -1;
            morvellan::PluginState made = p;
            // The record kept for a later capture carries the running id in place of the project's
            // number, so a capture describes the instance as it is now.
            made.refId = next;
            // Keeps at most one live record per id: one with the same id is dropped before the new
            // one goes in.
            live.removeIf([&](const morvellan::PluginState& q) { return q.refId == made.refId; });
            live << made;
            // Returns the id and then steps on: the first load gives 500 and leaves 501 for the
            // next.
            return next++;
        };
        // Appends to the list it is given, so entries already in it survive.
        w.livePluginCapture = [this](QList<morvellan::PluginState>& out) { out += live; };
    }
};

// Runs the event loop once before looking, as the box may be put up after the report has returned.
// The result can be null, so callers assert it before use.
QMessageBox* openBox(MainWindow& w)
{
    QApplication::processEvents();
    return w.noSoundBox.data();
}

} // namespace

// In headless mode a plug-in that did not load becomes a line in harnessNotes, and neither toast
// nor dialog appears. The mode has to be set before the project is applied, because the restore
// does the reporting.
TEST(PluginReport, HarnessNotesOneLinePerInstance)
{
    MainWindow w;
    w.headless = true;
    Loader loader;
    loader.install(w);
    w.applyProjectState(goneThreeTimes());
    const QString note =
        QStringLiteral("plugin not loaded: Gone (VST3): Not installed. The project expected it at /opt/x/Gone.vst3");
    // Three records of one path give three equal lines: notes are not merged as the dialog's rows
    // are. Kept loaded and adds none.
    EXPECT_EQ(w.harnessNotes, QStringList({ note, note, note }));
    EXPECT_TRUE(w.lastToast.isEmpty());
    EXPECT_FALSE(w.missingPluginsDialog);

    // A record without a tag and without a path.
    MainWindow bare;
    bare.headless = true;
    bare.projectPluginLoader = [](const morvellan::PluginState&, QList<int>*) { return -1; };
    morvellan::ProjectState s;
    // With an empty path there is no file name to show and no format to put in brackets, so the
    // note has to use the record's name.
    morvellan::PluginState nowhere = pluginRecord(9, QString());
    nowhere.name = QStringLiteral("Nowhere");
    s.plugins = { nowhere };
    bare.applyProjectState(s);
    EXPECT_EQ(bare.harnessNotes,
              QStringList({ QStringLiteral("plugin not loaded: Nowhere: The project does not say where it is installed") }));
}

// With a visible window the restore reports in two steps: status and toast at once, the modal
// dialog from the event loop. The checks before processEvents() depend on that order.
TEST(PluginReport, ToastThenTheDialogWithMergedRows)
{
    MainWindow w;
    w.resize(1200, 800);
    Loader loader;
    loader.install(w);
    w.applyProjectState(goneThreeTimes());
    // Counts different plug-ins, not instances: three records of Gone make 1.
    EXPECT_EQ(w.statusText, QStringLiteral("1 plugin in this project could not be loaded"));
    EXPECT_EQ(w.lastToast, w.statusText);
    EXPECT_FALSE(w.missingPluginsDialog) << "the dialog waits for the next event-loop pass";
    QApplication::processEvents();
    ASSERT_TRUE(w.missingPluginsDialog);
    missingplugins::Dialog* d = w.missingPluginsDialog;
    EXPECT_TRUE(d->isModal());
    // The dialog deletes itself when closed, so d must not be used after the close() at the end.
    EXPECT_TRUE(d->testAttribute(Qt::WA_DeleteOnClose));
    // The three records share one path and collapse into one entry with uses = 3, which the row
    // shows as "used 3 times".
    ASSERT_EQ(d->entries.size(), 1);
    EXPECT_EQ(d->entries[0].uses, 3);
    EXPECT_EQ(d->entries[0].paths, QStringList({ kGone }));
    QLabel* count = d->findChild<QLabel*>(QStringLiteral("MissingCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("used 3 times"));
    d->close();
}

// Walks the whole repair: the restore fails, the user picks a file, the dialog closes, and the
// project state is applied again with the new path. It checks the loads, the mixer, the modified
// flag and the stored relocation.
TEST(PluginReport, LocatedPluginReloadsEveryPlaceholder)
{
    // Settings outlive a single test. Clearing the entry first means that the one read at the end
    // was written by this test.
    QSettings().remove(QStringLiteral("plugins/relocations"));
    const QString moved = touch("moved/Gone.vst3/Contents/x86_64-linux/Gone.so");
    // The file picked below is the .so deep inside, but the plug-in's path is the bundle folder.
    // The expected loads and the stored entry all name the bundle, so the choice has to be taken
    // back up to it.
    const QString bundle = sandbox("moved/Gone.vst3");
    MainWindow w;
    w.resize(1200, 800);
    auto* mixer = new MixerView(&w);
    w.mixerViewWidget = mixer;
    Loader loader;
    loader.install(w);
    w.applyProjectState(goneThreeTimes());
    QApplication::processEvents();
    ASSERT_TRUE(w.missingPluginsDialog);
    // fileDialog() returns a reference to the function that asks for a file, so assigning to it
    // answers the question without opening a real dialog.
    missingplugins::Dialog::fileDialog() = [&](QWidget*, const QString&, const QString&, const QString&) { return moved; };
    QPushButton* locate = w.missingPluginsDialog->findChild<QPushButton*>(QStringLiteral("MissingLocate"));
    ASSERT_TRUE(locate);
    QTest::mouseClick(locate, Qt::LeftButton);
    EXPECT_EQ(w.missingPluginsDialog->okButton->text(), QStringLiteral("Load Located Plugin"));
    // Forgets the attempts of the first restore, so that the counts below belong to the reload
    // alone.
    loader.paths.clear();
    w.projectModified = false;
    // The live instance's old place in the mixer goes before the state is applied again.
    mixer->strips = { makeStripRecord(0, QString()), makeStripRecord(1, QString(), 0, { w.pluginIdMap->value(3) }) };
    // The strips were assigned directly, behind the widgets' backs, so the widgets have to be
    // bound to them again before anything uses them.
    mixer->rebindStripWidgets();
    QTest::mouseClick(w.missingPluginsDialog->okButton, Qt::LeftButton);
    EXPECT_TRUE(loader.paths.isEmpty()) << "the reload runs after the dialog has closed";
    // The reload is deferred until after the click, so the event loop has to run before there is
    // anything to count.
    QApplication::processEvents();
    QApplication::processEvents();

    EXPECT_EQ(loader.paths.count(bundle), 3);
    EXPECT_EQ(loader.paths.count(QStringLiteral("/opt/x/Kept.clap")), 1) << "the loaded one is loaded once again";
    EXPECT_TRUE(w.notLoadedPlugins.isEmpty());
    // This message counts instances, unlike the one after the restore: three placeholders of one
    // plug-in give 3.
    EXPECT_EQ(w.statusText, QStringLiteral("Loaded 3 located plugin instances. Save to keep their new location."));
    EXPECT_EQ(w.lastToast, w.statusText);
    // The project in memory now names another path than the saved file, so it has to count as
    // changed.
    EXPECT_TRUE(w.projectModified);
    EXPECT_TRUE(w.missingPlugins.isEmpty());
    // The map goes from the normalised old path to the new location, so a lookup has to pass the
    // old path through crash::pathKey first.
    const QVariantMap stored = QSettings().value(QStringLiteral("plugins/relocations")).toMap();
    EXPECT_EQ(stored.value(crash::pathKey(kGone)).toString(), bundle);
    // Strip 1 was given Kept's id from the first load. Kept is loaded again under a new id, so an
    // insert left here would point to an instance that was replaced.
    for (const MixerView::Strip& s : mixer->strips)
        EXPECT_TRUE(s.inserts.isEmpty()) << "stale ids were left in the mixer";
}

// Old paths are compared by their normalised key, not letter by letter. An entry is stored even
// when no placeholder matches it, and the status message has its own wording for a single
// instance.
TEST(PluginReport, RelocationsMatchPathsByNormalisedKey)
{
    QSettings().remove(QStringLiteral("plugins/relocations"));
    const QString moved = touch("moved2/Gone.vst3/Contents/x86_64-linux/Gone.so");
    struct Case {
        const char* what;
        QString oldPath;
        // How many times the new path must be loaded: 3 for the three placeholders of Gone, 0 if
        // none has the old path.
        int loads;
        QString message;
    };
    for (const Case& c : {
             Case { "other case and doubled separators", "/OPT/X//Gone.vst3", 3,
                    "Loaded 3 located plugin instances. Save to keep their new location." },
             Case { "no placeholder with that path", "/opt/y/Gone.vst3", 0, "" },
         }) {
        MainWindow w;
        w.headless = true;
        Loader loader;
        loader.install(w);
        w.applyProjectState(goneThreeTimes());
        // Drops what the restore recorded. Together with the emptied status text this makes an
        // empty message mean that the relocation itself wrote none.
        loader.paths.clear();
        w.statusText.clear();
        // Each entry pairs a list of old paths with one new location. "/OPT/X//Gone.vst3" gives
        // the same key as "/opt/x/Gone.vst3", so it reaches all three placeholders;
        // "/opt/y/Gone.vst3" reaches none.
        w.applyPluginRelocations({ { { c.oldPath }, sandbox("moved2/Gone.vst3") } });
        EXPECT_EQ(loader.paths.count(sandbox("moved2/Gone.vst3")), c.loads) << c.what;
        EXPECT_EQ(w.statusText, c.message) << c.what;
        EXPECT_EQ(QSettings().value(QStringLiteral("plugins/relocations")).toMap().value(crash::pathKey(c.oldPath)).toString(),
                  sandbox("moved2/Gone.vst3"))
            << c.what << ": remembered either way";
    }
    (void)moved;

    MainWindow one;
    one.headless = true;
    Loader loader;
    loader.install(one);
    morvellan::ProjectState s;
    s.plugins = { pluginRecord(1, QStringLiteral("/opt/x/Solo.clap")) };
    one.applyProjectState(s);
    const QString solo = touch("moved2/Solo.clap");
    one.applyPluginRelocations({ { { QStringLiteral("/opt/x/Solo.clap") }, solo } });
    // One instance gets the singular sentence without a number.
    EXPECT_EQ(one.statusText, QStringLiteral("Loaded the located plugin. Save to keep its new location."));
}

// Follows a report of silent plug-ins from the controller's signal to the box and its answer. It
// covers how ids are grouped by name, where track names come from, and how a second report joins
// one that is still open.
TEST(PluginReport, NoSoundBoxNamesThePluginAndItsTracks)
{
    MainWindow w;
    w.resize(1200, 800);
    auto* mixer = new MixerView(&w);
    w.mixerViewWidget = mixer;
    // Each strip gets its name another way: strip 0 from the track header, strip 1 from its own
    // "Bass", and strip 2, having neither, from its position as "Track 3".
    mixer->strips = { makeStripRecord(0, QString(), 0, { 11 }), makeStripRecord(1, QStringLiteral("Bass"), 0, { 12 }),
                      makeStripRecord(2, QString(), 0, { 13 }) };
    auto* header = new TrackHeaderWidget(QStringLiteral("Drums"), 0, &w);
    // The spaces are there to be trimmed: the messages below say "Drums".
    header->modelName = QStringLiteral("  Drums  ");
    w.trackHeaders = { header };
    // Ids 11 and 12 have the same name, so the text treats them as one plug-in on two tracks.
    w.enginePluginNames = [] {
        return QList<QPair<std::int32_t, QString>>{ { 11, "Trial Comp" }, { 12, "Trial Comp" }, { 13, "Old Verb" } };
    };
    PluginController* controller = w.pluginController();

    // Id 11 comes twice and must count once. Id 99 sits on no strip: it is left out of the text
    // but remains in silentPluginIds.
    emit controller->pluginsSwallowAudio({ 11, 12, 11, 99 });
    EXPECT_EQ(w.statusText, QStringLiteral("No sound is coming out of Trial Comp on Drums, Bass"));
    EXPECT_EQ(w.lastToast, w.statusText);
    QMessageBox* box = openBox(w);
    ASSERT_TRUE(box);
    EXPECT_EQ(w.silentPluginIds, QList<std::int32_t>({ 11, 12, 99 }));
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("A plugin is letting no sound through"));
    EXPECT_EQ(box->text(), QStringLiteral("Sound goes into Trial Comp and nothing comes out, so those tracks are silent."));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Trial Comp on Drums, Bass.\n\nA plugin whose trial")));
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text();
    // The order of a message box's buttons depends on the platform's style, so the labels are
    // sorted before they are compared.
    texts.sort();
    EXPECT_EQ(texts, QStringList({ "Bypass Them", "Leave As Is" }));
    EXPECT_TRUE(box->grab().save(artefact(QStringLiteral("no-sound-box.png"))));

    w.projectModified = false;
    // Searches by the start of the label, because it reads "Bypass It" or "Bypass Them" depending
    // on how many are meant. Gives null if the box has no such button.
    auto bypassButton = [](QMessageBox* m) {
        for (QAbstractButton* b : m->buttons())
            if (b->text().startsWith(QLatin1String("Bypass")))
                return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    ASSERT_TRUE(bypassButton(box));
    bypassButton(box)->click();
    // Two, not three: 99 is on no strip and so is not counted. The answer still empties the whole
    // list, 99 included.
    EXPECT_EQ(w.lastToast, QStringLiteral("Bypassed 2 effects."));
    EXPECT_EQ(mixer->bypassedIds, QSet<std::int32_t>({ 11, 12 }));
    EXPECT_TRUE(w.projectModified);
    EXPECT_TRUE(w.silentPluginIds.isEmpty());

    // Reported again after the answer; a second report replaces the open box and lists every id still reported.
    emit controller->pluginsSwallowAudio({ 11 });
    QMessageBox* first = openBox(w);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("Sound goes into Trial Comp and nothing comes out, so that track is silent."));
    emit controller->pluginsSwallowAudio({ 13 });
    QApplication::processEvents();
    QMessageBox* second = w.noSoundBox;
    ASSERT_TRUE(second);
    // Compares addresses only. The first box has been replaced by now and must not be read any
    // more.
    EXPECT_NE(second, first);
    // With two different names, Trial Comp and Old Verb, the sentence no longer names a plug-in;
    // the names move to the text below, one to a line.
    EXPECT_EQ(second->text(), QStringLiteral("Sound goes into these plugins and nothing comes out, so those tracks are silent."));
    EXPECT_EQ(second->informativeText().section(QStringLiteral("\n\n"), 0, 0),
              QStringLiteral("Old Verb on Track 3\nTrial Comp on Drums."));
    ASSERT_TRUE(bypassButton(second));
    EXPECT_EQ(bypassButton(second)->text(), QStringLiteral("Bypass Them"));
    bypassButton(second)->click();
    // Id 11 was already bypassed by the first answer and is counted again; the set of bypassed ids
    // grows by 13 alone.
    EXPECT_EQ(w.lastToast, QStringLiteral("Bypassed 2 effects."));
    EXPECT_EQ(mixer->bypassedIds, QSet<std::int32_t>({ 11, 12, 13 }));
}

// Covers the singular wording, the answer that changes nothing, a report that fits no strip, and
// the headless note.
TEST(PluginReport, NoSoundSingleIdLeaveAsIsAndHarness)
{
    // Sets up a window with 21 on strip 0 and 22 on strip 1, where only 21 has a name. The mixer
    // pointer is overwritten at each call, so after the second one it belongs to the headless
    // window.
    auto window = [](MainWindow& w, MixerView*& mixer) {
        mixer = new MixerView(&w);
        w.mixerViewWidget = mixer;
        mixer->strips = { makeStripRecord(0, QString(), 0, { 21 }), makeStripRecord(1, QString(), 0, { 22 }) };
        w.enginePluginNames = [] { return QList<QPair<std::int32_t, QString>>{ { 21, "Gate" } }; };
    };
    MainWindow w;
    MixerView* mixer = nullptr;
    window(w, mixer);
    // Id 22 is already known to lack its data. It is left out of the box, which therefore speaks
    // of one plug-in and one track.
    w.pluginController()->dataMissing.insert(22, QStringLiteral("its samples"));
    w.onPluginsSwallowAudio({ 21, 22 });
    QMessageBox* box = openBox(w);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Sound goes into Gate and nothing comes out, so that track is silent."));
    QAbstractButton* leave = nullptr;
    QStringList texts;
    for (QAbstractButton* b : box->buttons()) {
        texts << b->text();
        if (b->text() == QLatin1String("Leave As Is"))
            leave = b;
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Bypass It")));
    ASSERT_TRUE(leave);
    leave->click();
    // Leaving things as they are also settles the report: the ids are forgotten and nothing is
    // bypassed.
    EXPECT_TRUE(w.silentPluginIds.isEmpty());
    EXPECT_TRUE(mixer->bypassedIds.isEmpty());

    // An id that no strip holds shows nothing and stays reported.
    w.noSoundBox.clear();
    w.lastToast.clear();
    w.onPluginsSwallowAudio({ 77 });
    EXPECT_TRUE(w.lastToast.isEmpty());
    EXPECT_FALSE(w.noSoundBox);
    EXPECT_EQ(w.silentPluginIds, QList<std::int32_t>({ 77 }));

    MainWindow harness;
    harness.headless = true;
    window(harness, mixer);
    // This window knows of no missing data, so 22 is reported too, as "Plugin 22" for want of a
    // name. Gate comes first although 22 was passed first.
    harness.onPluginsSwallowAudio({ 22, 21 });
    EXPECT_EQ(harness.harnessNotes, QStringList({ QStringLiteral("passes no sound: Gate on Track 1; Plugin 22 on Track 2") }));
    EXPECT_TRUE(harness.silentPluginIds.isEmpty());
    EXPECT_FALSE(harness.noSoundBox);
}

// An audio file may have a saved effect chain beside it, named like the file plus ".mvfx". Its
// inserts are created one by one on a strip, and a plug-in path counts only if it lies in a
// plug-in folder.
TEST(PluginReport, EffectChainSidecar)
{
    const QString inside = touch("plugins/vst3/Good.vst3");
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", sandbox("plugins/vst3").toUtf8().constData(), 1);
    const QString outside = touch("pack/evil.so");
    const QString audio = touch("pack/kick.wav");
    QJsonArray inserts;
    // The four inserts cover the four outcomes: a built-in effect named by uid, a path outside the
    // plug-in folders, a path inside whose label is no string, and one whose creation fails.
    inserts.append(QJsonObject { { "stockUid", "morvellan.dynamiceq" }, { "name", "DynEQ" } });
    inserts.append(QJsonObject { { "path", outside }, { "label", "Evil" } });
    inserts.append(QJsonObject { { "path", inside }, { "label", 5 }, { "name", "Good" } });
    inserts.append(QJsonObject { { "path", inside }, { "label", "Fails" } });
    touch("pack/kick.wav.mvfx", QJsonDocument(QJsonObject { { "kind", "morvellan.audiofx" }, { "schema", 29 },
                                                            { "inserts", inserts } })
                                    .toJson());

    MainWindow w;
    auto* mixer = new MixerView(&w);
    w.mixerViewWidget = mixer;
    QStringList created;
    int next = 60;
    w.sidecarPluginCreator = [&](const QJsonObject& o) {
        // Each insert has either a path or a stockUid and the missing one reads as empty, so
        // joining the two gives whichever is there.
        created << o.value(QStringLiteral("path")).toString() + o.value(QStringLiteral("stockUid")).toString();
        return o.value(QStringLiteral("label")).toString() == QLatin1String("Fails") ? -1 : next++;
    };
    EXPECT_EQ(w.restoreEffectChainSidecar(audio, 0), 2);
    EXPECT_EQ(created, QStringList({ "morvellan.dynamiceq", inside, inside })) << "the .so beside the audio is never loaded";
    // The label 5 is not a string, so the name "Good" is used instead. The failed insert takes
    // neither an id nor a place.
    EXPECT_EQ(mixer->insertNames(0), (QList<QPair<std::int32_t, QString>>{ { 60, "DynEQ" }, { 61, "Good" } }));
    EXPECT_EQ(w.lastToast, QStringLiteral("Restored 2 effects onto Strip 1"));

    // The strip has effects now: refused.
    created.clear();
    // The refusal has to come before anything is created, otherwise instances would exist that no
    // strip holds. The empty list checks this.
    EXPECT_EQ(w.restoreEffectChainSidecar(audio, 0), 0);
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(w.lastToast, QStringLiteral("Strip 1 already has effects - dropped the audio without its saved chain."));
    EXPECT_EQ(w.statusText, w.lastToast);

    // No sidecar, not JSON, no inserts, a negative strip: nothing, no toast.
    w.lastToast.clear();
    const QString plain = touch("pack/snare.wav");
    const QString broken = touch("pack/hat.wav");
    touch("pack/hat.wav.mvfx", "not json");
    const QString empty = touch("pack/tom.wav");
    touch("pack/tom.wav.mvfx", R"({"kind":"morvellan.audiofx","schema":29,"inserts":[]})");
    // Uses strip 1, which is still empty, so the 0 comes from the sidecar and not from the refusal
    // of an occupied strip.
    for (const QString& a : { plain, broken, empty })
        EXPECT_EQ(w.restoreEffectChainSidecar(a, 1), 0) << a.toStdString();
    EXPECT_EQ(w.restoreEffectChainSidecar(audio, -1), 0);
    EXPECT_TRUE(w.lastToast.isEmpty());

    // Every insert failing: nothing placed, no toast.
    next = -1;
    w.sidecarPluginCreator = [](const QJsonObject&) { return -1; };
    EXPECT_EQ(w.restoreEffectChainSidecar(audio, 1), 0);
    EXPECT_TRUE(w.lastToast.isEmpty());
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
}

// Checks where dropped files go, when an editor may open, what a rescan reports, and what is shown
// when the Sampler does not load. Callbacks stand in for the loaders, so nothing real is loaded.
TEST(PluginReport, DropsRescanAndTheSampler)
{
    // Instrument files the Sampler reads: each names one sample beside it.
    const QString lib = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/lib");
    QDir().mkpath(lib);
    // One extension is in capitals on purpose: the Sampler has to recognise .MVINST as well as
    // .mvinst.
    for (const char* name : { "Piano.MVINST", "Strings.mvinst", "hit.wav" }) {
        QFile f(lib + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(name).endsWith(".wav") ? "RIFF" : R"({ "format": 1, "zones": [ { "sample": "hit.wav" } ] })");
    }
    MainWindow w;
    w.timeline->setRowCount(4);
    auto* mixer = new MixerView(&w);
    w.mixerViewWidget = mixer;
    PluginController* controller = w.pluginController();
    QStringList loads;
    controller->pluginLoader = [&](const QString& path, int track, const QString& uid) {
        loads << QStringLiteral("%1@%2%3").arg(path).arg(track).arg(uid);
        return 7;
    };
    QStringList samplers;
    w.samplerCreator = [&](int track, const QString& path) {
        samplers << QStringLiteral("%1@%2").arg(path).arg(track);
        return 33;
    };
    auto* timeline = new TimelineView(&w);
    auto* header = new TrackHeaderWidget(QStringLiteral("Keys"), 1, &w);
    SettingsDialog* settings = w.makeSettingsDialog();
    // Connects the signals of these four objects to the window. Before this call the drops, editor
    // requests and rescans emitted below would reach nothing.
    w.connectPluginSignals(mixer, timeline, header, settings);
    emit timeline->pluginDroppedOnTrack(2, lib + QStringLiteral("/Piano.MVINST"));
    emit timeline->pluginDroppedOnTrack(3, QStringLiteral("/usr/lib/vst3/ZamComp.vst3"));
    emit header->pluginDropped(1, QStringLiteral("/lib/Piano.mvinst"));
    EXPECT_EQ(samplers, QStringList({ lib + QStringLiteral("/Piano.MVINST@2") }));
    // The .vst3 dropped on the timeline and the .mvinst dropped on the header both arrive at the
    // plug-in loader, each with its own track number and an empty uid.
    EXPECT_EQ(loads, QStringList({ "/usr/lib/vst3/ZamComp.vst3@3", "/lib/Piano.mvinst@1" }));
    // The id returned by the Sampler's creator becomes the instrument of the track the file was
    // dropped on.
    EXPECT_EQ(mixer->instrumentPluginOf(2), 33);

    QStringList editors;
    controller->editorOpener = [&](std::int32_t id, const QString& path) { editors << QString::number(id) + path; };
    emit mixer->pluginEditorRequested(44);
    EXPECT_EQ(editors, QStringList({ "44" }));
    w.headlessRender = true;
    emit mixer->pluginEditorRequested(45);
    EXPECT_EQ(editors.size(), 1) << "no editor during a headless render";

    int scans = 0;
    controller->scanFolders = [&] {
        // The flag has to be on while the scan runs and off again afterwards. The count of scans
        // below proves that this check was reached at all.
        EXPECT_TRUE(controller->askAboutPicturesAfterScan);
        ++scans;
    };
    emit settings->pluginRescanRequested();
    EXPECT_EQ(scans, 1);
    EXPECT_FALSE(controller->askAboutPicturesAfterScan);
    EXPECT_EQ(w.statusText, QStringLiteral("Plugin folders rescanned"));
    EXPECT_EQ(w.lastToast, w.statusText);
    delete settings;

    // The Sampler does not load: status, toast and the box with the load report.
    w.samplerCreator = [](int, const QString&) { return -1; };
    QString title, text;
    // Receives the box while it is shown. Title and text are copied out, so the checks do not need
    // the box to exist afterwards.
    w.modalBoxShown = [&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
    };
    w.onTimelinePluginDropped(0, lib + QStringLiteral("/Strings.mvinst"));
    EXPECT_EQ(w.statusText, QStringLiteral("The Sampler could not be loaded"));
    EXPECT_EQ(w.lastToast, w.statusText);
    EXPECT_EQ(title, QStringLiteral("Sampler"));
    // Only the start is compared, because the rest of the text is the load report.
    EXPECT_TRUE(text.startsWith(QStringLiteral("The Sampler could not be loaded.\n\nMorvellanSampler.mvp ")))
        << text.toStdString();
}

// Windows under a panel are hidden while it is there and come back when it is destroyed, even if
// one of them was deleted in between.
TEST(PluginReport, PluginWindowsUnderACoveringPanel)
{
    MainWindow w;
    auto* covered = new PluginContainerWindow(1);
    auto* aside = new PluginContainerWindow(2);
    auto* closedMeanwhile = new PluginContainerWindow(3);
    // The panel will cover 0..800 by 0..600. This window spans 100..400 by 100..300 and lies under
    // it, while the one at 1500, 900 lies clear of it and has to stay visible.
    covered->setGeometry(100, 100, 300, 200);
    aside->setGeometry(1500, 900, 200, 100);
    closedMeanwhile->setGeometry(150, 150, 200, 200);
    for (QWidget* p : { static_cast<QWidget*>(covered), static_cast<QWidget*>(aside), static_cast<QWidget*>(closedMeanwhile) })
        p->show();
    auto* panel = new spotlight::Overlay;
    panel->setWindowFlag(Qt::Window);
    panel->setGeometry(0, 0, 800, 600);
    panel->show();
    w.hidePluginWindowsUnder(panel);
    EXPECT_FALSE(covered->isVisible());
    EXPECT_FALSE(closedMeanwhile->isVisible());
    EXPECT_TRUE(aside->isVisible());
    // Deleted while hidden, so bringing the others back must not touch this pointer.
    delete closedMeanwhile;
    // Destroying the panel is what brings the hidden windows back; no other call is made for it.
    delete panel;
    EXPECT_TRUE(covered->isVisible());
    EXPECT_TRUE(aside->isVisible());
    delete covered;
    delete aside;
}

// Lanes are saved with the project's plug-in number and run with the instance's id. The test
// follows that translation through a restore and then through a relocation that loads everything
// again under new ids.
TEST(PluginReport, ProjectAutomationFollowsTheRestoredIds)
{
    // No location remembered by an earlier test may be in play, as Gone has to be missing at
    // first.
    QSettings().remove(QStringLiteral("plugins/relocations"));
    MainWindow w;
    w.headless = true;
    auto* timeline = new TimelineView(&w);
    timeline->setTrackCount(3);
    w.timeline = timeline;
    Loader loader;
    loader.install(w);
    morvellan::ProjectState s;
    s.plugins = { pluginRecord(7, QStringLiteral("/opt/x/Kept.clap"), 0), pluginRecord(8, kGone, 1) };
    auto lane = [](int id, int track, int ref) {
        morvellan::AutomationLaneState l;
        l.laneId = id;
        l.name = QStringLiteral("Cutoff");
        l.parentTrack = track;
        l.trackIndex = track;
        l.targetKind = Automation::PluginParam;
        // The number of the plug-in's record in the project, here 7 or 8. The restore replaces it
        // by the running id.
        l.pluginRefId = ref;
        l.paramId = 3;
        morvellan::AutomationClipState c;
        c.durationSeconds = 4.0;
        c.points = { { 0.0, 0.2 }, { 4.0, 0.8 } };
        l.clips = { c };
        return l;
    };
    s.automation = { lane(1, 0, 7), lane(2, 1, 8) };
    w.applyProjectState(s);
    ASSERT_TRUE(timeline->laneForId(1));
    ASSERT_TRUE(timeline->laneForId(2));
    // Kept is the first plug-in to load and gets 500. Gone is refused, so its lane gets the id of
    // a placeholder instead of being dropped.
    EXPECT_EQ(timeline->laneForId(1)->target.pluginId, 500);
    EXPECT_EQ(timeline->laneForId(2)->target.pluginId, 1900000000) << "the lane stays with the kept plug-in";
    EXPECT_EQ(timeline->laneForId(1)->clips.value(0).points.size(), 2);

    const QString moved = touch("moved3/Gone.vst3/Contents/x86_64-linux/Gone.so");
    (void)moved;
    // The state is applied anew, so Kept is loaded again as 501 and Gone, now found, becomes 502.
    // Both lanes have to change their target, including the one whose plug-in never went missing.
    w.applyPluginRelocations({ { { kGone }, sandbox("moved3/Gone.vst3") } });
    EXPECT_EQ(timeline->laneForId(1)->target.pluginId, 501);
    EXPECT_EQ(timeline->laneForId(2)->target.pluginId, 502) << "the located plug-in's lane follows its new id";
    // The lanes are still two after the second pass, not doubled to four.
    EXPECT_EQ(timeline->automationLanes.size(), 2);
}
