#pragma once
// The shelf of the browser's Get Extensions level: an introduction, the
// store button, the link field, a status line and the signed list's entries
// as cards under "Reviewed" and "Community". It asks the store for
// everything and hears back as an extshelf::Listener. [[ gui_thread ]]

#include "extensions/store/ExtensionStore.h"
#include "ui/browser/ExtensionLevels.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace soundpacks {

/** Two cover colours derived from a name. */
void placeholderColors(const QString& name, QColor& first, QColor& second);

} // namespace soundpacks

namespace extshelf {

/** One entry of the list, its install state and its download progress. */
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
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
