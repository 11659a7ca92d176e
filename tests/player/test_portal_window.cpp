/*
 * Drives the player's portal window, fselect, through the PlayerWindows fixture and checks where
 * each action ends up: the embedded browser's recorded calls and navigations in wb(), links handed
 * to the outside opener in opened, message boxes in dialogs->boxes, and the player window fplay.
 * SetUp fills in the deployment before create() builds the windows, then shows the portal, so
 * every test starts from a shown, settled window. The session supplies login state:
 * fetchParameters sets the index page and logIn the user id that buttons put into their addresses.
 */
#include "codepage.h"
#include "named_child.h"
#include "player_windows_fixture.h"
#include "skin/click_label.h"
#include "skin/image_button.h"
#include "skin/skinned_frame.h"

#include <QToolButton>

namespace {

class PortalWindow : public PlayerWindows
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first; the deployment below is filled in after it and before
        // create(), and the tooltip and phone checks later expect exactly these values.
        PlayerWindows::SetUp();
        // Distinct servers, so an address built on the wrong one shows.
        deployment.webServer = "web.test:81";
        deployment.accountServer = "account.test:82";
        deployment.messengerHost = "im.test:83";
        deployment.messengerNumber = "10001";
        deployment.productDomain = "product.test";
        deployment.phone = "010-12345678";
        create();
        // settle() lets the queued show and layout events run before any test reads geometry.
        fselect->show();
        settle();
    }

    // Presses and releases at (3, 3), just inside the top-left corner, so the click lands on even
    // a small skinned button.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }
};

TEST_F(PortalWindow, AnyResizeLeavesIt258WideAndKeepsTheHeight)
{
    EXPECT_EQ(fselect->width(), 258); // the first resize, at the first showing, fixed it
    // Width is always 258 whatever is asked; the height follows the request except below a floor,
    // so asking for 20 gives 50.
    struct
    {
        QSize asked;
        QSize got;
    } cases[] = {{{600, 400}, {258, 400}},
                 {{100, 300}, {258, 300}},
                 {{258, 363}, {258, 363}},
                 {{300, 20}, {258, 50}}};
    for (auto& c : cases) {
        fselect->resize(c.asked);
        settle();
        EXPECT_EQ(fselect->size(), c.got) << c.asked.width() << "x" << c.asked.height();
    }
}

TEST_F(PortalWindow, TheShapeLeavesOutTwoPixelsLeftAndTopAndThreeRight)
{
    fselect->resize(258, 363);
    settle();
    // At 258 x 363, columns 0 and 1 and columns 255 to 257 fall outside the mask; row 1 is outside
    // too, but the last row, 362, is inside, so the bottom edge is not cut.
    const QRegion shape = fselect->mask();
    EXPECT_FALSE(shape.contains(QPoint(1, 180)));
    EXPECT_TRUE(shape.contains(QPoint(2, 180)));
    EXPECT_TRUE(shape.contains(QPoint(254, 180)));
    EXPECT_FALSE(shape.contains(QPoint(255, 180)));
    EXPECT_FALSE(shape.contains(QPoint(128, 1)));
    EXPECT_TRUE(shape.contains(QPoint(128, 362)));
}

TEST_F(PortalWindow, ACloseRequestOnlyHidesIt)
{
    // close() returns false because the close event is refused, yet the window is hidden and
    // portal still holds the same object, so nothing was destroyed.
    EXPECT_FALSE(fselect->close());
    EXPECT_FALSE(fselect->isVisible());
    EXPECT_EQ(fselect, portal.get());

    fselect->show();
    // The title bar's close button takes the same path and leaves the player window shown, with no
    // message box.
    click(named(fselect->suiForm1, "close"));
    EXPECT_FALSE(fselect->isVisible());
    EXPECT_TRUE(fplay->isVisible());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalWindow, HomeGoesToTheIndexPageWithTheUserId)
{
    // The address is the index page, then ?qxid=, then the user id as given; an empty id still
    // leaves the bare qxid= at the end.
    struct
    {
        std::string indexPage;
        std::string userNo;
        QString expected;
    } cases[] = {
        {"http://portal.test/index.aspx", "", "http://portal.test/index.aspx?qxid="},
        {"http://portal.test/index.aspx", "42", "http://portal.test/index.aspx?qxid=42"},
        // code page 936 bytes go out as their escapes, not as UTF-8 ones ("首页", "用户42")
        {toCp936(QStringLiteral("http://portal.test/首页.aspx")), "7",
         QStringLiteral("http://portal.test/%CA%D7%D2%B3.aspx?qxid=7")},
        {"http://portal.test/index.aspx", toCp936(QStringLiteral("用户42")),
         QStringLiteral("http://portal.test/index.aspx?qxid=%D3%C3%BB%A742")},
    };
    for (auto& c : cases) {
        // An offline start makes the page the portal's home; a login hands over the user.
        session->fetchParameters(c.indexPage);
        session->logIn(c.userNo, "", "", "", "");
        click(fselect->suiImageButton1);
        ASSERT_FALSE(wb().navigations.isEmpty());
        EXPECT_EQ(wb().navigations.last(), c.expected);
    }
    // A failing Navigate is swallowed: the click after it raises no message box.
    wb().failing << "Navigate";
    click(fselect->suiImageButton1);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalWindow, BackAndForwardWithoutHistoryShowNothing)
{
    // Each click makes one browser call even with no history to move through, and neither shows a
    // box.
    click(fselect->suiImageButton2);
    click(fselect->suiImageButton3);
    EXPECT_EQ(wb().calls, QStringList({"GoBack", "GoForward"}));
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalWindow, AFailingRefreshShowsNothing)
{
    // The call is still made once, and its failure stays silent.
    wb().failing << "Refresh";
    click(fselect->suiImageButton4);
    EXPECT_EQ(wb().calls, QStringList({"Refresh"}));
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalWindow, AFailingStopEndsInTheDefaultErrorBox)
{
    // Unlike Navigate and Refresh, a failing Stop is not swallowed: it ends in the default box,
    // whose text names the browser and the failed call.
    wb().failing << "Stop";
    click(fselect->suiImageButton5);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
    EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("web browser: Stop failed"));
}

