/*
 * Builds a settings window out of sections and pages, and puts theme and interface choices into
 * effect as they are made. The constructor registers the sections with a builder function per
 * page; section buttons, sub-tabs, shortcuts, search results and path lookups all lead to
 * showPage, which has pageWidget build a page on its first visit. Theme actions change the
 * application-wide palette and name and then call lookRefresh, which restyles the dialog and emits
 * themeChanged. The palette, name and package id found at opening are kept so that reject can put
 * them back, while acceptSettings saves the theme. The other controls on the appearance page write
 * to the settings store at once.
 */
#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "plugins/mvphost/HostServices.h"
#include "ui/settings/SettingsIcons.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/StartupTimingMarks.h"
#include "ui/theme/ThemeFade.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"
#include "ui/themeeditor/ThemeEditorDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// resetToDefaultTheme tries this package first and falls back to built-in theme 1 when the package
// cannot be applied.
const QString kDefaultThemePackage = QStringLiteral("com.morvellan.theme-stealth-dark");

// HexRgb yields "#rrggbb" and drops the alpha channel, so a translucent colour turns opaque in the
// style sheets built with it. The accent label shows the same string in upper case.
QString rgb(const QColor& c) { return c.name(QColor::HexRgb); }

// Stores which package the current theme came from. Built-in themes and theme files have no
// package, so their callers pass an empty id, which removes the key instead of leaving a blank
// value behind.
void setActiveThemeId(const QString& id)
{
    auto store = app::openSettings();
    if (id.isEmpty())
        store->remove(settingskey::activeTheme);
    else
        store->setValue(settingskey::activeTheme, id);
}

// A package's theme is offered and applied only if all of these hold. Safe mode turns every
// package down, which is what sends rebuildThemeList to its list of built-in themes.
bool themeUsable(const Packages::Package& p)
{
    return p.providesTheme() && p.valid && p.compatible && p.enabled && !Packages::inSafeMode();
}

// The theme file has a fixed name directly inside the package folder; the list swatches and
// applyThemePackage both read it through this path.
QString themeJsonPath(const Packages::Package& p) { return p.folder + QStringLiteral("/theme.json"); }

// Rules for the section bar, sub-tabs, search field and result list, matched by the object names
// the constructor, addSection and rebuildSubTabs assign, so a renamed widget loses its look. It is
// appended after the general rules, since entries such as the zero min-height have to override
// those for plain QPushButtons. The transparent two-pixel bottom border on a resting tab holds the
// room for the accent line, so the text does not jump when the tab is checked. For section
// buttons, :checked follows :hover so that it wins on a button that is both.
const char* const kNavigationTemplate =
    "QToolButton#SectionButton { background: transparent; border: none; border-radius: 8px; color: ${textSecondary};"
    " font-size: 12px; font-weight: 500; padding: 9px 2px 7px 2px; }"
    "QToolButton#SectionButton:hover { background: ${hoverBg}; color: ${textStandard}; }"
    "QToolButton#SectionButton:checked { background: ${selectionBg}; color: ${textBright}; }"
    "QFrame#SubTabBar { background: ${panelBg}; border: none; border-bottom: 1px solid ${borderSubtle}; }"
    "QPushButton#SubTabButton { background: transparent; border: none; border-bottom: 2px solid transparent;"
    " border-radius: 0px; color: ${textSecondary}; font-size: 13px; font-weight: 500; padding: 9px 10px 7px 10px;"
    " min-height: 0px; }"
    "QPushButton#SubTabButton:hover { border-bottom: 2px solid ${borderSubtle}; color: ${textStandard}; }"
    "QPushButton#SubTabButton:checked { border-bottom: 2px solid ${accent}; color: ${textBright}; }"
    "QLineEdit#NavSearch { padding: 4px 6px; min-height: 22px; font-size: 12px; }"
    "QListWidget#SearchResults { background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: 8px;"
    " padding: 4px; outline: 0; }"
    "QPushButton#Link { background: transparent; border: none; border-radius: 5px; color: ${textSecondary};"
    " padding: 4px 8px; font-size: 12px; font-weight: 500; min-height: 0px; }"
    "QPushButton#Link:hover { background: ${hoverBg}; color: ${textBright}; }"
    "QLabel#SectionTitle, QGroupBox::title { color: ${textStandard}; font-size: 13px; font-weight: 500; }";

// General rules for the dialog's widgets. The ${...} names are colour roles that
// expandThemeTemplate fills in, so the text is not a valid style sheet until it has been expanded.
// The fragments are joined by the compiler with nothing between them, which is why continuation
// lines open with a space. kitDialogStyleSheet also starts from this text, so a change here
// reaches both variants.
const char* const kPlainTemplate =
    "QDialog, QStackedWidget { background: ${panelBg}; }"
    "QLabel#PageTitle { color: ${textBright}; font-size: 22px; }"
    "QLabel#PageHint { color: ${textMuted}; font-size: 13px; }"
    "QLabel { color: ${textStandard}; font-size: 13px; background: transparent; }"
    "QLabel#Hint { color: ${textMuted}; font-size: 12px; }"
    "QLabel#Status { color: ${textSecondary}; font-size: 12px; }"
    "QLabel#Warning { color: ${danger}; font-size: 12px; }"
    "QWidget#Row { background: transparent; }"
    "QRadioButton { color: ${textStandard}; spacing: 8px; font-size: 13px; background: transparent; }"
    "QRadioButton::indicator { width: 16px; height: 16px; border: 1px solid ${border}; border-radius: 8px;"
    " background: ${workspaceBg}; }"
    "QRadioButton::indicator:hover { border: 1px solid ${accent}; }"
    "QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
    " stop:0 ${textOnAccent}, stop:0.3 ${textOnAccent}, stop:0.4 ${accent}, stop:1 ${accent}); border: 1px solid ${accent}; }"
    "QGroupBox { background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: 8px; margin-top: 20px;"
    " padding: 16px 16px 14px 16px; color: ${textStandard}; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 12px; padding: 0px 4px 4px 4px;"
    " background: transparent; color: ${textSecondary}; font-size: 11px; font-weight: 700; }"
    "QListWidget, QSpinBox { background: ${workspaceBg}; border: 1px solid ${border}; border-radius: 5px;"
    " color: ${textStandard}; selection-background-color: ${selectionBg}; selection-color: ${textActive}; }"
    "QSpinBox { padding: 5px 8px; min-height: 22px; }"
    "QSpinBox:hover, QSpinBox:focus { border: 1px solid ${accent}; }"
    "QListWidget { padding: 4px; outline: 0; }"
    "QListWidget::item { padding: 5px 6px; border-radius: 4px; }"
    "QListWidget::item:hover { background: ${hoverBg}; }"
    "QListWidget::item:selected { background: ${selectionBg}; color: ${textActive}; }"
    "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px; }"
    "QScrollBar:horizontal { background: transparent; height: 10px; margin: 1px 2px; }"
    "QScrollBar::handle { background: ${border}; border-radius: 4px; min-height: 32px; min-width: 32px; }"
    "QScrollBar::handle:hover { background: ${textMuted}; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
    "QComboBox, QLineEdit { background: ${workspaceBg}; border: 1px solid ${border}; border-radius: 5px;"
    " padding: 6px 10px; min-height: 22px; color: ${textStandard}; selection-background-color: ${accent};"
    " selection-color: ${textOnAccent}; }"
    "QComboBox:hover, QComboBox:focus, QLineEdit:hover, QLineEdit:focus { border: 1px solid ${accent}; }"
    "QComboBox::drop-down { border: none; width: 22px; }"
    "QComboBox QAbstractItemView { background: ${surfaceRaised}; border: 1px solid ${border}; outline: 0;"
    " color: ${textStandard}; selection-background-color: ${selectionBg}; selection-color: ${textActive}; }"
    "QPushButton { background: ${buttonBg}; border: 1px solid ${buttonBorder}; border-radius: 6px; padding: 7px 16px;"
    " color: ${textStandard}; font-size: 13px; min-height: 18px; }"
    "QPushButton:hover { background: ${buttonHover}; border: 1px solid ${accent}; color: ${textActive}; }"
    "QPushButton:pressed { background: ${buttonPressed}; }"
    "QPushButton:disabled { color: ${textMuted}; border: 1px solid ${border}; background: ${buttonBg}; }"
    "QPushButton#Primary { background: ${accent}; border: 1px solid ${accent}; color: ${textOnAccent}; font-weight: 700; }"
    "QPushButton#Primary:hover { background: ${accentBright}; border: 1px solid ${accentBright}; }"
    "QComboBox:disabled, QCheckBox:disabled, QRadioButton:disabled, QSpinBox:disabled { color: ${textMuted}; }"
    "QCheckBox { color: ${textStandard}; spacing: 8px; font-size: 13px; background: transparent; }"
    "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid ${border}; border-radius: 4px;"
    " background: ${workspaceBg}; }"
    "QCheckBox::indicator:hover { border: 1px solid ${accent}; }"
    "QCheckBox::indicator:checked { background: ${accent}; border: 1px solid ${accent}; }"
    "QFrame#FooterBar { background: ${panelBgAlt}; border: none; border-top: 1px solid ${border}; }"
    "QFrame#AccentSwatch { border: 1px solid ${border}; border-radius: 6px; }";

// Appended to both style variants by applyDialogStyle. The handle is 14 pixels tall on a 4 pixel
// groove, and the margin of -5 above and below lets it overhang: 4 + 5 + 5 = 14. A radius of 7,
// half its size, makes it round.
const char* const kSliderTemplate =
    "QSlider { background: transparent; min-height: 20px; }"
    "QSlider::groove:horizontal, QSlider::add-page:horizontal { height: 4px; border-radius: 2px; background: ${sliderGroove}; }"
    "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: ${accent}; }"
    "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px; background: ${buttonBg};"
    " border: 1px solid ${buttonBorder}; }"
    "QSlider::handle:horizontal:hover { border: 1px solid ${accent}; }"
    "QSlider::sub-page:horizontal:disabled { background: ${textMuted}; }";

