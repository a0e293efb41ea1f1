// The step sequencer's widget side: construction, toolbar, style, density,
// scrolling and drops.
#include "ui/stepseq/StepSequencerPanel.h"

#include "ui/kit/GlyphButtons.h"
#include "ui/stepseq/LaneRow.h"
#include "ui/stepseq/SeqWidgets.h"
#include "ui/stepseq/StepCells.h"
#include "ui/stepseq/StepSeqKit.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The ${name} tokens are not valid style sheet syntax, so this text has to go through
// applyThemeTemplate before Qt sees it. The selectors match object names, so renaming a widget in
// buildToolbar silently drops its styling.
const QString& panelSheet()
{
    static const QString sheet = QStringLiteral(
        "#StepSeqPanel { background: ${workspaceBg}; }"
        "#StepSeqToolbar { background: ${panelBg}; border-bottom: 1px solid ${borderSubtle}; }"
        "QToolButton#ModeBtn, QPushButton#SeqKey { background: ${buttonBg}; color: ${textSecondary}; "
        "border: 1px solid ${buttonBorder}; border-radius: 7px; padding: 0px 12px 0px 9px; min-height: 28px; "
        "max-height: 28px; font-size: 12px; font-weight: 500; }"
        "QToolButton#ModeBtn:hover, QPushButton#SeqKey:hover { color: ${textActive}; background: ${buttonHover}; }"
        "QToolButton#ModeBtn:checked { color: ${textActive}; background: ${buttonActiveBg}; }"
        "QPushButton#SeqKey:pressed { background: ${buttonActiveBg}; }"
        "QToolButton#DockBtn { background: transparent; color: ${textMuted}; border: none; border-radius: 6px; "
        "font-size: 13px; }"
        "QToolButton#DockBtn:hover { color: ${textActive}; background: ${buttonHover}; }"
        "QComboBox#PatternCombo { background: ${workspaceBg}; color: ${textActive}; border: 1px solid "
        "${borderSubtle}; border-radius: 14px; padding: 0px 10px 0px 14px; min-height: 28px; max-height: 28px; "
        "font-size: 13px; }"
        "QComboBox#PatternCombo:hover { border-color: ${buttonBorder}; }"
        "QComboBox#PatternCombo::drop-down { border: none; width: 18px; }");
    return sheet;
}

// The constructor sets these rules on the panel, not on each row. Qt style sheets reach all
// descendants, so a lane row added later picks them up without a call of its own.
const QString& laneSheet()
{
    static const QString sheet = QStringLiteral(
        "QToolButton#MuteBtn, QToolButton#SoloBtn { background: ${panelBg}; color: ${textMuted}; border: 1px solid "
        "${buttonBorder}; border-radius: 10px; font-size: 10px; font-weight: 600; }"
        "QToolButton#MuteBtn:hover, QToolButton#SoloBtn:hover { color: ${textActive}; }"
        "QToolButton#MuteBtn:checked { background: ${muteBg}; color: ${muteInk}; border-color: ${muteFill}; }"
        "QToolButton#SoloBtn:checked { background: ${soloBg}; color: ${soloInk}; border-color: ${soloFill}; }"
        "QToolButton#ExpandBtn { background: transparent; color: ${textMuted}; border: none; font-size: 11px; }"
        "QToolButton#ExpandBtn:hover { color: ${accent}; }"
        "QScrollArea { border: none; background: ${workspaceBg}; }"
        "#StepSeqRows { background: ${workspaceBg}; }"
        "QScrollBar:vertical { background: ${workspaceBg}; width: 10px; margin: 0px; }"
        "QScrollBar::handle:vertical { background: ${scrollHandle}; border-radius: 5px; min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: ${headerStripe}; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }");
    return sheet;
}

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

