/*
 * Sets up the page behind the browser control so that scripts report frame loads and same-address
 * link clicks back to C++. Both scripts run in the application's isolated script world and report
 * by logging a text that this page makes unique with a fresh UUID. javaScriptConsoleMessage
 * matches logged texts against those two messages and calls onFrameLoaded or onSameAddressLink.
 * Alerts, confirms, prompts and file choosers are answered at once without showing anything, and a
 * request for a new window loads in this page.
 */
#include "controls/web_engine_page.h"

#include <QUuid>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

WebEnginePage::WebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent),
      frameLoadedMessage_(QStringLiteral("zelmora-frame-loaded:") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces)),
      sameAddressLinkMessage_(QStringLiteral("zelmora-same-address-link:") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QWebEngineScript script;
    script.setName(QStringLiteral("zelmora-frame-loads"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(true);
    // Our own world: the page's scripts cannot read the secret.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    // The script runs in every frame but logs only below the top one; it logs again on hashchange,
    // so a fragment-only change counts as a load.
    script.setSourceCode(QStringLiteral("if (window !== window.top) {"
                                        "  console.log('%1');"
                                        "  window.addEventListener('hashchange',"
                                        "    function () { console.log('%1'); });"
                                        "}")
                             .arg(frameLoadedMessage_));
    scripts().insert(script);

    // Listening on the window, after the page's own handlers: a click that the page cancels
    // leads nowhere.
    QWebEngineScript links;
    links.setName(QStringLiteral("zelmora-same-address-links"));
    links.setInjectionPoint(QWebEngineScript::DocumentReady);
    links.setRunsOnSubFrames(false);
    links.setWorldId(QWebEngineScript::ApplicationWorld);
    // Reports only a plain left click on a link whose address, fragment included, equals the
    // current one, and only when the link targets this same frame.
    links.setSourceCode(
        QStringLiteral("window.addEventListener('click', function (e) {"
                       "  if (e.defaultPrevented || e.button !== 0 || !e.target.closest) return;"
                       "  var a = e.target.closest('a[href]');"
                       "  if (!a || !a.hash || a.href !== location.href) return;"
                       "  if (a.target && a.target !== '_self' && a.target !== '_top') return;"
                       "  console.log('%1');"
                       "});")
            .arg(sameAddressLinkMessage_));
    scripts().insert(links);
}

QWebEnginePage* WebEnginePage::createWindow(WebWindowType)
{
    // The request loads in this page instead of a window of its own.
    return this;
}

QStringList WebEnginePage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    // An empty list ends the file choice as if cancelled.
    return {};
}

void WebEnginePage::javaScriptAlert(const QUrl&, const QString&) {}

bool WebEnginePage::javaScriptConfirm(const QUrl&, const QString&)
{
    // Answered as if the user cancelled; the prompt below is too, leaving result untouched.
    return false;
}

bool WebEnginePage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                             int, const QString&)
{
    // Any other console text, including the page's own logging, is ignored, as is a match whose
    // callback is unset.
    if (message == frameLoadedMessage_ && onFrameLoaded)
        onFrameLoaded();
    else if (message == sameAddressLinkMessage_ && onSameAddressLink)
        onSameAddressLink();
}
