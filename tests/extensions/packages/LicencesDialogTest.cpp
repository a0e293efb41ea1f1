// The "Third-Party Licenses" dialog over the licence index made at build time.
#include "extensions/packages/LicencesDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Collects the texts of the rows that are not hidden, in row order. The filter hides items and
// does not remove them, so a row number keeps pointing at the same entry while a search is active.
QStringList shownNames(const thirdparty::Dialog& d)
{
    QStringList names;
    for (int i = 0; i < d.list->count(); ++i)
        if (!d.list->item(i)->isHidden())
            names << d.list->item(i)->text();
    return names;
}

TEST(LicencesDialog, TheIndexListsTheLinkedLibrariesWithTheirDebianTexts)
{
    const QList<thirdparty::Entry> entries = thirdparty::readLicenceIndex();
    // The count and the three ids checked below are a lower bound, so libraries can be added to
    // the index without touching this test.
    ASSERT_GE(entries.size(), 5);
    QStringList ids;
    for (const thirdparty::Entry& e : entries) {
        ids << e.id;
        EXPECT_FALSE(e.name.isEmpty());
        EXPECT_FALSE(e.licence.isEmpty()) << e.id.toStdString();
        // The text file is named after the id, so "qt" must point to "qt.txt".
        EXPECT_EQ(e.file, e.id + ".txt");
    }
    EXPECT_TRUE(ids.contains("qt"));
    EXPECT_TRUE(ids.contains("portaudio"));
    EXPECT_TRUE(ids.contains("libsndfile"));
    // The Qt text is Debian's copyright file of the Qt core library.
    const thirdparty::Entry& qt = entries[int(ids.indexOf("qt"))];
    EXPECT_TRUE(thirdparty::licenceText(qt).contains("The Qt Company"));
    EXPECT_TRUE(qt.copyright.startsWith("Copyright"));

    // A copy with only the file name changed, so the missing-text answer comes from the file
    // lookup alone.
    thirdparty::Entry gone = qt;
    gone.file = "not-in-this-build.txt";
    EXPECT_EQ(thirdparty::licenceText(gone), "(The licence text is missing from this build.)");
}

TEST(LicencesDialog, ShowsTheSelectedEntryFromTheTopAt900By600)
{
    thirdparty::Dialog dialog(nullptr, "qt");
    // Lets show() lay the dialog out at its real size without putting a window on the screen.
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(900, 600));
    ASSERT_NE(dialog.list->currentItem(), nullptr);
    EXPECT_EQ(dialog.list->currentItem()->data(Qt::UserRole).toString(), "qt");
    // The row number is used directly as an index into entries, which holds only while the list
    // keeps one row per entry in the same order.
    const thirdparty::Entry& qt = dialog.entries[dialog.list->currentRow()];
    EXPECT_EQ(dialog.nameLabel->text(), qt.name);
    EXPECT_EQ(dialog.metaLabel->text(), qt.licence + QString::fromUtf8("  \u00b7  ") + qt.usedFor + "\n" + qt.copyright);
    // A cursor at position 0 means a long licence opens at its beginning and not at its end.
    EXPECT_EQ(dialog.textView->textCursor().position(), 0);
    EXPECT_EQ(dialog.textView->toPlainText(), thirdparty::licenceText(qt));

    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(dialog.grab().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/licences-dialog-built.png"));

    // An entry whose text is not in the resources.
    dialog.entries[1].file = "missing.txt";
    dialog.list->setCurrentRow(1);
    EXPECT_EQ(dialog.textView->toPlainText(), "(The licence text is missing from this build.)");
}

