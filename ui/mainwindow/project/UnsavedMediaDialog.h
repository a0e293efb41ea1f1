#pragma once
// The "Unsaved Audio" question over generated audio that no project holds:
// the files grouped by kind with a tick box each; keep them, delete the
// ticked ones or copy the ticked ones into a folder. [[ gui_thread ]]

#include "model/AssetBin.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QListWidget;
class QMessageBox;

namespace genmedia {

/** The folder of the first file, with "  (and other temporary folders)" when
    any file lies elsewhere; empty for no files. */
QString tempFolderText(const QList<AssetBin::Entry>& entries);

class UnsavedMediaDialog : public QDialog
{
public:
    enum Choice { Cancelled = 0, Keep = 1, Delete = 2, SavedTo = 3 };
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kHeadingRole = Qt::UserRole + 2;

    /** The entries come ordered by kind; each kind gets a heading. */
    UnsavedMediaDialog(QWidget* parent, const QList<AssetBin::Entry>& entries);

    int choice() const { return m_choice; }
    /** The paths of the ticked file rows, in list order. */
    QStringList checkedFiles() const;

    void keepFiles();
    void deleteChecked();
    void saveCheckedTo();
    /** Stores the "keep" policy when the "always keep" box is ticked. */
    void rememberKeep();

    QListWidget* list() const { return m_list; }
    QCheckBox* dontAsk() const { return m_dontAsk; }

    std::function<void(QMessageBox*)> boxShown; // seam: answers the message boxes
    std::function<QString()> folderChooser;     // seam: the chosen folder (empty: cancelled)

private:
    int runBox(QMessageBox& box);
    /** The ticked files; none ticked: says so, naming what to tick them for. */
    QStringList checkedOrSay(const QString& forWhat);
    /** Records the choice, stores the policy, closes. */
    void finish(Choice choice);

    QList<AssetBin::Entry> m_entries;
    QListWidget* m_list = nullptr;
    QCheckBox* m_dontAsk = nullptr;
    int m_choice = Cancelled;
};

} // namespace genmedia
