/*
 * Shows a card that walks through a list of steps and frames the widget each step points at. start
 * stores the steps and opens the card, showStep fills in the texts, and reposition asks the step's
 * anchor for its target, then places the outline and the card. While the card is open an
 * application-wide event filter watches for Escape and for geometry changes, which lead back to
 * finish and reposition. finish undoes what start set up: the filter, the visibility and the
 * keyboard focus.
 */
#include "ui/workflow/simpleface/TutorialGuide.h"

#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QFrame", text); }

// Searches all levels below root and passes over hidden matches. reposition uses it for stacking,
// eventFilter to leave Escape alone while one is open.
QWidget* visibleSpotlight(QWidget* root)
{
    for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("PluginSpotlight")))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

TutorialGuide::TutorialGuide(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TutorialGuide"));
    applyThemeTemplate(this, QStringLiteral(
        "#TutorialGuide { background: ${panelBgAlt}; border: 1px solid ${border}; border-radius: 12px; }"
        "#TutorialGuide QLabel { color: ${textStandard}; background: transparent; }"
        "#TutorialGuide QLabel#TutorialProgress { color: ${textSecondary}; }"
        "#TutorialGuide QLabel#TutorialTitle { color: ${textActive}; font-weight: bold; }"
        "#TutorialGuide QPushButton { background: ${buttonBg}; color: ${textStandard}; border: 1px solid ${buttonBorder}; "
        "border-radius: 6px; padding: 4px 10px; }"
        "#TutorialGuide QPushButton:hover { background: ${buttonHover}; }"
        "#TutorialGuide QPushButton:focus { border-color: ${accent}; }"
        "#TutorialGuide QPushButton:disabled { color: ${textMuted}; }"
        "#TutorialGuide QPushButton#TutorialNext { background: ${accent}; color: ${textOnAccent}; }"
        "#TutorialGuide QPushButton#TutorialNext:hover,#TutorialGuide QPushButton#TutorialNext:focus { border-color: ${textOnAccent}; }"));
    // A child of the parent, not of the card, so it can be drawn anywhere in the parent instead of
    // being clipped to the card.
    outline = new QFrame(parent);
    outline->setObjectName(QStringLiteral("TutorialOutline"));
    // Clicks pass through the frame to the widget below it.
    outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyThemeTemplate(outline, QStringLiteral(
        "#TutorialOutline { background: transparent; border: 2px solid ${accent}; border-radius: 10px; }"));
    outline->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(7);
    progressLabel = new QLabel(this);
    progressLabel->setObjectName(QStringLiteral("TutorialProgress"));
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("TutorialTitle"));
    textLabel = new QLabel(this);
    textLabel->setWordWrap(true);
    column->addWidget(progressLabel);
    column->addWidget(titleLabel);
    column->addWidget(textLabel);
    auto* row = new QHBoxLayout;
    auto* close = new QPushButton(tr("Close"), this);
    close->setAccessibleName(tr("Close tutorial"));
    backButton = new QPushButton(tr("Back"), this);
    nextButton = new QPushButton(tr("Next"), this);
    nextButton->setObjectName(QStringLiteral("TutorialNext"));
    row->addWidget(close);
    row->addStretch(1);
    row->addWidget(backButton);
    row->addWidget(nextButton);
    column->addLayout(row);
    connect(close, &QPushButton::clicked, this, [this] { finish(); });
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (current > 0)
            showStep(current - 1);
    });
    // On the last step this button closes the guide: with 3 steps and current at 2, 3 < 3 fails
    // and finish runs.
    connect(nextButton, &QPushButton::clicked, this, [this] {
        if (current + 1 < steps.size())
            showStep(current + 1);
        else
            finish();
    });
    // An explicit hide keeps the card from appearing together with its parent, and makes start
    // take its opening branch.
    hide();
}

TutorialGuide::~TutorialGuide()
{
    // The outline belongs to the parent and would otherwise outlive the guide. Deleting null is
    // harmless.
    delete outline.data();
}

void TutorialGuide::start(const QString& tutorialTitle, const QList<Step>& newSteps)
{
    // An empty list leaves a running tutorial as it is; later code indexes steps[current] and
    // needs at least one step.
    if (newSteps.isEmpty())
        return;
    title = tutorialTitle;
    steps = newSteps;
    setAccessibleName(title);
    if (isHidden()) {
        // Read before the Next button takes the focus below. A restart while the card is open
        // skips this, or the guide's own button would replace the widget to return to.
        focusToRestore = parentWidget() ? parentWidget()->focusWidget() : nullptr;
        showStep(0);
        qApp->installEventFilter(this);
        show();
        // showStep skipped positioning because the card was not yet visible, so it is done here.
        reposition();
    } else {
        showStep(0);
    }
    nextButton->setFocus();
}

void TutorialGuide::showStep(int index)
{
    if (index < 0 || index >= steps.size())
        return;
    current = index;
    const Step& step = steps[index];
    progressLabel->setText(QStringLiteral("%1 (%2 of %3)").arg(title).arg(index + 1).arg(steps.size()));
    titleLabel->setText(step.title);
    // The prefix is called each time the step is shown, so its text can differ between visits.
    textLabel->setText(step.prefix ? step.prefix() + step.text : step.text);
    backButton->setEnabled(index > 0);
    nextButton->setText(index + 1 == steps.size() ? tr("Done") : tr("Next"));
    // Another text may need another height, and another step another target.
    if (isVisible())
        reposition();
}

