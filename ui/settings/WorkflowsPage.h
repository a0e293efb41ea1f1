#pragma once

// The Workflows page's picture card: a checkable button that draws its
// picture, title, subtitle, body and the "In use" badge, rising a little
// under the pointer. GUI thread only.

#include <QAbstractButton>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariantAnimation>

namespace workflowcards {

class Card : public QAbstractButton
{
    Q_OBJECT
public:
    Card(const QString& picturePath, const QString& title, const QString& subtitle, const QString& body,
         const QString& badge, QWidget* parent = nullptr);
    ~Card() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    void animateHoverTo(double target);
    /** The picture for an area of that size, cached per device-pixel size. */
    QPixmap picture(const QSizeF& size);

    double hover = 0.0;
    const QString& title() const { return m_title; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_picturePath;
    QString m_title;
    QString m_subtitle;
    QString m_body;
    QString m_badge;
    QPixmap m_cache;
    QSize m_cacheSize;
    QVariantAnimation m_animation;
};

} // namespace workflowcards