// Produces the control-kit variant as an unexpanded template. It relies on style sheet order: for
// rules of equal specificity the later one wins, so the kit's combo, scroll bar and button rules
// are appended after the plain ones they replace, and the navigation rules come after those.
QString kitDialogStyleSheet()
{
    QString sheet = QString::fromLatin1(kPlainTemplate);
    // The kit variant keeps the plain rules for labels, groups and lists, on
    // field colours and the theme's shape tokens.
    sheet.replace(QStringLiteral("border-radius: 8px; margin-top"), QStringLiteral("border-radius: ${radius.panel|8px}; margin-top"));
    // From here on the kit's own rules override the plain combo box, list and scroll bar rules
    // that are already in the sheet.
    sheet += kit::combo(QStringLiteral("padding: 0px 10px; min-height: 30px;"));
    sheet += kit::comboList();
    sheet += kit::scrollBars();
    sheet += QStringLiteral("QPushButton { background: ${buttonBg}; color: ${textStandard}; border: ${border.width|1px} solid"
                            " ${buttonBorder}; border-radius: ${radius.control|5px}; padding: 7px 16px; font-size: 13px;"
                            " min-height: 18px; }"
                            "QPushButton:hover { background: ${buttonHover}; border-color: ${buttonHover}; color: ${textBright}; }"
                            "QPushButton:pressed { background: ${buttonPressed}; }"
                            "QPushButton:disabled { color: ${textMuted}; }");
    // Skin rules follow the flat button rules for the same selector, so a skin's drawing can take
    // over from the colours above. The padding is repeated to match the flat button's 7px 16px.
    sheet += kit::skinStates("control.action", QStringLiteral("QPushButton"), QStringLiteral("padding: 7px 16px;"), QString());
    // The id selector outranks the bare QPushButton rules whatever their order, so the primary
    // button has to spell out its own pressed and disabled states to differ from the ordinary
    // ones.
    sheet += QStringLiteral("QPushButton#Primary { background: ${accent}; color: ${textOnAccent}; border: ${border.width|1px}"
                            " solid ${accent}; border-radius: ${radius.control|5px}; font-weight: 600; }"
                            "QPushButton#Primary:hover { background: ${accentBright}; }"
                            "QPushButton#Primary:pressed { background: ${accentDim}; }"
                            "QPushButton#Primary:disabled { background: ${buttonBg}; border-color: ${buttonBg}; color: ${textMuted}; }");
    sheet += kit::skinStates("control.primary", QStringLiteral("QPushButton#Primary"), QStringLiteral("padding: 7px 16px;"),
                             QString());
    sheet += QString::fromLatin1(kNavigationTemplate);
    // Sub-tabs and links are QPushButtons too, so skin rules written for QPushButton would also
    // reach them. This clears the border image for those two names and keeps them flat.
    sheet += QStringLiteral("${skin control.action}QPushButton#SubTabButton, QPushButton#Link { border-image: none; }${skinend}");
    return sheet;
}

// Turns rows of title, glyph name and search keywords into page entries. Only the first page can
// receive its builder here; the constructor assigns the others by index afterwards. A page left
// without a builder makes pageWidget return null.
QList<SettingsDialog::PageEntry> pages(std::initializer_list<std::array<const char*, 3>> rows,
                                       std::function<QWidget*()> first = {})
{
    QList<SettingsDialog::PageEntry> list;
    for (const auto& row : rows) {
        SettingsDialog::PageEntry entry;
        // Titles stay in English in the entry because they double as lookup keys for the saved
        // last page and for openPagePath. Translation happens only when a label is made. The
        // Latin-1 conversion means the rows must not hold characters outside that set.
        entry.title = QString::fromLatin1(row[0]);
        entry.glyph = QString::fromLatin1(row[1]);
        entry.keywords = QString::fromLatin1(row[2]);
        list.append(entry);
    }
    // The check keeps first() from being called on an empty list, which Qt does not allow.
    if (!list.isEmpty())
        list.first().build = std::move(first);
    return list;
}

} // namespace

