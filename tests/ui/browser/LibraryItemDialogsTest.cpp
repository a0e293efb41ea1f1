// Items into and out of the user library: the options dialog, dropped
// patterns and sounds, file names, rename and delete.
#include "ui/browser/LibraryItemDialogs.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDragMoveEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace userlib;

namespace {

QString artefact(const QString& name)
{
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Makes a small file that has the right name but no playable sound. The parent folder must exist,
// as opening a file does not create it. A failing ASSERT here leaves only this helper; the calling
// test goes on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
}

// Answers the options dialog with a name and the option, or cancels.
struct Answer
{
    // Keeps a copy of the process-wide askers, and the destructor puts it back. Askers that a test
    // replaces directly, such as rename and confirm, are restored this way too, so even those
    // tests create an Answer.
    Answer() : saved(libraryItemAskers()) {}
    ~Answer() { libraryItemAskers() = saved; }
    void options(std::optional<QString> name, bool option)
    {
        // The dialog is never run: this function stands in for the user and its return value for
        // the accepted state. It holds a pointer to this Answer, which therefore has to live as
        // long as the asker is installed.
        libraryItemAskers().runOptions = [this, name, option](QDialog& d) {
            title = d.windowTitle();
            // Cleared on each run, so the list describes the latest dialog and not all of them
            // together.
            labels.clear();
            for (QLabel* l : d.findChildren<QLabel*>())
                labels << l->text();
            box = d.findChild<QCheckBox*>()->text();
            // No name means the user cancels. The texts are recorded before this point, so a
            // cancelled dialog can still be checked.
            if (!name)
                return false;
            d.findChild<QLineEdit*>()->setText(*name);
            d.findChild<QCheckBox*>()->setChecked(option);
            return true;
        };
    }
    LibraryItemAskers saved;
    // An empty title after a call means that no dialog was opened.
    QString title, box;
    QStringList labels;
};

// The drop carries only the pattern's id as UTF-8 text, not the pattern itself; saving is left to
// the host. The caller owns the result.
QMimeData* patternDrop(const QString& id)
{
    auto* m = new QMimeData;
    m->setData(QStringLiteral("application/x-morvellan-pattern-id"), id.toUtf8());
    return m;
}

} // namespace

TEST(LibraryItems, NamesExtensionsAndTheDialog)
{
    EXPECT_EQ(libraryExtension(0), QStringLiteral("wav"));
    EXPECT_EQ(libraryExtension(1), QStringLiteral("mvpat"));
    EXPECT_EQ(libraryExtension(2), QStringLiteral("mvmid"));
    EXPECT_EQ(libraryExtension(3), QStringLiteral("mvauto"));
    // A kind outside 0 to 3 falls back to the extension for audio.
    EXPECT_EQ(libraryExtension(7), QStringLiteral("wav"));
    const QString audio = userLibraryFolder() + "/Audio/";
    // The name is trimmed and the characters "/" and ":" become "-", so " a/b:c " cannot point
    // into another folder.
    EXPECT_EQ(libraryFilePathFor(0, " a/b:c "), audio + "a-b-c.wav");
    // A name with nothing left after trimming becomes "Untitled".
    EXPECT_EQ(libraryFilePathFor(3, "  "), userLibraryFolder() + "/Automation/Untitled.mvauto");
    const QString kick = libraryFilePathFor(0, "Kick");
    EXPECT_EQ(kick, audio + "Kick.wav");
    touch(kick);
    // The number appears only because Kick.wav now exists on disk. The path is chosen by looking
    // at the folder, so a file left behind here would change the names that other tests expect.
    EXPECT_EQ(libraryFilePathFor(0, "Kick"), audio + "Kick (2).wav");
    QFile::remove(kick);

    QWidget parent;
    // The dialog is declared after its parent and so destroyed first. It then leaves the parent's
    // list of children and is not deleted a second time.
    std::unique_ptr<QDialog> d(buildLibraryItemDialog(&parent, "Save Pattern to Library", "Verse Groove",
                                                      "Include associated plugins and FX chain",
                                                      "Unchecked saves the MIDI notes only, so you can drop them onto "
                                                      "any instrument later."));
    EXPECT_TRUE(d->isModal());
    // The suggested name is fully selected, so typing replaces it at once.
    EXPECT_EQ(d->findChild<QLineEdit*>()->selectedText(), QStringLiteral("Verse Groove"));
    EXPECT_TRUE(d->findChild<QCheckBox*>()->isChecked());
    d->resize(360, d->sizeHint().height());
    d->show();
    QApplication::processEvents();
    ASSERT_TRUE(d->grab().save(artefact(QStringLiteral("library_save_pattern_dialog.png"))));

    Answer a;
    a.options(QStringLiteral("   "), true); // spaces only: not accepted
    // The dialog was confirmed, but a blank name counts as a cancel.
    EXPECT_FALSE(askLibraryItemOptions(&parent, "T", "x", "o", "").accepted);
    a.options(std::nullopt, false);         // cancelled: the defaults
    const LibraryItemChoice none = askLibraryItemOptions(&parent, "T", "x", "o", "");
    EXPECT_FALSE(none.accepted);
    // The unchecked state and the suggested name "x" do not come through when the user cancels:
    // the result has its default values, with extras on and an empty name.
    EXPECT_TRUE(none.includeExtras);
    EXPECT_TRUE(none.name.isEmpty());
    a.options(QStringLiteral("  Name "), false);
    const LibraryItemChoice some = askLibraryItemOptions(&parent, "T", "x", "o", "");
    EXPECT_TRUE(some.accepted);
    EXPECT_FALSE(some.includeExtras);
    // The spaces around the typed name are removed before the caller sees it.
    EXPECT_EQ(some.name, QStringLiteral("Name"));
    EXPECT_EQ(a.labels, QStringList { "Name" }); // no hint label for an empty hint
}

