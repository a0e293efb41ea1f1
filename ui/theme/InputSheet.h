#pragma once

// Sheets: message boxes, progress dialogs and the input sheets views ask
// names, numbers and choices with. This file holds what a sheet looks like:
// the input sheet widget, the painted icons, the rule that picks the windows
// that become sheets and the restyle that turns a window into one. Placing
// and animating them is SheetDim's. GUI thread only.

#include <QDialog>
#include <QPixmap>
#include <QString>

class QVBoxLayout;

/** The picture in a sheet's icon column. */
enum class SheetIconKind : int {
    None = 0,
    Info = 1,
    Warning = 2,
    Critical = 3,
    Question = 4,
    Edit = 5,
    Number = 6,
    List = 7,
};

namespace uisheet::detail {

/** A frameless dialog with an icon column, a headline, an optional body and,
    once addEditor ran, the caller's editor over Cancel and OK (or Rename). */
class InputSheet : public QDialog
{
public:
    InputSheet(QWidget* parent, const QString& title, const QString& body, SheetIconKind icon);
    ~InputSheet() override;

    /** Adds the editor and the button row; call once, before exec(). */
    void addEditor(QWidget* editor);

private:
    QVBoxLayout* m_textColumn = nullptr;
};

/** Asks a text in an Edit sheet whose line edit starts with `text`, all selected.
    On OK `text` becomes the edit's and the answer is true; cancelled, false. */
bool askTextSheet(QWidget* parent, const QString& title, const QString& body, QString& text);

/** One icon: a 52 x 52 logical square at `ratio`, the glyph knocked out of its shape. */
QPixmap sheetIcon(SheetIconKind kind, double ratio);

/** Whether a shown window is a sheet: message boxes, progress dialogs and
    windows with "morvellanSheet", unless "morvellanNoSheet" is set. */
bool isSheetCandidate(QWidget* window);

/** Restyles a window into a sheet. The texts, icon and style sheet change at
    the first show only; the frameless flags and opacity 0 on every show. */
void prepareSheet(QWidget* window);

/** The sheet template: twenty rules, expanded against the palette. */
const QString& sheetTemplate();

/** (flags AND 0xF7FE0F00) OR 0x803: no title bar buttons, a frameless dialog. */
Qt::WindowFlags sheetWindowFlags(Qt::WindowFlags flags);

} // namespace uisheet::detail
