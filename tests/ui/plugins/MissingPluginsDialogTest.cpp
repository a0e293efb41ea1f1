// The missing plug-ins dialog offscreen: its rows and texts, Copy List, the web
// search, Locate with a stubbed file dialog, and OK handing the located files on.
#include "ui/plugins/MissingPluginsDialog.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QtTest/QTest>

using missingplugins::Dialog;
using missingplugins::Entry;
using missingplugins::Relocation;

namespace {

// Drives the dialog without a real file dialog or browser, by swapping in functions that record
// what they were asked. Helpers build entries and files in a sandbox folder and find labels and
// buttons by object name. Each test gives a list of entries to a dialog, shows it, and reads the
// resulting texts or clicks through it. Located files reach the callback when the dialog is
// accepted, and closing it drops them. Some tests also save a picture of the dialog to the
// artefact folder.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

QString sandbox(const QString& rel)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + rel;
}

QString touch(const QString& rel)
{
    const QString path = sandbox(rel);
    // QFile does not create missing folders, so the parents are made before the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

Entry entry(const QString& name, const QString& tag, const QString& why, int uses = 1, bool locatable = true,
            const QStringList& paths = {})
{
    Entry e;
    e.name = name;
    e.tag = tag;
    e.why = why;
    e.uses = uses;
    e.locatable = locatable;
    // Entries with this tag get a plain name instead of a link that searches the web.
    e.searchable = tag != QLatin1String("Morvellan");
    e.paths = paths;
    return e;
}

// Matches come in findChildren's order, which the tests use as row order. A row without a given
// label shifts the later indexes: five rows with one untagged give four tags.
QList<QLabel*> labels(QWidget* w, const char* objectName)
{
    QList<QLabel*> out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->objectName() == QLatin1String(objectName))
            out << l;
    return out;
}

QList<QPushButton*> buttons(QWidget* w, const char* objectName)
{
    QList<QPushButton*> out;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->objectName() == QLatin1String(objectName))
            out << b;
    return out;
}

/** Answers the next file dialogs in order, recording what each was asked. */
struct StubDialog {
    QStringList answers;
    QStringList titles, folders, filters;
    // Installs itself in a hook shared by all dialogs and captures this, so a stub must be alive
    // whenever Locate is clicked. The tests declare it before the dialog, so it is destroyed after
    // it.
    StubDialog()
    {
        Dialog::fileDialog() = [this](QWidget*, const QString& title, const QString& folder, const QString& filter) {
            titles << title;
            folders << folder;
            filters << filter;
            // Once the answers run out, an empty path is returned, which the dialog takes as a
            // cancel.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
};

} // namespace

TEST(MissingPluginsDialog, OneEntryUsedFiveTimes)
{
    QList<Entry> input;
    // The five entries differ just in the case of the name, so they fold into one row whose uses
    // add up to 5.
    for (int i = 0; i < 5; ++i)
        input << entry(i % 2 ? "gone" : "Gone", "VST3", "Not installed. The project expected it at /opt/x/Gone.vst3", 1,
                       true, { "/opt/x/Gone.vst3" });
    Dialog d(nullptr, input, [](const QList<Relocation>&) {});
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Plugins Not Loaded"));
    EXPECT_EQ(d.width(), 560);
    ASSERT_EQ(d.entries.size(), 1);
    EXPECT_EQ(labels(&d, "MissingTitle").value(0)->text(), QStringLiteral("1 plugin in this project could not be loaded"));
    EXPECT_TRUE(labels(&d, "MissingSub").value(0)->text().startsWith(QStringLiteral("Used 5 times in all. Their parts")));
    EXPECT_EQ(labels(&d, "MissingCount").value(0)->text(), QStringLiteral("used 5 times"));
    EXPECT_EQ(labels(&d, "MissingTag").value(0)->text(), QStringLiteral("(VST3)"));
    EXPECT_EQ(labels(&d, "MissingHint").value(0)->text(),
              QStringLiteral("Click a name to search the web for it. If it is installed somewhere else, use Locate to "
                             "show Morvellan where."));
    EXPECT_EQ(buttons(&d, "MissingLocate").size(), 1);
    // Dividers go between rows, so a single row has none and five rows have four.
    EXPECT_TRUE(d.findChildren<QFrame*>(QStringLiteral("MissingDivider")).isEmpty());
    EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("MissingPrimary"))->text(), QStringLiteral("OK"));
    // Close stays hidden until a file has been located; before that, OK is the one way out
    // offered.
    EXPECT_TRUE(d.closeButton->isHidden());
    EXPECT_TRUE(d.grab().save(artefact(QStringLiteral("missing-plugins-one.png"))));
}

