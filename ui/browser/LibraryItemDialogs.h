#pragma once
// Items into and out of the user library: a dropped pattern or dropped sounds
// saved after a name-and-option dialog, and the rename and delete of an
// item's file. Questions go through replaceable askers. [[ gui_thread ]]

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QMimeData;
class QWidget;

namespace userlib {

struct LibraryItemChoice
{
    QString name;
    bool includeExtras = true;
    bool accepted = false;
};

/** "wav", "mvpat", "mvmid" or "mvauto"; "wav" for any other kind. */
QString libraryExtension(int kind);

/** The file a new item of the kind goes to: the name cleaned, " (2)" and on while taken. */
QString libraryFilePathFor(int kind, const QString& name);

/** The options dialog, built and not shown: "Name", its edit, the option box, the hint, OK and Cancel. */
QDialog* buildLibraryItemDialog(QWidget* parent, const QString& title, const QString& defaultName,
                                const QString& optionText, const QString& hint);
/** Runs the dialog: accepted gives the trimmed name and the option; an empty name is not accepted. */
LibraryItemChoice askLibraryItemOptions(QWidget* parent, const QString& title, const QString& defaultName,
                                        const QString& optionText, const QString& hint);

/** What the save, rename and delete need of the library panel. */
struct LibraryItemHost
{
    QWidget* parent = nullptr;
    std::function<bool(const QString& patternId, const QString& target, bool notesOnly)> savePattern;
    std::function<bool(const QString& patternId)> patternHasInstrument;
    std::function<bool(const QString& path)> isEditedClip;
    std::function<bool(const QString& path, const QString& target)> renderEditedClip;
    /** Copies a sound into the library under the name and reports itself; true when it did. */
    std::function<bool(const QString& path, const QString& name)> saveToLibrary;
    std::function<void()> reload;
    std::function<void(const QString& message)> onStatus;
};

/** A drag the library list and panel take: any URL a local sound file, else the pattern-id format.
    A drag from the library list itself is refused by the caller. */
bool libraryAcceptsDrag(const QMimeData* mime);

/** Saves a dropped pattern id or dropped sound files. */
void saveDroppedToLibrary(const QMimeData* mime, const LibraryItemHost& host);
/** Asks a new name and renames the item's file within its folder; true when renamed. */
bool renameLibraryItem(const LibraryItemHost& host, int kind, const QString& displayName, const QString& path);
/** Asks and deletes the item's file; true when deleted. */
bool deleteLibraryItem(const LibraryItemHost& host, const QString& displayName, const QString& path);

/** The questions; tests answer them. */
struct LibraryItemAskers
{
    /** Runs a built options dialog; true when accepted. */
    std::function<bool(QDialog&)> runOptions;
    /** The rename sheet: the new text, or nothing when cancelled. */
    std::function<std::optional<QString>(QWidget* parent, const QString& displayName)> rename;
    /** The delete question: true for Yes. */
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> confirm;
};
LibraryItemAskers& libraryItemAskers();

} // namespace userlib
