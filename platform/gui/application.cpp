#include "gui/application.h"

#include "gui/dialogs.h"

#include <QLibraryInfo>
#include <QMouseEvent>
#include <QTranslator>
#include <QWidget>
#include <csignal>
#include <exception>

namespace {

// Both programs talk to servers on the GUI thread and handle every failed write as an error. A
// write to a connection the peer has closed must not end the program through SIGPIPE instead:
// libcurl, with CURLOPT_NOSIGNAL as we use it, leaves the signal to the program and warns that it
// can still be raised in corner cases (seen: a test program killed by SIGPIPE under load). Done
// before Qt starts, so nothing Qt opens while starting can raise it either.
int& ignoringBrokenPipes(int& argc)
{
    std::signal(SIGPIPE, SIG_IGN);
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(ignoringBrokenPipes(argc), argv), qtTexts_(std::make_unique<QTranslator>())
{
    // Without the translation (a machine without Qt's translations) Qt's texts stay English.
    if (qtTexts_->load(QStringLiteral("qtbase_zh_CN"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts_.get());
}

Application::~Application()
{
    removeTranslator(qtTexts_.get());
}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::setTitle(const QString& title)
{
    // Not the application's display name: Qt would append it to every window's title.
    title_ = title;
}

void Application::terminate()
{
    terminated_ = true;
    // Not quit(): in Qt 6 that first asks every window to close and gives up when one refuses,
    // and the portal window refuses closes.
    exit(0);
}

int Application::run()
{
    // The request ends this loop only: a later run (a test's) starts with none.
    struct Served
    {
        bool& request;
        ~Served() { request = false; }
    } served{terminated_};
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

void Application::showException(const QString& message, QWidget* owner)
{
    Dialogs::current().messageBox(owner ? owner : activeWindow(), title_, message,
                                  Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

void Application::guard(const std::function<void()>& f, QWidget* owner)
{
    try {
        f();
    } catch (const std::exception& e) {
        if (auto* app = instance())
            app->showException(QString::fromUtf8(e.what()), owner);
    } catch (...) {
        if (auto* app = instance())
            app->showException(QStringLiteral("未知错误"), owner);
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // The boundary for everything a handler lets escape: Qt must never see an exception.
    try {
        // The hook sees a press here, once, at the widget it landed on: Qt hands a press that a
        // widget ignores on to its parents inside this one call. The same press also reaches
        // the window handle first, which is no widget and is not shown to the hook.
        if (hook_ && (event->type() == QEvent::MouseButtonPress ||
                      event->type() == QEvent::MouseButtonDblClick)) {
            if (auto* target = qobject_cast<QWidget*>(receiver)) {
                if (hook_(target, static_cast<QMouseEvent*>(event)))
                    return true;
            }
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException(QStringLiteral("未知错误"));
    }
    return true;
}
