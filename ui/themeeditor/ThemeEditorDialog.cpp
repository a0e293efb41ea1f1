/*
 * Runs the theme editor window: controls edit a small set of seeds, a palette is computed from the
 * seeds plus the colours set by hand, and the result goes live at once and is saved shortly after.
 * A control writes into seeds and calls seedEdited(), which leads to paletteChanged(); that
 * rebuilds editedPalette, copies it to the shared currentPalette(), asks setup.apply to repaint,
 * refreshes the controls and starts the save timer. Pointing at a colour row puts a highlight into
 * currentPalette() alone, so editedPalette stays the true value to go back to and to save.
 * loadSeeds() needs startPalette to be set first.
 */
#include "ui/themeeditor/ThemeEditorDialog.h"

#include "ui/themeeditor/ThemeDerive.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The first preset is worked out from the reference palette itself, so it follows the reference if
// that changes; the other five are fixed numbers. Their order matters to runSelfCheck(), which
// clicks the third chip and expects its tint of 268.
QList<ThemeEditorPreset> themeEditorPresets(const ThemePalette& reference)
{
    // With the reference as both base and target, this asks for the seeds that leave the reference
    // looking as it does.
    themederive::Seeds first = themederive::inferSeeds(reference, reference);
    first.tracks = 0;
    const auto make = [](bool light, double tint, double ts, double hue, double as, double al) {
        themederive::Seeds s;
        s.light = light;
        s.tint = tint;
        s.tintStrength = ts;
        s.brightness = 0;
        s.contrast = 1.0;
        s.accentHue = hue;
        s.accentStrength = as;
        s.accentLight = al;
        s.tracks = 0;
        return s;
    };
    return {
        {QStringLiteral("Dizidar Ezaz 2"), first},
        {QStringLiteral("Walnut"), make(false, 62, 0.017, 72, 0.95, 0.05)},
        {QStringLiteral("Midnight"), make(false, 268, 0.03, 285, 0.85, 0.04)},
        {QStringLiteral("Moss"), make(false, 150, 0.015, 128, 0.9, 0)},
        {QStringLiteral("Paper"), make(true, 85, 0.014, 30, 1.15, 0)},
        {QStringLiteral("Mist"), make(true, 235, 0.016, 205, 1.0, 0)},
    };
}

// The style is tied to the object name, so it does not spread to child widgets. The line is
// horizontal with a fixed height of 1; a caller that wants a vertical one must set a width and
// release the height, as buildFrame() does.
QWidget* makeThemeEditorDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("ThemeEditorDivider"));
    applyThemeTemplate(line, QStringLiteral("QWidget#ThemeEditorDivider { background: ${borderSubtle}; }"));
    return line;
}

// Gives 25 stops, 15 degrees apart; the first (0) and the last (360) are the same hue, so the
// strip closes on itself. Lightness switches with seeds.light, to show the tint near the tone of
// the chosen background.
QList<QColor> tintHueGradient(const themederive::Seeds& seeds)
{
    QList<QColor> stops;
    for (int i = 0; i <= 24; ++i)
        stops << themederive::fromOklch(seeds.light ? 0.86 : 0.38, 0.06, i * 360.0 / 24, 255);
    return stops;
}

