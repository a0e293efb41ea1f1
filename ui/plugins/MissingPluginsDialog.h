#pragma once
// The dialog that lists a project's plug-ins that did not load: a web search
// per name, the list copied to the clipboard, and Locate for plug-ins whose
// file has moved; OK hands the located files to the relocation callback.
// [[ gui_thread ]]

#include "plugins/load/NotLoadedReport.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace missingplugins {

using RelocationCallback = std::function<void(const QList<Relocation>&)>;

class Dialog : public QDialog
{
    Q_OBJECT
public:
    Dialog(QWidget* parent, const QList<Entry>& entries, RelocationCallback onRelocate);

    /** Gives row i's reason label a state ("located" or "bad") and a text. */
    void setRowNote(int row, const QString& state, const QString& text);
    /** The Locate flow of row i, from its button. */
    void locate(int row, QPushButton* button);
    /** "OK", "Load Located Plugin" or "Load %1 Located Plugins"; Close while any row is located. */
    void updateButtons();
    /** Gathers the located rows, accepts, then hands them to the callback. */
    void acceptWithRelocations();
    /** Every entry on one line each, placed on the clipboard. */
    void copyList();
    /** The folder a row's file dialog starts in; empty when none of its paths is near. */
    static QString startFolderFor(const Entry& entry);
    /** The web search term of an entry. */
    static QString searchTerm(const Entry& entry);
    /** The address the web search of an entry opens. */
    static QUrl searchUrl(const Entry& entry);

    /** The open-file dialog (parent, title, start folder, filter); tests replace it. */
    static std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& fileDialog();
    /** Opens an address with the desktop; tests replace it. */
    static std::function<void(const QUrl&)>& urlOpener();

    QList<Entry> entries;                      // merged, in input order
    QList<QPair<QPointer<QLabel>, QString>> rowNotes;
    QStringList located;                       // one per entry; empty when none
    RelocationCallback relocate;
    int elideWidth = 0;
    bool shownOnce = false;
    QScrollArea* scroll = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* copyButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeRow(int index);
    void showElided(QLabel* label, const QString& text);
};

} // namespace missingplugins
