#pragma once
// The plug-in search overlay: a child that covers its parent with a search
// field, the options bar, the rail of sections, the card grid and the result
// list. It owns its entries and addresses them by index; what adding means
// and where plug-ins go comes from its hooks. [[ gui_thread ]]

#include "ui/browser/spotlight/SpotlightEntry.h"
#include "ui/browser/spotlight/SpotlightKit.h"
#include "ui/browser/spotlight/SpotlightViews.h"

#include <QColor>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QMenu;

namespace spotlight {

/** One row of the destination menu. */
struct DestinationChoice {
    QString label;
    QColor color; // invalid: accent
    bool current = false;
    bool separatorAfter = false;
};

/** What the overlay's creator decides; every function may be missing. */
struct Hooks {
    std::function<QString(const Entry&, bool alt)> destinationText;
    std::function<QColor()> destinationColor;
    std::function<QList<DestinationChoice>()> destinations;
    std::function<void(int)> chooseDestination;
    std::function<void(int kind)> kindChanged;
    QString hintTitle;
    QString hintBody;
    std::function<void(const Entry&, bool alt)> add;
    std::function<bool(const Entry&)> closeAtOnce;
    std::function<QString(const Entry&)> pictureFor;
    std::function<void()> closed;
    bool offersNewTrack = true;
    QStringList otherKindNames;
    QString otherKindNoun;
    QString otherKindPlural;
    QKeySequence switchShortcut;
    std::function<void(const QString&)> switchToAll;
    std::function<void()> rescan;
};

/** Position of the key in the recent plug-ins (0 newest); -1 for empty or absent. */
int recentRank(const QString& key);
/** The smaller non-negative recent rank of the entry's key and path key; -1 when neither. */
int entryRecentRank(const Entry& entry);
bool isFavouritePlugin(const QString& key);

/** One key hint of the overlay's footer: its key caps and what they do. */
struct KeyHint {
    QStringList keys;
    QString label;
};

/** Frame counts and times of a painted view. */
struct PaintStats {
    int count = 0;
    double totalMs = 0;
    double longestMs = 0;
    qint64 area = 0;
};

class Overlay : public QWidget
{
public:
    /** kind 0 effects, 1 instruments, 2 everything. */
    explicit Overlay(QWidget* parent = nullptr, QList<Entry> entries = {}, Hooks hooks = {},
                     bool startOnInstruments = false);
    ~Overlay() override;

    const QList<Entry>& entries() const { return m_entries; }
    const Entry* entryAt(int index) const;
    const Hooks& hooks() const { return m_hooks; }

    // Entries (adding, choosing a format, closing).
    void addEntry(int index, bool onNewTrack);
    void chooseFormat(int index, int other);
    int currentEntryIndex() const;
    QString destinationText() const;
    void finish();
    /** Fades out (110 ms), then runs the after-action on the parent's next turn. */
    void dismiss(std::function<void()> afterAction = {});
    bool opening() const { return m_opening; }
    FadeCover* fadeCover() const { return m_cover; }
    /** One frame of the fades and the search glow; true while something moves. */
    bool step(double dt);
    /** The footer's key hints for the current mode and hooks. */
    QList<KeyHint> keyHints() const;
    QRectF destinationPillRect() const;
    bool pillInteractive() const { return m_hooks.destinations && m_hooks.chooseDestination; }
    bool pillHovered() const { return m_pillHover; }
    QRect panelHaloRect() const;
    /** The panel body with its shadow for a panel of the size (24 px margin round it). */
    static QPixmap paintPanelPixmap(const QSize& panel, double devicePixelRatio);
    double searchGlow() const { return m_searchGlow; }
    PaintStats stats;
    void setHintText(const QString& text);
    QString hintText() const { return m_hint; }
    QRectF hintRect() const;
    bool closing() const { return m_closing; }

    // Browse and results.
    void rebuildPluginList();
    void refreshResults();
    void queryChanged(bool animate);
    /** The format (true) or maker filter menu; its choice applies. */
    void showFilterMenu(bool formats, const QPoint& globalPos);
    QMenu* buildFilterMenu(bool formats, QWidget* parent) const;
    void applyFilterChoice(bool formats, const QString& value);
    bool matchesKind(const Entry& entry) const;
    bool passesFilters(const Entry& entry) const;
    void setKind(int kind);
    int kind() const { return m_kind; }
    QString sectionKey() const { return m_section; }
    void chooseSection(const QString& key);
    QString formatFilter() const { return m_formatFilter; }
    QString makerFilter() const { return m_makerFilter; }
    bool queryTyped() const { return m_queryTyped; }

    // Menus.
    void showEntryMenu(int index, const QPoint& globalPos);
    /** The entry menu, not run; its actions carry out the choice when triggered. */
    QMenu* buildEntryMenu(int index, QWidget* parent);
    void toggleFavourite(int index);
    void fileUnder(int index, const QString& category);
    void showDestinationMenu();
    QMenu* buildDestinationMenu(QWidget* parent);
    void chooseDestinationFromMenu(int index);

    // Keys and the rest of the shell.
    /** As if the search field received the key press. */
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void fadeOutRegion(const QRectF& rect, double drift, int durationMs);
    void fadeGrid();
    void relayout();
    void updateSearchRow();
    void present();
    /** Merges fresh catalogue entries: places kept, changed facts replaced, new ones appended. */
    void mergePluginEntries(const QList<Entry>& fresh);
    bool rebuilding = false;

    QLineEdit* searchField() const { return m_field; }
    OptionsBar* optionsBar() const { return m_options; }
    RailView* rail() const { return m_rail; }
    GridView* grid() const { return m_grid; }
    ResultsView* results() const { return m_results; }
    DestinationHint* destinationHint() const { return m_destinationHint; }
    QRect panelRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintDestinationPill(QPainter& painter, const QRectF& rect) const;
    void paintKeyHints(QPainter& painter, const QRectF& footer) const;
    QPixmap panelSnapshot();
    void stopOpeningFade();
    bool handleKey(QKeyEvent* event);
    void stepList(int direction, int steps);
    void dropDestinationHint();
    bool shiftHeld() const;

    QList<Entry> m_entries;
    Hooks m_hooks;
    bool m_closing = false;
    bool m_finished = false;
    std::function<void()> m_pending;
    QElapsedTimer m_closingClock;
    QString m_hint;

    QLineEdit* m_field = nullptr;
    OptionsBar* m_options = nullptr;
    RailView* m_rail = nullptr;
    GridView* m_grid = nullptr;
    ResultsView* m_results = nullptr;
    QPointer<DestinationHint> m_destinationHint;

    int m_kind = 0;
    QString m_section = QStringLiteral("maker");
    QString m_formatFilter;
    QString m_makerFilter;
    bool m_queryTyped = false;
    bool m_alwaysResults = false;
    bool m_shift = false;
    bool m_opening = false;
    bool m_openingSnapshot = false;
    bool m_snapshotting = false;
    bool m_pillHover = false;
    double m_closeStartOpacity = 1;
    double m_searchGlow = 0;
    QElapsedTimer m_openingClock;
    QPointer<FadeCover> m_cover;
    QPixmap m_panelPixmap;
    QString m_panelKey;
    int m_pictureListener = 0;
    std::unique_ptr<Pulse> m_pulse;
};

} // namespace spotlight