StepSequencerPanel::StepSequencerPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StepSeqPanel"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the #StepSeqPanel rule would have no visible effect.
    setAttribute(Qt::WA_StyledBackground);
    // These minimums, and the margins, spacings and ruler height below, are the normal-density
    // values that setCompact(false) restores. Change both places together.
    setMinimumSize(560, 220);
    setAcceptDrops(true);
    applyThemeTemplate(this, panelSheet()
                                 + popupsKitSwitch(kit::comboList(),
                                                   QStringLiteral("QComboBox QAbstractItemView { background: "
                                                                  "${panelBgAlt}; color: ${textSecondary}; "
                                                                  "selection-background-color: ${selectionBg}; }"))
                                 + laneSheet());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar(layout);

    rulerRow = new QWidget(this);
    rulerRow->setFixedHeight(22);
    auto* rulerLayout = new QHBoxLayout(rulerRow);
    rulerLayout->setContentsMargins(8, 0, 8, 0);
    rulerLayout->setSpacing(8);
    rulerSpacer = new QWidget(rulerRow);
    // Pushes the ruler right, past the lane headers, so that its bars line up with the steps.
    // setCompact replaces this width with the headerWidth of the chosen density, here and on the
    // scroll row's spacer.
    rulerSpacer->setFixedWidth(232);
    ruler = new SeqBarRuler(rulerRow);
    rulerLayout->addWidget(rulerSpacer);
    rulerLayout->addWidget(ruler, 1);
    layout->addWidget(rulerRow);

    scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    // Sideways movement does not go through the scroll area. The panel keeps one scrollX and hands
    // it to the rows, the ruler and hBar, so the headers can stay in place.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scrollArea);
    content->setObjectName(QStringLiteral("StepSeqRows"));
    content->setAttribute(Qt::WA_StyledBackground);
    rowsLayout = new QVBoxLayout(content);
    rowsLayout->setContentsMargins(8, 8, 8, 8);
    rowsLayout->setSpacing(4);
    // The stretch soaks up spare height and keeps the rows packed at the top. Rows must be
    // inserted before it, not appended after it.
    rowsLayout->addStretch(1);
    scrollArea->setWidget(content);
    scrollArea->verticalScrollBar()->setSingleStep(16);
    // Wheel events over the lanes arrive at the viewport, so the filter has to sit there to see
    // them before the scroll area acts on them.
    scrollArea->viewport()->installEventFilter(this);
    scrollArea->viewport()->grabGesture(Qt::PinchGesture);
    layout->addWidget(scrollArea, 1);

    auto* scrollRow = new QWidget(this);
    scrollRow->setObjectName(QStringLiteral("StepSeqScrollRow"));
    scrollRow->setFixedHeight(18);
    auto* scrollLayout = new QHBoxLayout(scrollRow);
    // The 18 on the right is the 8 px margin of the rows plus the 10 px that laneSheet gives the
    // vertical scroll bar, so at normal density hBar ends where the lanes do when that bar is
    // visible.
    scrollLayout->setContentsMargins(8, 2, 18, 2);
    scrollLayout->setSpacing(8);
    scrollRowSpacer = new QWidget(scrollRow);
    scrollRowSpacer->setFixedWidth(232);
    hBar = new SeqHScrollBar(scrollRow);
    scrollLayout->addWidget(scrollRowSpacer);
    scrollLayout->addWidget(hBar, 1);
    // Inserting at the ruler's own index puts the scroll row above the ruler, although it is built
    // last.
    layout->insertWidget(layout->indexOf(rulerRow), scrollRow);
    connect(hBar, &SeqHScrollBar::scrolled, this, [this](double x) {
        lastManualScroll = nowMs();
        setScrollX(x);
    });
    updateStepCounts();
}

StepSequencerPanel::~StepSequencerPanel()
{
    // Rows first: they point at the lanes.
    for (StepLaneRow* row : rows)
        delete row;
    rows.clear();
    // The panel owns both lane lists and deletes both, whichever source is on show. This has to
    // happen here, after the rows, since child widgets left to the QWidget destructor would
    // outlive the lanes.
    qDeleteAll(sampleLanes);
    qDeleteAll(soundLanes);
}

