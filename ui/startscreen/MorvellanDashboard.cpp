// The start screen's construction: its widget tree, texts and the wiring of
// every child's callbacks; the card rows, the recent list and the greeting.

#include "ui/startscreen/MorvellanDashboard.h"

#include "ui/startscreen/ProjectVersions.h"

#include "app/core/SettingsStore.h"
#include "model/RecentProjects.h"
#include "ui/about/MorvellanAboutDialog.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/kit/ScrollGestures.h"
#include "ui/startscreen/StartControls.h"
#include "ui/startscreen/ProjectCards.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/startscreen/StartTemplates.h"
#include "ui/startscreen/StartTimeTexts.h"
#include "ui/startscreen/StartPages.h"
#include "ui/startscreen/ThemeSwitch.h"
#include "ui/startscreen/StartupTimingHooks.h"
#include "ui/theme/Icons.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares a function of the global namespace and does not work inside a named or
// unnamed one, so this helper has to stay outside the namespace below.
static void registerStartScreenArtwork()
{
    Q_INIT_RESOURCE(startscreen);
}

namespace {

// Looks the text up in the "StartScreen" translation context. The default n of -1 means that no
// plural form is chosen.
QString ts(const char* text, int n = -1)
{
    return QCoreApplication::translate("StartScreen", text, nullptr, n);
}

using startscreen::role;

// One sidebar entry. The text is kept untranslated and goes through ts() only when the button is
// made, since a static table is filled before a translator can be installed.
struct NavSpec
{
    const char* text;
    const char* icon;
    // The style's own icon, used by refreshIcons() when the SVG gives none and the button has no
    // icon yet.
    QStyle::StandardPixmap fallback;
};

// The order must match navSlots in buildSidebar() and the buttons array in refreshIcons(), which
// pair entries with buttons by index. The last entry is treated apart: it is an action and not a
// section, so its button cannot be checked.
const NavSpec kNav[] = {
    { "Home", ":/icons-line/20/app.home.svg", QStyle::SP_FileIcon },
    { "Recent", ":/icons-line/20/ui.clock.svg", QStyle::SP_DialogOpenButton },
    { "Templates", ":/icons-line/20/ui.folder.svg", QStyle::SP_DirIcon },
    { "Library", ":/icons-line/20/ui.library.svg", QStyle::SP_DirIcon },
    { "Extensions", ":/icons-line/20/ui.extensions.svg", QStyle::SP_FileDialogDetailedView },
    { "Report a Bug", ":/icons-line/20/ui.bug.svg", QStyle::SP_MessageBoxWarning },
};

// Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. A plain cast would cut towards
// zero, which is why the half is subtracted for negative values.
int roundHalfAway(double v)
{
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

} // namespace

// One clock shared by every dashboard, returned by reference so that a caller can replace it.
// While it is empty, refreshGreeting() uses the system time.
std::function<QDateTime()>& MorvellanDashboard::greetingClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// Shared in the same way as the greeting clock: the static lives until the program ends, and
// assigning to the returned reference changes it for all dashboards.
MorvellanDashboard::FileChooser& MorvellanDashboard::fileChooser()
{
    static FileChooser chooser;
    return chooser;
}

// Builds the widgets from the inside out and fills them at the end. The sidebar and the pages come
// first, then the bottom row and the app bar, then the recents and the greeting, and only then is
// a section chosen. The fill steps write to widgets made by the build functions, so moving one of
// them up would reach pointers that are not set yet.
MorvellanDashboard::MorvellanDashboard(QWidget* parent)
    : QWidget(parent)
{
    // The resource must be registered before the first ":/" icon is loaded, which already happens
    // in buildSidebar().
    registerStartScreenArtwork();
    icons::lineRoot();
    setWindowTitle(ts("Choose a Project"));
    startflow::StepScope dash(QStringLiteral("dash"), 2);

    wallpaper = std::make_shared<MenuWall>();
    // Set before the loading page and the app bar are built, as both take their logo from this
    // folder.
    brandingPath = brandingFolder();
    applyStyle();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);

    // The sidebar goes into the body row before the main pane does, which puts it at the leading
    // edge.
    buildSidebar(body);

    auto* mainPane = new QFrame(this);
    mainPane->setObjectName(QStringLiteral("MainPane"));
    auto* paneLayout = new QVBoxLayout(mainPane);
    paneLayout->setContentsMargins(30, 16, 30, 16);
    paneLayout->setSpacing(12);
    pageStack = new QStackedWidget(mainPane);
    paneLayout->addWidget(pageStack, 1);

    // Loading page: the logo alone.
    loadingPage = new QWidget;
    loadingPage->setObjectName(QStringLiteral("LoadingPage"));
    {
        auto* l = new QVBoxLayout(loadingPage);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addStretch();
        // create() may return null, and then a plain text label takes the place of the drawn logo.
        // Its colour is written into the style sheet here, from the palette as it is at this
        // moment.
        if (auto* big = LeftOffsetSvgWidget::create(brandingPath + QStringLiteral("/morvellan.svg"), 520, 120, 0.0,
                                                     loadingPage)) {
            big->setTint(role(PaletteRole::textBright));
            l->addWidget(big, 0, Qt::AlignCenter);
        } else {
            auto* text = new QLabel(QStringLiteral("MORVELLAN"), loadingPage);
            text->setAlignment(Qt::AlignCenter);
            text->setStyleSheet(QStringLiteral("color: %1; font-size: 54px; font-weight: 800; background: transparent;")
                                    .arg(role(PaletteRole::textBright).name()));
            l->addWidget(text, 0, Qt::AlignCenter);
        }
        l->addStretch();
    }

