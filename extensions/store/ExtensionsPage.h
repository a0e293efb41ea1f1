#pragma once
// The start screen's Extensions page: on the left the installed packages
// (one row each, with turn on, update and a menu of share, show in folder
// and remove), the drop box and the GitHub row, and the note line; on the
// right the store grid with its search field and kind chips. [[ gui_thread ]]

#include "extensions/store/ExtensionShelf.h"
#include "ui/startscreen/StartPages.h"

#include <QHash>
#include <QPointer>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace extpage {

/** One installed package as the page lists it. */
struct Item
{
    QString id;
    QString name;
    QString version;
    QString folder;
    int catalogueIndex = -1;
    bool theme = false;
    bool active = false;
    bool updateOffered = false;
    bool shareable = false;
    bool removable = false;
};

class Row : public QWidget
{
public:
    Row(const Item& item, QWidget* parent = nullptr);

    Item item;
    double progress = -1.0;
    std::function<void()> onTurnOn;
    std::function<void()> onUpdate;
    std::function<void(const QPoint& global)> onMenu;

    QRect turnOnRect() const;
    QRect updateRect() const;
    QRect menuRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

/** The drop box: a click shows or hides the GitHub row. */
class DropBox : public QWidget
{
public:
    explicit DropBox(QWidget* parent = nullptr);
    std::function<void()> onClick;
    bool lit = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class StorePage : public Page
{
public:
    explicit StorePage(QWidget* parent = nullptr);

    QVBoxLayout* installedLayout = nullptr;
    QList<QPointer<Row>> rows;
    DropBox* dropBox = nullptr;
    QWidget* githubRow = nullptr;
    QLineEdit* githubField = nullptr;
    QPushButton* githubInstall = nullptr;
    bool githubShown = false;
    QLabel* note = nullptr;
    QLineEdit* search = nullptr;
    QList<QPushButton*> chips;
    QString kind = QStringLiteral("all");
    QWidget* gridHost = nullptr;
    QGridLayout* grid = nullptr;
    QHash<QString, QPointer<extshelf::Card>> cardTable;
    int gridRows = 0;

    /** Runs the row menu and gives the chosen text; empty: the menu's own loop. */
    std::function<QString(QMenu& menu, const QPoint& global)> menuRunner;
    /** Asks before removing; empty: a message box. */
    std::function<bool(QWidget* parent, const QString& name)> removeAsker;

    void refreshInstalled() override;
    void rebuildGrid() override;
    void installDropped(const QString& path) override;
    void setNote(const QString& text, bool problem) override;
    bool matchesFilter(const extcat::Entry& entry) const;
    int columnCount() const;
    void toggleGithubRow();
    void showRowMenu(const Item& item, const QPoint& global);
    void removeItem(const Item& item);

    void downloadProgress(const QString& id, double fraction) override;
    void installFinished(const QString& id, const extstore::Outcome& outcome) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showGridMessage(const QString& text, bool retry);
    extstore::Store* storeNow() const { return currentStore ? currentStore() : nullptr; }
    int m_lastColumns = 0;
};

} // namespace extpage

namespace extstore {

/** Gives the start screen its store, page and store hooks, the theme popover its store themes and the
    about box its licences dialog. */
void placeInStartScreen();

} // namespace extstore
