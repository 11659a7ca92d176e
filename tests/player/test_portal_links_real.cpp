// The whole road of a programme link with the real controls: the portal page of the local test
// service, the link's address in Qt WebEngine, the descrambled clip in libmpv and the start report.
#include "controls/controls_factory.h"
#include "player_windows_fixture.h"
#include "service_pages.h"
#include "test_service.h"

#include <QTemporaryDir>

namespace {

class PortalLinksReal : public PlayerWindows
{
protected:
    // Runs the loop until done() or ms have passed; whether done() held.
    template <typename Done> bool waitFor(Done done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            settle(10);
        return done();
    }

    QTemporaryDir dir;
    TestService service;
};

TEST_F(PortalLinksReal, AProgrammeLinkOfThePortalPlaysAndReportsItsStart)
{
    ASSERT_TRUE(dir.isValid());
    ServiceConfig config = ServiceConfig::defaults(service.url(""));
    config.portalKey = deployment.portalKey;
    registerServicePages(service, config);
    ASSERT_FALSE(clipFile().empty());
    deployment.webServer = service.hostPort();
    const PlayerControls real{createMediaPlayer, createWebBrowser};
    create(real, dir.filePath("setup.ini").toStdString());

    const QString home = QString::fromStdString(service.url(ServicePaths::home) + "?qxid=");
    ASSERT_TRUE(waitFor([&] { return fselect->wb->LocationURL() == home; }, 20000));

    // What a click on a programme link of the page does: only the part after "#" changes.
    service.clearRequests();
    const std::string clip = service.url(ServicePaths::clip);
    fselect->wb->Navigate(home + "#" +
                          QString::fromStdString(programmeLink(clip, deployment.portalKey)));
    ASSERT_TRUE(waitFor([&] { return fplay->mp->playState() == MediaPlayer::Playing; }, 20000));
    EXPECT_EQ(fplay->mp->URL(), QString::fromStdString(clip));
    EXPECT_TRUE(fplay->session().paidItem());
    EXPECT_TRUE(waitFor(
        [&] {
            for (const auto& r : service.requests())
                if (r.path() == ServicePaths::startReport)
                    return true;
            return false;
        },
        10000));
    EXPECT_FALSE(fplay->session().startDue());

    // The portal's refresh reloads the page, which must not hand the clip over again.
    settle(1500);
    int clipRequests = 0, homeRequests = 0;
    for (const auto& r : service.requests()) {
        clipRequests += r.path() == ServicePaths::clip;
        homeRequests += r.path() == ServicePaths::home;
    }
    EXPECT_EQ(homeRequests, 1);
    EXPECT_LE(clipRequests, 2); // libmpv may open the address twice to probe it
    EXPECT_TRUE(dialogs->boxes.empty());
}

} // namespace
