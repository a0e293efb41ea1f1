#pragma once
// The "Missing Audio" dialog: the files a project names that are not where it
// says, with ways to find them (a folder search, drops, one file by hand).
// Accepted means open the project with the found paths. [[ gui_thread ]]

#include "model/MissingMedia.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace missingmedia {

class Dialog : public QDialog
{
    Q_OBJECT
public:
    Dialog(const QList<Item>& items, const QString& projectName, QWidget* parent = nullptr);

    const QList<Item>& items() const { return m_items; }
    /** Item indices in row order: the still-missing first, then the found. */
    const QList<qsizetype>& rowOrder() const { return m_rows; }
    QString searchFolder;

    /** Refills the title, the primary button and the table from the items. */
    void refresh();
    /** The row button of an item: a file dialog over its name. */
    void locateRow(qsizetype item);
    /** Uses the file for the item, then looks for the others in the file's folder. */
    void assignFile(qsizetype item, const QString& path);
    /** "Search a Folder...": the chosen folder and its subfolders are searched. */
    void searchChosenFolder();

    QTableWidget* table() const { return m_table; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* primaryButton() const { return m_primary; }

    // Seams the tests replace: the open-file and folder dialogs (empty: cancelled).
    std::function<QString(const QString& title, const QString& start, const QString& filter)> chooseFile;
    std::function<QString(const QString& title, const QString& start)> chooseFolder;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QList<Item> m_items;
    QList<qsizetype> m_rows;
    QLabel* m_title = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_primary = nullptr;
};

} // namespace missingmedia