TEST(MissingPluginsDialog, MixedRowsWithOneLocatedAndOneBad)
{
    const QString moved = touch("moved/Synth.clap");
    StubDialog stub;
    // Answers are used in click order. The first suits the CLAP row, while the second has the
    // wrong ending for the VST3 row.
    stub.answers = { moved, sandbox("elsewhere/Wrong.dll") };
    QList<QList<Relocation>> handed;
    // The rows cover each variation: Sampler has no web search, Mystery has no tag, and the last
    // three cannot be located. That gives four name links, four tags and two Locate buttons, and
    // the uses add up to 1 + 2 + 1 + 1 + 1 = 6.
    Dialog d(nullptr,
             { entry("Synth", "CLAP", "Not installed. The project expected it at /old/Synth.clap", 1, true,
                     { "/old/Synth.clap" }),
               entry("Reverb", "VST3", "Not installed. The project expected it at /old/Reverb.vst3", 2, true,
                     { "/old/Reverb.vst3" }),
               entry("Sampler", "Morvellan", "Installed, but it refused to load (/opt/MorvellanSampler.mvp)", 1, false),
               entry("Mystery", "", "The project does not say where it is installed", 1, false),
               entry("Echo", "VST2", "Left out for now, as you chose after it took Morvellan down last time; it will "
                                     "be tried again the next time this project opens",
                     1, false) },
             [&](const QList<Relocation>& list) { handed << list; });
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(labels(&d, "MissingTitle").value(0)->text(), QStringLiteral("5 plugins in this project could not be loaded"));
    EXPECT_TRUE(labels(&d, "MissingSub").value(0)->text().startsWith(QStringLiteral("Used 6 times in all. ")));
    EXPECT_EQ(buttons(&d, "MissingName").size(), 4);
    EXPECT_EQ(labels(&d, "MissingNamePlain").value(0)->text(), QStringLiteral("Sampler"));
    EXPECT_EQ(labels(&d, "MissingTag").size(), 4);
    EXPECT_EQ(d.findChildren<QFrame*>(QStringLiteral("MissingDivider")).size(), 4);
    for (QFrame* f : d.findChildren<QFrame*>(QStringLiteral("MissingDivider")))
        EXPECT_EQ(f->height(), 1);
    EXPECT_EQ(d.findChildren<QWidget*>(QStringLiteral("MissingRow")).size(), 5);
    const QList<QPushButton*> locate = buttons(&d, "MissingLocate");
    ASSERT_EQ(locate.size(), 2);
    EXPECT_EQ(locate[0]->toolTip(), QStringLiteral("Show Morvellan where this plugin is installed"));
    EXPECT_EQ(buttons(&d, "MissingName").value(1)->toolTip(), QStringLiteral("Search the web for \"Reverb VST3\""));
    const QLabel* echo = labels(&d, "MissingWhy").value(4);
    // The row shows a shortened reason, so the full text has to stay reachable in the tooltip.
    EXPECT_EQ(echo->toolTip(), d.entries[4].why);
    EXPECT_LT(echo->text().size(), d.entries[4].why.size()) << "elided in the middle";
    EXPECT_TRUE(echo->text().contains(QChar(0x2026)));

    QTest::mouseClick(locate[0], Qt::LeftButton);
    EXPECT_EQ(stub.titles.value(0), QStringLiteral("Locate Synth (CLAP)"));
    EXPECT_EQ(stub.filters.value(0), QStringLiteral("CLAP plugins (*.clap)"));
    // A row that has a file offers to change it, which makes the button's text a sign of whether
    // the pick was accepted.
    EXPECT_EQ(locate[0]->text(), QStringLiteral("Change..."));
    EXPECT_EQ(labels(&d, "MissingWhy").value(0)->text(), QStringLiteral("Will load from %1").arg(moved));
    EXPECT_EQ(labels(&d, "MissingWhy").value(0)->property("state").toString(), QStringLiteral("located"));
    EXPECT_EQ(d.okButton->text(), QStringLiteral("Load Located Plugin"));

    QTest::mouseClick(locate[1], Qt::LeftButton);
    EXPECT_EQ(stub.filters.value(1), QStringLiteral("VST3 plugins (*.vst3)"));
    // A refused pick explains itself in the row and leaves the rest alone: the button still says
    // Locate and OK still counts one located plug-in.
    EXPECT_EQ(labels(&d, "MissingWhy").value(1)->text(),
              QStringLiteral("That is not a VST3 file. Pick the VST3 version of this plugin."));
    EXPECT_EQ(labels(&d, "MissingWhy").value(1)->property("state").toString(), QStringLiteral("bad"));
    EXPECT_EQ(locate[1]->text(), QStringLiteral("Locate..."));
    EXPECT_EQ(d.okButton->text(), QStringLiteral("Load Located Plugin"));
    EXPECT_FALSE(d.closeButton->isHidden());
    EXPECT_TRUE(d.grab().save(artefact(QStringLiteral("missing-plugins-mixed.png"))));

    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    ASSERT_EQ(handed.size(), 1);
    // The refused row is not handed on, so one relocation arrives although two files were picked.
    ASSERT_EQ(handed[0].size(), 1);
    EXPECT_EQ(handed[0][0].path, moved);
    // The paths the project expected travel with the new one, so the receiver can tell which
    // plug-in was moved.
    EXPECT_EQ(handed[0][0].paths, QStringList({ "/old/Synth.clap" }));
}