// ---------------------------------------------------------------- frame

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
{
    // Order matters in this constructor: sections first, then the page builders, then the search
    // widgets and their connections, then styling, and showPage last, because it builds a page at
    // once and needs all the rest in place.
    QElapsedTimer built;
    built.start();
    setWindowTitle(tr("Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setMinimumSize(900, 600);
    resize(920, 680);

    // Snapshot for reject. Theme changes act on the running application while the dialog is open,
    // so the state has to be captured before any page can alter it.
    m_savedPalette = currentPalette();
    m_savedThemeName = theme::currentThemeName();
    m_savedThemeId = activeThemeId();

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // The bar's height fits the section buttons exactly: 74 pixels for a button plus margins of 11
    // above and below make 96. Changing one of these numbers means changing the others.
    m_topBar = new QFrame(this);
    m_topBar->setObjectName(QStringLiteral("TopBar"));
    m_topBar->setFixedHeight(96);
    m_topLayout = new QHBoxLayout(m_topBar);
    m_topLayout->setContentsMargins(14, 11, 14, 11);
    m_topLayout->setSpacing(4);
    // An exclusive group keeps one section button checked at a time. Button ids are section
    // indexes, so a click can be passed straight to showPage.
    m_sectionGroup = new QButtonGroup(this);
    m_sectionGroup->setExclusive(true);

    m_subTabBar = new QFrame(this);
    m_subTabBar->setObjectName(QStringLiteral("SubTabBar"));
    m_subTabBar->setFixedHeight(44);
    auto* subLayout = new QHBoxLayout(m_subTabBar);
    subLayout->setContentsMargins(20, 0, 16, 0);
    subLayout->setSpacing(0);
    // The tabs have a layout of their own inside the bar, so rebuildSubTabs can empty it
    // completely without touching the stretch and the search field beside it.
    m_pageButtonBox = new QHBoxLayout;
    m_pageButtonBox->setContentsMargins(0, 0, 0, 0);
    m_pageButtonBox->setSpacing(2);
    subLayout->addLayout(m_pageButtonBox);
    subLayout->addStretch(1);

    m_stack = new QStackedWidget(this);

    // The order of these addSection calls fixes the section indexes used below for the builders,
    // for the Ctrl+number shortcuts and for the button ids. Keywords are matched as plain text by
    // the search and are not shown to the user.
    addSection(QStringLiteral("General"), QStringLiteral("general"),
               pages({{"Appearance", "appearance",
                       "theme color colour accent dark light wallpaper picture strength frost fit header badges cpu memory "
                       "frame rate version tooltips button names hover animate animation interface size scale scaling zoom "
                       "dpi bigger smaller"},
                      {"Workspace", "workspace",
                       "layout arrangement panels fl studio ableton live pro tools studio one reaper conventions editing "
                       "right-click delete export load reset"},
                      {"Performance", "performance",
                       "frame rate fps refresh drawing metal plugin cpu idle effects threads processing cores warnings clip "
                       "overload"},
                      {"Saving", "saving",
                       "autosave recovery backup interval projects folder quit quitting confirm unsaved recordings updates "
                       "check"}},
                     [this] { return buildAppearancePage(); }));
    addSection(QStringLiteral("Workflows"), QStringLiteral("workflows"),
               pages({{"Workflows", "workspace",
                       "workflow linear morvellan patterns tracks clips instrument track mode fl studio ableton logic cubase "
                       "studio one pattern mode copies linked"}}));
    addSection(QStringLiteral("Audio"), QStringLiteral("audio"),
               pages({{"Device", "speaker",
                       "audio device output input interface asio wasapi driver buffer size latency sample rate host api "
                       "exclusive monitoring sound card"},
                      {"Recording", "mic", "recording record count-in count in metronome take"},
                      {"Latency", "latency", "latency plugin delay compensation pdc bridged plugins headroom"}}));
    addSection(QStringLiteral("Hardware"), QStringLiteral("hardware"),
               pages({{"Devices", "midi",
                       "hardware devices interface audio interface controller fader faderport mackie control surface "
                       "keyboard pads photo picture model plugged usb"},
                      {"MIDI", "midi", "midi ports input devices keyboard controller velocity curve ignore fixed level"}}));
    addSection(QStringLiteral("Plugins"), QStringLiteral("plugins"),
               pages({{"Plugins", "plug",
                       "plugins plug-ins folders scan rescan vst vst3 vst2 clap spotlight duplicates hosting isolated process"},
                      {"Startup", "plug",
                       "startup launch ready to open prepare prepared slow plug-ins plugins background zenology memory "
                       "always keep ready paused instant"}}));
    addSection(QStringLiteral("Shortcuts"), QStringLiteral("shortcuts"),
               pages({{"Keyboard", "keyboard", "shortcuts keyboard keys hotkeys keymap bindings"}}));
    addSection(QStringLiteral("Packages"), QStringLiteral("packages"),
               pages({{"Installed", "box", "packages extensions themes layouts icon sets install remove disable mvpkg safe mode"},
                      {"Console", "console", "console log scripts errors output extensions lua"}}));
    addSection(QStringLiteral("Experimental"), QStringLiteral("experimental"),
               pages({{"Experimental", "flask",
                       "experimental beta try plug-in plugin window size resize bigger smaller stretch scale zoom small "
                       "screen 1080p corner drag"}}));
    // Builders are attached by position: m_sections[4].pages[1] is the second page of the fifth
    // section, Plugins / Startup. Inserting or moving a section or page shifts these indexes, so
    // every assignment here and in the second block below must be checked at the same time.
    m_sections[1].pages[0].build = [this] { return buildWorkflowsPage(); };
    m_sections[4].pages[0].build = [this] { return buildPluginsPage(); };
    m_sections[4].pages[1].build = [this] { return buildStartupPage(); };
    m_sections[5].pages[0].build = [this] { return buildShortcutsPage(); };
    m_sections[0].pages[1].build = [this] { return buildWorkspacePage(); };
    m_sections[6].pages[0].build = [this] { return buildPackagesPage(); };
    m_sections[6].pages[1].build = [this] { return buildConsolePage(); };
    m_sections[7].pages[0].build = [this] { return buildExperimentalPage(); };
    // Added after the last section button, so the spare width gathers at the right and the buttons
    // stay packed to the left.
    m_topLayout->addStretch(1);

    m_search = new QLineEdit(m_subTabBar);
    m_search->setObjectName(QStringLiteral("NavSearch"));
    m_search->setPlaceholderText(tr("Search settings"));
    m_search->setClearButtonEnabled(true);
    // Reserves the leading icon slot with an empty icon. refreshIcons finds this action later and
    // draws the magnifier in the current theme's colour.
    m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_search->setToolTip(tr("Find a setting by name (Ctrl+F)"));
    m_search->setFixedWidth(220);
    // The filter lets the arrow keys, Enter and Escape drive the result list while the keyboard
    // focus stays in the text field.
    m_search->installEventFilter(this);
    subLayout->addWidget(m_search, 0, Qt::AlignVCenter);

    // The list is a child of the dialog and not of the 44 pixel tab bar, which would clip it. It
    // floats over the page at a position set by placeSearchResults.
    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("SearchResults"));
    m_results->setItemDelegate(new SearchResultDelegate(m_results));
    // Without this, pressing the mouse on a result would take the focus from the search field, and
    // the FocusOut branch of eventFilter would hide the list before the click was complete.
    m_results->setFocusPolicy(Qt::NoFocus);
    // Mouse tracking delivers move events with no button held, which the hover highlight drawn by
    // the delegate depends on.
    m_results->setMouseTracking(true);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Holds because SearchResultDelegate gives every row the same height of 32 pixels.
    m_results->setUniformItemSizes(true);
    m_results->hide();

    // The remaining builders. They can be set this late because nothing is built before the
    // showPage call at the end of the constructor; after that call, a page without a builder would
    // come up empty.
    m_sections[0].pages[2].build = [this] { return buildPerformancePage(); };
    m_sections[0].pages[3].build = [this] { return buildSavingPage(); };
    m_sections[2].pages[0].build = [this] { return buildAudioDevicePage(); };
    m_sections[2].pages[1].build = [this] { return buildRecordingPage(); };
    m_sections[2].pages[2].build = [this] { return buildLatencyPage(); };
    m_sections[3].pages[0].build = [this] { return buildHardwarePage(); };
    m_sections[3].pages[1].build = [this] { return buildMidiPortsPage(); };

    connect(m_results, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { activateSearchResult(m_results->row(item)); });
    // idClicked reports user clicks only, not setChecked calls, so showPage can check the matching
    // button without calling itself again. A section opens on the page last seen in it.
    connect(m_sectionGroup, &QButtonGroup::idClicked, this, [this](int id) { showPage(id, rememberedPage(id)); });
    connect(m_search, &QLineEdit::textChanged, this, &SettingsDialog::updateSearchResults);

    // Makes each shortcut a child of the dialog, active while the dialog's window is the active
    // one. The action is moved into the connection, which then owns it.
    auto addShortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    addShortcut(QKeySequence::Find, [this] {
        m_search->setFocus(Qt::OtherFocusReason);
        m_search->selectAll();
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { stepPage(1); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { stepPage(1); });
    // Qt reports Tab with Shift held as Key_Backtab. Both spellings are registered, with and
    // without an explicit Shift, so that the backward step works whichever form the platform
    // delivers.
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { stepPage(-1); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backtab), [this] { stepPage(-1); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { stepPage(-1); });
    // With eight sections this registers Ctrl+1 to Ctrl+8. The limit of nine is there because only
    // the digits 1 to 9 are mapped, and addSection uses the same limit for its tooltips.
    for (int i = 0; i < std::min<int>(9, int(m_sections.size())); ++i)
        addShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [this, i] { showPage(i, rememberedPage(i)); });

    // The footer is a sibling of the stack and not part of a page, so Cancel and OK stay in view
    // while a page scrolls.
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("FooterBar"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(22, 12, 22, 12);
    footerLayout->setSpacing(10);
    footerLayout->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), footer);
    auto* ok = new QPushButton(tr("OK"), footer);
    ok->setObjectName(QStringLiteral("Primary"));
    // As the default button, OK is pressed by Enter from most fields. That is the reason
    // eventFilter swallows Enter in the search field even when there is nothing to open.
    ok->setDefault(true);
    cancel->setCursor(Qt::PointingHandCursor);
    ok->setCursor(Qt::PointingHandCursor);
    footerLayout->addWidget(cancel);
    footerLayout->addWidget(ok);
    // QDialog also routes Escape and the window's close button to reject, so all three ways of
    // leaving share the same theme rollback.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::acceptSettings);

    main->addWidget(m_topBar);
    main->addWidget(m_subTabBar);
    main->addWidget(m_stack, 1);
    main->addWidget(footer);

    // Styling comes before the first page is shown, so that page is built into a dialog that
    // already has its colours. The accent refresh does nothing yet, as the appearance page does
    // not exist.
    applyDialogStyle();
    refreshIcons();
    refreshAccentSwatch();

    // The last page, only when it names a section and page exactly.
    const QStringList last = app::openNativeSettings()->value(settingskey::settingsLastPage).toString().split(QLatin1Char('/'));
    // With no match the dialog opens on section 0, page 0. For example "Audio/Latency" splits in
    // two and gives section 2, page 2, while a missing value splits into a single part and skips
    // the search. The comparison is case-sensitive, unlike the one in openPagePath.
    int section = 0, page = 0;
    if (last.size() == 2)
        for (int s = 0; s < m_sections.size(); ++s)
            if (m_sections[s].title == last[0])
                for (int p = 0; p < m_sections[s].pages.size(); ++p)
                    if (m_sections[s].pages[p].title == last[1]) {
                        section = s;
                        page = p;
                    }
    showPage(section, page);
    // The figure covers the whole constructor, including the build of the first page, and is
    // recorded only from 2 ms upward, so quick openings leave no entry.
    if (built.elapsed() >= 2)
        startupTimingMarks().append(QStringLiteral("settings.style=%1ms").arg(built.elapsed()));
}

SettingsDialog::~SettingsDialog() = default;

// Adds one section and its button. m_sections, m_remembered and m_sectionButtons grow together
// here and are read with the same index elsewhere, so a section must not be added to one of them
// alone.
void SettingsDialog::addSection(const QString& title, const QString& key, QList<PageEntry> pageList)
{
    const int index = int(m_sections.size());
    m_sections.append(Section {title, key, std::move(pageList)});
    // Each section starts out remembering its first page.
    m_remembered.append(0);
    auto* button = new QToolButton(m_topBar);
    button->setObjectName(QStringLiteral("SectionButton"));
    // Translated from the English title at run time. The section itself keeps the English text, so
    // saved paths still match after the interface language changes.
    button->setText(tr(title.toUtf8().constData()));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps clicks on the bar from taking the keyboard focus away from the page or the search
    // field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(30, 30));
    button->setFixedHeight(74);
    button->setMinimumWidth(92);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the first nine sections get a shortcut, so only they mention one. Index 2 reads "Audio
    // (Ctrl+3)" when the title is not translated.
    button->setToolTip(index < 9 ? tr("%1 (Ctrl+%2)").arg(button->text()).arg(index + 1) : button->text());
    m_topLayout->addWidget(button);
    m_sectionGroup->addButton(button, index);
    m_sectionButtons.append(button);
}

// Replaces the tab buttons with those of the given section. showPage calls it only when the
// section changes. A click on a tab keeps the section, so the button group is not deleted while it
// is sending its own signal.
void SettingsDialog::rebuildSubTabs(int section)
{
    delete m_pageGroup;
    // takeAt hands ownership of the layout item to the caller, hence the delete below. The item
    // does not own its widget, which is disposed of separately.
    while (QLayoutItem* item = m_pageButtonBox->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop, so the old button is hidden first; otherwise
            // it would stay visible among the new tabs until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setExclusive(true);
    const QList<PageEntry>& list = m_sections[section].pages;
    for (int p = 0; p < list.size(); ++p) {
        auto* button = new QPushButton(tr(list[p].title.toUtf8().constData()), m_subTabBar);
        button->setObjectName(QStringLiteral("SubTabButton"));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        m_pageButtonBox->addWidget(button);
        // The id is the page index within this section, the value the click handler passes on to
        // showPage.
        m_pageGroup->addButton(button, p);
    }
    connect(m_pageGroup, &QButtonGroup::idClicked, this, [this](int id) { showPage(m_currentSection, id); });
}

// Makes a page current and brings buttons, stack, remembered page and saved last page into line.
// Indexes out of range are ignored and leave everything as it was. m_currentSection must not begin
// as a valid index, or the first call would skip rebuildSubTabs and find no tabs to check.
void SettingsDialog::showPage(int section, int page)
{
    if (section < 0 || section >= m_sections.size() || page < 0 || page >= m_sections[section].pages.size())
        return;
    // The tabs are rebuilt only on a change of section, and before the page's tab is checked
    // below, because m_pageGroup has to hold the new section's buttons by then.
    if (section != m_currentSection) {
        m_currentSection = section;
        m_sectionButtons[section]->setChecked(true);
        rebuildSubTabs(section);
    }
    m_currentPage = page;
    m_remembered[section] = page;
    if (QAbstractButton* button = m_pageGroup->button(page))
        button->setChecked(true);

    // The stack may hold the page itself or the scroll area wrapped around it by pageWidget, so
    // this climbs the parents until it meets a widget the stack knows. If the page has no widget,
    // the loop does not run and the previous page stays in view.
    for (QWidget* w = pageWidget(section, page); w; w = w->parentWidget())
        if (m_stack->indexOf(w) >= 0) {
            m_stack->setCurrentWidget(w);
            break;
        }

    // Off-screen rendering, as in captureAllPages, walks through every page and must not overwrite
    // the page the user last visited. The path is stored with English titles, for example
    // "General/Saving".
    if (!testAttribute(Qt::WA_DontShowOnScreen))
        app::openNativeSettings()->setValue(settingskey::settingsLastPage,
                                            m_sections[section].title + QLatin1Char('/') + m_sections[section].pages[page].title);
}

// Returns the page's widget, building it on first use and returning the same one afterwards. The
// result is the widget the builder made, not the scroll area that may surround it, so callers that
// need the stack entry have to climb as showPage does.
QWidget* SettingsDialog::pageWidget(int section, int page)
{
    if (section < 0 || section >= m_sections.size() || page < 0 || page >= m_sections[section].pages.size())
        return nullptr;
    PageEntry& entry = m_sections[section].pages[page];
    // Covers both a page that is already built and one that has no builder; for the latter the
    // returned pointer is null.
    if (entry.widget || !entry.build)
        return entry.widget;

    QElapsedTimer timer;
    // Only pages built before the dialog is on screen count towards its opening time, so later
    // visits are not measured.
    const bool timing = !isVisible();
    if (timing)
        timer.start();
    entry.widget = entry.build();
    if (entry.widget) {
        // A builder sets this property on a page that wants the full stack area. Such a page gets
        // no scroll area and no width limit, and has to deal with overflow itself.
        if (entry.widget->property("settingsFullPage").toBool()) {
            m_stack->addWidget(entry.widget);
        } else {
            // The holder lets the page stop at 820 pixels while the scroll area keeps growing. In
            // a viewport 1000 pixels wide the page takes 820 and the trailing stretch the other
            // 180, which leaves the page at the left edge.
            auto* holder = new QWidget;
            holder->setObjectName(QStringLiteral("PageHolder"));
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            entry.widget->setMaximumWidth(820);
            row->addWidget(entry.widget, 1);
            row->addStretch(0);
            auto* scroll = new ui::HfwScrollArea(m_stack);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->viewport()->setAutoFillBackground(false);
            // Borrows the name "Row" to pick up the transparent background rule that the plain
            // template defines for it.
            scroll->viewport()->setObjectName(QStringLiteral("Row"));
            scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
            scroll->setWidget(holder);
            // Must come after setWidget, because QScrollArea turns autoFillBackground on for the
            // widget it is given.
            holder->setAutoFillBackground(false); // the stack's ground shows through
            m_stack->addWidget(scroll);
        }
        // The accent swatch and its label are created by the appearance page's builder without a
        // colour. This call fills them in, and does nothing as long as that page has not been
        // built.
        refreshAccentSwatch();
    }
    if (timing)
        startupTimingMarks().append(QStringLiteral("settings.page.%1=%2ms").arg(entry.title).arg(timer.elapsed()));
    return entry.widget;
}

// Opens a page from text such as "audio/latency", ignoring case. A name without a page, or with an
// unknown one, opens the section at its remembered page; an unknown section changes nothing.
// Titles are compared in English, whatever the interface language is.
void SettingsDialog::openPagePath(const QString& path)
{
    // split returns at least one part even for empty text, so parts[0] exists in every case.
    const QStringList parts = path.split(QLatin1Char('/'));
    int section = -1;
    for (int s = 0; s < m_sections.size() && section < 0; ++s)
        if (m_sections[s].title.compare(parts[0], Qt::CaseInsensitive) == 0)
            section = s;
    if (section < 0)
        return;
    if (parts.size() >= 2)
        for (int p = 0; p < m_sections[section].pages.size(); ++p)
            if (m_sections[section].pages[p].title.compare(parts[1], Qt::CaseInsensitive) == 0) {
                showPage(section, p);
                return;
            }
    showPage(section, rememberedPage(section));
}

// Static form for callers that may hold no dialog; a null pointer is ignored.
void SettingsDialog::openPagePath(SettingsDialog* dialog, const QString& path)
{
    if (dialog)
        dialog->openPagePath(path);
}

// Moves through all pages as one ring, crossing from the last page of a section to the first of
// the next. The page list is made anew on each call, so it follows whatever sections exist.
void SettingsDialog::stepPage(int step)
{
    QList<QPair<int, int>> all;
    for (int s = 0; s < m_sections.size(); ++s)
        for (int p = 0; p < m_sections[s].pages.size(); ++p)
            all.append({s, p});
    const int n = int(all.size());
    if (n == 0)
        return;
    // indexOf gives -1 when the current pair is not in the list; stepping then starts from the
    // first page.
    const int current = std::max(0, int(all.indexOf({m_currentSection, m_currentPage})));
    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder. With 16 pages, stepping back from 0 gives (-1 % 16 + 16) % 16 = 15, the last
    // page, and stepping on from 15 gives 0.
    const auto& [s, p] = all[((current + step) % n + n) % n];
    showPage(s, p);
}

// Icons are pixmaps drawn in fixed theme colours, so a style sheet cannot recolour them. They have
// to be rendered again after each theme change, which is why lookRefresh calls this.
void SettingsDialog::refreshIcons()
{
    const ThemePalette& palette = currentPalette();
    // Stops at the shorter of the two lists, so a section without a button cannot cause an
    // out-of-range access.
    for (int i = 0; i < std::min(m_sections.size(), m_sectionButtons.size()); ++i) {
        const QString& key = m_sections[i].key;
        const QPixmap normal = renderSectionIcon(key, palette[PaletteRole::textSecondary], 30);
        const QPixmap active = renderSectionIcon(key, palette[PaletteRole::textStandard], 30);
        const QPixmap on = renderSectionIcon(key, palette[PaletteRole::accentBright], 30);
        QIcon icon;
        if (!normal.isNull()) {
            icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
            icon.addPixmap(active, QIcon::Active, QIcon::Off);
        }
        // The checked image is registered for the hovered mode as well, so passing the pointer
        // over the current section does not alter its icon.
        if (!on.isNull()) {
            icon.addPixmap(on, QIcon::Normal, QIcon::On);
            icon.addPixmap(on, QIcon::Active, QIcon::On);
        }
        m_sectionButtons[i]->setIcon(icon);
    }
    if (m_search && !m_search->actions().isEmpty())
        m_search->actions().first()->setIcon(QIcon(renderSettingsGlyph(QStringLiteral("search"), palette[PaletteRole::textMuted], 16)));
    // The delegate reads the palette while it paints, so a repaint is enough to recolour the open
    // result list.
    if (m_results)
        m_results->viewport()->update();
}

// Undoes theme changes made while the dialog was open. Other choices on the appearance page, such
// as language, size and wallpaper, were written when they were made and are not touched. Files
// made by Save As New, Import or Export also stay on disk.
void SettingsDialog::reject()
{
    // The editor goes first, so that none of its timers can fire after the old palette is back.
    discardThemeEditor();
    // currentPalette and currentThemeName return references to shared state, so assigning through
    // them changes the theme for the whole application. applyAppearance then puts it to use, and
    // the signal tells listeners to follow.
    if (theme::currentThemeName() != m_savedThemeName) {
        currentPalette() = m_savedPalette;
        theme::currentThemeName() = m_savedThemeName;
        theme::applyAppearance();
        emit themeChanged();
    }
    // Put back before the skin is chosen below, because that step reads the id again through
    // activeThemeId.
    if (activeThemeId() != m_savedThemeId)
        setActiveThemeId(m_savedThemeId);
    const Packages::PackageList packages = scanPackages();
    icons::setSearchFolders(Packages::iconSearchFolders(packages));
    // A session theme id, when there is one, takes priority over the stored id in choosing the
    // skin.
    skinparts::wearActiveSkin(scanPackages(), Packages::sessionThemeId().isEmpty() ? activeThemeId() : Packages::sessionThemeId());
    QDialog::reject();
}

// The theme is already in use by now, so OK only has to store it. Stopping the editor beforehand
// keeps its timers from altering the palette between the save and the close.
void SettingsDialog::acceptSettings()
{
    discardThemeEditor();
    saveThemeToSettings();
    accept();
}

// Renders every page to a PNG in the folder, creating the folder if needed. Visiting a page builds
// it, so afterwards every page exists and the dialog is left on the last one.
void SettingsDialog::captureAllPages(SettingsDialog* dialog, const QString& folder)
{
    if (!dialog)
        return;
    QDir().mkpath(folder);
    // The attribute is set for the whole walk, since showPage tests it to decide whether to store
    // the last page. The earlier value is put back at the end.
    const bool hidden = dialog->testAttribute(Qt::WA_DontShowOnScreen);
    dialog->setAttribute(Qt::WA_DontShowOnScreen, true);
    for (int s = 0; s < dialog->m_sections.size(); ++s)
        for (int p = 0; p < dialog->m_sections[s].pages.size(); ++p) {
            dialog->showPage(s, p);
            // General / Appearance becomes "settings-general-appearance.png". Including the
            // section keeps pages with the same title in different sections from sharing a file.
            QString name = dialog->m_sections[s].title + QLatin1Char('-') + dialog->m_sections[s].pages[p].title;
            dialog->grab().save(folder + QStringLiteral("/settings-%1.png").arg(name.toLower()));
        }
    dialog->setAttribute(Qt::WA_DontShowOnScreen, hidden);
}

// ---------------------------------------------------------------- search

void SettingsDialog::updateSearchResults(const QString& text)
{
    if (!m_results)
        return;
    // simplified() trims the text and collapses runs of white space, so text made of spaces alone
    // gives no terms and hides the list.
    const QStringList terms = text.simplified().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    m_results->clear();
    if (terms.isEmpty()) {
        m_results->hide();
        return;
    }
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        const QString sectionShown = tr(section.title.toUtf8().constData());
        for (int p = 0; p < section.pages.size(); ++p) {
            const PageEntry& page = section.pages[p];
            const QString pageShown = tr(page.title.toUtf8().constData());
            // English and translated texts are searched together, so either language finds the
            // page. Joining with spaces keeps two neighbouring entries from running into one word.
            const QString haystack = QStringList {page.title, section.title, page.keywords, pageShown, sectionShown,
                                                  tr(page.keywords.toUtf8().constData())}
                                         .join(QLatin1Char(' '))
                                         .toLower();
            if (!std::all_of(terms.begin(), terms.end(), [&](const QString& t) { return haystack.contains(t); }))
                continue;
            auto* item = new QListWidgetItem(pageShown);
            // The item carries its target as indexes: UserRole is the section, +1 the page, +2 the
            // section label and +3 the glyph name. activateSearchResult and the delegate read the
            // same roles, so the offsets must stay in step.
            item->setData(Qt::UserRole, s);
            item->setData(Qt::UserRole + 1, p);
            // The section label is left out where it would merely repeat the page title, as in
            // Workflows / Workflows.
            if (page.title != section.title)
                item->setData(Qt::UserRole + 2, sectionShown);
            item->setData(Qt::UserRole + 3, page.glyph);
            m_results->addItem(item);
        }
    }
    if (m_results->count() > 0) {
        // Selecting the first hit lets Enter open it without any arrow key first.
        m_results->setCurrentRow(0);
    } else {
        auto* none = new QListWidgetItem(tr("No setting by that name"));
        // Without flags the row is neither enabled nor selectable. The click handler, the key
        // handling and the delegate all use the missing enabled flag to tell this message from a
        // real result.
        none->setFlags(Qt::NoItemFlags);
        m_results->addItem(none);
    }
    // Placed only after the rows are in, because the list's height depends on their number.
    placeSearchResults();
    m_results->show();
    m_results->raise();
}

// Hangs the list below the search field with the right edges aligned. The list is 300 pixels wide
// and the field 220, so it reaches 80 pixels further to the left.
void SettingsDialog::placeSearchResults()
{
    if (!m_results || !m_search)
        return;
    const QPoint corner = m_search->mapTo(this, QPoint(m_search->width(), m_search->height()));
    // Height is 32 pixels per row plus 10 for the frame: three hits give 106, and from eight hits
    // on it stays at 266 and the list scrolls. The 32 must match SearchResultDelegate::sizeHint.
    const int rows = std::clamp(m_results->count(), 1, 8);
    m_results->setGeometry(corner.x() - 300, corner.y() + 6, 300, rows * 32 + 10);
}

// Opens the page behind a result row. A row out of range gives a null item, and the "no setting"
// message is disabled; both are ignored.
void SettingsDialog::activateSearchResult(int row)
{
    QListWidgetItem* item = m_results ? m_results->item(row) : nullptr;
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    // Both indexes are read before the field is cleared. Clearing it runs updateSearchResults,
    // which empties the list and deletes this item, so reading from it afterwards would touch
    // freed memory.
    const int section = item->data(Qt::UserRole).toInt();
    const int page = item->data(Qt::UserRole + 1).toInt();
    m_search->clear();
    showPage(section, page);
}

// Handles keys and focus for the search field. Returning true consumes an event; everything else
// goes on to the base class and then to the field, so normal typing is unaffected.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_search || !m_results)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // True only when there is a real hit to move to or open. Looking at the first row is
        // enough, because the disabled message is added only to an otherwise empty list.
        const bool open = m_results->isVisible() && m_results->count() > 0 && (m_results->item(0)->flags() & Qt::ItemIsEnabled);
        switch (key->key()) {
        // Escape works in two stages: with text in the field it clears the search and is consumed,
        // and with an empty field it passes on, so that the dialog can close.
        case Qt::Key_Escape:
            if (m_search->text().isEmpty())
                break;
            m_search->clear();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (open)
                activateSearchResult(std::max(0, m_results->currentRow()));
            // Consumed even without a hit, or Enter would reach the default OK button and close
            // the dialog in the middle of a search.
            return true;
        case Qt::Key_Up:
            // Moving stops at the ends instead of wrapping. With no current row, currentRow is -1
            // and the lower bound brings it to 0.
            if (open)
                m_results->setCurrentRow(std::max(0, m_results->currentRow() - 1));
            return true;
        case Qt::Key_Down:
            if (open)
                m_results->setCurrentRow(std::min(m_results->count() - 1, m_results->currentRow() + 1));
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the field hides the list but keeps the text, so coming back can bring the same
        // results up again through the FocusIn branch.
        m_results->hide();
    } else if (event->type() == QEvent::FocusIn) {
        if (!m_search->text().isEmpty())
            updateSearchResults(m_search->text());
    }
    return QDialog::eventFilter(watched, event);
}

