/*
 * Lets a test drive the clip menu without a main window and read the result as plain text.
 * FakeWindow answers the menu's questions from public fields, so a test sets these before the menu
 * is populated, and it logs the commands the menu sends back. The lookups search the widgets and
 * actions of the live menu, so they need a populated menu, and the pointers they return are good
 * for as long as that menu lives. The text dump can be compared with a golden file kept beside
 * this header.
 */
#pragma once
// The clip menu under test: a recording stand-in for the window's side, the
// panel read back as text rows, and rows and entries found by their labels.

#include "TimelineTestSupport.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenu.h"
#include "ui/timeline/ClipMenuKit.h"
#include "ui/timeline/ScrubField.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace cmtest {

// The commands do no work on the clip they are given, and the log leaves out which clip it was. A
// test that cares about the clip has to check its data.
struct FakeWindow : ClipMenuWindow
{
    QColor colour = QColor(QStringLiteral("#e0a030"));
    bool linear = false;
    bool model = false;
    bool separating = false;
    bool converting = false;
    bool changedBounce = false;
    QString blocker;
    QList<Scripts::MenuEntry> entries;
    // Mutable because the menu asks for its script entries through a const method, and the kind it
    // asked with still has to be recorded.
    mutable QString lastKind;
    QList<std::pair<int, QString>> effects;
    // Commands in the order they came, with any argument after a space, so findPatternEffect with
    // start 4 and length 8 is logged as "findPatternEffect 4 8".
    QStringList calls;
    QList<std::pair<QString, int>> toasts;
    QList<std::pair<QString, QVariantMap>> triggered;
    Render render;
    // Handed out as it stands and not worked out from any clips, so a test must set it to suit the
    // tracks it has laid out.
    int freeTrack = 0;
    // Supplies the clip for placed audio. When left unset, the placing callback receives a null
    // clip, which plays the case where nothing was placed.
    std::function<morvellan::ClipData*(const QString&, int, double)> place;

    QColor trackColor(int) const override { return colour; }
    bool isLinearOrSimple() const override { return linear; }
    bool stemsModelAvailable() const override { return model; }
    bool separationRunning() const override { return separating; }
    bool conversionRunning() const override { return converting; }
    bool bounceChanged(const morvellan::ClipData*) const override { return changedBounce; }
    QString bounceRefreshBlocker(const morvellan::ClipData*) const override { return blocker; }
    QString patternDisplayName(const QString& id) const override { return id == "p1" ? QStringLiteral("Beat") : id; }
    QList<Scripts::MenuEntry> menuEntriesFor(const QString& menu, const QString& kind) const override
    {
        // Recorded before the menu name is looked at, so a query for a menu other than "clip"
        // overwrites it too.
        lastKind = kind;
        return menu == "clip" ? entries : QList<Scripts::MenuEntry>();
    }
    bool triggerAction(const QString& id, const QVariantMap& context) override
    {
        triggered.append({ id, context });
        return true;
    }
    QList<std::pair<int, QString>> patternEffects(const morvellan::ClipData&) const override { return effects; }
    void showToast(const QString& text, int ms) override { toasts.append({ text, ms }); }
    void showClipEditor(morvellan::ClipData*) override { calls << "showClipEditor"; }
    void separateStemsFromClip(morvellan::ClipData*) override { calls << "separateStems"; }
    void convertVideoAudio(morvellan::ClipData*, const QString& suffix) override { calls << "convert " + suffix; }
    void makeAudioClipUnique(morvellan::ClipData*) override { calls << "makeAudioClipUnique"; }
    void findPatternEffect(morvellan::ClipData*, int start, int length) override
    {
        calls << QStringLiteral("findPatternEffect %1 %2").arg(start).arg(length);
    }
    void showPatternProperties(const QString& text) override { calls << "properties " + text; }
    Render renderPatternToAudio(const QString&) override
    {
        calls << "renderPatternToAudio";
        return render;
    }
    int firstTrackWithoutClips() const override { return freeTrack; }
    void placeAudioWithTempoCheck(const QString& path, int track, double seconds,
                                  std::function<void(morvellan::ClipData*)> placed) override
    {
        // The callback runs before this returns, so a test can check its effects straight after
        // the click.
        placed(place ? place(path, track, seconds) : nullptr);
    }
};

/** The widgets of a populated menu's panel, in the order they were made. */
inline QWidget* panelOf(QMenu* menu) { return menu->findChild<QWidget*>(QStringLiteral("clipMenuPanel")); }

