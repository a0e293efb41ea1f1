// Extension pages, windows, their menu and the clip preview panels draw with.

#include "ui/shared/ExtensionPages.h"

#include "app/core/ActionRegistry.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/topbar/TopHeaderBar.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Gives a path in the artefact folder and creates the folder if needed. UI_ARTEFACT_DIR must be a
// string literal, because it is joined with "/" at compile time.
QString artefact(const char* name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + QString::fromLatin1(name);
}

// Builds a page with a dark background and a centred label. It comes back without a parent and is
// handed on to addPage.
QWidget* makePage(const QString& text)
{
    auto* page = new QWidget;
    // A plain child widget does not paint its palette's window colour unless this is set, and the
    // saved picture would miss the page's background.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, QColor(24, 30, 44));
    page->setPalette(p);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #e0e6f0; font-size: 28px;"));
    layout->addWidget(label);
    return page;
}

// Counts the pixels that are not fully transparent, so it measures drawing only on an image that
// was filled with transparent first.
int paintedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// An extension host that listens to no hooks and offers one entry, for the "track" menu only.
// Other menus get an empty list, which lets a test check that no section is added there.
class FakeExtensions : public Scripts::Extensions
{
public:
    uint32_t hookMask() const override { return 0; }
    void runHook(int, const QVariantMap&) override {}
    void setProjectBridge(Scripts::ProjectBridge*) override {}
    QList<Scripts::MenuEntry> menuEntriesFor(const QString& menu, const QString&) const override
    {
        if (menu != QLatin1String("track"))
            return {};
        return { { QStringLiteral("ext.tag"), QStringLiteral("Tag Track") } };
    }
};

// Each test gets a main window of its own, shown for real, because the tests check visibility and
// grab pictures.
class ExtensionPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.resize(1700, 920);
        w.show();
        // Showing a window is asynchronous, so the tests wait until the window system has exposed
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    // Registers a page under the given id with an icon file written on the spot. Calling it again
    // with the same id replaces the page, which the first test uses.
    void addPage(const char* id, const char* title)
    {
        // A page icon as an extension ships it: a small SVG of its own.
        const QString icon = artefact("extension-page-icon.svg");
        QFile file(icon);
        if (file.open(QIODevice::WriteOnly))
            file.write("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'>"
                       "<rect x='2' y='2' width='7' height='7' fill='black'/><rect x='11' y='2' width='7' height='7' "
                       "fill='black'/><rect x='2' y='11' width='16' height='7' fill='black'/></svg>");
        // Closed before the page is added, so that the whole SVG is on disk when the icon is read.
        file.close();
        w.pagePanels.addPage({ QString::fromLatin1(id), QString::fromLatin1(title), makePage(QString::fromLatin1(title)),
                               false, QStringLiteral("com.example.pages"), icon });
    }

    // Compares the widget registered under the id with the one on top of the centre stack. An
    // unknown id gives false, so this also works after a page was removed.
    bool showing(const char* id) const
    {
        const auto it = w.extensionPages.constFind(QString::fromLatin1(id));
        return it != w.extensionPages.constEnd() && w.centreStack->currentWidget() == it->widget;
    }

    MainWindow w;
};

} // namespace

TEST_F(ExtensionPages, PageActionButtonAndStatus)
{
    addPage("ext.mixmap", "Mix Map");
    // Adding a page registers an action named "page.open." plus the page's id, with the page's
    // provider.
    const Actions::Action* action = Actions::find(QStringLiteral("page.open.ext.mixmap"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->label, QStringLiteral("Open Page: Mix Map"));
    EXPECT_EQ(action->provider, QStringLiteral("com.example.pages"));
    EXPECT_FALSE(action->hidden);
    pagebutton::PageButton* button = w.extensionPageButtons.value(QStringLiteral("ext.mixmap"));
    ASSERT_TRUE(button);

    ASSERT_TRUE(Actions::trigger(QStringLiteral("page.open.ext.mixmap")));
    EXPECT_TRUE(showing("ext.mixmap"));
    EXPECT_EQ(w.statusText, QStringLiteral("Page: Mix Map"));
    // Lets the event loop run so that the layout settles before visibility is checked and the
    // window is grabbed.
    QTest::qWait(50);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->icon().isNull());
    w.grab().save(artefact("extension-page.png"));

    button->click(); // the showing page's button goes back to the song
    EXPECT_FALSE(showing("ext.mixmap"));
    button->click();
    EXPECT_TRUE(showing("ext.mixmap"));

    // A second page under the same id keeps the one button and takes the new title.
    addPage("ext.mixmap", "Mix Map 2");
    // The same pointer is expected, so code that holds the button stays valid when a page is
    // replaced.
    EXPECT_EQ(w.extensionPageButtons.value(QStringLiteral("ext.mixmap")), button);
    EXPECT_EQ(Actions::find(QStringLiteral("page.open.ext.mixmap"))->label, QStringLiteral("Open Page: Mix Map 2"));

    // Removing the showing page returns to the song first; action and button go.
    EXPECT_FALSE(w.openExtensionPage(QStringLiteral("ext.unknown")));
    // The page has to be the showing one here, since the removal is to be checked while it is on
    // top of the stack.
    w.openExtensionPage(QStringLiteral("ext.mixmap"));
    w.pagePanels.removePage(QStringLiteral("ext.mixmap"));
    // The stack must not be left without a current widget once the page is gone.
    EXPECT_NE(w.centreStack->currentWidget(), nullptr);
    EXPECT_FALSE(w.extensionPages.contains(QStringLiteral("ext.mixmap")));
    EXPECT_FALSE(w.extensionPageButtons.contains(QStringLiteral("ext.mixmap")));
    EXPECT_FALSE(Actions::find(QStringLiteral("page.open.ext.mixmap")));
}

