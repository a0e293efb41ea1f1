#pragma once
// The area around the file tree that takes dropped folders: a dashed accent
// outline shows over it and its children while a drag carrying a folder is
// over it. [[ gui_thread ]]

#include <QStringList>
#include <QWidget>

#include <functional>

namespace filedrop {

class FolderDropHost : public QWidget
{
public:
    explicit FolderDropHost(QWidget* parent = nullptr);

    std::function<void(const QStringList& folders)> onFolders;
    std::function<void()> onHeightChanged;
    bool dragHover = false;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragHover(bool hover);
    QWidget* m_outline = nullptr; // drawn above the children, blind to the pointer
};

} // namespace filedrop