namespace themeeditor {

// ---------------------------------------------------------------- editor

namespace {

// Alpha is dropped, so two colours that differ only in opacity give the same text. Comparisons
// that must notice opacity compare the QColor values instead.
QString hexName(const QColor& c)
{
    return c.name(QColor::HexRgb).toUpper();
}

// Keeps the event loop turning for at least ms milliseconds, so that timers, layouts and repaints
// happen while the caller waits. Any slot may run in here, so members can have changed by the time
// it returns.
void settleFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Events are sent, not posted, so the widget's handlers have finished when this returns. The
// release carries NoButton as its button state because Qt reports the state after the event.
void clickAt(QWidget* w, QPoint at)
{
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Presses at s, moves in eight equal steps and releases at e. The last step has i / 8.0 equal to
// 1, so the final move lands exactly on e; from x 80 to 0 the moves arrive at 70, 60 and so on
// down to 0. Moves name no button of their own but report the left one as held.
void dragAcross(QWidget* w, QPoint s, QPoint e)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(s), w->mapToGlobal(QPointF(s)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    for (int i = 1; i <= 8; ++i) {
        const QPointF at = QPointF(s) + QPointF(e - s) * (i / 8.0);
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(e), w->mapToGlobal(QPointF(e)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

// The order here matters: startPalette feeds loadSeeds(), themeName fills the name field built by
// buildFrame(), and editedPalette must be set before refreshColourList(), which checks its
// readability and hands the controls their first values.
ThemeEditorDialog::ThemeEditorDialog(QWidget* parent, ThemeEditorSetup s)
    : QDialog(parent)
    , setup(std::move(s))
{
    referencePalette = setup.reference;
    startPalette = currentPalette();
    for (QTimer* t : {&saveTimer, &repaintTimer, &hoverTimer, &highlightTimer})
        t->setSingleShot(true);
    setWindowTitle(QStringLiteral("Edit Theme"));
    setModal(false);
    themeName = setup.name.isEmpty() ? theme::currentThemeName() : setup.name;
    loadSeeds();
    buildFrame();
    editedPalette = startPalette;
    refreshColourList();
    setFixedWidth(470);
    resize(470, 760);
}

ThemeEditorDialog::~ThemeEditorDialog() = default;

// Builds the colour list to the left of the main page and leaves it hidden. The explicit hide()
// matters, since showList() and toggleColourList() go by isHidden(), which tells the list's own
// state even while the dialog is not on screen.
void ThemeEditorDialog::buildFrame()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    listPanel = buildList();
    listDivider = makeThemeEditorDivider(this);
    // The divider comes with its height fixed at 1. To turn it into a vertical line the width is
    // fixed and both height limits are opened again, the upper one to Qt's largest widget size.
    listDivider->setFixedWidth(1);
    listDivider->setMinimumHeight(10);
    listDivider->setMaximumHeight(16777215);
    listDivider->hide();
    listPanel->hide();
    QWidget* mainPage = buildMain();
    body->addWidget(listPanel);
    body->addWidget(listDivider);
    body->addWidget(mainPage, 1);
    outer->addLayout(body, 1);
    outer->addWidget(makeThemeEditorDivider(this));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(8);
    auto* undo = new QPushButton(QStringLiteral("Undo All"));
    undo->setToolTip(QStringLiteral("Put the theme back as it was when this window opened"));
    auto* share = new QPushButton(QStringLiteral("Share..."));
    share->setToolTip(QStringLiteral("Save this theme as a .mvpkg file anyone can install"));
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    for (QPushButton* b : {undo, share, done})
        b->setCursor(Qt::PointingHandCursor);
    bar->addWidget(undo);
    bar->addWidget(share);
    bar->addStretch(1);
    bar->addWidget(done);
    outer->addLayout(bar);
    connect(undo, &QPushButton::clicked, this, &ThemeEditorDialog::undoAll);
    connect(share, &QPushButton::clicked, this, &ThemeEditorDialog::shareNow);
    // accept() ends in the virtual done(), so this button also passes through finishSession() and
    // pending edits are written.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(&saveTimer, &QTimer::timeout, this, &ThemeEditorDialog::save);
    connect(&repaintTimer, &QTimer::timeout, this, &ThemeEditorDialog::onApplyThrottle);
    connect(&hoverTimer, &QTimer::timeout, this, &ThemeEditorDialog::onLightDelay);
    connect(&highlightTimer, &QTimer::timeout, this, &ThemeEditorDialog::onFlagClearing);
}

QLabel* ThemeEditorDialog::sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13px;"));
    return label;
}

QLabel* ThemeEditorDialog::hintLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("PageHint"));
    label->setWordWrap(true);
    return label;
}

// Takes a slider that already has a parent and moves it into the new row. The label's 96 pixels
// and the spacing of 8 put the slider at x 104, which is the left margin buildMain() gives the
// hint under the accent sliders.
QWidget* ThemeEditorDialog::sliderRow(const QString& name, GradientSlider* slider, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("Row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* label = new QLabel(name, row);
    label->setFixedWidth(96);
    line->addWidget(label);
    slider->setParent(row);
    line->addWidget(slider, 1);
    return row;
}

namespace {

// A negative spacing leaves the style's own default in place; zero is a real value and is applied.
QHBoxLayout* rowLayout(QWidget* row, int spacing)
{
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        line->setSpacing(spacing);
    return line;
}

QWidget* namedRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("Row"));
    return row;
}

} // namespace

// Creates the controls and connects them, but gives the sliders no values: refreshColourList()
// sets those from seeds once the window is built. Handlers read seeds when they are called, so
// they stay right after seeds is replaced as a whole.
QWidget* ThemeEditorDialog::buildMain()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("Row"));
    page->setFixedWidth(470);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 14, 16, 8);
    column->setSpacing(10);

    auto* nameRow = namedRow(page);
    auto* nameLine = rowLayout(nameRow, 10);
    nameField = new QLineEdit(themeName, nameRow);
    nameField->setToolTip(QStringLiteral("What this theme is called in the theme lists"));
    // editingFinished comes on Enter and also when the field loses focus, so rename() is often
    // called with the name unchanged and has to put up with that.
    connect(nameField, &QLineEdit::editingFinished, this, [this] { rename(nameField->text()); });
    nameLine->addWidget(nameField, 1);
    statusLabel = new QLabel(nameRow);
    statusLabel->setObjectName(QStringLiteral("PageHint"));
    nameLine->addWidget(statusLabel);
    column->addWidget(nameRow);
    setStatus(setup.inPlace ? QStringLiteral("Saves as you go") : QStringLiteral("Your first change makes your own copy"),
              false);

    column->addWidget(hintLabel(QStringLiteral("Start from"), page));
    auto* chipRow = namedRow(page);
    auto* chipLine = rowLayout(chipRow, 6);
    // presetList and presetChips run in parallel: refreshColourList() pairs chip i with preset i
    // to decide which one is selected.
    presetList = themeEditorPresets(referencePalette);
    for (const ThemeEditorPreset& preset : presetList) {
        auto* chip = new PresetChip(preset.name, themederive::derivePalette(referencePalette, preset.seeds, {}), chipRow);
        // A copy is captured because preset is a loop reference. The click replaces the seeds but
        // carries the present tracks value over; colours changed by hand also survive, since
        // paletteFromSeeds() lays them on last.
        const themederive::Seeds presetSeeds = preset.seeds;
        chip->onClick = [this, presetSeeds] {
            const int tracks = seeds.tracks;
            seeds = presetSeeds;
            seeds.tracks = tracks;
            seedEdited(2);
        };
        chipLine->addWidget(chip);
        presetChips << chip;
    }
    chipLine->addStretch(1);
    column->addWidget(chipRow);
    column->addWidget(makeThemeEditorDivider(page));

    auto* backgroundRow = namedRow(page);
    auto* backgroundLine = rowLayout(backgroundRow, -1);
    backgroundLine->addWidget(sectionTitle(QStringLiteral("Background"), backgroundRow));
    backgroundLine->addStretch(1);
    background = new Segmented({QStringLiteral("Dark"), QStringLiteral("Light")}, backgroundRow);
    background->onChange = [this](int index) {
        seeds.light = index == 1;
        seedEdited(2);
    };
    backgroundLine->addWidget(background);
    column->addWidget(backgroundRow);

    // The slider starts as a child of the page and is moved into its row by sliderRow(). The
    // pointer handed back is stored in a member so that refreshColourList() can set its value.
    const auto slider = [this, page, column](const QString& name, const QString& tip) {
        auto* s = new GradientSlider(page);
        s->setToolTip(tip);
        column->addWidget(sliderRow(name, s, page));
        return s;
    };
    // Evaluated whenever the gradient is asked for, so the strip changes tone as soon as the
    // background is switched between dark and light.
    const auto lightL = [this] { return seeds.light ? 0.86 : 0.38; };
    tintSlider = slider(QStringLiteral("Tint"), QStringLiteral("The colour the greys lean towards"));
    tintSlider->gradientSource = [this] { return tintHueGradient(seeds); };
    // A position of 0.25 becomes a hue of 90 degrees. While the drag goes on the change is applied
    // at level 0, which is throttled; the final value goes through at level 2, straight away. The
    // other sliders follow the same pattern.
    tintSlider->onValue = [this](double v, bool final) {
        seeds.tint = 360.0 * v;
        seedEdited(final ? 2 : 0);
    };
    tintStrengthSlider = slider(QStringLiteral("Tint strength"), QStringLiteral("From true grey to strongly tinted"));
    tintStrengthSlider->gradientSource = [this, lightL] {
        return QList<QColor> {themederive::fromOklch(lightL(), 0, seeds.tint, 255),
                              themederive::fromOklch(lightL(), 0.075, seeds.tint, 255)};
    };
    // Position 0.2 gives 0.012, the strength a fresh Seeds starts with. refreshColourList()
    // divides by the same 0.06 to place the handle.
    tintStrengthSlider->onValue = [this](double v, bool final) {
        seeds.tintStrength = 0.06 * v;
        seedEdited(final ? 2 : 0);
    };
    brightnessSlider = slider(QStringLiteral("Brightness"), QStringLiteral("How light every surface and text is, together"));
    brightnessSlider->gradientSource = [this] {
        return QList<QColor> {themederive::fromOklch(0.1, seeds.tintStrength, seeds.tint, 255),
                              themederive::fromOklch(seeds.light ? 0.98 : 0.52, seeds.tintStrength, seeds.tint, 255)};
    };
    // Maps 0 to 1 onto -0.12 to 0.22, so neutral brightness 0 lies at about 0.353 and not in the
    // middle. The inverse is in refreshColourList() and must be changed together with this.
    brightnessSlider->onValue = [this](double v, bool final) {
        seeds.brightness = 0.34 * v - 0.12;
        seedEdited(final ? 2 : 0);
    };
    contrastSlider = slider(QStringLiteral("Contrast"), QStringLiteral("How far apart the surfaces and the text are"));
    contrastSlider->plain = true;
    contrastSlider->onValue = [this](double v, bool final) { onContrastChanged(v, final); };
    column->addWidget(makeThemeEditorDivider(page));

    column->addWidget(sectionTitle(QStringLiteral("Accent"), page));
    accentHueSlider = slider(QStringLiteral("Colour"), QStringLiteral("The colour of selected things, the playhead and the main button"));
    accentHueSlider->gradientSource = [this] { return accentHueGradient(); };
    // Only the hue changes here. accentLight has no slider, so it keeps the value that came from a
    // preset, the stored block or the inferred seeds.
    accentHueSlider->onValue = [this](double v, bool final) {
        seeds.accentHue = 360.0 * v;
        seedEdited(final ? 2 : 0);
    };
    accentStrengthSlider = slider(QStringLiteral("Strength"), QStringLiteral("From soft to vivid"));
    accentStrengthSlider->gradientSource = [this] { return accentStrengthGradient(); };
    accentStrengthSlider->onValue = [this](double v, bool final) { onAccentStrengthChanged(v, final); };
    // The left margin of 104 lines the text up with the sliders above: 96 for the label and 8 for
    // the spacing.
    QLabel* keep = hintLabel(QStringLiteral("Mute, Solo, Record and the meters keep their usual colours."), page);
    keep->setContentsMargins(104, 0, 0, 0);
    column->addWidget(keep);
    column->addWidget(makeThemeEditorDivider(page));

    column->addWidget(sectionTitle(QStringLiteral("Readability"), page));
    readLine = new ReadLine(page);
    readLine->setObjectName(QStringLiteral("Row"));
    readLine->setFixedHeight(34);
    readLine->setMouseTracking(true);
    readLine->onClick = [this] { showReadabilityProblem(); };
    column->addWidget(readLine);
    column->addWidget(makeThemeEditorDivider(page));

    listToggle = new ToggleRow(page);
    listToggle->setObjectName(QStringLiteral("Row"));
    listToggle->setFixedHeight(46);
    listToggle->setCursor(Qt::PointingHandCursor);
    listToggle->onClick = [this] { toggleColourList(); };
    column->addWidget(listToggle);
    column->addStretch(1);
    return page;
}

