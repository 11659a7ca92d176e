// The download pass driven through the wizard: its rows, log, progress and buttons.
#include "update_fixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <cstdint>

namespace {

using Raw = TestService::RawStep;

// Linear search, used on requestedPaths(), whose entries are written as a method and a path, such
// as "HEAD /update/same.txt".
bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Adds nothing to UpdateWizard; it only gives the download-pass tests their own suite name.
class DownloadPass : public UpdateWizard
{
};

// Each entry's state follows from its installed copy. new.dll has none and is created. old.exe is
// installed at base and offered at base+1, so it is upgraded. same.txt matches its installed date
// and is skipped without even a HEAD. odd.bin is installed at base+1 and offered at base+1, and
// still counts as needing an upgrade.
TEST_F(DownloadPass, ComparesEachFileWithTheInstalledOneAndFetchesTheNewerAndTheMissing)
{
    install("old.exe", "old exe", base);
    install("same.txt", "same", base);
    // An odd second counts as the even second below it.
    install("odd.bin", "odd", base.addSecs(1));
    // offer returns the description text it serves; the pass saves it as update/update.ini with a
    // trailing CRLF, checked below.
    const std::string description =
        offer({{"new.dll", "", "new dll bytes", {}},
               {"old.exe", dateText(base.addSecs(1)), "new exe bytes", {}},
               {"same.txt", dateText(base), "never sent", {}},
               {"odd.bin", dateText(base.addSecs(1)), "new odd bytes", {}}});
    TForm_Update& f = create();
    pressNext();

    // One row per entry, in description order.
    ASSERT_EQ(rows(), 4);
    const struct
    {
        const char* name;
        const char* state;
        // State image per row, as used throughout these tests: 1 fetched, 3 skipped, 2 aborted,
        // cut or refused, 0 where a pass stopped or failed, -1 a row never reached.
        int image;
    } expected[] = {{"new.dll", "需要创建", 1},
                    {"old.exe", "需要升级", 1},
                    {"same.txt", "不需更新", 3},
                    {"odd.bin", "需要升级", 1}};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, 0), QString::fromUtf8(expected[row].name));
        EXPECT_EQ(cell(row, 2), QString::fromUtf8(expected[row].state));
        EXPECT_EQ(stateImage(row), expected[row].image);
    }
    EXPECT_EQ(cell(0, 1), "") << "no datetime in the description";
    EXPECT_EQ(cell(1, 1), QString::fromStdString(dateText(base.addSecs(1))));

    EXPECT_EQ(readBytes(app + "update/new.dll"), "new dll bytes");
    EXPECT_EQ(readBytes(app + "update/old.exe"), "new exe bytes");
    EXPECT_EQ(readBytes(app + "update/odd.bin"), "new odd bytes");
    EXPECT_FALSE(exists(app + "update/same.txt"));
    EXPECT_FALSE(contains(requestedPaths(), "HEAD /update/same.txt"));
    // The description page comes first; its name is built from SubSys and the address, as the
    // SubSys test below shows.
    EXPECT_EQ(requestedPaths().front(), "GET /update/zelmora.htm");
    // The installed files are left alone until the installation.
    EXPECT_EQ(readBytes(app + "old.exe"), "old exe");

    EXPECT_EQ(readBytes(app + "update/update.ini"), description + "\r\n");
    EXPECT_EQ(entryNames(),
              (std::vector<std::string>{"new.dll", "old.exe", "same.txt", "odd.bin"}));
    EXPECT_TRUE(log().contains(QStringLiteral("连接远程文件：http://127.0.0.1/update/new.dll\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("same.txt文件不需要更新，跳过下载\n")));

    // The pass ends on page 1 with the install caption on Next. Button2, which aborts in the tests
    // below, is disabled because no pass runs any longer.
    EXPECT_EQ(f.Notebook_step->currentIndex(), 1);
    EXPECT_TRUE(f.btn_pre->isEnabled());
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("完成升级"));
    EXPECT_TRUE(f.btn_next->isEnabled());
    EXPECT_FALSE(f.Button2->isEnabled());
    EXPECT_FALSE(f.session().passRuns());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(DownloadPass, ShowsTheProgressOfTheLastBlockInTheLabelAndTheGauge)
{
    // Many blocks, so that the widgets are brought up to date at their own pace in between.
    const std::string big(300000, 'b');
    // At 300000 bytes the download spans many blocks, so the label and gauge must show the last
    // block's totals, not a value from the middle of the download.
    offer({{"big.bin", "", big, {}}});
    TForm_Update& f = create();
    pressNext();

    ASSERT_EQ(stateImage(0), 1);
    EXPECT_EQ(f.Label4->text(), QStringLiteral("共 300000 字节，已下载 300000 字节"));
    EXPECT_EQ(f.Gauge_process->maximum(), 300000);
    EXPECT_EQ(f.Gauge_process->value(), 300000);
}

// Every way of failing to get the description ends the same way: one error box, a placeholder row
// with image 0, no entries, and a Next button that still reads 下一步 and is enabled.
TEST_F(DownloadPass, AFailedFetchSaysSoAndLeavesTheWizardReadyToFetchAgain)
{
    struct Case
    {
        const char* name;
        const char* address;
        const char* shownAfter;
        bool withUpdateFolder;
    };
    const Case cases[] = {
        {"empty address", "", "/", true},
        {"no such page", "http://127.0.0.1/nowhere", "http://127.0.0.1/nowhere/", true},
        {"no update folder to save it in", "http://127.0.0.1/update/", "http://127.0.0.1/update/",
         false},
        // Any larger description is refused as it comes, not held in memory whole.
        {"a description past 4 MiB", "http://127.0.0.1/big", "http://127.0.0.1/big/", true},
    };
    offer({{"a.dll", "", "a", {}}});
    // The /big page is 9 bytes of header plus 4194304 filler bytes, just past the 4 MiB limit.
    service.setPage("/big/zelmora.htm", "[a.dll]\r\n" + std::string(4 << 20, ';'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This case deletes update/; the other cases recreate it, so their order doesn't matter.
        if (!c.withUpdateFolder)
            std::filesystem::remove_all(app + "update");
        else
            std::filesystem::create_directories(app + "update");
        dialogs->boxes.clear();
        TForm_Update& f = create();
        f.Edt_url->setText(QString::fromUtf8(c.address));
        pressNext();

        EXPECT_EQ(f.Edt_url->text(), QString::fromUtf8(c.shownAfter));
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("错误提示"));
        EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("取得升级信息出错！"));
        EXPECT_EQ(dialogs->boxes[0].icon, Dialogs::Icon::Error);
        ASSERT_EQ(rows(), 1);
        EXPECT_EQ(cell(0, 0), QStringLiteral("分析文件升级信息..."));
        EXPECT_EQ(stateImage(0), 0);
        EXPECT_TRUE(entryNames().empty());
        EXPECT_EQ(f.Notebook_step->currentIndex(), 1);
        EXPECT_EQ(f.btn_next->text(), QStringLiteral("下一步"));
        EXPECT_TRUE(f.btn_next->isEnabled());

        // Pressed again, it fetches again.
        pressNext();
        // The second press fails in the same way, which gives a second box.
        EXPECT_EQ(dialogs->boxes.size(), 2u);
    }
    // Across all cases the pass never got as far as asking about a.dll.
    EXPECT_FALSE(contains(requestedPaths(), "HEAD /update/a.dll"));
}

TEST_F(DownloadPass, AnAbortClickWhileHeaderLinesTrickleIsHandledAndEndsTheFile)
{
    offer({{"slow.bin", "", "slow", {}}});
    // A byte every 50 ms for half a minute: never silent long enough for the wait for one byte.
    service.setHandler("/update/slow.bin", [](const TestService::Request&) {
        TestService::Response response;
        // 600 header bytes at 50 ms each take about 30 s, so only the abort can end this file
        // inside the time limit below.
        response.raw = {Raw::trickle("HTTP/1.1 200 OK\r\nX-Slow: " + std::string(600, 's'), 50)};
        return response;
    });
    TForm_Update& f = create();
    // The abort click fires 400 ms into the pass; the 1400 ms limit allows a second for it to take
    // effect.
    QTimer::singleShot(400, &f, [&f] { f.Button2->click(); });
    QElapsedTimer t;
    t.start();
    pressNext();

    EXPECT_LT(t.elapsed(), 1400) << "the click waited";
    EXPECT_TRUE(log().contains(QStringLiteral("已中断下载;\n")));
    // The abort has its own line; the download logs no failure of the connection after it, and
    // asks the server for nothing more.
    EXPECT_FALSE(log().contains(QStringLiteral("服务器连接失败")));
    // The handler answers whichever request comes first; no GET in the list shows the abort
    // stopped the file before any body was asked for.
    EXPECT_FALSE(contains(requestedPaths(), "GET /update/slow.bin"));
    EXPECT_EQ(stateImage(0), 2);
    // After an abort the wizard offers to continue downloading instead of installing.
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("继续下载"));
    EXPECT_FALSE(f.session().passRuns());
}

