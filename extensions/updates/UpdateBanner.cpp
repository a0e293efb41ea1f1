/*
 * Builds a framed card with a title, a text, a progress bar and two buttons, and reuses it for
 * successive messages. show() replaces texts, actions and timer together, then places the card;
 * the buttons run whatever action the last show() stored. An event filter on the parent keeps the
 * card centred while the parent is resized. A click does not hide the card by itself, so an action
 * that should close it has to do so.
 */
#include "extensions/updates/UpdateBanner.h"

#include "ui/theme/ThemeTemplate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace upd {
namespace {

// The selectors match the object names set in the constructor; renaming UpdateBanner, Sub or
// Primary there drops the styling.
const char* kBannerSheet =
    "#UpdateBanner { background: ${panelBgAlt}; border: 1px solid ${accent}; border-radius: 10px; }"
    "#UpdateBanner QLabel { background: transparent; color: ${textStandard}; }"
    "#UpdateBanner QLabel#Sub { color: ${textMuted}; }"
    "#UpdateBanner QPushButton { background: ${panelBg}; color: ${textStandard}; border: 1px solid ${borderSubtle};"
    " border-radius: 6px; padding: 5px 14px; }"
    "#UpdateBanner QPushButton:hover { border-color: ${accent}; }"
    "#UpdateBanner QPushButton#Primary { background: ${accent}; color: ${textActive}; border-color: ${accent};"
    " font-weight: 600; }"
    "#UpdateBanner QProgressBar { background: ${panelBg}; border: 1px solid ${borderSubtle}; border-radius: 4px;"
    " height: 8px; }"
    "#UpdateBanner QProgressBar::chunk { background: ${accent}; border-radius: 3px; }";

} // namespace

Banner::Banner(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("UpdateBanner"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFrameShape(QFrame::NoFrame);

    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setWeight(QFont::Bold);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("Sub"));
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(520);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->hide();
    m_plain = new QPushButton(this);
    m_plain->setCursor(Qt::PointingHandCursor);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("Primary"));
    m_primary->setCursor(Qt::PointingHandCursor);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_text);
    column->addWidget(m_progress);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(m_plain);
    row->addWidget(m_primary);
    column->addLayout(row);

    // Calls a copy, because the action may call show() again, which would replace the stored
    // function while it runs.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (auto action = m_primaryAction)
            action();
    });
    connect(m_plain, &QPushButton::clicked, this, [this] {
        if (auto action = m_plainAction)
            action();
    });
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    if (parent)
        parent->installEventFilter(this);
    applyThemeTemplate(this, QString::fromLatin1(kBannerSheet));
    QFrame::hide();
}

void Banner::show(const QString& title, const QString& text, const QString& primaryLabel,
                  std::function<void()> primary, const QString& plainLabel, std::function<void()> plain,
                  int autoHideMs)
{
    m_title->setText(title);
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    m_primary->setText(primaryLabel);
    m_primary->setVisible(!primaryLabel.isEmpty());
    m_plain->setText(plainLabel);
    m_plain->setVisible(!plainLabel.isEmpty());
    m_progress->hide();
    m_primaryAction = std::move(primary);
    m_plainAction = std::move(plain);
    // A timer left over from an earlier message is restarted or stopped here; otherwise it would
    // hide the new one early.
    if (autoHideMs > 0)
        m_timer->start(autoHideMs);
    else
        m_timer->stop();
    // Comes after the texts and visibility are set, since hidden labels and buttons take no room
    // in the size place() computes.
    place();
    raise();
    QFrame::show();
}

void Banner::place()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    adjustSize();
    // A parent 1000 wide and a card 400 wide give x = 300; in a parent 300 wide the centred x
    // would be -50, so 8 is used.
    move(std::max(8, (parent->width() - width()) / 2), 170);
}

bool Banner::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden card is skipped, as show() places it anyway. The event goes on to the base class,
    // so the parent still gets its resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

} // namespace upd