// Builds one row per palette role, sorted into groups. Roles are first gathered in buckets, so
// that headings come out in group order whatever the order of the table. rows and rowGroups run in
// parallel, as do headers and headerGroups; filterColours() depends on that.
QWidget* ThemeEditorDialog::buildList()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Row"));
    panel->setFixedWidth(470);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 14, 8, 8);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 8, 0);
    header->addWidget(sectionTitle(QStringLiteral("Single colours"), panel));
    header->addStretch(1);
    changeCount = new QLabel(panel);
    changeCount->setObjectName(QStringLiteral("PageHint"));
    header->addWidget(changeCount);
    column->addLayout(header);

    listSearch = new QLineEdit(panel);
    listSearch->setPlaceholderText(QStringLiteral("Search colours (try: text, meter, clip)"));
    listSearch->setClearButtonEnabled(true);
    connect(listSearch, &QLineEdit::textChanged, this, &ThemeEditorDialog::filterColours);
    column->addWidget(listSearch);

    listScroll = new QScrollArea(panel);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("Row"));
    auto* rowsLayout = new QVBoxLayout(holder);
    rowsLayout->setContentsMargins(0, 0, 6, 0);
    rowsLayout->setSpacing(0);

    struct Item
    {
        const PaletteRoleEntry* role;
        QString label, description;
    };
    std::array<QList<Item>, kColourGroupCount> buckets;
    // Indexed by the role's enum value, which therefore has to stay below kPaletteRoleCount. It
    // records which roles the descriptive table has covered.
    QList<bool> named(kPaletteRoleCount, false);
    for (const ColourRoleRow& row : colourRoleTable()) {
        const PaletteRoleEntry* role = roleByKey(QLatin1String(row.key));
        // An entry whose key matches no role, or whose group is out of range, is passed over. In
        // the second case the role is not marked as named, so the next loop still gives it a row.
        if (!role || row.group < 0 || row.group >= kColourGroupCount)
            continue;
        named[int(role->role)] = true;
        buckets[row.group] << Item {role, QString::fromUtf8(row.label), QString::fromUtf8(row.description)};
    }
    // A role that the descriptive table does not cover lands in the last group, with a label made
    // from its key and no description. A newly added role can thus be edited before anyone has
    // written words for it.
    for (const PaletteRoleEntry& role : paletteRoleTable())
        if (!named[int(role.role)])
            buckets[kColourGroupCount - 1] << Item {&role, wordsFromKey(role.name), QString()};

    for (int group = 0; group < kColourGroupCount; ++group) {
        // Empty groups get no heading, so a position in headers is not a group number;
        // headerGroups holds the translation.
        if (buckets[group].isEmpty())
            continue;
        auto* title = new QLabel(QString::fromUtf8(colourGroupNames()[group]), holder);
        title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 12px; padding: 12px 6px 4px 6px;"));
        rowsLayout->addWidget(title);
        headers << title;
        headerGroups << group;
        for (const Item& item : buckets[group]) {
            auto* row = new ColourRow(holder);
            row->setObjectName(QStringLiteral("Row"));
            row->setFixedHeight(32);
            row->setMouseTracking(true);
            row->setCursor(Qt::PointingHandCursor);
            row->key = item.role->name;
            row->slot = int(item.role->role);
            row->label = item.label;
            row->description = item.description;
            row->setToolTip(row->restingToolTip());
            // The handlers keep a pointer into the role table, not a copy, so that table has to
            // outlive the rows. The key is captured as its own QString.
            const PaletteRoleEntry* role = item.role;
            const QString key = QString::fromLatin1(role->name);
            row->colour = [this, role] { return editedPalette[role->role]; };
            row->onClick = [this, role] { pickColour(*role); };
            // Once the key is gone from handChanged, paletteFromSeeds() finds the colour
            // elsewhere: from the seeds, or from the opening palette if nothing has been touched.
            // The light is ended without an apply because paletteChanged(2) does one itself.
            row->onReset = [this, key] {
                endLight(false);
                handChanged.remove(key);
                changed = true;
                paletteChanged(2);
            };
            // The highlight waits 220 ms, so sweeping the pointer across the list does not
            // recolour the whole app for each row passed.
            row->onEnter = [this, key] {
                pendingLitKey = key;
                hoverTimer.start(220);
            };
            // Leaving before the delay is over just cancels the wait. If this row is already lit,
            // the true colour is put back and applied.
            row->onLeave = [this, key] {
                if (pendingLitKey == key)
                    pendingLitKey.clear();
                hoverTimer.stop();
                if (litKey == key)
                    endLight(true);
            };
            rowsLayout->addWidget(row);
            rows << row;
            rowGroups << group;
        }
    }
    rowsLayout->addStretch(1);
    listScroll->setWidget(holder);
    column->addWidget(listScroll, 1);
    column->addWidget(hintLabel(QStringLiteral("Point at a colour to light it up in the app. A colour you change stays put "
                                               "when you move the sliders; its arrow puts it back."),
                                panel));
    return panel;
}

