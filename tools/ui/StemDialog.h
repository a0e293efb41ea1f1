#pragma once
// Stem separation's two windows: the dialog that picks the stems (a card per
// kind, the mute box) and the banner that floats over the window while a
// separation runs. Kinds: 0 Vocals, 1 Drums, 2 Bass, 3 Instruments (any other
// value counts as 3). [[ gui_thread ]]

#include <QDialog>
#include <QFrame>
#include <QPixmap>
#include <QPushButton>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;

namespace stemsep {

QString stemDisplayName(int kind);
/** "vocals", "drums", "bass", "instruments". */
QString stemSettingsName(int kind);
/** The separator's source: "vocals", "drums", "bass", "other". */
QString stemSourceName(int kind);
QString stemDescription(int kind);
QColor stemColour(int kind);
/** The part pictogram a kind shows. */
int stemPictogram(int kind);

class StemCard : public QPushButton
{
public:
    StemCard(QWidget* parent, int kind, int look);
    ~StemCard() override;

    int kind = 3;
    QString description;
    int look = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class StemDialog : public QDialog
{
public:
    StemDialog(QWidget* parent, const QString& clipName);
    ~StemDialog() override;

    void refreshGoButton();
    void acceptChoice();

    std::array<StemCard*, 4> cards {};
    QCheckBox* muteBox = nullptr;
    QPushButton* goButton = nullptr;
    bool accepted = false;
    std::vector<int> chosenKinds;
    bool muteOriginal = true;
    QPixmap backdrop;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int look = 1;
};

class ProgressBanner : public QFrame
{
public:
    class Bar : public QWidget
    {
    public:
        using QWidget::QWidget;
        ~Bar() override;
        double fraction = 0.0;

    protected:
        void paintEvent(QPaintEvent* event) override;
    };

    ProgressBanner(QWidget* parent, const QString& clipName, std::function<void()> onCancel);
    ~ProgressBanner() override;

    void setProgress(double fraction, const QString& text);
    void setDetail(const QString& text);
    void reposition();

    std::function<void()> onCancel;
    QLabel* titleLabel = nullptr;
    QLabel* detailLabel = nullptr;
    QPushButton* cancelButton = nullptr;
    Bar* bar = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancel();
};

} // namespace stemsep