TEST(LibraryItems, DroppedPatternsGoWhereTheOptionSays)
{
    struct Case { const char* name; bool option; bool instrument; const char* folder; bool notesOnly; const char* message; };
    // Two things decide the result. The checkbox picks the folder and file type: Patterns with
    // .mvpat or MIDI with .mvmid. The instrument changes only the message: without one the file is
    // still a .mvpat saved with notesOnly false, but the user is told that just the notes were
    // kept.
    const Case cases[] = {
        { "with instrument", true, true, "/Patterns/Groove.mvpat", false, "Saved preset Groove (with its instrument and FX)" },
        { "no instrument", true, false, "/Patterns/Groove.mvpat", false,
          "Saved Groove - notes only: that pattern has no instrument assigned to save with it." },
        { "notes only", false, true, "/MIDI/Groove.mvmid", true, "Saved MIDI Groove (notes only)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Answer for each row, so the title and box checked below were recorded in that row.
        Answer a;
        a.options(QStringLiteral("Groove"), c.option);
        QString target;
        bool notesOnly = false;
        QStringList messages;
        int reloads = 0;
        LibraryItemHost host;
        // Only records what it is given and writes no file. Groove.mvpat therefore stays free, and
        // the second row gets the same path as the first instead of "Groove (2)".
        host.savePattern = [&](const QString& id, const QString& t, bool n) {
            EXPECT_EQ(id, QStringLiteral("pat-7"));
            target = t;
            notesOnly = n;
            return true;
        };
        host.patternHasInstrument = [&](const QString&) { return c.instrument; };
        host.onStatus = [&](const QString& m) { messages << m; };
        host.reload = [&] { ++reloads; };
        std::unique_ptr<QMimeData> mime(patternDrop(QStringLiteral("pat-7")));
        saveDroppedToLibrary(mime.get(), host);
        EXPECT_EQ(a.title, QStringLiteral("Save Pattern to Library"));
        EXPECT_EQ(a.box, QStringLiteral("Include associated plugins and FX chain"));
        EXPECT_EQ(target, userLibraryFolder() + c.folder);
        EXPECT_EQ(notesOnly, c.notesOnly);
        EXPECT_EQ(messages, QStringList { QString::fromLatin1(c.message) });
        // A saved pattern makes the list reload exactly once.
        EXPECT_EQ(reloads, 1);
    }
    // An empty id, or a failed save, reports nothing.
    Answer a;
    a.options(QStringLiteral("Groove"), true);
    QStringList messages;
    LibraryItemHost host;
    // False means the save failed. The dropping code then stays silent, so any text for the user
    // has to come from the host.
    host.savePattern = [](const QString&, const QString&, bool) { return false; };
    host.onStatus = [&](const QString& m) { messages << m; };
    std::unique_ptr<QMimeData> empty(patternDrop(QString()));
    saveDroppedToLibrary(empty.get(), host);
    // Checked before the next drop, because that one does open the dialog and fills in the title.
    // An empty id ends before any question is asked.
    EXPECT_TRUE(a.title.isEmpty());
    std::unique_ptr<QMimeData> failing(patternDrop(QStringLiteral("p")));
    saveDroppedToLibrary(failing.get(), host);
    EXPECT_TRUE(messages.isEmpty());
}

// The parts share one host and switch its callbacks on as they go: first plain copies, then a
// sound already kept, and last an edited clip.
TEST(LibraryItems, DroppedSoundsCopiesRendersAndOnesAlreadyKept)
{
    QTemporaryDir dir;
    QList<QUrl> urls;
    // Four files, of which notes.txt is no sound and is passed over without a message, so three
    // are copied and counted.
    for (const char* n : { "kick.wav", "snare.wav", "notes.txt", "hat.flac" }) {
        touch(dir.filePath(QString::fromLatin1(n)));
        urls << QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(n)));
    }
    QStringList copies, messages;
    LibraryItemHost host;
    // Notes the source file and the name suggested for the library, which is the file name without
    // its extension.
    host.saveToLibrary = [&](const QString& path, const QString& name) {
        copies << QFileInfo(path).fileName() + "=" + name;
        return true;
    };
    host.onStatus = [&](const QString& m) { messages << m; };
    QMimeData three;
    three.setUrls(urls);
    saveDroppedToLibrary(&three, host);
    EXPECT_EQ(copies, (QStringList { "kick.wav=kick", "snare.wav=snare", "hat.flac=hat" }));
    EXPECT_EQ(messages, QStringList { "Saved 3 files to your library" });

    copies.clear();
    messages.clear();
    QMimeData one;
    one.setUrls({ urls[0] });
    saveDroppedToLibrary(&one, host);
    EXPECT_EQ(copies.size(), 1);
    // A single copy adds no message of its own; the summary with a number is for several files.
    EXPECT_TRUE(messages.isEmpty());

    // Already below the library folder, also in other letter case.
    copies.clear();
    QMimeData kept;
    // This file does not exist, so the decision rests on comparing the paths alone, without regard
    // to letter case.
    kept.setUrls({ QUrl::fromLocalFile(userLibraryFolder().toUpper() + "/Audio/Loops/Beat.wav") });
    saveDroppedToLibrary(&kept, host);
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(messages, QStringList { "Beat is already in your library" });

    // An edited clip: checked renders, unchecked copies the original, failure says so.
    Answer a;
    QString rendered;
    bool renderWorks = true;
    // Set only now, so the drops above took the plain copy path without a dialog. From here on
    // kick.wav counts as edited and brings up the options.
    host.isEditedClip = [](const QString& p) { return p.endsWith("kick.wav"); };
    host.renderEditedClip = [&](const QString&, const QString& target) {
        rendered = target;
        // Read through a reference, so the test can make the next render fail without replacing
        // the callback.
        return renderWorks;
    };
    messages.clear();
    copies.clear();
    a.options(QStringLiteral("Big Kick"), true);
    saveDroppedToLibrary(&one, host);
    EXPECT_EQ(a.title, QStringLiteral("Save Audio to Library"));
    EXPECT_EQ(a.box, QStringLiteral("Include associated modifications and FX chain"));
    // The host is given a finished path below Audio. Nothing is written there, so the failing
    // attempt below gets the same name again and not "Big Kick (2)".
    EXPECT_EQ(rendered, userLibraryFolder() + "/Audio/Big Kick.wav");
    EXPECT_EQ(messages, QStringList { "Saved Big Kick with its edits and FX" });
    renderWorks = false;
    saveDroppedToLibrary(&one, host);
    EXPECT_EQ(messages.last(), QStringLiteral("Could not render Big Kick into the library."));
    a.options(QStringLiteral("Raw Kick"), false);
    saveDroppedToLibrary(&one, host);
    // The list was cleared before the two renders, so this single entry also shows that neither of
    // them, not even the failed one, fell back to copying the original.
    EXPECT_EQ(copies, QStringList { "kick.wav=Raw Kick" });
}

