// The questions before a project is replaced or the window closes: unsaved
// changes and their caption, and generated audio that no project holds.

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/AssetBin.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/project/SaveStatus.h"
#include "ui/mainwindow/project/UnsavedMediaDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace {

// A command that alters nothing, so pushing one moves the undo stack's index while the window's
// content and modified flag stay as they were. It keeps the default command id, so two pushes are
// never merged and count as two steps.
struct Step : QUndoCommand {
    void undo() override {}
    void redo() override {}
};

/** A file of the given bytes in the session's generated folder. */
QString generated(const QString& name, const QByteArray& bytes = QByteArray(64, 'a'))
{
    // The files go below the first generated folder because the deletion tests depend on place: a
    // noted file outside it is spared.
    const QString folder = AssetBin::generatedFolders().first() + QStringLiteral("/Tests");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    // Truncate matters since names such as take.wav recur across cases and tests; a leftover is
    // replaced by exactly the given bytes.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    // Cleaned, so the tests can compare it as a plain string with the paths that entries and the
    // dialog report. The file is closed when f goes out of scope, before the caller uses the path.
    return QDir::cleanPath(path);
}

// The setting outlasts the test that writes it, so the tests that change it put "ask" back as
// their last step.
void setPolicy(const QString& policy)
{
    app::openSettings()->setValue(settingskey::unsavedMediaPolicy, policy);
}

QString policy()
{
    return app::openSettings()->value(settingskey::unsavedMediaPolicy).toString();
}

// A file row reads name, six spaces, then size and time; taking the section before the first run
// of six spaces gives "Take 1" from "Take 1      3.00 MiB   -   10:15:30". A heading has no such
// run and comes back whole.
QStringList rowTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text().section(QStringLiteral("      "), 0, 0);
    return out;
}

// UI_ARTEFACT_DIR has to be a string literal, as it is joined to "/" at compile time. The folder
// is made first because saving a picture does not create it.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

} // namespace

TEST(SaveQuestions, TheCaptionSaysHowMuchIsUnsaved)
{
    // Fields are: has a file, is unsaved, change count, expected caption. Without a file the other
    // two are ignored, so a count of 3 still gives "Not saved yet". With a file and nothing
    // unsaved the caption is empty even at a count of 2. A count of 0 or -1 on an unsaved project
    // drops the number, as there is none to state.
    const std::tuple<bool, bool, int, const char*> cases[] = {
        {false, true, 3, "Not saved yet"},     {false, false, 0, "Not saved yet"},
        {true, false, 2, ""},                  {true, true, 1, "1 change not saved"},
        {true, true, 2, "2 changes not saved"}, {true, true, 0, "Changes not saved"},
        {true, true, -1, "Changes not saved"},
    };
    for (const auto& [file, unsaved, count, text] : cases)
        EXPECT_EQ(saveStatusText(file, unsaved, count), QString::fromUtf8(text)) << file << unsaved << count;

    // The count is the distance between the stack's index and its clean index. A new stack is
    // clean at 0, so two pushes give 2; after setClean() at 2, one undo gives |1 - 2| = 1.
    QUndoStack stack;
    EXPECT_EQ(unsavedChangeCount(&stack), 0);
    stack.push(new Step);
    stack.push(new Step);
    EXPECT_EQ(unsavedChangeCount(&stack), 2);
    stack.setClean();
    stack.undo();
    EXPECT_EQ(unsavedChangeCount(&stack), 1); // undoing past the save counts too
    // Pushing at index 1 throws away the undone second step, and with it the clean index 2. No
    // distance can be given any more, hence -1, the same answer as for no stack at all.
    stack.push(new Step);                      // the saved state can no longer be reached
    EXPECT_EQ(unsavedChangeCount(&stack), -1);
    EXPECT_EQ(unsavedChangeCount(nullptr), -1);
}

