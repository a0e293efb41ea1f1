#pragma once
// One instrument's articulation map as an undo step. Unlike most steps it is
// pushed before the change: pushing runs its redo, which applies the new map.

#include "model/ArticulationMap.h"

#include <QPointer>
#include <QUndoCommand>

#include <cstdint>
#include <functional>

class ArticulationMapCommand : public QUndoCommand
{
public:
    using Apply = std::function<void(std::int32_t id, const artic::Map& map)>;
    ArticulationMapCommand(QObject* window, Apply apply, std::int32_t id, artic::Map before, artic::Map after,
                           const QString& text)
        : QUndoCommand(text), m_window(window), m_apply(std::move(apply)), m_id(id), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }
    void redo() override
    {
        if (m_window && m_apply)
            m_apply(m_id, m_after);
    }
    void undo() override
    {
        if (m_window && m_apply)
            m_apply(m_id, m_before);
    }

private:
    QPointer<QObject> m_window;
    Apply m_apply;
    std::int32_t m_id = 0;
    artic::Map m_before;
    artic::Map m_after;
};
