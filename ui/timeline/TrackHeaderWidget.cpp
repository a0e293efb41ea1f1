/*
 * Holds the state of one track header and shows it in one of two looks: the classic look, made of
 * child widgets, or the painted look, whose parts are rectangles in a TrackHeaderPaintState. The
 * theme and the active workflow decide the look, and the header's own fields carry the state
 * across a switch. In the painted look, setters mark the layout or the picture stale, parts() lays
 * out on demand, and mouse handling finds its target through those rectangles. In the classic
 * look, button signals write back into the same fields. Meter values are reduced to whole segments
 * first, so small changes cost no repaint.
 */
#include "ui/timeline/TrackHeaderWidget.h"

#include "app/core/WorkflowState.h"

#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/HoverTipZone.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackColorPopup.h"
#include "ui/timeline/TrackColorStrip.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The ${...} names are filled in by applyThemeTemplate. A :checked rule is appended behind this
// text: it has the same weight as :hover, and the later rule wins, so a checked button keeps its
// checked colours under the mouse.
const QString kBaseButton = QStringLiteral(
    "QPushButton {  background: ${buttonBg};  color: ${textSecondary};  border: 1px solid ${buttonBorder};  "
    "border-radius: 3px;  font-size: 10px;  font-weight: bold;}QPushButton:hover { background: ${buttonHover}; }");
const QString kMuteChecked = QStringLiteral(
    "QPushButton:checked { background: ${muteBg}; color: ${muteInk}; border-color: ${muteFill}; }");
const QString kSoloChecked = QStringLiteral(
    "QPushButton:checked { background: ${soloBg}; color: ${soloInk}; border-color: ${soloFill}; }");
const QString kArmChecked = QStringLiteral(
    "QPushButton:checked { background: ${armBg}; color: ${armInk}; border-color: ${armFill}; }");
const QString kArrowStyle = QStringLiteral(
    "QToolButton{border:none;background:transparent;}QToolButton:hover{background:${hoverBg};border-radius:3px;}");

// Builds an arrow button that starts hidden; the caller shows it once there is something to fold.
// It takes no focus, so a click leaves the keyboard focus where it was.
QToolButton* makeArrow(QWidget* parent, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setFixedSize(18, 18);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setArrowType(Qt::DownArrow);
    b->setToolTip(tip);
    applyThemeTemplate(b, kArrowStyle);
    b->hide();
    return b;
}

// Turns a linear level into a number of lit segments out of n. A fill above zero lights at least
// one: with n = 20, a fill of 0.01 rounds to 0 but is raised to 1, so a faint signal still shows.
// Silence or a meter without room gives 0.
int segmentsLit(float level, int n)
{
    const double f = meterFillFromLinear(level);
    return f <= 0.0 || n <= 0 ? 0 : std::clamp(int(std::lround(n * f)), 1, n);
}

// qFuzzyCompare compares relative to the smaller value and so fails near zero. Adding 1 to both
// sides keeps the test useful for a gain of 0.
bool fuzzyGainEqual(float a, float b) { return qFuzzyCompare(a + 1.0f, b + 1.0f); }

} // namespace

QPushButton* makeTrackStateButton(QWidget* parent, const QString& iconName, const QString& checkedStyle)
{
    auto* b = new QPushButton(parent);
    b->setCheckable(true);
    b->setFixedSize(22, 18);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(12, 12));
    // Remembers the plain icon name, not the themed file, so that the icon can be looked up again
    // after a theme change.
    b->setProperty("iconBase", iconName);
    const QString file = themedIcon(iconName);
    if (QFile::exists(file))
        b->setIcon(trackButtonIcon(iconName, QIcon(file), 12));
    // The checked rule has to come after the base rules to win over the hover colours.
    applyThemeTemplate(b, kBaseButton + checkedStyle);
    return b;
}

QPushButton* makeMuteButton(QWidget* parent)
{
    QPushButton* b = makeTrackStateButton(parent, QStringLiteral("mute-track-icon.svg"), kMuteChecked);
    b->setToolTip(QStringLiteral("Mute"));
    // The template holds both looks: a borderless one for the detailed header style and, after
    // ${else}, the same rules the other state buttons use.
    applyThemeTemplate(
        b, QStringLiteral("${if trackHeader.style=detailed}QPushButton { background: ${buttonBg}; color: "
                          "${textSecondary}; border: none;  border-radius: ${radius.chip|3px}; padding: 0px; }"
                          "QPushButton:hover { background: ${buttonHover}; color: ${textStandard}; }"
                          "QPushButton:checked { background: ${muteBg}; color: ${muteInk}; }${else}")
               + kBaseButton + kMuteChecked + QStringLiteral("${end}"));
    return b;
}

// Brings a mute button in line with the current theme: a letter in the detailed style, otherwise
// the icon, or the letter again if the theme has no such file. Size, font, text and icon are set
// again on a switch, so nothing stays behind from the other style.
void refreshIconTint(QPushButton* button)
{
    if (!button)
        return;
    const QString base = button->property("iconBase").toString();
    if (theme::lookTestHolds(u"trackHeader.style=detailed")) {
        button->setFixedSize(22, 20);
        // An empty icon is set first because a QPushButton shows its icon beside the text.
        button->setIcon(QIcon());
        button->setFont(trackhdr::fonts().a);
        button->setText(QStringLiteral("M"));
        return;
    }
    button->setFixedSize(22, 18);
    // A default QFont drops the font that the detailed style may have set earlier.
    button->setFont(QFont());
    const QString file = base.isEmpty() ? QString() : themedIcon(base);
    if (!file.isEmpty() && QFile::exists(file)) {
        button->setText(QString());
        button->setIcon(trackButtonIcon(base, QIcon(file), button->iconSize().height()));
    } else {
        button->setText(QStringLiteral("M")); // a theme without the icon file
    }
}