    // This creates startCardsFlow, which buildStartCards() fills, so the two calls cannot change
    // places. The templates page gets only an empty flow; its cards come from rebuildTemplates().
    choosePage = buildChoosePage();
    dash.mark("chrome");
    buildStartCards();
    dash.mark("template-cards");
    templatesPage = buildTemplatesPage();
    recentPage = buildRecentPage();

    // A hook may supply the page; the callbacks below are set on whichever page results, so both
    // kinds are wired alike.
    extensionsPage = startstore::hooks().makePage ? startstore::hooks().makePage() : new extpage::Page;
    extensionsPage->currentStore = [this] { return ensureStore(); };
    extensionsPage->applyTheme = [this](const QString& id) { return applyTheme(id); };
    extensionsPage->themeListChanged = [] {};
    // Without a workspaceExists callback the answer is false. Calling an empty std::function would
    // throw, hence the test.
    extensionsPage->workspaceQuery = [this] { return workspaceExists ? workspaceExists() : false; };
    libraryPage = new libpage::Page;
    // A success is announced only when the start screen is hidden and a toast callback is set;
    // with the screen visible it passes without a message. A failure raises a modal warning in
    // either case.
    libraryPage->onResult = [this](bool ok, const QString& message) {
        if (ok) {
            if (!isVisible() && showWorkspaceToast)
                showWorkspaceToast(message);
            return;
        }
        QMessageBox::warning(this, ts("Library"), message, QMessageBox::Ok);
    };

    // A stacked widget makes the first page it receives the current one, so the loading page shows
    // until another is selected.
    pageStack->addWidget(loadingPage);
    pageStack->addWidget(choosePage);
    pageStack->addWidget(recentPage);
    pageStack->addWidget(templatesPage);
    pageStack->addWidget(extensionsPage);
    pageStack->addWidget(libraryPage);

    // Tempo row and Continue.
    auto* quickLabel = new QLabel(ts("Tempo"), mainPane);
    quickLabel->setObjectName(QStringLiteral("QuickLabel"));
    tempoBox = new startpage::TempoSpinBox(mainPane);
    tempoBox->setObjectName(QStringLiteral("QuickSetting"));
    // The range must be set before the value. A double spin box starts with a maximum of 99.99 and
    // would cut 120 down to that.
    tempoBox->setRange(20.0, 999.0);
    tempoBox->setDecimals(2);
    tempoBox->setValue(120.0);
    tempoBox->setSuffix(ts(" BPM"));
    tempoBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    tempoBox->setAlignment(Qt::AlignCenter);
    // Reports a typed tempo only once the entry is finished. With tracking on, typing 174.5 would
    // also report 174 on the way.
    tempoBox->setKeyboardTracking(false);
    tempoBox->setFixedWidth(96);
    tempoBox->setToolTip(ts("The new project's tempo"));
    new startpage::HoverBorderFade(tempoBox, 6, [] { return role(PaletteRole::accentDim); }, true);
    // Connected after setValue(), so the starting 120 BPM does not reach onTempoChanged() as if
    // the user had entered it.
    connect(tempoBox, &QDoubleSpinBox::valueChanged, this, [this](double v) { onTempoChanged(v); });
    tempoRow = new QWidget(mainPane);
    {
        auto* l = new QHBoxLayout(tempoRow);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        // The label and the box move into the row widget, so hiding or showing tempoRow acts on
        // both at once.
        quickLabel->setParent(tempoRow);
        tempoBox->setParent(tempoRow);
        l->addWidget(quickLabel);
        l->addWidget(tempoBox);
        l->addSpacing(8);
    }
    tempoRow->hide();
    continueButton = new QPushButton(ts("Continue"), mainPane);
    continueButton->setObjectName(QStringLiteral("ContinueButton"));
    continueButton->setCursor(Qt::PointingHandCursor);
    continueButton->setDefault(true);
    continueButton->hide();
    // Double-clicking an item of the recent list leads to the same slot, so proceed() has to serve
    // both ways in.
    connect(continueButton, &QPushButton::clicked, this, &MorvellanDashboard::proceed);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 4, 0, 0);
    bottom->setSpacing(10);
    bottom->addStretch();
    bottom->addWidget(tempoRow, 0, Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(continueButton, 0, Qt::AlignRight);
    // This row lies under the page stack and not inside a page, so the tempo and Continue stay in
    // place when the section changes.
    paneLayout->addLayout(bottom);

    // App bar.
    auto* appBar = new QFrame(this);
    appBar->setObjectName(QStringLiteral("AppBar"));
    appBar->setFixedHeight(62);
    auto* barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(20, 0, 16, 0);
    barLayout->setSpacing(8);
    // The member stays null when the drawing cannot be made, and a text label stands in, so later
    // users of logo must test it.
    logo = LeftOffsetSvgWidget::create(brandingPath + QStringLiteral("/morvellan.svg"), 168, 30, 0.0, appBar);
    if (logo) {
        logo->setTint(role(PaletteRole::textBright));
        barLayout->addWidget(logo, 0, Qt::AlignVCenter);
    } else {
        auto* text = new QLabel(QStringLiteral("morvellan"), appBar);
        text->setObjectName(QStringLiteral("HubLogo"));
        barLayout->addWidget(text, 0, Qt::AlignVCenter);
    }
    barLayout->addStretch();
    settingsButton = new startpage::GlyphButton(0, 30, appBar);
    settingsButton->setObjectName(QStringLiteral("HeaderToolButton"));
    settingsButton->setToolTip(ts("Settings"));
    connect(settingsButton, &QToolButton::clicked, this, [this] { openSettings(QString()); });
    aboutButton = new startpage::GlyphButton(1, 30, appBar);
    aboutButton->setObjectName(QStringLiteral("HeaderToolButton"));
    aboutButton->setToolTip(ts("About Morvellan"));
    connect(aboutButton, &QToolButton::clicked, this, [this] { showAbout(); });
    barLayout->addWidget(settingsButton);
    barLayout->addWidget(aboutButton);

    body->addWidget(mainPane, 1);
    // Although built last, the app bar is added to the root layout first, which puts it above the
    // sidebar and the pages.
    root->addWidget(appBar);
    root->addLayout(body, 1);
    setAcceptDrops(true);
    // Created after the other direct children, so it stacks above them and can cover the whole
    // window during a drag.
    dropOverlay = new startpage::DropOverlay(this);
    dash.mark("pages");

    // The recents are refreshed before their visibility is set, because that depends on
    // recentFiles. rebuildJumpBack() and refreshGreeting() each load the stored recents on their
    // own. showSection() comes last, when the pages and their contents exist.
    refreshRecent();
    dash.mark("recents");
    refreshRecentVisibility();
    rebuildJumpBack();
    refreshGreeting();
    dash.mark("jump-back");
    showSection(initialSection);
    dash.mark("select");
}

