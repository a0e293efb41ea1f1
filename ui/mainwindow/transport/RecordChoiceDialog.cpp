/*
 * Asks what to record on a stack of two pages, the second made of custom-painted input rows. The
 * first page sets the kind; audio moves on to the input page only if setInputStep has built it,
 * otherwise the dialog accepts at once. While the input page exists, a change listener drives
 * liveCheck, which turns the feed's peaks into bar lengths and moves the selection along with the
 * detected route. The first click on a row ends that following for the rest of the dialog's life.
 * The result stays in the members, to be read through the accessors after the dialog closes.
 */
#include "ui/mainwindow/transport/RecordChoiceDialog.h"

#include "ui/mainwindow/tracks/TrackInputPopup.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

// These rules find their widgets by object name, so a name changed in the code below loses its
// styling without any compile error. The ${...} fields are filled in by expandThemeTemplate in the
// constructor.
const char* const kSheet = R"(
QDialog { background: ${panelBg}; }
QWidget#RecPage { background: transparent; }
QLabel#RecTitle { color: ${textBright}; font-size: 17px; font-weight: 600; background: transparent; }
QLabel#RecSub { color: ${textSecondary}; font-size: 13px; background: transparent; }
QFrame#RecDivider { background: ${border}; border: none; }
QPushButton#RecOption { background: ${surfaceRaised}; color: ${textStandard}; border: 1px solid ${border};
  border-radius: ${radius.panel|12px}; text-align: left; padding-left: 16px; font-size: 16px; font-weight: 600; }
QPushButton#RecOption:hover { background: ${hoverBg}; border: 1px solid ${borderActive}; color: ${textActive}; }
QPushButton#RecOption:pressed { background: ${buttonPressed}; }
QPushButton#RecBack { background: ${buttonBg}; color: ${textStandard}; border: none; border-radius: ${radius.control|5px};
  min-height: 32px; padding: 0 14px; font-size: 13px; font-weight: 500; }
QPushButton#RecBack:hover { background: ${buttonHover}; }
QPushButton#RecBack:pressed { background: ${buttonPressed}; }
QPushButton#RecGo { background: ${armBg}; color: ${armInk}; border: none; border-radius: ${radius.control|5px};
  min-height: 32px; padding: 0 14px; font-size: 13px; font-weight: 600; }
)";

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("RecDivider"));
    line->setFixedHeight(1);
    return line;
}

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

/** A blank "RecPage" page and its column, 24 px at the sides, 22 at the top. */
QVBoxLayout* pageColumn(QWidget* parent, int bottom, int spacing, QWidget*& page)
{
    // The page goes back through the reference because the return value is its column, which
    // callers fill; both are needed to add the page to the stack.
    page = new QWidget(parent);
    page->setObjectName(QStringLiteral("RecPage"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 22, 24, bottom);
    v->setSpacing(spacing);
    return v;
}

QIcon recordDot(qreal ratio)
{
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below stays in
    // 10 x 10 units: a ratio of 2 gives 20 x 20 pixels and a sharp dot.
    QPixmap pm(QSize(10, 10) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::armInk));
    p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    return QIcon(pm);
}

} // namespace

namespace recinputui {

OptionRow::OptionRow(const QString& title_, const QString& subtitle_, int firstChannel_, int kind_, bool compact_,
                     std::function<void()> clicked, QWidget* parent)
    : QWidget(parent)
    , title(title_)
    , subtitle(subtitle_)
    , firstChannel(firstChannel_)
    , kind(kind_)
    , compact(compact_)
    , m_clicked(std::move(clicked))
{
}

// Both layouts leave 18 px free at the right edge. The 17 px height holds two bars of 7 with a gap
// of 3. liveCheck scales levels to this width, so painting and measuring must share this method.
QRect OptionRow::barArea() const
{
    return compact ? QRect(width() - 198, height() / 2 - 8, 180, 17) : QRect(width() - 198 - 30, height() / 2 - 8, 210, 17);
}

void OptionRow::setSelected(bool on)
{
    if (selected == on)
        return;
    selected = on;
    update();
}

void OptionRow::setBars(int first, int second)
{
    // Live checks come many times a second; unchanged lengths cost no repaint, and changed ones
    // repaint only the bars.
    if (bars[0] == first && bars[1] == second)
        return;
    bars[0] = first;
    bars[1] = second;
    update(barArea());
}

void OptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A click counts only when the button is released inside the row, so dragging off cancels it.
    // An empty callback is tolerated.
    if (rect().contains(event->position().toPoint()) && m_clicked)
        m_clicked();
}

