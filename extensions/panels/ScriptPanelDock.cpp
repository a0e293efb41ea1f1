/*
 * Shows one dock panel at a time below a row of chips, and can move itself into a separate window
 * and back. While the dock is open or popped out, a timer ticks the panel widget and compares the
 * registry's change counter, rebuilding the chips when it moved. Chip clicks, selectPanel and the
 * fallback after a rebuild all switch panels through bindTo. Opening and closing animate the
 * height, and `naturalHeight` carries the height from one opening to the next. PanelHost is the
 * plain counterpart for a single fixed panel, driven by change notifications instead of a timer.
 */
#include "extensions/panels/ScriptPanelDock.h"

#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QEasingCurve>
#include <QVBoxLayout>

#include <algorithm>

namespace ScriptPanelView {

using Scripts::Panels::Placement;
using Scripts::Panels::Registry;

namespace {

constexpr int kOpenMs = 160;

QString hex(PaletteRole role)
{
    return currentPalette()[role].name(QColor::HexRgb);
}

} // namespace

void styleChip(QPushButton* button, bool active)
{
    if (!button)
        return;
    const QString bg = hex(active ? PaletteRole::buttonActiveBg : PaletteRole::buttonBg);
    const QString fg = hex(active ? PaletteRole::buttonActiveText : PaletteRole::textSecondary);
    const QString edge = hex(active ? PaletteRole::borderActive : PaletteRole::buttonBorder);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:3px;"
                                         "padding:1px 10px;font-size:10px;}QPushButton:hover{background:%4;}")
                              .arg(bg, fg, edge, hex(PaletteRole::buttonHover)));
}

ScriptPanelDock::ScriptPanelDock(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScriptPanelDock"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header = new QWidget(this);
    header->setFixedHeight(26);
    header->setAttribute(Qt::WA_StyledBackground);
    headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 3, 6, 3);
    headerLayout->setSpacing(4);
    // The stretch keeps "Pop out" at the right edge; rebuildChips inserts its chips from index 0,
    // in front of it.
    headerLayout->addStretch(1);
    popButton = new QPushButton(QStringLiteral("Pop out"), header);
    popButton->setFixedHeight(20);
    popButton->setCursor(Qt::PointingHandCursor);
    headerLayout->addWidget(popButton);
    connect(popButton, &QPushButton::clicked, this, [this] { setPoppedOut(!poppedOut); });

    widget = new ScriptPanelWidget(this);
    layout->addWidget(header, 0);
    layout->addWidget(widget, 1);

    heightAnimation = new QVariantAnimation(this);
    setNaturalDuration(heightAnimation, kOpenMs);
    heightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // setFixedHeight sets the minimum and the maximum on every step, so the layout cannot override
    // the animated height.
    connect(heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });
    // An end value of 0 means the dock was closing, so it hides. The limits are then released, or
    // the dock would stay locked at the last animated height.
    connect(heightAnimation, &QVariantAnimation::finished, this, [this] {
        if (heightAnimation->endValue().toInt() <= 0)
            hide();
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    });

    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    // The rebuild is not forced, so on most ticks it costs one comparison of counters.
    connect(&ticker, &QTimer::timeout, this, [this] {
        widget->tick();
        rebuildChips(false);
    });
    applyTheme();
    hide();
}

ScriptPanelDock::~ScriptPanelDock()
{
    if (popWindow && !poppedOut)
        delete popWindow.data();
}

void ScriptPanelDock::applyTheme()
{
    header->setStyleSheet(QStringLiteral("background-color:%1;border-top:1px solid %2;")
                              .arg(hex(PaletteRole::panelBgAlt), hex(PaletteRole::borderSubtle)));
    popButton->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:3px;"
                                            "padding:1px 8px;font-size:10px;}QPushButton:hover{background:%4;}")
                                 .arg(hex(PaletteRole::buttonBg), hex(PaletteRole::textSecondary),
                                      hex(PaletteRole::buttonBorder), hex(PaletteRole::buttonHover)));
    highlightChips();
    update();
}

// Must follow every bindTo, since the active chip is found by comparing its stored id with the
// widget's current one.
void ScriptPanelDock::highlightChips()
{
    for (QPushButton* chip : chips)
        styleChip(chip, chip->property("panelId").toString() == widget->panelId);
}

// Clears the flag of the panel being left before the widget forgets its id. That record may
// already be destroyed, hence the null test.
void ScriptPanelDock::bindTo(const QString& id)
{
    if (Scripts::Panels::Panel* old = Registry::instance().find(widget->panelId))
        old->visible = false;
    widget->setPanelId(id);
}