// Builds the bar from left to right and adds it to the given layout. The constructor calls it
// before the ruler, scroll area and hBar are created, so nothing run from here may rely on them.
void StepSequencerPanel::buildToolbar(QVBoxLayout* layout)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("StepSeqToolbar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(46);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(10);

    patternCombo = new QComboBox(bar);
    patternCombo->setObjectName(QStringLiteral("PatternCombo"));
    patternCombo->setMinimumWidth(150);
    patternCombo->setToolTip(QStringLiteral("Active pattern"));
    // This signal also fires when code changes the index, not just when the user picks an entry,
    // which is why fillPatternCombo blocks it while it rebuilds the list.
    connect(patternCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString id = patternCombo->itemData(index).toString();
        // The "(No patterns)" entry carries an empty id, and an index of -1 gives an empty string
        // too; neither is a pattern to select.
        if (!id.isEmpty())
            emit patternSelected(id);
    });
    row->addWidget(patternCombo);

    auto* modes = new QHBoxLayout;
    modes->setContentsMargins(0, 0, 0, 0);
    modes->setSpacing(6);
    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    static const std::array<std::pair<const char*, const char*>, 4> table { {
        { "Steps", "Click a step to turn it on or off; drag to paint" },
        { "Velocity", "Drag a step up or down to set how hard it plays" },
        { "Ratchet", "Click a step to repeat it 2, 3 or 4 times" },
        { "Chance", "Drag a step up or down to set how often it plays" },
    } };
    // The loop index serves as table position, button id and edit mode at once, so reordering the
    // table changes what each mode number means to the rows.
    for (int id = 0; id < 4; ++id) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QStringLiteral("ModeBtn"));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(8, 8));
        b->setText(QString::fromLatin1(table[std::size_t(id)].first));
        b->setToolTip(QString::fromLatin1(table[std::size_t(id)].second));
        b->setChecked(id == mode);
        modeGroup->addButton(b, id);
        modes->addWidget(b);
    }
    // idClicked comes from user clicks and not from setChecked, so setEditMode can check a button
    // in code without calling itself again.
    connect(modeGroup, &QButtonGroup::idClicked, this, &StepSequencerPanel::setEditMode);
    row->addLayout(modes);

    row->addSpacing(4);
    auto* random = new QPushButton(QStringLiteral("Random"), bar);
    random->setObjectName(QStringLiteral("SeqKey"));
    random->setCursor(Qt::PointingHandCursor);
    random->setToolTip(QStringLiteral("Generate a beat across every lane.\nEach lane is placed according to what its "
                                      "sample is - kick, snare, hat - so the result is a pattern rather than noise."));
    connect(random, &QPushButton::clicked, this, [this] { randomizeAllLanes(0.5f); });
    row->addWidget(random);
    row->addStretch(1);

    sourceSwitch = new QWidget(bar);
    sourceSwitch->setObjectName(QStringLiteral("SourceSwitch"));
    sourceSwitch->setAttribute(Qt::WA_StyledBackground);
    sourceSwitch->setFixedHeight(32);
    applyThemeTemplate(sourceSwitch, QStringLiteral("#SourceSwitch { background: ${workspaceBg}; border: 1px solid "
                                                    "${borderSubtle}; border-radius: 16px; }"));
    auto* sw = new QHBoxLayout(sourceSwitch);
    sw->setContentsMargins(3, 3, 3, 3);
    sw->setSpacing(2);
    soundsSegment = new SourceSegment(sourceSwitch, 1);
    soundsSegment->setToolTip(QStringLiteral("One lane per sound of this pattern's instrument"));
    samplesSegment = new SourceSegment(sourceSwitch, 0);
    samplesSegment->setTexts(QStringLiteral("Samples"), QString());
    samplesSegment->setToolTip(QStringLiteral("One lane per sample in the Samples bin"));
    sw->addWidget(soundsSegment);
    sw->addWidget(samplesSegment);
    // Uses pressed instead of clicked, so the source changes as the mouse button goes down,
    // without waiting for the release.
    connect(soundsSegment, &QToolButton::pressed, this, [this] { useInstrumentSounds(true); });
    connect(samplesSegment, &QToolButton::pressed, this, [this] { useInstrumentSounds(false); });
    sourceSwitch->hide();
    row->addWidget(sourceSwitch, 0, Qt::AlignVCenter);

    popOutButton = new QToolButton(bar);
    popOutButton->setObjectName(QStringLiteral("DockBtn"));
    popOutButton->setFixedSize(28, 26);
    popOutButton->setCursor(Qt::PointingHandCursor);
    glyphbutton::install(popOutButton, QStringLiteral("ui.popOut"), 16, glyphbutton::Normal, false);
    popOutButton->setToolTip(QStringLiteral("Pop out into a floating window"));
    // The panel does not move itself between windows. It only emits the request, and
    // setDockButtonFloating later brings the glyph and tooltip in line with the outcome.
    connect(popOutButton, &QToolButton::clicked, this, &StepSequencerPanel::detachRequested);
    row->addWidget(popOutButton);

    auto* minimise = new QToolButton(bar);
    minimise->setObjectName(QStringLiteral("DockBtn"));
    minimise->setFixedSize(28, 26);
    minimise->setCursor(Qt::PointingHandCursor);
    glyphbutton::install(minimise, QStringLiteral("ui.chevronDown"), 16, glyphbutton::Normal, false);
    minimise->setToolTip(QStringLiteral("Minimize"));
    connect(minimise, &QToolButton::clicked, this, &StepSequencerPanel::minimizeRequested);
    row->addWidget(minimise);

    layout->addWidget(bar);
    // Has to come last: it styles the buttons already in modeGroup and finds the Random key by
    // searching the panel's children.
    styleModeButtons();
}

