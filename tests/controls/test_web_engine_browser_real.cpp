// WebEngineBrowser against real Qt WebEngine: local pages, a small HTTP server of the test's own,
// and an SWF of our writer shown through Ruffle.
#include "controls/web_engine_browser.h"
#include "file_server.h"
#include "gui/application.h"
#include "media_files.h"
#include "swf_writer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <memory>

namespace {

// A failing ASSERT returns only from this helper; the file is flushed and closed when f goes out
// of scope.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Three big still rectangles over a white stage, drawn anew in every frame.
SwfMovie testMovie()
{
    // The same three 100-wide columns at 10 frames a second fill all five frames.
    SwfMovie m;
    m.width = 300;
    m.height = 200;
    m.frameRate = 10;
    m.background = 0xffffff;
    for (int f = 0; f < 5; ++f)
        m.frames.push_back({{0, 0, 100, 200, 0xff0000},
                            {100, 0, 100, 200, 0x00c000},
                            {200, 0, 100, 200, 0x0000ff}});
    return m;
}

class WebEngineBrowserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        // Every page shares the style: no body margin, and links are 300x150 grey blocks, so a
        // click at 50,50 always lands on a page's first link.
        auto page = [](const char* name, const QByteArray& body) {
            writeFile(dir->filePath(name),
                      "<!DOCTYPE html><html><head><meta charset=utf-8><style>body{margin:0}"
                      "a{display:block;width:300px;height:150px;background:#ccc}</style></head>"
                      "<body>" +
                          body + "</body></html>");
        };
        page("a.html", "<a id=l href='#abc'>fragment</a>");
        page("b.html", "<p>b</p>");
        page("c.html", "<p>c</p>");
        page("frames.html", "<iframe src='b.html'></iframe>");
        page("popup.html", "<a href='b.html' target='_blank'>new window</a>");
        // The title becomes "after" only once alert and confirm have both returned.
        page("alert.html", "<script>alert('x'); confirm('y'); document.title='after';</script>");
        writeSwfFile(dir->filePath("shapes.swf").toStdString(), testMovie());
        server = std::make_unique<FileServer>(dir->path());
    }
    static void TearDownTestSuite()
    {
        server.reset();
        dir.reset();
    }

    // The control is 421x268, the size of the advertisement panel, and the window is shown before
    // each test so the page has a view to take input.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(421, 268);
        browser = std::make_unique<WebEngineBrowser>(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser->widget());
        browser->OnNavigateComplete2 = [this] {
            ++completed;
            locations.push_back(browser->LocationURL());
        };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        browser.reset();
        window.reset();
    }

    // The file URL string that LocationURL reports for a file in dir.
    QString fileUrl(const char* name) const
    {
        return QUrl::fromLocalFile(dir->filePath(name)).toString();
    }

    // Navigates and waits for the event that reports location. A loaded machine may take long to
    // start the page's renderer, so the limit is generous.
    void navigate(const QString& target, const QString& location)
    {
        // Counting from before this navigation keeps an earlier event from satisfying the wait.
        int before = completed;
        browser->Navigate(target);
        ASSERT_TRUE(
            waitFor([&] { return completed > before && locations.back() == location; }, 60000))
            << "at " << browser->LocationURL().toStdString();
    }

    // The first QWebEngineView among the control's descendants.
    QWebEngineView* view() const { return browser->widget()->findChild<QWebEngineView*>(); }

    // The inner widget that Qt WebEngine delivers the page's input to.
    QWidget* inputWidget() const { return view()->focusProxy(); }

    // Coordinates are the window's, which match the view's since the layout has no margins.
    void click(QPoint at) { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at); }

    QImage grab() const { return window->screen()->grabWindow(window->winId()).toImage(); }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline std::unique_ptr<FileServer> server;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<WebEngineBrowser> browser;
    // The number of events received and the location at each, appended in order.
    int completed = 0;
    QStringList locations;
};

TEST_F(WebEngineBrowserTest, LoadsLocalFilesAndAddresses)
{
    // A plain path, a file URL and an HTTP address; a path is reported as its file URL.
    navigate(dir->filePath("a.html"), fileUrl("a.html"));
    navigate(fileUrl("b.html"), fileUrl("b.html"));
    navigate(server->url("c.html"), server->url("c.html"));
}

TEST_F(WebEngineBrowserTest, ALocalPathKeepsTheQueryBehindTheFileName)
{
    // As the portal's offline home is given: the file's path with the user query behind it. A
    // load that fails raises no event, so the event says the file was found.
    navigate(dir->filePath("b.html") + "?qxid=", fileUrl("b.html") + "?qxid=");
    // The query and the fragment both stay in the reported location.
    navigate(dir->filePath("c.html") + "?qxid=17#top", fileUrl("c.html") + "?qxid=17#top");
}