// The list is positioned by coordinates and not by a layout, so it has to follow the search field
// by hand. A hidden list can wait, since updateSearchResults places it whenever it shows it.
void SettingsDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_results && m_results->isVisible())
        placeSearchResults();
}

// The fixed height of 32 is also used by placeSearchResults to size the list; the two must change
// together.
QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), 32};
}

// Draws a result as glyph, page title and, at the right, the section name. The data comes from the
// roles set in updateSearchResults and the colours from the current palette at the time of
// painting.
void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemePalette& palette = currentPalette();
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    // A disabled row gets neither highlight, so the "no setting" message does not look clickable.
    const bool selected = enabled && (option.state & QStyle::State_Selected);
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (selected || hovered) {
        painter->setPen(Qt::NoPen);
        // Selection takes precedence when a row is both selected and under the pointer.
        painter->setBrush(palette[selected ? PaletteRole::selectionBg : PaletteRole::hoverBg]);
        painter->drawRoundedRect(r.adjusted(2, 1, -2, -1), 5, 5);
    }
    int x = r.left() + 10;
    const QString glyph = index.data(Qt::UserRole + 3).toString();
    if (!glyph.isEmpty()) {
        painter->drawPixmap(x, r.center().y() - 7,
                            renderSettingsGlyph(glyph, palette[selected ? PaletteRole::accentBright : PaletteRole::textMuted], 16));
        // With a glyph the text starts 36 pixels in: a margin of 10, the 16 pixel image and a gap
        // of 10. Without one it starts right at the margin of 10.
        x = r.left() + 36;
    }
    const QRect text(x, r.top(), r.right() - 10 - x, r.height());
    painter->setFont(option.font);
    painter->setPen(palette[!enabled ? PaletteRole::textMuted : selected ? PaletteRole::textBright : PaletteRole::textStandard]);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    const QString section = index.data(Qt::UserRole + 2).toString();
    if (!section.isEmpty()) {
        painter->setPen(palette[PaletteRole::textMuted]);
        // Drawn into the same rectangle as the title but aligned to the other side, so the two
        // share a single line.
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, section);
    }
    painter->restore();
}