void OptionRow::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void OptionRow::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void OptionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int tokenIndex = shapeTokenIndex(u"radius.panel");
    const float token = tokenIndex >= 0 ? currentPalette().shape[tokenIndex] : -1.0f;
    // A missing or negative theme token falls back to a radius of 8.
    const double radius = token >= 0 ? token : 8.0;
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the antialiased
    // border crisp and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(role(selected || hovered ? PaletteRole::borderActive : PaletteRole::border), 1));
    p.setBrush(role(selected ? PaletteRole::selectionBg : hovered ? PaletteRole::hoverBg : PaletteRole::surfaceRaised));
    p.drawRoundedRect(frame, radius, radius);
    if (selected)
        drawCheckMark(p, 17, height() / 2 - 6, 12, 2, role(PaletteRole::accentBright));

    const QRect area = barArea();
    // Text starts at x = 44, so this width ends it 8 px before the bars; the subtitle is elided to
    // fit, the title is not.
    const int textWidth = area.left() - 52;
    p.setFont(makeUiFont(compact ? 13 : 14, 600, true));
    p.setPen(role(selected ? PaletteRole::textActive : PaletteRole::textStandard));
    p.drawText(QRect(44, compact ? 7 : 13, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(makeUiFont(11, 400, true));
    p.setPen(role(selected ? PaletteRole::textSecondary : PaletteRole::textMuted));
    p.drawText(QRect(44, compact ? 26 : 35, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(subtitle, Qt::ElideRight, textWidth));

    // The bars are plain pixel rectangles, so smoothing goes off once the rounded shapes and text
    // are done.
    p.setRenderHint(QPainter::Antialiasing, false);
    auto bar = [&](int y, int length) {
        const int w = area.width();
        // The top tenth of the bar takes the second colour. At width 180 the knee is 162, so a
        // length of 170 paints 162 px low and 8 px mid.
        const int knee = int(w * 0.9);
        p.fillRect(QRect(area.left(), y, w, 7), role(PaletteRole::trackMeterWell));
        if (const int low = std::min(length, knee); low > 0)
            p.fillRect(QRect(area.left(), y, low, 7), role(PaletteRole::meterLow));
        if (length > knee)
            p.fillRect(QRect(area.left() + knee, y, length - knee, 7), role(PaletteRole::meterMid));
    };
    if (kind == 2) {
        bar(area.top(), bars[0]);
        bar(area.top() + 10, bars[1]);
    } else {
        // A mono row centres its single 7 px bar in the 17 px area, with 5 px above and below.
        bar(area.top() + 5, bars[0]);
    }
}

RememberToggle::RememberToggle(const QString& text_, QWidget* parent)
    : QWidget(parent)
    , text(text_)
{
}

void RememberToggle::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!rect().contains(event->position().toPoint()))
        return;
    // No signal is sent; the state is simply read later through rememberChecked.
    checked = !checked;
    update();
}

void RememberToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(0.5, 4.5, 15, 15);
    p.setPen(QPen(role(checked ? PaletteRole::accent : PaletteRole::border), 1));
    p.setBrush(role(checked ? PaletteRole::accent : PaletteRole::fieldBg));
    p.drawRoundedRect(box, 3, 3);
    if (checked)
        drawCheckMark(p, 3.5, 8, 9, 1.6, role(PaletteRole::textOnAccent));
    p.setFont(makeUiFont(12, 400, true));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRect(24, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace recinputui

using recinputui::OptionRow;

RecordChoiceDialog::RecordChoiceDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Record"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedWidth(520);
    setStyleSheet(expandThemeTemplate(QString::fromLatin1(kSheet)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("RecPage"));
    outer->addWidget(m_pages);

    QWidget* page = nullptr;
    QVBoxLayout* v = pageColumn(m_pages, 24, 14, page);
    v->addWidget(label(QStringLiteral("Which would you like to record?"), "RecTitle", page));
    v->addWidget(divider(page));
    v->addSpacing(4);
    auto option = [&](const QString& text, const QString& icon) {
        auto* b = new QPushButton(QIcon(QStringLiteral(":/icons-on-dark") + icon), text, page);
        b->setObjectName(QStringLiteral("RecOption"));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(96, 96));
        b->setMinimumHeight(120);
        v->addWidget(b);
        return b;
    };
    m_audio = option(QStringLiteral("   Record Audio"), QStringLiteral("/audio-rec-option.svg"));
    m_midi = option(QStringLiteral("   Record MIDI"), QStringLiteral("/midi-rec-option.svg"));
    // The kind is stored before the page changes, so it already reads 1 while the input page is
    // open; Back sets it to 0 again.
    connect(m_audio, &QPushButton::clicked, this, [this] {
        m_kind = 1;
        if (m_inputStep)
            showPage(1);
        else
            accept();
    });
    connect(m_midi, &QPushButton::clicked, this, [this] {
        m_kind = 2;
        accept();
    });
    m_pages->addWidget(page);
    showPage(0);
}

RecordChoiceDialog::~RecordChoiceDialog()
{
    // The listener's callback captures this dialog, so it must not outlive it. The id is still 0
    // when setInputStep never ran.
    unregisterChangeListener(m_listener);
}

void RecordChoiceDialog::showPage(int index)
{
    // Without the input page the stack holds one page, so a request for page 1 is ignored.
    if (index < 0 || index >= m_pages->count())
        return;
    m_pages->setCurrentIndex(index);
    // A stack asks for the room of its largest page; fixing the height to the current page's hint
    // keeps the short question from being as tall as the input list.
    setFixedHeight(m_pages->currentWidget()->sizeHint().height());
    if (m_go) {
        // Enter triggers Record only on the input page. The button does not exist until
        // setInputStep has run, hence the null check.
        m_go->setDefault(index == 1);
        m_go->setAutoDefault(index == 1);
    }
}

