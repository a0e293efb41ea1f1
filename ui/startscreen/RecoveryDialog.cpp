/*
 * Builds the dialog that offers autosaved sessions and runs it until the user is done.
 * askToRecover takes or loads the candidates, shows a fresh dialog for them and reads the outcome
 * from the exit code and the public fields chosen and remaining. Inside the dialog, row callbacks
 * lead to selectRow and updateDiscardLink, and an index means the same session in rows and in
 * candidates. Selection decides what is recovered and ticks decide what is discarded; neither
 * changes the other.
 */
#include "ui/startscreen/RecoveryDialog.h"

#include "ui/startscreen/RecoveryPrompt.h"
#include "ui/startscreen/RecoveryScan.h"
#include "ui/theme/ThemeTemplate.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

QPushButton* dialogButton(QWidget* parent, const QString& text, const QString& objectName, int minHeight)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // With focus refused here, Return is left to the dialog, which passes it to its default
    // button.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(minHeight);
    return b;
}

namespace recovery {

namespace {

// The selectors match object names set in the constructor, so renaming one side alone drops the
// styling. The ${...} names are not Qt style sheet syntax, which is why the text goes through
// expandThemeTemplate first.
const char* kStyle = R"(
QDialog { background: ${panelBg}; }
QLabel#RecTitle { color: ${textBright}; font-size: 18px; font-weight: 600; background: transparent; }
QLabel#RecBlurb { color: ${textMuted}; font-size: 12px; background: transparent; }
QFrame#RecList { background: ${surfaceRaised}; border: 1px solid ${border}; border-radius: 8px; }
QWidget#RecListHost, QScrollArea#RecScroll, QScrollArea#RecScroll > QWidget > QWidget { background: transparent; }
QPushButton { border-radius: 6px; padding: 7px 18px; font-size: 13px; }
QPushButton#RecGhost { background: transparent; color: ${textStandard}; border: 1px solid ${border}; }
QPushButton#RecGhost:hover { color: ${textBright}; border-color: ${borderActive}; }
QPushButton#RecPrimary { background: ${accent}; color: ${panelBg}; border: 1px solid ${accent}; font-weight: 600; }
QPushButton#RecPrimary:hover { background: ${borderActive}; }
QPushButton#RecLink { background: transparent; border: none; padding: 7px 0px; color: ${danger};
  text-decoration: underline; font-size: 12px; text-align: left; }
QPushButton#RecLink:hover { color: ${textBright}; }
)";

void removeFolderTree(const QString& folder)
{
    // An empty path must stop here: QDir takes it as the current directory, and the recursive
    // removal would start there.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

} // namespace

