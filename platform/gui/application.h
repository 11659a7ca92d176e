#pragma once
#include <QApplication>
#include <QString>
#include <functional>
#include <memory>

class QTranslator;
class QWidget;
class QMouseEvent;

// Where the session has no D-Bus session bus, none of the process's own is started for it. The
// application object does this before Qt starts; a program on a plain QApplication calls it before
// constructing one.
void startNoSessionBus();

// The program's application object: its title, its main window, the terminate request, the
// message hook and the default error box.
class Application : public QApplication
{
    Q_OBJECT
public:
    // The interface is Chinese whatever the locale: Qt's own texts (the buttons of message boxes,
    // the open dialog), its dates and sizes, and the web engine's pages.
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();

    void setTitle(const QString& title);
    QString title() const { return title_; }

    // The window that run() shows first; nullptr for none.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    // Ends the message loop when the loop reaches it; a request made before run() ends the loop
    // as soon as it starts.
    void terminate();
    bool terminated() const { return terminated_; }

    // Shows the main window, then dispatches until a terminate request, which it consumes.
    // Returns the exit code.
    int run();

    // Minimises every top-level window.
    void minimize();

    // The message hook sees every mouse press of every window before it is delivered (target is
    // the widget that would receive it); returning true marks it handled, and it is not delivered.
    using MessageHook = std::function<bool(QWidget* target, QMouseEvent* event)>;
    void setMessageHook(MessageHook hook) { hook_ = std::move(hook); }

    // Shows the default error box: title() as caption, the message as text. It belongs to owner,
    // or, without one, to the active window.
    void showException(const QString& message, QWidget* owner = nullptr);

    // Runs f; an exception escaping it shows the default error box, owned by owner when given.
    // Every handler is bound through this, so an exception never leaves an event handler
    // unguarded.
    static void guard(const std::function<void()>& f, QWidget* owner = nullptr);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
    QWidget* mainWindow_ = nullptr;
    bool terminated_ = false;
    MessageHook hook_;
    std::unique_ptr<QTranslator> qtTexts_;
    std::unique_ptr<QTranslator> missingQtTexts_;
};
