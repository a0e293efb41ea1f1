#pragma once

// Prompt cards: small themed frames near the top of the main window, centred,
// asking a quick question without a modal dialog: a bold title, a muted
// explanation and two buttons, one of them the primary answer. A card is
// dismissed once (hidden, then deleted later); accepting runs the callback
// after the card is gone. GUI thread only.

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QPushButton;

namespace morvellan::ui {

/** What every prompt card shares: placement, re-placing on the parent's
    resizes, dismissing and accepting. */
class PromptCard : public QFrame
{
public:
    PromptCard(QWidget* parent, const QString& objectName);
    ~PromptCard() override;

    /** Hides the card and deletes it later; a second call does nothing. */
    void dismiss();
    /** Takes `callback` out, dismisses the card, then runs the callback. */
    void accept(std::function<void()>& callback);
    bool isDismissed() const { return m_dismissed; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    /** Watches the parent, sizes the card, places, raises and shows it. */
    void present();
    /** "Stay" / "Keep ..." and the primary answer, after a stretch. */
    QPushButton* addButton(QBoxLayout* row, const QString& text, bool primary);
    /** A single-shot timer "promptTimeout" that dismisses the card. */
    void startTimeout(int ms);

private:
    bool m_dismissed = false;
};

/** The common card template with `objectName` in place of the card's name. */
QString promptCardTemplate(const QString& objectName);

/** x = max(8, (parent width - card width) / 2), y = 74; nothing without a parent. */
void placePrompt(QWidget* prompt);

/** The song's tempo as a line from its first to its last value. */
class TempoSparkline : public QWidget
{
public:
    TempoSparkline(std::vector<double> bpm, QWidget* parent = nullptr);
    ~TempoSparkline() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_bpm;
};

/** "This song's tempo moves: %1 to %2 BPM": follow it? Dismissed after 20 s. */
class TempoFollowPrompt : public PromptCard
{
public:
    TempoFollowPrompt(QWidget* parent, double lowBpm, double highBpm, std::vector<double> bpm,
                      std::function<void()> onAccept);
    ~TempoFollowPrompt() override;

private:
    std::function<void()> m_accept;
};

} // namespace morvellan::ui