MorvellanDashboard::~MorvellanDashboard() = default;

// Creates the navigation buttons from kNav and stores each in its member through a table of member
// addresses. The icons are set in a separate step, so that refreshIcons() can also renew them
// later.
void MorvellanDashboard::buildSidebar(QHBoxLayout* body)
{
    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("Sidebar"));
    sidebar->setFixedWidth(220);
    auto* l = new QVBoxLayout(sidebar);
    l->setContentsMargins(14, 18, 14, 18);
    l->setSpacing(8);
    QPushButton** navSlots[] = { &homeNav, &recentNav, &templatesNav, &libraryNav, &extensionsNav, &bugNav };
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(ts(kNav[i].text), sidebar);
        b->setObjectName(QStringLiteral("SidebarNav"));
        // The first five stand for sections and can stay checked. Report a Bug only opens its own
        // window, so it must not remain pressed.
        b->setCheckable(i < 5);
        b->setIconSize(QSize(18, 18));
        *navSlots[i] = b;
    }
    // The link for opening a project file does not exist yet at this point; buildChoosePage()
    // calls refreshIcons() again once it does.
    refreshIcons();
    connect(homeNav, &QPushButton::clicked, this, [this] { showSection(QStringLiteral("choose")); });
    connect(recentNav, &QPushButton::clicked, this, [this] { showSection(QStringLiteral("recent")); });
    connect(templatesNav, &QPushButton::clicked, this, [this] { showSection(QStringLiteral("templates")); });
    connect(libraryNav, &QPushButton::clicked, this, [this] { showSection(QStringLiteral("library")); });
    connect(extensionsNav, &QPushButton::clicked, this, [this] { showSection(QStringLiteral("extensions")); });
    connect(bugNav, &QPushButton::clicked, this, [this] { showBugReport(); });
    for (int i = 0; i < 5; ++i)
        l->addWidget(*navSlots[i]);
    // The stretch pushes Report a Bug and the theme chip to the bottom, away from the five
    // sections.
    l->addStretch();
    l->addWidget(bugNav);
    themeChip = new themeswitch::ThemeChip(sidebar);
    themeChip->setObjectName(QStringLiteral("ThemeChip"));
    themeChip->setAttribute(Qt::WA_StyledBackground, false);
    // The chip's own sheet takes precedence over what it would inherit from the sheets of its
    // parents, so no box is drawn behind it.
    themeChip->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(themeChip, &QAbstractButton::clicked, this, [this] { openThemeSwitcher(); });
    l->addWidget(themeChip);
    l->addSpacing(6);
    body->addWidget(sidebar);
}

// Renders the icons again in the current palette colours, since the tint is part of the finished
// picture and does not follow a theme change. Buttons that do not exist yet are passed over, which
// allows calls while the screen is still being built.
void MorvellanDashboard::refreshIcons()
{
    QPushButton* buttons[] = { homeNav, recentNav, templatesNav, libraryNav, extensionsNav, bugNav };
    for (int i = 0; i < 6; ++i) {
        if (!buttons[i])
            continue;
        const QIcon icon = twoToneIcon(QString::fromLatin1(kNav[i].icon), role(PaletteRole::textMuted),
                                       role(PaletteRole::textStandard), 18);
        // The standard icon is only a last resort for a button without any icon. If a later
        // rendering fails, the icon from the earlier one stays.
        if (!icon.isNull())
            buttons[i]->setIcon(icon);
        else if (buttons[i]->icon().isNull())
            buttons[i]->setIcon(style()->standardIcon(kNav[i].fallback));
    }
    // This link has no standard icon to fall back on; if the rendering fails it keeps what it had
    // and its text still serves.
    if (openFileLink) {
        const QIcon icon = twoToneIcon(QStringLiteral(":/icons-line/20/ui.folder.svg"), role(PaletteRole::textMuted),
                                       role(PaletteRole::accent), 15);
        if (!icon.isNull())
            openFileLink->setIcon(icon);
    }
}

