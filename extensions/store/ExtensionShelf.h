#pragma once
// The shelf of the browser's Get Extensions level: an introduction, the
// store button, the link field, a status line and the signed list's entries
// as cards under "Reviewed" and "Community". It asks the store for
// everything and hears back as an extshelf::Listener. [[ gui_thread ]]

#include "extensions/store/ExtensionStore.h"
#include "extensions/store/HoverFade.h"
#include "ui/browser/ExtensionLevels.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSharedPointer>
#include <QWidget>

#include <cmath>
#include <functional>

class QLabel;
class QLayout;
class QMouseEvent;
class QPainter;
class QLineEdit;
class QVBoxLayout;

namespace soundpacks {

/** Two cover colours derived from a name. */
void placeholderColors(const QString& name, QColor& first, QColor& second);

} // namespace soundpacks

namespace extshelf {

/** Two opaque colours blended: red, green and blue from a + (b - a) t, alpha 1. */
QColor mixColor(const QColor& a, const QColor& b, double t);

/** Draws a worn skin's tile background; false (nothing drawn) without one. */
bool paintSkinnedTile(QPainter& painter, const QRectF& rect, double hover);

/** Empties a layout: its widgets hidden and deleted later, inner layouts emptied too. */
void clearLayout(QLayout* layout);

/** The install button's words for a state (0 get, 1 installed, 2 update, 3 too new)
    or, while downloading (progress >= 0), the percentage. */
QString installButtonText(int state, double progress);

/** A release that ends a left press begun on `widget` and lands inside it; clears `pressed`. */
bool clickReleased(const QWidget* widget, QMouseEvent* event, bool& pressed);

/** Makes a "Try Again" button ask for the list once more, past the cache, and
    rebuild `view` (a store view with a `store` and a `rebuild()`). */
template <class View>
void retryListOnClick(QPushButton* retry, View* view)
{
    QPointer<View> self(view);
    QObject::connect(retry, &QPushButton::clicked, view, [self] {
        if (!self || !self->store)
            return;
        self->store->fetchList(true);
        if (self)
            self->rebuild();
    });
}

/** One entry of the list as a store card: cover band, name, subtitle, the
    button that tells what a click does and the tier badge. */
class Card : public QWidget
{
public:
    Card(const extcat::Entry& entry, QWidget* parent = nullptr);

    extcat::Entry entry;
    int state = 0;
    double progress = -1.0;
    QColor placeholder1, placeholder2;
    QImage thumbnail;
    std::function<void()> onClick;
    int coverHeight = 78;
    double scale = 1.0;
    double hover = 0.0;
    bool pressed = false;

    /** "%1%" while downloading, else "Get", "Installed", "Update" or "Needs a newer Morvellan". */
    QString buttonText() const;
    QRectF paintButton(QPainter& painter, double y, double hover);
    void paintTierBadge(QPainter& painter, double y, double width);
    /** The subtitle: blurb or kind text, after "by owner" for a community entry. */
    QString subtitle() const;
    void setHover(double amount);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int px(double v) const { return int(std::lround(v * scale)); }
    QPixmap m_cover;
    QSize m_coverFor;
    soundpacks::HoverFade m_fade { this, &hover };
};

class Shelf : public QWidget, public Listener
{
public:
    Shelf(extstore::Store* store, QWidget* parent = nullptr);
    ~Shelf() override;

    std::function<void()> openStore;
    extstore::Store* store = nullptr;
    QLineEdit* linkEdit = nullptr;
    QPushButton* installButton = nullptr;
    QLabel* statusLabel = nullptr;
    QWidget* sectionsContainer = nullptr;
    QVBoxLayout* sectionsLayout = nullptr;
    QSharedPointer<QHash<QString, QPointer<Card>>> cards;

    void rebuild();
    void setStatus(const QString& text, bool warning);
    void refreshCardStates();

    void listChanged() override;
    void downloadProgress(const QString& id, double fraction) override;
    void installFinished(const QString& id, const extstore::Outcome& outcome) override;

private:
    void addNote(const QString& text, const QString& tip = QString());
    void addSection(const QString& title, const QString& subtitle, const QList<extcat::Entry>& entries,
                    const Packages::PackageList& packages);
    void installLink();
};

/** The card state of an entry against the packages, and the cursor it gets. */
void applyCardState(Card* card, const Packages::PackageList& packages);

} // namespace extshelf
