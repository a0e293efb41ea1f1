/*
 * Builds a window with one row of checkable step buttons per track, led by a mute toggle and a
 * label, and turns a click into a stepToggled or trackMuteToggled signal. It keeps no pattern
 * apart from the checked state of the buttons, so a listener has to store whatever must outlive
 * the window. The widgets are made once in the constructor, and stepButtons[t][s] and
 * muteButtons[t] use the same indices, counted from 0, that the signals carry.
 */
#include "ui/stepseq/ChannelRackWindow.h"

#include "ui/theme/ThemeTemplate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Counts below 1 are raised to 1, so 0 tracks with 16 steps still gives one row of 16 buttons.
ChannelRackWindow::ChannelRackWindow(QWidget* parent, int tracks, int steps)
    : QMainWindow(parent), trackCount(std::max(1, tracks)), stepCount(std::max(1, steps))
{
    setWindowTitle(QStringLiteral("Channel Rack"));
    resize(920, 420);
    // Expanded once: the grid keeps the colours of the theme it was built in.
    offStyle = expandThemeTemplate(QStringLiteral("QPushButton { background-color: ${buttonBg}; color: "
                                                  "${textStandard}; border: 1px solid ${buttonBorder}; "
                                                  "border-radius: 3px; }"));
    onStyle = expandThemeTemplate(QStringLiteral("QPushButton { background-color: ${accent}; color: "
                                                 "${textOnAccent}; border: 1px solid ${accentDim}; "
                                                 "border-radius: 3px; }"));
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    for (int t = 0; t < trackCount; ++t) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* mute = new QPushButton(QStringLiteral("Mute"), central);
        mute->setCheckable(true);
        mute->setFixedWidth(56);
        connect(mute, &QPushButton::toggled, this, [this, t](bool on) { emit trackMuteToggled(t, on); });
        row->addWidget(mute);
        muteButtons.append(mute);
        auto* label = new QLabel(QStringLiteral("Track %1").arg(t + 1), central);
        label->setFixedWidth(90);
        row->addWidget(label);
        QList<QPushButton*> buttons;
        for (int s = 0; s < stepCount; ++s) {
            auto* b = new QPushButton(QString::number(s + 1), central);
            b->setCheckable(true);
            b->setFixedSize(40, 26);
            b->setStyleSheet(offStyle);
            // The indices are captured by value because the loops are over when a click arrives. A
            // listener receives step 0 for the button labelled 1.
            connect(b, &QPushButton::toggled, this, [this, b, t, s](bool on) {
                b->setStyleSheet(on ? onStyle : offStyle);
                emit stepToggled(t, s, on);
            });
            row->addWidget(b);
            buttons.append(b);
        }
        row->addStretch(1);
        stepButtons.append(buttons);
        column->addLayout(row);
    }
    column->addStretch(1);
    setCentralWidget(central);
}

void ChannelRackWindow::onStepToggled(int t, int s, bool state)
{
    // The row index is tested before stepButtons[t] is read, so the order of these tests matters;
    // indices off the grid emit nothing.
    if (t < 0 || t >= stepButtons.size() || s < 0 || s >= stepButtons[t].size())
        return;
    QPushButton* b = stepButtons[t][s];
    b->setStyleSheet(b->isChecked() ? onStyle : offStyle);
    emit stepToggled(t, s, state);
}

void ChannelRackWindow::onMuteToggled(int t, bool state)
{
    emit trackMuteToggled(t, state);
}
