/*
 * Tests the notice window Form4: how it looks, the acknowledgement request sent when its OK button
 * is clicked, how a failing or silent server still closes it without a message box, and that the
 * close button only hides it. The fixture serves "1" at the acknowledgement path on a local
 * TestService, points deployment.webServer at that service and only then builds the windows
 * through create(). It clears the recorded requests afterwards. Tests that need another server or
 * other request limits reset the windows and call create() again, so the new settings are taken
 * up.
 */
#include "named_child.h"
#include "player_windows_fixture.h"
#include "skin/image_button.h"
#include "skin/skinned_frame.h"
#include "test_service.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The query with the three ids is appended to this path after a "?", as the acknowledgement test
// checks.
const std::string ackPath = "/zelmora/newzelmora/presentServerSave.aspx";

// A loopback port on which nothing listens: bound, then closed again.
std::uint16_t deadPort()
{
    // a{} leaves sin_port at zero, so bind lets the kernel pick a free loopback port and
    // getsockname reads the chosen number back; once the socket is closed, no listener is left on
    // that port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class NoticeWindow : public PlayerWindows
{
protected:
    // The page must be registered and webServer set before create(), because the windows are built
    // against the deployment as it is at that moment.
    void SetUp() override
    {
        PlayerWindows::SetUp();
        service.setPage(ackPath, "1");
        deployment.webServer = service.hostPort();
        create();
        // The start sequence asked this server for its parameters; only what follows counts.
        service.clearRequests();
    }

    // The click lands at (5, 5) inside the button rather than at its default centre point.
    void clickOk() { QTest::mouseClick(Form4->suiImageButton2, Qt::LeftButton, {}, QPoint(5, 5)); }

    TestService service;
};

TEST_F(NoticeWindow, ShowsTheWelcomeTextOnTopAndCentred)
{
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_EQ(Form4->windowTitle(), QStringLiteral("通知"));
    EXPECT_EQ(Form4->suiForm1->caption(), QStringLiteral("通知"));
    EXPECT_EQ(Form4->Memo1->toPlainText(), QStringLiteral("\n  欢迎您使用Zelmora软件"));
    EXPECT_TRUE(Form4->Memo1->isReadOnly());
    EXPECT_TRUE(Form4->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Form4->size(), QSize(317, 238));

    // The window is moved to the corner first, so a centred result can only come from show()
    // itself; one pixel of difference is allowed for halving an odd size such as 317.
    Form4->move(0, 0);
    Form4->show();
    settle();
    const QPoint off =
        Form4->geometry().center() - QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_LE(off.manhattanLength(), 1) << off.x() << "," << off.y();
}

// logIn takes the user id first and the ids of the portal last, yet the query always lists
// plovUserID, transactionID and userID in that order; an empty id still appears as an empty value.
TEST_F(NoticeWindow, TheAcknowledgementCarriesTheThreeIdsInOrder)
{
    struct
    {
        std::string plov, transaction, user, query;
    } cases[] = {
        {"P1", "T2", "U3", "plovUserID=P1&transactionID=T2&userID=U3"},
        {"P1", "", "U3", "plovUserID=P1&transactionID=&userID=U3"},
        {"", "", "", "plovUserID=&transactionID=&userID="},
    };
    for (auto& c : cases) {
        // Cleared on each round, so requests() holds only the request of this round's click.
        service.clearRequests();
        // A login address of the portal hands the ids over.
        session->logIn(c.user, "", "", c.plov, c.transaction);
        Form4->show();
        clickOk();
        auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, ackPath + "?" + c.query);
        EXPECT_FALSE(Form4->isVisible());
        // Nothing of the acknowledgement is forgotten or stored.
        EXPECT_EQ(session->transactionNo(), c.transaction);
    }
    // No case, including the all-empty one, raises a message box.
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(NoticeWindow, AFailedAcknowledgementClosesTheWindowWithoutAMessage)
{
    // The server answers with status 500; the window still closes after the one request.
    service.setPage(ackPath, "error", 500);
    Form4->show();
    clickOk();
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_FALSE(Form4->isVisible());

    // With nothing listening at all.
    player.reset();
    notice.reset();
    portal.reset();
    deployment.webServer = "127.0.0.1:" + std::to_string(deadPort());
    create();
    Form4->show();
    clickOk();
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(NoticeWindow, ASilentAcknowledgementExpiresAndClosesTheWindow)
{
    // Accepts the request and answers only when the test is over.
    service.setRaw(ackPath, {TestService::RawStep::pause(120000)});
    // A 300 ms read limit ends the wait long before the service's 120 s pause; create() takes the
    // new limits, and the start sequence's own requests are cleared again.
    requestLimits = {.connectMs = 2000, .readMs = 300, .totalMs = 30000, .bodyBytes = 1024};
    create();
    service.clearRequests();
    QElapsedTimer clock;
    clock.start();
    Form4->show();
    clickOk();
    EXPECT_LT(clock.elapsed(), 60000); // the read time-out ended it, not the service
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(NoticeWindow, TheCloseButtonHidesItAndSendsNothing)
{
    // A transaction id is set, so any request the close button sent would show up in requests().
    session->logIn("", "", "", "", "T9");
    Form4->show();
    QTest::mouseClick(named(Form4->suiForm1, "close"), Qt::LeftButton);
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_TRUE(service.requests().empty());
    Form4->show();
    EXPECT_TRUE(Form4->isVisible());
    // Showing again brings back the same object the fixture holds, so closing hides the window and
    // does not destroy it.
    EXPECT_EQ(Form4, notice.get());
}

} // namespace