// The text is looked for, ignoring case, in the label, the description, the key and the group's
// name; a hit on the group's name therefore shows that whole group. Blank text shows every row. A
// heading stays visible as long as one row of its group does.
void ThemeEditorDialog::filterColours(const QString& text)
{
    const QString needle = text.trimmed();
    QList<bool> groupShown(kColourGroupCount, false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ColourRow* row = rows[i];
        const int group = rowGroups[i];
        const bool match = needle.isEmpty() || row->label.contains(needle, Qt::CaseInsensitive)
            || row->description.contains(needle, Qt::CaseInsensitive)
            || QString::fromLatin1(row->key).contains(needle, Qt::CaseInsensitive)
            || QString::fromUtf8(colourGroupNames()[group]).contains(needle, Qt::CaseInsensitive);
        row->setVisible(match);
        if (match)
            groupShown[group] = true;
    }
    for (qsizetype i = 0; i < headers.size(); ++i)
        headers[i]->setVisible(groupShown[headerGroups[i]]);
}

// Opens or closes the list while trying to keep the main page still on the screen. The open width
// of 941 is 470 for the list, 1 for the divider and 470 for the page, so the window moves left by
// 471 as it grows. Asking for the state it already has does nothing.
void ThemeEditorDialog::showList(bool show)
{
    if (!listPanel->isHidden() == show)
        return;
    endLight(true);
    listPanel->setVisible(show);
    listDivider->setVisible(show);
    const QPoint at = pos();
    if (show) {
        const QScreen* s = screen();
        // With the screen's left edge at 0, a window at x 600 moves to 129. One at x 300 would end
        // up at -171, so it stays where it is and grows to the right instead.
        const bool pastEdge = s && at.x() - 471 < s->availableGeometry().left();
        setFixedWidth(941);
        if (!pastEdge)
            move(at.x() - 471, at.y());
        else
            move(at);
    } else {
        setFixedWidth(470);
        move(at.x() + 471, at.y());
    }
    refreshColourList();
}

void ThemeEditorDialog::toggleColourList()
{
    showList(listPanel->isHidden());
}

// Does nothing until buildMain() has made the label. The dot takes its colour from the palette in
// force at the time of the call and is not recoloured by later edits.
void ThemeEditorDialog::setStatus(const QString& text, bool withDot)
{
    if (!statusLabel)
        return;
    if (withDot)
        statusLabel->setText(QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2")
                                 .arg(currentPalette()[PaletteRole::ledActive].name(QColor::HexRgb), text.toHtmlEscaped()));
    else
        statusLabel->setText(text.toHtmlEscaped());
}

// The common path for changes to the seeds. Clearing untouched is what makes paletteFromSeeds()
// derive the palette instead of returning the opening one; it stays cleared until loadSeeds() runs
// again. Changes to single colours do not come through here, so they leave untouched alone.
void ThemeEditorDialog::seedEdited(int level)
{
    untouched = false;
    changed = true;
    paletteChanged(level);
}

// Maps 0 to 1 onto 0.7 to 1.3, so the middle position, 0.5, is the neutral contrast of 1.0.
void ThemeEditorDialog::onContrastChanged(double value, bool final)
{
    seeds.contrast = 0.6 * value + 0.7;
    seedEdited(final ? 2 : 0);
}

// Maps 0 to 1 onto 0.3 to 1.6; the ordinary strength of 1.0 lies at about 0.538.
// refreshColourList() holds the inverse.
void ThemeEditorDialog::onAccentStrengthChanged(double value, bool final)
{
    seeds.accentStrength = 1.3 * value + 0.3;
    seedEdited(final ? 2 : 0);
}

// The two ends differ in chroma alone, at the present accent hue, so the strip has to be asked for
// again whenever the hue changes.
QList<QColor> ThemeEditorDialog::accentStrengthGradient() const
{
    return {themederive::fromOklch(0.72, 0.02, seeds.accentHue, 255), themederive::fromOklch(0.72, 0.18, seeds.accentHue, 255)};
}

// Lightness and chroma are held constant over 25 stops of 15 degrees, so the strip shows the hue
// and does not react to the strength setting.
QList<QColor> ThemeEditorDialog::accentHueGradient() const
{
    QList<QColor> stops;
    for (int i = 0; i <= 24; ++i)
        stops << themederive::fromOklch(0.72, 0.15, 15.0 * i, 255);
    return stops;
}

