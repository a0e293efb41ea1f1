#pragma once
// The small card near the top of the main window that answers a check:
// a title, a text and up to two buttons, with an optional auto-hide. GUI thread.

#include <QFrame>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace upd {

class Banner : public QFrame
{
public:
    explicit Banner(QWidget* parent);

    /** Sets the texts and actions (an empty text hides its label or button),
        starts the auto-hide when ms > 0, places, raises and shows the banner. */
    void show(const QString& title, const QString& text, const QString& primaryLabel, std::function<void()> primary,
              const QString& plainLabel, std::function<void()> plain, int autoHideMs);
    /** Preferred size; x = max(8, (parent width - width) / 2), y = 170. */
    void place();

    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* plainButton() const { return m_plain; }
    QTimer* autoHideTimer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_text;
    QProgressBar* m_progress;
    QPushButton* m_plain;
    QPushButton* m_primary;
    QTimer* m_timer;
    std::function<void()> m_primaryAction, m_plainAction;
};

} // namespace upd
