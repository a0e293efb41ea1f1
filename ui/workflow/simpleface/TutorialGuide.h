// A card inside the main window that walks through steps, each pointing at a
// widget: an accent outline around the spot, the card beside it, Back, Next
// and Close, and Escape to leave.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

class TutorialGuide : public QFrame
{
public:
    struct Anchor {
        QWidget* widget = nullptr;
        QRect rect;
    };
    struct Step {
        QString title;
        QString text;
        std::function<Anchor()> anchor;
        std::function<QString()> prefix;
    };

    explicit TutorialGuide(QWidget* parent);
    ~TutorialGuide() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void start(const QString& tutorialTitle, const QList<Step>& newSteps);
    void showStep(int index);
    void reposition();
    void finish();

    QList<Step> steps;
    QString title;
    QPointer<QWidget> anchorWidget;
    QPointer<QFrame> outline;
    QPointer<QWidget> focusToRestore;
    QLabel* progressLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* textLabel = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* nextButton = nullptr;
    int current = 0;
    bool repositionPending = false;
    /** Counts repositions (tests). */
    int repositionCount = 0;
};
