// Input sheets, the sheet icons, the sheet rule and the restyle into a sheet.
#include "ui/theme/InputSheet.h"
#include "ui/theme/SheetDim.h"
#include "ui/theme/WindowFollowers.h"

#include "KitTestSupport.h"
#include "devtools/shots/SheetShots.h"
#include "ui/theme/UiPrefs.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPainter>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace uisheet::detail;

// Searches the whole tree below the widget and gives null when there is no such label, which the
// body checks rely on.
QLabel* labelNamed(QWidget* w, const char* name)
{
    return w->findChild<QLabel*>(name);
}

TEST(InputSheet, BodyTitleAndConfirmingButtonFollowTheirRules)
{
    // In these cases one trailing colon is dropped from the body, while a colon inside it stays. A
    // body that is blank, or equal to the title once trimmed, gets no label, but a difference in
    // case is enough to keep it. A title that starts with "rename", in either case, names the
    // button; the other titles get "OK".
    const struct {
        const char* title;
        const char* body;
        const char* shownBody; // null: no body label
        const char* confirm;
    } cases[] = {
        { "Rename Track", "New name:", "New name", "Rename" },
        { "rename pattern", "Pattern name", "Pattern name", "Rename" },
        { "Set Length", "  ", nullptr, "OK" },
        { "Set Length", " Set Length ", nullptr, "OK" },
        { "Set Length", "set length", "set length", "OK" },
        { "Version", "A:b:", "A:b", "OK" },
    };
    for (const auto& c : cases) {
        InputSheet sheet(nullptr, c.title, c.body, SheetIconKind::Edit);
        auto* edit = new QLineEdit("x", &sheet);
        sheet.addEditor(edit);
        EXPECT_TRUE(sheet.property("morvellanSheet").toBool());
        EXPECT_EQ(sheet.minimumWidth(), 460);
        EXPECT_EQ(labelNamed(&sheet, "sheetTitle")->text(), c.title);
        QLabel* body = labelNamed(&sheet, "sheetBody");
        if (c.shownBody) {
            ASSERT_NE(body, nullptr) << c.body;
            EXPECT_EQ(body->text(), c.shownBody);
        } else {
            EXPECT_EQ(body, nullptr) << c.body;
        }
        QPushButton* confirm = nullptr;
        for (QPushButton* b : sheet.findChildren<QPushButton*>())
            if (b->isDefault())
                confirm = b;
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), c.confirm) << c.title;
        const QMargins m = sheet.layout()->contentsMargins();
        EXPECT_EQ(m, QMargins(6, 8, 6, 6));
    }
}

TEST(InputSheet, ReturnAcceptsAndEscapeRejects)
{
    for (const auto& [key, expected] : { std::pair { Qt::Key_Return, int(QDialog::Accepted) },
                                         std::pair { Qt::Key_Escape, int(QDialog::Rejected) } }) {
        InputSheet sheet(nullptr, "Rename Track", "New name:", SheetIconKind::Edit);
        auto* edit = new QLineEdit("Bass", &sheet);
        edit->selectAll();
        sheet.addEditor(edit);
        // exec() blocks in its own event loop, so the typing has to be scheduled beforehand. The
        // key is captured by name because C++17 does not let a lambda capture a structured binding
        // directly.
        QTimer::singleShot(50, &sheet, [&, key = key] {
            QTest::keyClicks(edit, "Lead");
            QTest::keyClick(edit, key);
        });
        EXPECT_EQ(sheet.exec(), expected);
        // The selected "Bass" is replaced by the typing. The text holds for Escape too: rejecting
        // the sheet does not put the old text back, so the caller has to look at the result code.
        EXPECT_EQ(edit->text(), "Lead");
    }
}

