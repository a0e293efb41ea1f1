#pragma once
// The painted widgets of the clip menu: the title band, the footer that
// explains the command under the pointer, dividers, group labels, quick
// buttons and command rows, the 16-unit glyphs they draw, and the builder
// that places them on the menu panel. [[ gui_thread ]]

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QPainter;
class QVBoxLayout;
class QHBoxLayout;

namespace clipmenu {

enum class Glyph : int {
    None = 0,
    Cut, Copy, Duplicate, Mute, Delete, Paste, Waveform, Rename, Fades, Reverse, More,
    Stretch, Chop, Stems, Notes, Flatten, Route, Automation, Render, Loop, Effects, Star,
    Promote, Link, PitchEdit, Tempo, Video, Join, Folder, Info, Instrument, Extension,
};
inline constexpr int kGlyphCount = 32;

/** Draws a glyph into a square; the stroke keeps its pixel width at any size. Glyph::None draws nothing. */
void paintGlyph(QPainter* painter, Glyph glyph, const QRectF& rect, const QColor& colour, double stroke);

class Header : public QWidget
{
public:
    Header(QWidget* parent, const QColor& colour, const QString& title, const QString& subtitle);
    QColor colour;
    QString title;
    QString subtitle;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Footer : public QLabel
{
public:
    explicit Footer(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Divider : public QWidget
{
public:
    explicit Divider(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class GroupLabel : public QWidget
{
public:
    GroupLabel(QWidget* parent, const QString& text);
    QString text;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class QuickButton : public QWidget
{
public:
    QuickButton(QWidget* parent, Glyph glyph, const QString& label, const QString& help);
    std::function<void()> onClick;
    std::function<void(QuickButton*, bool)> onHover;
    Glyph glyph = Glyph::None;
    QString label;
    QString help;
    bool hovered = false;
    bool pressed = false;
    bool on = false;
    bool danger = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class Row : public QWidget
{
public:
    enum Trailing { NoTrailing = 0, Chevron = 1, Hint = 2, Check = 3 };
    Row(QWidget* parent, Glyph glyph, const QString& label, const QString& help);
    std::function<void()> onClick;
    std::function<void(Row*, bool)> onHover;
    Glyph glyph = Glyph::None;
    QString label;
    QString help;
    QString hint;
    int trailing = NoTrailing;
    bool checked = false;
    bool hovered = false;
    bool danger = false;
    bool enabled = true;
    /** The submenu the row opens (submenu rows only). */
    QPointer<QMenu> submenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

/** Clears or sets a row's enabled flag; a disabled row shows the arrow cursor and ignores clicks. */
void setRowEnabled(Row* row, bool enabled);

/** "Point at a command to see what it does." */
void showIdleHelp(QLabel* label);
/** The command's label (without a trailing "...") and its help, both escaped. */
void showCommandHelp(QLabel* label, const QString& command, const QString& help);

/** Places the widgets of one menu: quick buttons into their row, rows into the current group. */
class Builder
{
public:
    Builder(QMenu* menu, QWidget* panel, QVBoxLayout* column, Footer* footer);
    void setQuickRow(QHBoxLayout* row) { m_quick = row; }
    QuickButton* addQuickButton(Glyph glyph, const QString& label, const QString& help, std::function<void()> action);
    void beginGroup(const QString& title);
    Row* addRow(Glyph glyph, const QString& label, const QString& help, std::function<void()> action);
    Row* addCheckRow(Glyph glyph, const QString& label, const QString& help, bool checked, std::function<void()> action);
    Row* addSubmenuRow(Glyph glyph, const QString& label, const QString& help, QMenu* submenu);
    /** The close-then-run wrapper of an action. */
    std::function<void()> closeThenRun(std::function<void()> action) const;

    QMenu* menu() const { return m_menu; }
    QWidget* panel() const { return m_panel; }
    Footer* footer() const { return m_footer; }

private:
    Row* placeRow(Glyph glyph, const QString& label, const QString& help);

    QPointer<QMenu> m_menu;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_column = nullptr;
    Footer* m_footer = nullptr;
    QHBoxLayout* m_quick = nullptr;
    QVBoxLayout* m_group = nullptr;
};

/** How a submenu row shows its submenu: exec at a global point, the chosen action back (tests answer it). */
std::function<QAction*(QMenu*, QPoint)>& submenuExecHook();

} // namespace clipmenu