// Each row gets its own window and answers the question through the hooks in place of a user. The
// window is first asked while unchanged, then again after one undo step, and must show exactly one
// box over both calls.
TEST(SaveQuestions, UnsavedChangesAskToSaveDiscardOrCancel)
{
    // answer, saved before, Save As answer -> may go on, file written
    struct Case {
        QMessageBox::StandardButton answer;
        bool savedBefore;
        // No value stands for a cancelled name sheet. In the row that saves a project saved
        // before, it also shows that no name is asked for: a cancelled sheet would have stopped
        // the save.
        std::optional<QString> saveAsName;
        bool goOn;
    };
    const Case cases[] = {
        {QMessageBox::Cancel, true, {}, false},
        {QMessageBox::Discard, true, {}, true},
        {QMessageBox::Save, true, {}, true},
        {QMessageBox::Save, false, std::nullopt, false},               // Save As cancelled
        {QMessageBox::Save, false, QStringLiteral("Questioned"), true}, // Save As went through
    };
    for (const Case& c : cases) {
        MainWindow w;
        QStringList boxes;
        // The hook receives the finished box, and setResult() stands for the click. Save has to be
        // the default button, so that pressing Enter keeps the work.
        w.modalBoxShown = [&](QMessageBox* box) {
            boxes << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') + box->informativeText();
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Save));
            box->setResult(c.answer);
        };
        w.askNameSheet = [&](const QString&, const QString&, const QString&) { return c.saveAsName; };
        EXPECT_TRUE(w.maybeSaveChanges()); // nothing unsaved: no question
        EXPECT_TRUE(boxes.isEmpty());

        if (c.savedBefore) {
            // The first save needs a name whatever the row says, so the sheet is answered here
            // with a fixed one. The row's own answer is put back afterwards, for the save that the
            // question may start.
            w.askNameSheet = [](const QString&, const QString&, const QString&) {
                return std::optional<QString>(QStringLiteral("Asked Before"));
            };
            w.saveProjectAs();
            // The row would prove nothing from an unsaved start, so the test stops here if the
            // first save did not leave the window unchanged.
            ASSERT_FALSE(w.hasUnsavedChanges());
            w.askNameSheet = [&](const QString&, const QString&, const QString&) { return c.saveAsName; };
        }
        w.undoStack->push(new Step); // only undo history: still unsaved
        ASSERT_TRUE(w.hasUnsavedChanges());
        EXPECT_EQ(w.maybeSaveChanges(), c.goOn) << int(c.answer);
        // Comparing the whole list also shows that saving or cancelling the name sheet brings up
        // no second box.
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Unsaved Changes|This project has unsaved changes.|Do you want "
                                                    "to save your changes before continuing?")});
        // After Save, going on and being saved must agree: the cancelled name sheet returns false
        // and leaves the changes unsaved, while the two completed saves return true and leave
        // none.
        if (c.answer == QMessageBox::Save)
            EXPECT_EQ(w.hasUnsavedChanges(), !c.goOn);
    }
}

