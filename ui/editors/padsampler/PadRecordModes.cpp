/*
 * Builds a modal dialog that asks how a pad performance should be recorded and keeps the answer as
 * a mode number. The full constructor lays out the title, three option buttons from addOption and
 * a cancel button, then applies the themed style sheet last. A click stores the mode before it
 * closes the dialog, so chosenMode can be read as soon as the dialog returns.
 */
#include "ui/editors/padsampler/PadRecordModes.h"

#include "ui/theme/ThemeTemplate.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace padrec {

namespace {

// The selectors match the object names set in the constructor and in addOption, so a name has to
// change in both places. The hover rule follows the current="true" rule with equal weight, so
// hovering replaces the accent border of the current option.
const char* const kStyle =
    "QDialog { background: ${panelBg}; }QLabel#PadRecTitle {  color: ${textBright}; font-size: 16px; font-weight: 600; "
    "background: transparent; }QFrame#PadRecDivider { background: ${border}; border: none; }QPushButton#PadRecOption {  "
    "background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: ${radius.panel|10px};  text-align: left; "
    "}QPushButton#PadRecOption[current=\"true\"] { border: 1px solid ${accent}; }QPushButton#PadRecOption:hover {  "
    "background: ${hoverBg}; border: 1px solid ${borderActive}; }QPushButton#PadRecOption:pressed { background: "
    "${buttonPressed}; }QLabel#PadRecHeading {  color: ${textBright}; font-size: 13px; font-weight: 600; background: "
    "transparent; }QLabel#PadRecDetail {  color: ${textMuted}; font-size: 11px; background: transparent; "
    "}QPushButton#PadRecCancel {  background: transparent; color: ${textMuted}; border: 1px solid ${border};  "
    "border-radius: ${radius.control|8px}; padding: 6px 14px; font-size: 12px; }QPushButton#PadRecCancel:hover { color: "
    "${textBright}; border-color: ${borderActive}; }";

} // namespace

ModeDialog::ModeDialog(QWidget* parent, int currentMode) : QDialog(parent)
{
    // Starting at 0 makes closing the dialog with Escape or the window button read the same as
    // "Cancel". The other constructor leaves the member at -1.
    m_chosen = 0;
    setWindowTitle(QStringLiteral("Record Pads"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("How should this take be recorded?"), this);
    title->setObjectName(QStringLiteral("PadRecTitle"));
    layout->addWidget(title);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("PadRecDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    layout->addSpacing(2);
    addOption(layout, 3, QStringLiteral("Audio clips, one per hit"),
              QStringLiteral("Each press drops that pad's sound on the timeline at the moment you played it, cut to "
                             "the pad's slice, on a track per pad."),
              currentMode);
    addOption(layout, 2, QStringLiteral("One audio clip"),
              QStringLiteral("The whole performance bounced to a single clip on one track."), currentMode);
    addOption(layout, 1, QStringLiteral("Pattern (MIDI notes)"),
              QStringLiteral("Notes in a pattern clip, each one remembering the pad it was played on - so it replays "
                             "the same sounds and stays editable in the Piano Roll."),
              currentMode);
    layout->addSpacing(4);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("PadRecCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_chosen = 0;
        reject();
    });
    setStyleSheet(expandThemeTemplate(QString::fromLatin1(kStyle)));
}

QPushButton* ModeDialog::addOption(QVBoxLayout* layout, int mode, const QString& heading, const QString& detail,
                                   int currentMode)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("PadRecOption"));
    // The style sheet picks out the current mode through this dynamic property. It is set before
    // the constructor applies the sheet; a change after that would need the button to be
    // repolished before it shows.
    button->setProperty("current", mode == currentMode);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // The button has no text or icon of its own to take a size from, and QPushButton ignores an
    // inner layout in its size hint, so the minimum height makes room for the two labels.
    button->setMinimumHeight(66);
    auto* inside = new QVBoxLayout(button);
    inside->setContentsMargins(16, 10, 16, 10);
    inside->setSpacing(2);
    auto* head = new QLabel(heading, button);
    head->setObjectName(QStringLiteral("PadRecHeading"));
    auto* body = new QLabel(detail, button);
    body->setObjectName(QStringLiteral("PadRecDetail"));
    body->setWordWrap(true);
    // The labels cover much of the button. Letting mouse events pass through them means that a
    // click on the text still presses the button.
    for (QLabel* label : { head, body }) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(label);
    }
    connect(button, &QPushButton::clicked, this, [this, mode] {
        m_chosen = mode;
        accept();
    });
    // Without a layout the button is still a child of the dialog, and the caller has to place it.
    if (layout)
        layout->addWidget(button);
    return button;
}

} // namespace padrec