TEST_F(PortalWindow, TextButtonsDecideByTheirCaptions)
{
    session->logIn("U7", "", "", "", "");
    click(fselect->SpeedButton1);
    click(fselect->SpeedButton2);
    click(fselect->SpeedButton3);
    // Under the pre-login captions the first button navigates the embedded browser on the web
    // server and the other two open account-server pages outside; the login above changes none of
    // this, since the buttons go by their captions.
    EXPECT_EQ(wb().navigations,
              QStringList({"http://web.test:81/zelmora/newzelmora/check_tele_ip.aspx"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://account.test:82/reg.aspx",
                                                "http://account.test:82/Help.aspx"}));

    // The captions a login gives them.
    fselect->SpeedButton1->setText(QStringLiteral("包月"));
    fselect->SpeedButton2->setText(QStringLiteral("管理"));
    opened.clear();
    click(fselect->SpeedButton1);
    click(fselect->SpeedButton2);
    // Still the single navigation from above: with these captions both buttons only open outside
    // links, each carrying the logged-in id.
    EXPECT_EQ(wb().navigations.size(), 1);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"http://account.test:82/user_edit_serv.aspx?qxid=U7",
                                        "http://account.test:82/user_edit_info.aspx?qxid=U7"}));

    // the user id in code page 936 escapes, as the home button sends it
    session->logIn(toCp936(QStringLiteral("用户42")), "", "", "", "");
    opened.clear();
    click(fselect->SpeedButton1);
    click(fselect->SpeedButton2);
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "http://account.test:82/user_edit_serv.aspx?qxid=%D3%C3%BB%A742",
                          "http://account.test:82/user_edit_info.aspx?qxid=%D3%C3%BB%A742"}));
}

TEST_F(PortalWindow, ContactButtonAndPhoneLabelOpenTheConfiguredMessengerLink)
{
    EXPECT_EQ(fselect->SpeedButton4->toolTip(), QStringLiteral("10001"));
    EXPECT_EQ(fselect->tele->text(), QStringLiteral("客服 010-12345678"));
    // Host, number and product domain come from the deployment; each of the three clicks below
    // must open exactly this link.
    const std::string link = "http://im.test:83/msgrd?V=1&Uin=10001&site=product.test&Menu=yes";

    click(fselect->SpeedButton4);
    click(fselect->tele);
    // The parameter page may give the button another number; the link keeps the configured one.
    fselect->SpeedButton4->setToolTip(QStringLiteral("88888"));
    click(fselect->SpeedButton4);
    EXPECT_EQ(opened, (std::vector<std::string>{link, link, link}));
}

TEST_F(PortalWindow, ARepaintOrAKeyReleaseBringsThePlayerBackToNormal)
{
    fplay->showMaximized();
    settle();
    ASSERT_TRUE(fplay->windowState() & Qt::WindowMaximized);
    // repaint() paints at once, so the player's state can be checked straight after it without
    // settle().
    fselect->repaint();
    EXPECT_EQ(fplay->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), 0);

    fplay->showMinimized();
    settle();
    ASSERT_TRUE(fplay->windowState() & Qt::WindowMinimized);
    QTest::keyRelease(fselect, Qt::Key_A);
    EXPECT_EQ(fplay->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), 0);
}

TEST_F(PortalWindow, TitleAndButtonsBeforeLogin)
{
    // Before any login the title ends in a space, on the window and on the skinned frame's caption
    // alike.
    EXPECT_EQ(fselect->windowTitle(), QStringLiteral("Zelmora "));
    EXPECT_EQ(fselect->suiForm1->caption(), QStringLiteral("Zelmora "));
    EXPECT_EQ(fselect->SpeedButton1->text(), QStringLiteral("登录"));
    EXPECT_EQ(fselect->SpeedButton2->text(), QStringLiteral("注册"));
    EXPECT_EQ(fselect->SpeedButton3->text(), QStringLiteral("帮助"));
    // The maximize button is hidden while the control box stays.
    EXPECT_FALSE(named(fselect->suiForm1, "maximize")->isVisibleTo(fselect->suiForm1));
    EXPECT_TRUE(named(fselect->suiForm1, "controlBox")->isVisibleTo(fselect->suiForm1));
    // One hint per image button, in the order the other tests use them: home, back, forward,
    // refresh, stop.
    const char* hints[] = {"主页", "回退", "前进", "刷新", "停止"};
    ImageButton* buttons[] = {fselect->suiImageButton1, fselect->suiImageButton2,
                              fselect->suiImageButton3, fselect->suiImageButton4,
                              fselect->suiImageButton5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buttons[i]->hint(), QString::fromUtf8(hints[i])) << i;
}

} // namespace
