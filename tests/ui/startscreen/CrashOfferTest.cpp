// The crash-report offer at start on fixture report folders, with a recording
// uploader, and the Send Crash Report dialog.
#include "ui/startscreen/CrashOffer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <sys/time.h>
#include <memory>

namespace {

// Polls every 10 ms until a SendDialog is the active modal widget, then runs the action on it
// once. Queue it before the call that opens the dialog, since that call does not return while the
// dialog is up. The default 500 tries give about 5 seconds; 30 tries end after 31 checks, about
// 310 ms.
void onSendDialog(std::function<void(crashreports::SendDialog*)> action, int tries = 500)
{
    // The action is copied into each timer, so a temporary lambda will do, but whatever it
    // captures by reference must live until the polling ends.
    QTimer::singleShot(10, qApp, [action, tries] {
        if (auto* d = dynamic_cast<crashreports::SendDialog*>(QApplication::activeModalWidget())) {
            action(d);
            return;
        }
        // Running out of tries reports nothing; a test notices only through a flag or value that
        // its action would have set.
        if (tries > 0)
            onSendDialog(action, tries - 1);
    });
}

class CrashOffer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was not created.
        ASSERT_TRUE(tmp.isValid());
        auto& h = crashreports::offerHooks();
        // The hooks are one shared object, so it is emptied first; a hook left from elsewhere
        // would otherwise act in this test.
        h = {};
        h.review = [this] { ++reviews; };
        h.uploadConfigured = [] { return true; };
        h.installedCopy = [] { return true; };
        // Only the folder is replaced: the reports are still read and ordered by the real
        // pendingReportsIn.
        h.pending = [this] { return crashreports::pendingReportsIn(tmp.path()); };
        // Records instead of sending. Folder names add up over several calls in list order, while
        // notes and e-mail keep the last call's values. It calls done before returning and deletes
        // no folder itself.
        h.upload = [this](const QList<crashreports::Pending>& list, const QString& n, const QString& e,
                          std::function<void(int, int)> done) {
            for (const auto& p : list)
                uploaded.append(QFileInfo(p.dir).fileName());
            notes = n;
            email = e;
            done(static_cast<int>(list.size()), 0);
        };
    }
    // The hooks capture this fixture, which is destroyed after each test, so they must not outlive
    // it.
    void TearDown() override { crashreports::offerHooks() = {}; }

    /** A report folder; `age` orders the folders (older first). */
    QString report(const QString& name, const QJsonObject& json, int age)
    {
        const QString folder = tmp.path() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/report.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(json).toJson());
        f.close();
        // The folders' times order the list.
        const qint64 when = QDateTime::currentDateTime().addSecs(-age).toSecsSinceEpoch();
        // Set after report.json is written, because creating a file in a folder renews the
        // folder's modification time. The times are whole seconds, so ages must differ by at least
        // 1 to give a definite order.
        struct timeval tv[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
        ::utimes(folder.toLocal8Bit().constData(), tv);
        return folder;
    }

    // A report with no send attempts yet. A negative endedSecsAgo leaves the sessionEnd key out
    // altogether; the default 3600 means a session that ended an hour ago.
    static QJsonObject fresh(int build = 22, qint64 endedSecsAgo = 3600)
    {
        QJsonObject o{{"attempts", 0}, {"build", build}};
        if (endedSecsAgo >= 0)
            o.insert("sessionEnd", QDateTime::currentDateTimeUtc().addSecs(-endedSecsAgo).toString(Qt::ISODate));
        return o;
    }

    QTemporaryDir tmp;
    int reviews = 0;
    QStringList uploaded;
    QString notes;
    QString email;
};

