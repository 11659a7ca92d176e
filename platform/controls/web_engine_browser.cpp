#include "controls/web_engine_browser.h"

#include "app_path.h"
#include "codepage.h"
#include "controls/media_player.h"
#include "controls/web_engine_page.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const char* const refusesDownloads = "zelmoraRefusesDownloads";

// A target without a scheme (or with a one-letter one, a drive) is a local file path, absolute or
// relative to the working folder.
QUrl targetUrl(const QString& target)
{
    QUrl url(target, QUrl::TolerantMode);
    if (!target.startsWith(QLatin1Char('/')) && url.scheme().size() >= 2)
        return url;
    // A local path may carry a query or a fragment behind the file's name (the portal's offline
    // home is "message1.html?qxid=..."); unless a file of that very name exists, they are split
    // off the file name and kept on the address.
    QString path = target;
    QString query;
    QString fragment;
    if (!QFileInfo::exists(path)) {
        if (int hash = path.indexOf(QLatin1Char('#')); hash >= 0) {
            fragment = path.mid(hash + 1);
            path.truncate(hash);
        }
        if (int mark = path.indexOf(QLatin1Char('?')); mark >= 0) {
            query = path.mid(mark + 1);
            path.truncate(mark);
            if (query.isNull())
                query = QLatin1String("");
        }
    }
    QUrl local = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (!query.isNull())
        local.setQuery(query);
    if (!fragment.isNull())
        local.setFragment(fragment);
    return local;
}

bool isSwf(const QUrl& url)
{
    return url.path().endsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}

bool isFlashHostUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) ==
           WebEngineBrowser::flashHostPage();
}

} // namespace

QUrl WebEngineBrowser::flashHostPage()
{
    return QUrl::fromLocalFile(QString::fromStdString(AppPath()) + "ruffle/flash.html");
}

WebEngineBrowser::WebEngineBrowser(QWidget* parent)
{
    container_ = new QWidget(parent);
    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(container_);
    // A right press over a page is the program's own: the browser offers no menu of its own
    // (back, reload, page source).
    view_->setContextMenuPolicy(Qt::PreventContextMenu);
    network_ = new QNetworkAccessManager(this);
    layout->addWidget(view_);

    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (!profile->property(refusesDownloads).toBool()) {
        profile->setProperty(refusesDownloads, true);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
    }

    page_ = new WebEnginePage(profile, view_);
    page_->onFrameLoaded = [this] { raiseNavigateComplete(); };
    // A programme link clicked a second time leads to the address the page has already.
    page_->onSameAddressLink = [this] { raiseNavigateComplete(); };
    // The view draws the page from when it is first shown on the screen: setting up its drawing
    // is the dearest part of a first load, and a load need not wait for it.
    view_->installEventFilter(this);

    connect(page_, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError& error) {
                auto e = error;
                e.rejectCertificate();
            });
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
            });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        loading_ = false;
        if (!ok)
            return;
        completedUrl_ = page_->url();
        raiseNavigateComplete();
    });
    connect(page_, &QWebEnginePage::urlChanged, this, &WebEngineBrowser::onUrlChanged);
}

bool WebEngineBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::Show && !pageShown_) {
        pageShown_ = true;
        // After the showing, once the window is on the screen.
        QTimer::singleShot(0, this, [this] {
            if (view_ && page_)
                view_->setPage(page_);
        });
    }
    return QObject::eventFilter(watched, event);
}

void WebEngineBrowser::onUrlChanged(const QUrl& url)
{
    // Qt WebEngine signals a navigation inside the page (only the part after "#" changed) with
    // urlChanged alone, without a load of its own.
    if (loading_ || url == completedUrl_ || completedUrl_.isEmpty())
        return;
    if (url.adjusted(QUrl::RemoveFragment) != completedUrl_.adjusted(QUrl::RemoveFragment))
        return;
    completedUrl_ = url;
    raiseNavigateComplete();
}

void WebEngineBrowser::raiseNavigateComplete()
{
    if (OnNavigateComplete2)
        OnNavigateComplete2();
}

