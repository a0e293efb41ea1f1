#include "ui/theme/Prompts.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace morvellan::ui {

namespace {

QLabel* boldTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setWeight(QFont::Bold);
    label->setFont(f);
    return label;
}

} // namespace

QString promptCardTemplate(const QString& name)
{
    QString text = QStringLiteral(
        "#TempoFollowPrompt { background: ${panelBgAlt}; border: 1px solid ${accent}; border-radius: 10px; }"
        "#TempoFollowPrompt QLabel { background: transparent; color: ${textStandard}; }"
        "#TempoFollowPrompt QLabel#Sub { color: ${textMuted}; }"
        "#TempoFollowPrompt QPushButton { background: ${panelBg}; color: ${textStandard}; border: 1px solid ${borderSubtle}; border-radius: 6px; padding: 5px 14px; }"
        "#TempoFollowPrompt QPushButton:hover { border-color: ${accent}; }"
        "#TempoFollowPrompt QPushButton#Primary { background: ${accent}; color: ${textActive}; border-color: ${accent}; font-weight: 600; }");
    return text.replace(QLatin1String("TempoFollowPrompt"), name);
}

void placePrompt(QWidget* prompt)
{
    QWidget* parent = prompt ? prompt->parentWidget() : nullptr;
    if (!parent)
        return;
    prompt->move(std::max(8, (parent->width() - prompt->width()) / 2), 74);
}

PromptCard::PromptCard(QWidget* parent, const QString& objectName)
    : QFrame(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    setFrameShape(QFrame::NoFrame);
    applyThemeTemplate(this, promptCardTemplate(objectName));
}

PromptCard::~PromptCard() = default;

void PromptCard::present()
{
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    adjustSize();
    placePrompt(this);
    raise();
    show();
}

QPushButton* PromptCard::addButton(QBoxLayout* row, const QString& text, bool primary)
{
    auto* button = new QPushButton(text, this);
    button->setCursor(Qt::PointingHandCursor);
    if (primary)
        button->setObjectName(QStringLiteral("Primary"));
    row->addWidget(button);
    return button;
}

void PromptCard::startTimeout(int ms)
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("promptTimeout"));
    timer->setSingleShot(true);
    timer->setInterval(ms);
    connect(timer, &QTimer::timeout, this, [this] { dismiss(); });
    timer->start();
}

void PromptCard::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    deleteLater();
}

void PromptCard::accept(std::function<void()>& callback)
{
    std::function<void()> run = std::move(callback);
    callback = nullptr;
    dismiss();
    if (run)
        run();
}

bool PromptCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placePrompt(this);
    return false;
}

TempoSparkline::TempoSparkline(std::vector<double> bpm, QWidget* parent)
    : QWidget(parent)
    , m_bpm(std::move(bpm))
{
}

TempoSparkline::~TempoSparkline() = default;

void TempoSparkline::paintEvent(QPaintEvent*)
{
    const std::size_t n = m_bpm.size();
    if (n < 2)
        return;
    const auto [lo, hi] = std::minmax_element(m_bpm.begin(), m_bpm.end());
    const double low = *lo;
    const double range = std::max(*hi - low, 0.5);
    QPainterPath path;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF point(double(i) * (width() - 2) / double(n - 1) + 1,
                            (1 - (m_bpm[i] - low) / range) * (height() - 6) + 3);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(currentPalette()[PaletteRole::ledGold], 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

TempoFollowPrompt::TempoFollowPrompt(QWidget* parent, double lowBpm, double highBpm, std::vector<double> bpm,
                                     std::function<void()> onAccept)
    : PromptCard(parent, QStringLiteral("TempoFollowPrompt"))
    , m_accept(std::move(onAccept))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(16);
    const QString title = QStringLiteral("This song's tempo moves: %1 to %2 BPM")
                              .arg(std::lround(lowBpm))
                              .arg(std::lround(highBpm));
    first->addWidget(boldTitle(title, this), 1);
    auto* sparkline = new TempoSparkline(std::move(bpm), this);
    sparkline->setFixedSize(150, 30);
    sparkline->setAttribute(Qt::WA_TranslucentBackground);
    first->addWidget(sparkline, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(first);

    auto* sub = new QLabel(
        QStringLiteral("Make the project's tempo follow it exactly, so the bar lines stay on the beat for the whole song?"),
        this);
    sub->setObjectName(QStringLiteral("Sub"));
    layout->addWidget(sub);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    QPushButton* keep = addButton(row, QStringLiteral("Keep one tempo"), false);
    QPushButton* follow = addButton(row, QStringLiteral("Follow the song's tempo"), true);
    layout->addLayout(row);
    connect(keep, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(follow, &QPushButton::clicked, this, [this] { accept(m_accept); });

    present();
    startTimeout(20000);
}

TempoFollowPrompt::~TempoFollowPrompt() = default;

} // namespace morvellan::ui