TEST(MissingPluginsDialog, ManyRowsScrollAt352)
{
    QList<Entry> input;
    for (int i = 0; i < 20; ++i)
        input << entry(QStringLiteral("Plugin %1").arg(i + 1), i % 2 ? "VST3" : "CLAP",
                       QStringLiteral("Not installed. The project expected it at /opt/plugins/Plugin %1").arg(i + 1));
    // An empty callback leaves nobody to receive located files, so the rows lose their Locate
    // buttons and the hint its second sentence.
    Dialog d(nullptr, input, {});
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.findChildren<QWidget*>(QStringLiteral("MissingRow")).size(), 20);
    // The list stops growing at this height and the remaining rows are reached by scrolling.
    EXPECT_EQ(d.scroll->height(), 352);
    EXPECT_TRUE(buttons(&d, "MissingLocate").isEmpty()) << "no callback, no Locate";
    EXPECT_EQ(labels(&d, "MissingHint").value(0)->text(), QStringLiteral("Click a name to search the web for it."));
    EXPECT_TRUE(d.grab().save(artefact(QStringLiteral("missing-plugins-many.png"))));
    // A second show changes nothing.
    const int elide = d.elideWidth;
    // Hiding and showing again runs the show handling twice, and neither the width for shortened
    // texts nor the list height may drift because of it.
    d.hide();
    d.show();
    EXPECT_EQ(d.elideWidth, elide);
    EXPECT_EQ(d.scroll->height(), 352);
}