// The label must fit its text, including the widest value an int allows, in both its unformatted
// and comma-grouped forms, without wrapping or spilling past its parent's edge.
TEST_F(DownloadPass, TheProgressTextShowsWholeInItsLabel)
{
    const std::string big(300000, 'b');
    offer({{"big.bin", "", big, {}}});
    TForm_Update& f = create();
    pressNext();
    const QString shown = f.Label4->text();

    for (const QString& text :
         {shown, progressText(INT32_MAX, INT32_MAX),
          QStringLiteral("共 2,147,483,647 字节，已下载 2,147,483,647 字节")}) {
        SCOPED_TRACE(text.toStdString());
        f.Label4->setText(text);
        EXPECT_FALSE(f.Label4->wordWrap());
        EXPECT_LE(f.Label4->sizeHint().width(), f.Label4->width());
        EXPECT_LE(f.Label4->geometry().right(), f.Label4->parentWidget()->width());
    }
}

TEST_F(DownloadPass, FetchesThePageNamedBySubSysFromTheAddressWithItsSlash)
{
    struct Case
    {
        const char* subSys;
        const char* page;
    };
    // An empty SubSys still yields a page name, just ".htm" after the slash.
    for (const Case& c : {Case{"zelmora", "/update/zelmora.htm"}, Case{"", "/update/.htm"}}) {
        SCOPED_TRACE(c.subSys);
        service.clearRequests();
        writeBytes(app + "tosk.ini", std::string("[tosk]\r\nSubSys=") + c.subSys +
                                         "\r\n[update]\r\nlocal=http://127.0.0.1/update\r\n");
        offer({{"a.dll", "", "a", {}}}, c.subSys);
        TForm_Update& f = create();
        // The typed address is shown unchanged until the pass adds its slash.
        EXPECT_EQ(f.Edt_url->text(), "http://127.0.0.1/update");
        pressNext();
        EXPECT_EQ(f.Edt_url->text(), "http://127.0.0.1/update/");
        EXPECT_EQ(requestedPaths().front(), std::string("GET ") + c.page);
        EXPECT_EQ(stateImage(0), 1);
        EXPECT_TRUE(dialogs->boxes.empty());
    }
}