// Works out the palette from the seeds and the hand changes, without altering any member. Seeds
// only come close to a given palette, so as long as no seed has been edited the opening palette is
// returned as it was; otherwise merely renaming a theme would shift its colours. Hand changes go
// on last and win in both cases.
ThemePalette ThemeEditorDialog::paletteFromSeeds() const
{
    ThemePalette out;
    if (untouched) {
        out = startPalette;
        // A colour changed by hand at opening and put back since follows the seeds.
        bool allKept = true;
        // True when no hand colour from the opening has been removed, and also when there were
        // none; the derivation is then skipped.
        for (auto it = handChangedAtOpen.cbegin(); it != handChangedAtOpen.cend(); ++it)
            allKept = allKept && handChanged.contains(it.key());
        if (!allKept) {
            const ThemePalette derived = themederive::derivePalette(referencePalette, seeds, startPalette.trackColors);
            // Just the colours that were put back are taken from the derivation; their opening
            // values were the hand-made ones, so startPalette cannot supply them.
            for (auto it = handChangedAtOpen.cbegin(); it != handChangedAtOpen.cend(); ++it)
                if (!handChanged.contains(it.key()))
                    if (const PaletteRoleEntry* e = roleByKey(it.key()))
                        out[e->role] = derived[e->role];
        }
    } else {
        out = themederive::derivePalette(referencePalette, seeds, startPalette.trackColors);
        // The derivation starts from the reference palette, so the wallpaper settings have to be
        // brought over from the theme that was opened.
        out.wallpaperImage = startPalette.wallpaperImage;
        out.wallpaperStrength = startPalette.wallpaperStrength;
        out.wallpaperBlur = startPalette.wallpaperBlur;
        out.wallpaperTile = startPalette.wallpaperTile;
    }
    // A key that matches no role is skipped.
    for (auto it = handChanged.cbegin(); it != handChanged.cend(); ++it)
        if (const PaletteRoleEntry* e = roleByKey(it.key()))
            out[e->role] = it.value();
    return out;
}

// Rebuilds the palette and makes it live. A nonzero level is applied at once. Level 0 is limited
// for dragging: the first change is applied and starts a 16 ms timer, and changes during that time
// only set repaintPending. Changes at 0, 5 and 10 ms thus give one apply at 0 and one at about 16,
// which sees the newest palette.
void ThemeEditorDialog::paletteChanged(int level)
{
    // Must come first: it clears litKey and resets the row, so that the new palette is not
    // mistaken for a highlighted one. No apply is needed, as one follows below.
    endLight(false);
    editedPalette = paletteFromSeeds();
    currentPalette() = editedPalette;
    theme::currentThemeName() = themeName;
    if (level != 0) {
        if (setup.apply)
            setup.apply(level);
    } else if (repaintTimer.isActive()) {
        repaintPending = true;
    } else {
        if (setup.apply)
            setup.apply(0);
        repaintTimer.start(16);
    }
    refreshColourList();
    if (changed) {
        setStatus(QStringLiteral("Saving..."), false);
        // Restarting the timer pushes the save back, so a run of edits is written once, 500 ms
        // after the last of them.
        saveTimer.start(500);
    }
}

// Applies what came in during the wait and starts another one. If nothing came in, the timer is
// left stopped and the next level 0 change is applied immediately.
void ThemeEditorDialog::onApplyThrottle()
{
    if (!repaintPending)
        return;
    repaintPending = false;
    if (setup.apply)
        setup.apply(0);
    repaintTimer.start(16);
}

// Runs the colour picker and shows each colour live by writing it into handChanged as if it had
// been chosen. The state from before is remembered, so that cancelling can either put the earlier
// hand colour back or remove the key, which lets the colour follow the seeds or the opening
// palette again.
void ThemeEditorDialog::pickColour(const PaletteRoleEntry& role)
{
    endLight(true);
    const QString key = QString::fromLatin1(role.name);
    const QColor start = editedPalette[role.role];
    const bool hadHand = handChanged.contains(key);
    const QColor earlier = handChanged.value(key);
    // Words made from the key serve as the title unless the descriptive table has a label for it.
    QString title = wordsFromKey(role.name);
    for (const ColourRoleRow& row : colourRoleTable())
        if (key == QLatin1String(row.key))
            title = QString::fromUtf8(row.label);
    QColorDialog picker(start, this);
    picker.setWindowTitle(title);
    picker.setOption(QColorDialog::DontUseNativeDialog);
    // Opacity can be edited only if the colour is already translucent; an opaque role is not
    // offered the control.
    picker.setOption(QColorDialog::ShowAlphaChannel, start.alpha() < 255);
    // Previews use level 0, so moving quickly through the picker is throttled like a slider drag.
    // exec() below runs its own event loop, which is why the timers keep working meanwhile.
    connect(&picker, &QColorDialog::currentColorChanged, this, [this, key](const QColor& c) {
        if (!c.isValid())
            return;
        handChanged.insert(key, c);
        changed = true;
        paletteChanged(0);
    });
    const bool accepted = picker.exec() == QDialog::Accepted;
    // Valid only after the picker was accepted, hence both checks before the colour is used.
    const QColor chosen = picker.selectedColor();
    if (accepted && chosen.isValid()) {
        handChanged.insert(key, chosen);
        changed = true;
    } else if (hadHand) {
        handChanged.insert(key, earlier);
    } else {
        handChanged.remove(key);
    }
    // Runs after a cancel as well, since the previews have already changed the live palette.
    paletteChanged(2);
}

// The key is checked because leaving the row clears it.
void ThemeEditorDialog::onLightDelay()
{
    if (!pendingLitKey.isEmpty())
        lightColour(pendingLitKey);
}