// ---------------------------------------------------------------- look

void SettingsDialog::applyDialogStyle()
{
    const ThemePalette& palette = currentPalette();
    // The bar's background is computed from the palette by topBarColour and not named by a
    // template role, so this rule is filled in with arg and added after the templates have been
    // expanded.
    const QString topBar = QStringLiteral("QFrame#TopBar { background: %1; border: none; border-bottom: 1px solid %2; }")
                               .arg(rgb(topBarColour(palette)), rgb(palette[PaletteRole::borderSubtle]));
    // Both variants are passed as unexpanded templates, and whichever comes back is expanded in
    // the next statement. The slider and check mark rules are shared by both.
    const QString main = controlsKitSwitch(kitDialogStyleSheet(),
                                           QString::fromLatin1(kPlainTemplate) + QString::fromLatin1(kNavigationTemplate));
    setStyleSheet(expandThemeTemplate(main) + expandThemeTemplate(QString::fromLatin1(kSliderTemplate)) + checkMarkStyle()
                  + topBar);
    // The page area paints its own ground, so pages with see-through
    // holders never show through to nothing.
    for (QWidget* ground : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_stack)}) {
        QPalette colours = ground->palette();
        colours.setColor(QPalette::Window, palette[PaletteRole::panelBg]);
        ground->setPalette(colours);
        ground->setAutoFillBackground(true);
    }
}

// Shows the accent colour as a filled square and as selectable text, for example "#1E90FF". Until
// buildAppearancePage has made the two widgets there is nothing to update.
void SettingsDialog::refreshAccentSwatch()
{
    if (!accentSwatch || !accentLabel)
        return;
    const QString accent = rgb(currentPalette()[PaletteRole::accent]);
    accentSwatch->setStyleSheet(
        QStringLiteral("QFrame#AccentSwatch { background: %1; border: 1px solid %1; border-radius: 6px; }").arg(accent));
    accentLabel->setText(accent.toUpper());
}

// Closes an open theme editor without letting it act any further. Every path that replaces the
// theme calls this first. Several of them reach it twice, for instance resetToDefaultTheme through
// applyThemePackage, which works because the pointer is cleared at the end.
void SettingsDialog::discardThemeEditor()
{
    if (!themeEditor)
        return;
    // The member is held under a more general type, so the cast is needed to reach the editor's
    // own state. The session is marked as finished and unchanged, and the timers are stopped so
    // that no delayed work runs during the time before deletion.
    if (auto* editor = dynamic_cast<themeeditor::ThemeEditorDialog*>(themeEditor.data())) {
        editor->sessionFinished = true;
        editor->changed = false;
        for (QTimer* t : {&editor->saveTimer, &editor->repaintTimer, &editor->hoverTimer, &editor->highlightTimer})
            t->stop();
    }
    themeEditor->hide();
    // Deletion waits for the event loop, in case the editor is still on the call stack. Hiding it
    // and clearing the pointer make it gone for this dialog straight away.
    themeEditor->deleteLater();
    themeEditor = nullptr;
}

// Spreads a theme change that has already been made, so callers set the palette and name first. A
// caller that has just scanned the packages passes its list for applyAppearance to use. The signal
// comes last, when the dialog itself already wears the new look.
void SettingsDialog::lookRefresh(const Packages::PackageList* packages)
{
    if (packages)
        theme::applyAppearance(*packages);
    else
        theme::applyAppearance();
    applyDialogStyle();
    refreshIcons();
    refreshAccentSwatch();
    emit themeChanged();
}

// ---------------------------------------------------------------- theme list

namespace {

// One row of the theme list before sorting. The id tells applyThemeChoice how to load it by
// prefix: "pkg:", "builtin:" or "file:". An order of 100 means the theme has no place among the
// ranked ones.
struct ThemeEntry
{
    QString name;
    QString id;
    QIcon icon;
    int order = 100;
};

// Adds a group title that cannot be picked, with a separator above it unless it is the first row.
// The data value "heading" lets the code that goes through the rows skip it as well.
void addThemeHeading(QComboBox* combo, const QString& text)
{
    if (combo->count() > 0)
        combo->insertSeparator(combo->count());
    combo->addItem(text, QStringLiteral("heading"));
    // Flags and font can only be set through the standard item model, the one QComboBox creates by
    // default. With another model the heading would remain an ordinary row, and applyThemeChoice
    // would still ignore it.
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
        QStandardItem* item = model->item(combo->count() - 1);
        item->setFlags(Qt::NoItemFlags);
        QFont font = combo->font();
        // A combo font of 10 points gives a heading of 8.8 points.
        font.setPointSizeF(font.pointSizeF() * 0.88);
        item->setFont(font);
    }
}

} // namespace

