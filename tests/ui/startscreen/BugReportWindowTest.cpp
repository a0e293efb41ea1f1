// The "Report a Bug" window with and without a send function: its rows, Copy
// Details, sending and the answers that come back, and its pictures.
#include "services/crash/CrashReports.h"
#include "ui/browser/library/AttachmentBar.h"
#include "ui/startscreen/BugReportWindow.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The folder is made on each call, so a picture can be saved whichever test runs first; mkpath
// also succeeds when the folder already exists. UI_ARTEFACT_DIR is joined to the next literal by
// the preprocessor, so it must be a string literal.
QString artefact(const char* name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + QLatin1String(name);
}

// Plays the sending side of the window. It records what was handed over and keeps the callback
// instead of calling it, so a test decides when the answer comes and what it says.
struct Sends
{
    int calls = 0;
    QString summary, notes, email;
    QStringList files;
    // Empty until the first send; calling it before then throws std::bad_function_call. A further
    // send replaces it, so it belongs to the latest click.
    std::function<void(bool, const QString&)> answer;
    // The returned function captures this object by pointer, so a Sends must outlive the windows
    // that may still call it. The tests declare it before they open a window.
    helpui::SubmitFunction function()
    {
        return [this](const QString& s, const QString& n, const QString& e, const QStringList& f,
                      std::function<void(bool, const QString&)> done) {
            ++calls;
            summary = s;
            notes = n;
            email = e;
            files = f;
            answer = std::move(done);
        };
    }
};

class BugWindow : public ::testing::Test
{
protected:
    QTemporaryDir diag;
    // Runs before the test body, so the variable is set before a window is opened. Each test gets
    // its own empty folder.
    void SetUp() override { qputenv("MORVELLAN_DIAGNOSTICS_DIR", diag.path().toLocal8Bit()); }
};

} // namespace

