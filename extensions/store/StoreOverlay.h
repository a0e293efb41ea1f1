#pragma once
// "Get Extensions" over the main window: a dimmed backdrop, a rounded panel
// with the search field, the link row, a rail of categories and a scrolling
// surface with the featured banners and the grids of store cards, and a
// footer line. Rebuilt, never patched, on every change; download progress
// goes to the banners and cards on the surface. [[ gui_thread ]]

#include "extensions/store/ExtensionShelf.h"
#include "extensions/store/HoverFade.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace extstoreview {

class StoreOverlay;
StoreOverlay* openStore(QWidget* mainWindow, extstore::Store* store);

struct Category
{
    QString key;
    QString label;
    int count = -1; // -1: no count shown
};

class Rail : public QWidget
{
public:
    explicit Rail(QWidget* parent = nullptr);

    QList<Category> categories;
    QString currentKey = QStringLiteral("all");
    int hovered = -1;
    std::function<void(const Category&)> onPick;

    /** The row under a point: (y - 14) / 34 for y >= 14 below the row count, else -1. */
    int rowAt(const QPointF& pos) const;
    static QRect rowRect(int row, int width) { return QRect(10, 14 + 34 * row, width - 20, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class Surface : public QWidget
{
public:
    explicit Surface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** A featured entry: the large banner or a small picture tile. */
class Feature : public QWidget
{
public:
    Feature(const extcat::Entry& entry, bool large, QWidget* parent = nullptr);

    extcat::Entry entry;
    std::function<void()> action;
    QColor colorA, colorB;
    QImage image;
    bool large = true;
    int state = 0;
    double progress = -1.0;
    double hover = 0.0;
    bool pressed = false;

    /** "%1%" while downloading, else the state's word. */
    QString buttonText() const;
    /** The top of the crop of a picture scaled to `scaledHeight` for this banner. */
    int cropTop(int scaledHeight, int targetHeight, int referenceHeight) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPixmap m_cached;
    soundpacks::HoverFade m_fade { this, &hover };
};

class StoreOverlay : public QWidget, public extshelf::Listener
{
public:
    StoreOverlay(QWidget* mainWindow, extstore::Store* store);
    ~StoreOverlay() override;
    /** The animation's change listener, 0 while no animation runs. */
    int animationListener() const { return m_listener; }

    extstore::Store* store = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* linkToggle = nullptr;
    QLineEdit* linkField = nullptr;
    QPushButton* installButton = nullptr;
    Rail* rail = nullptr;
    QScrollArea* scroll = nullptr;
    Surface* surface = nullptr;
    QVBoxLayout* surfaceLayout = nullptr;
    QHash<QString, QPointer<Feature>> banners;
    QList<QPointer<extshelf::Card>> cards;
    int columns = 2;
    int lastViewportWidth = -1;
    QString status;
    bool warning = false;
    bool linkRowShown = false;
    bool closing = false;
    bool paintedOnce = false;
    double slideOffset = 10.0;
    int rebuildCount = 0; // rebuilds so far
    std::function<void()> onClosed;

    /** The panel rectangle for the overlay's size and the slide offset. */
    QRect panelRect() const;
    int headerHeight() const { return linkRowShown ? 115 : 65; }
    void placeChildren();
    void rebuild();
    int columnCount() const;
    bool matches(const extcat::Entry& entry, const QString& key, const Packages::PackageList& packages) const;
    void addFeatured(const QList<extcat::Entry>& entries, const Packages::PackageList& packages);
    /** The featured picks: ranked pictures, other featured entries, then reviewed
        up to 2 and community up to 3, then anything up to 3. */
    static QList<extcat::Entry> featuredPicks(const QList<extcat::Entry>& entries);
    Feature* makeFeature(const extcat::Entry& entry, bool big, const Packages::PackageList& packages);
    void addGrid(const QString& title, const QString& subtitle, const QList<extcat::Entry>& entries,
                 const Packages::PackageList& packages);
    QWidget* addMessage(const QString& text);
    void toggleLinkRow();
    void closeLinkRow();
    /** Starts closing: a 110 ms fade-out with a 6 px slide, then deletion. */
    void dismiss();
    /** Starts the animation tick (a change listener) when none runs. */
    void kick();
    /** Hides the overlay and, on the next turn of the host's event loop,
        deletes it and then runs the on-closed callback. */
    void finishClose();

    void listChanged() override;
    void downloadProgress(const QString& id, double fraction) override;
    void installFinished(const QString& id, const extstore::Outcome& outcome) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend StoreOverlay* openStore(QWidget* mainWindow, extstore::Store* store);

    void tick();
    QPointer<QWidget> m_window;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QElapsedTimer m_sinceKick, m_fadeIn, m_fadeOut;
    bool m_fadeInStarted = false;
    int m_listener = 0; // the animation's change listener, 0 = none
    bool m_rebuildPending = false;
};

/** The overlay alive in this process, or null. */
StoreOverlay* currentOverlay();

/** Opens the overlay over `mainWindow` on the store; nothing when one is alive or there is no store. */
StoreOverlay* openStore(QWidget* mainWindow, extstore::Store* store);

/** Opens the overlay on the store of the main window's browser panel, as one of its listeners. */
StoreOverlay* openStore(QWidget* mainWindow);

} // namespace extstoreview
