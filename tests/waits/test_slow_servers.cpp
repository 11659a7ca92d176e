// Every request of both programs against every kind of slow server: one that accepts and stays
// silent, one that never completes the connection, one that trickles its header lines and one
// that trickles its body. Each request must take its failure path within its deadline (made
// short here) plus a margin, and the updater's downloads must give way to an abort click at once.
#include "deployment.h"
#include "file_bytes.h"
#include "form_update.h"
#include "player_session.h"
#include "scripted_dialogs.h"
#include "service_pages.h"
#include "setup_ini.h"
#include "slow_server.h"
#include "test_service.h"
#include "update_pages.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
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

using Reply = SlowServer::Reply;

enum class Slowness { Silent, NeverConnects, HeaderLinesTrickle, BodyTrickles };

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
    }
    return "?";
}

// What the slow server does with the slow request; ordinary is the head of the answer it would
// give (status and header lines), whose body then trickles. NeverConnects has no reply: the
// connection is never answered.
std::vector<Reply> slowReplies(Slowness s, const std::string& ordinary, int bodyMsApart)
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
        return {Reply{ordinary, std::string(64, 'b'), bodyMsApart}};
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

const std::string fileBytes(64, 'b');

// The wizard in a folder of its own, its update server a slow one.
class UpdaterRequests : public ::testing::TestWithParam<UpdaterCase>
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
        const std::string description = "[slow.bin]\r\nsize=64\r\nsignature=" +
                                        testPublisherSignature("slow.bin", "", fileBytes) + "\r\n";
        const std::string descriptionHead =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(description.size()) +
            "\r\nConnection: close\r\n\r\n";
        const std::string headAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n";
        const std::string getHead =
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-63/64\r\n"
            "Content-Length: 64\r\n\r\n";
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
                                      : slowReplies(s, ordinary, bodyMsApart);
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

const UpdaterWaits shortWaits{
    .description = {.connectMs = 600, .readMs = 400, .totalMs = 1500},
    .download = {.connectMs = 600, .headerDeadlineMs = 1500, .bodySilenceMs = 400}};

int updaterDeadline(UpdaterSite site, Slowness s)
{
    if (site == UpdaterSite::Description)
        return s == Slowness::Silent          ? shortWaits.description.readMs
               : s == Slowness::NeverConnects ? shortWaits.description.connectMs
                                              : shortWaits.description.totalMs;
    if (site == UpdaterSite::HeadConnect || site == UpdaterSite::GetConnect)
        return shortWaits.download.connectMs;
    if (site == UpdaterSite::Body)
        return shortWaits.download.bodySilenceMs;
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

} // namespace
