#pragma once
// The modal dialog that sets up one instrument's articulation map: names, the
// default, key-switch notes, controller messages and early starts; loading
// from My Maps or a file, saving into My Maps, and learning a key switch from
// the next played note. Message boxes and file dialogs go through seams.

#include "model/ArticulationMap.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace articui {

class Dialog : public QDialog
{
public:
    enum Column { DefaultColumn = 0, NameColumn, KeysColumn, LearnColumn, ControllersColumn, EarlyColumn };

    Dialog(const QString& instrumentName, const artic::Map& map, QWidget* parent = nullptr);
    ~Dialog() override;

    void rebuildTable();
    /** Reads the table into the map; false with the row's error at the first bad cell. */
    bool readRows(QString* error);
    void addRow();
    void removeRow();
    void moveRow(int step);
    void removeMap();
    void startLearn(int row);
    void finishLearn(int row, int note);
    void showLoadMenu();
    void loadFile(const QString& path);
    void saveToMyMaps();
    void acceptIfValid();

    /** Given by the opener: hands over the callback for the next played note. */
    std::function<void(std::function<void(int)>)> beginLearn;
    std::function<void()> endLearn;

    // Seams, null for the real dialogs.
    std::function<QMessageBox::StandardButton(const QString& title, const QString& text)> ask;
    std::function<QString(const QString& caption, const QString& folder, const QString& filter)> chooseFile;
    /** Runs the load menu; returns the chosen action or null. */
    std::function<QAction*(QMenu&)> runMenu;

    const artic::Map& map() const { return m_map; }
    bool removeRequested() const { return m_removeRequested; }
    bool learning() const { return m_learning; }
    QString statusText() const;
    QTableWidget* table() const { return m_table; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* button(const QString& text) const;

private:
    bool readBeforeRowOperation();

    QString m_instrument;
    artic::Map m_map;
    bool m_removeRequested = false;
    bool m_learning = false;
    QLineEdit* m_name = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_load = nullptr;
};

} // namespace articui