// Refills the theme list in groups and selects the theme in use. The rows depend on installed
// packages and on files in the themes folder, so the import, export, save and reset actions call
// this after their work.
void SettingsDialog::rebuildThemeList()
{
    if (!themeCombo)
        return;
    // Clearing, filling and selecting all change the current index. Unblocked, that signal would
    // run applyThemeChoice and apply a theme merely because the list was rebuilt.
    const QSignalBlocker blocker(themeCombo);
    themeCombo->clear();
    const QSize size = themeCombo->iconSize();
    const double dpr = themeCombo->devicePixelRatioF();

    QList<ThemeEntry> current, classic, installed, user;
    for (const Packages::Package& p : scanPackages()) {
        if (!themeUsable(p))
            continue;
        ThemeEntry e {themeDisplayName(p.name), QStringLiteral("pkg:") + p.id, swatchForThemeFile(themeJsonPath(p), size, dpr),
                      themeOrder(p.name)};
        // Packages that are not built in go under "Installed" whatever their rank. Built-in ones
        // ranked 14 to 99 count as older themes, and those below 14 or at 100 and above go in the
        // first group.
        if (!p.builtIn)
            installed.append(e);
        else if (e.order >= 14 && e.order < 100)
            classic.append(e);
        else
            current.append(e);
    }
    // No usable package at all, as in safe mode, leaves the compiled-in themes as the fallback.
    // Each number must stand for the same theme here as in applyThemeChoice, where the id is
    // turned back into that number.
    if (current.isEmpty() && classic.isEmpty() && installed.isEmpty()) {
        const std::pair<int, const char*> builtIns[] = {
            {1, "builtin:StealthDark"}, {4, "builtin:Onyx"}, {3, "builtin:Graphite"}, {2, "builtin:MorvellanLight"}, {0, "builtin:Prototype"}};
        for (const auto& [kind, id] : builtIns)
            classic.append({themeDisplayName(builtInThemeName(kind)), QString::fromLatin1(id), builtInThemeSwatch(kind, size, dpr),
                            themeOrder(builtInThemeName(kind))});
    }
    for (const auto& [name, path] : listThemeFiles())
        user.append({name, QStringLiteral("file:") + path, swatchForThemeFile(path, size, dpr), 100});

    // Ranked groups sort by rank first and then by name without regard to case. The installed and
    // user groups have no meaningful rank and sort by name alone.
    auto byOrder = [](const ThemeEntry& a, const ThemeEntry& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    };
    auto byName = [](const ThemeEntry& a, const ThemeEntry& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; };
    std::sort(current.begin(), current.end(), byOrder);
    std::sort(classic.begin(), classic.end(), byOrder);
    std::sort(installed.begin(), installed.end(), byName);
    std::sort(user.begin(), user.end(), byName);

    auto fill = [this](const QString& heading, const QList<ThemeEntry>& list) {
        // An empty group adds no heading, so the list does not show titles with nothing beneath
        // them.
        if (list.isEmpty())
            return;
        addThemeHeading(themeCombo, heading);
        for (const ThemeEntry& e : list)
            themeCombo->addItem(e.icon, e.name, e.id);
    };
    fill(tr("Morvellan"), current);
    fill(tr("Older themes"), classic);
    fill(tr("Installed"), installed);
    fill(tr("Your themes"), user);

    // The theme in use is recognised by its displayed name, not by its id. If two rows share a
    // name, the one higher in the list is selected. Headings and separators are skipped.
    const QString shown = themeDisplayName(theme::currentThemeName());
    for (int i = 0; i < themeCombo->count(); ++i) {
        const QString data = themeCombo->itemData(i).toString();
        if (!data.isEmpty() && data != QLatin1String("heading") && themeCombo->itemText(i) == shown) {
            themeCombo->setCurrentIndex(i);
            return;
        }
    }
    // A theme that matches no row, such as one whose file is gone, gets its own entry at the top,
    // so the box still names what is on screen. Its id "current" tells applyThemeChoice that there
    // is nothing to load.
    themeCombo->insertItem(0, themeSwatchIcon(currentPalette(), size, dpr), shown.isEmpty() ? tr("Custom") : shown,
                           QStringLiteral("current"));
    themeCombo->setCurrentIndex(0);
}

// Applies the row the user picked, with the id's prefix deciding where the theme comes from. An
// index of -1, as an emptied combo box reports, and rows that are headings or separators are
// ignored.
void SettingsDialog::applyThemeChoice(int index)
{
    if (!themeCombo || index < 0)
        return;
    discardThemeEditor();
    const QString id = themeCombo->itemData(index).toString();
    if (id.isEmpty() || id == QLatin1String("heading"))
        return;
    if (id.startsWith(QLatin1String("pkg:"))) {
        // mid(4) removes the "pkg:" prefix. applyThemePackage does its own fading, id storage and
        // refresh, hence the early return.
        applyThemePackage(id.mid(4), true);
        rebuildPackagesPage();
        return;
    }
    if (id != QLatin1String("current")) {
        // The stored id can only name a package, so built-in and file themes clear it. The
        // "current" row skips this and keeps the id it has.
        setActiveThemeId(QString());
        // Begun before the palette is replaced, while the windows still show the old colours, the
        // same order as in applyThemePackage.
        themeswitch::fadeAllWindows();
    }
    const std::pair<const char*, int> builtIns[] = {
        {"builtin:StealthDark", 1}, {"builtin:Graphite", 3}, {"builtin:Onyx", 4}, {"builtin:MorvellanLight", 2}, {"builtin:Prototype", 0}};
    // The ids differ from one another, so at most one entry matches. File and "current" ids match
    // none and pass through unchanged.
    for (const auto& [name, kind] : builtIns)
        if (id == QLatin1String(name))
            theme::applyBuiltInTheme(kind);
    if (id.startsWith(QLatin1String("file:"))) {
        const QString path = id.mid(5);
        QString name;
        ThemePalette palette;
        if (readThemeJson(path, name, palette))
            theme::setCurrentTheme(palette, name);
        else
            settingsprompts::current().tell(this, settingsprompts::Tone::Warning, tr("Theme"),
                                            tr("Could not load theme file:\n%1").arg(path));
    }
    lookRefresh(nullptr);
}

// Loads and applies a package's theme, returning false without changing the palette or the stored
// id if the package is unusable or its file unreadable. With showErrors off it fails silently,
// which lets resetToDefaultTheme go on to its fallback without a message.
bool SettingsDialog::applyThemePackage(const QString& packageId, bool showErrors)
{
    discardThemeEditor();
    // The pointer found below refers into this list, so the list has to stay alive until the end
    // of the function. It is also passed to lookRefresh.
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* package = Packages::findById(packages, packageId);
    if (!package || !themeUsable(*package)) {
        if (showErrors)
            settingsprompts::current().tell(
                this, settingsprompts::Tone::Warning, tr("Packages"),
                tr("That package's theme is not available (it may be disabled, broken, or blocked by safe mode)."));
        return false;
    }
    QString name;
    ThemePalette palette;
    if (!readThemeJson(themeJsonPath(*package), name, palette)) {
        if (showErrors)
            settingsprompts::current().tell(this, settingsprompts::Tone::Warning, tr("Packages"),
                                            tr("Could not read the theme in '%1'.").arg(package->name));
        return false;
    }
    themeswitch::fadeAllWindows();
    // A theme file without a name of its own takes the package's name.
    theme::setCurrentTheme(palette, name.isEmpty() ? package->name : name);
    // Stored before the refresh, so code that reads the active id in response to themeChanged gets
    // the new one.
    setActiveThemeId(package->id);
    lookRefresh(&packages);
    return true;
}

// Applies the default package or, if that is missing, disabled or blocked, built-in theme 1, the
// number listed with "builtin:StealthDark". Both ways end by rebuilding the list, so its selection
// matches the result.
void SettingsDialog::resetToDefaultTheme()
{
    discardThemeEditor();
    if (!applyThemePackage(kDefaultThemePackage, false)) {
        setActiveThemeId(QString());
        theme::applyBuiltInTheme(1);
        lookRefresh(nullptr);
    }
    rebuildThemeList();
    rebuildPackagesPage();
}

// Brings a theme file from anywhere on disk into the themes folder and applies it. The file is
// parsed before anything is copied, so an unreadable one is reported and leaves no trace in the
// folder.
void SettingsDialog::importTheme()
{
    auto& ask = settingsprompts::current();
    const QString chosen =
        ask.openFile(this, tr("Import Theme"), themesFolder(), tr("Morvellan Theme (*.json);;All Files (*)"));
    if (chosen.isEmpty())
        return;
    QString name;
    ThemePalette palette;
    if (!readThemeJson(chosen, name, palette)) {
        ask.tell(this, settingsprompts::Tone::Warning, tr("Import Theme"), tr("That file is not a valid Morvellan theme."));
        return;
    }
    ensureThemesFolder();
    const QFileInfo info(chosen);
    // A file picked from the themes folder itself is used where it lies; copying it would leave a
    // second copy of the same theme in the list.
    if (info.absolutePath() != QFileInfo(themesFolder()).absoluteFilePath()) {
        // Kept beside the other themes under a free name, never over one.
        const QString target = freeThemePath(themesFolder(), info.fileName());
        if (!QFile::copy(chosen, target)) {
            ask.tell(this, settingsprompts::Tone::Warning, tr("Import Theme"),
                     tr("Could not write the theme file:\n%1").arg(QDir::toNativeSeparators(target)));
            return;
        }
    }
    discardThemeEditor();
    theme::setCurrentTheme(palette, name);
    // The imported theme belongs to no package, so the stored package id has to go.
    setActiveThemeId(QString());
    lookRefresh(nullptr);
    rebuildThemeList();
    rebuildPackagesPage();
    ask.tell(this, settingsprompts::Tone::Information, tr("Import Theme"), tr("Imported and applied '%1'.").arg(name));
}