// Looks up the icons of the classic buttons again. In the painted look the pointers are null,
// which gives an empty base name, and the loop passes over them. A button whose themed file does
// not exist keeps what it has.
void TrackHeaderWidget::refreshButtonIcons()
{
    for (QPushButton* button : { muteButton.data(), soloButton.data(), armButton.data(), fxButton.data() }) {
        const QString base = button ? button->property("iconBase").toString() : QString();
        if (base.isEmpty())
            continue;
        const QString file = themedIcon(base);
        if (QFile::exists(file))
            button->setIcon(trackButtonIcon(base, QIcon(file), button->iconSize().height()));
    }
}

// The millisecond clock behind the level fall and the arm glow, shared by the headers. It is
// returned by reference, so it can be replaced by another time source. The default counts from its
// first call.
std::function<qint64()>& TrackHeaderWidget::clock()
{
    static std::function<qint64()> c = [] {
        static QElapsedTimer t;
        if (!t.isValid())
            t.start();
        return t.elapsed();
    };
    return c;
}

// The detailed theme style asks for the painted look, and so does workflow 2 whatever the theme.
// The workflow function may be unset, so it is tested before it is called.
bool TrackHeaderWidget::paintedLookWanted()
{
    const auto& workflow = timeline::activeWorkflow();
    return theme::lookTestHolds(u"trackHeader.style=detailed") || (workflow && workflow() == 2);
}

TrackHeaderWidget::TrackHeaderWidget(QWidget* parent)
    : TrackHeaderWidget(QString(), -1, parent)
{
}

TrackHeaderWidget::TrackHeaderWidget(const QString& name, int index, QWidget* parent)
    : QWidget(parent)
    , trackIndex(index)
    , label(name)
{
    setFocusPolicy(Qt::ClickFocus);
    // No look exists yet at this point, so this sets just the height and the inner margin.
    // buildClassicContent below reads rowHeight for its own margins.
    setRowHeight(rowHeight);
    setAcceptDrops(true);
    // The painted parts name themselves; the classic look's children carry ordinary tooltips.
    hovertip::installZone(this, [this](const QPoint& pos, QString& text, QRect& rect) {
        // An empty text tells the zone that there is no tip here; in the classic look this is the
        // result for the whole header.
        text = paintedLook() ? partTip(pos, &rect) : QString();
        return !text.isEmpty();
    });
    if (paintedLookWanted())
        setPaintedLook(true);
    else
        buildClassicContent(name);
    // The static initialiser runs once, with the first header built, so one listener serves the
    // headers that come later too. It has to find them through liveHeaders() and must not capture
    // a single header.
    static const bool followingWorkflow = [] {
        workflow::listeners().push_back([] {
            // The loop runs over a copy, since a style change may create or destroy headers and
            // alter the live list. The contains() test skips a header that was destroyed
            // meanwhile, because its destructor has taken it off the list.
            for (TrackHeaderWidget* header : QList<TrackHeaderWidget*>(liveHeaders()))
                if (liveHeaders().contains(header))
                    header->applyHeaderStyle();
        });
        return true;
    }();
    Q_UNUSED(followingWorkflow);
    liveHeaders().append(this);
}

TrackHeaderWidget::~TrackHeaderWidget()
{
    // The workflow listener reaches headers through this list, so a header has to leave it before
    // it is gone.
    liveHeaders().removeOne(this);
    if (breathListener)
        unregisterChangeListener(breathListener);
}

// Switches between the looks and carries the state over. The header's own fields are the master
// copy: the painted state is filled from them here, and buildClassicContent sets its buttons from
// them.
void TrackHeaderWidget::setPaintedLook(bool on)
{
    // Without the test for content, a header in neither look would count as classic already and
    // would never get its children.
    if (on == paintedLook() && (on || content))
        return;
    if (on) {
        // The name is fetched before the classic children are dropped and then put into the new
        // painted state.
        const QString name = displayName();
        dropClassicContent();
        painted = std::make_unique<TrackHeaderPaintState>();
        painted->name = name;
        painted->muted = muted;
        painted->soloed = soloed;
        painted->gain = float(gain);
        painted->plays = sourceText;
        painted->hasChannel = sourceContent;
        painted->hasInserts = sourceInserts;
        painted->automationToggle = automationToggleShown;
        setMouseTracking(true);
        // Qt no longer clears the background before a paint, which saves work and flicker, but the
        // painting must then cover the whole header. The classic look needs the clearing back, so
        // the attribute is reset below.
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    } else {
        const QString name = displayName();
        // A rename box of the painted look goes with it.
        if (renameEditor) {
            renameEditor->hide();
            // deleteLater leaves the box alive until control is back in the event loop, so this
            // may run from one of the box's own signals.
            renameEditor->deleteLater();
            renameEditor = nullptr;
        }
        buildClassicContent(name);
        painted.reset();
        // The size has not changed, so Qt sends no resize event by itself. This one runs the
        // resize handling after the painted state has gone, so that it sees the classic look.
        QResizeEvent resize(size(), size());
        QCoreApplication::sendEvent(this, &resize);
        setMouseTracking(false);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        unsetCursor();
    }
    // Equal segment counts would make computeMeter return early. The flag forces the next values
    // through, so that the new look receives them.
    meterStale = true;
    update();
}

// Called when the theme or the workflow may have changed. If the look stays the same, the painted
// layout is still renewed, since a theme can change measures as well as colours.
void TrackHeaderWidget::applyHeaderStyle()
{
    const bool wanted = paintedLookWanted();
    if (wanted != paintedLook() || (!wanted && !content))
        setPaintedLook(wanted);
    else
        markStale(true);
    update();
}

QList<TrackHeaderWidget*>& TrackHeaderWidget::liveHeaders()
{
    static QList<TrackHeaderWidget*> headers;
    return headers;
}