// Runs the same set of files through each policy and checks three things: whether the window may
// go on, whether the dialog came up, and which files are left on disk and in the bin.
TEST(SaveQuestions, ThePolicyKeepsDeletesOrAsksAboutGeneratedAudio)
{
    QTemporaryDir project;
    struct Case {
        const char* policy;
        genmedia::UnsavedMediaDialog::Choice choice;
        bool goOn;
        bool asked;
        QStringList gone; // names deleted
    };
    // "keep" goes on without a question. "delete" also removes the import, which the dialog would
    // not have listed. An unknown value such as "odd" is treated like "ask". Deleting from the
    // dialog takes just the two listed files, so the import stays. The kit file and the one
    // already held by the project survive in each row.
    const Case cases[] = {
        {"keep", genmedia::UnsavedMediaDialog::Cancelled, true, false, {}},
        {"delete", genmedia::UnsavedMediaDialog::Cancelled, true, false,
         {QStringLiteral("take.wav"), QStringLiteral("bounce.wav"), QStringLiteral("import.wav")}},
        {"ask", genmedia::UnsavedMediaDialog::Cancelled, false, true, {}},
        {"odd", genmedia::UnsavedMediaDialog::Keep, true, true, {}},
        {"ask", genmedia::UnsavedMediaDialog::Delete, true, true,
         {QStringLiteral("take.wav"), QStringLiteral("bounce.wav")}},
    };
    for (const Case& c : cases) {
        AssetBin& bin = AssetBin::instance();
        // The bin is one shared instance, so entries from the previous row have to go before this
        // one starts.
        bin.clear();
        MainWindow w;
        int shown = 0;
        QStringList rows;
        // Stands in for the user while the dialog would be open. A row whose choice is Cancelled
        // touches nothing here, which leaves the dialog's choice at its starting value.
        w.unsavedMediaDialogShown = [&](genmedia::UnsavedMediaDialog* dialog) {
            ++shown;
            rows = rowTexts(dialog->list());
            // The dialog hands its choice; its own buttons are tested below.
            if (c.choice == genmedia::UnsavedMediaDialog::Delete) {
                // deleteChecked() asks once more in a box of its own; without this Yes the choice
                // would stay Cancelled.
                dialog->boxShown = [](QMessageBox* box) { box->setResult(QMessageBox::Yes); };
                dialog->deleteChecked();
            } else if (c.choice == genmedia::UnsavedMediaDialog::Keep) {
                dialog->keepFiles();
            }
        };
        setPolicy(QString::fromUtf8(c.policy));
        // With an empty bin the policy makes no difference: even "ask" goes on without the dialog.
        EXPECT_TRUE(w.resolveUnsavedMedia()); // nothing noted yet: no question
        EXPECT_EQ(shown, 0);

        const QString take = generated(QStringLiteral("take.wav"));
        const QString bounce = generated(QStringLiteral("bounce.wav"));
        const QString import = generated(QStringLiteral("import.wav"));
        const QString kit = generated(QStringLiteral("kit.wav"));
        const QString saved = generated(QStringLiteral("saved.wav"));
        // The bounce is noted before the take, yet the expected rows put recordings first: the
        // dialog groups by kind and not by the order of noting.
        bin.noteFile(bounce, AssetBin::Render, QStringLiteral("Bounce"));
        bin.noteFile(import, AssetBin::Import, QStringLiteral("Import"));
        bin.noteFile(take, AssetBin::Recording, QStringLiteral("Take"));
        bin.noteFile(kit, AssetBin::Kit, QStringLiteral("Kit"));
        bin.noteFile(saved, AssetBin::Recording, QStringLiteral("Saved"));
        // This path is noted but never written, and the expected rows leave it out.
        bin.noteFile(project.path() + QStringLiteral("/gone.wav"), AssetBin::Recording, QStringLiteral("Gone"));
        bin.copyIntoFolder(project.path() + QStringLiteral("/Audio")); // every file a project holds now ...
        // Noting a path again after the copy makes it count as unsaved once more. saved.wav is not
        // noted again, so it stays held by the project and is neither listed nor deleted.
        bin.noteFile(take, AssetBin::Recording, QStringLiteral("Take")); // ... but these were made after
        bin.noteFile(bounce, AssetBin::Render, QStringLiteral("Bounce"));
        bin.noteFile(import, AssetBin::Import, QStringLiteral("Import"));
        bin.noteFile(kit, AssetBin::Kit, QStringLiteral("Kit"));

        EXPECT_EQ(w.resolveUnsavedMedia(), c.goOn) << c.policy;
        EXPECT_EQ(shown, c.asked ? 1 : 0) << c.policy;
        if (c.asked)
            EXPECT_EQ(rows, (QStringList{QStringLiteral("RECORDINGS"), QStringLiteral("Take"),
                                         QStringLiteral("BOUNCES"), QStringLiteral("Bounce")}));
        for (const QString& path : {take, bounce, import, kit, saved}) {
            const bool gone = c.gone.contains(QFileInfo(path).fileName());
            EXPECT_EQ(QFileInfo::exists(path), !gone) << c.policy << " " << path.toStdString();
        }
        // Deleting must also drop the bin's entry: none without a home may still name a deleted
        // file. Entries with a home are let through, since the project's copies carry the same
        // file names.
        for (const AssetBin::Entry& e : bin.entries())
            EXPECT_FALSE(e.home.isEmpty() && c.gone.contains(QFileInfo(e.path).fileName())) << e.path.toStdString();
    }
    setPolicy(QStringLiteral("ask"));
}