// Shows where a colour is used by swapping it for a glaring one in the live palette. editedPalette
// is left alone, so endLight() can restore from it. An unknown key changes nothing, not even a
// highlight already showing.
void ThemeEditorDialog::lightColour(const QString& key)
{
    const PaletteRoleEntry* role = roleByKey(key);
    if (!role)
        return;
    // Ends an earlier highlight without applying; the apply below covers both changes in one
    // repaint.
    endLight(false);
    const QColor own = editedPalette[role->role];
    const Oklch o = themederive::toOklch(own);
    // Hue is a circle, so the shorter way round counts. For hue 10 the plain difference from 340
    // is 330, and 360 - 330 gives 30, which is within 45; hue 250 is 90 away and is not near.
    // Colours with chroma of 0.08 or less are close to grey and never count as near magenta.
    const double d = std::fabs(o.h - 340.0);
    const bool nearMagenta = o.c > 0.08 && std::min(d, 360.0 - d) <= 45.0;
    // Magenta is the usual highlight; a colour that is itself close to magenta gets cyan, or the
    // change would hardly be seen.
    QColor light = nearMagenta ? QColor(34, 227, 255) : QColor(255, 43, 214);
    // Opaque stays opaque. A translucent colour keeps its alpha but is raised to at least 160: 40
    // becomes 160, while 200 stays 200.
    light.setAlpha(own.alpha() == 255 ? 255 : std::max(own.alpha(), 160));
    ThemePalette lit = editedPalette;
    lit[role->role] = light;
    currentPalette() = lit;
    theme::currentThemeName() = themeName;
    litKey = key;
    if (setup.apply)
        setup.apply(1);
    const bool hand = handChanged.contains(key);
    for (ColourRow* row : rows)
        if (key == QLatin1String(row->key) && (!row->lit || row->changed != hand)) {
            row->lit = true;
            row->changed = hand;
            row->update();
        }
}

// Puts the true palette back and clears the mark on the row; with nothing lit it returns at once,
// so it can be called freely. Pass false when an apply follows anyway, as in paletteChanged(), to
// avoid repainting the app twice.
void ThemeEditorDialog::endLight(bool apply)
{
    if (litKey.isEmpty())
        return;
    // Copied before litKey is cleared, because the loop below still has to find the row.
    const QString key = litKey;
    litKey.clear();
    currentPalette() = editedPalette;
    theme::currentThemeName() = themeName;
    if (apply && setup.apply)
        setup.apply(1);
    const bool hand = handChanged.contains(key);
    for (ColourRow* row : rows)
        if (key == QLatin1String(row->key) && (row->lit || row->changed != hand)) {
            row->lit = false;
            row->changed = hand;
            row->update();
        }
}

namespace {

// tracks is left out on purpose: clicking a preset keeps the present tracks value, and the chip
// should still show as selected. Exact comparison of the doubles works because the click copies
// the preset's numbers unchanged.
bool sameLook(const themederive::Seeds& a, const themederive::Seeds& b)
{
    return a.light == b.light && a.tint == b.tint && a.tintStrength == b.tintStrength && a.brightness == b.brightness
        && a.contrast == b.contrast && a.accentHue == b.accentHue && a.accentStrength == b.accentStrength
        && a.accentLight == b.accentLight;
}

} // namespace

// Brings the controls in line with seeds, editedPalette and handChanged. It changes none of those
// three, so it can be called after any edit. The checks for null cover parts that have not been
// built.
void ThemeEditorDialog::refreshColourList()
{
    if (background) {
        const int index = seeds.light ? 1 : 0;
        if (background->current != index) {
            background->current = index;
            background->update();
        }
    }
    // One check stands for all six sliders, since buildMain() creates them together. The formulas
    // are the exact inverses of the slider handlers: brightness 0 gives 0.12 / 0.34, about 0.353,
    // and contrast 1.0 gives 0.5. If one side changes without the other, handles jump after a
    // drag.
    if (tintSlider) {
        tintSlider->setValue(seeds.tint / 360.0);
        tintStrengthSlider->setValue(seeds.tintStrength / 0.06);
        brightnessSlider->setValue((seeds.brightness + 0.12) / 0.34);
        contrastSlider->setValue((seeds.contrast - 0.7) / 0.6);
        accentHueSlider->setValue(seeds.accentHue / 360.0);
        accentStrengthSlider->setValue((seeds.accentStrength - 0.3) / 1.3);
        // Repainted even where the value is the same, because the gradients depend on other seeds:
        // the tint strength strip, for one, changes with the hue.
        for (GradientSlider* s : {tintSlider, tintStrengthSlider, brightnessSlider, contrastSlider, accentHueSlider,
                                  accentStrengthSlider})
            s->update();
    }
    for (qsizetype i = 0; i < presetChips.size() && i < presetList.size(); ++i) {
        const bool on = sameLook(seeds, presetList[i].seeds);
        if (presetChips[i]->selected != on) {
            presetChips[i]->selected = on;
            presetChips[i]->update();
        }
    }
    if (readLine) {
        // An empty text stands for no problem. The line is repainted only when its message
        // changes.
        const themecheck::ContrastPair* failing = themecheck::contrastWarnings(editedPalette);
        const QString text = failing ? failing->message : QString();
        if (readLine->text != text) {
            readLine->text = text;
            readLine->update();
        }
    }
    const int k = int(handChanged.size());
    if (listToggle) {
        listToggle->summary = k > 0 ? QStringLiteral("%1 follow the choices above. %2 changed by hand.")
                                          .arg(kPaletteRoleCount - k)
                                          .arg(k)
                                    : QStringLiteral("All %1 colours follow the choices above.").arg(kPaletteRoleCount);
        listToggle->open = listPanel && !listPanel->isHidden();
        listToggle->update();
    }
    if (changeCount)
        changeCount->setText(k > 0 ? QStringLiteral("%1 changed").arg(k) : QString());
    for (ColourRow* row : rows) {
        const QString key = QString::fromLatin1(row->key);
        row->changed = handChanged.contains(key);
        // An empty litKey means that nothing is lit, so it must not match a row.
        row->lit = key == litKey && !litKey.isEmpty();
        row->update();
    }
}

// Sets up the editing state from setup.editorBlock, or from the look of startPalette when the
// block holds no usable seeds; in that case no colour counts as changed by hand. startPalette has
// to be current before the call, since both ways read from it.
void ThemeEditorDialog::loadSeeds()
{
    handChangedAtOpen.clear();
    themederive::Seeds read;
    const QJsonValue stored = setup.editorBlock.value(QStringLiteral("seeds"));
    if (stored.isObject() && themederive::seedsFromJson(stored.toObject(), read)) {
        // The block stores just the names of the hand-changed colours; their values are read from
        // the opening palette. Names that match no role are dropped.
        for (const QJsonValue& v : setup.editorBlock.value(QStringLiteral("handChanged")).toArray())
            if (const PaletteRoleEntry* e = roleByKey(v.toString()))
                handChangedAtOpen.insert(QString::fromLatin1(e->name), startPalette[e->role]);
    } else {
        read = themederive::inferSeeds(referencePalette, startPalette);
    }
    seeds = read;
    seedsAtOpen = read;
    handChanged = handChangedAtOpen;
    untouched = true;
}