TEST_F(DownloadPass, AFileWithoutThePublishersSignatureIsRefusedAndFetchedWholeNextTime)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> signature;
        std::string key;
        std::optional<std::string> size;
        // The entry carries a signature of the publisher's form: the file is fetched and then
        // refused. Without one nothing is fetched.
        bool fetched = false;
    };
    const std::string bytes = "program bytes";
    const Case cases[] = {
        {"no signature", std::string(), testPublisherKey(), {}},
        {"another file's signature",
         testPublisherSignature("other.exe", "", bytes),
         testPublisherKey(),
         {},
         true},
        {"not hex", std::string(128, 'z'), testPublisherKey(), {}},
        {"signed, but no publisher key configured", std::nullopt, "", {}},
        {"signed, but the description gives no size", std::nullopt, testPublisherKey(), ""},
        {"signed, but the size is no number", std::nullopt, testPublisherKey(), "13 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a file left by an earlier case, so that the check at the end of the case sees
        // only this case's result.
        std::filesystem::remove(app + "update/a.exe");
        deployment.publisherKey = c.key;
        offer({{"a.exe", "", bytes, c.signature, c.size}, {"b.txt", "", "b", {}}});
        TForm_Update& f = create();
        pressNext();

        EXPECT_EQ(stateImage(0), 2);
        EXPECT_TRUE(log().contains(c.fetched
                                       ? QStringLiteral("a.exe文件未通过发布者签名校验，不予安装\n")
                                       : QStringLiteral("a.exe文件没有发布者签名，不予下载\n")))
            << log().toStdString();
        // Whether refused before or after fetching, no copy stays in update/, so the next pass
        // fetches the file whole.
        EXPECT_FALSE(exists(app + "update/a.exe"));
        // The last entry decides, and nothing was aborted.
        EXPECT_EQ(f.btn_next->text(), QStringLiteral("完成升级"));
        // With no publisher key configured, b.txt's row is not checked.
        if (!c.key.empty()) {
            EXPECT_EQ(stateImage(1), 1);
        }
    }
}