// Offers five paths for deletion, of which one may go. The others are spared by their origin,
// their place, their link target, or because the bin never noted them.
TEST(SaveQuestions, DeletingSparesRecoveredFilesAndFilesElsewhere)
{
    // The template puts this folder under the home directory instead of the usual temporary place;
    // the six X become random characters.
    QTemporaryDir elsewhere(QDir::homePath() + QStringLiteral("/outside-XXXXXX"));
    AssetBin& bin = AssetBin::instance();
    bin.clear();
    const QString own = generated(QStringLiteral("own.wav"));
    const QString recovered = generated(QStringLiteral("recovered.wav"));
    const QString outside = elsewhere.path() + QStringLiteral("/outside.wav");
    QFile(own).copy(outside);
    const QString link = generated(QStringLiteral("link.wav"));
    // generated() has just made a real file at this path, and a link cannot be created over an
    // existing name.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(outside, link));
    bin.noteFile(own, AssetBin::Recording, {});
    // The fourth argument marks the file as recovered; that alone spares it, as it lies in the
    // same folder as own.wav.
    bin.noteFile(recovered, AssetBin::Recording, {}, AssetBin::kRecovered);
    bin.noteFile(outside, AssetBin::Recording, {});
    bin.noteFile(link, AssetBin::Recording, {});
    EXPECT_EQ(bin.deleteUnsaved({own, recovered.toUpper().isEmpty() ? QString() : recovered, outside, link,
                                 QStringLiteral("/never/noted.wav")}),
              1);
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(recovered));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // isSymLink() looks at the link itself, whereas exists() would follow it and answer for the
    // target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Four files were noted and one deleted. Spared files keep their entries.
    EXPECT_EQ(bin.entries().size(), 3);
}

// Hands the dialog entries built by hand, while the bin is empty, and drives its buttons' methods
// directly. It checks the rows first, then both actions with nothing ticked, then deletion refused
// and confirmed.
TEST(SaveQuestions, TheUnsavedAudioDialogListsGroupsAndActs)
{
    AssetBin::instance().clear();
    QTemporaryDir other;
    // Exactly 3 * 1024 * 1024 bytes, so the row's size must read "3.00 MiB" with no rounding.
    const QString take = generated(QStringLiteral("take.wav"), QByteArray(3 * 1024 * 1024, 'x'));
    const QString b1 = generated(QStringLiteral("bounce 1.wav"), QByteArray(1536, 'y'));
    // This file lies in a different folder from the other two, which is what makes the place label
    // end in "(and other temporary folders)".
    const QString b2 = other.path() + QStringLiteral("/bounce 2.wav");
    QFile(b1).copy(b2);
    QList<AssetBin::Entry> entries;
    // A fixed time makes the row's "10:15:30" predictable.
    const QDateTime at(QDate(2026, 3, 14), QTime(10, 15, 30));
    for (const auto& [path, kind, name] : {std::tuple{take, 0, "Take 1"}, std::tuple{b1, 1, "Bounce 1"},
                                           std::tuple{b2, 1, "Bounce 2"}}) {
        AssetBin::Entry e;
        e.path = QDir::cleanPath(path);
        e.kind = kind;
        e.name = QString::fromUtf8(name);
        e.added = at;
        entries << e;
    }
    genmedia::UnsavedMediaDialog dialog(nullptr, entries);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Unsaved Audio"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("UmTitle"))->text(),
              QStringLiteral("3 audio files were created this session and are not in a project"));
    EXPECT_EQ(rowTexts(dialog.list()), (QStringList{QStringLiteral("RECORDINGS"), QStringLiteral("Take 1"),
                                                    QStringLiteral("BOUNCES"), QStringLiteral("Bounce 1"),
                                                    QStringLiteral("Bounce 2")}));
    EXPECT_EQ(dialog.list()->item(1)->text(), QStringLiteral("Take 1      3.00 MiB   -   10:15:30"));
    // A heading has no flags and so cannot be ticked. It still takes up a row, so the files sit at
    // 1, 3 and 4.
    EXPECT_EQ(dialog.list()->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("UmWhere"))
                    ->text()
                    .endsWith(QStringLiteral("  (and other temporary folders)")));
    // The files start out ticked; the headings add nothing to the list.
    EXPECT_EQ(dialog.checkedFiles(), (QStringList{entries[0].path, entries[1].path, entries[2].path}));

    // expandedTo() takes the larger value for each side, so the picture is at least 620 wide and
    // as high as the hint asks.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(620, 0)));
    dialog.show();
    ASSERT_TRUE(dialog.grab().save(artefact(QStringLiteral("unsaved-audio-3-files.png"))));
    dialog.hide();

    QStringList boxes;
    // Captured by reference, so a later assignment changes how the same hook answers the next box.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    dialog.boxShown = [&](QMessageBox* box) {
        boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        box->setResult(answer);
    };
    // Nothing ticked: both actions say so and the question stays.
    for (int i = 0; i < dialog.list()->count(); ++i) {
        // Headings are skipped, because setting a check state on one would give it a box to tick.
        if (dialog.list()->item(i)->flags() & Qt::ItemIsUserCheckable)
            dialog.list()->item(i)->setCheckState(Qt::Unchecked);
    }
    dialog.deleteChecked();
    dialog.saveCheckedTo();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Nothing Checked|Tick the files you want to delete first."),
                                  QStringLiteral("Nothing Checked|Tick the files you want to save first.")}));
    EXPECT_EQ(dialog.choice(), genmedia::UnsavedMediaDialog::Cancelled);

    // Delete asks first; No keeps the dialog, Yes chooses and remembers "keep".
    dialog.list()->item(1)->setCheckState(Qt::Checked);
    // Rows 1 and 4 are Take 1 and Bounce 2, the "2 audio file(s)" of the question.
    dialog.list()->item(4)->setCheckState(Qt::Checked);
    setPolicy(QStringLiteral("ask"));
    // The tick takes effect only with a completed choice: after No the policy is still "ask".
    // After Yes it becomes "keep", so one confirmed deletion does not turn into silent deletion
    // later.
    dialog.dontAsk()->setChecked(true);
    boxes.clear();
    answer = QMessageBox::No;
    dialog.deleteChecked();
    EXPECT_EQ(dialog.choice(), genmedia::UnsavedMediaDialog::Cancelled);
    EXPECT_EQ(policy(), QStringLiteral("ask"));
    answer = QMessageBox::Yes;
    dialog.deleteChecked();
    EXPECT_EQ(boxes.value(0), QStringLiteral("Delete Audio Files|Permanently delete 2 audio file(s)?\n\nThis cannot "
                                             "be undone."));
    EXPECT_EQ(dialog.choice(), genmedia::UnsavedMediaDialog::Delete);
    EXPECT_EQ(policy(), QStringLiteral("keep"));
    EXPECT_TRUE(QFileInfo::exists(take)); // the caller deletes
    setPolicy(QStringLiteral("ask"));
}

