#include "gui/application.h"

#include "gui/dialogs.h"

#include <QMouseEvent>
#include <QWidget>
#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    installEventFilter(this);
}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::setTitle(const QString& title)
{
    title_ = title;
    setApplicationDisplayName(title);
}

void Application::terminate()
{
    terminated_ = true;
    quit();
}

int Application::run()
{
    if (terminated_)
        return 0;
    if (mainWindow_)
        mainWindow_->show();
    if (terminated_)
        return 0;
    return exec();
}

void Application::minimize()
{
    for (QWidget* w : topLevelWidgets())
        if (w->isVisible())
            w->showMinimized();
}

void Application::showException(const QString& message)
{
    Dialogs::current().messageBox(activeWindow(), title_, message, Dialogs::Buttons::Ok,
                                  Dialogs::Icon::Error);
}

void Application::guard(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        if (auto* app = instance())
            app->showException(QString::fromUtf8(e.what()));
    } catch (...) {
        if (auto* app = instance())
            app->showException(QStringLiteral("Unknown error"));
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // The boundary for everything a handler lets escape: Qt must never see an exception.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown error"));
    }
    return true;
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (hook_ && (event->type() == QEvent::MouseButtonPress ||
                  event->type() == QEvent::MouseButtonDblClick)) {
        // Only the press as delivered to a widget counts; the same press also passes through
        // the window handle, which would show it twice.
        if (auto* target = qobject_cast<QWidget*>(watched)) {
            bool handled = false;
            guard([&] { handled = hook_(target, static_cast<QMouseEvent*>(event)); });
            if (handled)
                return true;
        }
    }
    return QApplication::eventFilter(watched, event);
}