// Stores the mode and passes it to the rows, even if it has not changed. When the call does not
// come from a click, the matching button is checked here, and the exclusive group unchecks the
// previous one.
void StepSequencerPanel::setEditMode(int m)
{
    mode = m;
    if (modeGroup && modeGroup->button(m) && !modeGroup->button(m)->isChecked())
        modeGroup->button(m)->setChecked(true);
    for (StepLaneRow* row : rows)
        row->setEditMode(m);
}

// Works out the toolbar key colours from the current palette and bakes them into pixmaps and plain
// style text. Nothing here follows a later theme change, so refreshThemeIcons has to run this
// again.
void StepSequencerPanel::styleModeButtons()
{
    const bool light = isLightTheme();
    const QColor buttonBg = role(PaletteRole::buttonBg);
    const QColor black(0, 0, 0), white(255, 255, 255);
    // The dot is drawn in device pixels: a ratio of 2 gives a 16x16 pixmap shown at 8x8. The
    // fallback to 1.0 prevents an empty pixmap, on which QPainter could not draw.
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    auto dot = [ratio](const QColor& fill, const QColor& outline) {
        QPixmap pm(QSize(8, 8) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        // The half-pixel inset keeps the outline inside the pixmap: the 1 px pen is centred on the
        // edge from 0.5 to 7.5 and so covers exactly 0 to 8.
        p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
        return pm;
    };
    const QColor offFill = seqMix(buttonBg, black, light ? 0.18 : 0.45);
    const QPixmap off = dot(offFill, seqMix(offFill, role(PaletteRole::textBright), 0.1));
    const QPixmap on = dot(role(PaletteRole::accent), seqMix(role(PaletteRole::accent), black, 0.25));
    // One icon holds both dots, and Qt picks the On or Off pixmap from the button's checked state,
    // so a mode change needs no icon update.
    QIcon icon;
    icon.addPixmap(off, QIcon::Normal, QIcon::Off);
    icon.addPixmap(on, QIcon::Normal, QIcon::On);
    const QColor top = light ? seqMix(buttonBg, white, 0.6) : seqMix(buttonBg, role(PaletteRole::textBright), 0.07);
    const QColor bottom = seqMix(buttonBg, black, light ? 0.04 : 0.18);
    // Pressed keys get more black at the top than at the bottom, 0.35 against 0.12 in the dark
    // theme. The shading thus runs opposite to the resting key, which makes it look pushed in.
    const QColor pressedTop = seqMix(buttonBg, black, light ? 0.1 : 0.35);
    const QColor pressedBottom = seqMix(buttonBg, black, light ? 0.03 : 0.12);
    const QColor edge = seqMix(role(PaletteRole::buttonBorder), black, light ? 0.0 : 0.15);
    const QColor edgeBottom = seqMix(edge, black, 0.3);
    const QString rest = QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
                                        "border: 1px solid %3; border-bottom-color: %4;")
                             .arg(top.name(), bottom.name(), edge.name(), edgeBottom.name());
    const QString pressed = QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 "
                                           "%2); border: 1px solid %3; color: %4;")
                                .arg(pressedTop.name(), pressedBottom.name(), edge.name(),
                                     role(PaletteRole::textActive).name());
    const QString sheet = QStringLiteral("QToolButton#ModeBtn, QPushButton#SeqKey { %1 }QToolButton#ModeBtn:checked, "
                                         "QPushButton#SeqKey:pressed { %2 }")
                              .arg(rest, pressed);
    // A sheet set on the button itself wins over the panel's, so these gradients replace the flat
    // colours from panelSheet while padding, height and font still come from there.
    if (modeGroup)
        for (QAbstractButton* b : modeGroup->buttons()) {
            b->setIcon(icon);
            b->setStyleSheet(sheet);
        }
    // The Random key is not kept in a member, so it is found by object name. Any other QPushButton
    // named SeqKey below the panel gets the same look.
    for (QPushButton* b : findChildren<QPushButton*>(QStringLiteral("SeqKey")))
        b->setStyleSheet(sheet);
}

