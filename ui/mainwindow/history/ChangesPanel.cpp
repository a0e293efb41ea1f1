/*
 * Turns a project comparison into short texts and a scrolling list of rows grouped by track. The
 * panel rebuilds its headers and rows from each new result, and a registered listener then raises
 * the reveal count step by step, which gives each row its own fade value. A click on a row travels
 * through the row's callback to the panel's. Rows and headers are children of the scroll content,
 * and the panel's lists must match what the layout holds.
 */
#include "ui/mainwindow/history/ChangesPanel.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace projectdiff {

QString describeMove(double delta, double bpm, int beatsPerBar)
{
    if (bpm <= 0 || beatsPerBar < 1)
        return QStringLiteral("%1 s").arg(QString::number(delta, 'f', 3));
    return moveText(delta, bpm, beatsPerBar);
}

QString gainChangeText(double db)
{
    return signedDbText(db);
}

QString summaryText(const Result& result)
{
    int counts[3] = { 0, 0, 0 };
    // The clamp keeps a weight outside 0 to 2 from indexing past the array. Weights 2, 0 and 0
    // give "1 major" and "2 minor"; no changes give an empty text.
    for (const Change& c : result.changes)
        ++counts[std::clamp(c.weight, 0, 2)];
    QStringList parts;
    if (counts[2])
        parts << QStringLiteral("%1 major").arg(counts[2]);
    if (counts[1])
        parts << QStringLiteral("%1 notable").arg(counts[1]);
    if (counts[0])
        parts << QStringLiteral("%1 minor").arg(counts[0]);
    return parts.join(QStringLiteral("  \u00b7  "));
}

QList<Group> groupChanges(const Result& result)
{
    QList<Group> groups;
    for (const Change& c : result.changes) {
        // Changes without a track name fall under "Project", and so would those of a track with
        // that very name, since groups are matched by title alone.
        const QString title = c.trackName.isEmpty() ? QStringLiteral("Project") : c.trackName;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.title == title; });
        if (it == groups.end()) {
            groups.append({ title, c.weight, {} });
            // Appending can move the list's storage, so the iterator is taken again before it is
            // used.
            it = groups.end() - 1;
        }
        it->highest = std::max(it->highest, c.weight);
        it->changes.append(c);
    }
    // The sort must be stable to keep the order of first appearance among equals: A with 0, B with
    // 2 and C with 2 become B, C, A.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.highest > b.highest; });
    return groups;
}

ChangeRow::ChangeRow(const Change& c, QWidget* parent)
    : QWidget(parent)
    , change(c)
{
    setFixedHeight(26);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // A negative time means the change has no place to go to, so the row shows no hand, no hover
    // plate and takes no click.
    setCursor(change.seconds >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!change.detail.isEmpty())
        setToolTip(change.detail);
}

void ChangeRow::paintEvent(QPaintEvent*)
{
    // A row not yet revealed paints nothing but keeps its fixed height, so the list does not shift
    // while it fades in.
    if (reveal <= 0)
        return;
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The cube makes the fade fast at first and slow at the end: a reveal of 0.5 gives 0.125, so
    // the row sits 1.25 px low at 0.875 opacity.
    const double x = std::pow(1.0 - reveal, 3.0);
    p.translate(0, 10.0 * x);
    p.setOpacity(1.0 - x);
    const QRect area = rect().adjusted(0, 0, -1, 0);
    if (hovered && change.seconds >= 0) {
        QColor plate = pal[PaletteRole::hoverBg];
        plate.setAlpha(200);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(area.adjusted(2, 1, -2, -1)), 4, 4);
    }
    const bool major = change.weight == 2;
    if (major) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::accent]);
        p.drawRoundedRect(QRectF(15, height() / 2.0 - 5, 3, 10), 1.5, 1.5);
    }
    QFont f = font();
    f.setWeight(major ? QFont::Bold : QFont::Normal);
    p.setFont(f);
    p.setPen(major ? pal[PaletteRole::textBright] : pal[PaletteRole::textStandard]);
    // The text starts at 26 and leaves 10 px on the right; the floor of 0 covers a row narrower
    // than that.
    const int w = std::max(0, width() - 36);
    p.drawText(QRect(26, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(change.text, Qt::ElideRight, w));
}

void ChangeRow::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void ChangeRow::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void ChangeRow::mousePressEvent(QMouseEvent*)
{
    if (onActivated && change.seconds >= 0)
        onActivated(change);
}

GroupHeader::GroupHeader(const QString& t, bool m, QWidget* parent)
    : QWidget(parent)
    , title(t)
    , major(m)
{
    setFixedHeight(24);
}