// Builds the page from top to bottom: greeting, line about the last project, cards for a new
// project, and recent cards. The cards are added later by buildStartCards() and rebuildJumpBack().
QWidget* MorvellanDashboard::buildChoosePage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(0);
    // The text is only a start value; refreshGreeting() replaces it according to the time of day.
    greetingTitle = new startpage::WideTitle(ts("Good evening."), 28, page);
    l->addWidget(greetingTitle);
    greetRow = new QWidget(page);
    {
        auto* r = new QHBoxLayout(greetRow);
        r->setContentsMargins(0, 2, 0, 0);
        r->setSpacing(14);
        greetLine = new QLabel(greetRow);
        greetLine->setObjectName(QStringLiteral("GreetLine"));
        openItButton = new QPushButton(ts("Open it"), greetRow);
        openItButton->setObjectName(QStringLiteral("OpenItButton"));
        openItButton->setCursor(Qt::PointingHandCursor);
        // The button can be reached with the Tab key, but a click does not move the keyboard focus
        // to it.
        openItButton->setFocusPolicy(Qt::TabFocus);
        connect(openItButton, &QPushButton::clicked, this, [this] { resumeOrOpenLast(); });
        r->addWidget(greetLine, 0, Qt::AlignVCenter);
        r->addWidget(openItButton, 0, Qt::AlignVCenter);
        r->addStretch();
    }
    l->addWidget(greetRow);
    l->addSpacing(20);
    auto* newTitle = new QLabel(ts("New project"), page);
    newTitle->setObjectName(QStringLiteral("SubsectionTitle"));
    l->addWidget(newTitle);
    l->addSpacing(10);
    startCardsFlow = new startpage::CardFlow(3, 1, page);
    // Derives the card height from its width. At 300 px, a is (900 - 13) / 4 = 221, b is 114.92
    // rounded to 115, and 46 px for the text make 161. A 50 px card meets both floors: a becomes
    // 60, b is 31 and is raised to 40, giving 86.
    startCardsFlow->cardHeight = [](int w) {
        const int a = std::max((3 * w - 13) / 4, 60);
        const int b = roundHalfAway(a * 0.52);
        return std::max(b, 40) + 46;
    };
    startCardsFlow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The setSizePolicy() overload with two arguments cannot carry the height-for-width flag, so
    // the policy is read back, given the flag and set again.
    QSizePolicy sp = startCardsFlow->sizePolicy();
    sp.setHeightForWidth(true);
    startCardsFlow->setSizePolicy(sp);
    l->addWidget(startCardsFlow);
    l->addSpacing(24);
    // The row itself stays visible without recent projects. rebuildJumpBack() hides only the title
    // and the link to all recents, so a project file can still be opened from here.
    jumpBackRow = new QWidget(page);
    {
        auto* r = new QHBoxLayout(jumpBackRow);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        jumpBackTitle = new QLabel(ts("Jump back in"), jumpBackRow);
        jumpBackTitle->setObjectName(QStringLiteral("SubsectionTitle"));
        openFileLink = new QPushButton(ts("Open a project file..."), jumpBackRow);
        openFileLink->setObjectName(QStringLiteral("OpenFileLink"));
        openFileLink->setCursor(Qt::PointingHandCursor);
        openFileLink->setIconSize(QSize(15, 15));
        connect(openFileLink, &QPushButton::clicked, this, [this] { openProjectFile(); });
        seeAllRecent = new QPushButton(ts("See all recent"), jumpBackRow);
        seeAllRecent->setObjectName(QStringLiteral("LinkButton"));
        seeAllRecent->setCursor(Qt::PointingHandCursor);
        connect(seeAllRecent, &QPushButton::clicked, this, [this] { showSection(QStringLiteral("recent")); });
        r->addWidget(jumpBackTitle, 0, Qt::AlignVCenter);
        r->addStretch();
        r->addWidget(openFileLink, 0, Qt::AlignVCenter);
        r->addSpacing(6);
        r->addWidget(seeAllRecent, 0, Qt::AlignVCenter);
    }
    // Called a second time because openFileLink exists only now; the call in buildSidebar() could
    // not give it an icon.
    refreshIcons();
    l->addWidget(jumpBackRow);
    l->addSpacing(10);
    jumpBackFlow = new startpage::CardFlow(4, 2, page);
    // Uses the full card width, unlike the cards above: 300 px give 156 + 46 = 202.
    jumpBackFlow->cardHeight = [](int w) { return std::max(roundHalfAway(w * 0.52), 40) + 46; };
    // The vertical policy is Expanding and the layout stretch is 1, so this flow takes the height
    // that the fixed parts above leave over.
    QSizePolicy jp(QSizePolicy::Preferred, QSizePolicy::Expanding);
    jp.setHeightForWidth(true);
    jumpBackFlow->setSizePolicy(jp);
    jumpBackFlow->relayout();
    l->addWidget(jumpBackFlow, 1);
    return page;
}

QWidget* MorvellanDashboard::buildTemplatesPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(0);
    l->addWidget(new startpage::WideTitle(ts("Templates"), 21, page));
    l->addSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* muted = new QLabel(ts("Save any project as a template with FILE > Save as Template, and it appears here."), page);
    muted->setObjectName(QStringLiteral("Muted"));
    auto* folderButton = new QPushButton(ts("Open Templates Folder"), page);
    folderButton->setObjectName(QStringLiteral("LinkButton"));
    folderButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(muted, 0, Qt::AlignVCenter);
    row->addStretch();
    connect(folderButton, &QPushButton::clicked, this, [] { startpage::openTemplatesFolder(); });
    row->addWidget(folderButton);
    l->addLayout(row);
    l->addSpacing(14);
    templatesScroll = new QScrollArea(page);
    templatesScroll->setObjectName(QStringLiteral("TemplatesScroll"));
    templatesScroll->setFrameShape(QFrame::NoFrame);
    templatesScroll->setWidgetResizable(true);
    templatesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent here because the scroll area takes ownership in setWidget().
    templatesFlow = new startpage::CardFlow(0, 0);
    // The picture is close to 16:9 and 66 px are added for the text. At 300 px this gives (2700 -
    // 18) / 16 = 167, so 233 in all; very narrow cards stop at 106.
    templatesFlow->cardHeight = [](int w) { return std::max((9 * w - 18) / 16, 40) + 66; };
    templatesScroll->setWidget(templatesFlow);
    l->addWidget(templatesScroll, 1);
    return page;
}

