#pragma once
// The Extract MIDI dialog: six part cards (a click chooses and closes), the
// sensitivity slider and, when the song has a key, the snap box. The caller
// reads the public results after exec(). [[ gui_thread ]]

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class QCheckBox;
class QHBoxLayout;
class QSlider;

namespace a2mui {

/** The part a clip's name suggests: 0 keys, 1 guitar, 2 bass, 3 drums, 4 vocals, 5 mix. */
int guessPartFromName(const QString& name);

/** The settings id of a mode ("keys" ... "mix"); anything outside 0..4 is "mix". */
QString modeId(int mode);

class ModeCard : public QPushButton
{
public:
    ModeCard(QWidget* parent, int mode, const QString& title, const QString& description, const QColor& colour,
             bool selected);

    int mode = 5;
    QString title;
    QString description;
    QColor colour;
    bool selected = false;
    int look = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ExtractDialog : public QDialog
{
public:
    ExtractDialog(QWidget* parent, const QString& clipName, const QString& keyText);

    QSlider* slider = nullptr;
    QCheckBox* snapBox = nullptr;
    bool chosen = false;
    int mode = 5;
    float sensitivity = 0.5f;
    bool snapToKey = false;
    int look = 1;
    QPixmap backdrop;

    /** The card of a mode (0..5); null outside. */
    ModeCard* card(int mode) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addModeCard(QHBoxLayout* row, int cardMode, const QString& title, const QString& description,
                     const QColor& colour, int preselected);
    void chooseCard(int cardMode);
    void applyLookStyleSheet();
};

} // namespace a2mui