TEST_F(ExtensionPages, PagesAndWindowsMenu)
{
    QMenu menu;
    // With nothing registered the menu gets one disabled line instead of staying empty.
    extpages::fillPagesMenu(w, menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("No extension pages or windows"));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());

    // The header's menu is filled as it opens.
    QMenu* header = w.topHeaderBar()->extensionPagesMenu;
    ASSERT_TRUE(header);
    // Emitting the signal by hand runs the filling without opening a popup.
    emit header->aboutToShow();
    ASSERT_EQ(header->actions().size(), 1);
    EXPECT_EQ(header->actions()[0]->text(), QStringLiteral("No extension pages or windows"));

    addPage("ext.a", "Arp Grid");
    emit header->aboutToShow();
    // Still one entry after the second filling: the old placeholder was cleared and not kept
    // beside the page.
    ASSERT_EQ(header->actions().size(), 1);
    EXPECT_EQ(header->actions()[0]->text(), QStringLiteral("Arp Grid"));
    extpages::fillPagesMenu(w, menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_TRUE(menu.actions()[0]->isCheckable());
    EXPECT_FALSE(menu.actions()[0]->isChecked());

    // Has no parent and stays in the test's hands, which deletes it at the end after removing it
    // from the window panels.
    auto* tool = new QWidget;
    tool->resize(300, 200);
    w.windowPanels.addWindow({ QStringLiteral("ext.w"), QStringLiteral("Scope"), tool, false,
                               QStringLiteral("com.example.pages") });
    const Actions::Action* open = Actions::find(QStringLiteral("window.open.ext.w"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->label, QStringLiteral("Open Window: Scope"));
    w.openExtensionPage(QStringLiteral("ext.a"));
    extpages::fillPagesMenu(w, menu);
    const QList<QAction*> items = menu.actions();
    // One page, a separator and one window. The page is checked because it was opened just before;
    // the window is not, as adding it did not show it.
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("Scope (window)"));
    EXPECT_FALSE(items[2]->isChecked());
    // setChecked emits toggled but not triggered, so the entry has to react to its check state and
    // not only to a click.
    items[2]->setChecked(true);
    EXPECT_TRUE(tool->isVisible());
    // popup returns at once, unlike exec, so the test can go on and grab the open menu.
    menu.popup(w.mapToGlobal(QPoint(200, 120)));
    QTest::qWait(50);
    menu.grab().save(artefact("pages-menu.png"));
    menu.hide();
    items[2]->setChecked(false);
    EXPECT_FALSE(tool->isVisible());
    w.windowPanels.removeWindow(QStringLiteral("ext.w"));
    delete tool;
}