void TutorialGuide::reposition()
{
    QWidget* p = parentWidget();
    if (!p || steps.isEmpty())
        return;
    ++repositionCount;
    const QRect a = p->rect().adjusted(10, 10, -10, -10);
    // Asked anew on each run, so a target that was moved or replaced is found where it is now.
    const Anchor anchor = steps[current].anchor ? steps[current].anchor() : Anchor {};
    anchorWidget = anchor.widget;
    QRect r;
    QWidget* w = anchor.widget;
    // mapTo needs p to be an ancestor of w. If any test fails, r stays empty: no outline, and the
    // card goes to the top right.
    if (w && w->isVisible() && p->isAncestorOf(w) && !anchor.rect.isEmpty()) {
        const QRect t = anchor.rect.intersected(w->rect());
        r = QRect(w->mapTo(p, t.topLeft()), t.size());
        // Clips the target to every widget between it and p, so something partly scrolled out is
        // framed only where it shows. Fully scrolled out, it leaves r empty.
        for (QWidget* up = w->parentWidget(); up && up != p; up = up->parentWidget())
            r &= QRect(up->mapTo(p, QPoint(0, 0)), up->size());
        r &= p->rect();
    }
    if (outline) {
        if (!r.isEmpty()) {
            outline->setGeometry(r.adjusted(-3, -3, 3, 3));
            outline->show();
            outline->raise();
        } else {
            outline->hide();
        }
    }
    const int cw = std::min(a.width(), 344);
    // The style sheet's fonts decide the text's height: polish before measuring.
    ensurePolished();
    // The layout lies inside the frame's border, which the height must hold too.
    const int f = frameWidth();
    // The wrapped text's height depends on the width, so the layout is asked with the border taken
    // off: for a card of 344 and a frame of 1 it gets 342, and 2 is added to its answer.
    const int ch = layout()->hasHeightForWidth() ? layout()->heightForWidth(cw - 2 * f) + 2 * f
                                                 : layout()->sizeHint().height();
    resize(cw, ch);
    // The furthest left edge that keeps the card inside the margin. In a parent 1000 wide, a spans
    // 10 to 989, so x0 is 990 - 344 = 646. The max keeps the card at the left margin when space is
    // short; y0 works likewise.
    const int x0 = std::max(a.left(), a.right() + 1 - cw);
    const int y0 = std::max(a.top(), a.bottom() + 1 - ch);
    QPoint at(x0, a.top());
    if (!r.isEmpty()) {
        const int xc = std::max(a.left(), std::min(r.center().x() - cw / 2, x0));
        const int ys = std::max(a.top(), std::min(r.center().y() - ch / 2, y0));
        // Tries below, above, right, then left, and takes the first that fits. bottom() is the
        // last row inside, so + 11 leaves a gap of 10: a bottom of 199 puts the card at 210. If
        // none fits, it stays at the top right and may cover the target.
        if (r.bottom() + 11 <= y0)
            at = { xc, std::max(a.top(), r.bottom() + 11) };
        else if (r.top() - ch - 10 >= a.top())
            at = { xc, std::min(r.top() - ch - 10, y0) };
        else if (r.right() + 11 <= x0)
            at = { r.right() + 11, ys };
        else if (r.left() - cw - 10 >= a.left())
            at = { r.left() - cw - 10, ys };
    }
    move(at);
    raise();
    // Raising put the card above the outline and both above their siblings. This puts them back
    // under an open spotlight, the outline first, so the card stays above it.
    if (QWidget* spot = visibleSpotlight(p)) {
        if (outline)
            outline->stackUnder(spot);
        stackUnder(spot);
    }
}

void TutorialGuide::finish()
{
    // Checked before hiding, because hiding a widget that holds the focus moves the focus away. If
    // the user is already working elsewhere, it is left there.
    QWidget* focus = QApplication::focusWidget();
    const bool focusInside = focus && isAncestorOf(focus);
    qApp->removeEventFilter(this);
    hide();
    if (outline)
        outline->hide();
    if (focusInside && focusToRestore)
        focusToRestore->setFocus(Qt::OtherFocusReason);
}

bool TutorialGuide::eventFilter(QObject* watched, QEvent* event)
{
    if (isHidden())
        return false;
    QWidget* p = parentWidget();
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key events also pass through the filter for objects that are not widgets, such as the
        // window handle; the cast gives null for those and they go on untouched.
        auto* target = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && target && p
            && target->window() == p->window() && !QApplication::activePopupWidget()
            && !QApplication::activeModalWidget() && !visibleSpotlight(p)) {
            // Accepting a ShortcutOverride makes Qt deliver the key as a normal KeyPress instead
            // of firing a shortcut. The guide closes only on that KeyPress, so the filter is still
            // installed to swallow it.
            event->accept();
            if (type == QEvent::KeyPress)
                finish();
            return true;
        }
        return false;
    }
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::LayoutRequest: {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only the parent, the anchor and the anchor's ancestors can shift the target, so events
        // from other widgets are ignored.
        const bool relevant = w && (w == p || (anchorWidget && (w == anchorWidget || w->isAncestorOf(anchorWidget))));
        if (relevant && !repositionPending) {
            repositionPending = true;
            // One change often sends a burst of events. The flag merges them into a single run
            // after control returns to the event loop. The guide may have been closed by then,
            // hence the visibility test.
            QTimer::singleShot(0, this, [this] {
                repositionPending = false;
                if (isVisible())
                    reposition();
            });
        }
        break;
    }
    default:
        break;
    }
    // Geometry events are only observed; returning true would keep them from their widgets.
    return false;
}