TEST_F(BugWindow, WithoutASendFunctionOnlySaving)
{
    auto* w = static_cast<BugReportWindow*>(helpui::showBugReport(nullptr, QStringLiteral("48 kHz, 256"), {}));
    // Turns null when the widget is destroyed, which lets the end of the test check that closing
    // also deletes the window.
    QPointer<QWidget> guard = w;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Report a Bug"));
    EXPECT_EQ(w->size(), QSize(640, 620));
    EXPECT_EQ(w->sendButton, nullptr);
    EXPECT_TRUE(w->intro->text().startsWith(QStringLiteral("Describe what happened, then save the report. Nothing is sent anywhere")));
    EXPECT_TRUE(w->saveButton->styleSheet().contains(QStringLiteral("font-weight: bold")));
    EXPECT_TRUE(w->details.contains(QStringLiteral("\nAudio:     48 kHz, 256\n")));
    // The diagnostics folder is new and empty, so the list falls back to its placeholder. Matching
    // the end also checks that nothing follows it.
    EXPECT_TRUE(w->details.endsWith(QStringLiteral("Logs found:\n  (none yet -- this build has not written any diagnostics)")));
    EXPECT_EQ(w->detailsBox->toPlainText(), w->details);
    EXPECT_TRUE(w->grab().save(artefact("bug-report-no-send.png")));

    // Copy Details: blank notes copy the summary alone.
    w->description->setPlainText(QStringLiteral("  \n "));
    w->copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), w->details);
    EXPECT_EQ(w->copyButton->text(), QStringLiteral("Copied"));
    // Notes are trimmed before they are appended: "  It froze.\n" is copied as "It froze." under
    // its heading, while the blank notes above lose the heading as well.
    w->description->setPlainText(QStringLiteral("  It froze.\n"));
    w->copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), w->details + QStringLiteral("\n\n--- What happened ---\nIt froze."));

    QStringList opened;
    // The hook records the folder, so the click can be checked without opening a file manager. It
    // refers to the local list, which stays alive until after the window is closed.
    w->openFolder = [&](const QString& f) { opened << f; };
    w->logsButton->click();
    EXPECT_EQ(opened, QStringList{ diag.path() });
    w->close();
    QTest::qWait(10);
    // A deferred delete is just a posted event. Sending it here makes sure the window is gone
    // before the guard is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(BugWindow, SendingAndItsAnswers)
{
    Sends sends;
    auto* w = static_cast<BugReportWindow*>(helpui::showBugReport(nullptr, {}, sends.function()));
    ASSERT_NE(w->sendButton, nullptr);
    EXPECT_TRUE(w->intro->text().endsWith(QStringLiteral("Nothing is sent until you press Send.")));
    // The empty audio text passed above leaves out the whole "Audio:" row instead of showing a
    // blank one.
    EXPECT_FALSE(w->details.contains(QStringLiteral("Audio:")));
    EXPECT_FALSE(w->saveButton->styleSheet().contains(QStringLiteral("font-weight: bold")));

    w->description->setPlainText(QStringLiteral("Clicked play."));
    w->sendButton->click();
    EXPECT_EQ(sends.calls, 1);
    EXPECT_EQ(sends.summary, w->details);
    EXPECT_EQ(sends.notes, QStringLiteral("Clicked play."));
    EXPECT_TRUE(sends.email.isEmpty());
    // Sends has stored the callback without calling it, so the window stays between click and
    // answer and this state can be checked.
    EXPECT_EQ(w->sendButton->text(), QStringLiteral("Sending..."));
    EXPECT_FALSE(w->sendButton->isEnabled());

    // On failure the text is the reason and goes into the message in brackets; on success the same
    // argument is the reference. A failure enables the button again, which the second click below
    // depends on.
    sends.answer(false, QStringLiteral("no crash endpoint configured"));
    EXPECT_EQ(w->sendButton->text(), QStringLiteral("Send to Morvellan"));
    EXPECT_TRUE(w->sendButton->isEnabled());
    EXPECT_EQ(w->status->text(), QStringLiteral("Could not send (no crash endpoint configured). It will be retried the "
                                                "next time Morvellan starts, or save it as a folder."));
    w->sendButton->click();
    EXPECT_EQ(sends.calls, 2);
    sends.answer(true, QStringLiteral("abc"));
    EXPECT_EQ(w->sendButton->text(), QStringLiteral("Sent"));
    // Success is final for this window: the button stays disabled, so the same report can't be
    // sent twice by clicking.
    EXPECT_FALSE(w->sendButton->isEnabled());
    EXPECT_EQ(w->status->text(), QStringLiteral("Sent. Thank you! Reference: abc"));

    // Closed before the answer: the answer touches nothing.
    auto* later = static_cast<BugReportWindow*>(helpui::showBugReport(nullptr, {}, sends.function()));
    // This click overwrites the stored callback, so the answer given below goes to this window and
    // not to the first one.
    later->sendButton->click();
    later->close();
    // The window must really be destroyed before the answer is given. Without this step the
    // callback could still find a live widget and the case would not be tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sends.answer(true, QStringLiteral("late"));
    w->close();
}

TEST_F(BugWindow, PicturesInTheDarkAndTheLightTheme)
{
    Sends sends;
    const struct
    {
        int kind;
        const char* file;
    } themes[] = { { 1, "bug-report-640x620-dark.png" }, { 2, "bug-report-640x620-light.png" } };
    for (const auto& t : themes) {
        theme::applyBuiltInTheme(t.kind);
        // Cleared after the theme is applied and before the window opens, so the pictures don't
        // depend on a wallpaper.
        currentPalette().wallpaperImage.clear();
        auto* w = static_cast<BugReportWindow*>(helpui::showBugReport(nullptr, QStringLiteral("48 kHz"), sends.function()));
        w->description->setPlainText(QStringLiteral("The meter stopped after I loaded a synth."));
        // Lets pending layout and paint events run before the picture is taken.
        QTest::qWait(30);
        EXPECT_TRUE(w->grab().save(artefact(t.file)));
        w->close();
    }
}