TEST(SheetIcon, EightKindsAtTwoRatios)
{
    // Room for eight icons 78 wide with nine gaps of 8, and for two rows, 52 and 78 high, with
    // three gaps. The columns are therefore 86 apart, and the second row starts at 8 + 52 + 8 =
    // 68.
    QImage strip(8 * 78 + 9 * 8, 52 + 78 + 3 * 8, QImage::Format_ARGB32_Premultiplied);
    strip.fill(currentPalette()[PaletteRole::panelBg]);
    QPainter p(&strip);
    for (int k = 0; k < 8; ++k) {
        const auto kind = SheetIconKind(k);
        const QPixmap one = sheetIcon(kind, 1.0);
        const QPixmap big = sheetIcon(kind, 1.5);
        EXPECT_EQ(one.size(), QSize(52, 52));
        EXPECT_EQ(big.size(), QSize(78, 78));
        EXPECT_EQ(big.deviceIndependentSize().toSize(), QSize(52, 52));
        const QImage image = one.toImage();
        if (kind == SheetIconKind::None) {
            // The None kind still has the full size, but every pixel must be transparent.
            for (int y = 0; y < 52; ++y)
                for (int x = 0; x < 52; ++x)
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
        } else {
            // The shape's colour at its edge, the glyph knocked out of its middle.
            const QColor expected = kind == SheetIconKind::Critical ? currentPalette()[PaletteRole::danger]
                : kind == SheetIconKind::Warning                     ? currentPalette()[PaletteRole::warning]
                                                                     : currentPalette()[PaletteRole::accent];
            const QPoint probe = kind == SheetIconKind::Warning ? QPoint(26, 40) : QPoint(9, 26);
            EXPECT_EQ(QColor(image.pixel(probe)).rgb(), expected.rgb()) << k;
            const QPoint hole = kind == SheetIconKind::Warning ? QPoint(26, 28) : QPoint(26, 26);
            // The glyphs differ in where they leave a gap, so the list and number icons are probed
            // at points of their own.
            const QPoint holeAt = kind == SheetIconKind::List ? QPoint(17, 26) : kind == SheetIconKind::Number ? QPoint(26, 22) : hole;
            EXPECT_LT(qAlpha(image.pixel(holeAt)), 60) << k;
        }
        p.drawPixmap(8 + k * 86, 8, QPixmap::fromImage(one.toImage()));
        QImage bigImage = big.toImage();
        // With its ratio of 1.5 the image would be drawn 52 wide; at 1.0 all its 78 pixels show in
        // the strip.
        bigImage.setDevicePixelRatio(1.0);
        p.drawImage(8 + k * 86, 68, bigImage);
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    EXPECT_TRUE(strip.save(kittest::artefact("sheet-icons.png")));
}

TEST(SheetRule, WhichWindowsBecomeSheets)
{
    QWidget plainWindow;
    QDialog dialog;
    QDialog marked;
    marked.setProperty("morvellanSheet", true);
    QMessageBox box;
    QMessageBox nativeBox;
    nativeBox.setProperty("morvellanNoSheet", true);
    QProgressDialog progress;
    // Declared after its parent so that it is destroyed first and leaves the parent's child list.
    // In the other order the parent would try to delete an object on the stack.
    QWidget child(&plainWindow);
    EXPECT_FALSE(isSheetCandidate(nullptr));
    EXPECT_FALSE(isSheetCandidate(&plainWindow));
    EXPECT_FALSE(isSheetCandidate(&dialog));
    EXPECT_TRUE(isSheetCandidate(&marked));
    EXPECT_TRUE(isSheetCandidate(&box));
    // The opt-out property wins over the type: a plain message box is a candidate, the same box
    // with the property is not.
    EXPECT_FALSE(isSheetCandidate(&nativeBox));
    EXPECT_TRUE(isSheetCandidate(&progress));
    EXPECT_FALSE(isSheetCandidate(&child));
}

TEST(PrepareSheet, MessageBoxHeadlinesFollowTheirRules)
{
    // The title becomes the headline, and the old text moves in front of the informative text,
    // with a blank line between them if both are there. The box stays as it was when the title is
    // empty, is the application's own name or already occurs in the text, or when either text
    // holds markup.
    const struct {
        const char* title;
        const char* text;
        const char* informative;
        const char* newText;
        const char* newInformative;
    } cases[] = {
        { "Export", "Done", "", "Export", "Done" },
        { " Export ", "Done", "All stems", "Export", "Done\n\nAll stems" },
        { "Morvellan", "Done", "", "Done", "" },
        { "Done", "Export Done", "", "Export Done", "" },
        { "Export", "<b>Done</b>", "", "<b>Done</b>", "" },
        { "Export", "Done", "<i>x</i>", "Done", "<i>x</i>" },
        { "", "Done", "", "Done", "" },
    };
    for (const auto& c : cases) {
        QMessageBox box(QMessageBox::Information, c.title, c.text);
        box.setInformativeText(c.informative);
        prepareSheet(&box);
        EXPECT_EQ(box.text(), c.newText) << c.title << "/" << c.text;
        EXPECT_EQ(box.informativeText(), c.newInformative) << c.title << "/" << c.text;
    }
}

TEST(PrepareSheet, OneTimeStepsOnceAndFlagsWithOpacityOnEveryShow)
{
    QMessageBox box(QMessageBox::Warning, "Export", "Done");
    box.setStyleSheet("QLabel { letter-spacing: 1px; }");
    const Qt::WindowFlags before = box.windowFlags();
    prepareSheet(&box);
    const QString sheet = box.styleSheet();
    // The box's own rules stay in front and the sheet's rules are appended to them.
    EXPECT_TRUE(sheet.startsWith("QLabel { letter-spacing: 1px; }QDialog { background:"));
    EXPECT_TRUE(box.property("uisheetPrepared").toBool());
    // The mask clears the low byte, which holds the window type, along with some hints. Then 0x803
    // sets Qt::Dialog (0x3) and Qt::FramelessWindowHint (0x800).
    EXPECT_EQ(box.windowFlags().toInt(), (before.toInt() & 0xF7FE0F00) | 0x803);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.windowOpacity(), 0.0);
    EXPECT_EQ(box.iconPixmap().size(), QSize(52, 52) * box.devicePixelRatio());
    EXPECT_EQ(box.text(), "Export");

    // Sets up a second show: the opacity is back at 1 and the text differs. The next call must
    // hide the window again but leave the text and style sheet alone.
    box.setWindowOpacity(1.0);
    box.setText("Changed");
    prepareSheet(&box);
    EXPECT_EQ(box.styleSheet(), sheet); // not expanded twice
    EXPECT_EQ(box.text(), "Changed");   // the headline rule ran once
    EXPECT_EQ(box.windowOpacity(), 0.0);

    QMessageBox pictured(QMessageBox::NoIcon, "Export", "Done");
    QPixmap own(20, 20);
    own.fill(Qt::red);
    pictured.setIconPixmap(own);
    prepareSheet(&pictured);
    EXPECT_EQ(pictured.iconPixmap().size(), QSize(20, 20)); // its own picture stays
    QMessageBox bare(QMessageBox::NoIcon, "Export", "Done");
    prepareSheet(&bare);
    EXPECT_EQ(bare.iconPixmap().size(), QSize(52, 52) * bare.devicePixelRatio()); // the Info icon

    QProgressDialog progress("Rendering stems", "Cancel", 0, 100);
    prepareSheet(&progress);
    EXPECT_EQ(progress.minimumWidth(), 440);
    // With no default button among them, Return has nothing to press and cannot cancel the running
    // job by accident.
    for (QPushButton* b : progress.findChildren<QPushButton*>())
        EXPECT_FALSE(b->autoDefault() || b->isDefault());
    EXPECT_EQ(progress.contentsMargins(), QMargins(14, 12, 14, 8));
}

