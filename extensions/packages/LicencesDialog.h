#pragma once

// The "Third-Party Licenses" dialog: the open-source components the program
// is built with, each with its licence in full. The list is the resource
// ":/licenses/index.json", made at build time from the Debian copyright
// files of the libraries the build links.

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace thirdparty {

/** One component of the licence index. */
struct Entry
{
    QString id;
    QString name;
    QString usedFor;
    QString licence;
    QString copyright;
    QString file; // below ":/licenses/"
};

/** Where the index and the texts are read from: ":/licenses/" (tests point
    it at a folder of their own, with the trailing slash). */
QString& licenceRoot();

/** The entries of "index.json" under the licence root, in array order; empty
    when it is missing or not an array. */
QList<Entry> readLicenceIndex();

/** The licence text of an entry, or "(The licence text is missing from this
    build.)" when its resource cannot be opened. */
QString licenceText(const Entry& entry);

class Dialog : public QDialog
{
public:
    /** Opens on the last entry whose id is `initialEntry` (the first when none is). */
    Dialog(QWidget* parent, const QString& initialEntry);

    /** Shows the current row's entry. */
    void showCurrent();
    /** Hides the rows that do not match the search text. */
    void applyFilter(const QString& text);

    QList<Entry> entries;
    QLineEdit* search = nullptr;
    QListWidget* list = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* metaLabel = nullptr;
    QPlainTextEdit* textView = nullptr;
    QPushButton* closeButton = nullptr;
};

} // namespace thirdparty