TEST_F(WebEngineBrowserTest, RaisesTheEventOnceForAPageAndOnceMoreForEachFrame)
{
    // A plain page raises one event; a page with one iframe raises two.
    const std::pair<const char*, int> cases[] = {{"b.html", 1}, {"frames.html", 2}};
    for (auto [name, events] : cases) {
        SCOPED_TRACE(name);
        completed = 0;
        locations.clear();
        browser->Navigate(dir->filePath(name));
        ASSERT_TRUE(waitFor([&] { return completed >= events; }));
        // The wait gives any extra event time to arrive before the count is checked.
        QTest::qWait(700);
        EXPECT_EQ(completed, events);
        for (const QString& l : locations)
            EXPECT_EQ(l, fileUrl(name)); // the top document, even when a frame completed
    }
}

TEST_F(WebEngineBrowserTest, AFragmentLinkOrScriptRaisesTheEvent)
{
    navigate(dir->filePath("a.html"), fileUrl("a.html"));
    ASSERT_TRUE(waitFor([&] { return inputWidget() != nullptr; }));
    int before = completed;
    // The click follows the #abc link on the same document.
    click(QPoint(50, 50));
    ASSERT_TRUE(waitFor([&] { return completed > before; }));
    EXPECT_TRUE(browser->LocationURL().endsWith("#abc")) << browser->LocationURL().toStdString();
    EXPECT_TRUE(locations.back().endsWith("#abc"));

    before = completed;
    // Changing the hash from script must raise exactly one event as well.
    view()->page()->runJavaScript("location.hash = 'def';");
    ASSERT_TRUE(waitFor([&] { return completed > before; }));
    EXPECT_EQ(locations.back(), fileUrl("a.html") + "#def");
    QTest::qWait(300);
    EXPECT_EQ(completed, before + 1);
}

TEST_F(WebEngineBrowserTest, ALinkToTheAddressThePageHasRaisesTheEventAgain)
{
    navigate(dir->filePath("a.html"), fileUrl("a.html"));
    ASSERT_TRUE(waitFor([&] { return inputWidget() != nullptr; }));
    // Already at #abc, each further click on the same link still raises one event.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int before = completed;
        click(QPoint(50, 50));
        ASSERT_TRUE(waitFor([&] { return completed > before; }));
        EXPECT_EQ(locations.back(), fileUrl("a.html") + "#abc");
        QTest::qWait(300);
        EXPECT_EQ(completed, before + 1);
    }

    // a click that the page cancels goes nowhere
    view()->page()->runJavaScript(
        "document.getElementById('l').onclick = function (e) { e.preventDefault(); };"
        "document.title = 'cancels';");
    // The title change shows the script ran and the handler is in place before the click.
    ASSERT_TRUE(waitFor([&] { return view()->title() == "cancels"; }));
    const int before = completed;
    click(QPoint(50, 50));
    QTest::qWait(700);
    EXPECT_EQ(completed, before);
}

TEST_F(WebEngineBrowserTest, ARightPressOverThePageOpensNoMenuOfTheBrowser)
{
    navigate(dir->filePath("b.html"), fileUrl("b.html"));
    ASSERT_TRUE(waitFor([&] { return inputWidget() != nullptr; }));
    bool listening = false;
    // The callback reports when the listener is installed; the title then shows the page received
    // a right press.
    view()->page()->runJavaScript(
        "addEventListener('contextmenu', function () { document.title = 'menu asked'; });",
        [&](const QVariant&) { listening = true; });
    ASSERT_TRUE(waitFor([&] { return listening; }));
    // The page takes input only once its first frame is up, which a loaded machine delays: press
    // again until the page has seen one.
    ASSERT_TRUE(waitFor([&] {
        QTest::mousePress(window->windowHandle(), Qt::RightButton, {}, QPoint(200, 200));
        QTest::mouseRelease(window->windowHandle(), Qt::RightButton, {}, QPoint(200, 200));
        QTest::qWait(300);
        return view()->title() == "menu asked";
    }));
    QTest::qWait(500);
    // No popup is active and no QMenu inside the view is showing.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QMenu* menu : view()->findChildren<QMenu*>())
        EXPECT_FALSE(menu->isVisible());
}