TEST(LibraryItems, RenameAndDelete)
{
    // Nothing is asked through it here; it only restores the rename and confirm askers at the end
    // of the test.
    Answer a;
    const QString midi = userLibraryFolder() + "/MIDI/";
    touch(midi + "Verse.mvmid");
    touch(midi + "Chorus.mvmid");
    QStringList messages;
    int reloads = 0;
    LibraryItemHost host;
    host.onStatus = [&](const QString& m) { messages << m; };
    host.reload = [&] { ++reloads; };
    std::optional<QString> answer;
    // Returns the variable by its current value, so each step below sets its answer beforehand.
    libraryItemAskers().rename = [&](QWidget*, const QString&) { return answer; };

    // Cancelled, unchanged and blank: three ways of not renaming. They report no error and cause
    // no reload, which the exact message list and reload count further down confirm.
    for (const std::optional<QString>& same : { std::optional<QString>(), std::optional<QString>("Verse"),
                                                std::optional<QString>("   ") }) {
        answer = same;
        EXPECT_FALSE(renameLibraryItem(host, 2, "Verse", midi + "Verse.mvmid"));
    }
    // Trimmed to "Chorus", which is taken, so the file moves to "Chorus (2).mvmid" and the
    // existing one is not overwritten. The 2 passed as the kind goes with the extension mvmid.
    answer = QStringLiteral(" Chorus ");
    EXPECT_TRUE(renameLibraryItem(host, 2, "Verse", midi + "Verse.mvmid"));
    EXPECT_TRUE(QFile::exists(midi + "Chorus (2).mvmid")); // the clash gets a number
    EXPECT_FALSE(QFile::exists(midi + "Verse.mvmid"));
    EXPECT_EQ(reloads, 1);
    // The answer is still a usable name, so it is the missing source file that makes this fail,
    // and this time with a message.
    EXPECT_FALSE(renameLibraryItem(host, 2, "Gone", midi + "Gone.mvmid"));
    EXPECT_EQ(messages, QStringList { "Could not rename that item." });

    QString asked;
    bool yes = false;
    libraryItemAskers().confirm = [&](QWidget*, const QString& title, const QString& text) {
        asked = title + "|" + text;
        return yes;
    };
    // The answer is no, so the file must still be there. The question names the item and says what
    // happens to projects that use it.
    EXPECT_FALSE(deleteLibraryItem(host, "Chorus", midi + "Chorus.mvmid"));
    EXPECT_EQ(asked, QStringLiteral("Delete from library?|Permanently delete \"Chorus\" from your library? Projects "
                                    "already using it are unaffected."));
    EXPECT_TRUE(QFile::exists(midi + "Chorus.mvmid"));
    yes = true;
    EXPECT_TRUE(deleteLibraryItem(host, "Chorus", midi + "Chorus.mvmid"));
    EXPECT_FALSE(QFile::exists(midi + "Chorus.mvmid"));
    // Confirmed again, but the file is gone already. That is reported as a failure and not taken
    // as a delete that succeeded.
    EXPECT_FALSE(deleteLibraryItem(host, "Chorus", midi + "Chorus.mvmid"));
    EXPECT_EQ(messages.last(), QStringLiteral("Could not delete that item."));
    // The renamed file is the last one left; Verse was moved and Chorus deleted above.
    QFile::remove(midi + "Chorus (2).mvmid");
}

