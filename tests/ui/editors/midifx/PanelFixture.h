/*
 * Runs a real effects panel over a chain held in memory. Shown fills the chain, binds the panel
 * through the instrument's hooks and shows it; commits then pass through the undo stack and come
 * back as panel refreshes. Call settle after a click, undo or redo that changes the cards, before
 * reading cards or positions.
 */
#pragma once
// The MIDI effects panel shown over a fake instrument, the effects it is
// given and where its pictures are saved.

#include "ui/editors/midifx/MidiFxCard.h"
#include "ui/editors/midifx/MidiFxControls.h"
#include "ui/editors/midifx/MidiFxPreview.h"
#include "ui/midifx/MidiFxPanel.h"

#include "FakeInstrument.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <memory>

namespace fxtest {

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
    // Declared before the host, so it outlives the panel that calls its hooks.
    Instrument instrument;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    midifxui::Panel* panel = new midifxui::Panel(host.get());

    explicit Shown(const QList<int>& kinds, int width = 300, std::int32_t id = 7)
    {
        // Filled directly, not by commits, so the undo stack starts empty.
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
        // processEvents doesn't deliver deferred deletions, so replaced widgets would otherwise
        // linger as children.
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