// Of the fresh reports a, b and c only c, the newest, is asked about; a and b are deleted without
// being uploaded. The report with 2 attempts goes along, the one with 6 does not.
TEST_F(CrashOffer, OfThreeFreshReportsTheNewestIsAsked)
{
    report(QStringLiteral("a"), fresh(), 300);
    report(QStringLiteral("b"), fresh(), 200);
    QJsonObject newest = fresh();
    newest.insert("faultModule", "Morvellan");
    report(QStringLiteral("c"), newest, 100);
    report(QStringLiteral("retry"), QJsonObject{{"attempts", 2}, {"build", 22}}, 400);
    report(QStringLiteral("given-up"), QJsonObject{{"attempts", 6}, {"build", 22}}, 500);

    QString title;
    // Capturing locals by reference works here because offerPending returns only after the dialog
    // has been answered.
    onSendDialog([&](crashreports::SendDialog* d) {
        title = d->findChild<QLabel*>(QStringLiteral("CrTitle"))->text();
        d->notesEdit->setPlainText(QStringLiteral("dragging a plugin"));
        // The blanks and the tab tell two paths apart: the uploader gets the text as typed, the
        // settings get it trimmed.
        d->emailEdit->setText(QStringLiteral("  me@example.org \t"));
        d->autoSendBox->setChecked(true);
        d->sendButton->click();
    });
    crashreports::offerPending(nullptr);
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(title, QStringLiteral("Morvellan crashed in Morvellan last time"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/a")));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/b")));
    // Older first: retry is 400 seconds old and c is 100.
    EXPECT_EQ(uploaded, (QStringList{QStringLiteral("retry"), QStringLiteral("c")}));
    EXPECT_EQ(notes, QStringLiteral("dragging a plugin"));
    EXPECT_EQ(email, QStringLiteral("  me@example.org \t"));
    std::unique_ptr<QSettings> s(crashreports::openSettings());
    EXPECT_EQ(s->value(QStringLiteral("crash/email")).toString(), QStringLiteral("me@example.org"));
    EXPECT_TRUE(s->value(QStringLiteral("crash/autoSend")).toBool());

    // From now on fresh reports go without asking; the e-mail comes back trimmed.
    uploaded.clear();
    report(QStringLiteral("d"), fresh(), 50);
    bool asked = false;
    // No dialog is expected; rejecting one that does appear keeps offerPending from blocking the
    // test.
    onSendDialog([&](crashreports::SendDialog* d) { asked = true; d->reject(); }, 30);
    crashreports::offerPending(nullptr);
    // Longer than the 310 ms the poller can run, so it is finished before the flag is read and
    // before that local goes away.
    QTest::qWait(400);
    EXPECT_FALSE(asked);
    // Checks for d alone, because the recorder leaves the folders of earlier uploads in place and
    // they may be sent again.
    EXPECT_TRUE(uploaded.contains(QStringLiteral("d")));
    crashreports::SendDialog later(nullptr, crashreports::pendingReportsIn(tmp.path()));
    EXPECT_EQ(later.emailEdit->text(), QStringLiteral("me@example.org"));
}

TEST_F(CrashOffer, StaleFreshReportsGoUnasked)
{
    struct Case { const char* name; QJsonObject json; bool kept; };
    QJsonObject noBuild = fresh();
    noBuild.remove("build");
    // Each case differs from a fresh report in one point: build 21 instead of 22, no build key, or
    // a session that ended 345600 seconds ago.
    const Case cases[] = {
        {"build21", fresh(21), false},
        {"nobuild", noBuild, false},
        {"fourdays", fresh(22, 4 * 86400), false},
    };
    // Counts down to 500, 499 and 498, so every folder gets its own second.
    int age = 500;
    for (const Case& c : cases)
        report(QLatin1String(c.name), c.json, age--);
    bool asked = false;
    onSendDialog([&](crashreports::SendDialog* d) { asked = true; d->reject(); }, 30);
    crashreports::offerPending(nullptr);
    QTest::qWait(400);
    EXPECT_FALSE(asked);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(tmp.path() + QLatin1Char('/') + QLatin1String(c.name)), c.kept) << c.name;
    // The stale reports are dropped, not sent: their folders are gone and the uploader saw none of
    // them.
    EXPECT_TRUE(uploaded.isEmpty());

    // Without a session end the report is offered; declining deletes it but
    // retries still go.
    report(QStringLiteral("noend"), fresh(22, -1), 100);
    report(QStringLiteral("retry"), QJsonObject{{"attempts", 1}, {"build", 22}}, 400);
    // The flag is still false from the first half, so finding it true afterwards proves that this
    // dialog appeared.
    onSendDialog([&](crashreports::SendDialog* d) { asked = true; d->dontSendButton->click(); });
    crashreports::offerPending(nullptr);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/noend")));
    EXPECT_EQ(uploaded, QStringList{QStringLiteral("retry")});
}

TEST_F(CrashOffer, OnlyInstalledCopiesOffer)
{
    report(QStringLiteral("x"), fresh(), 100);
    // With this hook empty the environment variable decides: unset gives no dialog, "1" gives one.
    crashreports::offerHooks().installedCopy = {};
    // Clears a value inherited from the shell that runs the tests, which would bring the dialog up
    // too early.
    qunsetenv("MORVELLAN_CRASH_ALLOW_DEV");
    bool asked = false;
    onSendDialog([&](crashreports::SendDialog* d) { asked = true; d->reject(); }, 30);
    crashreports::offerPending(nullptr);
    QTest::qWait(400);
    EXPECT_FALSE(asked);
    EXPECT_EQ(reviews, 1); // the review runs all the same
    qputenv("MORVELLAN_CRASH_ALLOW_DEV", "1");
    // The folder x must have survived the first call, or there would be nothing left to ask about.
    onSendDialog([&](crashreports::SendDialog* d) { asked = true; d->reject(); });
    crashreports::offerPending(nullptr);
    qunsetenv("MORVELLAN_CRASH_ALLOW_DEV");
    EXPECT_TRUE(asked);

    crashreports::offerHooks().uploadConfigured = [] { return false; };
    report(QStringLiteral("y"), fresh(), 50);
    // No poller is queued, so the call has to return by itself, leaving y on disk.
    crashreports::offerPending(nullptr);
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/y")));
}

