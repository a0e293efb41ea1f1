#pragma once
// The top bar's arrangement picker: the current arrangement's name and, with
// several, "%1 of %2"; a left press runs its click handler (the arrangement
// menu). The window places it by hand; a Follower re-places it once per pass
// of the event loop whenever a watched widget moves or changes. [[ gui_thread ]]

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class ArrangementPicker : public QWidget
{
    Q_OBJECT
public:
    explicit ArrangementPicker(QWidget* parent);
    ~ArrangementPicker() override;

    /** Stores and repaints; nothing when all three are unchanged. */
    void setArrangement(const QString& name, int index, int count);
    /** "%1 of %2" with index + 1 and count. */
    QString countText() const;
    void setMenuOpen(bool open);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QString name = QStringLiteral("Arrangement 1");
    std::function<void()> onClick;
    int index = 0;
    int count = 1;
    bool hovered = false;
    bool menuOpen = false;

    /** Re-places the picker: one call per event-loop pass for any number of watched changes. */
    class Follower : public QObject
    {
    public:
        Follower(ArrangementPicker* picker, std::function<void()> place);
        bool eventFilter(QObject* watched, QEvent* event) override;
        std::function<void()> place;
        bool pending = false;
    };

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