// Calls saveCheckedTo() three times on one dialog: with no folder chosen, with one file that
// cannot be copied, and with that file unticked. The first two must leave both the choice and the
// policy alone.
TEST(SaveQuestions, SavingCheckedFilesCopiesUnderFreeNamesOrStaysOnFailure)
{
    QTemporaryDir target;
    const QString take = generated(QStringLiteral("take.wav"));
    // Has to exist while the dialog is built and is removed later, so that its copy fails at the
    // moment of saving.
    const QString missing = generated(QStringLiteral("vanished.wav"));
    QList<AssetBin::Entry> entries;
    for (const QString& path : {take, missing}) {
        AssetBin::Entry e;
        e.path = path;
        e.name = QFileInfo(path).completeBaseName();
        e.added = QDateTime::currentDateTime();
        entries << e;
    }
    QFile(take).copy(target.path() + QStringLiteral("/take.wav")); // the name is taken there
    genmedia::UnsavedMediaDialog dialog(nullptr, entries);
    QStringList boxes;
    dialog.boxShown = [&](QMessageBox* box) { boxes << box->windowTitle() + QLatin1Char('|') + box->text(); };
    QString folder;
    // Returns the variable's value at the time of the call. It starts empty, which counts as a
    // cancelled folder dialog, and is filled in before the second attempt.
    dialog.folderChooser = [&] { return folder; };
    setPolicy(QStringLiteral("ask"));
    dialog.dontAsk()->setChecked(true);

    dialog.saveCheckedTo(); // the folder dialog cancelled
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dialog.choice(), genmedia::UnsavedMediaDialog::Cancelled);

    QFile::remove(missing);
    folder = target.path();
    dialog.saveCheckedTo(); // one copy fails: said, and the question stays
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Some Files Were Not Saved|1 of 2 could not be copied:\n\n"
                                                "vanished.wav\n\nThe originals have been left where they are.")});
    EXPECT_EQ(dialog.choice(), genmedia::UnsavedMediaDialog::Cancelled);
    EXPECT_EQ(policy(), QStringLiteral("ask"));
    // A failed file does not hold back the others: take.wav was copied, under the next free name
    // because the plain one was taken.
    EXPECT_TRUE(QFileInfo::exists(target.path() + QStringLiteral("/take_1.wav")));
    EXPECT_TRUE(QFileInfo::exists(take));

    dialog.list()->item(2)->setCheckState(Qt::Unchecked); // heading, take, vanished
    dialog.saveCheckedTo();
    EXPECT_EQ(boxes.size(), 1);
    // take_1.wav from the failed attempt is still there, so the next free name is take_2.wav. An
    // equal file is not reused here, unlike in copyIntoFolder().
    EXPECT_TRUE(QFileInfo::exists(target.path() + QStringLiteral("/take_2.wav")));
    EXPECT_EQ(dialog.choice(), genmedia::UnsavedMediaDialog::SavedTo);
    EXPECT_EQ(policy(), QStringLiteral("keep"));
    setPolicy(QStringLiteral("ask"));
}