TEST_F(WebEngineBrowserTest, GoesBackAndForwardAndFailsWithoutHistory)
{
    // With no history at all, both directions throw.
    EXPECT_THROW(browser->GoBack(), ControlError);
    EXPECT_THROW(browser->GoForward(), ControlError);
    navigate(dir->filePath("a.html"), fileUrl("a.html"));
    navigate(dir->filePath("b.html"), fileUrl("b.html"));
    // At the newest page, forward still throws.
    EXPECT_THROW(browser->GoForward(), ControlError);

    int before = completed;
    browser->GoBack();
    ASSERT_TRUE(
        waitFor([&] { return completed > before && locations.back() == fileUrl("a.html"); }));
    before = completed;
    browser->GoForward();
    ASSERT_TRUE(
        waitFor([&] { return completed > before && locations.back() == fileUrl("b.html"); }));
}

TEST_F(WebEngineBrowserTest, RefreshLoadsThePageAgain)
{
    navigate(dir->filePath("b.html"), fileUrl("b.html"));
    // runJavaScript is asynchronous; the wait lets the marker be set before the reload.
    view()->page()->runJavaScript("window.marker = 1;");
    QTest::qWait(100);
    int before = completed;
    browser->Refresh();
    ASSERT_TRUE(waitFor([&] { return completed > before; }));
    EXPECT_EQ(browser->LocationURL(), fileUrl("b.html"));
    QVariant marker;
    bool answered = false;
    view()->page()->runJavaScript("typeof window.marker", [&](const QVariant& v) {
        marker = v;
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    // A reload starts a fresh script context, so the marker is gone.
    EXPECT_EQ(marker.toString(), "undefined");
}

TEST_F(WebEngineBrowserTest, StopEndsALoadWithoutCompletingIt)
{
    navigate(dir->filePath("b.html"), fileUrl("b.html"));
    int before = completed;
    // The server's "slow" path keeps the load open long enough for Stop to catch it.
    browser->Navigate(server->url("slow"));
    QTest::qWait(300);
    browser->Stop();
    QTest::qWait(1000);
    EXPECT_EQ(completed, before);
    // A normal navigation must still work after the stopped one.
    navigate(dir->filePath("c.html"), fileUrl("c.html"));
}

TEST_F(WebEngineBrowserTest, PathIsTheProgramFolder)
{
    EXPECT_EQ(browser->Path(), QCoreApplication::applicationDirPath() + "/");
}

TEST_F(WebEngineBrowserTest, ANewWindowOpensInTheSameControl)
{
    // The popup page's link opens its target in a new window (target _blank).
    navigate(dir->filePath("popup.html"), fileUrl("popup.html"));
    ASSERT_TRUE(waitFor([&] { return inputWidget() != nullptr; }));
    int windowsBefore = QApplication::topLevelWidgets().size();
    int before = completed;
    click(QPoint(50, 50));
    ASSERT_TRUE(
        waitFor([&] { return completed > before && locations.back() == fileUrl("b.html"); }));
    // The new window's page loads in this control, and no top-level widget is added.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

TEST_F(WebEngineBrowserTest, DialogsAndDownloadsNeverBlock)
{
    int windowsBefore = QApplication::topLevelWidgets().size();
    navigate(dir->filePath("alert.html"), fileUrl("alert.html"));
    ASSERT_TRUE(waitFor([&] { return view()->page()->title() == "after"; }, 5000));

    // QPointer clears itself if the download request is deleted.
    QPointer<QWebEngineDownloadRequest> download;
    auto connection =
        QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                         [&](QWebEngineDownloadRequest* d) { download = d; });
    browser->Navigate(server->url("download"));
    ASSERT_TRUE(waitFor([&] { return download != nullptr; }));
    QObject::disconnect(connection);
    // The download is cancelled, the file never appears, and no dialog opened.
    EXPECT_EQ(download->state(), QWebEngineDownloadRequest::DownloadCancelled);
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(QDir(download->downloadDirectory()).filePath("setup.bin")));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

TEST_F(WebEngineBrowserTest, ACertificateErrorIsRefusedWithoutAsking)
{
    QString key = dir->filePath("key.pem"), cert = dir->filePath("cert.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                              "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile certFile(cert), keyFile(key);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    tls.setLocalCertificate(QSslCertificate(&certFile));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    server.setSslConfiguration(tls);
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // It answers, so a browser that took the certificate would complete the navigation.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        // Each connection gets a minimal HTTP 200 reply with body "ok", after which the server
        // closes it.
        while (QTcpSocket* s = server.nextPendingConnection()) {
            s->setParent(&server);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
                         "Connection: close\r\n\r\nok");
                s->disconnectFromHost();
            });
        }
    });

    navigate(dir->filePath("b.html"), fileUrl("b.html"));
    bool asked = false;
    // Connected only after b.html has loaded, so only the error from the HTTPS navigation is
    // recorded.
    QObject::connect(view()->page(), &QWebEnginePage::certificateError,
                     [&](const QWebEngineCertificateError&) { asked = true; });
    int windowsBefore = QApplication::topLevelWidgets().size();
    int before = completed;
    browser->Navigate(QStringLiteral("https://127.0.0.1:%1/b.html").arg(server.serverPort()));
    // The engine reported the certificate error; afterwards no load completes and no window opens.
    ASSERT_TRUE(waitFor([&] { return asked; }));
    QTest::qWait(1000);
    EXPECT_EQ(completed, before);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