// Hands the theme to setup.save and shows the outcome. Without changes or without a save function
// it does nothing.
void ThemeEditorDialog::save()
{
    if (!changed || !setup.save)
        return;
    // While a row is lit, currentPalette() holds the highlight colour, so the save is put off by
    // another 500 ms. A caller that needs the save to happen now must end the light first, as
    // finishSession() does.
    if (!litKey.isEmpty()) {
        saveTimer.start(500);
        return;
    }
    QJsonArray hand;
    for (auto it = handChanged.cbegin(); it != handChanged.cend(); ++it)
        hand.append(it.key());
    const QJsonObject block {{QStringLiteral("seeds"), themederive::seedsToJson(seeds)},
                             {QStringLiteral("handChanged"), hand}};
    QString error;
    const bool ok = setup.save(themeName, editedPalette, block, &error);
    // After a failure changed stays true, so the next edit, a share or closing the window tries
    // again. The timer is not restarted here, so there is no retry by itself.
    changed = !ok;
    if (ok) {
        // From the first successful save on, the theme counts as the user's own copy.
        setup.inPlace = true;
        setStatus(QStringLiteral("Saved"), true);
    } else {
        setStatus(QStringLiteral("Not saved: %1").arg(error.isEmpty() ? QStringLiteral("unknown error") : error), false);
    }
}

// Writes what is pending, once per dialog. The flag is needed because Qt's closeEvent() goes on to
// reject() and done(), which would bring the same session here twice.
void ThemeEditorDialog::finishSession()
{
    if (sessionFinished)
        return;
    sessionFinished = true;
    // A name typed but not yet confirmed counts as an edit.
    if (nameField)
        rename(nameField->text());
    hoverTimer.stop();
    // Has to precede save(), which puts itself off while a row is lit, and there is no later
    // moment once the window closes.
    endLight(true);
    saveTimer.stop();
    if (changed)
        save();
}

// Accepting and rejecting both arrive here, so Escape keeps the edits just as the Done button
// does.
void ThemeEditorDialog::done(int result)
{
    finishSession();
    QDialog::done(result);
}

void ThemeEditorDialog::closeEvent(QCloseEvent* event)
{
    finishSession();
    QDialog::closeEvent(event);
}

// Stopping the timer and clearing changed come before the callback, so that no late save writes
// the discarded edits over the restored theme. The seeds and hand changes are not touched here;
// resetToCurrentLook() is what reloads them.
void ThemeEditorDialog::undoAll()
{
    endLight(false);
    saveTimer.stop();
    changed = false;
    if (setup.undoAll)
        setup.undoAll();
}

// Starts a new session in the same window from the palette now in force, so currentPalette() must
// already hold the wanted look, with no row lit. Only the name, editor block and inPlace are taken
// from next; the reference palette and the callbacks stay as they were.
void ThemeEditorDialog::resetToCurrentLook(const ThemeEditorSetup& next)
{
    saveTimer.stop();
    startPalette = currentPalette();
    setup.name = next.name;
    setup.editorBlock = next.editorBlock;
    setup.inPlace = next.inPlace;
    themeName = next.name.isEmpty() ? theme::currentThemeName() : next.name;
    loadSeeds();
    editedPalette = startPalette;
    changed = false;
    // setText() does not send editingFinished, so this does not come back through rename().
    if (nameField)
        nameField->setText(themeName);
    // Nothing of this session is saved any more: the status reads as on opening.
    setStatus(setup.inPlace ? QStringLiteral("Saves as you go") : QStringLiteral("Your first change makes your own copy"),
              false);
    refreshColourList();
}

// Pending edits are written right away instead of waiting for the timer, so that the save has been
// attempted before sharing starts.
void ThemeEditorDialog::shareNow()
{
    saveTimer.stop();
    if (changed)
        save();
    if (setup.share)
        setup.share(themeName);
}

void ThemeEditorDialog::onFlagClearing()
{
    for (ColourRow* r : rows)
        if (r->flagged) {
            r->flagged = false;
            r->update();
        }
}

// Opens the list and marks the row of the failing pair's text colour; the background colour of the
// pair is not marked. The mark goes away after 3 seconds through onFlagClearing(), and another
// click starts that time again.
void ThemeEditorDialog::showReadabilityProblem()
{
    const themecheck::ContrastPair* failing = themecheck::contrastWarnings(editedPalette);
    if (!failing)
        return;
    showList(true);
    // A search still in the field could be hiding the wanted row; clearing it runs
    // filterColours(), which shows the rows again.
    listSearch->clear();
    for (ColourRow* r : rows) {
        const bool on = QLatin1String(r->key) == QLatin1String(failing->textKey);
        if (on != r->flagged) {
            r->flagged = on;
            r->update();
        }
        // Scrolling waits for the next turn of the event loop, because a list that has just been
        // shown may not have its final layout yet.
        if (on)
            QTimer::singleShot(0, this, [this, r] { listScroll->ensureWidgetVisible(r, 0, 80); });
    }
    highlightTimer.start(3000);
}

// An empty or blank name is refused and the field goes back to the present one. The same name
// returns early, so calls on focus loss and on closing cause no save. untouched is not cleared, so
// a rename alone leaves the colours exactly as they were.
void ThemeEditorDialog::rename(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty()) {
        nameField->setText(themeName);
        return;
    }
    if (name == themeName)
        return;
    themeName = name;
    if (nameField && nameField->text() != name)
        nameField->setText(name);
    currentPalette() = editedPalette;
    theme::currentThemeName() = name;
    changed = true;
    setStatus(QStringLiteral("Saving..."), false);
    saveTimer.start(500);
}