// Writes the theme in use to a file of the user's choice, proposing a name in the themes folder.
// The theme itself does not change, so only the list is rebuilt, in case the file landed in that
// folder.
void SettingsDialog::exportTheme()
{
    auto& ask = settingsprompts::current();
    ensureThemesFolder();
    const QString proposal = themesFolder() + QLatin1Char('/') + exportFileNameFor(theme::currentThemeName());
    const QString path = ask.saveFile(this, tr("Export Theme"), proposal, tr("Morvellan Theme (*.json)"));
    if (path.isEmpty())
        return;
    if (writeThemeFile(path, theme::currentThemeName(), currentPalette()))
        rebuildThemeList();
    else
        ask.tell(this, settingsprompts::Tone::Warning, tr("Export Theme"), tr("Could not write the theme file:\n%1").arg(path));
}

// Stores the current colours under a new name and makes that the current theme. The palette stays
// the same, so no visual refresh is needed.
void SettingsDialog::saveThemeAsNew()
{
    auto& ask = settingsprompts::current();
    QString name = theme::currentThemeName() + tr(" Copy");
    // The name serves as both the proposal and the result. Cancelling, or a name made only of
    // spaces, ends the action with nothing written.
    if (!ask.askText(this, tr("New Theme"), tr("Theme name:"), name) || name.trimmed().isEmpty())
        return;
    ensureThemesFolder();
    const QString path = themesFolder() + QLatin1Char('/') + themeFileNameFor(name);
    // The question comes only if the file is already there, and declining leaves that file
    // untouched.
    if (QFileInfo::exists(path)
        && !ask.confirm(this, tr("New Theme"),
                        tr("A theme file named \"%1\" is already there. Replace it?").arg(QFileInfo(path).fileName())))
        return;
    if (!writeThemeFile(path, name, currentPalette())) {
        ask.tell(this, settingsprompts::Tone::Warning, tr("New Theme"), tr("Could not write the theme file:\n%1").arg(path));
        return;
    }
    // Set before the rebuild, because rebuildThemeList selects its row by the current name. Since
    // the name now differs from the saved one, Cancel will return to the theme the dialog opened
    // with.
    theme::currentThemeName() = name;
    rebuildThemeList();
    ask.tell(this, settingsprompts::Tone::Information, tr("New Theme"),
             tr("Saved '%1'. It is selected now, and \"Edit Colors...\" changes it live. The file lives in the themes folder "
                "if you want to share or back it up.")
                 .arg(name));
}

// ---------------------------------------------------------------- appearance page

const QList<QPair<QString, QString>>& interfaceLanguages()
{
    static const QList<QPair<QString, QString>> languages = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("pt_BR"), QStringLiteral("Português (Brasil)")},
    };
    return languages;
}

// An empty code removes the stored choice. The English row carries an empty code, so picking
// English returns the setting to its unset state.
void setInterfaceLanguage(const QString& code)
{
    auto store = app::openNativeSettings();
    if (code.isEmpty())
        store->remove(settingskey::uiLanguage);
    else
        store->setValue(settingskey::uiLanguage, code);
}

namespace {

// Bundles the wallpaper widgets so the signal handlers can share them. It holds plain pointers
// without owning anything and is copied into each handler. The handlers belong to connections from
// these same widgets, which end when the widgets are destroyed.
struct WallpaperControls
{
    SettingsDialog* dialog;
    QComboBox* source;
    QPushButton* choose;
    QLabel* picture;
    QSlider* strength;
    QSlider* frost;
    QComboBox* fit;

    // Brings the group in line with the chosen source. The picture button, sliders and fit box are
    // enabled only for the user's own picture, and the label shows that picture's path, the
    // theme's picture, or nothing for "None".
    void refresh() const
    {
        const QString kind = source->currentData().toString();
        const bool own = kind == QLatin1String("picture");
        for (QWidget* w : {static_cast<QWidget*>(choose), static_cast<QWidget*>(strength), static_cast<QWidget*>(frost),
                           static_cast<QWidget*>(fit)})
            w->setEnabled(own);
        if (own) {
            const QString path = app::openSettings()->value(settingskey::wallpaperPicture).toString();
            picture->setText(path.isEmpty() ? SettingsDialog::tr("No picture chosen yet") : QDir::toNativeSeparators(path));
        } else if (kind == QLatin1String("theme")) {
            const QString image = currentPalette().wallpaperImage;
            picture->setText(image.isEmpty() ? SettingsDialog::tr("This theme has no picture.")
                                             : SettingsDialog::tr("This theme's own picture: %1").arg(QFileInfo(image).fileName()));
        } else {
            picture->clear();
        }
    }

    // Every change takes this route: save, update the controls, then signal. The value is stored
    // before the signal, so a listener that reads the settings finds the new one. Dragging a
    // slider comes through here at each step.
    void store(const QString& key, const QVariant& value) const
    {
        app::openSettings()->setValue(key, value);
        refresh();
        emit dialog->wallpaperChanged();
    }

    // Opens the file dialog in the folder of the present picture. A cancelled dialog returns an
    // empty path and the earlier choice is kept.
    void choosePicture() const
    {
        const QString current = app::openSettings()->value(settingskey::wallpaperPicture).toString();
        const QString path = settingsprompts::current().openFile(dialog, SettingsDialog::tr("Choose a Wallpaper"),
                                                                 QFileInfo(current).absolutePath(),
                                                                 SettingsDialog::tr("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
        if (!path.isEmpty())
            store(settingskey::wallpaperPicture, path);
    }
};

// Converts a stored fraction to a slider percentage, using the fallback if the value is not a
// number. Rounding matters: 0.29 * 100.0 comes out slightly under 29 in floating point, and plain
// truncation would show 28.
int percentOf(const QVariant& value, double fallback)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    return int(std::lround((ok ? v : fallback) * 100.0));
}

} // namespace

// Builds the page group by group. In each group the stored values are put into the controls before
// the signals are connected, so opening the page neither writes settings nor shows the restart
// notes.
QWidget* SettingsDialog::buildAppearancePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = makePageHeader(page, tr("Appearance"),
                                         tr("Colors and interface details. Every change applies across the whole app straight away."));
    const auto native = app::openNativeSettings();
    const auto store = app::openSettings();