// The recents and the two link tabs share one page. All their widgets lie in the same column, and
// a tab is shown by hiding the widgets of the others, so a widget added here needs a place in that
// switching as well.
QWidget* MorvellanDashboard::buildRecentPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);

    recentList = new QListWidget(page);
    recentList->setObjectName(QStringLiteral("RecentList"));
    recentList->setSelectionMode(QAbstractItemView::SingleSelection);
    recentList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    recentList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    recentList->setProperty("morvellanWheelLinePx", 40.0);
    // The filter is needed on both objects: mouse events of an item view arrive at its viewport,
    // while key events go to the view itself.
    recentList->viewport()->installEventFilter(this);
    recentList->installEventFilter(this);
    // With drops refused by the list and its viewport, a file dragged over them is offered to the
    // parents, up to the dashboard, which accepts drops for the whole window.
    recentList->setAcceptDrops(false);
    recentList->viewport()->setAcceptDrops(false);
    recentList->setViewMode(QListView::IconMode);
    // Arranges the tiles again whenever the width changes; by default a list view keeps its first
    // arrangement.
    recentList->setResizeMode(QListView::Adjust);
    // Icon mode would otherwise let the user drag the tiles around, so movement is switched off
    // explicitly.
    recentList->setMovement(QListView::Static);
    recentList->setUniformItemSizes(true);
    recentList->setWrapping(true);
    recentList->setSpacing(6);
    recentList->setMouseTracking(true);
    // Takes away the list's own padding, border and selection background, which leaves the look of
    // an item to the card delegate.
    recentList->setStyleSheet(QStringLiteral(
        "QListWidget#RecentList { background: transparent; border: none; }QListWidget#RecentList::item { padding: "
        "0px; border: none; background: transparent; }QListWidget#RecentList::item:selected { background: "
        "transparent; }"));
    connect(recentList, &QListWidget::itemDoubleClicked, this, &MorvellanDashboard::proceed);
    connect(recentList, &QListWidget::itemSelectionChanged, this, [this] { onRecentListSelection(); });
    recentList->hide();

    emptyHint = new QLabel(ts("Your recent projects will appear here."), page);
    emptyHint->setObjectName(QStringLiteral("Muted"));
    emptyHint->setWordWrap(true);
    emptyState = new QFrame(page);
    emptyState->setObjectName(QStringLiteral("HubEmptyState"));
    {
        auto* e = new QVBoxLayout(emptyState);
        e->setContentsMargins(18, 20, 18, 20);
        e->setSpacing(12);
        e->setAlignment(Qt::AlignCenter);
        auto* plus = new QPushButton(QStringLiteral("+"), emptyState);
        plus->setObjectName(QStringLiteral("BlankProjectButton"));
        plus->setFixedSize(360, 150);
        plus->setCursor(Qt::PointingHandCursor);
        new startpage::HoverBorderFade(plus, 34, {}, false);
        // The big plus does not create a project by itself; it leads to the page where the kind of
        // project is chosen.
        connect(plus, &QPushButton::clicked, this, [this] { showSection(QStringLiteral("choose")); });
        e->addWidget(plus, 0, Qt::AlignHCenter);
        auto* none = new QLabel(ts("No recent projects found"), emptyState);
        none->setObjectName(QStringLiteral("Muted"));
        none->setAlignment(Qt::AlignCenter);
        e->addWidget(none);
    }

    cardDelegate = new projectcard::CardDelegate(recentList);
    // An item view does not take ownership of its delegate, which is why the delegate was
    // constructed with the list as its argument.
    recentList->setItemDelegate(cardDelegate);
    // Unlike NoContextMenu, this does not hand the request on to the parent; the right button
    // arrives as an ordinary mouse press.
    recentList->setContextMenuPolicy(Qt::PreventContextMenu);

    recentShelf = new recentshelf::Shelf;
    recentShelf->onHeroChanged = [this](const QString& path) { onHeroChanged(path); };
    recentShelf->onOpen = [this](const QString& path) { openRecentProject(path); };
    recentShelf->onShowInExplorer = [](const QString& path) { shell::revealInExplorer(path); };
    // The work waits for the next turn of the event loop, so the shelf has returned from its own
    // event handler before a dialog opens or its tiles are rebuilt. The strings are captured by
    // value because the references may no longer be valid by then. With this as context the call
    // is dropped if the dashboard is destroyed first. The two callbacks below do the same.
    recentShelf->onOpenVersion = [this](const QString& project, const QString& version) {
        QTimer::singleShot(0, this, [this, project, version] { openKeptVersion(project, version); });
    };
    recentShelf->onShowVersions = [this](const QString& path) {
        QTimer::singleShot(0, this, [this, path] { showRecentVersions(path); });
    };
    recentShelf->onContextMenu = [this](const QString& path, const QPoint& at) {
        QTimer::singleShot(0, this, [this, path, at] { showProjectMenu(path, at, false); });
    };
    recentShelf->onPromoted = [this] { scrollShelfToTop(); };
    auto* shelfRow = new QWidget;
    shelfRow->setObjectName(QStringLiteral("Row"));
    shelfRow->setAutoFillBackground(false);
    {
        auto* r = new QVBoxLayout(shelfRow);
        r->setContentsMargins(0, 0, 10, 12);
        r->setSpacing(0);
        r->addWidget(recentShelf);
        // The stretch keeps a short shelf at the top when the scroll area is taller than its
        // content.
        r->addStretch();
    }
    shelfScroll = new QScrollArea(page);
    shelfScroll->setFrameShape(QFrame::NoFrame);
    shelfScroll->setWidgetResizable(true);
    shelfScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    shelfScroll->viewport()->setAutoFillBackground(false);
    shelfScroll->setWidget(shelfRow);
    applyThemeTemplate(shelfScroll, shelfScrollTemplate(true));
    shelfScroll->setProperty("morvellanWheelLinePx", 40.0);

    recentFind = new QLineEdit(page);
    recentFind->setObjectName(QStringLiteral("RecentFind"));
    recentFind->setPlaceholderText(ts("Find a project"));
    recentFind->setClearButtonEnabled(true);
    recentFind->setFixedWidth(200);
    // The palette colour is drawn into this pixmap once. If the rendering fails, the field simply
    // has no leading icon.
    const QPixmap search = renderTintedSvg(QStringLiteral(":/icons-line/20/ui.search.svg"),
                                           role(PaletteRole::textMuted), 14, 2.0);
    if (!search.isNull())
        recentFind->addAction(QIcon(search), QLineEdit::LeadingPosition);
    // The ${...} names stand for palette colours that the template fills in, so this is not a
    // plain style sheet and cannot go to setStyleSheet() directly.
    applyThemeTemplate(recentFind, QStringLiteral(
        "QLineEdit#RecentFind { background: transparent; border: 1px solid transparent; border-radius: 6px; color: "
        "${textStandard}; padding: 4px 6px; font-size: 12.5px; }QLineEdit#RecentFind:hover { border: 1px solid "
        "${border}; }QLineEdit#RecentFind:focus { border: 1px solid ${accent}; background: ${workspaceBg}; }"));
    connect(recentFind, &QLineEdit::textChanged, this, [this](const QString& t) { applyRecentFilter(t); });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(new startpage::WideTitle(ts("Recent"), 21, page), 0, Qt::AlignVCenter);
    header->addSpacing(18);
    // The position in this array is the tab number passed to showCollabTab() and compared in
    // refreshRecentVisibility(), where 0 means the recents. Reordering the names would break that
    // link.
    const char* tabs[] = { "Recent", "Sent", "Received" };
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(ts(tabs[i]), page);
        b->setObjectName(QStringLiteral("CollabTab"));
        b->setCursor(Qt::PointingHandCursor);
        b->setCheckable(true);
        // Clicking a tab leaves the keyboard focus where it was, for example in the search field.
        b->setFocusPolicy(Qt::NoFocus);
        applyThemeTemplate(b, QStringLiteral(
            "QPushButton#CollabTab { background: transparent; border: none; border-radius: 6px; color: ${textMuted}; "
            "padding: 5px 14px; font-size: 13px; font-weight: 500; }QPushButton#CollabTab:hover { color: "
            "${textStandard}; }QPushButton#CollabTab:checked { background: ${surfaceRaised}; color: ${textBright}; "
            "border-bottom: 2px solid ${accent}; }"));
        connect(b, &QPushButton::clicked, this, [this, i] { showCollabTab(i); });
        collabTabButtons[i] = b;
        header->addWidget(b, 0, Qt::AlignBottom);
    }
    collabTabButtons[0]->setChecked(true);
    header->addStretch();
    header->addWidget(recentFind, 0, Qt::AlignVCenter);

    collabNote = new QLabel(page);
    collabNote->setObjectName(QStringLiteral("Muted"));
    collabNote->setWordWrap(true);
    openLinkButton = new QPushButton(ts("Open a Link..."), page);
    openLinkButton->setCursor(Qt::PointingHandCursor);
    connect(openLinkButton, &QPushButton::clicked, this, [this] { openLinkDialog(); });
    auto* noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->addWidget(collabNote, 1);
    noteRow->addWidget(openLinkButton, 0, Qt::AlignVCenter);

    collabShelf = new collabui::Shelf;
    collabShelf->onActivated = [this](const collabui::Tile& tile) { openCollabTile(tile); };
    // Deferred because fillCollabTabs() would otherwise run while the shelf is still inside the
    // code that reported the change. The menu callback below waits for the same reason, with its
    // tile copied.
    collabShelf->onChanged = [this] { QTimer::singleShot(0, this, [this] { fillCollabTabs(); }); };
    collabShelf->onTileMenu = [this](const collabui::Tile& tile, const QPoint& at) {
        QTimer::singleShot(0, this, [this, tile, at] { showCollabMenu(tile, at); });
    };
    auto* collabRow = new QWidget;
    collabRow->setObjectName(QStringLiteral("Row"));
    {
        auto* r = new QVBoxLayout(collabRow);
        r->setContentsMargins(0, 4, 10, 12);
        r->addWidget(collabShelf);
        r->addStretch();
    }
    collabScroll = new QScrollArea(page);
    collabScroll->setFrameShape(QFrame::NoFrame);
    collabScroll->setWidgetResizable(true);
    collabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collabScroll->viewport()->setAutoFillBackground(false);
    collabScroll->setWidget(collabRow);
    applyThemeTemplate(collabScroll, shelfScrollTemplate(false));

    l->addLayout(header);
    // Three widgets in this column have a stretch of 1, but hidden ones take no space, so the
    // visible one gets the free height.
    l->addWidget(shelfScroll, 1);
    l->addLayout(noteRow);
    l->addWidget(collabScroll, 1);
    l->addWidget(emptyHint);
    l->addWidget(emptyState, 1);
    // The page starts on the recents tab, so the widgets of the link tabs begin hidden.
    collabNote->hide();
    openLinkButton->hide();
    collabScroll->hide();
    return page;
}

