// Links taken at start, the Open a Link dialog and the Library page's grid.
#include "ShareServer.h"

#include "services/collab/CollabDialogSteps.h"
#include "services/collab/ServiceAddress.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/PackShareDialogs.h"
#include "ui/startscreen/StartPages.h"
#include "ui/mainwindow/startup/StartupFlowController.h"
#include "ui/theme/BuiltInThemes.h"

#include "StartTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kId = QStringLiteral("abcdefghjkmnpqrs");
const QString kOther = QStringLiteral("zyxwvutsrqpnmkjh");

class StartLinks : public ::testing::Test
{
protected:
    // The hooks are static and outlive the fixture, while two of the lambdas capture this.
    // TearDown therefore has to clear them before the fixture goes.
    void SetUp() override
    {
        StartupFlowController::resetProcessGuards();
        // A stand-in recovery offer: a modal dialog that stays up a while.
        StartupFlowController::recoveryStep() = [this](StartupFlowController& flow) {
            QDialog modal(&flow);
            modal.setWindowTitle(QStringLiteral("Recover Unsaved Work"));
            // Counts the links delivered up to the moment the modal closes. The 600 ms leave room
            // for a test to send a link while exec() is still running its nested loop.
            QTimer::singleShot(600, &modal, [&] {
                receivedWhileModal = received.size();
                modal.reject();
            });
            modal.exec();
        };
        StartupFlowController::mainWindowFactory() = [] { return new MainWindow(); };
        qputenv("MORVELLAN_NO_PREWARM", "1");
        collabui::receiveFromLinkOverride() = [this](QWidget*, const QString& id) {
            // Takes the place of receiving the project: the id is only noted, so the order of the
            // list is the order of delivery.
            received.append(id);
            return QString();
        };
    }
    void TearDown() override
    {
        StartupFlowController::recoveryStep() = {};
        StartupFlowController::mainWindowFactory() = {};
        collabui::receiveFromLinkOverride() = {};
        qunsetenv("MORVELLAN_NO_PREWARM");
    }

    QStringList received;
    // Starts at -1 so that a recovery step that never ran can't pass for one during which 0 links
    // were delivered.
    qsizetype receivedWhileModal = -1;
};

// Links from the command line and a later launch wait out the recovery
// offer, then each goes in turn.
TEST_F(StartLinks, ProjectLinksWaitForTheModalThenGoInOrder)
{
    // Two links go in before the dashboard exists, one of them unusable, so two ids are expected
    // from three calls.
    StartupFlowController flow;
    flow.openLink(QStringLiteral("morvellan://project/") + kId);
    flow.openLink(QStringLiteral("not a link"));
    flow.showDashboard();
    // 200 ms falls within the 600 ms of the modal, which makes this the link of a later launch.
    // Its scheme and its project part are in mixed case, and the id must still come through
    // unchanged.
    QTimer::singleShot(200, &flow, [&] { flow.openLink(QStringLiteral("MORVELLAN://Project/") + kOther); });
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(receivedWhileModal, 0);
    EXPECT_EQ(received, (QStringList{kId, kOther}));
    EXPECT_TRUE(flow.projectLinks.isEmpty());
}