WebEngineBrowser::~WebEngineBrowser()
{
    cancelFlashFetch();
    // The page lives on with the widgets; it must not call back into this object.
    if (page_) {
        page_->onFrameLoaded = nullptr;
        page_->onSameAddressLink = nullptr;
    }
}

void WebEngineBrowser::Navigate(const QString& target)
{
    if (target.isEmpty())
        throw ControlError("浏览器：没有要打开的地址");
    QUrl url = targetUrl(target);
    if (!url.isValid())
        throw ControlError("浏览器：不是一个地址：" + target.toStdString());
    cancelFlashFetch();
    if (!isSwf(url))
        page_->load(url);
    else if (url.isLocalFile())
        showFlash(url, url);
    else
        fetchFlash(url);
}

void WebEngineBrowser::cancelFlashFetch()
{
    if (QNetworkReply* reply = flashReply_) {
        flashReply_ = nullptr;
        reply->abort();
    }
}

// Largest remote animation fetched: far above any advertisement, far below the memory at hand.
constexpr qint64 maxFlashBytes = 64 * 1024 * 1024;

void WebEngineBrowser::fetchFlash(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    flashReply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxFlashBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url] { flashFetched(reply, url); });
}

void WebEngineBrowser::flashFetched(QNetworkReply* reply, const QUrl& url)
{
    reply->deleteLater();
    if (reply != flashReply_)
        return; // replaced by a later navigation, or stopped
    flashReply_ = nullptr;
    QUrl file;
    if (reply->error() == QNetworkReply::NoError) {
        if (!flashFiles_)
            flashFiles_ = std::make_unique<QTemporaryDir>();
        QFile out(flashFiles_->filePath(QString::number(++flashFileCount_) + ".swf"));
        if (flashFiles_->isValid() && out.open(QIODevice::WriteOnly) &&
            out.write(reply->readAll()) >= 0 && out.flush())
            file = QUrl::fromLocalFile(out.fileName());
    }
    // Without the file Ruffle tries the address itself and shows its own error.
    showFlash(file.isEmpty() ? url : file, url);
}

void WebEngineBrowser::showFlash(const QUrl& file, const QUrl& shownAs)
{
    // Each address goes into one query value, so its own "&", "#" and "%" survive.
    auto value = [](const QUrl& u) {
        return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(u.toEncoded())));
    };
    QUrl host = flashHostPage();
    host.setQuery(QStringLiteral("swf=%1&url=%2").arg(value(file), value(shownAs)));
    page_->load(host);
}

void WebEngineBrowser::GoBack()
{
    if (!page_->history()->canGoBack())
        throw ControlError("浏览器：没有上一页");
    page_->history()->back();
}

void WebEngineBrowser::GoForward()
{
    if (!page_->history()->canGoForward())
        throw ControlError("浏览器：没有下一页");
    page_->history()->forward();
}

void WebEngineBrowser::Refresh()
{
    page_->triggerAction(QWebEnginePage::Reload);
}

void WebEngineBrowser::Stop()
{
    cancelFlashFetch();
    page_->triggerAction(QWebEnginePage::Stop);
}

// The engine reports its address escaped: every byte above 127 that the page wrote plainly it
// writes as "%XX" (in a query in the page's own code page; the portal's is 936), and it gives no
// sign of which escapes are its own. The page's raw bytes come back as they were, code page 936
// text, and so do those of the player's own navigations (each byte above 127 escaped as it
// stands); an escape of an ASCII byte stays as written, as the address's readers take it.
QString WebEngineBrowser::LocationURL() const
{
    QUrl url = page_->url();
    QByteArray encoded = url.toEncoded();
    if (isFlashHostUrl(url)) {
        for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&')))
            if (item.startsWith(QLatin1String("url=")))
                encoded = QByteArray::fromPercentEncoding(item.mid(4).toLatin1());
    }
    return addressFromEscapedCp936(
        std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

QString WebEngineBrowser::Path() const
{
    return QString::fromStdString(AppPath());
}