void GroupHeader::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    QFont f = font();
    f.setWeight(QFont::Bold);
    // A font sized in pixels reports a point size of -1, which must not be reduced and set again.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    p.setFont(f);
    p.setPen(major ? pal[PaletteRole::accent] : pal[PaletteRole::textSecondary]);
    const int w = std::max(0, width() - 20);
    p.drawText(QRect(10, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(title, Qt::ElideRight, w));
}

ProjectDiffPanel::ProjectDiffPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProjectDiffPanel"));
    // A plain QWidget subclass needs this attribute to paint the background its style sheet sets.
    setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(this, QStringLiteral("#ProjectDiffPanel { background: ${panelBg}; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    titleLabel = new QLabel(this);
    applyThemeTemplate(titleLabel, QStringLiteral("color: ${textSecondary}; font-size: 10px; font-weight: 700; "
                                                  "letter-spacing: 1px; padding: 8px 12px 2px 12px; background: transparent;"));
    layout->addWidget(titleLabel);
    summaryLabel = new QLabel(this);
    applyThemeTemplate(summaryLabel, QStringLiteral("color: ${textMuted}; font-size: 10px; padding: 0 12px 6px 12px; "
                                                    "background: transparent;"));
    layout->addWidget(summaryLabel);
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyThemeTemplate(scroll, QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                              "QWidget#ProjectDiffRows { background: transparent; }"));
    // Made without a parent because the scroll area takes ownership in setWidget.
    content = new QWidget;
    content->setObjectName(QStringLiteral("ProjectDiffRows"));
    rowsLayout = new QVBoxLayout(content);
    rowsLayout->setContentsMargins(0, 0, 0, 8);
    rowsLayout->setSpacing(0);
    // This stretch stays the last layout item and pushes the rows to the top; setResult inserts
    // before it.
    rowsLayout->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    // The callback captures this, so the id is kept and the destructor removes the listener before
    // the panel is gone.
    listenerId = registerChangeListener(this, [this] { revealStep(); });
}

ProjectDiffPanel::~ProjectDiffPanel()
{
    unregisterChangeListener(listenerId);
}

// Each step adds 0.55 of a row, so neighbours overlap: after two steps the count is 1.1, row 0 is
// at 1 and row 1 at 0.1. Without panel animation the count goes straight to the end. Once it
// reaches the number of rows, further ticks return at once.
void ProjectDiffPanel::revealStep()
{
    const int n = int(rows.size());
    if (n == 0 || revealCount >= n)
        return;
    revealCount = uiprefs::current().animatePanels ? std::min<double>(n, revealCount + 0.55) : n;
    for (int i = 0; i < n; ++i) {
        const double value = std::clamp(revealCount - i, 0.0, 1.0);
        // Only rows whose value changed are repainted.
        if (value != rows[i]->reveal) {
            rows[i]->reveal = value;
            rows[i]->update();
        }
    }
}

void ProjectDiffPanel::setResult(const Result& result, const QString& title)
{
    // Old widgets are hidden now and deleted later, from the event loop, so a call made from
    // within a row's own click does not destroy the row that is still running its handler.
    for (ChangeRow* row : std::as_const(rows)) {
        rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    for (GroupHeader* header : std::as_const(headers)) {
        rowsLayout->removeWidget(header);
        header->hide();
        header->deleteLater();
    }
    rows.clear();
    headers.clear();
    if (emptyLabel) {
        rowsLayout->removeWidget(emptyLabel);
        emptyLabel->hide();
        emptyLabel->deleteLater();
        // Cleared so that the next call does not touch a label already handed over for deletion.
        emptyLabel = nullptr;
    }
    revealCount = 0;
    titleLabel->setText(title.toUpper());
    // The last item is the stretch, so inserting at count - 1 adds each widget below the earlier
    // ones and above the stretch.
    auto insert = [this](QWidget* w) { rowsLayout->insertWidget(rowsLayout->count() - 1, w); };
    if (result.isEmpty()) {
        summaryLabel->setText(QStringLiteral("No changes."));
        emptyLabel = new QLabel(QStringLiteral("Nothing has changed."), content);
        emptyLabel->setAlignment(Qt::AlignCenter);
        applyThemeTemplate(emptyLabel, QStringLiteral("color: ${textMuted}; font-size: 11px; padding: 18px 12px; "
                                                      "background: transparent;"));
        insert(emptyLabel);
        return;
    }
    summaryLabel->setText(summaryText(result));
    for (const Group& g : groupChanges(result)) {
        auto* header = new GroupHeader(g.title, g.highest == 2, content);
        insert(header);
        headers.append(header);
        for (const Change& c : g.changes) {
            auto* row = new ChangeRow(c, content);
            // The panel's callback is read at the click, not here, so it can be set or replaced
            // after the rows are built.
            row->onActivated = [this](const Change& change) {
                if (onChangeActivated)
                    onChangeActivated(change);
            };
            insert(row);
            rows.append(row);
        }
    }
    revealCount = 0;
}

} // namespace projectdiff