TEST(PrepareSheet, TheTemplateIsByteExact)
{
    const QString& t = sheetTemplate();
    EXPECT_TRUE(t.startsWith("QDialog { background:${panelBg}; }QDialog QLabel { color:${textSecondary};"));
    EXPECT_TRUE(t.contains("border-radius:7px;  padding:7px 16px; min-width:56px;"));
    EXPECT_TRUE(t.contains("QDialog QDoubleSpinBox {  background:${workspaceBg};"));
    EXPECT_TRUE(t.contains("QDialog QDoubleSpinBox:focus {  border:1px solid ${accent}; }"));
    EXPECT_TRUE(t.contains("min-height:6px;  color:transparent;"));
    EXPECT_TRUE(t.endsWith("color:${textStandard};  border:1px solid ${borderSubtle}; border-radius:6px; }"));
    // The hash covers the whole template, double spaces included, so any edit to it needs a new
    // value here. The checks above help to show which part has changed. The ${...} names are still
    // unexpanded at this point.
    EXPECT_EQ(QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Sha1).toHex(),
              QByteArray("5d4c1dad1d47f442bdc410cc7c7126686d84f118"));
}

TEST(InputSheet, RenameSheetOverItsWindow)
{
    kittest::Host host({ 900, 560 });
    uisheet::detail::Follower follower;
    // Installed before exec() shows the sheet, so the follower sees its events from the start.
    qApp->installEventFilter(&follower);
    InputSheet sheet(&host.window, "Rename Track", "New name:", SheetIconKind::Edit);
    auto* edit = new QLineEdit("Bass Line", &sheet);
    edit->selectAll();
    sheet.addEditor(edit);
    bool pictured = false;
    QTimer::singleShot(0, &sheet, [&] {
        // prepareSheet() leaves a sheet at opacity 0, so full opacity marks the end of its
        // appearance. The wait keeps events running and gives up after ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.windowOpacity() == 1.0; }, 10000));
        QTest::qWait(200); // the settle after the roll-in
        Dim* dim = dimOf(&sheet);
        // The checks in this callback are EXPECT and not ASSERT: an early return would skip the
        // Escape key at the end, and exec() would never come back.
        EXPECT_NE(dim, nullptr);
        EXPECT_EQ(sheet.geometry().topLeft(), uisheet::detail::sheetTarget(&host.window, sheet.width(), {}));
        pictured = sheetshots::captureWithPopups(&host.window, kittest::artefact("sheet-input-rename.png"));
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_EQ(sheet.exec(), QDialog::Rejected);
    EXPECT_TRUE(pictured);
    qApp->removeEventFilter(&follower);
}

} // namespace