TEST_F(ExtensionPages, ClipPreviewDrawsNotesAndWaveforms)
{
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternSteps = 16;
    // The pitches are spread within one octave: 60, 65, 70, 63, 68, 61, 66, 71. The last note
    // starts at step 14 and ends at 15.5, inside the clip's 16 steps.
    for (int i = 0; i < 8; ++i) {
        morvellan::Note n;
        n.note = 60 + (i * 5) % 12;
        n.startStep = i * 2.0;
        n.lengthSteps = 1.5;
        clip.midiNotes.append(n);
    }
    ClipItem* item = view->createClipFromData(clip, false);
    ASSERT_TRUE(item);

    QImage image(480, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Each painter lives in a block of its own, so that it has ended before the pixels are
        // read.
        QPainter p(&image);
        extpages::drawClipPreview(w, p, 987654, QRectF(0, 0, 480, 100), Qt::white); // not on the timeline
    }
    EXPECT_EQ(paintedPixels(image), 0);
    {
        QPainter p(&image);
        // The preview finds the clip by its id, so the item made above must still be on the
        // timeline.
        extpages::drawClipPreview(w, p, item->clip->id, QRectF(0, 0, 480, 100), QColor(120, 200, 255));
        QList<float> peaks;
        // A sine that fades out, with values on both sides of zero; 2000 peaks have to be fitted
        // into 480 pixels.
        for (int i = 0; i < 2000; ++i)
            peaks.append(float(std::sin(i * 0.05) * std::exp(-i / 900.0)));
        extpages::drawPeakWaveform(p, QRectF(0, 110, 480, 80), QColor(255, 180, 90), peaks);
    }
    const int painted = paintedPixels(image);
    // A loose limit out of 96000 pixels: it proves that something was drawn without fixing the
    // exact shape.
    EXPECT_GT(painted, 1000);
    // The notes end at row 100 and the waveform begins at row 110, so row 105 shows whether either
    // leaves its rectangle.
    EXPECT_EQ(qAlpha(image.pixel(479, 105)), 0); // the gap between the two
    image.save(artefact("clip-preview.png"));

    // Silence and a single peak draw nothing; note bars are at least 3 px thick and 1 px wide.
    QImage quiet(100, 40, QImage::Format_ARGB32_Premultiplied);
    quiet.fill(Qt::transparent);
    {
        QPainter p(&quiet);
        extpages::drawPeakWaveform(p, QRectF(0, 0, 100, 40), Qt::white, QList<float>(50, 0.0f));
        extpages::drawPeakWaveform(p, QRectF(0, 0, 100, 40), Qt::white, { 1.0f });
    }
    EXPECT_EQ(paintedPixels(quiet), 0);
    {
        QPainter p(&quiet);
        extpages::drawPreviewNotes(p, QRectF(0, 0, 100, 20), Qt::white, { { 0.5, 0.5, 0.0 } });
    }
    // One pixel wide times three thick. The image was still empty before, so the count belongs to
    // this bar alone.
    EXPECT_EQ(paintedPixels(quiet), 3);
}

TEST_F(ExtensionPages, ContextMenuExtensionSection)
{
    // The host is global and the fake one lives on this stack, so the earlier host is kept here
    // and put back at the end.
    Scripts::Extensions* before = Scripts::extensions();
    FakeExtensions host;
    Scripts::setExtensions(&host);
    QVariantMap got;
    Actions::Action tag;
    tag.id = QStringLiteral("ext.tag");
    tag.label = QStringLiteral("Tag Track");
    tag.provider = QStringLiteral("com.example.pages");
    // The handler writes into got through a reference, so the action must be unregistered before
    // got goes out of scope.
    tag.handler = [&got](const QVariantMap& args) {
        got = args;
        return true;
    };
    Actions::registerAction(std::move(tag));

    QMenu clipMenu;
    clipMenu.addAction(QStringLiteral("Rename"));
    extpages::appendExtensionActions(clipMenu, QStringLiteral("clip"), {}, QStringLiteral("audio"));
    // The host has nothing for "clip", so neither a separator nor a heading is added and Rename
    // stays alone.
    EXPECT_EQ(clipMenu.actions().size(), 1);

    QMenu trackMenu;
    extpages::appendExtensionActions(trackMenu, QStringLiteral("track"), { { QStringLiteral("track"), 2 } }, QString());
    const QList<QAction*> items = trackMenu.actions();
    // The section consists of a separator, a disabled heading and the host's one entry.
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text(), QStringLiteral("Extensions"));
    EXPECT_FALSE(items[1]->isEnabled());
    items[2]->trigger();
    EXPECT_TRUE(got.isEmpty()); // runs once the menu has closed
    // The macro keeps the event loop running for up to 5 seconds until the delayed handler has
    // received the track number.
    QTRY_COMPARE_WITH_TIMEOUT(got.value(QStringLiteral("track")).toInt(), 2, 5000);

    // The track header's menu ends with the section, for its own track.
    got.clear();
    // The caller owns the returned menu. got was emptied before, so the value 1 can only come from
    // this menu's entry.
    std::unique_ptr<QMenu> header(w.buildTrackContextMenu(1, nullptr));
    ASSERT_TRUE(header);
    const QList<QAction*> headerItems = header->actions();
    ASSERT_GE(headerItems.size(), 3);
    // The heading stands right before the last item, because the host offers exactly one entry.
    EXPECT_EQ(headerItems[headerItems.size() - 2]->text(), QStringLiteral("Extensions"));
    headerItems.last()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(got.value(QStringLiteral("track")).toInt(), 1, 5000);
    Actions::unregisterAction(QStringLiteral("ext.tag"));
    Scripts::setExtensions(before);
}