// Renews what a theme change leaves stale: the row headers, their fx icons and the toolbar keys.
// An fx button names its icon in the iconBase property; if that is empty, the icon is left alone.
void StepSequencerPanel::refreshThemeIcons()
{
    for (StepLaneRow* row : rows) {
        row->header->refreshLook();
        QToolButton* fx = row->header->fxButton;
        const QString base = fx->property("iconBase").toString();
        if (!base.isEmpty())
            fx->setIcon(loadThemedIcon(base));
    }
    styleModeButtons();
}

void StepSequencerPanel::setDockButtonFloating(bool floating)
{
    if (!popOutButton)
        return;
    glyphbutton::setGlyph(popOutButton, floating ? QStringLiteral("ui.dockIn") : QStringLiteral("ui.popOut"));
    popOutButton->setToolTip(floating ? QStringLiteral("Dock back into the main window")
                                      : QStringLiteral("Pop out into a floating window"));
}

// Each pair is id first and display name second; the id goes into the item data, where the index
// handler reads it. A currentId that is not in the list falls back to the first entry.
void StepSequencerPanel::fillPatternCombo(const QList<QPair<QString, QString>>& pairs, const QString& currentId)
{
    // Clearing, adding the first item and setting the index all change the current index.
    // Unblocked, a plain refill would emit patternSelected as if the user had chosen something.
    const QSignalBlocker block(patternCombo);
    patternCombo->clear();
    int current = 0;
    for (int i = 0; i < pairs.size(); ++i) {
        patternCombo->addItem(pairs[i].second, pairs[i].first);
        if (pairs[i].first == currentId)
            current = i;
    }
    if (pairs.isEmpty())
        patternCombo->addItem(QStringLiteral("(No patterns)"), QString());
    patternCombo->setCurrentIndex(current);
}

