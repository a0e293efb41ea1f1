// The history popup: its rows and heights for the save states, step jumps
// through the undo stack with the popup left open, the close-then-run buttons,
// placement against the screen edges, and pictures of it.
#include "ui/mainwindow/history/HistoryPopup.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace historytest;
using historypopup::HistoryRowKind;
using historypopup::Popup;

namespace {

// The state behind a popup: an undo stack, a file path and a list of versions. The popup's
// callbacks hold a pointer to the scene, so a scene must outlive its popup; the tests declare it
// first for that reason.
struct Scene
{
    QUndoStack stack;
    int value = 0;
    // Empty means the project was never saved.
    QString path;
    QList<projectversions::Entry> versions;
    bool forced = false;

    // Built afresh on each call from the current stack, so a rebuild after an undo or a jump sees
    // the new index. The clock is fixed, which keeps the age texts and pictures the same on each
    // run.
    historypopup::Model model() const
    {
        historypopup::ModelInputs in;
        in.stack = &stack;
        in.projectPath = path;
        in.forcedUnsaved = forced;
        in.now = fixedNow();
        in.fileTime = fixedNow().addSecs(-300);
        in.versions = versions;
        in.versionsShortcut = QStringLiteral("Ctrl+Shift+H");
        return historypopup::buildModel(in);
    }