// Creates the children of the classic look and sets them from the header's fields. The state is
// applied before the toggled signals are connected, so building the look does not send requests to
// change the track.
void TrackHeaderWidget::buildClassicContent(const QString& name)
{
    colorStrip = new TrackColorStrip(this);
    connect(colorStrip, &TrackColorStrip::colorPicked, this, [this](const QColor& c) {
        color = c;
        emit colorChangeRequested(trackIndex, c);
    });
    content = new QWidget(this);
    content->setObjectName(QStringLiteral("TrackHeaderContent"));
    content->setStyleSheet(QStringLiteral("#TrackHeaderContent { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    // Half of the height above 38, kept between 2 and 8: a row of 38 gets 2, a row of 50 gets 6
    // and a row of 60 gets 8 instead of 11. setRowHeight uses the same formula, so the two must be
    // changed together.
    const int m = std::clamp((rowHeight - 38) / 2, 2, 8);
    column->setContentsMargins(0, m, 0, m);
    column->setSpacing(4);
    nameLabel = new QLabel(name, content);
    applyThemeTemplate(nameLabel, QStringLiteral("color: ${textBright}; background: transparent; font-size: 12px;"));
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nameLabel->setToolTip(QStringLiteral("Double-click to rename"));
    nameLabel->installEventFilter(this);
    // The rename box takes the label's place; the buttons below stay where they are.
    QSizePolicy keep = nameLabel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    nameLabel->setSizePolicy(keep);
    column->addWidget(nameLabel);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    muteButton = makeTrackStateButton(content, QStringLiteral("mute-track-icon.svg"), kMuteChecked);
    muteButton->setToolTip(QStringLiteral("Mute"));
    soloButton = makeTrackStateButton(content, QStringLiteral("solo-track-icon.svg"), kSoloChecked);
    soloButton->setToolTip(QStringLiteral("Solo"));
    armButton = makeTrackStateButton(content, QStringLiteral("record-track-icon.svg"), kArmChecked);
    armButton->setToolTip(QStringLiteral("Arm for recording"));
    // Letters stand in where the theme has no icon files.
    for (const auto& [button, letter] : { std::pair { muteButton.data(), "M" }, std::pair { soloButton.data(), "S" },
                                          std::pair { armButton.data(), "R" } })
        if (button->icon().isNull())
            button->setText(QLatin1String(letter));
    fxButton = new QPushButton(content);
    fxButton->setFixedSize(22, 18);
    fxButton->setCursor(Qt::PointingHandCursor);
    fxButton->setFocusPolicy(Qt::NoFocus);
    fxButton->setIconSize(QSize(15, 10));
    fxButton->setProperty("iconBase", QStringLiteral("fx-track-icon.svg"));
    const QString fxFile = themedIcon(QStringLiteral("fx-track-icon.svg"));
    if (QFile::exists(fxFile))
        fxButton->setIcon(QIcon(fxFile));
    else
        fxButton->setText(QStringLiteral("FX"));
    fxButton->setToolTip(QStringLiteral("Track FX - inserts on this channel"));
    applyThemeTemplate(fxButton, kBaseButton);
    automationArrow = makeArrow(content, QStringLiteral("Hide automation lanes"));
    folderArrow = makeArrow(content, QStringLiteral("Hide tracks in this folder"));
    // The new state is stored first and then announced, so a slot that asks the header sees the
    // value it was sent.
    connect(automationArrow, &QToolButton::clicked, this, [this] {
        collapseAutomationLanes(!automationCollapsed);
        emit automationCollapseToggled(trackIndex, automationCollapsed);
    });
    connect(folderArrow, &QToolButton::clicked, this, [this] {
        setFolderState(folder, !folderCollapsed);
        emit folderCollapseToggled(trackIndex, folderCollapsed);
    });
    row->addWidget(folderArrow);
    row->addWidget(muteButton);
    row->addWidget(soloButton);
    row->addWidget(armButton);
    row->addWidget(fxButton);
    row->addWidget(automationArrow);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();

    // Must stay above the toggled connections, or restoring a muted track would emit
    // muteToggleRequested.
    muteButton->setChecked(muted);
    soloButton->setChecked(soloed);
    armButton->setChecked(armed);
    connect(armButton, &QPushButton::toggled, this, [this](bool b) {
        armed = b;
        refreshArmBreath();
        emit armToggleRequested(trackIndex, b);
    });
    connect(fxButton, &QPushButton::clicked, this,
            [this] { emit fxRequested(trackIndex, fxButton->mapToGlobal(QPoint(0, fxButton->height()))); });
    // toggled also fires when setMuted changes the button from code, so this one handler covers
    // the user and the program.
    connect(muteButton, &QPushButton::toggled, this, [this](bool b) {
        muted = b;
        emit muteToggleRequested(trackIndex, b);
    });
    connect(soloButton, &QPushButton::toggled, this, [this](bool b) {
        soloed = b;
        emit soloToggleRequested(trackIndex, b);
    });
    // clicked fires for a user's click but not for setChecked, so muteSoloEdited marks a real
    // edit. Qt sends toggled first, so muted and soloed are already up to date here.
    connect(muteButton, &QPushButton::clicked, this, [this](bool b) { emit muteSoloEdited(trackIndex, false, b); });
    connect(soloButton, &QPushButton::clicked, this, [this](bool b) { emit muteSoloEdited(trackIndex, true, b); });

    colorStrip->setColor(color);
    nameLabel->setToolTip(name + QStringLiteral("  (double-click to rename)"));
    // A lane of kind 2 has neither an arm nor an FX button. setLaneKind applies the same rule when
    // the kind changes later.
    armButton->setVisible(laneKind != 2);
    fxButton->setVisible(laneKind != 2);
    folderArrow->setVisible(folder);
    dressArrows();
    automationArrow->setVisible(automationToggleShown);
    placeClassicContent();
    // Children added to a parent that is already on screen stay hidden until they are shown
    // explicitly, which is the case after a switch of look.
    colorStrip->show();
    content->show();
}

// Removes the direct child widgets, an open rename box included; what lies inside them goes with
// them.
void TrackHeaderWidget::dropClassicContent()
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // The widgets live on until the event loop deletes them, so the pointers are cleared at once.
    // Other methods test these pointers to see whether the classic look is there.
    colorStrip = nullptr;
    content = nullptr;
    nameLabel = nullptr;
    muteButton = soloButton = armButton = fxButton = nullptr;
    automationArrow = folderArrow = nullptr;
    renameEditor = nullptr;
}

// The strip takes the left 6 pixels. The content starts 12 pixels in, plus 14 per folder level,
// and ends 12 pixels before the right edge, clear of the level line: at width 200 and depth 2 it
// runs from x 40 for 148 pixels, to 188.
void TrackHeaderWidget::placeClassicContent()
{
    if (colorStrip)
        colorStrip->setGeometry(0, 0, 6, height());
    if (content)
        content->setGeometry(depth * 14 + 12, 0, std::max(0, width() - depth * 14 - 24), height());
}

// A stale picture is redrawn with the old rectangles; a stale layout makes parts() compute new
// ones first. Pass true if the change can move, add or resize a part. Does nothing in the classic
// look, so setters call it without a test.
void TrackHeaderWidget::markStale(bool relayout)
{
    if (!painted)
        return;
    painted->pictureStale = true;
    if (relayout)
        painted->layoutStale = true;
}

// Takes the state without a signal; the click handlers emit folderCollapseToggled themselves. A
// row that is no folder cannot be collapsed, so that flag is dropped.
void TrackHeaderWidget::setFolderState(bool isFolder, bool collapsed)
{
    const bool c = isFolder && collapsed;
    if (folder == isFolder && folderCollapsed == c)
        return;
    const bool kindChanged = folder != isFolder;
    folder = isFolder;
    folderCollapsed = c;
    // Becoming a folder, or ceasing to be one, changes which parts there are and needs a new
    // layout. Folding alone changes the look of the chevron.
    markStale(kindChanged);
    if (folderArrow)
        folderArrow->setVisible(folder);
    dressArrows();
    update();
}

void TrackHeaderWidget::setName(const QString& name)
{
    // An empty name is ignored, so the header keeps its last one.
    if (name.isEmpty() || name == displayName())
        return;
    modelName = name;
    if (nameLabel) {
        nameLabel->setText(name);
        nameLabel->setToolTip(name + QStringLiteral("  (double-click to rename)"));
    }
    if (painted) {
        painted->name = name;
        markStale(true);
    }
    update();
}

void TrackHeaderWidget::setRowHeight(int height)
{
    rowHeight = height;
    innerMargin = std::clamp((height - 38) / 2, 2, 8);
    setFixedHeight(height);
    if (content && content->layout())
        content->layout()->setContentsMargins(0, innerMargin, 0, innerMargin);
    markStale(true);
}

void TrackHeaderWidget::setDropMark(int mark)
{
    if (dropMark == mark)
        return;
    dropMark = mark;
    markStale(false);
    update();
}

// Keeps the badge text even while the badge is hidden, but passes an empty text on, so the source
// fields describe what is to be shown.
void TrackHeaderWidget::setBadge(const QString& text, bool shown, bool marker)
{
    if (badgeText == text && badgeShown == shown && badgeMarker == marker)
        return;
    badgeText = text;
    badgeShown = shown;
    badgeMarker = marker;
    setSourceBadge(shown ? text : QString(), sourceContent, sourceInserts);
    update();
}

void TrackHeaderWidget::setSourceBadge(const QString& text, bool hasContent, bool hasInserts)
{
    if (sourceText == text && sourceContent == hasContent && sourceInserts == hasInserts)
        return;
    sourceText = text;
    sourceContent = hasContent;
    sourceInserts = hasInserts;
    if (painted) {
        painted->plays = text;
        painted->hasChannel = hasContent;
        painted->hasInserts = hasInserts;
        markStale(true);
    }
    update();
}

// Takes a gain from outside without emitting a signal, so there is no echo to the sender. Values
// that are not finite are ignored.
void TrackHeaderWidget::setVolume(double value)
{
    // Adding 1 keeps the relative test usable near zero: 0.5 and 0.500005 become 1.5 and 1.500005,
    // differ by less than 1.5e-5 and count as equal.
    const double a = value + 1.0, b = gain + 1.0;
    if (!std::isfinite(value) || std::abs(a - b) <= 1e-5 * std::max(std::abs(a), std::abs(b)))
        return;
    gain = value;
    // During a drag the slider belongs to the mouse. A value from outside is then kept in gain but
    // does not move the slider.
    if (painted && !painted->dragging) {
        painted->gain = float(value);
        // The slider is drawn over the header picture, which stays as it is.
        update(partRect(trackhdr::Volume).adjusted(-2, -2, 2, 2));
    }
}

// Frees the memory of the drawn header. The layout is kept, so the next paint has just the picture
// to make again.
void TrackHeaderWidget::releaseCachedPicture()
{
    if (!hasCachedPicture())
        return;
    painted->pictureCache = QPixmap();
    painted->pictureStale = true;
}

// Unlike setArmed, a change made here is announced with muteToggleRequested in both looks. It does
// not emit muteSoloEdited, which is kept for edits by the user.
void TrackHeaderWidget::setMuted(bool on)
{
    if (painted) {
        if (muted == on)
            return;
        muted = painted->muted = on;
        markStale(false);
        update();
        emit muteToggleRequested(trackIndex, on);
    } else if (muteButton && muteButton->isChecked() != on) {
        // The toggled handler stores the value and emits the signal, so neither is done here;
        // doing it would send the request twice.
        muteButton->setChecked(on);
    } else {
        muted = on;
    }
}

void TrackHeaderWidget::setSoloed(bool on)
{
    if (painted) {
        if (soloed == on)
            return;
        soloed = painted->soloed = on;
        markStale(false);
        update();
        emit soloToggleRequested(trackIndex, on);
    } else if (soloButton && soloButton->isChecked() != on) {
        soloButton->setChecked(on);
    } else {
        soloed = on;
    }
}

// Takes the state silently: no armToggleRequested is emitted, in contrast to a click on the
// button.
void TrackHeaderWidget::setArmed(bool on)
{
    if (armed == on)
        return;
    armed = on;
    // Reads armed, so it has to follow the assignment.
    refreshArmBreath();
    markStale(false);
    if (armButton) {
        // Without the blocker, the toggled handler would emit armToggleRequested for a change that
        // came from outside.
        const QSignalBlocker block(armButton.data());
        armButton->setChecked(on);
    }
    update();
}

void TrackHeaderWidget::setFrozen(bool on)
{
    if (frozen == on)
        return;
    frozen = on;
    setToolTip(on ? QStringLiteral("Frozen: this track plays a render of itself and its plugins are switched off. "
                                   "Right-click > Unfreeze Track to edit it again.")
                  : QString());
    markStale(true);
    update();
}

// Limits the indent to 8 levels, which is 112 pixels in the classic look. The limit is applied
// before the comparison, so going from 8 to 9 counts as no change.
void TrackHeaderWidget::setDepth(int d)
{
    d = std::clamp(d, 0, 8);
    if (depth == d)
        return;
    depth = d;
    markStale(true);
    placeClassicContent();
    update();
}

void TrackHeaderWidget::setLaneKind(int kind)
{
    if (laneKind == kind)
        return;
    laneKind = kind;
    if (armButton)
        armButton->setVisible(kind != 2);
    if (fxButton)
        fxButton->setVisible(kind != 2);
    markStale(true);
    update();
}

void TrackHeaderWidget::setSelected(bool on)
{
    if (selected == on)
        return;
    selected = on;
    markStale(false);
    update();
}

void TrackHeaderWidget::setColor(const QColor& c)
{
    if (color == c)
        return;
    color = c;
    if (colorStrip)
        colorStrip->setColor(c);
    markStale(false);
    update();
}

// Stores the state without a signal. The click handlers emit automationCollapseToggled after
// calling this.
void TrackHeaderWidget::collapseAutomationLanes(bool collapsed)
{
    if (painted && automationCollapsed != collapsed) {
        markStale(false);
        update();
    }
    automationCollapsed = collapsed;
    dressArrows();
}

void TrackHeaderWidget::dressArrows()
{
    if (automationArrow) {
        automationArrow->setArrowType(automationCollapsed ? Qt::RightArrow : Qt::DownArrow);
        automationArrow->setToolTip(automationCollapsed ? QStringLiteral("Show automation lanes")
                                                        : QStringLiteral("Hide automation lanes"));
    }
    if (folderArrow) {
        folderArrow->setArrowType(folderCollapsed ? Qt::RightArrow : Qt::DownArrow);
        folderArrow->setToolTip(folderCollapsed ? QStringLiteral("Show tracks in this folder")
                                                : QStringLiteral("Hide tracks in this folder"));
    }
}

void TrackHeaderWidget::showAutomationToggle(bool shown)
{
    automationToggleShown = shown;
    if (automationArrow)
        automationArrow->setVisible(shown);
    if (painted) {
        painted->automationToggle = shown;
        markStale(true);
        update();
    }
    // With the toggle gone the user could not unfold the lanes again, so the state goes back to
    // unfolded.
    if (!shown && automationCollapsed)
        collapseAutomationLanes(false);
}

void TrackHeaderWidget::setChannelState(bool hasChannel, bool hasInserts)
{
    setSourceBadge(sourceText, hasChannel, hasInserts);
}

// Moves the level line of the classic look: up at once, down with growing speed. The painted look
// has its segment meter instead, and there just a level of zero or below has an effect: it clears
// the meter.
void TrackHeaderWidget::setLevel(double value)
{
    if (painted) {
        if (value <= 0.0)
            setMeter(0, 0, 0, 0, false);
        return;
    }
    const double target = std::max(std::min(value, 1.0), 0.0);
    const qint64 now = clock()();
    // Seconds since the last call, at most 0.1, so that a pause does not make the line drop in one
    // jump. The first call has no earlier time and counts as 0.
    const double dt = levelStamp < 0 ? 0.0 : std::min(0.1, double(now - levelStamp) / 1000.0);
    levelStamp = now;
    double next;
    if (target >= level) {
        next = target;
        fallSpeed = 0.0;
    } else {
        // Speed in full scales per second, at least 0.6 and growing by 6 per second. Falling from
        // 1.0 in steps of 0.05 s, the speed is 0.9 and then 1.2, and the level 0.955 and then
        // 0.895.
        fallSpeed = std::max(fallSpeed, 0.6) + 6.0 * dt;
        const double candidate = std::max(level - fallSpeed * dt, target);
        // Ends the fall on the exact target, so the comparison below can stop the repaints.
        next = candidate < 0.002 ? target : candidate;
    }
    if (std::abs((next + 1.0) - (level + 1.0)) <= 1e-12 * std::max(next + 1.0, level + 1.0))
        return;
    level = next;
    update(width() - 6, 0, 6, height());
}

// The label lives in the painted state alone. In the classic look the call has no effect, and
// after a switch to the painted look the label has to be set again.
void TrackHeaderWidget::setInputLabel(const QString& text)
{
    if (!painted || painted->inputLabel == text)
        return;
    painted->inputLabel = text;
    markStale(true);
    update();
}

void TrackHeaderWidget::setMonitor(int listenMode, bool plate)
{
    if (!painted || (painted->listenMode == listenMode && painted->listenPlate == plate))
        return;
    // Going from a negative mode to zero or above, or back, needs a new layout, as does a change
    // of plate. From 0 to 1 the rectangles stay and the picture alone is redrawn.
    const bool relayout = painted->listenPlate != plate || (painted->listenMode < 0) != (listenMode < 0);
    painted->listenMode = listenMode;
    painted->listenPlate = plate;
    markStale(relayout);
    update();
}

void TrackHeaderWidget::setEditorAction(const QString& icon, const QString& actionId)
{
    editorIcon = icon;
    editorActionId = actionId;
    update();
}

// Collects what the layout depends on. It reads the painted state without a test, so it may be
// called in the painted look alone.
TrackHeaderLayoutInput TrackHeaderWidget::layoutInput() const
{
    TrackHeaderLayoutInput in;
    int w = width();
    // The header can reach beyond its parent. The layout gets the part inside: a header 300 wide
    // at x 20 in a parent 240 wide is laid out for 220, so that parts on the right are not cut
    // off.
    if (parentWidget())
        w = std::max(0, std::min(w, parentWidget()->width() - x()));
    in.W = w;
    in.H = height();
    in.number = trackIndex + 1;
    in.name = painted->name;
    in.plays = painted->plays;
    in.colour = color;
    in.depth = depth;
    in.laneKind = laneKind;
    in.selected = selected;
    in.muted = muted;
    in.soloed = soloed;
    in.armed = armed;
    in.frozen = frozen;
    in.hasChannel = painted->hasChannel;
    in.hasInserts = painted->hasInserts;
    in.isFolder = folder;
    in.folderCollapsed = folderCollapsed;
    in.automationToggle = painted->automationToggle;
    in.automationCollapsed = automationCollapsed;
    in.inputLabel = painted->inputLabel;
    in.listenMode = painted->listenMode;
    in.listenPlate = painted->listenPlate;
    const auto& workflow = timeline::activeWorkflow();
    in.simpleFace = workflow && workflow() == 2;
    in.picture = painted->picture;
    in.pictureKey = painted->pictureKey;
    return in;
}

// Gives the current rectangles and lays them out first if a setter or a new size has made them
// stale. The reference points into the painted state: a later layout overwrites it, and a switch
// to the classic look ends it.
const TrackHeaderParts& TrackHeaderWidget::parts()
{
    static const TrackHeaderParts none;
    if (!painted)
        return none;
    if (painted->layoutStale || painted->laidOutSize != size()) {
        painted->parts = layoutTrackHeader(layoutInput());
        painted->laidOutSize = size();
        painted->layoutStale = false;
        // A picture drawn with the old rectangles no longer fits the new ones.
        painted->pictureStale = true;
    }
    return painted->parts;
}

// Part kinds start at 1, since 0 stands for no part. A kind out of range gives an empty rectangle,
// as does the classic look, so callers need no test of their own.
QRect TrackHeaderWidget::partRect(int kind)
{
    if (kind <= 0 || kind >= trackhdr::PartCount)
        return {};
    return parts()[kind];
}

// Finds the part under a point; where parts overlap, the earlier test wins. Buttons and chips come
// first, then the slider, then the larger areas, so a button over the name area still gets its
// click.
int TrackHeaderWidget::partAt(const QPoint& pos)
{
    if (!painted)
        return 0;
    const TrackHeaderParts& p = parts();
    using namespace trackhdr;
    for (int kind : { Mute, Solo, Arm, Fx, FolderChevron, AutomationChevron, InputChip, ListenChip })
        if (p.has(kind) && p[kind].contains(pos))
            return kind;
    // The slider can be grabbed 3 pixels beyond either end, which makes the extreme positions
    // easier to hit.
    if (p.has(Volume) && p[Volume].adjusted(-3, 0, 3, 0).contains(pos))
        return Volume;
    for (int kind : { Meter, Name, Swatch })
        if (p.has(kind) && p[kind].contains(pos))
            return kind;
    return 0;
}

QString TrackHeaderWidget::partTip(const QPoint& pos, QRect* rect)
{
    const int kind = partAt(pos);
    QString tip;
    switch (kind) {
    case trackhdr::Swatch: tip = QStringLiteral("Track color"); break;
    case trackhdr::Name: tip = painted->name + QStringLiteral("  (double-click to rename)"); break;
    case trackhdr::Mute: tip = QStringLiteral("Mute"); break;
    case trackhdr::Solo: tip = QStringLiteral("Solo"); break;
    case trackhdr::Arm: tip = QStringLiteral("Arm for recording"); break;
    case trackhdr::Fx: tip = QStringLiteral("Track FX - inserts on this channel"); break;
    case trackhdr::FolderChevron:
        tip = folderCollapsed ? QStringLiteral("Show tracks in this folder") : QStringLiteral("Hide tracks in this folder");
        break;
    case trackhdr::AutomationChevron:
        tip = automationCollapsed ? QStringLiteral("Show automation lanes") : QStringLiteral("Hide automation lanes");
        break;
    case trackhdr::Volume:
        tip = QStringLiteral("Volume: %1  (Ctrl+click for 0 dB, Shift for fine)").arg(levelText(painted->gain));
        break;
    case trackhdr::Meter:
        if (meterClip)
            tip = QStringLiteral("Clipped - click to clear");
        break;
    case trackhdr::InputChip: tip = QStringLiteral("Which input this track records"); break;
    case trackhdr::ListenChip:
        tip = painted->listenMode == 2   ? QStringLiteral("You hear this input through the track's effects")
              : painted->listenMode == 1 ? QStringLiteral("You hear this input")
                                         : QStringLiteral("You don't hear this input. Click to hear it");
        break;
    default: break;
    }
    // The rectangle is written just when there is a tip. A tip means that partAt found a part, so
    // the painted state exists and its layout is fresh.
    if (!tip.isEmpty() && rect)
        *rect = painted->parts[kind];
    return tip;
}

// Starts the action of a part and returns false if the press is not used, so the caller can treat
// it as a press on the header itself. Swatch, name, slider and meter react at once; buttons and
// chips wait for the release. A double click matters for the name alone and is a further press
// elsewhere.
bool TrackHeaderWidget::pressPart(QMouseEvent* event, bool doubleClick)
{
    if (!painted || event->button() != Qt::LeftButton)
        return false;
    const QPoint pos = event->position().toPoint();
    const int kind = partAt(pos);
    if (kind < 1 || kind > 12)
        return false;
    using namespace trackhdr;
    switch (kind) {
    case Swatch: {
        auto* popup = new TrackColorPopup(color, this);
        connect(popup, &TrackColorPopup::colorChosen, this, [this](const QColor& c) {
            if (c != color) {
                color = c;
                markStale(false);
                update();
            }
            emit colorChangeRequested(trackIndex, c);
        });
        popup->move(mapToGlobal(pos));
        popup->show();
        break;
    }
    case Name:
        if (!doubleClick)
            return false;
        beginRename();
        break;
    case Volume: {
        // Sent before the first volumeEdited, so that a receiver can note the old volume. It is
        // also sent when the press then changes nothing.
        emit volumeGestureBegan(trackIndex);
        if (event->modifiers() & Qt::ControlModifier) {
            if (fuzzyGainEqual(painted->gain, 1.0f))
                break;
            painted->gain = 1.0f;
            gain = 1.0;
            update(partRect(Volume).adjusted(-2, -2, 2, 2));
            emit volumeEdited(trackIndex, 1.0f);
        } else {
            painted->dragging = true;
            painted->lastX = pos.x();
            // The drag works on the slider position, not on the gain. The position is taken once
            // here and then carried along by dragVolume.
            painted->sliderPosition = float(meterFillFromLinear(painted->gain));
            update(partRect(Volume).adjusted(-2, -2, 2, 2));
        }
        break;
    }
    case Meter:
        // Without a latched clip, the meter leaves the press to the header. With one, the mark is
        // not cleared here but stays until setMeter brings a value without it.
        if (!meterClip)
            return false;
        emit meterClipClearRequested(trackIndex);
        break;
    default:
        // Remembered for releasePart, which acts if the mouse is still over the same part.
        painted->pressed = kind;
        update(partRect(kind));
        break;
    }
    event->accept();
    return true;
}

// Ends a drag or carries out the button that was pressed. Letting go outside the part cancels the
// action, but the release still counts as used.
bool TrackHeaderWidget::releasePart(QMouseEvent* event)
{
    if (!painted || event->button() != Qt::LeftButton)
        return false;
    using namespace trackhdr;
    if (painted->dragging) {
        painted->dragging = false;
        QToolTip::hideText();
        update(partRect(Volume).adjusted(-2, -2, 2, 2));
        event->accept();
        return true;
    }
    if (painted->pressed == 0)
        return false;
    // Cleared before signals go out, so a slot that starts its own event loop does not find a
    // button still pressed.
    const int kind = std::exchange(painted->pressed, 0);
    const QRect r = partRect(kind);
    update(r);
    event->accept();
    if (!r.contains(event->position().toPoint()))
        return true;
    // A slot of the first signal may delete this header. The second signal is sent if it is still
    // there, and nothing after that touches a member.
    QPointer<TrackHeaderWidget> alive(this);
    switch (kind) {
    case Mute:
        muted = painted->muted = !muted;
        markStale(false);
        update();
        emit muteToggleRequested(trackIndex, muted);
        if (alive)
            emit muteSoloEdited(trackIndex, false, muted);
        break;
    case Solo:
        soloed = painted->soloed = !soloed;
        markStale(false);
        update();
        emit soloToggleRequested(trackIndex, soloed);
        if (alive)
            emit muteSoloEdited(trackIndex, true, soloed);
        break;
    case Arm:
        armed = !armed;
        markStale(false);
        refreshArmBreath();
        update();
        emit armToggleRequested(trackIndex, armed);
        break;
    // bottom() is the last row inside a QRect, so adding 1 gives the first row below the button.
    case Fx: emit fxRequested(trackIndex, mapToGlobal(QPoint(r.left(), r.bottom() + 1))); break;
    case FolderChevron:
        setFolderState(folder, !folderCollapsed);
        emit folderCollapseToggled(trackIndex, folderCollapsed);
        break;
    case AutomationChevron:
        collapseAutomationLanes(!automationCollapsed);
        emit automationCollapseToggled(trackIndex, automationCollapsed);
        break;
    case InputChip: emit inputChipRequested(trackIndex, mapToGlobal(QPoint(r.left(), r.bottom() + 2))); break;
    case ListenChip: {
        const auto& workflow = timeline::activeWorkflow();
        // Tells the receiver whether to offer a menu at the given point; with the plate or in
        // workflow 2 it is false.
        const bool menu = !(painted->listenPlate || (workflow && workflow() == 2));
        emit listenRequested(trackIndex, mapToGlobal(QPoint(r.left(), r.bottom() + 2)), menu);
        break;
    }
    default: break;
    }
    return true;
}

// Moves the slider by the distance since the last event, not to the mouse position, so pressing
// beside the knob does not make the volume jump. The value is shown in a tooltip even if it did
// not change.
void TrackHeaderWidget::dragVolume(QMouseEvent* event)
{
    if (!painted)
        return;
    const int x = event->position().toPoint().x();
    const int dx = x - painted->lastX;
    painted->lastX = x;
    event->accept();
    const TrackHeaderParts& p = parts();
    const int travel = p.sliderTravel;
    float g = painted->gain;
    if (dx != 0 && travel > 0) {
        const double f = (event->modifiers() & Qt::ShiftModifier) ? 0.2 : 1.0;
        // With a travel of 110 pixels, moving 11 pixels shifts the position by 0.1, which is 6.6
        // dB, or with Shift by 0.02, which is 1.32 dB. The position keeps its fraction, so slow
        // fine moves add up.
        const double pos = std::clamp(double(painted->sliderPosition) + dx * f / travel, 0.0, 1.0);
        painted->sliderPosition = float(pos);
        // The position covers -60 to +6 dB evenly: 0.5 gives -27 dB, a gain of about 0.045, and
        // 1.0 gives about 1.995. The left end is true silence instead of -60 dB.
        g = pos <= 0.0 ? 0.0f : float(std::pow(10.0, (66.0 * std::min(pos, 1.0) - 60.0) / 20.0));
        // 0 dB lies at 60/66 of the travel. Within half a pixel of it the gain becomes exactly 1,
        // while sliderPosition stays as it is, so the drag does not stick there.
        if (std::abs(pos - 60.0 / 66.0) * travel < 0.5)
            g = 1.0f;
        if (!fuzzyGainEqual(g, painted->gain)) {
            painted->gain = g;
            gain = g;
            update(p[trackhdr::Volume].adjusted(-2, -2, 2, 2));
            emit volumeEdited(trackIndex, g);
        }
    }
    QToolTip::showText(event->globalPosition().toPoint(), levelText(g), this, p[trackhdr::Volume]);
}

// The place of the arm button in header coordinates, for repainting its glow. It is empty if the
// classic button is hidden.
QRect TrackHeaderWidget::armArea()
{
    if (painted)
        return partRect(trackhdr::Arm);
    if (armButton && armButton->isVisible())
        return QRect(armButton->mapTo(this, QPoint(0, 0)), armButton->size());
    return {};
}

// Brings the glow in line with armed and the animation setting. It can be called repeatedly: a
// listener handle of 0 means none is registered, so none is added or removed twice.
void TrackHeaderWidget::refreshArmBreath()
{
    if (armed && uiprefs::current().animatePanels) {
        if (!breathListener) {
            QPointer<TrackHeaderWidget> self(this);
            breathListener = registerChangeListener(this, [self] {
                if (self)
                    self->stepArmBreath();
            });
        }
        return;
    }
    if (breathListener) {
        unregisterChangeListener(breathListener);
        breathListener = 0;
    }
    // A phase of -1 means no glow. One last repaint, 5 pixels wider than the button, wipes what
    // the glow left around it.
    if (breathPhase != -1) {
        breathPhase = -1;
        update(armArea().adjusted(-5, -5, 5, 5));
    }
}

void TrackHeaderWidget::stepArmBreath()
{
    if (!uiprefs::current().animatePanels) {
        // The setting was switched off while the glow was running; this call removes the listener
        // and clears the glow.
        refreshArmBreath();
        return;
    }
    if (!isVisible())
        return;
    // One breath lasts 1800 ms on the shared clock, so armed headers glow in step. The cosine is
    // cut into 24 steps: 0 ms gives 0, 300 ms gives 6, 900 ms gives 23, and then it goes back
    // down.
    const double t = double(clock()() % 1800);
    const int phase = std::clamp(int(std::lround((0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / 1800.0)) * 23.0)),
                                 0, 23);
    // Calls within the same step need no repaint.
    if (phase == breathPhase)
        return;
    breathPhase = phase;
    update(armArea().adjusted(-5, -5, 5, 5));
}

