#pragma once
// The automation target picker popup: a search field over a strip of cards, one
// card per group of choices, each a list of targets; and the parameter search
// dialog. A pick hands the chosen target on and closes. [[ gui_thread ]]

#include "model/AutomationState.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QScrollBar;

namespace AutomationPicker {

class Popup : public QWidget
{
public:
    using Chosen = std::function<void(const Automation::Target&)>;
    using Present = std::function<bool(const Automation::Target&)>;

    /** Builds the popup, hidden; `title` names the card of ungrouped choices. */
    Popup(QList<AutomationChoice> choices, QString title, Chosen chosen, Present present, QWidget* parent = nullptr);

    const QList<AutomationChoice>& choices() const { return m_choices; }
    const QString& title() const { return m_title; }
    bool isPresent(const Automation::Target& target) const { return m_present && m_present(target); }

    /** Sizes the popup to its cards, places it on the screen under the point and shows it. */
    void popupAt(const QPoint& globalPos);
    /** Picks the row of choice i, as a click on it would. */
    void choose(int i);
    void pick(QListWidgetItem* row);
    void applyFilter();

    struct Card {
        QWidget* widget = nullptr;
        QLabel* titleLabel = nullptr;
        QListWidget* list = nullptr;
        QString title;
    };
    const QList<Card>& cards() const { return m_cards; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* countLabel() const { return m_count; }
    QScrollBar* stripBar() const { return m_stripBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCards();

    QList<AutomationChoice> m_choices;
    QString m_title;
    Chosen m_chosen;
    Present m_present;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    QScrollBar* m_stripBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_strip = nullptr;
    QList<Card> m_cards;
};

} // namespace AutomationPicker

/** "Add Automation - Search Parameters": a filter over every choice; activating a
    row picks it. Opens at once and deletes itself when closed. */
QWidget* openParameterSearchDialog(const QList<AutomationChoice>& choices, AutomationPicker::Popup::Chosen chosen,
                                   AutomationPicker::Popup::Present present);