// Switches the panel and its rows between the two densities. The early return spares repeated
// calls a full relayout, and rows created later must be given the current density by whoever
// creates them.
void StepSequencerPanel::setCompact(bool on)
{
    if (on == compact)
        return;
    compact = on;
    rowsLayout->setContentsMargins(on ? 4 : 8, on ? 4 : 8, on ? 4 : 8, on ? 4 : 8);
    rowsLayout->setSpacing(on ? 2 : 4);
    setMinimumSize(on ? QSize(360, 120) : QSize(560, 220));
    for (StepLaneRow* row : rows)
        row->setCompact(on);
    const int header = LaneMetrics::of(on).headerWidth;
    rulerSpacer->setFixedWidth(header);
    scrollRowSpacer->setFixedWidth(header);
    rulerRow->setFixedHeight(on ? 18 : 22);
    rulerRow->layout()->setContentsMargins(on ? 4 : 8, 0, on ? 4 : 8, 0);
    ruler->compact = on;
    ruler->update();
    // Comes after compact is set because the content width is computed from it: an offset valid at
    // one density may lie beyond the end at the other.
    syncScrollRange();
}

// Turns a wheel event into pixel offsets for scrollBy. The signs are flipped because Qt reports a
// turn away from the user as positive, while the scroll offsets grow downwards and to the right.
// Returns true if the event was used.
bool StepSequencerPanel::wheelScroll(QWheelEvent* e)
{
    double dx = 0, dy = 0;
    bool precise = false;
    // Trackpads usually supply real pixel distances, which are taken as they are. Otherwise the
    // angle is halved, so a common notch of 120 moves 60 px.
    if (!e->pixelDelta().isNull()) {
        dx = -e->pixelDelta().x();
        dy = -e->pixelDelta().y();
        precise = true;
    } else if ((e->modifiers() & Qt::ShiftModifier) && e->angleDelta().x() == 0) {
        dx = -e->angleDelta().y() / 2.0;
    } else {
        dx = -e->angleDelta().x() / 2.0;
        dy = -e->angleDelta().y() / 2.0;
    }
    if (dx == 0 && dy == 0)
        return false;
    // A new trackpad gesture must not inherit the fraction of a pixel left over from the one
    // before.
    if (e->phase() == Qt::ScrollBegin)
        wheelRemainder = 0;
    return scrollBy(dx, dy, precise);
}

// Moves both axes and returns whether the event counts as used. An axis with no range is skipped,
// so a panel that fits its content lets the wheel pass on to its parent.
bool StepSequencerPanel::scrollBy(double dx, double dy, bool precise)
{
    bool moved = false;
    if (dx != 0 && hBar && hBar->contentWidth - std::max(1, hBar->width()) > 0) {
        const double before = hBar->scrollX;
        hBar->scrollTo(hBar->scrollX + dx, !precise);
        // A coarse step counts as used whenever there is sideways range, even if scrollX has not
        // changed by the time scrollTo returns. A precise one counts only if scrollX did change.
        moved = !(precise && hBar->scrollX == before);
    }
    QScrollBar* v = scrollArea->verticalScrollBar();
    if (dy != 0 && v->maximum() > v->minimum()) {
        // The scroll bar takes whole pixels, so fractions are carried over. Two steps of 2.5 move
        // 2 and then 3: the first leaves 0.5, which makes the second 3.0.
        wheelRemainder += dy;
        const int whole = int(wheelRemainder);
        if (whole == 0) {
            // Less than one pixel has built up, so nothing moves yet, but the event still counts
            // as used; otherwise slow scrolling would leak to the parent.
            moved = true;
        } else {
            wheelRemainder -= whole;
            const int before = v->value();
            v->setValue(before + whole);
            moved = moved || v->value() != before;
        }
    }
    if (moved)
        lastManualScroll = nowMs();
    return moved;
}

