#pragma once
// The panel over the middle of the main window while a project's plug-ins load:
// a bold title, a thin bar and one line with what is being done and a count.
// Painted entirely by itself. [[ gui_thread ]]

#include <QString>
#include <QWidget>

class ProjectLoadOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectLoadOverlay(QWidget* parent);

    /** done 0, total at least 1, text cleared; centred, raised and shown. */
    void begin(int total);
    /** done unchanged, total at least 1; centred; repaints later. */
    void setProgress(int done, int total);
    void setText(const QString& text);

    int done() const { return m_done; }
    int total() const { return m_total; }
    const QString& text() const { return m_text; }
    /** The detail line before eliding. */
    QString detailLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_done = 0;
    int m_total = 1;
    QString m_text;
};

/** Centres the widget in its parent widget (integer halves); no parent, no move. */
void centerInParent(QWidget* widget);
