// The portal window with the real Qt WebEngine browser, seen from the local test service: what the
// browser puts on the wire for the addresses the player sends it to.
#include "controls/controls_factory.h"
#include "player_windows_fixture.h"
#include "service_pages.h"
#include "skin/image_button.h"
#include "test_service.h"

#include <QTemporaryDir>

namespace {

class PortalWindowReal : public PlayerWindows
{
protected:
    bool sawTarget(const std::string& target) const
    {
        for (const auto& r : service.requests())
            if (r.target == target)
                return true;
        return false;
    }

    QTemporaryDir dir;
    TestService service;
};

TEST_F(PortalWindowReal, TheHomeButtonSendsTheUserIdInCodePage936Escapes)
{
    ASSERT_TRUE(dir.isValid());
    registerServicePages(service, ServiceConfig::defaults(service.url("")));
    deployment.webServer = service.hostPort();
    create({createMediaPlayer, createWebBrowser}, dir.filePath("setup.ini").toStdString());
    const std::string home = ServicePaths::home;
    ASSERT_TRUE(waitUntil([&] { return sawTarget(home + "?qxid="); }, 20000));

    // "用户42", as the service handed it over at a login
    session->logIn("\xD3\xC3\xBB\xA7"
                   "42",
                   "", "", "", "");
    QTest::mouseClick(fselect->suiImageButton1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return sawTarget(home + "?qxid=%D3%C3%BB%A742"); }, 20000));
    EXPECT_FALSE(sawTarget(home + "?qxid=%E7%94%A8%E6%88%B742"));
    EXPECT_TRUE(dialogs->boxes.empty());
}

} // namespace