void ScriptPanelDock::rebuildChips(bool force)
{
    Registry& registry = Registry::instance();
    if (!force && registry.changeCount == lastChange)
        return;
    lastChange = registry.changeCount;
    for (QPushButton* chip : chips) {
        // deleteLater frees the chip only back in the event loop, so it is hidden now to keep it
        // from showing beside its replacement.
        chip->hide();
        chip->deleteLater();
    }
    chips.clear();
    int at = 0;
    QString first;
    for (const auto& p : registry.panels) {
        if (p->placement != Placement::Dock || p->orphaned)
            continue;
        if (first.isEmpty())
            first = p->id;
        auto* chip = new QPushButton(p->title, header);
        chip->setFixedHeight(20);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("panelId", p->id);
        // A copy, because the record may be destroyed before the chip is clicked.
        const QString id = p->id;
        connect(chip, &QPushButton::clicked, this, [this, id] {
            bindTo(id);
            highlightChips();
            widget->update();
        });
        headerLayout->insertWidget(at++, chip);
        chips.append(chip);
    }
    // Keeps the current selection while it is still a live dock panel. Otherwise the first dock
    // panel in creation order takes over, or an empty id when there is none.
    const Scripts::Panels::Panel* shown = registry.find(widget->panelId);
    if (shown && shown->placement == Placement::Dock && !shown->orphaned) {
        highlightChips();
        return;
    }
    bindTo(first);
    highlightChips();
    widget->update();
}

void ScriptPanelDock::animateHeight(int from, int to)
{
    heightAnimation->stop();
    heightAnimation->setStartValue(from);
    heightAnimation->setEndValue(to);
    heightAnimation->start();
}

void ScriptPanelDock::open()
{
    if (opened)
        return;
    opened = true;
    rebuildChips(true);
    show();
    ticker.start();
    // Starts from 0 whatever height the widget had, and ends at the height stored by the last
    // close.
    animateHeight(0, naturalHeight);
}

void ScriptPanelDock::toggle()
{
    if (!skinparts::scriptingEnabled())
        return;
    // A popped out dock is brought back rather than closed; `opened` then decides whether it
    // shows.
    if (poppedOut) {
        setPoppedOut(false);
    } else if (opened) {
        opened = false;
        // Must be read before the animation shrinks the dock. Closing at 240 runs from 240 to 0,
        // and the next open runs from 0 to 240; a height of 0 is not stored, as the dock would
        // then open to nothing.
        if (height() > 0)
            naturalHeight = height();
        ticker.stop();
        heightAnimation->stop();
        // The dock stays visible while it shrinks; the finished handler hides it at 0.
        animateHeight(height(), 0);
    } else if (Scripts::Panels::panelsExist()) {
        open();
    }
}

void ScriptPanelDock::selectPanel(const QString& id)
{
    bindTo(id);
    highlightChips();
    widget->update();
}

void ScriptPanelDock::setPoppedOut(bool popped)
{
    if (popped == poppedOut)
        return;
    poppedOut = popped;
    if (popped) {
        // A running animation would go on forcing its height inside the new window. stop() does
        // not emit finished, so the height limits are released by hand below.
        heightAnimation->stop();
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setWindowTitle(QStringLiteral("Extension Panels"));
        // At least 420 by 320: a dock 900 wide with a natural height of 200 gets a window of 900
        // by 320.
        window->resize(std::max(width(), 420), std::max(naturalHeight, 320));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        setParent(window);
        layout->addWidget(this);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        popButton->setText(QStringLiteral("Dock"));
        popWindow = window;
        window->show();
        // setParent hides a widget, so the dock needs its own show() besides the window's.
        show();
        ticker.start();
        return;
    }
    if (!popWindow)
        return;
    QWidget* window = popWindow.data();
    // The dock has to leave the window before deleteLater below, because a window deletes its
    // children with it.
    setParent(homeParent.data());
    if (homeLayout)
        homeLayout->insertWidget(std::max(homeIndex, 0), this);
    popButton->setText(QStringLiteral("Pop out"));
    popWindow = nullptr;
    window->deleteLater();
    setFixedHeight(naturalHeight);
    // Popping out does not change `opened`, so a dock that was closed before returns hidden and
    // with its timer stopped.
    if (!opened) {
        hide();
        ticker.stop();
    } else {
        show();
        ticker.start();
    }
}

PanelHost::PanelHost(const QString& panelId, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    widget = new ScriptPanelWidget(this);
    layout->addWidget(widget, 1);
    widget->setPanelId(panelId);
    // A hidden host skips the tick, so its panel costs no script time while another page or
    // section is in front.
    registerChangeListener(this, [this] {
        if (isVisible())
            widget->tick();
    });
    hide();
}

} // namespace ScriptPanelView
