#pragma once
// The automation target picker popup: entries, a title, what happens on a pick
// and which targets are already automated.

#include "model/AutomationState.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace AutomationPicker {

class Popup : public QWidget
{
public:
    using Chosen = std::function<void(const Automation::Target&)>;
    using Present = std::function<bool(const Automation::Target&)>;

    Popup(QList<AutomationChoice> choices, QString title, Chosen chosen, Present present, QWidget* parent = nullptr)
        : QWidget(parent, Qt::Popup), m_choices(std::move(choices)), m_title(std::move(title)),
          m_chosen(std::move(chosen)), m_present(std::move(present))
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }

    const QList<AutomationChoice>& choices() const { return m_choices; }
    const QString& title() const { return m_title; }
    bool isPresent(const Automation::Target& target) const { return m_present && m_present(target); }

    /** Picks entry i: hands its target on and closes. */
    void choose(int i)
    {
        if (i < 0 || i >= m_choices.size())
            return;
        const Automation::Target target = m_choices[i].target;
        if (m_chosen)
            m_chosen(target);
        close();
    }

private:
    QList<AutomationChoice> m_choices;
    QString m_title;
    Chosen m_chosen;
    Present m_present;
};

} // namespace AutomationPicker