// Decides which recents widgets show. On the other tabs all of them are hidden, the empty state
// included, so that it cannot appear beside links. On tab 0 either the shelf with its search field
// or the empty state is visible, never both. The widgets of the link tabs are not touched here.
void MorvellanDashboard::refreshRecentVisibility()
{
    if (collabTab != 0) {
        shelfScroll->hide();
        recentFind->hide();
        recentList->hide();
        emptyHint->hide();
        emptyState->hide();
        return;
    }
    const bool any = !recentFiles.isEmpty();
    shelfScroll->setVisible(any);
    recentFind->setVisible(any);
    recentList->hide();
    emptyHint->hide();
    emptyState->setVisible(!any);
}

// Makes a card for the Home or Templates page and registers it, which callers therefore must not
// do again. The card has no parent yet; the flow receives it through setCards().
startpage::StartCard* MorvellanDashboard::makeTemplateCard(const startpage::StartEntry& entry)
{
    QElapsedTimer timer;
    timer.start();
    auto* card = new startpage::StartCard(startpage::StartCard::Template);
    const qint64 ctor = timer.restart();
    const qint64 state = timer.restart();
    // A project state already read by rebuildTemplates() is handed to the card along with its
    // entry. Built-in entries without a file, and ids missing from the map, get the entry alone.
    if (!entry.templatePath.isEmpty() && templateStates && templateStates->contains(entry.id))
        card->setEntry(entry, templateStates->value(entry.id));
    else
        card->setEntry(entry);
    const qint64 set = timer.elapsed();
    // Only cards that took 3 ms or more in total are noted, which keeps quick ones out of the
    // startup record.
    if (ctor + state + set >= 3)
        startflow::addMark(QStringLiteral("dash.card[%1]=ctor%2/state%3/set%4ms").arg(entry.id).arg(ctor).arg(state).arg(set));
    registerCard(card);
    return card;
}

