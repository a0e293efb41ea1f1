#pragma once
// A track header of the timeline, as far as its name and folder state go.

#include <QString>
#include <QWidget>

class TrackHeaderWidget : public QWidget
{
public:
    explicit TrackHeaderWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    /** The track name from the model, else the header's label. */
    QString displayName() const { return modelName.isEmpty() ? label : modelName; }

    /** Shows the header as a folder, open or closed, or as a plain track. */
    void setFolderState(bool isFolder, bool collapsed)
    {
        if (folder == isFolder && folderCollapsed == collapsed)
            return;
        folder = isFolder;
        folderCollapsed = collapsed;
        update();
    }

    QString modelName;
    QString label;
    bool folder = false;
    bool folderCollapsed = false;
};
