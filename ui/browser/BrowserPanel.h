#pragma once
// The browser of the right sidebar, as far as the main window opens it: a
// stack of levels from its root ("Audio Plugins", "All Audio Plugins",
// "Extensions", "Themes" ...), the top one shown. [[ gui_thread ]]

#include <QStringList>
#include <QWidget>

class QLineEdit;

class BrowserPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserPanel(QWidget* parent = nullptr);

    /** True when the plug-ins level is on top. */
    bool pluginsLevelOnTop() const;
    /** Opens the plug-ins: nothing when they are on top, else from the root
        "Audio Plugins" then "All Audio Plugins". */
    void openPluginsLevel();
    /** Opens the section "Extensions" from the root. */
    void openCustomizeSection();
    /** Opens the levels in order from the root. */
    void openPath(const QStringList& levels);
    void returnToRoot();

    QStringList levels;            // from the root, the top one last
    QLineEdit* searchField = nullptr;

signals:
    void levelChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
};
