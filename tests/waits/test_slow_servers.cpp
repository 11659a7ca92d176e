// Every request of both programs against every kind of slow server: one that accepts and stays
// silent, one that never completes the connection, one that trickles its header lines, one that
// trickles its body, and a name server that answers late. Each request must take its failure path
// within its deadline (made short here) plus a margin, a lookup that answers within the deadline
// must do, and the updater's waits must give way to an abort click or a close at once.
#include "deployment.h"
#include "file_bytes.h"
#include "form_update.h"
#include "player_session.h"
#include "scripted_dialogs.h"
#include "service_pages.h"
#include "setup_ini.h"
#include "slow_resolver.h"
#include "slow_server.h"
#include "test_service.h"
#include "update_pages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Before any thread starts: every test of this program runs in a network of its own, whose
// resolver asks the test's name server.
const bool ownNetwork = OwnNetwork::enter();

// The name the slow lookups are made for; the name server gives it 127.0.0.1.
const std::string slowName = "update.zelmora.test";
// A lookup slower than any deadline here plus its margin, and one well within them.
constexpr int lookupTooSlowMs = 6000;
constexpr int lookupInTimeMs = 250;

using Reply = SlowServer::Reply;

// BodyBelowFloor trickles a body that is never silent for long but brings less than a
// download's floor; BodyAboveFloor one that is slow but brings more (a download only).
enum class Slowness {
    Silent,
    NeverConnects,
    HeaderLinesTrickle,
    BodyTrickles,
    BodyBelowFloor,
    BodyAboveFloor
};

const char* slownessName(Slowness s)
{
    switch (s) {
    case Slowness::Silent:
        return "Silent";
    case Slowness::NeverConnects:
        return "NeverConnects";
    case Slowness::HeaderLinesTrickle:
        return "HeaderLinesTrickle";
    case Slowness::BodyTrickles:
        return "BodyTrickles";
    case Slowness::BodyBelowFloor:
        return "BodyBelowFloor";
    case Slowness::BodyAboveFloor:
        return "BodyAboveFloor";
    }
    return "?";
}