    /** A popup bound to this setup, not shown. */
    Popup* popup()
    {
        auto* p = new Popup;
        p->model = [this] { return model(); };
        p->now = [] { return fixedNow(); };
        // setIndex undoes or redoes as many steps as needed, so one callback serves clicks in both
        // directions.
        p->onGoTo = [this](int index) { stack.setIndex(index); };
        p->rebuild();
        return p;
    }
};

// Row kinds from top to bottom, headings included.
QList<HistoryRowKind> kinds(const Popup& p)
{
    QList<HistoryRowKind> out;
    for (const historypopup::Row& r : p.rows)
        out << r.kind;
    return out;
}

// Returns the first row of a kind, or null. The pointer goes into the popup's own list and must
// not be used after a rebuild, which replaces the rows.
const historypopup::Row* findRow(const Popup& p, HistoryRowKind kind)
{
    for (const historypopup::Row& r : p.rows)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

QStringList labels(const Popup& p)
{
    QStringList out;
    for (const historypopup::Row& r : p.rows)
        if (r.kind == HistoryRowKind::Label)
            out << r.text;
    return out;
}

// Version i is i + 1 hours old, so v0 is the newest. The default name is empty, as for a version
// nobody has named.
projectversions::Entry version(int i, const QString& name = {})
{
    projectversions::Entry e;
    e.id = QStringLiteral("v%1").arg(i);
    e.path = QStringLiteral("/tmp/v%1.mvv").arg(i);
    e.time = fixedNow().addSecs(-3600 * (i + 1));
    e.name = name;
    return e;
}

} // namespace

// The smallest popup: no file, no steps and no versions. Both sections then show a sentence in
// place of their rows, and the save button is offered although nothing has changed.
TEST(HistoryPopup, NeverSavedAndUnchanged)
{
    Scene s;
    std::unique_ptr<Popup> p(s.popup());
    EXPECT_EQ(p->width(), 380);
    EXPECT_EQ(p->height(), 205);
    EXPECT_EQ(kinds(*p), (QList<HistoryRowKind> { HistoryRowKind::SaveButton, HistoryRowKind::Label,
                                                 HistoryRowKind::Label, HistoryRowKind::Label, HistoryRowKind::Label }));
    EXPECT_EQ(labels(*p), (QStringList { QStringLiteral("This session"), QStringLiteral("Nothing has changed yet this session"),
                                        QStringLiteral("Saved versions"),
                                        QStringLiteral("Save the project to start keeping versions") }));
    // The button ends at x 360, which leaves 20 pixels to the right edge of the 380 wide popup.
    EXPECT_EQ(findRow(*p, HistoryRowKind::SaveButton)->rect, QRect(304, 51, 56, 24));
    // With no rows at the bottom there is no dividing line, and -1 says so.
    EXPECT_EQ(p->separatorY, -1);
    EXPECT_TRUE(p->windowFlags() & Qt::Popup);
    EXPECT_TRUE(p->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p->testAttribute(Qt::WA_TranslucentBackground));
    renderWidget(*p, QStringLiteral("history-popup-never-saved-380x205.png"));
}

// Varies the file, the steps, the versions and the revert callback, and checks which rows follow
// the step list. The revert row needs all three of a file, unsaved steps and a callback; the
// versions link changes its wording between one version and several.
TEST(HistoryPopup, SavedStatesRowsAndHeights)
{
    const struct {
        const char* what;
        bool hasFile;
        int steps;
        int savedAt;   // -1: never set clean
        int versions;
        bool withRevert;
        int height;
        QList<HistoryRowKind> bottom; // the rows after the labels and steps
        const char* bottomText;
    } cases[] = {
        { "saved, no changes, no versions", true, 0, 0, 0, true, 205, {}, "" },
        { "saved, one version", true, 0, 0, 1, true, 250 + 11 + 32, { HistoryRowKind::Version, HistoryRowKind::SeeAllVersions },
          "See the version" },
        { "five versions, three listed", true, 0, 0, 5, true, 0, { HistoryRowKind::Version, HistoryRowKind::Version,
          HistoryRowKind::Version, HistoryRowKind::SeeAllVersions }, "See all 5 versions" },
        { "unsaved with a file", true, 2, 0, 0, true, 0, { HistoryRowKind::Revert }, "Revert to last save" },
        { "unsaved, no revert callback", true, 2, 0, 0, false, 0, {}, "" },
        { "never saved with steps", false, 2, -1, 0, true, 0, {}, "" },
    };
    for (const auto& c : cases) {
        Scene s;
        s.path = c.hasFile ? QStringLiteral("/tmp/song.morvellan") : QString();
        // Marked before the steps are pushed, so the save lies at index 0 and each pushed step
        // counts as a change since then.
        if (c.savedAt == 0)
            s.stack.setClean();
        pushSteps(s.stack, c.steps);
        for (int i = 0; i < c.versions; ++i)
            s.versions << version(i);
        auto* p = new Popup;
        std::unique_ptr<Popup> owner(p);
        p->model = [&s] { return s.model(); };
        // Set before the rebuild because its presence decides whether the revert row is made at
        // all.
        if (c.withRevert)
            p->onRevert = [] {};
        p->rebuild();
        // Collects only the rows of the bottom section. Version rows add their kind but not their
        // text, so tailText ends up as that of the link or the revert row.
        QList<HistoryRowKind> tail;
        QString tailText;
        for (const historypopup::Row& r : p->rows)
            if (r.kind == HistoryRowKind::Version || r.kind == HistoryRowKind::SeeAllVersions
                || r.kind == HistoryRowKind::Revert) {
                tail << r.kind;
                if (r.kind != HistoryRowKind::Version)
                    tailText = r.text;
            }
        EXPECT_EQ(tail, c.bottom) << c.what;
        EXPECT_EQ(tailText, QString::fromUtf8(c.bottomText)) << c.what;
        // Saving is offered when there is no file yet or when steps have been made since the save;
        // a saved, unchanged project has no button.
        EXPECT_EQ(findRow(*p, HistoryRowKind::SaveButton) != nullptr, !c.hasFile || c.steps > 0) << c.what;
        if (c.height == 205) {
            EXPECT_EQ(p->height(), 205) << c.what;
        }
        // The dividing line exists exactly when there is something below it.
        EXPECT_EQ(p->separatorY > 0, !c.bottom.isEmpty()) << c.what;
    }
}

// Step 10 is current, so 10 down to 3 fill the eight places and steps 1 and 2 are counted in the
// link.
TEST(HistoryPopup, TenStepsListEightAndTheRestBehindALink)
{
    Scene s;
    pushSteps(s.stack, 10, &s.value);
    std::unique_ptr<Popup> p(s.popup());
    int steps = 0;
    // The comparison adds 1 for a step row and 0 for the others.
    for (const historypopup::Row& r : p->rows)
        steps += r.kind == HistoryRowKind::Step;
    EXPECT_EQ(steps, 8);
    const historypopup::Row* all = findRow(*p, HistoryRowKind::ShowAll);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text, QStringLiteral("2 earlier changes - show the whole list"));
    // The link takes the slot after the eight steps: they start at y 114 and are 25 high each, so
    // it begins at 114 + 200 = 314 and spans the full width.
    EXPECT_EQ(all->rect, QRect(0, 114 + 8 * 25, 380, 25));
    // Row 0 is the save button and row 1 the "This session" heading, so the steps begin at row 2.
    EXPECT_EQ(p->rows[2].state, 1); // the newest is "now"
    EXPECT_EQ(p->rows[2].arg, 10);
    renderWidget(*p, QStringLiteral("history-popup-10-steps.png"));

    s.stack.undo();
    s.stack.undo();
    s.stack.undo();
    s.stack.undo();
    s.stack.undo();
    s.stack.undo();
    s.stack.undo();
    s.stack.undo();
    s.stack.undo(); // index 1
    // The popup knows the stack only through its model callback, so the undos above show up after
    // a rebuild. At index 1 the current step is the oldest one, and nothing earlier is left to
    // link to.
    p->rebuild();
    EXPECT_EQ(findRow(*p, HistoryRowKind::ShowAll), nullptr);
}