// Recomputes the sideways range after a resize or density change and pulls the offset back into
// it. With 1000 px of content and a 600 px bar the limit is 400, so an offset of 500 becomes 400;
// once the bar is wider than the content it becomes 0.
void StepSequencerPanel::syncScrollRange()
{
    if (!hBar)
        return;
    const double width = std::max(0, seqContentWidth(gridSteps, compact));
    const double maxS = std::max(0.0, width - std::max(1, hBar->width()));
    if (width != hBar->contentWidth) {
        hBar->contentWidth = width;
        hBar->scrollX = std::clamp(hBar->scrollX, 0.0, maxS);
        hBar->update();
    }
    scrollX = std::clamp(scrollX, 0.0, maxS);
    // Unlike setScrollX, this passes the offset on even if it is unchanged, so that a row which
    // has just changed size or density gets it again.
    for (StepLaneRow* row : rows)
        row->setScrollX(scrollX);
    if (ruler->scrollX != scrollX) {
        ruler->scrollX = scrollX;
        ruler->update();
    }
    hBar->setScrollX(scrollX);
}

// The single path for a new sideways offset: it clamps x, then brings the rows, the ruler and hBar
// to the same value. Without hBar the limit is 0, and so is the offset.
void StepSequencerPanel::setScrollX(double x)
{
    const double maxS = hBar ? std::max(0.0, hBar->contentWidth - std::max(1, hBar->width())) : 0.0;
    x = std::clamp(x, 0.0, maxS);
    // qFuzzyCompare is relative and does not work against zero: 0 and 1e-13 would count as
    // different. Adding 1 to both makes them equal. The early return also stops a loop should hBar
    // report back the value it is given below.
    if (qFuzzyCompare(x + 1.0, scrollX + 1.0))
        return;
    scrollX = x;
    for (StepLaneRow* row : rows)
        row->setScrollX(scrollX);
    if (ruler->scrollX != scrollX) {
        ruler->scrollX = scrollX;
        ruler->update();
    }
    if (hBar)
        hBar->setScrollX(scrollX);
}

// Serves two kinds of watched widget: the lane viewport, for wheel and pinch, and widgets marked
// with the gesture property, for undo. Mouse events are only observed here and still reach their
// widget.
bool StepSequencerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (scrollArea && watched == scrollArea->viewport()) {
        if (event->type() == QEvent::Wheel)
            return wheelScroll(static_cast<QWheelEvent*>(event));
        if (event->type() == QEvent::NativeGesture) {
            auto* g = static_cast<QNativeGestureEvent*>(event);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                // Each zoom event carries just a small change, so they are summed. Three events of
                // -0.1 reach -0.3, pass -0.28 and switch to compact; the sum then restarts at 0,
                // so going back needs a full 0.28 of its own.
                pinchTotal += g->value();
                if (pinchTotal <= -0.28 && !compact) {
                    setCompact(true);
                    pinchTotal = 0;
                } else if (pinchTotal >= 0.28 && compact) {
                    setCompact(false);
                    pinchTotal = 0;
                } else if (std::abs(pinchTotal) > 1.5) {
                    pinchTotal = 0;
                }
            }
            return true;
        }
    }
    // A mouse gesture on a sample lane's cells or sub-lane becomes one undo step at release.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && !soundsShown() && watched->property("morvellanStepGesture").toBool()) {
        // A filter runs before the watched widget gets the press, so this snapshot holds the lanes
        // as they were before the click changes anything.
        gestureOpen = true;
        gestureBefore = collectLanes();
    } else if (event->type() == QEvent::MouseButtonRelease && gestureOpen
               && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The filter also sees the release before the widget does. Queuing the call lets the
        // widget finish its own handling first, so the after-snapshot includes the last change.
        QMetaObject::invokeMethod(this, &StepSequencerPanel::finishGesture, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Closes the gesture opened in eventFilter and reports it as one edit. A second queued call finds
// gestureOpen false and does nothing, and a gesture that leaves the lanes as they were emits
// nothing, so no empty undo step arises.
void StepSequencerPanel::finishGesture()
{
    if (!gestureOpen)
        return;
    gestureOpen = false;
    const QList<PatternStepLane> before = std::exchange(gestureBefore, {});
    const QList<PatternStepLane> after = collectLanes();
    if (before != after)
        emit bulkEdited(QStringLiteral("Edit Drum Steps"), before, after);
}

// Takes wheel events that no child has used, such as those over the toolbar or ruler. Ignoring an
// unused one lets Qt offer it to the parent widget.
void StepSequencerPanel::wheelEvent(QWheelEvent* event)
{
    if (wheelScroll(event))
        event->accept();
    else
        event->ignore();
}

// The scroll limit depends on the width of hBar, so it is recomputed on each resize. The drop hint
// lies over the panel outside any layout and has to be placed by hand.
void StepSequencerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncScrollRange();
    placeDropHint();
    updateDropHint();
}

// Returns the local files whose names end in a known audio suffix, in the order they were dragged.
// Files are not opened, so a matching name says nothing about the content. Null mime data or no
// match gives an empty list, which callers treat as a refusal.
QStringList StepSequencerPanel::droppedAudioPaths(const QMimeData* mime)
{
    static const QStringList suffixes { QStringLiteral(".wav"), QStringLiteral(".aif"), QStringLiteral(".aiff"),
                                        QStringLiteral(".mp3"), QStringLiteral(".flac"), QStringLiteral(".ogg"),
                                        QStringLiteral(".m4a"), QStringLiteral(".aac"), QStringLiteral(".caf"),
                                        QStringLiteral(".wma") };
    QStringList out;
    if (!mime)
        return out;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        for (const QString& s : suffixes)
            if (path.endsWith(s, Qt::CaseInsensitive)) {
                out.append(path);
                // Stops at the first matching suffix so that a path cannot enter the list twice.
                break;
            }
    }
    return out;
}

void StepSequencerPanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedAudioPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // While this is set, updateDropHint leaves the overlay alone, so a resize or lane change in
    // mid-drag does not replace the drag wording.
    dragging = true;
    if (!dropHint)
        dropHint = new SeqDropHint(this);
    dropHint->setTexts(QStringLiteral("Drop to add lanes"),
                       QStringLiteral("One drum loop is chopped into a lane per hit; several files land one per lane."),
                       true);
    placeDropHint();
    // The height is read after placeDropHint has set it. A 220 px panel leaves 148 px for the
    // hint; at 23 px or less there is no room for the text, so it is not shown.
    if (dropHint->height() > 23) {
        dropHint->show();
        dropHint->raise();
    }
}

void StepSequencerPanel::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedAudioPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void StepSequencerPanel::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    // Must be cleared before updateDropHint, which returns early during a drag. That call then
    // brings back the resting hint if the panel has no lanes.
    dragging = false;
    if (dropHint)
        dropHint->hide();
    updateDropHint();
}

void StepSequencerPanel::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the drag state has to be ended here as well.
    dragging = false;
    if (dropHint)
        dropHint->hide();
    const QStringList paths = droppedAudioPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        updateDropHint();
        return;
    }
    event->acceptProposedAction();
    // No lanes are created here. The receiver of the signal adds them, and the hint stays hidden
    // until updateDropHint next runs.
    emit samplesDropped(paths);
}

void StepSequencerPanel::placeDropHint()
{
    // Leaves 50 px at the top, enough to clear the 46 px toolbar, and 22 px at the bottom. Does
    // nothing until a drag or an empty panel has created the hint.
    if (dropHint)
        dropHint->setGeometry(rect().adjusted(6, 50, -6, -22));
}

// Shows the resting invitation only while the current source has no lanes and no drag is under
// way. Because dragEnterEvent uses the same widget with other wording, the texts are set again
// each time.
void StepSequencerPanel::updateDropHint()
{
    if (!shownLanes().isEmpty()) {
        if (dropHint && !dragging)
            dropHint->hide();
        return;
    }
    if (dragging)
        return;
    if (!dropHint)
        dropHint = new SeqDropHint(this);
    dropHint->setTexts(QStringLiteral("Drop audio files here"),
                       QStringLiteral("A one-shot, a loop, a break: anything. One drum loop is chopped into a lane per "
                                      "hit."),
                       false);
    placeDropHint();
    if (dropHint->height() > 23) {
        dropHint->show();
        dropHint->raise();
    }
}