TEST_F(CrashOffer, SizesAndPluginModules)
{
    struct Size { qint64 bytes; const char* text; };
    // The pairs sit on both sides of each unit change. Kilobytes are cut, not rounded: 1048575 /
    // 1024 is 1023.999 and gives 1023 KB. Megabytes get one decimal: 3500000 / 1048576 is 3.34 and
    // gives 3.3 MB.
    const Size sizes[] = { {0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1048575, "1023 KB"},
                           {1048576, "1.0 MB"}, {3500000, "3.3 MB"} };
    for (const Size& s : sizes)
        EXPECT_EQ(crashreports::sizeText(s.bytes), QLatin1String(s.text)) << s.bytes;
    // Letter case does not matter, but the dot does: "vst3" alone is not a plugin module.
    for (const char* yes : {"Synth.VST3", "a.clap", "b.component", "c.mvp"})
        EXPECT_TRUE(crashreports::isPluginModule(QLatin1String(yes))) << yes;
    for (const char* no : {"libc.so.6", "vst3", "Morvellan"})
        EXPECT_FALSE(crashreports::isPluginModule(QLatin1String(no))) << no;
}

TEST_F(CrashOffer, TheDialogNamesThePluginAndListsWhatIsSent)
{
    QJsonObject json = fresh();
    json.insert("faultModule", "Big Synth.VST3");
    const QString folder = report(QStringLiteral("r"), json, 100);
    QFile dump(folder + QStringLiteral("/crash.dmp"));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    // Gives the file its size without writing 3.5 million bytes.
    ASSERT_TRUE(dump.resize(3500000));
    dump.close();
    QFile bin(folder + QStringLiteral("/blackbox.bin"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(QByteArray(100, 'b'));
    bin.close();
    QFile txt(folder + QStringLiteral("/blackbox.txt"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.write("opened the mixer\n");
    txt.close();

    // Built directly and never run modally, so the test can click and read it without a poller.
    crashreports::SendDialog d(nullptr, crashreports::pendingReportsIn(tmp.path()));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Send Crash Report"));
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("CrBlurb"))->text().startsWith(
        QStringLiteral("This happened inside the plugin Big Synth.VST3, so the plugin itself may be the cause.\n\n")));
    const QString details = d.detailsText();
    EXPECT_TRUE(details.contains(QStringLiteral("  crash.dmp  (3.3 MB)"))) << details.toStdString();
    // The 100 bytes would not change the rounded total of 3.3 MB, so only the missing name shows
    // that the file is left out.
    EXPECT_FALSE(details.contains(QStringLiteral("blackbox.bin")));
    EXPECT_TRUE(details.contains(QStringLiteral("Files (3.3 MB, dumps are compressed before sending):")));
    EXPECT_TRUE(details.contains(QStringLiteral("\nopened the mixer\n")));
    d.show();
    QTest::qWait(30);
    // isHidden reads the view's own state, whereas isVisible would also depend on its parents
    // being shown.
    EXPECT_TRUE(d.detailsView->isHidden());
    d.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/send-crash-report.png"));
    d.detailsLink->click();
    EXPECT_FALSE(d.detailsView->isHidden());
    EXPECT_EQ(d.detailsLink->text(), QStringLiteral("Hide details"));
    d.detailsLink->click();
    EXPECT_EQ(d.detailsLink->text(), QStringLiteral("Show what will be sent"));

    // A suspect's sentence comes first when there is one.
    json.insert("suspectSentence", "Big Synth was drawing its editor");
    // The faultModule key stays in the JSON, so the second dialog has both texts to choose from
    // and must prefer the sentence.
    QFile f(folder + QStringLiteral("/report.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(json).toJson());
    f.close();
    crashreports::SendDialog d2(nullptr, crashreports::pendingReportsIn(tmp.path()));
    EXPECT_TRUE(d2.findChild<QLabel*>(QStringLiteral("CrBlurb"))->text().startsWith(
        QStringLiteral("Big Synth was drawing its editor, so the plugin itself may be the cause.")));
}

} // namespace