TEST(MissingPluginsDialog, CopyListAndWebSearch)
{
    QList<QUrl> opened;
    // Records the address instead of opening a browser. The function refers to a local list, so
    // the hook is replaced with an empty one at the end of the test.
    Dialog::urlOpener() = [&](const QUrl& url) { opened << url; };
    Dialog d(nullptr,
             { entry("Foo", "VST3", "not installed", 3), entry("Bar", "", "gone"),
               entry("Kit", "Morvellan", "refused") },
             {});
    d.show();
    QTest::mouseClick(d.copyButton, Qt::LeftButton);
    // Each entry takes one line. The tag is left out when empty, and the count is added when it is
    // above 1, so Foo gets x3 and the others get none.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Foo (VST3) x3: not installed\nBar: gone\nKit (Morvellan): refused"));
    EXPECT_EQ(d.copyButton->text(), QStringLiteral("Copied"));
    EXPECT_EQ(d.copyButton->objectName(), QStringLiteral("MissingSecondary"));

    const QList<QPushButton*> names = buttons(&d, "MissingName");
    // Kit has no link because of its tag, so the second link belongs to Bar.
    ASSERT_EQ(names.size(), 2);
    QTest::mouseClick(names[1], Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    // Without a tag, the word "plugin" is added to the name to narrow the search; with one, the
    // tag takes that place, as in "Foo VST3". The query is decoded first because a URL stores the
    // space encoded.
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("Bar plugin"));
    EXPECT_EQ(Dialog::searchTerm(d.entries[0]), QStringLiteral("Foo VST3"));
    Dialog::urlOpener() = [](const QUrl&) {};
}

TEST(MissingPluginsDialog, TwoLocatedRowsAndClose)
{
    // A VST3 bundle is a folder with the module deep inside it. Picking the module must give the
    // folder ending in .vst3, which is what the check on the located path expects.
    const QString bundleModule = touch("found/Reverb.vst3/Contents/x86_64-linux/Reverb.so");
    const QString vst2 = touch("found/Delay.so");
    // Makes old/plugins exist while gone/deeper below it does not, so the search for a starting
    // folder has to climb two levels.
    touch("old/plugins/keep.txt");
    StubDialog stub;
    // The last, empty answer is for the third click and acts as a cancel.
    stub.answers = { bundleModule, vst2, QString() };
    int calls = 0;
    Dialog d(nullptr,
             { entry("Reverb", "VST3", "x", 1, true, { sandbox("old/plugins/gone/deeper/Reverb.vst3") }),
               entry("Delay", "VST2", "y", 1, true, { "/nowhere/at/all/Delay.so" }) },
             [&](const QList<Relocation>&) { ++calls; });
    d.show();
    const QList<QPushButton*> locate = buttons(&d, "MissingLocate");
    ASSERT_EQ(locate.size(), 2);
    QTest::mouseClick(locate[0], Qt::LeftButton);
    QTest::mouseClick(locate[1], Qt::LeftButton);
    EXPECT_EQ(stub.folders.value(0), sandbox("old/plugins")) << "the nearest folder that exists";
    EXPECT_EQ(stub.filters.value(1), QStringLiteral("VST2 plugins (*.so)"));
    EXPECT_EQ(d.located.value(0), sandbox("found/Reverb.vst3")) << "the module file stands for its bundle";
    EXPECT_EQ(d.okButton->text(), QStringLiteral("Load 2 Located Plugins"));
    EXPECT_TRUE(d.closeButton->isVisible());

    // A second Locate starts where the first pick was; cancelling changes nothing.
    QTest::mouseClick(locate[1], Qt::LeftButton);
    // The start folder now comes from the file already picked, not from the path in the project,
    // which has no existing folder near it.
    EXPECT_EQ(stub.folders.value(2), sandbox("found"));
    EXPECT_EQ(d.located.value(1), vst2);

    QTest::mouseClick(d.closeButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    // Two files were located, yet closing the dialog hands on neither.
    EXPECT_EQ(calls, 0);
}