// What the slow server does with the slow request; ordinary is the head of the answer it would
// give (status and header lines), whose body then trickles. NeverConnects has no reply: the
// connection is never answered.
std::vector<Reply> slowReplies(Slowness s, const std::string& ordinary, int bodyMsApart,
                               const std::string& body = std::string(64, 'b'))
{
    switch (s) {
    case Slowness::Silent:
        return {Reply{}};
    case Slowness::NeverConnects:
        return {};
    case Slowness::HeaderLinesTrickle:
        // A byte every 100 ms, never silent for long, for longer than any deadline here.
        return {Reply{"", "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(300, 's'), 100}};
    case Slowness::BodyTrickles:
        return {Reply{ordinary, body, bodyMsApart}};
    case Slowness::BodyBelowFloor:
        return {Reply{ordinary, body, 50}};
    case Slowness::BodyAboveFloor:
        return {Reply{ordinary, body, 5}};
    }
    return {};
}

long long since(const QElapsedTimer& t)
{
    return t.elapsed();
}

// ---- The player ----

enum class PlayerSite { ParameterPage, StartReport, StopReport, GiftAcknowledgement };

struct PlayerCase
{
    PlayerSite site;
    Slowness slowness;
};

std::string PrintPlayerSite(PlayerSite s)
{
    switch (s) {
    case PlayerSite::ParameterPage:
        return "ParameterPage";
    case PlayerSite::StartReport:
        return "StartReport";
    case PlayerSite::StopReport:
        return "StopReport";
    case PlayerSite::GiftAcknowledgement:
        return "GiftAcknowledgement";
    }
    return "?";
}

class PlayerRequests : public ::testing::TestWithParam<PlayerCase>
{
};

// Short limits; each kind of slowness runs into one of them.
const HttpLimits playerLimits{.connectMs = 600, .readMs = 400, .totalMs = 1500};

int playerDeadline(Slowness s)
{
    switch (s) {
    case Slowness::Silent:
        return playerLimits.readMs;
    case Slowness::NeverConnects:
        return playerLimits.connectMs;
    default:
        return playerLimits.totalMs;
    }
}

TEST_P(PlayerRequests, TakeTheirFailurePathWithinTheirDeadline)
{
    const PlayerCase c = GetParam();
    SlowServer slow(slowReplies(
        c.slowness, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n", 100));
    TestService service;
    ServiceConfig config = ServiceConfig::defaults("http://" + service.hostPort());
    if (c.site == PlayerSite::StartReport)
        config.setParameter("collectStartURL", slow.url(ServicePaths::startReport));
    if (c.site == PlayerSite::StopReport)
        config.setParameter("collectStopURL", slow.url(ServicePaths::stopReport));
    registerServicePages(service, config);
    Deployment deployment = Deployment::defaults();
    const bool slowWebServer =
        c.site == PlayerSite::ParameterPage || c.site == PlayerSite::GiftAcknowledgement;
    deployment.webServer = slowWebServer ? slow.hostPort() : service.hostPort();
    QTemporaryDir dir;
    const std::string setupFile = dir.filePath("setup.ini").toStdString();
    PlayerSession session(deployment, setupFile, playerLimits, {});

    if (!slowWebServer) {
        ASSERT_TRUE(session.fetchParameters("offline.html"));
        session.programmeLinkFollowed();
        if (c.site == PlayerSite::StopReport) {
            ASSERT_TRUE(session.sendStartReport());
        }
    }
    QElapsedTimer t;
    t.start();
    switch (c.site) {
    case PlayerSite::ParameterPage:
        // The offline branch.
        EXPECT_FALSE(session.fetchParameters("offline.html"));
        EXPECT_EQ(session.parameters().indexPage, "offline.html");
        break;
    case PlayerSite::StartReport:
        // The report stays due for the next playing state.
        EXPECT_FALSE(session.sendStartReport());
        EXPECT_TRUE(session.startDue());
        break;
    case PlayerSite::StopReport:
        // setup.ini still owes the report.
        session.viewingStopped();
        EXPECT_EQ(SetupIni(setupFile).issubmit(), "0");
        break;
    case PlayerSite::GiftAcknowledgement:
        // Best effort: it returns, and the notice window closes.
        session.logIn("10001", "user", "0", "20002", "30003");
        session.acknowledgeGift();
        break;
    }
    const long long took = since(t);
    EXPECT_GE(took, playerDeadline(c.slowness) - 100) << "it ended before its deadline";
    EXPECT_LT(took, playerDeadline(c.slowness) + 2500);
}

std::vector<PlayerCase> playerCases()
{
    std::vector<PlayerCase> cases;
    for (PlayerSite site : {PlayerSite::ParameterPage, PlayerSite::StartReport,
                            PlayerSite::StopReport, PlayerSite::GiftAcknowledgement})
        for (Slowness s : {Slowness::Silent, Slowness::NeverConnects, Slowness::HeaderLinesTrickle,
                           Slowness::BodyTrickles})
            cases.push_back({site, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sites, PlayerRequests, ::testing::ValuesIn(playerCases()),
                         [](const auto& info) {
                             return PrintPlayerSite(info.param.site) +
                                    slownessName(info.param.slowness);
                         });

// Every request of the player with its host named, the name server answering later than the
// connect deadline (the request takes its failure path within it) or within it (it succeeds).
enum class LookupSpeed { TooSlow, InTime };

std::string lookupSpeedName(LookupSpeed l)
{
    return l == LookupSpeed::TooSlow ? "LookupTooSlow" : "LookupInTime";
}

struct PlayerLookupCase
{
    PlayerSite site;
    LookupSpeed speed;
};

class PlayerLookups : public ::testing::TestWithParam<PlayerLookupCase>
{
};

TEST_P(PlayerLookups, StayWithinTheConnectDeadline)
{
    if (!ownNetwork) {
        GTEST_SKIP() << "this program may not have a network of its own";
    }
    const PlayerLookupCase c = GetParam();
    const bool tooSlow = c.speed == LookupSpeed::TooSlow;
    SlowResolver resolver(slowName, {tooSlow ? lookupTooSlowMs : lookupInTimeMs});
    ASSERT_TRUE(resolver.listening());
    TestService service;
    const std::string named = slowName + ":" + std::to_string(service.port());
    ServiceConfig config = ServiceConfig::defaults("http://" + service.hostPort());
    if (c.site == PlayerSite::StartReport)
        config.setParameter("collectStartURL", "http://" + named + ServicePaths::startReport);
    if (c.site == PlayerSite::StopReport)
        config.setParameter("collectStopURL", "http://" + named + ServicePaths::stopReport);
    registerServicePages(service, config);
    Deployment deployment = Deployment::defaults();
    const bool namedWebServer =
        c.site == PlayerSite::ParameterPage || c.site == PlayerSite::GiftAcknowledgement;
    deployment.webServer = namedWebServer ? named : service.hostPort();
    QTemporaryDir dir;
    const std::string setupFile = dir.filePath("setup.ini").toStdString();
    PlayerSession session(deployment, setupFile, playerLimits, {});
    if (!namedWebServer) {
        ASSERT_TRUE(session.fetchParameters("offline.html"));
        session.programmeLinkFollowed();
        if (c.site == PlayerSite::StopReport) {
            ASSERT_TRUE(session.sendStartReport());
        }
    }
    service.clearRequests();

    QElapsedTimer t;
    t.start();
    switch (c.site) {
    case PlayerSite::ParameterPage:
        EXPECT_EQ(session.fetchParameters("offline.html"), !tooSlow);
        break;
    case PlayerSite::StartReport:
        EXPECT_EQ(session.sendStartReport(), !tooSlow);
        EXPECT_EQ(session.startDue(), tooSlow);
        break;
    case PlayerSite::StopReport:
        session.viewingStopped();
        EXPECT_EQ(SetupIni(setupFile).issubmit(), tooSlow ? "0" : "1");
        break;
    case PlayerSite::GiftAcknowledgement:
        session.logIn("10001", "user", "0", "20002", "30003");
        session.acknowledgeGift();
        break;
    }
    const long long took = since(t);
    EXPECT_GE(resolver.addressQueries(), 1) << "the name was not asked of the name server";
    // Only the named request reaches the service, and only when its lookup came in time.
    EXPECT_EQ(service.requests().size(), tooSlow ? 0u : 1u);
    if (tooSlow) {
        EXPECT_GE(took, playerLimits.connectMs - 100) << "it ended before its deadline";
        EXPECT_LT(took, playerLimits.connectMs + 2500);
    }
}

std::vector<PlayerLookupCase> playerLookupCases()
{
    std::vector<PlayerLookupCase> cases;
    for (PlayerSite site : {PlayerSite::ParameterPage, PlayerSite::StartReport,
                            PlayerSite::StopReport, PlayerSite::GiftAcknowledgement})
        for (LookupSpeed speed : {LookupSpeed::TooSlow, LookupSpeed::InTime})
            cases.push_back({site, speed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sites, PlayerLookups, ::testing::ValuesIn(playerLookupCases()),
                         [](const auto& info) {
                             return PrintPlayerSite(info.param.site) +
                                    lookupSpeedName(info.param.speed);
                         });

// ---- The updater ----

enum class UpdaterSite { Description, HeadConnect, GetConnect, HeadLines, GetLines, Body };

std::string updaterSiteName(UpdaterSite s)
{
    switch (s) {
    case UpdaterSite::Description:
        return "Description";
    case UpdaterSite::HeadConnect:
        return "HeadConnect";
    case UpdaterSite::GetConnect:
        return "GetConnect";
    case UpdaterSite::HeadLines:
        return "HeadLines";
    case UpdaterSite::GetLines:
        return "GetLines";
    case UpdaterSite::Body:
        return "Body";
    }
    return "?";
}

struct UpdaterCase
{
    UpdaterSite site;
    Slowness slowness;
};

// Long enough for a body at a byte every 5 ms to last several floor windows of the short waits.
const std::string fileBytes(600, 'b');
const std::string fileSize = std::to_string(fileBytes.size());

// The wizard in a folder of its own, its update server a slow one.
class SlowUpdateServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = dir.path().toStdString() + "/app/";
        std::filesystem::create_directories(app + "update");
        writeBytes(app + "tosk.ini", "[tosk]\r\nSubSys=zelmora\r\n[update]\r\n"
                                     "local=http://127.0.0.1/update/\r\n");
        dialogs = &ScriptedDialogs::install();
        deployment.publisherKey = testPublisherKey();
    }
    void TearDown() override
    {
        form.reset();
        Dialogs::install(nullptr);
    }

    // The replies that bring the requests before site as an ordinary server would, then the
    // slow one at site.
    static std::vector<Reply> replies(UpdaterSite site, Slowness s, int bodyMsApart)
    {
        const std::string description = "[slow.bin]\r\nsize=" + fileSize + "\r\nsignature=" +
                                        testPublisherSignature("slow.bin", "", fileBytes) + "\r\n";
        const std::string descriptionHead =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(description.size()) +
            "\r\nConnection: close\r\n\r\n";
        const std::string headAnswer =
            "HTTP/1.1 200 OK\r\nContent-Length: " + fileSize + "\r\n\r\n";
        const std::string getHead = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" +
                                    std::to_string(fileBytes.size() - 1) + "/" + fileSize +
                                    "\r\nContent-Length: " + fileSize + "\r\n\r\n";
        std::vector<Reply> before;
        std::string ordinary;
        switch (site) {
        case UpdaterSite::Description:
            ordinary = descriptionHead;
            break;
        case UpdaterSite::HeadConnect:
        case UpdaterSite::HeadLines:
            before = {Reply{descriptionHead + description, "", 0, false}};
            ordinary = headAnswer;
            break;
        case UpdaterSite::GetConnect:
        case UpdaterSite::GetLines:
        case UpdaterSite::Body:
            before = {Reply{descriptionHead + description, "", 0, false},
                      Reply{headAnswer, "", 0, false}};
            ordinary = getHead;
            break;
        }
        std::vector<Reply> slow = site == UpdaterSite::Body && s == Slowness::Silent
                                      ? std::vector<Reply>{Reply{getHead, "", 0, true}}
                                      : slowReplies(s, ordinary, bodyMsApart, fileBytes);
        before.insert(before.end(), slow.begin(), slow.end());
        return before;
    }

    TForm_Update& create(const SlowServer& server, const UpdaterWaits& waits)
    {
        form = std::make_unique<TForm_Update>(deployment, app, server.port(), InstallHook{}, waits);
        form->show();
        return *form;
    }

    int stateImage(int row) const
    {
        QTableWidgetItem* item = form->ListView_files->item(row, 0);
        if (!item || item->icon().isNull())
            return -1;
        for (int i = 0; i < form->ImageList.size(); ++i)
            if (item->icon().cacheKey() == form->ImageList[i].cacheKey())
                return i;
        return -2;
    }
    QString log() const { return form->Memo1->toPlainText(); }

    QTemporaryDir dir;
    std::string app;
    Deployment deployment = Deployment::defaults();
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm_Update> form;
};

class UpdaterRequests : public SlowUpdateServer, public ::testing::WithParamInterface<UpdaterCase>
{
};

const UpdaterWaits shortWaits = [] {
    UpdaterWaits w;
    w.description.connectMs = 600;
    w.description.readMs = 400;
    w.description.totalMs = 1500;
    w.download.connectMs = 600;
    w.download.headerDeadlineMs = 1500;
    w.download.bodySilenceMs = 400;
    w.download.floorBytesPerSecond = 50;
    w.download.floorWindowMs = 1000;
    return w;
}();

int updaterDeadline(UpdaterSite site, Slowness s)
{
    if (site == UpdaterSite::Description)
        return s == Slowness::Silent          ? shortWaits.description.readMs
               : s == Slowness::NeverConnects ? shortWaits.description.connectMs
                                              : shortWaits.description.totalMs;
    if (site == UpdaterSite::HeadConnect || site == UpdaterSite::GetConnect)
        return shortWaits.download.connectMs;
    if (site == UpdaterSite::Body)
        return s == Slowness::BodyBelowFloor ? shortWaits.download.floorWindowMs
                                             : shortWaits.download.bodySilenceMs;
    return shortWaits.download.headerDeadlineMs;
}

TEST_P(UpdaterRequests, TakeTheirFailurePathWithinTheirDeadline)
{
    const UpdaterCase c = GetParam();
    // A byte every 100 ms runs into the description's total deadline. A download has none (a
    // large file takes long), so its body trickles with gaps longer than its silence limit.
    SlowServer server(replies(c.site, c.slowness, c.site == UpdaterSite::Body ? 700 : 100));
    TForm_Update& f = create(server, shortWaits);
    QElapsedTimer t;
    t.start();
    f.btn_next->click();
    const long long took = since(t);

    if (c.site == UpdaterSite::Description) {
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("取得升级信息出错！"));
        EXPECT_EQ(dialogs->boxes[0].owner, &f);
        EXPECT_TRUE(f.btn_next->isEnabled()) << "a new press fetches again";
    } else {
        EXPECT_TRUE(dialogs->boxes.empty());
        EXPECT_EQ(stateImage(0), 2);
        EXPECT_TRUE(log().contains(QStringLiteral("slow.bin服务器连接失败，取消下载\n")))
            << log().toStdString();
    }
    // The description's fetch comes first, and the slow server's reply to it is held until its
    // queue has been filled (up to a tenth of a second).
    EXPECT_GE(took, updaterDeadline(c.site, c.slowness) - 100) << "it ended before its deadline";
    EXPECT_LT(took, updaterDeadline(c.site, c.slowness) + 2500);
}

std::vector<UpdaterCase> updaterCases()
{
    const std::vector<Slowness> all = {Slowness::Silent, Slowness::NeverConnects,
                                       Slowness::HeaderLinesTrickle, Slowness::BodyTrickles};
    std::vector<UpdaterCase> cases;
    for (Slowness s : all)
        cases.push_back({UpdaterSite::Description, s});
    cases.push_back({UpdaterSite::HeadConnect, Slowness::NeverConnects});
    cases.push_back({UpdaterSite::GetConnect, Slowness::NeverConnects});
    for (UpdaterSite site : {UpdaterSite::HeadLines, UpdaterSite::GetLines})
        for (Slowness s : {Slowness::Silent, Slowness::HeaderLinesTrickle})
            cases.push_back({site, s});
    cases.push_back({UpdaterSite::Body, Slowness::Silent});
    cases.push_back({UpdaterSite::Body, Slowness::BodyTrickles});
    cases.push_back({UpdaterSite::Body, Slowness::BodyBelowFloor});
    return cases;
}

std::string updaterCaseName(const ::testing::TestParamInfo<UpdaterCase>& info)
{
    return updaterSiteName(info.param.site) + slownessName(info.param.slowness);
}

INSTANTIATE_TEST_SUITE_P(Sites, UpdaterRequests, ::testing::ValuesIn(updaterCases()),
                         updaterCaseName);

// The abort button clicked while a download waits at each of its stages, with the program's own
// waits: the click is handled at once, the download ends without a failure line, and nothing is
// asked of the server after it.
class UpdaterAborts : public UpdaterRequests
{
};

TEST_P(UpdaterAborts, AreHandledWithinASecond)
{
    const UpdaterCase c = GetParam();
    // A body that keeps coming, a byte every 100 ms.
    SlowServer server(replies(c.site, c.slowness, 100));
    TForm_Update& f = create(server, UpdaterWaits{});
    QElapsedTimer t;
    qint64 clickedAt = -1;
    QTimer::singleShot(300, &f, [&] {
        clickedAt = t.elapsed();
        f.Button2->click();
    });
    t.start();
    f.btn_next->click();
    const long long took = since(t);

    ASSERT_GE(clickedAt, 0) << "the click never came";
    EXPECT_LT(took - clickedAt, 1000);
    EXPECT_TRUE(log().contains(QStringLiteral("已中断下载;\n")));
    EXPECT_FALSE(log().contains(QStringLiteral("服务器连接失败"))) << log().toStdString();
    EXPECT_EQ(stateImage(0), 2);
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("继续下载"));
    const std::vector<std::string> lines = server.requestLines();
    if (c.site == UpdaterSite::HeadConnect || c.site == UpdaterSite::HeadLines) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /update/slow.bin HTTP/1.1"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, UpdaterAborts,
    ::testing::Values(UpdaterCase{UpdaterSite::HeadConnect, Slowness::NeverConnects},
                      UpdaterCase{UpdaterSite::HeadLines, Slowness::HeaderLinesTrickle},
                      UpdaterCase{UpdaterSite::GetConnect, Slowness::NeverConnects},
                      UpdaterCase{UpdaterSite::GetLines, Slowness::HeaderLinesTrickle},
                      UpdaterCase{UpdaterSite::Body, Slowness::BodyTrickles}),
    updaterCaseName);

// A download whose body is slow but above its floor, over several of the floor's windows, comes
// whole.
TEST_F(SlowUpdateServer, ABodyAboveItsFloorComesWhole)
{
    SlowServer server(replies(UpdaterSite::Body, Slowness::BodyAboveFloor, 5));
    TForm_Update& f = create(server, shortWaits);
    QElapsedTimer t;
    t.start();
    f.btn_next->click();
    EXPECT_GT(since(t), 2 * shortWaits.download.floorWindowMs) << "the body came too fast";
    EXPECT_EQ(stateImage(0), 1) << log().toStdString();
    EXPECT_EQ(readBytes(app + "update/slow.bin"), fileBytes);
}

// The updater's requests with the server named, the name server answering later than the connect
// deadline (the request takes its failure path within it) or within it (the whole pass
// succeeds).
enum class LookupSite { Description, HeadConnect, GetConnect };

std::string lookupSiteName(LookupSite s)
{
    switch (s) {
    case LookupSite::Description:
        return "Description";
    case LookupSite::HeadConnect:
        return "HeadConnect";
    case LookupSite::GetConnect:
        return "GetConnect";
    }
    return "?";
}

struct UpdaterLookupCase
{
    LookupSite site;
    LookupSpeed speed;
};

// The address queries before the site's are answered at once: the description's, the HEAD's and
// the GET's connection resolve the name in this order.
std::vector<int> lookupDelays(LookupSite site, int delayMs)
{
    std::vector<int> delays(static_cast<std::size_t>(site), 0);
    delays.push_back(delayMs);
    delays.push_back(0);
    return delays;
}

// The wizard with its server named.
class NamedUpdateServer : public SlowUpdateServer
{
protected:
    // The wizard's address names the server; its answers are ordinary ones.
    TForm_Update& createNamed(const SlowServer& server, const UpdaterWaits& waits)
    {
        writeBytes(app + "tosk.ini", "[tosk]\r\nSubSys=zelmora\r\n[update]\r\nlocal=http://" +
                                         slowName + "/update/\r\n");
        return create(server, waits);
    }
    static std::vector<Reply> ordinaryReplies()
    {
        std::vector<Reply> r = replies(UpdaterSite::Body, Slowness::BodyTrickles, 0);
        r.back().holdOpen = false;
        return r;
    }
};

class UpdaterLookups : public NamedUpdateServer,
                       public ::testing::WithParamInterface<UpdaterLookupCase>
{
};

TEST_P(UpdaterLookups, StayWithinTheConnectDeadline)
{
    if (!ownNetwork) {
        GTEST_SKIP() << "this program may not have a network of its own";
    }
    const UpdaterLookupCase c = GetParam();
    const bool tooSlow = c.speed == LookupSpeed::TooSlow;
    SlowResolver resolver(slowName,
                          lookupDelays(c.site, tooSlow ? lookupTooSlowMs : lookupInTimeMs));
    ASSERT_TRUE(resolver.listening());
    SlowServer server(ordinaryReplies());
    TForm_Update& f = createNamed(server, shortWaits);
    QElapsedTimer t;
    t.start();
    f.btn_next->click();
    const long long took = since(t);

    EXPECT_GE(resolver.addressQueries(), static_cast<int>(c.site) + 1);
    if (!tooSlow) {
        EXPECT_TRUE(dialogs->boxes.empty());
        EXPECT_EQ(stateImage(0), 1) << log().toStdString();
        EXPECT_EQ(readBytes(app + "update/slow.bin"), fileBytes);
        return;
    }
    if (c.site == LookupSite::Description) {
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("取得升级信息出错！"));
    } else {
        EXPECT_TRUE(dialogs->boxes.empty());
        EXPECT_EQ(stateImage(0), 2);
        EXPECT_TRUE(log().contains(QStringLiteral("slow.bin服务器连接失败，取消下载\n")))
            << log().toStdString();
    }
    const int deadline = c.site == LookupSite::Description ? shortWaits.description.connectMs
                                                           : shortWaits.download.connectMs;
    EXPECT_GE(took, deadline - 100) << "it ended before its deadline";
    EXPECT_LT(took, deadline + 2500);
}

std::vector<UpdaterLookupCase> updaterLookupCases()
{
    std::vector<UpdaterLookupCase> cases;
    for (LookupSite site :
         {LookupSite::Description, LookupSite::HeadConnect, LookupSite::GetConnect})
        for (LookupSpeed speed : {LookupSpeed::TooSlow, LookupSpeed::InTime})
            cases.push_back({site, speed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sites, UpdaterLookups, ::testing::ValuesIn(updaterLookupCases()),
                         [](const auto& info) {
                             return lookupSiteName(info.param.site) +
                                    lookupSpeedName(info.param.speed);
                         });

// While a download's connection waits for its name, with the program's own waits: the window
// handles the abort click at once, and nothing is asked of the server after it.
class UpdaterLookupAborts : public UpdaterLookups
{
};

TEST_P(UpdaterLookupAborts, AreHandledWithinASecond)
{
    if (!ownNetwork) {
        GTEST_SKIP() << "this program may not have a network of its own";
    }
    const UpdaterLookupCase c = GetParam();
    SlowResolver resolver(slowName, lookupDelays(c.site, lookupTooSlowMs));
    ASSERT_TRUE(resolver.listening());
    SlowServer server(ordinaryReplies());
    TForm_Update& f = createNamed(server, UpdaterWaits{});
    // The click comes once the slow lookup has been asked for, while it waits.
    QElapsedTimer t;
    qint64 clickedAt = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &f, [&] {
        if (resolver.addressQueries() <= static_cast<int>(c.site))
            return;
        look.stop();
        clickedAt = t.elapsed();
        f.Button2->click();
    });
    look.start(0);
    t.start();
    f.btn_next->click();
    const long long took = since(t);

    ASSERT_GE(clickedAt, 0) << "the click never came";
    EXPECT_LT(took - clickedAt, 1000);
    EXPECT_LT(took, lookupTooSlowMs / 2) << "the click waited for the lookup's answer";
    EXPECT_TRUE(log().contains(QStringLiteral("已中断下载;\n")));
    EXPECT_FALSE(log().contains(QStringLiteral("服务器连接失败"))) << log().toStdString();
    EXPECT_EQ(stateImage(0), 2);
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("继续下载"));
    const std::vector<std::string> lines = server.requestLines();
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.site)) << "a request after the abort";
}

INSTANTIATE_TEST_SUITE_P(
    Stages, UpdaterLookupAborts,
    ::testing::Values(UpdaterLookupCase{LookupSite::HeadConnect, LookupSpeed::TooSlow},
                      UpdaterLookupCase{LookupSite::GetConnect, LookupSpeed::TooSlow}),
    [](const auto& info) { return lookupSiteName(info.param.site); });

// The description waited for on a slow server, with the program's own waits: the window handles
// its messages meanwhile (page 1 shows, the next button stays disabled), and a close ends the
// wait at once, with no box, as the last window of the program closes.
struct DescriptionWaitCase
{
    Slowness slowness;
    bool slowLookup;
};

class DescriptionWaits : public NamedUpdateServer,
                         public ::testing::WithParamInterface<DescriptionWaitCase>
{
};

TEST_P(DescriptionWaits, HandleMessagesAndEndAtAClose)
{
    const DescriptionWaitCase c = GetParam();
    if (c.slowLookup && !ownNetwork) {
        GTEST_SKIP() << "this program may not have a network of its own";
    }
    SlowResolver resolver(slowName, {lookupTooSlowMs});
    SlowServer server(c.slowLookup ? ordinaryReplies()
                                   : replies(UpdaterSite::Description, c.slowness, 100));
    TForm_Update& f =
        c.slowLookup ? createNamed(server, UpdaterWaits{}) : create(server, UpdaterWaits{});
    // The press comes from the program's own loop, as a user's would; closing the last window
    // ends that loop (a loop still running after 20 s ends with status 7).
    QElapsedTimer t;
    qint64 closedAt = -1;
    long long took = -1;
    bool nextEnabled = true;
    int page = -1;
    QTimer::singleShot(0, &f, [&] {
        t.start();
        QTimer::singleShot(300, &f, [&] {
            nextEnabled = f.btn_next->isEnabled();
            page = f.Notebook_step->currentIndex();
            closedAt = t.elapsed();
            f.close();
        });
        f.btn_next->click();
        took = t.elapsed();
    });
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    stuck.start(20000);
    const int status = QCoreApplication::exec();

    EXPECT_EQ(status, 0) << "the close did not end the program's loop";
    ASSERT_GE(closedAt, 0) << "the close never came";
    EXPECT_LT(closedAt, 1000) << "the window handled no message while it waited";
    EXPECT_FALSE(nextEnabled);
    EXPECT_EQ(page, 1);
    EXPECT_LT(took - closedAt, 1000);
    EXPECT_TRUE(dialogs->boxes.empty()) << "a box after the close";
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.session().entries().empty());
    EXPECT_FALSE(std::filesystem::exists(app + "update/update.ini"));
}