TEST_F(WebEngineBrowserTest, PressesOverThePageLandInsideTheControl)
{
    navigate(dir->filePath("b.html"), fileUrl("b.html"));
    ASSERT_TRUE(waitFor([&] { return inputWidget() != nullptr; }));
    std::vector<QWidget*> targets;
    Application::instance()->setMessageHook([&](QWidget* target, QMouseEvent*) {
        targets.push_back(target);
        return false;
    });
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        QTest::mousePress(window->windowHandle(), button, {}, QPoint(200, 200));
        QTest::mouseRelease(window->windowHandle(), button, {}, QPoint(200, 200));
    }
    Application::instance()->setMessageHook(nullptr);
    // Any number of events may reach the hook, but each must target a widget strictly inside the
    // control.
    ASSERT_FALSE(targets.empty());
    for (QWidget* t : targets)
        EXPECT_TRUE(t != browser->widget() && browser->widget()->isAncestorOf(t))
            << t->metaObject()->className();
}

// Ruffle draws into a canvas: wait until the three colours of the movie are on the screen. It
// compiles its WebAssembly first, which takes a minute and more on a loaded machine.
void expectShapes(const std::function<QImage()>& grab)
{
    QImage shot;
    bool shown = waitFor(
        [&] {
            shot = grab();
            // The movie is letterboxed into the 421x268 control, 300x200 scaled by 1.34.
            return near(shot.pixelColor(70, 134), Qt::red) &&
                   near(shot.pixelColor(210, 134), QColor(0, 0xc0, 0)) &&
                   near(shot.pixelColor(350, 134), Qt::blue);
        },
        120000);
    EXPECT_TRUE(shown) << shot.pixelColor(70, 134).name().toStdString() << " "
                       << shot.pixelColor(210, 134).name().toStdString() << " "
                       << shot.pixelColor(350, 134).name().toStdString();
}

TEST_F(WebEngineBrowserTest, ShowsALocalSwfThroughRuffle)
{
    navigate(dir->filePath("shapes.swf"), fileUrl("shapes.swf"));
    expectShapes([this] { return grab(); });
    EXPECT_EQ(browser->LocationURL(), fileUrl("shapes.swf"));
}

TEST_F(WebEngineBrowserTest, ShowsAnSwfFromAnAddressThroughRuffle)
{
    // The query string stays in the reported location of an SWF loaded over HTTP.
    navigate(server->url("shapes.swf?v=1&x=2"), server->url("shapes.swf?v=1&x=2"));
    expectShapes([this] { return grab(); });
}

} // namespace

namespace {

// The engine's own page for a server that cannot be reached speaks Chinese, under the C locale
// of the test run as under any other.
TEST_F(WebEngineBrowserTest, TheEnginesErrorPageIsChinese)
{
    // The server is closed at the end of this scope, so its free port then refuses connections.
    quint16 port = 0;
    {
        QTcpServer gone; // a port that nothing listens on any more
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    browser->Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    // The page's text, asked for again once the last answer is in; an answer may come after the
    // test is over.
    auto asked = std::make_shared<std::optional<QString>>(QString());
    QString text;
    ASSERT_TRUE(waitFor(
        [&] {
            if (!*asked)
                return false;
            text = **asked;
            asked->reset();
            // The callback holds its own copy of the shared pointer, so a late answer writes into
            // storage that is still alive.
            view()->page()->toPlainText([asked](const QString& t) { *asked = t; });
            // The page is accepted once it contains the error code for a refused connection.
            return text.contains(QStringLiteral("ERR_CONNECTION_REFUSED"));
        },
        60000))
        << text.toStdString();
    // The Chinese word must be present and neither English word, even under the C locale.
    EXPECT_TRUE(text.contains(QStringLiteral("拒绝"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("refused"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Reload"))) << text.toStdString();
}

} // namespace