// Two or more sessions give a scrolling list, exactly one gives a card, and none leaves just the
// texts and buttons with the discard link hidden. Qt parents own the widgets, so the pointers kept
// in fields are not deleted by hand.
RecoveryDialog::RecoveryDialog(QWidget* parent, const QList<Candidate>& list)
    : QDialog(parent)
    , candidates(list)
{
    const int n = static_cast<int>(candidates.size());
    setWindowTitle(QStringLiteral("Recover Unsaved Work"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 22, 26, 20);
    layout->setSpacing(0);

    auto* title = new QLabel(n > 1 ? QStringLiteral("%1 sessions have unsaved work").arg(n)
                                   : QStringLiteral("Your last session didn't close properly"),
                             this);
    title->setObjectName(QStringLiteral("RecTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addSpacing(6);
    auto* blurb = new QLabel(n > 1 ? QStringLiteral("Morvellan autosaved each of them. Choose one to open; the others "
                                                    "stay here for next time unless you discard them.")
                                   : QStringLiteral("Morvellan autosaved it. Recovering opens that autosave; nothing "
                                                    "is written to the project until you save."),
                             this);
    blurb->setObjectName(QStringLiteral("RecBlurb"));
    blurb->setWordWrap(true);
    layout->addWidget(blurb);
    layout->addSpacing(16);

    if (n > 1) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("RecList"));
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(1, 1, 1, 1);
        frameLayout->setSpacing(0);
        auto* scroll = new QScrollArea(frame);
        scroll->setObjectName(QStringLiteral("RecScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto* host = new QWidget(scroll);
        host->setObjectName(QStringLiteral("RecListHost"));
        auto* hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->setSpacing(0);
        for (int i = 0; i < n; ++i) {
            auto* row = new prompt::SessionRow(candidates[i], host);
            // The index is captured by value because the loop variable is gone by the time a click
            // arrives.
            row->onSelect = [this, i] { selectRow(i); };
            // This reaches discardLink, which is created further down. That works because clicks
            // are not delivered until the constructor has finished and the dialog runs.
            row->onTickChanged = [this] { updateDiscardLink(); };
            hostLayout->addWidget(row);
            rows.append(row);
        }
        hostLayout->addStretch(1);
        // The final row leaves out its bottom separator. last() needs a non-empty list, which n >
        // 1 ensures.
        rows.last()->last = true;
        scroll->setWidget(host);
        // 94 is the fixed height SessionRow gives itself, so the two must change together. Up to
        // four rows show at once: 3 sessions give 282 px, while 6 give 376 px and scroll.
        scroll->setFixedHeight(std::min(n, 4) * 94);
        frame->setFixedHeight(scroll->height() + 4);
        frameLayout->addWidget(scroll);
        layout->addWidget(frame);
        // selectedIndex already starts at 0, but the row's own flag, which it paints from, still
        // has to be set.
        selectRow(0);
    } else if (n == 1) {
        card = new prompt::SessionCard(candidates[0], this);
        card->setMinimumWidth(440);
        // SessionCard paints at fixed offsets: its details line ends at 278 px and the
        // recorded-files chip starts at 283.5 px, so a session with media files needs the taller
        // card.
        card->setFixedHeight(candidates[0].mediaFiles.isEmpty() ? 278 : 304);
        layout->addWidget(card);
    }

    layout->addSpacing(18);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    discardLink = new QPushButton(this);
    discardLink->setObjectName(QStringLiteral("RecLink"));
    discardLink->setFlat(true);
    discardLink->setCursor(Qt::PointingHandCursor);
    discardLink->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(discardLink);
    buttons->addStretch(1);
    notNowButton = dialogButton(this, QStringLiteral("Not Now"), QStringLiteral("RecGhost"));
    notNowButton->setToolTip(
        QStringLiteral("Leave everything untouched. You will be asked again next time Morvellan starts."));
    recoverButton = dialogButton(this, QStringLiteral("Recover"), QStringLiteral("RecPrimary"));
    recoverButton->setDefault(true);
    buttons->addWidget(notNowButton);
    buttons->addWidget(recoverButton);
    layout->addLayout(buttons);

    connect(discardLink, &QPushButton::clicked, this, [this] { discardChosen(); });
    connect(notNowButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(recoverButton, &QPushButton::clicked, this, [this] { recoverSelected(); });

    // Needs rows and discardLink to exist, and comes before adjustSize because the link's text and
    // visibility count towards the layout. The style sheet changes fonts and padding, so the size
    // is worked out after it as well.
    updateDiscardLink();
    setStyleSheet(expandThemeTemplate(QString::fromLatin1(kStyle)));
    setFixedWidth(560);
    adjustSize();
}

void RecoveryDialog::selectRow(int index)
{
    selectedIndex = index;
    for (int i = 0; i < rows.size(); ++i) {
        const bool on = i == index;
        // Repaints just the rows whose state flips: going from row 0 to row 2 updates those two.
        if (rows[i]->selected != on) {
            rows[i]->selected = on;
            rows[i]->update();
        }
    }
}

// The indices are ascending and also valid for candidates, because rows are appended in candidate
// order.
QList<int> RecoveryDialog::tickedRows() const
{
    QList<int> out;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->ticked)
            out.append(i);
    return out;
}

void RecoveryDialog::updateDiscardLink()
{
    // Having rows is what tells the list from the card. In the list the link hides at zero ticks.
    if (!rows.isEmpty()) {
        const int k = static_cast<int>(tickedRows().size());
        discardLink->setText(k == 1 ? QStringLiteral("Discard 1 ticked") : QStringLiteral("Discard %1 ticked").arg(k));
        discardLink->setVisible(k > 0);
    } else {
        discardLink->setText(QStringLiteral("Discard this autosave"));
        discardLink->setVisible(!candidates.isEmpty());
    }
}

void RecoveryDialog::recoverSelected()
{
    // Covers an empty list, where selectedIndex is 0 but there is no such entry.
    if (selectedIndex < 0 || selectedIndex >= candidates.size())
        return;
    chosen = candidates[selectedIndex];
    accept();
}

void RecoveryDialog::discardChosen()
{
    // The card has no tick box, so index 0 stands for its single session. The check below keeps
    // that 0 from being used on an empty list.
    const QList<int> indices = rows.isEmpty() ? QList<int>{0} : tickedRows();
    if (indices.isEmpty() || candidates.isEmpty())
        return;
    QStringList names;
    for (int i : indices)
        names.append(QLatin1Char('"') + candidates[i].projectName + QLatin1Char('"'));
    // The names go in with the last arg call, so a percent sign in a project name is not taken for
    // a placeholder.
    const QString what = indices.size() == 1
        ? QStringLiteral("the autosave of %1").arg(names.first())
        : QStringLiteral("%1 autosaves:\n%2").arg(indices.size()).arg(names.join(QLatin1Char('\n')));
    // No is the default button, so pressing Return by reflex deletes nothing.
    const auto answer = QMessageBox::warning(
        this, QStringLiteral("Discard Autosave"),
        QStringLiteral("Permanently discard %1?\n\nAny changes never saved to the project will be lost. Recordings "
                       "and other audio files are not deleted.")
            .arg(what),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    for (int i : indices)
        removeFolderTree(candidates[i].folder);
    // With four sessions and rows 1 and 3 ticked, remaining gets 0 and 2 and the dialog asks to be
    // shown again. If all were discarded there is nothing left to offer, so it ends just like Not
    // Now.
    if (indices.size() < candidates.size()) {
        remaining.clear();
        for (int i = 0; i < candidates.size(); ++i)
            if (!indices.contains(i))
                remaining.append(candidates[i]);
        done(kShowAgain);
    } else {
        reject();
    }
}

Candidate askToRecover(QWidget* parent, QList<Candidate> list)
{
    // Each partial discard removes at least one entry, so the loop ends. Building a new dialog
    // lets the layout follow the count: two sessions minus one come back as a card.
    while (!list.isEmpty()) {
        RecoveryDialog dialog(parent, list);
        const int code = dialog.exec();
        if (code == RecoveryDialog::kShowAgain) {
            list = dialog.remaining;
            continue;
        }
        // Not Now, Escape and a full discard all land on the empty candidate.
        return code == QDialog::Accepted ? dialog.chosen : Candidate{};
    }
    return {};
}

Candidate askToRecover(QWidget* parent)
{
    return askToRecover(parent, loadCandidates());
}

} // namespace recovery
