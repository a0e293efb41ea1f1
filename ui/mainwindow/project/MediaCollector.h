#pragma once
// One collecting run over a project's media paths before it is written with
// its media: files inside the project folder become relative paths, other
// audio files are copied into its "Audio" folder, an SFZ instrument travels
// with its files in their layout. Each source is collected once per run.
// [[ gui_thread ]]

#include <QHash>
#include <QString>
#include <QStringList>

class MediaCollector {
public:
    MediaCollector(const QString& projectFolder, QHash<QString, QString>* copies = nullptr);

    /** Rewrites the path to the one the saved project should name. */
    void collect(QString& path);

    QHash<QString, QString> done; // cleaned source -> the path it was given
    QStringList flDataFolders;    // their files stay where they are
    QString projectFolder;
    QString audioFolder;
    QHash<QString, QString>* copies = nullptr; // source -> cleaned absolute copy
    QStringList failed;                        // sources whose copy failed
    QHash<QString, QStringList> sfzFiles;      // cleaned SFZ -> its files, read ahead of the run

private:
    QString collectFile(const QString& clean);
    QString collectSfz(const QString& clean);
};

/** The longest common folder of the files' folders; empty for no files. */
QString commonFolderOf(const QStringList& files);

/** Both files can be read and hold the same bytes. */
bool sameFileContent(const QString& a, const QString& b);

/** True while a save waits for its instrument files to be read; timers still
 *  turn then, and what writes the project waits for the next turn. */
bool projectMediaBeingRead();
