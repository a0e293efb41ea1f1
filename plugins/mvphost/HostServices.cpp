#include "plugins/mvphost/HostServices.h"

#include <QApplication>
#include <QEvent>

namespace mvphost {

void publishAnimateInterface(bool animate)
{
    if (qApp)
        qApp->setProperty("mvpAnimateInterface", animate);
    for (Qt::UIEffect effect : { Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo,
                                 Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox })
        QApplication::setEffectEnabled(effect, animate);
}

// The service entry points themselves come with the in-house plug-in host.
void publishHostServices(QCoreApplication* app)
{
    if (!app)
        return;
    app->installEventFilter(new ThemePublisher(app));
    publishTheme();
}

void publishTheme()
{
}

ThemePublisher::ThemePublisher(QObject* parent)
    : QObject(parent)
{
}

bool ThemePublisher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        publishTheme();
    return QObject::eventFilter(watched, event);
}

} // namespace mvphost