INSTANTIATE_TEST_SUITE_P(Waits, DescriptionWaits,
                         ::testing::Values(DescriptionWaitCase{Slowness::Silent, false},
                                           DescriptionWaitCase{Slowness::NeverConnects, false},
                                           DescriptionWaitCase{Slowness::HeaderLinesTrickle, false},
                                           DescriptionWaitCase{Slowness::BodyTrickles, false},
                                           DescriptionWaitCase{Slowness::Silent, true}),
                         [](const auto& info) {
                             return info.param.slowLookup ? std::string("SlowLookup")
                                                          : slownessName(info.param.slowness);
                         });

// A description that fails with the window open leaves the next button enabled for a new fetch;
// the back button during the wait ends it and shows the first page.
TEST_F(SlowUpdateServer, TheBackButtonEndsTheDescriptionsWait)
{
    SlowServer server(replies(UpdaterSite::Description, Slowness::Silent, 100));
    TForm_Update& f = create(server, UpdaterWaits{});
    QElapsedTimer t;
    qint64 pressedAt = -1;
    QTimer::singleShot(300, &f, [&] {
        pressedAt = t.elapsed();
        f.btn_pre->click();
    });
    t.start();
    f.btn_next->click();
    const long long took = since(t);

    ASSERT_GE(pressedAt, 0) << "the window handled no message while it waited";
    EXPECT_LT(took - pressedAt, 1000);
    EXPECT_EQ(f.Notebook_step->currentIndex(), 0);
    EXPECT_TRUE(f.btn_next->isEnabled());
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("下一步"));
    EXPECT_TRUE(f.session().entries().empty());
}

} // namespace
