#pragma once
// The pad-recording mode dialog, "Record Pads": one large button per mode
// with a heading and a line of explanation, in the order clips per hit, one
// clip, pattern; a click chooses the mode, "Cancel" chooses none (0).

#include <QDialog>

class QVBoxLayout;
class QPushButton;

namespace padrec {

class ModeDialog : public QDialog
{
public:
    /** An empty dialog the caller fills with addOption. */
    explicit ModeDialog(QWidget* parent = nullptr) : QDialog(parent) {}
    /** The whole dialog: title, the three options (the current mode marked) and "Cancel". */
    ModeDialog(QWidget* parent, int currentMode);

    /** Appends one option button for `mode` to the layout; "current" marks the current mode. */
    QPushButton* addOption(QVBoxLayout* layout, int mode, const QString& heading, const QString& detail,
                           int currentMode);
    /** The mode the last click chose: 0 after "Cancel", -1 until a button was clicked. */
    int chosenMode() const { return m_chosen; }

private:
    int m_chosen = -1;
};

} // namespace padrec
