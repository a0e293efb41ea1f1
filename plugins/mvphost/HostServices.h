#pragma once

#include <QObject>

class QCoreApplication;

namespace mvphost {

/** Sets the application property `mvpAnimateInterface` and switches Qt's
    animated UI effects with it. [[ gui_thread ]] */
void publishAnimateInterface(bool animate);

/** Publishes the host services of in-house plug-ins as properties of the
    application object and installs the ThemePublisher. [[ gui_thread ]] */
void publishHostServices(QCoreApplication* app);

/** Republishes the current theme through the property `mvpHostTheme`. [[ gui_thread ]] */
void publishTheme();

/** Application-wide event filter that republishes the theme when the
    application palette changes. */
class ThemePublisher : public QObject
{
    Q_OBJECT
public:
    explicit ThemePublisher(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace mvphost