void RecordChoiceDialog::setInputStep(const recinputui::Feed& feed)
{
    // The page is built once; a second call is ignored, along with its feed.
    if (m_inputStep)
        return;
    m_feed = feed;
    m_inputStep = true;
    QWidget* page = nullptr;
    QVBoxLayout* v = pageColumn(m_pages, 18, 0, page);
    v->addWidget(label(QStringLiteral("Which input is your mic on?"), "RecTitle", page));
    v->addSpacing(6);
    m_status = label(QString(), "RecSub", page);
    v->addWidget(m_status);
    v->addSpacing(14);
    v->addWidget(divider(page));
    v->addSpacing(14);

    m_choices = recinputui::inputChoices(m_feed, false);
    // More than two inputs switch to compact rows in a scroll area. The real input count decides
    // where the feed offers it, then the channel count; with neither, the roomy layout is used.
    const bool many = m_feed.realInputCount ? m_feed.realInputCount() > 2
                                            : (m_feed.channelCount ? m_feed.channelCount() > 2 : false);
    QWidget* holder = page;
    QVBoxLayout* rows = v;
    if (many) {
        m_scroll = new QScrollArea(page);
        m_scroll->setObjectName(QStringLiteral("RecPage"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setObjectName(QStringLiteral("RecPage"));
        holder = new QWidget(m_scroll);
        holder->setObjectName(QStringLiteral("RecPage"));
        rows = new QVBoxLayout(holder);
        rows->setContentsMargins(0, 0, 10, 0);
        rows->setSpacing(0);
    }
    const int rowHeight = many ? 50 : 66;
    const int after = many ? 6 : 8;
    // Adds up the same heights that go into the layout, heading included, so the scroll area can
    // be fitted to its content. Any change to the spacing in this loop must be made in the sum
    // too.
    int total = 0;
    bool headed = false;
    for (int i = 0; i < m_choices.size(); ++i) {
        const recinputui::InputChoice& c = m_choices[i];
        // The heading goes in once, before the first stereo row, and only in the compact list.
        if (many && c.kind == 2 && !headed) {
            headed = true;
            rows->addSpacing(6);
            QLabel* heading = label(QStringLiteral("Stereo pairs"), "RecSub", holder);
            rows->addWidget(heading);
            rows->addSpacing(8);
            total += 6 + heading->sizeHint().height() + 8;
        }
        QString subtitle;
        if (c.kind == 2)
            subtitle = many ? QStringLiteral("Left and right") : QStringLiteral("Both inputs, left and right");
        else
            subtitle = c.detail.isEmpty() ? QStringLiteral("Mono, in the centre") : c.detail;
        const int index = i;
        auto* row = new OptionRow(c.label, subtitle, c.firstChannel, c.kind, many, [this, index] {
            // Set before selectRow for two reasons: clicking the row that is already selected
            // still pins it, although selectRow returns early, and the list does not scroll under
            // the pointer.
            m_userPicked = true;
            selectRow(index);
        }, holder);
        row->setObjectName(QStringLiteral("RecPage"));
        row->setFixedHeight(rowHeight);
        row->setCursor(Qt::PointingHandCursor);
        row->setAttribute(Qt::WA_Hover, true);
        m_rows.append(row);
        rows->addWidget(row);
        rows->addSpacing(after);
        total += rowHeight + after;
    }
    if (many) {
        rows->addStretch(1);
        m_scroll->setWidget(holder);
        // A compact row takes 50 + 6 = 56 px, so without the heading four rows need 224 px and
        // show in full, while six would need 336 and scroll within 308.
        m_scroll->setFixedHeight(std::min(total, 308));
        v->addWidget(m_scroll);
    }
    v->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_remember = new recinputui::RememberToggle(QStringLiteral("Remember for this interface"), page);
    m_remember->setObjectName(QStringLiteral("RecPage"));
    m_remember->setCursor(Qt::PointingHandCursor);
    m_remember->setFixedHeight(24);
    // Must use the same font as the toggle's paintEvent. The text starts at x = 24 there, which
    // leaves 4 px to spare.
    m_remember->setFixedWidth(QFontMetrics(makeUiFont(12, 400, true)).horizontalAdvance(m_remember->text) + 28);
    buttons->addWidget(m_remember);
    buttons->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Back"), page);
    m_back->setObjectName(QStringLiteral("RecBack"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setAutoDefault(false);
    m_go = new QPushButton(QStringLiteral(" Record"), page);
    m_go->setObjectName(QStringLiteral("RecGo"));
    m_go->setCursor(Qt::PointingHandCursor);
    m_go->setIcon(recordDot(devicePixelRatioF()));
    m_go->setIconSize(QSize(10, 10));
    buttons->addWidget(m_back);
    buttons->addWidget(m_go);
    v->addLayout(buttons);
    // Going back withdraws the audio answer, but the selected row and the user's pick are kept for
    // a return to this page.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_kind = 0;
        showPage(0);
    });
    connect(m_go, &QPushButton::clicked, this, &QDialog::accept);
    m_pages->addWidget(page);
    // Changes arriving within 60 ms of the last accepted one are dropped. The timer is invalid at
    // first, so the first change gets through.
    m_listener = registerChangeListener(this, [this] {
        if (m_throttle.isValid() && m_throttle.elapsed() < 60)
            return;
        m_throttle.start();
        liveCheck();
    });
    liveCheck();
    // Runs again for the page already showing, since only now is there a Record button whose
    // default state can be set.
    showPage(m_pages->currentIndex());
}

int RecordChoiceDialog::selectedCode() const
{
    // With no selection the index is -1 and the code is 0. The bounds check also covers a dialog
    // without an input step, whose choices are empty.
    return m_selected >= 0 && m_selected < m_choices.size() ? m_choices[m_selected].code : 0;
}

bool RecordChoiceDialog::rememberChecked() const
{
    return m_inputStep && m_remember && m_remember->checked;
}

OptionRow* RecordChoiceDialog::optionRow(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index] : nullptr;
}

QString RecordChoiceDialog::statusText() const
{
    return m_status ? m_status->text() : QString();
}

// An index of -1 clears the selection, as optionRow then returns null. The list scrolls to the new
// row only while the selection follows the route, not after a click.
void RecordChoiceDialog::selectRow(int index)
{
    if (index == m_selected)
        return;
    const int old = m_selected;
    m_selected = index;
    if (OptionRow* r = optionRow(old))
        r->setSelected(false);
    if (OptionRow* r = optionRow(index)) {
        r->setSelected(true);
        if (m_scroll && !m_userPicked)
            m_scroll->ensureWidgetVisible(r, 8, 8);
    }
}

void RecordChoiceDialog::liveCheck()
{
    if (!m_inputStep)
        return;
    const float* peaks = m_feed.peaks ? m_feed.peaks() : nullptr;
    // Every function in the feed may be unset. Without a channel count two channels are assumed,
    // and without peaks the bars stay empty.
    const int n = m_feed.channelCount ? m_feed.channelCount() : 2;
    const int realCount = m_feed.realInputCount ? m_feed.realInputCount() : n;
    for (OptionRow* row : std::as_const(m_rows)) {
        const int width = row->barArea().width();
        auto length = [&](int channel) {
            // The bounds check matters for the second bar of a pair, whose channel is firstChannel
            // + 1 and may lie past the last channel; it then shows 0.
            return peaks && channel >= 0 && channel < n ? levelToPixels(peaks[channel], width) : 0;
        };
        row->setBars(length(row->firstChannel), row->kind == 2 ? length(row->firstChannel + 1) : 0);
    }
    const recinput::Route route = m_feed.autoRoute ? m_feed.autoRoute() : recinput::Route {};
    // Until the user picks, the row with the route's first channel and count is selected: first 0
    // and count 2 finds the stereo row starting at channel 0. An invalid route or one without a
    // row gives -1, so an earlier automatic selection is cleared.
    if (!m_userPicked) {
        int match = -1;
        for (int i = 0; route.valid() && i < m_rows.size(); ++i)
            if (m_rows[i]->firstChannel == route.first && m_rows[i]->kind == route.count)
                match = i;
        selectRow(match);
    }
    QString text;
    // The order matters: a user's pick hides what the route says, and the route must be valid
    // before it is compared or named. The two-input wording comes before the general one, which
    // would also fit that route.
    if (m_userPicked)
        text = QStringLiteral("Make a sound to check it. The bar should move.");
    else if (!route.valid())
        text = QStringLiteral("Make a sound. The input that moves is your mic.");
    else if (route == recinput::Route { 0, 2 } && realCount <= 2)
        text = QStringLiteral("Heard on both inputs. Pick one if your mic is only on one.");
    else
        text = QStringLiteral("Heard on %1. Pick another if that's not right.").arg(routingChoiceLabel(route, realCount));
    // Setting the text only when it differs spares the label an update on each live check.
    if (m_status->text() != text)
        m_status->setText(text);
}