void MorvellanDashboard::buildStartCards()
{
    // The old cards are forgotten while the flow can still list them; setCards() replaces that
    // list further down.
    forgetCards(startCardsFlow->cards());
    QElapsedTimer timer;
    timer.start();
    QList<startpage::StartCard*> list;
    for (const startpage::StartEntry& entry : startpage::builtInEntries()) {
        startpage::StartCard* card = makeTemplateCard(entry);
        card->setCompact(true);
        list.append(card);
    }
    const qint64 t1 = timer.restart();
    // The import card is appended last, after the built-in templates. It does not go through
    // registerCard(), so its click is connected right here.
    auto* import = new startpage::StartCard(startpage::StartCard::Import);
    import->setCompact(true);
    import->setImport(ts("Open from another DAW"), QString(), ts("Or drop a project file on this window."));
    import->setToolTip(ts("FL Studio (.flp), FL Studio Mobile (.flm), Ableton Live (.als), REAPER (.rpp), Studio One "
                          "(.song), Logic Pro (.logicx), GarageBand (.band), DAWproject (.dawproject) - what Bitwig, "
                          "Studio One and Cubase export - and AAF (.aaf), what Pro Tools, Cubase, Nuendo and Media "
                          "Composer export."));
    connect(import, &QAbstractButton::clicked, this, [this] { importFromOtherDaw(); });
    list.append(import);
    const qint64 t2 = timer.restart();
    startCardsFlow->setCards(list);
    startflow::addMark(QStringLiteral("dash.cards=templates%1/import%2/place%3ms").arg(t1).arg(t2).arg(timer.elapsed()));
}

// Rebuilds the row of recent projects from the stored list and hides its title and link when
// nothing is left to show. Pictures arrive later from a worker thread.
void MorvellanDashboard::rebuildJumpBack()
{
    forgetCards(jumpBackFlow->cards());
    const RecentProjects::List list = RecentProjects::loadForStartScreen();
    QList<startpage::StartCard*> made;
    for (const RecentProjects::Entry& entry : std::as_const(list)) {
        // Counts the cards made and not the entries read, so missing files use up no places. With
        // 12 entries of which the first 3 are gone, entries 4 to 11 are shown.
        if (made.size() >= 8)
            break;
        if (!QFileInfo(entry.path).exists())
            continue;
        auto* card = new startpage::StartCard(startpage::StartCard::Recent);
        // An entry without a name is shown by its file name without the last suffix only, so
        // "Song.v2.ext" becomes "Song.v2".
        const QString name = entry.name.isEmpty() ? QFileInfo(entry.path).completeBaseName() : entry.name;
        card->setRecentProject(entry.path, name, entry.opened, true);
        registerCard(card);
        made.append(card);
    }
    jumpBackFlow->setCards(made);
    // Must follow setCards(), because it collects its work from the cards in the flow.
    loadJumpBackPictures();
    const bool any = !made.isEmpty();
    jumpBackFlow->setVisible(any);
    jumpBackTitle->setVisible(any);
    seeAllRecent->setVisible(any);
}

// Finds, reads and shrinks the preview pictures on a pool thread, so slow disks do not hold up the
// window. The paths are copied out of the cards beforehand, and the worker never touches a card
// itself. It uses QImage because pixmaps belong to the GUI thread.
void MorvellanDashboard::loadJumpBackPictures()
{
    QList<std::pair<QPointer<startpage::StartCard>, QString>> work;
    for (startpage::StartCard* card : jumpBackFlow->cards())
        if (card->kind() == startpage::StartCard::Recent)
            work.append({QPointer<startpage::StartCard>(card), card->projectFile()});
    if (work.isEmpty())
        return;
    QThreadPool::globalInstance()->start([work] {
        for (const auto& [card, project] : work) {
            const QString path = versions::newestPicture(project);
            if (path.isEmpty())
                continue;
            QImage image(path);
            if (image.isNull())
                continue;
            // Wide pictures are reduced before they are handed over: 1800 x 1200 becomes 900 x
            // 600. Smaller ones are left alone and not enlarged.
            if (image.width() > 900)
                image = image.scaledToWidth(900, Qt::SmoothTransformation);
            // The application object lives in the GUI thread, so the call is queued there. The
            // pointer is tested only at that point, because the card may have been replaced while
            // the picture was loading; then the picture is dropped. Each picture is sent as soon
            // as it is ready.
            QMetaObject::invokeMethod(qApp, [card, image] {
                if (card)
                    card->setImage(image);
            });
        }
    });
}

