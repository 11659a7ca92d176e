#include "controls/web_engine_page.h"

#include <QUuid>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

WebEnginePage::WebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent),
      frameLoadedMessage_(QStringLiteral("zelmora-frame-loaded:") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QWebEngineScript script;
    script.setName(QStringLiteral("zelmora-frame-loads"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(true);
    // Our own world: the page's scripts cannot read the secret.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setSourceCode(QStringLiteral("if (window !== window.top) {"
                                        "  console.log('%1');"
                                        "  window.addEventListener('hashchange',"
                                        "    function () { console.log('%1'); });"
                                        "}")
                             .arg(frameLoadedMessage_));
    scripts().insert(script);
}

QWebEnginePage* WebEnginePage::createWindow(WebWindowType)
{
    // The request loads in this page instead of a window of its own.
    return this;
}

QStringList WebEnginePage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    return {};
}

void WebEnginePage::javaScriptAlert(const QUrl&, const QString&) {}

bool WebEnginePage::javaScriptConfirm(const QUrl&, const QString&)
{
    return false;
}

bool WebEnginePage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                             int, const QString&)
{
    if (message == frameLoadedMessage_ && onFrameLoaded)
        onFrameLoaded();
}