// Drives the open window with made-up mouse events and notes the results in report. It works on
// the real session: edits are saved through setup.save and taken back at the end by setup.undoAll.
// The steps build on one another, so their order matters. File names are joined to folder directly
// and bring their own slash.
void ThemeEditorDialog::runSelfCheck(QJsonObject& report, const QString& folder,
                                     const std::function<void(const QString&)>& windowPicture,
                                     const std::function<QJsonObject()>& state)
{
    const auto grab = [this, &folder](const QString& name) { this->grab().save(folder + name); };
    const auto picture = [&](const QString& name) {
        if (windowPicture)
            windowPicture(folder + name);
    };
    // Reads the live palette and not editedPalette, so the report tells what the app is being
    // given, highlights included.
    const auto colour = [](PaletteRole r) { return hexName(currentPalette()[r]); };
    settleFor(100);
    grab(QStringLiteral("/editor_open.png"));
    report.insert(QStringLiteral("openingName"), themeName);
    report.insert(QStringLiteral("openingPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("openingAccent"), colour(PaletteRole::accent));
    // The third chip is Midnight, whose tint of 268 is what presetSelected looks for.
    if (presetChips.size() >= 3)
        clickAt(presetChips[2], QPoint(30, 20));
    settleFor(50);
    report.insert(QStringLiteral("afterPresetPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("presetSelected"), presetChips.size() >= 3 && seeds.tint == 268);
    {
        const int w = tintSlider->width();
        // The starting points follow from Midnight's seeds: 268 / 360 is about 0.74 and 285 / 360
        // about 0.79, close to where those handles should be.
        dragAcross(tintSlider, QPoint(w * 74 / 100, 11), QPoint(w * 8 / 100, 11));
        const int a = accentHueSlider->width();
        dragAcross(accentHueSlider, QPoint(a * 79 / 100, 11), QPoint(a * 96 / 100, 11));
    }
    settleFor(50);
    report.insert(QStringLiteral("afterDragTint"), seeds.tint);
    report.insert(QStringLiteral("afterDragAccentHue"), seeds.accentHue);
    report.insert(QStringLiteral("afterDragPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("afterDragAccent"), colour(PaletteRole::accent));
    report.insert(QStringLiteral("muteKept"), currentPalette()[PaletteRole::muteFill] == referencePalette[PaletteRole::muteFill]);
    grab(QStringLiteral("/editor_moved.png"));
    picture(QStringLiteral("/app_moved.png"));
    // Longer than the 500 ms save delay, so the automatic save has had its turn before the state
    // is read.
    settleFor(800);
    if (state)
        report.insert(QStringLiteral("saved"), state());
    report.insert(QStringLiteral("statusAfterSave"), statusLabel ? statusLabel->text() : QString());
    // Aims near the right end for Light; the later click at x 20 goes back to Dark, so the
    // remaining steps run on a dark theme.
    clickAt(background, QPoint(background->width() - 20, 14));
    settleFor(50);
    report.insert(QStringLiteral("lightWorkspace"), colour(PaletteRole::workspaceBg));
    grab(QStringLiteral("/editor_light.png"));
    picture(QStringLiteral("/app_light.png"));
    clickAt(background, QPoint(20, 14));
    settleFor(50);
    const int before = width();
    clickAt(listToggle, QPoint(40, 20));
    settleFor(80);
    report.insert(QStringLiteral("listOpened"), listPanel->isVisible());
    // If the list was closed before the click, the window grows by 471: from 470 to 941.
    report.insert(QStringLiteral("widthGrewBy"), width() - before);
    grab(QStringLiteral("/editor_list.png"));
    ColourRow* grid = nullptr;
    ColourRow* muted = nullptr;
    for (ColourRow* r : rows) {
        // Wrapped for comparison because key is a plain char pointer, and comparing pointers would
        // compare addresses instead of text.
        if (QLatin1String(r->key) == QLatin1String("gridBar"))
            grid = r;
        if (QLatin1String(r->key) == QLatin1String("textMuted"))
            muted = r;
    }
    if (grid) {
        listScroll->ensureWidgetVisible(grid, 50, 50);
        settleFor(30);
        const QColor was = currentPalette()[PaletteRole::gridBar];
        picture(QStringLiteral("/app_before_lit.png"));
        QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), grid->mapToGlobal(QPointF(20, 10)));
        QApplication::sendEvent(grid, &enter);
        // Must be longer than the 220 ms hover delay, or the highlight would not be showing yet.
        settleFor(370);
        const QColor lit = currentPalette()[PaletteRole::gridBar];
        report.insert(QStringLiteral("litColour"), hexName(lit));
        report.insert(QStringLiteral("litDiffers"), lit != was);
        grab(QStringLiteral("/editor_list_lit.png"));
        picture(QStringLiteral("/app_lit.png"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(grid, &leave);
        settleFor(50);
        report.insert(QStringLiteral("unlitBack"), currentPalette()[PaletteRole::gridBar] == was);
    }
    // Makes the muted text nearly the same as the panel behind it, to provoke a readability
    // warning. It goes in as a hand change, like a colour accepted in pickColour().
    handChanged.insert(QStringLiteral("textMuted"), editedPalette[PaletteRole::panelBg].lighter(118));
    changed = true;
    paletteChanged(2);
    settleFor(30);
    const auto problem = themecheck::contrastWarnings(editedPalette);
    report.insert(QStringLiteral("readabilityProblem"), problem ? problem->message : QString());
    // Closed first, so that showItOpenedList proves the click on the readability line opened it
    // again.
    showList(false);
    clickAt(readLine, QPoint(readLine->width() - 40, readLine->height() / 2));
    settleFor(80);
    report.insert(QStringLiteral("showItOpenedList"), listPanel->isVisible());
    grab(QStringLiteral("/editor_readability.png"));
    if (muted) {
        // Aims at the arrow near the row's right end, which should run onReset and drop the key
        // from handChanged.
        clickAt(muted, QPoint(muted->width() - 18, muted->height() / 2));
        settleFor(50);
        report.insert(QStringLiteral("handResetByArrow"), !handChanged.contains(QStringLiteral("textMuted")));
    }
    report.insert(QStringLiteral("readabilityAfterReset"), themecheck::contrastWarnings(editedPalette) == nullptr);
    // Writes what is pending and then follows the steps of undoAll(), so the undo is tried after a
    // save. With the timer stopped and changed cleared, nothing is written again during the wait
    // below.
    saveTimer.stop();
    if (changed)
        save();
    endLight(false);
    saveTimer.stop();
    changed = false;
    if (setup.undoAll)
        setup.undoAll();
    settleFor(100);
    report.insert(QStringLiteral("afterUndoPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("afterUndoAccent"), colour(PaletteRole::accent));
    // Compares just the panel and accent colours, as text without alpha; it is a spot check and
    // not a comparison of whole palettes.
    report.insert(QStringLiteral("undoRestored"),
                  report.value(QStringLiteral("openingPanel")) == report.value(QStringLiteral("afterUndoPanel"))
                      && report.value(QStringLiteral("openingAccent")) == report.value(QStringLiteral("afterUndoAccent")));
    if (state)
        report.insert(QStringLiteral("afterUndo"), state());
    grab(QStringLiteral("/editor_after_undo.png"));
}

} // namespace themeeditor