TEST_F(BugWindow, AManualReportGoesToThePendingQueue)
{
    QTemporaryDir crash, logs;
    qputenv("MORVELLAN_CRASH_DIR", crash.path().toLocal8Bit());
    // A plain http address is set, yet the outcome expected below is "no crash endpoint
    // configured". The report therefore stays in the queue, where it can be inspected.
    qputenv("MORVELLAN_CRASH_URL", "http://reports.example.org/plain");
    const QString big = logs.filePath(QStringLiteral("pdc_log.txt"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1000003 bytes, well over the 262144 bytes kept of a log, so this file has to be
        // shortened.
        f.write(QByteArray(1000000, 'x') + "end");
    }
    const QString small = logs.filePath(QStringLiteral("small.log"));
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Below 262144 bytes, so it is expected to arrive whole.
        f.write(QByteArray(200000, 's'));
    }
    const QString dump = logs.filePath(QStringLiteral("CRASH-1.DMP"));
    {
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Larger than the log limit on purpose: the dump must still keep its 300000 bytes, as the
        // cut doesn't apply to it.
        f.write(QByteArray(300000, 'd'));
    }
    // Starts as success, so the failure expected below proves that the callback ran, and that it
    // did so before createManualReport returned.
    std::pair<bool, QString> outcome{ true, {} };
    crashreports::createManualReport(QStringLiteral("the summary"), QStringLiteral("notes"), QStringLiteral("  a@b.c "),
                                     { big, small, dump },
                                     [&](bool ok, const QString& text) { outcome = { ok, text }; });
    EXPECT_EQ(outcome, std::make_pair(false, QStringLiteral("no crash endpoint configured")));
    const QList<crashreports::Pending> list = crashreports::pendingReports();
    // Fatal on purpose, as the lines below index the first entry.
    ASSERT_EQ(list.size(), 1);
    const QJsonObject o = list[0].report;
    EXPECT_EQ(o.value(QStringLiteral("kind")).toString(), QStringLiteral("manual"));
    EXPECT_EQ(o.value(QStringLiteral("signature")).toString(), QStringLiteral("manual"));
    EXPECT_EQ(o.value(QStringLiteral("build")).toInt(), 22);
    EXPECT_FALSE(o.contains(QStringLiteral("sessionStart")));
    QFile tail(list[0].dir + QStringLiteral("/pdc_log.txt"));
    ASSERT_TRUE(tail.open(QIODevice::ReadOnly));
    const QByteArray bytes = tail.readAll();
    // 262144 bytes of log follow a marker line of 32 bytes, counting its line break: 262176 in
    // total, so 737859 of the 1000003 bytes were dropped.
    EXPECT_EQ(bytes.size(), 262144 + 32);
    EXPECT_TRUE(bytes.startsWith("[... earlier lines omitted ...]\n"));
    EXPECT_EQ(QFileInfo(list[0].dir + QStringLiteral("/small.log")).size(), 200000);
    EXPECT_EQ(QFileInfo(list[0].dir + QStringLiteral("/CRASH-1.DMP")).size(), 300000);
    EXPECT_EQ(crashreports::installId(), o.value(QStringLiteral("installId")).toString());
}

namespace {

// Returns the path so that a call can be nested in addFile. The checks are EXPECT because gtest's
// ASSERT macros need a function that returns void.
QString picture(const QString& path, const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// Sets the length without writing content, which keeps even the 25 MiB file cheap. It suits cases
// where just name and size matter.
QString bytesFile(const QString& path, qint64 size)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(size));
    return path;
}

// Staged paths contain a temporary folder that differs on each run, so the tests compare file
// names, in the same order.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}

} // namespace