// Replaces all cards of the Templates page and carries the selection over by template id, since
// the card objects themselves do not survive.
void MorvellanDashboard::rebuildTemplates()
{
    const QString key = currentCard && currentCard->kind() == startpage::StartCard::Template
        ? currentCard->entry().id
        : QString();
    // Has to be worked out before the old cards are forgotten and replaced; afterwards it can no
    // longer be told whether the selected card was on this page or on Home.
    const bool wasHere = currentCard && templatesFlow->cards().contains(currentCard);
    forgetCards(templatesFlow->cards());
    QList<startpage::StartCard*> list;
    for (const startpage::StartEntry& entry : startpage::builtInEntries())
        list.append(makeTemplateCard(entry));
    QList<morvellan::ProjectState> states;
    const QList<startpage::StartEntry> user = startpage::listUserTemplates(&states);
    auto fresh = std::make_shared<QHash<QString, morvellan::ProjectState>>();
    // The states run parallel to the user templates by index. If that list is shorter, the rest
    // get a default state, so each user template still has an entry in the map.
    for (qsizetype i = 0; i < user.size(); ++i)
        fresh->insert(user[i].id, i < states.size() ? states[i] : morvellan::ProjectState());
    // Set before the user cards are made, because makeTemplateCard() looks their states up here. A
    // new map is put in place and the old one is not altered, so other holders of the shared
    // pointer keep what they had.
    templateStates = fresh;
    for (const startpage::StartEntry& entry : user)
        list.append(makeTemplateCard(entry));
    templatesFlow->setCards(list);
    if (key.isEmpty())
        return;
    for (startpage::StartCard* card : std::as_const(list)) {
        if (card->entry().id != key)
            continue;
        card->setChecked(true);
        // The same template can have a card on Home as well. If the selection was made there, that
        // card stays the current one and the card here is only checked; the new card takes over
        // only if its predecessor was selected or nothing is current any more.
        if (wasHere || !currentCard)
            currentCard = card;
        refreshTemplateCard(card, true);
    }
}

// Sets the greeting from the hour and the line below it from the project opened last. It also
// stores that project in lastProjectFile and whether it is open in lastProjectOpen, so the text
// and the stored state change together.
void MorvellanDashboard::refreshGreeting()
{
    if (!greetingTitle)
        return;
    // Read once and used for both the greeting and the "opened" text, so the two cannot disagree.
    const QDateTime now = greetingClock() ? greetingClock()() : QDateTime::currentDateTime();
    const int h = now.time().hour();
    // The hours before 5 still count as evening: 4:59 gives "Good evening.", 5:00 "Good morning.",
    // 12:00 "Good afternoon." and 18:00 evening again.
    const QString greeting = h < 5 ? ts("Good evening.")
        : h < 12                   ? ts("Good morning.")
        : h < 18                   ? ts("Good afternoon.")
                                   : ts("Good evening.");
    if (greetingTitle->text() != greeting)
        greetingTitle->setText(greeting);
    // Cleared before the search, so the early return below leaves no project from an earlier call
    // behind.
    lastProjectFile.clear();
    lastProjectOpen = false;
    const RecentProjects::List list = RecentProjects::loadForStartScreen();
    const RecentProjects::Entry* last = nullptr;
    // Picks the latest opening time among files that still exist, without relying on the order of
    // the list; on a tie the earlier entry stays. The pointer refers into the local list, which
    // must stay alive and unchanged until the end of the function.
    for (const RecentProjects::Entry& entry : std::as_const(list))
        if (QFileInfo(entry.path).exists() && (!last || entry.opened > last->opened))
            last = &entry;
    if (!last) {
        greetLine->setText(ts("Start something new, or open a project from another DAW."));
        openItButton->hide();
        return;
    }
    lastProjectFile = last->path;
    const QString open = currentWorkspaceProject ? currentWorkspaceProject() : QString();
    // Comparing file infos and not strings lets different spellings of one location match. The
    // empty case is excluded first because a comparison of empty file infos is not defined.
    lastProjectOpen = !open.isEmpty() && QFileInfo(open) == QFileInfo(last->path);
    QString name = last->name.isEmpty() ? QFileInfo(last->path).completeBaseName() : last->name;
    // Names of up to 42 characters stay whole; a name of 50 is cut to 40 plus the ellipsis, 41 in
    // all.
    if (name.size() > 42)
        name = name.left(40) + QChar(0x2026);
    // The name and the time go in through one arg() call, which replaces both markers in a single
    // pass. With two chained calls, a project name containing "%2" would be filled in by mistake.
    greetLine->setText(lastProjectOpen ? ts("%1 is still open.").arg(name)
                                       : ts("You were working on %1 %2.")
                                             .arg(name, relativeOpenedText(last->opened, now)));
    openItButton->setText(lastProjectOpen ? ts("Back to it") : ts("Open it"));
    openItButton->show();
}

// The page is chosen and the theme signal connected before exec(), which returns only when the
// dialog closes. That way the start screen takes on a new theme while the settings are still open.
void MorvellanDashboard::openSettings(const QString& page)
{
    SettingsDialog dialog(this);
    if (!page.isEmpty())
        SettingsDialog::openPagePath(&dialog, page);
    connect(&dialog, &SettingsDialog::themeChanged, this, [this] { restyleForTheme(); });
    dialog.exec();
}

void MorvellanDashboard::showAbout()
{
    MorvellanAboutDialog dialog(this);
    dialog.exec();
}
