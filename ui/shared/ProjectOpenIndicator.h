#pragma once
// The project-open indicator: a card with a text and a bar that shows the
// progress of an open, registered as the process-wide current indicator while
// it lives. While it lives the busy cursor is on and the card shows, except
// while a modal window waits for the user. [[ gui_thread ]]

#include <QPointer>
#include <QString>
#include <QWidget>

namespace projectopen {

class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr) : QWidget(parent) {}

    /** The project named in the title ("Opening %1"). */
    QString projectName;

    /** Shows the text; the bar keeps the larger of the fraction (0..1) and its own. */
    void setProgress(const QString& text, double fraction);
    const QString& text() const { return m_text; }
    double fraction() const { return m_fraction; }
    int repaints() const { return m_repaints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    double m_fraction = 0.0;
    int m_repaints = 0;
};

class Indicator : public QObject
{
    Q_OBJECT
public:
    explicit Indicator(Card* card);
    /** Shows its own card (340 x 80, rounded, centred on `owner`) for the
        project's title or path; the card goes with the indicator. */
    Indicator(QWidget* owner, const QString& titleOrPath);
    ~Indicator();
    Indicator(const Indicator&) = delete;
    Indicator& operator=(const Indicator&) = delete;

    Card* card() const { return m_card.data(); }
    /** Once set, the card is not shown again. */
    void setSuppressed(bool suppressed) { m_suppressed = suppressed; }
    bool suppressed() const { return m_suppressed; }
    /** The indicator that is showing, or null. */
    static Indicator* current();

    /** Watches modal windows: the card and the busy cursor step aside while one shows. */
    bool eventFilter(QObject* watched, QEvent* event) override;
    /** Puts the busy cursor and (unless suppressed) the card back. */
    void resume();
    int modalCount() const { return m_modalCount; }
    bool cursorSet() const { return m_cursorSet; }

private:
    void install();

    QPointer<Card> m_card;
    bool m_ownsCard = false;
    bool m_suppressed = false;
    int m_modalCount = 0;
    bool m_cursorSet = false;
};

} // namespace projectopen
