// The bug report's attachment rows: the count and size limits with their
// refusal texts, the row label with its size, and Remove.
#include "LibraryFixtures.h"

#include "ui/browser/library/AttachmentBar.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace libtest;

namespace {

// Makes a file of exactly `bytes` bytes by setting its length, with no data to write, which keeps
// the 12 MiB case cheap. The checks are EXPECT because ASSERT can't be used in a function that
// returns a value.
QString sized(const QString& dir, const QString& name, qint64 bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(bytes));
    return path;
}

// The texts of the rows now in the bar, without the hint. Deferred deletes are carried out first,
// since findChildren still lists a widget that only waits for its deletion. isVisibleTo asks about
// the label relative to the bar, so it also works while the bar itself is hidden.
QStringList rowTexts(const helpui::AttachmentBar& bar)
{
    QApplication::processEvents(); // rows added to a shown bar show on the next turn
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QLabel* label : bar.findChildren<QLabel*>())
        if (label != bar.hint && label->isVisibleTo(&bar))
            out << label->text();
    return out;
}

} // namespace

TEST(AttachmentRows, LimitsRowsAndRemove)
{
    const QString dir = freshFolder("attach");
    helpui::AttachmentBar bar(dir + "/staged");
    bar.resize(520, 260);
    EXPECT_EQ(bar.hint->text(), "Or drop them here, or paste a screenshot above with Ctrl+V. Up to 5 files, 20 MB together.");

    // 12 MiB and 8 MiB make exactly 20 MiB: accepted; one byte more is refused with the file's own size.
    ASSERT_TRUE(bar.addFile(sized(dir, "take one.mp4", 12 * 1048576)));
    // The limit is on the sum: 12 MiB are staged, so 8 MiB + 1 byte passes 20 MiB by one. canAdd
    // also writes the refusal into the hint, where the size is shown in whole MB.
    EXPECT_FALSE(bar.canAdd(8 * 1048576 + 1, "big.mov"));
    EXPECT_EQ(bar.hint->text(), "big.mov is too big (8 MB). A report holds 20 MB of photos and videos: a shorter clip will fit.");
    EXPECT_EQ(bar.paths.size(), 1) << "a refusal stages nothing";
    ASSERT_TRUE(bar.addFile(sized(dir, "take two.mp4", 8 * 1048576)));
    EXPECT_EQ(bar.hint->text(), helpui::AttachmentBar::defaultHint()) << "an add resets the hint";
    // The bar is now exactly full with only two files, so it is the size limit that refuses this
    // single byte, shown as 0 MB.
    EXPECT_FALSE(bar.canAdd(1, "one.png"));
    EXPECT_TRUE(bar.hint->text().startsWith("one.png is too big (0 MB)."));

    // Remove deletes the staged file and its row.
    const QString staged = bar.paths[0];
    ASSERT_TRUE(QFileInfo::exists(staged));
    QList<QPushButton*> removes;
    for (QPushButton* b : bar.findChildren<QPushButton*>())
        if (b->text() == "Remove")
            removes << b;
    ASSERT_EQ(removes.size(), 2);
    bar.show();
    QTest::mouseClick(removes[0], Qt::LeftButton);
    // The click removes the file at once, but the row's widgets may still wait for a deferred
    // delete, so that is carried out before the rows are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_EQ(bar.paths.size(), 1);
    EXPECT_EQ(rowTexts(bar), QStringList { "take two.mp4  (8192 KB)" });
    // Small sizes, a long name shortened in the middle, and the count limit.
    helpui::AttachmentBar five(dir + "/staged five");
    // A new bar with its own staging folder starts from zero, so the 8 MiB left in the first one
    // doesn't count here.
    five.resize(520, 200);
    QPalette dark = five.palette();
    dark.setColor(QPalette::Window, currentPalette()[PaletteRole::panelBg]);
    five.setPalette(dark);
    five.setAutoFillBackground(true);
    five.show();
    const QString longName = QString(120, QLatin1Char('n')) + ".png";
    struct Case
    {
        QString name;
        qint64 bytes;
        QString shown;
    };
    // Sizes are shown as at least 1 KB: 300 bytes and even an empty file read 1 KB, while 2048
    // bytes read 2 KB.
    const QList<Case> cases { { "tiny.png", 300, "tiny.png  (1 KB)" }, { "two.png", 2048, "two.png  (2 KB)" },
                              { "empty.png", 0, "empty.png  (1 KB)" } };
    for (const Case& c : cases)
        ASSERT_TRUE(five.addFile(sized(dir, c.name, c.bytes)));
    ASSERT_TRUE(five.addFile(sized(dir, longName, 10)));
    ASSERT_TRUE(five.addFile(sized(dir, "fifth.jpg", 10)));
    const QStringList texts = rowTexts(five);
    ASSERT_EQ(texts.size(), 5);
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(texts[i], cases[i].shown);
    // Row 3 is the long name, added after the three cases. Cutting at the two spaces and bracket
    // leaves only the name, which must contain an ellipsis and fit in 420 pixels.
    const QString shortened = texts[3].section("  (", 0, 0);
    EXPECT_TRUE(shortened.contains(QChar(0x2026))) << shortened.toStdString();
    EXPECT_LE(five.fontMetrics().horizontalAdvance(shortened), 420);
    // One byte would easily fit, so this refusal comes from the count. The source file is still
    // created in `dir` and is used again at the end.
    EXPECT_FALSE(five.addFile(sized(dir, "sixth.jpg", 1)));
    EXPECT_EQ(five.hint->text(), "A report holds up to 5 photos and videos.");
    EXPECT_EQ(five.paths.size(), 5);
    QApplication::processEvents();
    EXPECT_TRUE(five.grab().save(artefact("attachment_rows.png")));

    // After a Remove the refused file fits again.
    for (QPushButton* b : five.findChildren<QPushButton*>())
        if (b->text() == "Remove" && b->isVisibleTo(&five)) {
            // One Remove is enough to free a place. The loop stops there because the click changes
            // the rows that this list of buttons was taken from.
            QTest::mouseClick(b, Qt::LeftButton);
            break;
        }
    // A Remove resets the hint as an add does, so the refusal text doesn't outlive its cause.
    EXPECT_EQ(five.hint->text(), helpui::AttachmentBar::defaultHint());
    EXPECT_TRUE(five.addFile(dir + "/sixth.jpg"));
}