    // Language
    {
        auto* form = makeFormLayout();
        auto* combo = new QComboBox;
        combo->setCursor(Qt::PointingHandCursor);
        for (const auto& [code, name] : interfaceLanguages())
            combo->addItem(name, code == QLatin1String("en") ? QString() : code);
        // English has an empty code, so a stored value that is empty or not in the list leaves the
        // first row, English, selected.
        const QString stored = native->value(settingskey::uiLanguage).toString();
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toString() == stored && !stored.isEmpty())
                combo->setCurrentIndex(i);
        addFormRow(form, tr("Language"), combo);
        QLabel* note = makeHint(tr("Morvellan uses the new language the next time it starts."));
        note->setObjectName(QStringLiteral("Hint"));
        note->setProperty("restartNote", true);
        // Shown only once the language has been changed, as the new choice does not take effect in
        // the running session.
        note->hide();
        auto* column = makeFormWithHints(
            form, {makeHint(tr("Translations are a preview. The menus, Settings and the start screen are translated; the "
                               "rest is still in English.")),
                   note});
        connect(combo, &QComboBox::currentIndexChanged, this, [combo, note] {
            setInterfaceLanguage(combo->currentData().toString());
            note->show();
        });
        QGroupBox* group = makeGroup(tr("Language"), column);
        group->setObjectName(QStringLiteral("LanguageGroup"));
        addGroupTag(group, tr("Alpha"));
        layout->addWidget(group);
    }

    // Interface size
    {
        auto* form = makeFormLayout();
        auto* combo = new QComboBox;
        combo->setCursor(Qt::PointingHandCursor);
        for (int percent : {75, 90, 100, 110, 125, 150, 175, 200})
            combo->addItem(percent == 100 ? tr("100% (default)") : tr("%1%").arg(percent), percent);
        bool ok = false;
        // A stored value that cannot be read as a number counts as 100 percent.
        int stored = native->value(settingskey::scalePercent, 100).toInt(&ok);
        if (!ok)
            stored = 100;
        int index = combo->findData(stored);
        // A size outside the preset list, say 130, gets its own row at the end, so the box shows
        // the value really stored instead of a preset.
        if (index < 0) {
            combo->addItem(tr("%1%").arg(stored), stored);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
        addFormRow(form, tr("Interface size"), combo);
        QLabel* note = makeHint(tr("Morvellan uses the new size the next time it starts."));
        note->setProperty("restartNote", true);
        note->hide();
        auto* column = makeFormWithHints(
            form, {makeHint(tr("Makes every window larger or smaller, on top of your display's own scaling.")), note});
        connect(combo, &QComboBox::currentIndexChanged, this, [combo, note] {
            app::openNativeSettings()->setValue(settingskey::scalePercent, combo->currentData().toInt());
            note->show();
        });
        layout->addWidget(makeGroup(tr("Interface Size"), column));
    }

    // Theme
    {
        auto* form = makeFormLayout();
        themeCombo = new QComboBox;
        themeCombo->setObjectName(QStringLiteral("ThemeCombo"));
        // With combobox-popup at 0, Qt uses a scrolling list as the popup. Some styles otherwise
        // open a menu-like popup that disregards setMaxVisibleItems.
        themeCombo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }QComboBox QAbstractItemView::item { "
                                                 "min-height: 26px; padding: 0px 6px; }"));
        themeCombo->setMaxVisibleItems(16);
        // Must precede rebuildThemeList, which reads the icon size to draw the swatches.
        themeCombo->setIconSize(QSize(28, 14));
        themeCombo->setCursor(Qt::PointingHandCursor);
        rebuildThemeList();
        connect(themeCombo, &QComboBox::currentIndexChanged, this, &SettingsDialog::applyThemeChoice);
        addFormRow(form, tr("Color Theme"), themeCombo);

        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("Row"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        // Created without a colour; pageWidget calls refreshAccentSwatch as soon as this builder
        // returns.
        accentSwatch = new QFrame(row);
        accentSwatch->setObjectName(QStringLiteral("AccentSwatch"));
        accentSwatch->setFixedSize(22, 22);
        accentLabel = new QLabel(row);
        accentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rowLayout->addWidget(accentSwatch);
        rowLayout->addWidget(accentLabel);
        rowLayout->addStretch(1);
        addFormRow(form, tr("Accent Color"), row);

        auto* buttons = new ui::FlowRow(8, 8);
        auto* buttonHost = new QWidget;
        buttonHost->setObjectName(QStringLiteral("Row"));
        buttonHost->setLayout(buttons);
        // Pairs each label with the member function it runs, so a further theme action needs only
        // one more entry here.
        const std::pair<QString, void (SettingsDialog::*)()> actions[] = {
            {tr("Edit Theme..."), &SettingsDialog::openThemeEditor},
            {tr("Save As New..."), &SettingsDialog::saveThemeAsNew},
            {tr("Import..."), &SettingsDialog::importTheme},
            {tr("Export..."), &SettingsDialog::exportTheme},
            {tr("Reset to Default"), &SettingsDialog::resetToDefaultTheme},
        };
        for (const auto& [text, slot] : actions) {
            auto* button = new QPushButton(text);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, slot);
            buttons->addWidget(button);
            if (buttons->count() == 4)
                buttons->leadingCount = 4;
        }
        QLabel* hint = makeHint(tr("Edit Theme makes a theme of your own from a few choices, and saves it as you go. Theme "
                                   "files in %1 also appear in the list.")
                                    .arg(QDir::toNativeSeparators(themesFolder())));
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QVBoxLayout* column = makeColumn(14);
        column->addLayout(form);
        column->addWidget(buttonHost);
        column->addWidget(hint);
        layout->addWidget(makeGroup(tr("Theme"), column));
    }

    // Timeline wallpaper
    {
        auto* form = makeFormLayout();
        auto* source = new QComboBox;
        source->addItem(tr("From the theme"), QStringLiteral("theme"));
        source->addItem(tr("None"), QStringLiteral("none"));
        source->addItem(tr("My picture"), QStringLiteral("picture"));
        // findData returns -1 for an unknown stored value, which the lower bound turns into the
        // first row, "From the theme".
        source->setCurrentIndex(std::max(0, source->findData(store->value(settingskey::wallpaperSource, QStringLiteral("theme")).toString())));
        auto* pictureRow = new QWidget;
        pictureRow->setObjectName(QStringLiteral("Row"));
        auto* pictureLayout = new QHBoxLayout(pictureRow);
        pictureLayout->setContentsMargins(0, 0, 0, 0);
        pictureLayout->setSpacing(10);
        auto* choose = new QPushButton(tr("Choose Picture..."), pictureRow);
        QLabel* pictureLabel = makeHint(QString());
        pictureLayout->addWidget(choose);
        pictureLayout->addWidget(pictureLabel, 1);
        auto makeSlider = [](int value) {
            auto* slider = new QSlider(Qt::Horizontal);
            // The range has to be set before the value: a new slider ends at 99, so a stored 100
            // would be cut down to 99.
            slider->setRange(0, 100);
            slider->setValue(value);
            slider->setCursor(Qt::PointingHandCursor);
            return slider;
        };
        QSlider* strength = makeSlider(percentOf(store->value(settingskey::wallpaperStrength, 0.42), 0.42));
        QSlider* frost = makeSlider(percentOf(store->value(settingskey::wallpaperBlur, 0.6), 0.6));
        auto* fit = new QComboBox;
        fit->addItem(tr("Fill the timeline"), 0);
        fit->addItem(tr("Tile"), 1);
        bool fitOk = false;
        // Only a stored value that reads as the number 1 selects tiling; anything else means fill.
        fit->setCurrentIndex(store->value(settingskey::wallpaperFit, 0).toInt(&fitOk) == 1 && fitOk ? 1 : 0);
        for (QWidget* w : {static_cast<QWidget*>(source), static_cast<QWidget*>(fit)})
            w->setCursor(Qt::PointingHandCursor);
        source->setObjectName(QStringLiteral("WallpaperSource"));
        strength->setObjectName(QStringLiteral("WallpaperStrength"));
        frost->setObjectName(QStringLiteral("WallpaperFrost"));
        fit->setObjectName(QStringLiteral("WallpaperFit"));
        pictureLabel->setProperty("wallpaperPicture", true);
        addFormRow(form, tr("Wallpaper"), source);
        addFormRow(form, tr("Picture"), pictureRow);
        addFormRow(form, tr("Strength"), strength);
        addFormRow(form, tr("Frost"), frost);
        addFormRow(form, tr("Fit"), fit);

        const WallpaperControls controls {this, source, choose, pictureLabel, strength, frost, fit};
        // Sets the enabled states and the picture text once for the stored source, without saving
        // or signalling.
        controls.refresh();
        connect(source, &QComboBox::currentIndexChanged, this,
                [controls] { controls.store(settingskey::wallpaperSource, controls.source->currentData().toString()); });
        connect(choose, &QPushButton::clicked, this, [controls] { controls.choosePicture(); });
        // Divides by 100.0 to store a fraction: position 42 becomes 0.42. An integer division
        // would give 0 for every position below 100.
        connect(strength, &QSlider::valueChanged, this,
                [controls](int v) { controls.store(settingskey::wallpaperStrength, v / 100.0); });
        connect(frost, &QSlider::valueChanged, this, [controls](int v) { controls.store(settingskey::wallpaperBlur, v / 100.0); });
        connect(fit, &QComboBox::currentIndexChanged, this,
                [controls] { controls.store(settingskey::wallpaperFit, controls.fit->currentData().toInt()); });

        QVBoxLayout* column = makeColumn(10);
        column->addLayout(form);
        column->addWidget(makeHint(tr("A picture behind the arrangement. It stays still while you scroll, is frosted and faded "
                                      "toward the lane colour so clips stay easy to read, and a theme can bring its own.")));
        layout->addWidget(makeGroup(tr("Timeline wallpaper"), column));
    }

    // Header badges
    {
        auto* boxes = new QHBoxLayout;
        boxes->setContentsMargins(0, 0, 0, 0);
        boxes->setSpacing(28);
        const std::pair<QString, QString> badges[] = {{tr("Processor use"), settingskey::statusBadgeCpu},
                                                      {tr("Memory use"), settingskey::statusBadgeRam},
                                                      {tr("Frame rate"), settingskey::statusBadgeFps},
                                                      {tr("Version"), settingskey::statusBadgeVersion}};
        for (const auto& [text, key] : badges) {
            // A badge whose key was never stored counts as shown.
            ui::WrapCheckBox* box = makeCheck(text, store->value(key, true).toBool());
            // The key is captured by copy under its own name because, before C++20, a lambda
            // cannot capture a structured binding directly, and because the loop variable is gone
            // by the time the box is toggled.
            connect(box, &QCheckBox::toggled, this, [this, key = key](bool on) {
                app::openSettings()->setValue(key, on);
                emit statusBadgesChanged();
            });
            boxes->addWidget(box);
        }
        boxes->addStretch(1);
        QVBoxLayout* column = makeColumn(10);
        column->addLayout(boxes);
        column->addWidget(makeHint(tr("The readouts at the right of the header. Hiding one only hides it; Morvellan keeps measuring.")));
        layout->addWidget(makeGroup(tr("Header badges"), column));
    }

    // Interface
    {
        QVBoxLayout* column = makeColumn(10);
        const UiPreferences& prefs = uiprefs::current();
        // The starting states come from the preferences held in memory, the same object
        // interfacePreferenceToggled changes.
        const std::tuple<QString, QString, bool> switches[] = {
            {tr("Show tooltips"), settingskey::showTooltips, prefs.showTooltips},
            {tr("Show button names on hover"), settingskey::hoverNames, prefs.hoverNames},
            {tr("Animate panels and transitions"), settingskey::animatePanels, prefs.animatePanels}};
        for (const auto& [text, key, on] : switches) {
            ui::WrapCheckBox* box = makeCheck(text, on);
            connect(box, &QCheckBox::toggled, this, [key = key](bool checked) { interfacePreferenceToggled(key, checked); });
            column->addWidget(box);
        }
        column->addWidget(makeHint(tr("Button names are the label that glides between the toolbar and track buttons; it has its "
                                      "own switch, apart from tooltips. Animations covers slides, fades and hover transitions. "
                                      "The playhead, meters and scrolling keep moving either way.")));
        layout->addWidget(makeGroup(tr("Interface"), column));
    }

    // Takes up the spare height, so the groups stay at the top of a tall window instead of
    // spreading out.
    layout->addStretch(1);
    return page;
}

// ---------------------------------------------------------------- interface switches

void SettingsDialog::interfacePreferenceToggled(const QString& key, bool on)
{
    UiPreferences& prefs = uiprefs::current();
    bool* field = key == settingskey::showTooltips   ? &prefs.showTooltips
                  : key == settingskey::animatePanels ? &prefs.animatePanels
                  : key == settingskey::hoverNames    ? &prefs.hoverNames
                                                      : nullptr;
    if (!field || *field == on)
        return;
    *field = on;
    app::openSettings()->setValue(key, on);
    // A tooltip may be on screen at the moment tooltips are switched off, so it is closed right
    // away.
    if (field == &prefs.showTooltips && !on)
        QToolTip::hideText();
    if (field == &prefs.animatePanels)
        applyPanelAnimation();
}

// Brings widgets that already exist into line with the animation preference, after first telling
// the plug-in host. Only marked widgets and animations are changed; the rest keep their own
// timing.
void applyPanelAnimation()
{
    const bool animate = uiprefs::current().animatePanels;
    mvphost::setAnimateInterface(animate);
    for (QWidget* widget : QApplication::allWidgets()) {
        // Trees opt in through a property, so one that was deliberately left without animation
        // does not gain it here.
        if (widget->property("morvellanAnimatedTree").toBool())
            if (auto* tree = qobject_cast<QTreeView*>(widget))
                tree->setAnimated(animate);
        // allWidgets already includes nested widgets, so looking at direct children only means
        // each animation is handled once, through its own parent.
        for (QVariantAnimation* animation : widget->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly)) {
            const QVariant natural = animation->property("morvellanNaturalMs");
            // The property keeps the intended duration, so switching off loses nothing: an
            // animation marked 180 goes to 0 ms, which makes it jump to its end, and returns to
            // 180 when the switch is turned on. Animations without the mark are left alone.
            if (natural.isValid())
                animation->setDuration(animate ? natural.toInt() : 0);
        }
    }
}
