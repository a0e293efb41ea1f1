// The simple face's three buttons, painted from the current palette: a filled
// accent button, an outlined pill with an optional icon, and the song button
// with the title, the save caption, an unsaved dot and a chevron.
#pragma once

#include <QAbstractButton>
#include <QString>

namespace simpleface {

class AccentButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    ~AccentButton() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PillButton : public QAbstractButton
{
public:
    explicit PillButton(QWidget* parent = nullptr);
    ~PillButton() override;
    QSize sizeHint() const override;
    /** Sets the text and the muted flag; nothing when both are unchanged. */
    void setTextMuted(const QString& text, bool mutedText);

    bool muted = false;
    QString icon;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SongButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    ~SongButton() override;
    QSize sizeHint() const override;
    /** The width for a title, caption and unsaved flag. */
    static int widthFor(const QString& title, const QString& caption, bool unsaved);

    QString title;
    QString caption;
    bool unsaved = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace simpleface
