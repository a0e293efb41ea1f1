#pragma once
// The record button's question on a first take: audio or MIDI, and for audio
// which input the microphone is on, with a live level bar per input and a hint
// that follows what the user plays. It only collects the answers; the caller
// applies them. [[ gui_thread ]]

#include "ui/mainwindow/tracks/InputChoices.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace recinputui {

/** One input row of the dialog: title, subtitle and one or two level bars. */
class OptionRow : public QWidget
{
    Q_OBJECT
public:
    OptionRow(const QString& title, const QString& subtitle, int firstChannel, int kind, bool compact,
              std::function<void()> clicked, QWidget* parent = nullptr);

    /** Where the bars are drawn. */
    QRect barArea() const;
    void setSelected(bool on);
    /** Stores the lengths and repaints the bar area when either changed. */
    void setBars(int first, int second);

    QString title, subtitle;
    int firstChannel = 0;
    int kind = 1;
    bool compact = false;
    int bars[2] = { 0, 0 };
    bool selected = false;
    bool hovered = false;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_clicked;
};

/** The "Remember for this interface" box, ticked at first. */
class RememberToggle : public QWidget
{
    Q_OBJECT
public:
    explicit RememberToggle(const QString& text, QWidget* parent = nullptr);
    bool checked = true;
    QString text;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace recinputui

class RecordChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecordChoiceDialog(QWidget* parent = nullptr);
    ~RecordChoiceDialog() override;

    /** Builds the input page from the feed; call before the dialog runs. */
    void setInputStep(const recinputui::Feed& feed);

    /** 0 none, 1 audio, 2 MIDI. */
    int kind() const { return m_kind; }
    /** The selected row's code; 0 (Auto) without a selection. */
    int selectedCode() const;
    /** False without an input step. */
    bool rememberChecked() const;
    /** An input row by index; null out of range. */
    recinputui::OptionRow* optionRow(int index) const;
    int rowCount() const { return int(m_rows.size()); }
    int selectedIndex() const { return m_selected; }
    bool userPicked() const { return m_userPicked; }
    QString statusText() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QStackedWidget* pages() const { return m_pages; }
    QPushButton* audioButton() const { return m_audio; }
    QPushButton* midiButton() const { return m_midi; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* recordButton() const { return m_go; }
    recinputui::RememberToggle* rememberToggle() const { return m_remember; }
    /** The live check: bars, the selection that follows the auto route, the hint. */
    void liveCheck();
    /** Shows page 0 or 1. */
    void showPage(int index);

private:
    void selectRow(int index);

    int m_kind = 0;
    QStackedWidget* m_pages = nullptr;
    recinputui::Feed m_feed;
    bool m_inputStep = false;
    int m_listener = 0;
    QList<recinputui::InputChoice> m_choices;
    int m_selected = -1;
    bool m_userPicked = false;
    QList<recinputui::OptionRow*> m_rows;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_status = nullptr;
    recinputui::RememberToggle* m_remember = nullptr;
    QPushButton* m_audio = nullptr;
    QPushButton* m_midi = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_go = nullptr;
    QElapsedTimer m_throttle;
};
