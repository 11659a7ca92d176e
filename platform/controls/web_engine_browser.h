#pragma once
#include "controls/web_browser.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;
class QWebEngineView;
class WebEnginePage;

// The web-browser control over Qt WebEngine. An ".swf" address or file is shown through a page
// of ours that runs the Ruffle Flash player from the program's folder; LocationURL() still
// reads the ".swf" address. That page is a local file, which may not read remote addresses, so
// a remote animation is fetched first into a folder of the control's own.
class WebEngineBrowser : public QObject, public WebBrowser
{
    Q_OBJECT
public:
    explicit WebEngineBrowser(QWidget* parent);
    ~WebEngineBrowser() override;

    // Throws ControlError for an empty target.
    void Navigate(const QString& target) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    QString LocationURL() const override;
    bool Busy() const override { return loading_; }
    QString Path() const override;

    QWidget* widget() override { return container_; }

    // The page that shows an ".swf" address or file.
    static QUrl flashHostPage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void raiseNavigateComplete();
    void onUrlChanged(const QUrl& url);
    void cancelFlashFetch();
    void fetchFlash(const QUrl& url);
    void flashFetched(QNetworkReply* reply, const QUrl& url);
    void showFlash(const QUrl& file, const QUrl& shownAs);

    QPointer<QWidget> container_;
    QPointer<QWebEngineView> view_;
    QPointer<WebEnginePage> page_;
    QNetworkAccessManager* network_ = nullptr; // owned by this
    QPointer<QNetworkReply> flashReply_;
    std::unique_ptr<QTemporaryDir> flashFiles_;
    int flashFileCount_ = 0;
    bool loading_ = false;
    // The top document's address at its last completed navigation.
    QUrl completedUrl_;
    bool pageShown_ = false; // the view was shown and draws the page from then on
};
