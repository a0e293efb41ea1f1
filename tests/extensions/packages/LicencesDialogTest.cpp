// The "Third-Party Licenses" dialog over the licence index made at build time.
#include "extensions/packages/LicencesDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    const QList<thirdparty::Entry> entries = thirdparty::readIndex();
    ASSERT_GE(entries.size(), 5);
    QStringList ids;
    for (const thirdparty::Entry& e : entries) {
        ids << e.id;
        EXPECT_FALSE(e.name.isEmpty());
        EXPECT_FALSE(e.licence.isEmpty()) << e.id.toStdString();
        EXPECT_EQ(e.file, e.id + ".txt");
    }
    EXPECT_TRUE(ids.contains("qt"));
    EXPECT_TRUE(ids.contains("portaudio"));
    EXPECT_TRUE(ids.contains("libsndfile"));
    // The Qt text is Debian's copyright file of the Qt core library.
    const thirdparty::Entry& qt = entries[int(ids.indexOf("qt"))];
    EXPECT_TRUE(thirdparty::licenceText(qt).contains("The Qt Company"));
    EXPECT_TRUE(qt.copyright.startsWith("Copyright"));

    thirdparty::Entry gone = qt;
    gone.file = "not-in-this-build.txt";
    EXPECT_EQ(thirdparty::licenceText(gone), "(The licence text is missing from this build.)");
}

TEST(LicencesDialog, ShowsTheSelectedEntryFromTheTopAt640By480)
{
    thirdparty::Dialog dialog(nullptr, "qt");
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    ASSERT_NE(dialog.list->currentItem(), nullptr);
    EXPECT_EQ(dialog.list->currentItem()->data(Qt::UserRole).toString(), "qt");
    const thirdparty::Entry& qt = dialog.entries[dialog.list->currentRow()];
    EXPECT_EQ(dialog.nameLabel->text(), qt.name);
    EXPECT_EQ(dialog.metaLabel->text(), qt.licence + QString::fromUtf8("  \u00b7  ") + qt.usedFor + "\n" + qt.copyright);
    EXPECT_EQ(dialog.textView->textCursor().position(), 0);
    EXPECT_EQ(dialog.textView->toPlainText(), thirdparty::licenceText(qt));

    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(dialog.grab().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/licences-dialog.png"));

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
            bool elsewhere = w.size() < 5;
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
    ASSERT_GE(owner, 0);
    dialog.search->setText("  " + word + " ");
    EXPECT_TRUE(dialog.list->item(owner)->isHidden()) << word.toStdString();
    EXPECT_TRUE(shownNames(dialog).isEmpty());
    // Every row hidden: the current row stays current.
    EXPECT_EQ(dialog.list->currentRow(), current);
}

} // namespace
