#pragma once
// A fake instrument for the MIDI effects panel: its chain lives here, every
// commit that changes it is one step on a real undo stack (equal non-zero
// keys merge), and every applied step, undo and redo too, refreshes the panel.

#include "ui/midifx/MidiFxPanel.h"

#include <QPointer>
#include <QStringList>
#include <QUndoStack>

namespace fxtest {

struct Instrument;

class ChainStep : public QUndoCommand
{
public:
    ChainStep(Instrument& owner, midifx::Chain before, midifx::Chain after, const QString& text, std::uint64_t key)
        : QUndoCommand(text), m_owner(owner), m_before(std::move(before)), m_after(std::move(after)), m_key(key) {}
    int id() const override { return 0x4658; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const ChainStep*>(other);
        if (m_key == 0 || next->m_key != m_key)
            return false;
        m_after = next->m_after;
        return true;
    }
    void redo() override;
    void undo() override;

private:
    Instrument& m_owner;
    midifx::Chain m_before, m_after;
    std::uint64_t m_key;
};

struct Instrument {
    midifx::Chain chain;
    QUndoStack stack;
    QPointer<midifxui::Panel> panel;
    int commits = 0;
    QStringList texts;

    midifxui::Hooks hooks()
    {
        midifxui::Hooks h;
        h.chain = [this] { return chain; };
        h.commit = [this](const midifx::Chain& c, const QString& text, std::uint64_t key) {
            ++commits;
            texts.append(text);
            if (c == chain)
                return; // unchanged: no step, no refresh
            stack.push(new ChainStep(*this, chain, c, text, key));
        };
        return h;
    }
    void apply(const midifx::Chain& c)
    {
        chain = c;
        if (panel)
            panel->refresh();
    }
};

inline void ChainStep::redo() { m_owner.apply(m_after); }
inline void ChainStep::undo() { m_owner.apply(m_before); }

} // namespace fxtest
