#pragma once
// A fake instrument for the MIDI effects panel: its chain lives here, every
// commit that changes it is one step on a real undo stack (equal non-zero
// keys merge), and every applied step, undo and redo too, refreshes the panel.

#include "ui/editors/midifx/MidiFxCard.h"
#include "ui/editors/midifx/MidiFxControls.h"
#include "ui/editors/midifx/MidiFxPreview.h"
#include "ui/midifx/MidiFxPanel.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QUndoStack>

#include <memory>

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

inline midifx::Effect effect(int kind)
{
    midifx::Effect e;
    e.kind = kind;
    const auto specs = midifx::settingsOf(kind);
    for (std::size_t i = 0; i < specs.size(); ++i)
        e.settings[i] = specs[i].defaultValue;
    return e;
}

/** A shown panel of a given width bound to an instrument with `kinds`. */
struct Shown {
    Instrument instrument;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    midifxui::Panel* panel = new midifxui::Panel(host.get());

    explicit Shown(const QList<int>& kinds, int width = 300, std::int32_t id = 7)
    {
        for (int k : kinds)
            instrument.chain.append(effect(k));
        instrument.panel = panel;
        host->resize(width, 900);
        panel->setGeometry(0, 0, width, 900);
        panel->setTarget(id, instrument.hooks());
        host->show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panel->setGeometry(0, 0, host->width(), panel->sizeHint().height());
        QApplication::processEvents();
    }
    midifxui::Card* card(int i) const { return panel->cards().value(i); }
    QList<int> kinds() const
    {
        QList<int> out;
        for (const midifx::Effect& e : instrument.chain)
            out.append(e.kind);
        return out;
    }
};

inline QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR) + QLatin1Char('/') + name;
}

} // namespace fxtest
