#pragma once
// The pad-recording mode dialog's option buttons: one large button per mode
// with a heading and a line of explanation; a click chooses the mode.

#include <QDialog>

class QVBoxLayout;
class QPushButton;

namespace padrec {

class ModeDialog : public QDialog
{
public:
    explicit ModeDialog(QWidget* parent = nullptr) : QDialog(parent) {}

    /** Appends one option button for `mode` to the layout; "current" marks the current mode. */
    QPushButton* addOption(QVBoxLayout* layout, int mode, const QString& heading, const QString& detail,
                           int currentMode);
    /** The mode the last click chose; -1 until one did. */
    int chosenMode() const { return m_chosen; }

private:
    int m_chosen = -1;
};

} // namespace padrec