// Uses a shown popup and real mouse events. Step rows act on the stack and leave the popup open,
// unlike the buttons, so several jumps can be made in a row.
TEST(HistoryPopup, ClickingAStepUndoesToItAndKeepsThePopupOpen)
{
    Scene s;
    s.path = QStringLiteral("/tmp/song.morvellan");
    s.stack.setClean();
    pushSteps(s.stack, 6, &s.value);
    for (int i = 0; i < 3; ++i)
        s.versions << version(i, i == 0 ? QStringLiteral("Chorus idea") : QString());
    Popup* p = s.popup();
    QPointer<Popup> guard(p);
    // The rows were built without this callback; the rebuild below adds the revert row that is
    // checked after the jump.
    p->onRevert = [] {};
    p->anchor = QRect(200, 40, 30, 30);
    p->rebuild();
    // Placed after the rebuild, because the position depends on the final height.
    p->placeNearAnchor();
    p->show();
    QApplication::processEvents();

    // Rows: step 6 (now), 5, 4, 3 ...: click step 3 (the fourth step row).
    int target = -1;
    // Looks the row up by its step number rather than by a fixed position, so the rows above it
    // may change.
    for (int i = 0; i < p->rows.size(); ++i)
        if (p->rows[i].kind == HistoryRowKind::Step && p->rows[i].arg == 3)
            target = i;
    ASSERT_GE(target, 0);
    // Copied out as a point, since the click rebuilds the rows and the old rectangle goes with
    // them.
    const QPoint at = p->rows[target].rect.center();
    QTest::mouseMove(p, at);
    EXPECT_EQ(p->hovered, target);
    renderWidget(*p, QStringLiteral("history-popup-hover-step.png"));
    QTest::mouseClick(p, Qt::LeftButton, {}, at);
    // The jump from 6 to 3 undoes three commands, and value confirms that each of them ran.
    EXPECT_EQ(s.stack.index(), 3);
    EXPECT_EQ(s.value, 3);
    // Stops here if the click destroyed the popup; the lines below use the raw pointer.
    ASSERT_TRUE(guard);
    EXPECT_TRUE(p->isVisible());
    // Two undone steps, then "now" on step 3.
    ASSERT_GE(p->rows.size(), 5);
    // Only the two undone steps nearest the current one are listed, so step 6 has dropped out and
    // 5 is now the first step row.
    EXPECT_EQ(p->rows[2].arg, 5);
    EXPECT_EQ(p->rows[2].state, 2);
    EXPECT_EQ(p->rows[3].arg, 4);
    EXPECT_EQ(p->rows[4].arg, 3);
    EXPECT_EQ(p->rows[4].state, 1);
    EXPECT_NE(findRow(*p, HistoryRowKind::Revert), nullptr);
    renderWidget(*p, QStringLiteral("history-popup-after-jump.png"));

    // Redo through an undone row.
    QTest::mouseClick(p, Qt::LeftButton, {}, p->rows[2].rect.center());
    // Clicking the undone step 5 redoes 4 and 5; step 6 stays undone.
    EXPECT_EQ(s.stack.index(), 5);
    EXPECT_EQ(s.value, 5);
    s.stack.undo();
    EXPECT_EQ(s.value, 4);
    s.stack.redo();
    EXPECT_EQ(s.value, 5);
    p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// Sets up one state in which all five button kinds exist at once, then clicks a different one in
// each round on a new popup.
TEST(HistoryPopup, ButtonsCloseThePopupThenRunTheirCallback)
{
    const HistoryRowKind buttons[] = { HistoryRowKind::SaveButton, HistoryRowKind::ShowAll, HistoryRowKind::Version,
                                       HistoryRowKind::SeeAllVersions, HistoryRowKind::Revert };
    for (HistoryRowKind kind : buttons) {
        Scene s;
        s.path = QStringLiteral("/tmp/song.morvellan");
        // Twelve steps leave four behind the link. With a path set and the stack still clean at
        // index 0, they also count as unsaved, which brings the save button and the revert row.
        pushSteps(s.stack, 12);
        s.versions << version(0) << version(1);
        Popup* p = s.popup();
        QPointer<Popup> guard(p);
        QString ran;
        bool openWhenRun = true;
        // Records which callback ran and whether the popup could still be seen at that moment. The
        // guard is tested first, because the popup may already have been deleted.
        auto note = [&](const QString& what) {
            ran = what;
            openWhenRun = guard && guard->isVisible();
        };
        p->onSave = [&] { note(QStringLiteral("save")); };
        p->onShowAll = [&] { note(QStringLiteral("all")); };
        p->onSeeAllVersions = [&] { note(QStringLiteral("versions")); };
        p->onRevert = [&] { note(QStringLiteral("revert")); };
        p->onOpenVersion = [&](const projectversions::Entry& e) { note(e.id); };
        p->rebuild();
        p->show();
        QApplication::processEvents();
        const historypopup::Row* row = findRow(*p, kind);
        ASSERT_NE(row, nullptr) << int(kind);
        // The row pointer is last used here; after the click both the rows and the popup may be
        // gone.
        QTest::mouseClick(p, Qt::LeftButton, {}, row->rect.center());
        // Indexed by the numeric value of the row kind, with empty texts for the two kinds that
        // are not in the button list. Reordering the enum means reordering this table. "v0" is
        // expected because findRow returns the first version row.
        const char* expected[] = { "", "save", "", "all", "v0", "versions", "revert" };
        EXPECT_EQ(ran, QString::fromUtf8(expected[int(kind)])) << int(kind);
        EXPECT_FALSE(openWhenRun) << int(kind);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()) << int(kind);
    }
}