/** The kit's widgets of one kind under a menu, in the order they were made (they carry no meta-object of their own). */
template <typename T>
QList<T*> kitWidgets(QObject* root)
{
    QList<T*> out;
    // Qt's typed search goes by meta-object and could not tell these classes apart, so the search
    // takes every widget and lets dynamic_cast choose.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w))
            out.append(t);
    return out;
}

// The label must match in full, including any trailing dots or bracketed note. The first match
// wins when a label occurs twice, and null means there is no such row.
inline clipmenu::Row* row(QMenu* menu, const QString& label)
{
    for (clipmenu::Row* r : kitWidgets<clipmenu::Row>(menu))
        if (r->label == label)
            return r;
    return nullptr;
}

inline clipmenu::QuickButton* quick(QMenu* menu, const QString& label)
{
    for (clipmenu::QuickButton* b : kitWidgets<clipmenu::QuickButton>(menu))
        if (b->label == label)
            return b;
    return nullptr;
}

/** An entry of any of the menu's submenus by its text. */
inline QAction* entry(QMenu* menu, const QString& text)
{
    // The search reaches submenus nested at any depth, but actions placed directly in the menu
    // itself are not looked at.
    for (QMenu* sub : menu->findChildren<QMenu*>())
        for (QAction* a : sub->actions())
            if (a->text() == text)
                return a;
    return nullptr;
}

/** The panel as text: "header | title | subtitle", then a row per quick button and command. */
inline QStringList dump(QMenu* menu)
{
    QStringList out;
    QWidget* panel = panelOf(menu);
    // A menu without a panel gives an empty list, so a comparison fails with a readable difference
    // and no null pointer is followed.
    if (!panel)
        return out;
    // The heading carried forward to the rows below it. Rows met before the first group label show
    // "-".
    QString group = QStringLiteral("-");
    auto yes = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (auto* h = dynamic_cast<clipmenu::Header*>(w))
            out << QStringLiteral("header | %1 | %2").arg(h->title, h->subtitle);
        else if (auto* f = dynamic_cast<clipmenu::ScrubField*>(w))
            out << QStringLiteral("level | %1").arg(f->valueText());
        else if (auto* g = dynamic_cast<clipmenu::GroupLabel*>(w))
            out << QStringLiteral("group %1").arg(group = g->text);
        else if (auto* q = dynamic_cast<clipmenu::QuickButton*>(w))
            out << QStringLiteral("quick | %1 | %2 | %3 | on %4 | %5")
                       .arg(int(q->glyph))
                       .arg(q->label, q->danger ? QStringLiteral("danger") : QStringLiteral("button"), yes(q->on), q->help);
        else if (auto* r = dynamic_cast<clipmenu::Row*>(w)) {
            // A hint becomes part of the kind, so a row with the hint "Ctrl+B" reads "action, hint
            // Ctrl+B".
            const QString kind = r->trailing == clipmenu::Row::Chevron ? QStringLiteral("submenu")
                                 : r->trailing == clipmenu::Row::Check ? QStringLiteral("check")
                                 : r->trailing == clipmenu::Row::Hint  ? QStringLiteral("action, hint ") + r->hint
                                                                       : QStringLiteral("action");
            // A dangerous, enabled, unchecked row "Delete" with glyph 3 in group "Edit" and no
            // help reads "Edit | 3 | Delete | action, danger | yes | no | ". The six texts from %3
            // on go in with one arg call, so a percent sign inside a label is not taken for a
            // place marker.
            out << QStringLiteral("%1 | %2 | %3 | %4%5 | %6 | %7 | %8")
                       .arg(group)
                       .arg(int(r->glyph))
                       .arg(r->label, kind, r->danger ? QStringLiteral(", danger") : QString(), yes(r->enabled),
                            yes(r->checked), r->help);
        }
    }
    return out;
}

/** The file of a golden text next to this header. */
inline QString goldenPath(const QString& name)
{
    // A relative source name is relative to the build folder, the parent of the program's folder.
    QFileInfo here(QString::fromUtf8(__FILE__));
    // With the program in /src/build/bin, "../tests/ui/timeline/X.h" is resolved from /src/build
    // and ends up in /src/tests/ui/timeline. This needs the application object to exist already.
    if (here.isRelative())
        here = QFileInfo(QDir(QCoreApplication::applicationDirPath() + "/..").filePath(here.filePath()));
    return QDir::cleanPath(here.absolutePath() + "/golden/clipmenu_" + name + ".txt");
}

// Without the environment variable the suffix is empty, so "menu" gives menu.png, and with "_dark"
// it gives menu_dark.png. Runs with different suffixes therefore do not overwrite each other's
// pictures.
inline QString artefact(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png";
}

} // namespace cmtest
