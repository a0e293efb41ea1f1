#pragma once

// The timeline's editing toolbar: the tool buttons of the editor it serves,
// the auto-scroll button, the snap button and the snap-division box.

#include <QFrame>
#include <QMap>

#include <array>
#include <cstdint>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QPushButton;

/** The snap mode of a division text: "Bar" 0 .. "None" 7; any other text 1. */
int snapModeFromText(const QString& text);
/** The name a tool is reported by: "SELECT" for any id other than 1 to 6. */
QString toolNameFor(int id);
/** The recessed list's down arrow: the theme's chevron tinted with its icon ink,
    kept in the per-user cache folder; the drawn triangle when that fails. */
QString trayChevronStyle();

class TimelineEditingToolbar : public QFrame
{
    Q_OBJECT
public:
    explicit TimelineEditingToolbar(QWidget* parent = nullptr);

    /** The editor served: 0 the arrangement, 1 the piano roll (note editing).
        Shows that editor's tools and checks its remembered tool. */
    void setEditingContext(std::int32_t editor);
    std::int32_t editor() const { return m_editor; }
    /** The checked tool's id. */
    std::int32_t currentTool() const { return m_currentTool; }
    /** Remembers `tool` for `editor`; checks its button when that editor is served. */
    void setToolForEditor(std::int32_t editor, std::int32_t tool);
    std::int32_t toolForEditor(std::int32_t editor) const;
    /** Sets the auto-scroll button (its toggle signal follows). */
    void applyAutoScroll(bool on);
    void setRememberedTool(std::int32_t editor, std::int32_t tool) { setToolForEditor(editor, tool); }
    /** Draw for the piano roll, Select otherwise. */
    void resetRememberedTool(std::int32_t editor);
    /** Checks the tool's button when it is not checked; ids without a button are ignored. */
    void setCurrentTool(std::int32_t tool);
    void checkAutoScroll(bool on) { applyAutoScroll(on); }
    bool isAutoScrollEnabled() const { return autoScrollEnabled(); }
    bool isSnapEnabled() const { return snapEnabled(); }
    /** The mode of the division list's current text. */
    int currentSnapMode() const;
    /** Re-styles for the current theme: capsule or recessed tray. */
    void applyLook();
    bool recessedLook() const { return m_recessed; }

    bool snapEnabled() const;
    bool autoScrollEnabled() const;

    /** The ids of the tool buttons on show, left to right. */
    QList<std::int32_t> visibleTools() const;
    QPushButton* toolButton(std::int32_t id) const { return m_buttons.value(id); }

    QPushButton* snapButton = nullptr;
    QPushButton* autoScrollButton = nullptr;
    QComboBox* snapDivisionBox = nullptr;

signals:
    void toolChanged(const QString& toolName);
    void snapSettingsChanged();
    void autoScrollChanged(bool on);

private:
    void onIdToggled(int id, bool checked);
    void applyButtonLook(QPushButton* button, bool recessed);

    QButtonGroup* m_group = nullptr;
    QMap<std::int32_t, QPushButton*> m_buttons;
    QFrame* m_separator = nullptr;
    std::int32_t m_editor = 0;
    std::int32_t m_currentTool = 0;
    std::array<std::int32_t, 2> m_toolFor { 0, 4 };
    bool m_recessed = false;
    bool m_styled = false;
};