QRect TrackHeaderWidget::meterRect() const
{
    // partRect may have to lay out first and so is not const; the cast lets this const method use
    // it.
    if (painted)
        return const_cast<TrackHeaderWidget*>(this)->partRect(trackhdr::MeterFrame);
    return QRect(width() - 6, 0, 6, height());
}

// Turns levels and peaks into segment counts and goes on just if a count or the clip mark has
// changed. The classic look keeps the counts too, but its repaint is left to setLevel.
void TrackHeaderWidget::computeMeter(float left, float right, float peakLeft, float peakRight, bool clipLatched)
{
    int channels = 2, n = 0;
    if (painted) {
        const TrackHeaderParts& p = parts();
        channels = p.channels;
        // A segment takes 3 pixels, and 3 are kept free: a column of 63 gives 20 segments. A
        // column that is too low gives 0 instead of a negative count.
        n = std::max(0, (p.columnHeight - 3) / 3);
    } else {
        n = std::max(0, (height() - 3) / 3);
    }
    float levels[2] = { left, right };
    float peaks[2] = { peakLeft, peakRight };
    // With a single column, the louder side is shown, and the second entry is zeroed so that it
    // cannot count as a change.
    if (channels == 1) {
        levels[0] = std::max(left, right);
        peaks[0] = std::max(peakLeft, peakRight);
        levels[1] = peaks[1] = 0.0f;
    }
    int lit[2] = { 0, 0 }, hold[2] = { 0, 0 };
    for (int c = 0; c < std::min(channels, 2); ++c) {
        lit[c] = segmentsLit(levels[c], n);
        hold[c] = segmentsLit(peaks[c], n);
        // The hold mark is dropped once the lit part reaches it: 12 lit with a hold at 12 shows no
        // mark, 5 lit with a hold at 9 keeps it.
        if (lit[c] >= hold[c])
            hold[c] = 0;
    }
    if (!meterStale && std::equal(lit, lit + 2, meterLit) && std::equal(hold, hold + 2, meterHold)
        && clipLatched == meterClip)
        return;
    std::copy(lit, lit + 2, meterLit);
    std::copy(hold, hold + 2, meterHold);
    meterClip = clipLatched;
    meterStale = false;
    ++meterRepaints;
    if (painted) {
        painted->litLeft = std::int16_t(lit[0]);
        painted->litRight = std::int16_t(lit[1]);
        painted->holdLeft = std::int16_t(hold[0]);
        painted->holdRight = std::int16_t(hold[1]);
        painted->clipLatched = clipLatched;
        update(partRect(trackhdr::MeterFrame));
    }
}

// Entry point for new meter values in both looks.
void TrackHeaderWidget::setMeter(float left, float right, float peakLeft, float peakRight, bool clipLatched)
{
    if (painted) {
        // A copy, not a reference, because parts() may overwrite the same object. A difference
        // means that the header was laid out anew and needs a full repaint, not just the meter.
        const TrackHeaderParts before = painted->parts;
        const TrackHeaderParts& now = parts();
        if (!(before == now))
            update();
        // The layout has no meter, so the values are dropped.
        if (now.channels == 0)
            return;
        computeMeter(left, right, peakLeft, peakRight, clipLatched);
        return;
    }
    // The classic look shows the louder side as its level line.
    computeMeter(left, right, peakLeft, peakRight, clipLatched);
    // setLevel expects a fill between 0 and 1, not a linear level. It calls back into setMeter in
    // the painted look alone, so the two do not loop.
    setLevel(meterFillFromLinear(std::max(left, right)));
}
