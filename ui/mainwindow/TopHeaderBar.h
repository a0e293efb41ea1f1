#pragma once
// The main window's top bar.

#include <QString>
#include <QWidget>

class TopHeaderBar : public QWidget
{
    Q_OBJECT
public:
    explicit TopHeaderBar(QWidget* parent = nullptr) : QWidget(parent) {}

    /** Sets the project title shown in the bar. */
    void setProjectTitle(const QString& title) { m_title = title; update(); }
    const QString& projectTitle() const { return m_title; }

private:
    QString m_title;
};