TEST(LibraryItems, DragsTheLibraryTakes)
{
    QMimeData sound, text, pattern, remote;
    // One sound among the files is enough to accept the drag. These paths need not exist: the
    // ending of the name decides.
    sound.setUrls({ QUrl::fromLocalFile("/home/u/Desktop/notes.txt"), QUrl::fromLocalFile("/home/u/Desktop/take.mp3") });
    text.setUrls({ QUrl::fromLocalFile("/home/u/Desktop/notes.txt") });
    pattern.setData(QStringLiteral("application/x-morvellan-pattern-id"), "p1");
    remote.setUrls({ QUrl(QStringLiteral("https://example.org/kick.wav")) });
    EXPECT_TRUE(libraryAcceptsDrag(&sound));
    EXPECT_FALSE(libraryAcceptsDrag(&text));
    EXPECT_TRUE(libraryAcceptsDrag(&pattern));
    // The name ends like a sound, but the address is not a local file and cannot be copied from
    // disk.
    EXPECT_FALSE(libraryAcceptsDrag(&remote));
    // A drag without data is refused and must not crash.
    EXPECT_FALSE(libraryAcceptsDrag(nullptr));
}

TEST(LibraryItems, TheLibraryListTakesSoundsAndPatternsOnly)
{
    // dragMoveEvent is protected in the list. The using line makes it public in this subclass, so
    // the test can call the handler directly without a real drag.
    struct Probe : userlib::LibraryList {
        using userlib::LibraryList::dragMoveEvent;
    } list;
    int drops = 0;
    list.onDrop = [&](const QMimeData*) { ++drops; };
    QMimeData sound, text;
    sound.setUrls({ QUrl::fromLocalFile("/home/u/Desktop/take.mp3") });
    text.setUrls({ QUrl::fromLocalFile("/home/u/Desktop/notes.txt") });
    for (auto [mime, taken] : { std::pair<QMimeData*, bool> { &sound, true }, { &text, false } }) {
        QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Starts from the refused state, so an accepted event below can only come from the
        // handler.
        move.ignore();
        list.dragMoveEvent(&move);
        EXPECT_EQ(move.isAccepted(), taken);
    }
}
