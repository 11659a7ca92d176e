#pragma once
#include <QString>
#include <QWebEnginePage>
#include <functional>

// The page behind WebEngineBrowser: nothing on it may block the player with a dialog, new
// windows open in the same page, and it reports every completed load of a frame.
class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    WebEnginePage(QWebEngineProfile* profile, QObject* parent);

    // Called when a frame below the top document has loaded, or changed only its fragment.
    std::function<void()> onFrameLoaded;
    // Called when a click on a link of the top document, not cancelled by the page, leads to
    // the address the document already has with its fragment: that navigation changes nothing,
    // so the browser tells of it neither by a load nor by a change of address.
    std::function<void()> onSameAddressLink;

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    // Qt WebEngine 6.4 tells of top-level loads only; a script of ours in every sub-frame logs
    // this per-page secret on load, so a page cannot fake the message by guessing it.
    QString frameLoadedMessage_;
    QString sameAddressLinkMessage_;
};
