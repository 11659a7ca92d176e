#include "gui/application.h"

#include "gui/dialogs.h"
#include "gui/x_errors.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QTranslator>
#include <QWidget>
#include <csignal>
#include <exception>

namespace {

// What must hold before Qt starts, so that nothing Qt opens while starting escapes it.
int& beforeQtStarts(int& argc)
{
    // Both programs talk to servers on the GUI thread and handle every failed write as an error.
    // A write to a connection the peer has closed must not end the program through SIGPIPE
    // instead: libcurl, with CURLOPT_NOSIGNAL as we use it, leaves the signal to the program and
    // warns that it can still be raised in corner cases (seen: a test program killed by SIGPIPE
    // under load).
    std::signal(SIGPIPE, SIG_IGN);
    startNoSessionBus();
    return argc;
}

} // namespace

void startNoSessionBus()
{
    // Without a session bus in the environment the D-Bus library under Qt starts one itself: it
    // forks this many-threaded process from Qt's D-Bus thread to run dbus-launch, and a child
    // whose dbus-launch is missing ends through the process's exit handlers, which talk to the X
    // server over connections it shares with the parent (seen: such a child reporting an X error
    // of a request the parent's video output had made). A session without a bus gains nothing
    // from a bus of this program's own: none is started.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

namespace {

// Qt's own words that its Chinese catalogue lacks and our windows show.
class MissingQtTexts : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct Text
        {
            const char* context;
            const char* source;
            const char* chinese;
        };
        static const Text texts[] = {
            // the type column of the open dialog
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
        };
        for (const Text& t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.chinese);
        return QString();
    }
};

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(beforeQtStarts(argc), argv), qtTexts_(std::make_unique<QTranslator>()),
      missingQtTexts_(std::make_unique<MissingQtTexts>())
{
    // The interface speaks Chinese whatever the user's locale: Qt's dates, sizes and file types,
    // and the web engine's own pages, which take their language from this default. The C
    // library's locale is left to the environment: the regional settings read it.
    QLocale::setDefault(
        QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    // Qt's connection to the X server is open now; an X error must never end the program.
    if (platformName() == QLatin1String("xcb"))
        installXErrorHandler();
    // Without the translation (a machine without Qt's translations) Qt's texts stay English.
    if (qtTexts_->load(QStringLiteral("qtbase_zh_CN"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts_.get());
    // Asked first, it answers only for what the catalogue lacks.
    installTranslator(missingQtTexts_.get());
}

Application::~Application()
{
    removeTranslator(missingQtTexts_.get());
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