// A pack link opens the Library page's Add from a Link dialog, read-only and
// read at once.
TEST_F(StartLinks, APackLinkOpensTheLibrarysLinkDialog)
{
    ShareServer server;
    // Has to be set before the link is opened, since the dialog is expected to ask this server and
    // to show its address in the field.
    QSettings().setValue(QStringLiteral("sharing/serviceUrl"), server.base());
    // Gives the same pack details for whatever path is asked; the path itself is checked at the
    // end from the request log.
    server.handler = [](const ShareRequest&) {
        return ShareServer::json({{"name", "Keys"}, {"bytes", 10}, {"sha256", QString(64, QLatin1Char('a'))}});
    };
    StartupFlowController flow;
    flow.openLink(QStringLiteral("morvellan://pack/") + kId);
    QString seen;
    std::function<void()> look;
    // Polls every 20 ms, because the dialog runs modally and its details arrive later. The
    // recovery modal from SetUp comes up as well; the cast gives null for it and the poll goes on.
    // Once info has an id, the field is read, the dialog closed and the timer not started again.
    look = [&] {
        if (auto* d = dynamic_cast<libshare::AddFromLinkDialog*>(QApplication::activeModalWidget())) {
            if (!d->info.id.isEmpty()) {
                seen = d->linkField->text() + (d->linkField->isReadOnly() ? QStringLiteral("|ro") : QString());
                d->reject();
                return;
            }
        }
        QTimer::singleShot(20, qApp, look);
    };
    // Queued before the dashboard is shown, so the poll also runs inside the nested loops of the
    // modals that follow.
    QTimer::singleShot(20, qApp, look);
    flow.showDashboard();
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, server.base() + QStringLiteral("/l/") + kId + QStringLiteral("|ro"));
    // value(0) gives an empty request if none came, so the check fails instead of reading past the
    // list.
    EXPECT_EQ(server.requests.value(0).path, QStringLiteral("/l/%1/info").arg(kId));
}

TEST(OpenALink, TheClipboardThePasteAndTheWarning)
{
    theme::applyBuiltInTheme(1);
    QSettings().setValue(QStringLiteral("sharing/serviceUrl"), QStringLiteral("https://share.example.org"));
    MorvellanDashboard d;
    d.resize(1080, 660);
    QStringList opened;
    d.openSharedProject = [&](const QString& id) { opened.append(id); };

    // A null typed leaves the field as the dialog filled it; ok chooses between accepting and
    // rejecting.
    struct Case { const char* clipboard; const char* typed; bool ok; const char* opened; };
    const Case cases[] = {
        {"abcdefghjkmnpqrs", nullptr, true, "abcdefghjkmnpqrs"},        // prefilled and taken
        {"hello there", nullptr, true, ""},                             // empty field: the warning
        {"hello there", "https://share.example.org/p/zyxwvutsrqpnmkjh", true, "zyxwvutsrqpnmkjh"},
        {"https://share.example.org/l/abcdefghjkmnpqrs", nullptr, true, ""}, // a pack link is refused
        {"abcdefghjkmnpqrs", nullptr, false, ""},                        // cancelled
    };
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setText(QLatin1String(c.clipboard));
        // The list is shared by all rows through the callback, so an id from the row before must
        // go first.
        opened.clear();
        QString prefill;
        QString warning;
        bool shot = false;
        // openLinkDialog blocks in a modal loop, so the steps inside it are queued beforehand and
        // run from that loop.
        QTimer::singleShot(50, qApp, [&] {
            QWidget* sheet = QApplication::activeModalWidget();
            ASSERT_NE(sheet, nullptr);
            auto* edit = sheet->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            prefill = edit->text();
            if (!shot && c.ok && QLatin1String(c.clipboard) == QLatin1String("abcdefghjkmnpqrs")) {
                shot = true;
                sheet->grab().save(artefacts() + QStringLiteral("open-a-link.png"));
            }
            if (c.typed)
                edit->setText(QLatin1String(c.typed));
            // Queued before accept(), because a warning box would block in turn and must be closed
            // from its own loop. Where no box appears the cast gives null and nothing is clicked.
            QTimer::singleShot(50, qApp, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    warning = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            });
            if (c.ok)
                static_cast<QDialog*>(sheet)->accept();
            else
                static_cast<QDialog*>(sheet)->reject();
        });
        d.openLinkDialog();
        // Lets the second timer fire while the locals it holds by reference still exist; in a row
        // without a warning it is still pending when the dialog returns.
        QTest::qWait(150);
        // Just the bare id on the clipboard is expected to be prefilled; the pack link in the
        // fourth row leaves the field as empty as ordinary text does.
        const bool prefilled = QLatin1String(c.clipboard) == QLatin1String("abcdefghjkmnpqrs");
        EXPECT_EQ(prefill, prefilled ? QLatin1String(c.clipboard) : QString()) << c.clipboard;
        EXPECT_EQ(opened.value(0), QLatin1String(c.opened)) << c.clipboard;
        // An accepted dialog either opens a project or warns. A cancelled one does neither.
        const bool warned = c.ok && QLatin1String(c.opened).isEmpty();
        EXPECT_EQ(warning, warned ? QStringLiteral("That is not a Morvellan project link. It looks like "
                                                   "https://share.example.org/p/...")
                                  : QString())
            << c.clipboard;
    }
}