// Covers clicks that must have no effect of their own: a heading, the wrong mouse button, and a
// button whose callback was never set.
TEST(HistoryPopup, LabelsAndUnsetCallbacksDoNothing)
{
    Scene s;
    Popup* p = s.popup();
    QPointer<Popup> guard(p);
    p->show();
    QApplication::processEvents();
    EXPECT_EQ(p->rowAt(QPoint(50, 100)), -1); // the "This session" heading
    QTest::mouseClick(p, Qt::RightButton, {}, findRow(*p, HistoryRowKind::SaveButton)->rect.center());
    EXPECT_TRUE(p->isVisible());
    // No onSave is set here. The button still closes the popup, and the empty callback must not be
    // called.
    QTest::mouseClick(p, Qt::LeftButton, {}, findRow(*p, HistoryRowKind::SaveButton)->rect.center());
    EXPECT_FALSE(guard && guard->isVisible()); // closed, nothing to run
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Tries an anchor in the open, one at each critical edge and one that leaves no room above or
// below, all relative to the primary screen's usable area.
TEST(HistoryPopup, PlacementKeepsFourPixelsInsideTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    Scene s;
    std::unique_ptr<Popup> p(s.popup());
    const int h = p->height();
    // QRect's bottom edge is top + height - 1, hence 19 for a height of 20, plus a gap of 6. Too
    // far right, the popup shifts to end 4 pixels inside; at the left edge it starts 4 pixels in.
    // Without room below it goes above the anchor, also with a gap of 6. The last anchor nearly
    // fills the height, so the popup fits on neither side and is held 4 pixels below the top.
    const struct { QRect anchor; QPoint at; } cases[] = {
        { QRect(area.left() + 100, area.top() + 50, 30, 20), QPoint(area.left() + 100, area.top() + 50 + 19 + 6) },
        { QRect(area.right() - 40, area.top() + 50, 30, 20), QPoint(area.right() - 380 - 4, area.top() + 50 + 19 + 6) },
        { QRect(area.left(), area.top() + 50, 30, 20), QPoint(area.left() + 4, area.top() + 50 + 19 + 6) },
        { QRect(area.left() + 100, area.bottom() - 30, 30, 20), QPoint(area.left() + 100, area.bottom() - 30 - h - 6) },
        { QRect(area.left() + 100, area.top() + 100, 30, area.height() - 110),
          QPoint(area.left() + 100, area.top() + 4) },
    };
    for (const auto& c : cases) {
        p->anchor = c.anchor;
        p->placeNearAnchor();
        EXPECT_EQ(p->pos(), c.at) << c.anchor.x() << "," << c.anchor.y();
    }
}

// Today and yesterday go by calendar date, not by hours passed. Other days of the current year
// show the time, while an older year replaces the time with the year.
TEST(HistoryPopup, VersionTimeTextsAreEnglish)
{
    const QDateTime now = fixedNow();
    // As the default locale, German would show up in the month and day words if the text followed
    // it.
    QLocale::setDefault(QLocale(QLocale::German));
    const struct { QDateTime time; const char* text; } cases[] = {
        { QDateTime(now.date(), QTime(14, 5)), "Today 14:05" },
        { QDateTime(now.date().addDays(-1), QTime(23, 50)), "Yesterday 23:50" },
        { QDateTime(QDate(2026, 5, 3), QTime(8, 7)), "May 3, 08:07" },
        { QDateTime(QDate(2024, 10, 1), QTime(8, 7)), "Oct 1, 2024" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(historypopup::versionTimeText(c.time, now), QString::fromUtf8(c.text));
    QLocale::setDefault(QLocale::c());
    // Pixel sizes are whole numbers, so fractions are rounded and not cut off: 11.5 becomes 12 and
    // 11.4 becomes 11.
    EXPECT_EQ(historypopup::pixelFont(11.5, 500).pixelSize(), 12);
    EXPECT_EQ(historypopup::pixelFont(11.4, 500).pixelSize(), 11);
}