TEST_F(DownloadPass, ADateThatCannotBeReadStopsThePassAtItsEntry)
{
    // An empty string, plain words and a date with out-of-range fields are all rejected by the
    // date parser.
    for (const char* date : {"", "next tuesday", "13/45/26 10:00:00"}) {
        SCOPED_TRACE(date);
        dialogs->boxes.clear();
        std::filesystem::remove(app + "update/b.dll");
        // Reinstalled each round because the offered date is only read when an installed file
        // exists to compare it with.
        install("a.dll", "installed", base);
        offer({{"a.dll", date, "a", {}}, {"b.dll", "", "b", {}}});
        // Without an installed file the date is not read: the same text does no harm.
        TForm_Update& f = create();
        pressNext();

        // The box uses the program's caption and quotes the bad date text.
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
        EXPECT_TRUE(dialogs->boxes[0].text.contains(QString::fromUtf8(date)));
        EXPECT_EQ(stateImage(0), 0);
        EXPECT_EQ(stateImage(1), -1);
        EXPECT_FALSE(exists(app + "update/b.dll"));
        // The pass has ended, yet Next keeps its running caption and stays disabled, as does
        // Button2; only Back frees the wizard, as the next lines check.
        EXPECT_EQ(f.btn_next->text(), QStringLiteral("正下载文件.."));
        EXPECT_FALSE(f.btn_next->isEnabled());
        EXPECT_FALSE(f.Button2->isEnabled());
        EXPECT_FALSE(f.session().passRuns());

        f.btn_pre->click();
        EXPECT_EQ(f.Notebook_step->currentIndex(), 0);
        EXPECT_TRUE(f.btn_next->isEnabled());
    }
}

TEST_F(DownloadPass, BackDuringAPassAbortsTheFileInProgressAndTheRestFollow)
{
    const std::string slow(100000, 's');
    offer({{"slow.bin", "", slow, {}}, {"next.bin", "", "next", {}}});
    // Served slowly, so the click queued by duringPass is handled between blocks while slow.bin is
    // still downloading.
    serveSlowly("/update/slow.bin", slow);
    TForm_Update& f = create();
    // The click waits in the queue until the download handles messages, after a block.
    duringPass([&] { f.btn_pre->click(); });
    pressNext();

    // Back aborts only the file in progress; next.bin is still fetched, and because it was the
    // last entry the release can still be installed.
    EXPECT_EQ(stateImage(0), 2);
    EXPECT_EQ(stateImage(1), 1);
    EXPECT_EQ(readBytes(app + "update/next.bin"), "next");
    EXPECT_TRUE(log().contains(QStringLiteral("已中断下载;\n")));
    EXPECT_EQ(f.Notebook_step->currentIndex(), 0);
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("继续下载"));
    EXPECT_TRUE(f.btn_next->isEnabled());
    EXPECT_TRUE(f.session().canInstall()) << "the last entry was fetched";
}

TEST_F(DownloadPass, BackDuringAPassKeepsTheNextButtonDisabled)
{
    const std::string slow(100000, 's');
    offer({{"slow.bin", "", slow, {}}});
    serveSlowly("/update/slow.bin", slow);
    TForm_Update& f = create();
    // Records that the callback really ran while a pass was in progress, so the checks inside it
    // are meaningful.
    bool ranDuringPass = false;
    duringPass([&] {
        ranDuringPass = f.session().passRuns();
        QTest::mouseClick(f.btn_pre, Qt::LeftButton);
        // Back moves to page 0 at once but keeps Next disabled while the pass still runs; Button2
        // stays enabled so the pass can still be aborted.
        EXPECT_EQ(f.Notebook_step->currentIndex(), 0);
        EXPECT_EQ(f.btn_next->text(), QStringLiteral("下一步"));
        EXPECT_FALSE(f.btn_next->isEnabled());
        ASSERT_TRUE(f.Button2->isEnabled());
        QTest::mouseClick(f.Button2, Qt::LeftButton);
    });
    QElapsedTimer t;
    t.start();
    pressNext();

    EXPECT_TRUE(ranDuringPass);
    // Without the abort, the slow file would keep the pass running well past four seconds.
    EXPECT_LT(t.elapsed(), 4000) << "the abort did not end the file in progress";
    EXPECT_EQ(stateImage(0), 2);
    // Back and the Button2 click each write an abort line.
    EXPECT_EQ(log().count(QStringLiteral("已中断下载;\n")), 2);
}

TEST_F(DownloadPass, AConfirmedCloseEndsThePassWithoutTouchingTheList)
{
    const std::string slow(100000, 's');
    offer({{"slow.bin", "", slow, {}}, {"next.bin", "", "next", {}}});
    serveSlowly("/update/slow.bin", slow);
    // The scripted dialog answers Yes to the confirmation that the close asks for.
    dialogs->boxAnswers = {Dialogs::Result::Yes};
    TForm_Update& f = create();
    duringPass([&] { f.close(); });
    pressNext();

    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.session().closedDuringPass());
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("正在下载文件，要退出吗？"));
    // The pass stops at once: slow.bin's row is left in progress, next.bin's row is never reached
    // and next.bin is never even asked about.
    EXPECT_EQ(stateImage(0), 0) << "the pass stopped before marking the row";
    EXPECT_EQ(stateImage(1), -1);
    EXPECT_FALSE(contains(requestedPaths(), "HEAD /update/next.bin"));
    EXPECT_FALSE(f.session().passRuns());
}

} // namespace