TEST_F(BugWindow, AttachmentsArePhotosAndVideosWithinTheLimits)
{
    QTemporaryDir src, staging;
    helpui::AttachmentBar bar(staging.path());
    // The upper-case extension is accepted, and the staged copy becomes a .jpg.
    EXPECT_TRUE(bar.addFile(picture(src.filePath("photo.PNG"), "PNG")));
    QFile gif(src.filePath("anim.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write("GIF89a not really decoded");
    // Closed first, so that the bytes are on disk when the bar copies the file.
    gif.close();
    EXPECT_TRUE(bar.addFile(gif.fileName()));
    // A refused file uses up no number: the video added next is still attachment 3.
    EXPECT_FALSE(bar.addFile(bytesFile(src.filePath("notes.txt"), 10)));
    EXPECT_EQ(bar.hint->text(), QStringLiteral("notes.txt is not a photo or video."));
    // The 60-letter base name is cut to 48 in the staged name; the extension is kept.
    EXPECT_TRUE(bar.addFile(bytesFile(src.filePath(QString(60, QLatin1Char('v')) + ".mp4"), 100)));
    EXPECT_EQ(names(bar.paths), (QStringList{ "attachment-1-photo.jpg", "attachment-2-anim.gif",
                                             "attachment-3-" + QString(48, QLatin1Char('v')) + ".mp4" }));
    EXPECT_EQ(QFileInfo(bar.paths[1]).size(), gif.size()); // copied unchanged
    EXPECT_EQ(bar.hint->text(), helpui::AttachmentBar::defaultHint());

    // 25 * 1048576 = 26214400 bytes. The .mov type is allowed, so the size is what gets it
    // refused, and it takes no place among the five.
    EXPECT_FALSE(bar.addFile(bytesFile(src.filePath("huge.mov"), 25ll * 1048576)));
    EXPECT_NE(bar.hint->text(), helpui::AttachmentBar::defaultHint());
    EXPECT_TRUE(bar.addFile(bytesFile(src.filePath("a.mkv"), 10)));
    EXPECT_TRUE(bar.addFile(bytesFile(src.filePath("b.mkv"), 10)));
    EXPECT_FALSE(bar.addFile(bytesFile(src.filePath("c.mkv"), 10))); // the sixth
    EXPECT_EQ(bar.paths.size(), 5);
    bar.resize(600, 220);
    bar.show();
    QTest::qWait(20);
    EXPECT_TRUE(bar.grab().save(artefact("attachment-bar-full.png")));
    // A copy, not a reference, because removeEntry changes the list it comes from.
    const QString gone = bar.paths[0];
    bar.removeEntry(gone);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(bar.hint->text(), helpui::AttachmentBar::defaultHint());
    // The removal took the count from five to four, so the file refused above now fits.
    EXPECT_TRUE(bar.addFile(src.filePath("c.mkv")));

    // Pick: the dialog's files in its order.
    helpui::AttachmentBar picked(staging.filePath("p"));
    QString filter;
    // Replaces the modal dialog, which would block the test, and records the filter it was given.
    picked.chooseFiles = [&](QWidget*, const QString&, const QString&, const QString& f) {
        filter = f;
        return QStringList{ src.filePath("a.mkv"), src.filePath("b.mkv") };
    };
    picked.pickFiles();
    EXPECT_EQ(filter, QStringLiteral("Photos and videos (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic *.mp4 *.mov "
                                     "*.m4v *.webm *.mkv *.avi)"));
    EXPECT_EQ(names(picked.paths), (QStringList{ "attachment-1-a.mkv", "attachment-2-b.mkv" }));
}

TEST_F(BugWindow, PastedAndDroppedAttachments)
{
    QTemporaryDir src;
    auto* w = static_cast<BugReportWindow*>(helpui::showBugReport(nullptr, {}, {}));
    QMimeData text;
    text.setText(QStringLiteral("typed words"));
    EXPECT_FALSE(helpui::carriesAttachment(&text));
    QMimeData txtFile;
    // The file is really created here, and the mixed paste further down uses it again.
    txtFile.setUrls({ QUrl::fromLocalFile(bytesFile(src.filePath("x.txt"), 3)) });
    EXPECT_FALSE(helpui::carriesAttachment(&txtFile)); // not taken as a drop

    QApplication::clipboard()->setText(QStringLiteral("typed words"));
    w->description->setFocus();
    w->description->paste();
    EXPECT_EQ(w->description->toPlainText(), QStringLiteral("typed words"));

    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(Qt::red);
    // With an image on the clipboard, the same paste call stages a picture and leaves the typed
    // text as it was.
    QApplication::clipboard()->setImage(shot);
    w->description->paste();
    EXPECT_EQ(names(w->attachments()), QStringList{ "attachment-1-screenshot.jpg" });
    EXPECT_EQ(w->description->toPlainText(), QStringLiteral("typed words"));

    // Allocated with new because the clipboard takes ownership in setMimeData. The two objects
    // above are not handed over and can live on the stack.
    auto* files = new QMimeData;
    files->setUrls({ QUrl::fromLocalFile(picture(src.filePath("shot.png"), "PNG")),
                     QUrl::fromLocalFile(src.filePath("x.txt")) });
    QApplication::clipboard()->setMimeData(files);
    // One good and one refused file in the same paste: the picture is still attached, and the hint
    // names the refused one.
    w->description->paste();
    EXPECT_EQ(names(w->attachments()), (QStringList{ "attachment-1-screenshot.jpg", "attachment-2-shot.jpg" }));
    EXPECT_EQ(w->attachmentBar->hint->text(), QStringLiteral("x.txt is not a photo or video."));

    // Read before closing, since the window must not be used once its deferred delete has run.
    // Closing is expected to remove the staged copy too.
    const QString staged = w->attachments().first();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(staged));
}