TEST(LicencesDialog, TheFilterMatchesNameLicenceAndUseButNotTheCopyright)
{
    thirdparty::Dialog dialog(nullptr, "qt");
    const QList<thirdparty::Entry>& entries = dialog.entries;

    // A licence name shows every entry under it, whatever its name.
    QTest::keyClicks(dialog.search, "mit");
    QStringList expected;
    for (const thirdparty::Entry& e : entries)
        if (e.name.contains("mit", Qt::CaseInsensitive) || e.licence.contains("mit", Qt::CaseInsensitive)
            || e.usedFor.contains("mit", Qt::CaseInsensitive))
            expected << e.name;
    // Stops here on an empty list, since first() below needs at least one element.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(shownNames(dialog), expected);
    // Qt's row was current and is hidden now: the first match takes its place.
    EXPECT_EQ(dialog.list->currentItem()->text(), expected.first());
    EXPECT_EQ(dialog.nameLabel->text(), expected.first());

    // Clearing shows every row and keeps the current one.
    const int current = dialog.list->currentRow();
    dialog.search->clear();
    EXPECT_EQ(shownNames(dialog).size(), entries.size());
    EXPECT_EQ(dialog.list->currentRow(), current);

    // A word found only in one entry's copyright line hides that entry too.
    QString word;
    int owner = -1;
    for (int i = 0; i < entries.size() && word.isEmpty(); ++i) {
        for (const QString& w : entries[i].copyright.split(QRegularExpression("[^A-Za-z]+"), Qt::SkipEmptyParts)) {
            // Words under five letters start out as rejected, since short ones easily turn up
            // inside other words.
            bool elsewhere = w.size() < 5;
            // The entry's own fields are searched too, because a word that is also in its name
            // would rightly keep the row visible.
            for (const thirdparty::Entry& e : entries)
                elsewhere = elsewhere || e.name.contains(w, Qt::CaseInsensitive)
                    || e.licence.contains(w, Qt::CaseInsensitive) || e.usedFor.contains(w, Qt::CaseInsensitive);
            if (!elsewhere) {
                word = w;
                owner = i;
                break;
            }
        }
    }
    // Without such a word the rest has nothing to test, and owner would be no valid row.
    ASSERT_GE(owner, 0);
    // The spaces around the word check that the filter trims its input. Untrimmed text would match
    // nothing either, so the check on the hidden row relies on the word search above having ruled
    // out other fields.
    dialog.search->setText("  " + word + " ");
    EXPECT_TRUE(dialog.list->item(owner)->isHidden()) << word.toStdString();
    EXPECT_TRUE(shownNames(dialog).isEmpty());
    // Every row hidden: the current row stays current.
    EXPECT_EQ(dialog.list->currentRow(), current);
}

// A licence root of three entries in a folder of the test's own.
class TestIndex
{
public:
    // Fills the folder first and then points the global licence root at it. The root ends in a
    // slash, like the default one. An instance has to exist before the index is read or a dialog
    // is built, and must outlive that dialog.
    explicit TestIndex(const QByteArray& index)
    {
        write("index.json", index);
        write("a.txt", "Permission is hereby granted, free of charge, to any person obtaining a copy.\n");
        write("b.txt", "The second text.\n");
        write("c.txt", "The later entry of the shared id.\n");
        thirdparty::licenceRoot() = dir.path() + "/";
    }
    // Puts the root back to the built-in resources for the tests that follow. This runs before the
    // member folder is deleted, so the root does not name a folder that is already gone.
    ~TestIndex() { thirdparty::licenceRoot() = ":/licenses/"; }

private:
    // Returns void because the gtest ASSERT macros need it. A failed open leaves this helper only;
    // the constructor carries on with its next file.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

// The last two entries share the id "beta" to show which of them is preselected. The first of
// those names "gone.txt", which TestIndex does not write, so its text is missing while the later
// one has "c.txt".
const QByteArray kThreeEntries = R"J([
  {"id":"alpha","name":"Alpha Audio","usedFor":"Audio devices","licence":"MIT","copyright":"Copyright 2020 Alpha People","file":"a.txt"},
  {"id":"beta","name":"Beta Widgets","usedFor":"Windows","licence":"LGPL-3","copyright":"Copyright 2019 Beta","file":"gone.txt"},
  {"id":"beta","name":"Beta Widgets (later)","usedFor":"Pictures","licence":"LGPL-3","copyright":"Copyright 2021 Beta","file":"c.txt"}
])J";

// Makes the artefacts folder if needed and fails the calling test when the picture cannot be
// saved.
QString grabTo(QWidget& w, const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    const QString path = QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name;
    EXPECT_TRUE(w.grab().save(path));
    return path;
}