// Two sources share a name but differ in content, and a third file already lies in the target
// folder. The test follows which get copied, under what name, and what a repeated call does.
TEST(SaveQuestions, CollectingIntoAFolderNamesCopiesAndReusesEqualFiles)
{
    QTemporaryDir a, b, project;
    AssetBin& bin = AssetBin::instance();
    bin.clear();
    const QString audio = project.path() + QStringLiteral("/Audio");
    const QString first = a.path() + QStringLiteral("/kick.wav");
    const QString second = b.path() + QStringLiteral("/kick.wav");
    const QString inside = audio + QStringLiteral("/inside.wav");
    QDir().mkpath(audio);
    for (const auto& [path, bytes] : {std::pair{first, QByteArray("one")}, std::pair{second, QByteArray("two")},
                                      std::pair{inside, QByteArray("in")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    bin.noteFile(first, AssetBin::Recording, {});
    bin.noteFile(second, AssetBin::Recording, {});
    bin.noteFile(inside, AssetBin::Recording, {});
    const QHash<QString, QString> moved = bin.copyIntoFolder(audio);
    // The result maps cleaned source paths to their new places. inside.wav is already where it
    // belongs and is not among them, though it gets a home like the others.
    EXPECT_EQ(moved.size(), 2);
    EXPECT_EQ(moved.value(QDir::cleanPath(first)), audio + QStringLiteral("/kick.wav"));
    EXPECT_EQ(moved.value(QDir::cleanPath(second)), audio + QStringLiteral("/kick_1.wav"));
    for (const AssetBin::Entry& e : bin.entries())
        EXPECT_EQ(e.home, QDir::cleanPath(audio)) << e.path.toStdString();
    EXPECT_TRUE(bin.unsavedEntries().isEmpty());

    // Again: nothing copied. A new note of the first source finds its equal copy.
    EXPECT_TRUE(bin.copyIntoFolder(audio).isEmpty());
    // Noting the source again makes it unsaved, so the next call handles it afresh. It finds
    // kick.wav with the same bytes and maps to that, and the folder stays at three files.
    bin.noteFile(first, AssetBin::Recording, {});
    EXPECT_EQ(bin.copyIntoFolder(audio).value(QDir::cleanPath(first)), audio + QStringLiteral("/kick.wav"));
    EXPECT_EQ(QDir(audio).entryList(QDir::Files).size(), 3);
    // An empty folder name is answered with an empty result and no copying.
    EXPECT_TRUE(bin.copyIntoFolder(QString()).isEmpty());
}

// Takes a picture of the real box. It is shown without blocking, events are processed so that it
// gets painted, and it is hidden again before the answer is set.
TEST(SaveQuestions, TheUnsavedChangesQuestionAsItLooks)
{
    MainWindow w;
    w.resize(900, 600);
    // Here the flag alone makes the project unsaved; the undo stack is empty.
    w.projectModified = true;
    bool grabbed = false;
    w.modalBoxShown = [&](QMessageBox* box) {
        box->show();
        QApplication::processEvents();
        grabbed = box->grab().save(artefact(QStringLiteral("unsaved-changes.png")));
        box->hide();
        box->setResult(QMessageBox::Cancel);
    };
    EXPECT_FALSE(w.maybeSaveChanges());
    EXPECT_TRUE(grabbed);
}