TEST(LibraryPage, GridGeometryAndThePage)
{
    libpage::CoverGrid grid;
    QList<libpage::Item> ten;
    for (int i = 0; i < 10; ++i)
        ten.append({QStringLiteral("Pack %1").arg(i), QString(), 1.0});
    // Measured before setItems: a grid without items takes no height.
    EXPECT_EQ(grid.heightForWidth(300), 0);
    grid.setItems(ten);
    struct Case { int width; int columns; int tile; int height; };
    // The gap between columns is 18: (300 - 18) / 2 = 141, and (1500 - 7 * 18) / 8 = 171.75, cut
    // to 171. At 100 the sum gives 41, but two columns and a tile of 60 are the lower limits. Ten
    // items in two columns make 5 rows of 60 + 129 = 189, less the 14 that the last row doesn't
    // need: 945 - 14 = 931.
    const Case cases[] = { {300, 2, 141, 931}, {1500, 8, 171, 2 * (60 + 157) - 14}, {100, 2, 60, 5 * (60 + 55) - 14} };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.columnsFor(c.width), c.columns) << c.width;
        EXPECT_EQ(grid.tileWidthFor(c.width), c.tile) << c.width;
        EXPECT_EQ(grid.heightForWidth(c.width), c.height) << c.width;
    }
    // Index 3 in two columns is the second tile of the second row: one tile and one gap across,
    // one row of 189 down, plus 3.
    EXPECT_EQ(grid.tileRectFor(3, 300), QRect(141 + 18, 189 + 3, 141, 40 + 129));
    EXPECT_EQ(grid.minimumSizeHint(), QSize(300, 0));

    theme::applyBuiltInTheme(1);
    // The palette is shared by the tests, so a wallpaper left in it would show in the screenshot.
    currentPalette().wallpaperImage.clear();
    QTemporaryDir tmp;
    QStringList folders;
    // The last name has a dot on purpose: for a folder it belongs to the name and mustn't be cut
    // as a suffix.
    for (const char* n : {"Lo-fi Keys", "Dusty Drums", "Tape Loops", "Field Recordings", "Synth Bass", "Vox.Chops"}) {
        QDir().mkpath(tmp.filePath(QLatin1String(n)));
        folders.append(tmp.filePath(QLatin1String(n)));
    }
    // Never created on disk; it is the seventh path, and its name is expected without .zip.
    folders.append(tmp.filePath(QStringLiteral("Brass Hits.zip")));
    MorvellanDashboard d;
    d.resize(1080, 660);
    d.libraryPage->addPaths(folders);
    EXPECT_EQ(d.libraryPage->items[5].name, QStringLiteral("Vox.Chops"));
    EXPECT_EQ(d.libraryPage->items[6].name, QStringLiteral("Brass Hits"));
    for (auto& item : d.libraryPage->items)
        item.progress = 1.0;
    // One item stays at 0.4 so that the picture shows an unfinished item beside finished ones. The
    // items are changed directly, hence the refresh that follows.
    d.libraryPage->items[6].progress = 0.4;
    d.libraryPage->refresh();
    d.show();
    d.showSection(QStringLiteral("library"));
    QTest::qWait(80);
    EXPECT_TRUE(d.grab().save(artefacts() + QStringLiteral("library-page-1080x660.png")));
}

} // namespace