TEST(LicencesDialog, PreselectsTheLastEntryOfAnIdAndShowsItsOwnText)
{
    TestIndex index(kThreeEntries);
    // With a shared id the last entry wins: "beta" is in rows 1 and 2 and selects row 2. An
    // unknown or empty id falls back to row 0.
    struct Case
    {
        const char* initial;
        int row;
        const char* text;
    } cases[] = {
        { "beta", 2, "The later entry of the shared id.\n" },
        { "alpha", 0, "Permission is hereby granted, free of charge, to any person obtaining a copy.\n" },
        { "nobody", 0, "Permission is hereby granted, free of charge, to any person obtaining a copy.\n" },
        { "", 0, "Permission is hereby granted, free of charge, to any person obtaining a copy.\n" },
    };
    for (const Case& c : cases) {
        // The initial id is a constructor argument, so each case needs a dialog of its own.
        thirdparty::Dialog dialog(nullptr, c.initial);
        EXPECT_EQ(dialog.list->currentRow(), c.row) << c.initial;
        EXPECT_EQ(dialog.textView->toPlainText(), c.text) << c.initial;
    }
    thirdparty::Dialog dialog(nullptr, "beta");
    EXPECT_EQ(dialog.nameLabel->text(), "Beta Widgets (later)");
    EXPECT_EQ(dialog.list->item(1)->toolTip(), "LGPL-3");
    EXPECT_EQ(dialog.textView->font().styleHint(), QFont::Monospace);
    // The earlier row of the shared id shows its own entry, whose text is missing.
    dialog.list->setCurrentRow(1);
    EXPECT_EQ(dialog.nameLabel->text(), "Beta Widgets");
    EXPECT_EQ(dialog.metaLabel->text(), QString::fromUtf8("LGPL-3  \u00b7  Windows\nCopyright 2019 Beta"));
    EXPECT_EQ(dialog.textView->toPlainText(), "(The licence text is missing from this build.)");

    dialog.list->setCurrentRow(0);
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(900, 600));
    EXPECT_EQ(dialog.list->width(), 250);
    grabTo(dialog, "licences-dialog.png");

    // Searching by licence, then clearing, keeps the row chosen under the search.
    QTest::keyClicks(dialog.search, "lgpl");
    EXPECT_EQ(shownNames(dialog), QStringList({ "Beta Widgets", "Beta Widgets (later)" }));
    EXPECT_EQ(dialog.list->currentRow(), 1);
    // Moves off the row that the search picked, so that the check after clearing shows the user's
    // choice being kept.
    dialog.list->setCurrentRow(2);
    dialog.search->clear();
    EXPECT_EQ(shownNames(dialog).size(), 3);
    EXPECT_EQ(dialog.list->currentRow(), 2);
    EXPECT_EQ(dialog.nameLabel->text(), "Beta Widgets (later)");

    QTest::mouseClick(dialog.closeButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(LicencesDialog, AMissingOrMalformedIndexSaysSo)
{
    // An empty file, an object where an array is expected, and an array that is cut off must all
    // lead to the same empty dialog with its hint.
    for (const QByteArray& bytes : { QByteArray(), QByteArray("{\"id\":\"alpha\"}"), QByteArray("[1, \"x\"") }) {
        // Declared before the dialog, so it is destroyed after it, and the default root is back
        // before the next round.
        TestIndex index(bytes);
        thirdparty::Dialog dialog(nullptr, "alpha");
        EXPECT_EQ(dialog.list->count(), 0);
        EXPECT_EQ(dialog.nameLabel->text(), "No licence list in this build");
        EXPECT_EQ(dialog.metaLabel->text(), "Run tools/build_licenses and rebuild.");
        EXPECT_TRUE(dialog.textView->toPlainText().isEmpty());
        // The three inputs look alike on screen, so one picture is enough.
        if (bytes.isEmpty()) {
            dialog.setAttribute(Qt::WA_DontShowOnScreen);
            dialog.show();
            QApplication::processEvents();
            grabTo(dialog, "licences-empty.png");
        }
    }
    // Entries that are not objects read as empty texts.
    TestIndex index(R"([3, {"id":7,"name":"Named"}])");
    const QList<thirdparty::Entry> entries = thirdparty::readLicenceIndex();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].name.isEmpty());
    EXPECT_TRUE(entries[1].id.isEmpty());
    EXPECT_EQ(entries[1].name, "Named");
}

} // namespace
