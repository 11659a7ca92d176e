// The download pass as the session runs it for the wizard, against the local update server and
// real files, with a recording observer in the window's place.
#include "ini_file.h"
#include "regional_settings.h"
#include "session_fixture.h"
#include "test_locales.h"

#include <QElapsedTimer>

namespace {

using Raw = TestService::RawStep;

// Only renames the fixture, so these tests report under SessionPass.
class SessionPass : public UpdateSessionTest
{
};

// The four entries cover each comparison outcome: a missing file is created, an older installed
// one is updated, an equal datetime is current, and an installed time one odd second later still
// counts as older, since base plus one reads as base and the offered base plus one is newer.
TEST_F(SessionPass, ComparesEachFileWithTheInstalledOneAndFetchesTheNewerAndTheMissing)
{
    install("old.exe", "old exe", base);
    install("same.txt", "same", base);
    // An odd second counts as the even second below it.
    install("odd.bin", "odd", base.addSecs(1));
    // offer returns the description text it serves; the test later expects update.ini to hold
    // exactly that text followed by one CRLF.
    const std::string description =
        offer({{"new.dll", "", "new dll bytes", {}},
               {"old.exe", dateText(base.addSecs(1)), "new exe bytes", {}},
               {"same.txt", dateText(base), "never sent", {}},
               {"odd.bin", dateText(base.addSecs(1)), "new odd bytes", {}}});
    UpdateSession& s = create();
    pass();

    // There is one row per entry, in description order, which entryNames confirms below.
    ASSERT_EQ(observer->rows.size(), 4u);
    const struct
    {
        EntryState state;
        EntryMark mark;
    } expected[] = {{EntryState::Create, EntryMark::Downloaded},
                    {EntryState::Update, EntryMark::Downloaded},
                    {EntryState::Current, EntryMark::Current},
                    {EntryState::Update, EntryMark::Downloaded}};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(observer->rows[row].begun);
        EXPECT_EQ(observer->rows[row].state, expected[row].state);
        EXPECT_EQ(observer->rows[row].mark, expected[row].mark);
    }
    EXPECT_EQ(observer->rows[0].dateTime, "") << "no datetime in the description";
    EXPECT_EQ(observer->rows[1].dateTime, dateText(base.addSecs(1)));

    // Fetched files land in the update folder under app, and the installed copies stay as they
    // were.
    EXPECT_EQ(readBytes(app + "update/new.dll"), "new dll bytes");
    EXPECT_EQ(readBytes(app + "update/old.exe"), "new exe bytes");
    EXPECT_EQ(readBytes(app + "update/odd.bin"), "new odd bytes");
    EXPECT_FALSE(exists(app + "update/same.txt"));
    // The current entry gets not even a HEAD request, and the description is the first request of
    // the pass.
    EXPECT_FALSE(requested("HEAD /update/same.txt"));
    EXPECT_EQ(requestedPaths().front(), "GET /update/zelmora.htm");
    // The installed files are left alone until the installation.
    EXPECT_EQ(readBytes(app + "old.exe"), "old exe");

    EXPECT_EQ(readBytes(app + "update/update.ini"), description + "\r\n");
    EXPECT_EQ(entryNames(),
              (std::vector<std::string>{"new.dll", "old.exe", "same.txt", "odd.bin"}));
    EXPECT_TRUE(observer->log().contains(
        QStringLiteral("连接远程文件：http://127.0.0.1/update/new.dll\n")));
    EXPECT_TRUE(observer->log().contains(QStringLiteral("same.txt文件不需要更新，跳过下载\n")));
    // A pass without an abort whose last entry was fetched may install, and passRuns is false once
    // runPass has returned.
    EXPECT_TRUE(s.canInstall());
    EXPECT_FALSE(s.passRuns());
}

TEST_F(SessionPass, TheFolderMayBeGivenWithoutItsClosingSlash)
{
    offer({{"a.dll", "", "a", {}}});
    // create() runs with the trailing slash removed, and the slash is restored before pass, so the
    // session must add the separator itself.
    app.pop_back();
    create();
    app += '/';
    pass();
    EXPECT_EQ(requestedPaths().front(), "GET /update/zelmora.htm") << "SubSys read from tosk.ini";
    EXPECT_EQ(mark(0), EntryMark::Downloaded);
    EXPECT_EQ(readBytes(app + "update/a.dll"), "a");
}

// Each failing fetch must clear the entries the earlier successful one left. The four cases are a
// bare path, a folder with no description, a description of 4 << 20, that is 4,194,304, semicolons
// after one section, and finally a missing update folder.
TEST_F(SessionPass, AFailedFetchLeavesNoEntries)
{
    offer({{"a.dll", "", "a", {}}});
    service.setPage("/big/zelmora.htm", "[a.dll]\r\n" + std::string(4 << 20, ';'));
    UpdateSession& s = create();
    pass();
    ASSERT_EQ(s.entries().size(), 1u);
    for (const char* address : {"/", "http://127.0.0.1/nowhere/", "http://127.0.0.1/big/"}) {
        SCOPED_TRACE(address);
        // Any std::exception is accepted here; only the missing-folder case below must be a
        // std::runtime_error.
        EXPECT_THROW(s.fetchDescription(client, address), std::exception);
        EXPECT_TRUE(s.entries().empty());
    }
    std::filesystem::remove_all(app + "update");
    EXPECT_THROW(s.fetchDescription(client, "http://127.0.0.1/update/"), std::runtime_error);
    EXPECT_TRUE(s.entries().empty());
}

// All 8000 files are installed at base plus 10 seconds. Entries 0, 1000, up to 7000 are offered at
// base plus 12 and the rest at base, so eight are Update and 7992 are Current.
TEST_F(SessionPass, ADescriptionOfEightThousandEntriesIsParsedOnce)
{
    std::vector<UpdateFile> files;
    for (int i = 0; i < 8000; ++i) {
        std::string name = "f" + std::to_string(i) + ".bin";
        install(name, "installed", base.addSecs(10));
        // Every thousandth one newer than its installed file.
        files.push_back({name, dateText(i % 1000 == 0 ? base.addSecs(12) : base), "new", {}});
    }
    offer(files);
    UpdateSession& s = create();
    // The count is taken around pass alone, so the whole pass, the description fetch included, may
    // parse settings text only once however many entries there are.
    const std::size_t parsesBefore = IniText::parseCount();
    pass();

    EXPECT_EQ(IniText::parseCount() - parsesBefore, 1u);
    ASSERT_EQ(observer->rows.size(), 8000u);
    // Rows 0 and 7000 are multiples of 1000 and so expect Update; rows 1, 4321 and 7999 expect
    // Current.
    for (int row : {0, 1, 4321, 7000, 7999}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(s.entries()[row].name, files[row].name);
        EXPECT_EQ(observer->rows[row].dateTime, files[row].dateTime);
        EXPECT_EQ(observer->rows[row].state,
                  row % 1000 == 0 ? EntryState::Update : EntryState::Current);
        EXPECT_EQ(mark(row), row % 1000 == 0 ? EntryMark::Downloaded : EntryMark::Current);
    }
    EXPECT_EQ(readBytes(app + "update/f7000.bin"), "new");
    EXPECT_TRUE(s.canInstall());
}

TEST_F(SessionPass, ShortDatesOfEraAndAlternativeDigitLocalesReadBack)
{
    auto& locales = Locales::instance();
    if (!locales.available())
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    // Both locales are compiled in one go; ScopedLocale then switches LC_TIME and LC_NUMERIC for
    // one loop round and restores them when it leaves scope.
    locales.build({{"th_TH", "UTF-8"}, {"my_MM", "UTF-8"}});
    for (const char* name : {"th_TH.UTF-8", "my_MM.UTF-8"}) {
        SCOPED_TRACE(name);
        ScopedLocale locale(name);
        // A locale that did not build fails this round but lets the other locale still run.
        if (!locale.ok()) {
            ADD_FAILURE() << "could not build " << name;
            continue;
        }
        install("newer.dll", "installed", base);
        install("same.dll", "installed", base);
        // Removes the copy the previous locale's round fetched, so that round's file cannot decide
        // this one.
        std::filesystem::remove(app + "update/newer.dll");
        // dateText writes in the active locale, so the session must read back what that locale
        // writes; newer.dll is two seconds later than its installed copy and same.dll is equal to
        // it.
        offer({{"newer.dll", dateText(base.addSecs(2)), "new", {}},
               {"same.dll", dateText(base), "never sent", {}}});
        create();
        EXPECT_NO_THROW(pass());

        EXPECT_EQ(observer->rows.at(0).state, EntryState::Update);
        EXPECT_EQ(mark(0), EntryMark::Downloaded);
        EXPECT_EQ(readBytes(app + "update/newer.dll"), "new");
        EXPECT_EQ(observer->rows.at(1).state, EntryState::Current);
        EXPECT_EQ(mark(1), EntryMark::Current);
    }
}

TEST_F(SessionPass, AnAbortWhileHeaderLinesTrickleEndsTheFile)
{
    offer({{"slow.bin", "", "slow", {}}});
    // A byte every 50 ms for half a minute: never silent long enough for the wait for one byte.
    service.setHandler("/update/slow.bin", [](const TestService::Request&) {
        TestService::Response response;
        response.raw = {Raw::trickle("HTTP/1.1 200 OK\r\nX-Slow: " + std::string(600, 's'), 50)};
        return response;
    });
    UpdateSession& s = create();
    QElapsedTimer t;
    t.start();
    // The user's click, as the window's message handling would bring it in.
    observer->downloads.onWaiting = [&] {
        // canInstall is true until an abort, so this condition lets the abort fire once, after 400
        // ms of waiting; the pass must then end within a second.
        if (t.elapsed() >= 400 && s.canInstall())
            s.abort();
    };
    pass();

    EXPECT_LT(t.elapsed(), 1000);
    // An abort is no failure of the connection, and nothing more is asked for after it.
    EXPECT_FALSE(observer->log().contains(QStringLiteral("服务器连接失败")));
    const std::vector<std::string> paths = requestedPaths();
    // Only the HEAD answer was trickling, so the abort ends the entry before any GET is sent.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET /update/slow.bin"), 0);
    EXPECT_EQ(mark(0), EntryMark::Failed);
    EXPECT_FALSE(s.canInstall()) << "the wizard offers another pass";
    EXPECT_FALSE(s.passRuns());
}

TEST_F(SessionPass, AnEntryWhoseServerAnnouncesAnotherLengthThanItsSizeIsNotFetched)
{
    // The served description keeps the publisher's signed keys but puts size=6 in front of them,
    // while the file is the 5 bytes "a dll". The length the HEAD announces then disagrees with the
    // size, and the GET is never sent.
    const std::string description = offer({{"a.dll", "", "a dll", {}}});
    // The description as the publisher signed it, but with one byte more as the size.
    service.setPage("/update/zelmora.htm",
                    "[a.dll]\r\nsize=6\r\n" + description.substr(description.find("]\r\n") + 3));
    create();
    pass();

    EXPECT_EQ(mark(0), EntryMark::Failed);
    EXPECT_TRUE(
        observer->log().contains(QStringLiteral("a.dll服务器标识长度与签名长度不符，取消下载\n")));
    EXPECT_TRUE(requested("HEAD /update/a.dll"));
    EXPECT_FALSE(requested("GET /update/a.dll"));
    // readBytes gives an empty string for a missing file as well, so this holds whether or not a
    // file was left.
    EXPECT_EQ(readBytes(app + "update/a.dll"), "");
}

TEST_F(SessionPass, AFileWithoutThePublishersSignatureIsRefusedAndDeleted)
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
    // An empty signature leaves the key out, while nullopt writes the real signature. The last
    // three cases are therefore properly signed and fail only for lack of a configured key or of a
    // usable size.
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
        std::filesystem::remove(app + "update/a.exe");
        // create() hands publisherKey to the new session, so the key must be set before it.
        publisherKey = c.key;
        // b.txt comes last so that the last entry succeeds whenever a key is configured.
        offer({{"a.exe", "", bytes, c.signature, c.size}, {"b.txt", "", "b", {}}});
        UpdateSession& s = create();
        pass();

        if (c.fetched) {
            EXPECT_TRUE(observer->rows.at(0).refused);
        } else {
            EXPECT_FALSE(observer->rows.at(0).refused);
            EXPECT_EQ(mark(0), EntryMark::Failed);
            EXPECT_TRUE(
                observer->log().contains(QStringLiteral("a.exe文件没有发布者签名，不予下载\n")))
                << observer->log().toStdString();
        }
        EXPECT_FALSE(exists(app + "update/a.exe"));
        // The last entry decides, and nothing was aborted.
        EXPECT_TRUE(s.canInstall());
        // With no key configured, b.txt's outcome is not asserted.
        if (!c.key.empty()) {
            EXPECT_EQ(mark(1), EntryMark::Downloaded);
        }
    }
}

TEST_F(SessionPass, ABrokenDownloadFailsItsSignatureAndTheNextPassFetchesItWhole)
{
    const std::string bytes(20000, 'x');
    offer({{"a.exe", "", bytes, {}}});
    // The server sends another file's bytes than the one the publisher signed.
    writeBytes(root + "served/update-file-0", std::string(20000, 'y'));
    UpdateSession& s = create();
    pass();
    EXPECT_TRUE(observer->rows.at(0).refused);
    EXPECT_FALSE(exists(app + "update/a.exe"));

    // Served right, the next pass fetches it whole.
    writeBytes(root + "served/update-file-0", bytes);
    // The second pass reuses the session from create() and fetches the description again.
    pass();
    EXPECT_EQ(mark(0), EntryMark::Downloaded);
    EXPECT_FALSE(observer->rows.at(0).refused);
    // Whole means all 20000 x bytes, with no y bytes left from the refused copy.
    EXPECT_TRUE(readBytes(app + "update/a.exe") == bytes);
    EXPECT_TRUE(s.canInstall());
}

TEST_F(SessionPass, NamesThatLeadOutsideTheFolderAreRefusedAndBackslashesLeadIntoFolders)
{
    std::filesystem::create_directories(app + "update/sub");
    // The four names step out of the update folder: a parent step, an absolute path, a drive path,
    // and a parent step taken out of a subfolder.
    const char* const outside[] = {"..\\evil.exe", "/tmp/evil.exe", "C:\\evil.exe",
                                   "sub\\..\\..\\evil.exe"};
    std::vector<UpdateFile> files = {{"sub\\a.dll", "", "in a folder", {}}};
    for (const char* name : outside)
        files.push_back({name, "", "evil", {}});
    offer(files);
    UpdateSession& s = create();
    pass();

    ASSERT_EQ(observer->rows.size(), 5u);
    EXPECT_EQ(s.entries()[0].name, "sub\\a.dll");
    EXPECT_EQ(mark(0), EntryMark::Downloaded);
    EXPECT_EQ(readBytes(app + "update/sub/a.dll"), "in a folder");
    // The backslash in the entry name becomes "/" both in the request path and in the local path.
    EXPECT_TRUE(requested("GET /update/sub/a.dll"));
    for (int row = 1; row < 5; ++row) {
        SCOPED_TRACE(outside[row - 1]);
        EXPECT_EQ(s.entries()[row].name, outside[row - 1]);
        EXPECT_EQ(mark(row), EntryMark::Failed);
        EXPECT_TRUE(
            observer->log().contains(QString::fromUtf8(outside[row - 1]) +
                                     QStringLiteral("文件的路径指向程序目录之外，不予下载\n")));
    }
    EXPECT_EQ(requestedPaths().size(), 3u) << "the description and one file's HEAD and GET";
    // The escaping names are checked at root, at app and at /tmp, the places they could reach.
    EXPECT_FALSE(exists(root + "evil.exe"));
    EXPECT_FALSE(exists(app + "evil.exe"));
    EXPECT_FALSE(exists("/tmp/evil.exe"));
    EXPECT_TRUE(s.canInstall());
}

TEST_F(SessionPass, ADateThatCannotBeReadStopsThePassAtItsEntry)
{
    // The empty date fails here, unlike in the first test, because a.dll is installed and must be
    // compared.
    for (const char* date : {"", "next tuesday", "13/45/26 10:00:00"}) {
        SCOPED_TRACE(date);
        std::filesystem::remove(app + "update/b.dll");
        install("a.dll", "installed", base);
        offer({{"a.dll", date, "a", {}}, {"b.dll", "", "b", {}}});
        UpdateSession& s = create();
        // The abort before the pass makes canInstall false, and since a throwing pass does not
        // count, it stays false.
        s.abort();
        EXPECT_THROW(pass(), ConvertError);

        EXPECT_TRUE(observer->rows.at(0).begun);
        EXPECT_FALSE(observer->rows[0].mark.has_value());
        EXPECT_EQ(observer->rows.size(), 1u) << "the next entry is not reached";
        EXPECT_FALSE(exists(app + "update/b.dll"));
        EXPECT_FALSE(s.passRuns());
        EXPECT_FALSE(s.canInstall()) << "the pass's outcome does not count";
    }
}

TEST_F(SessionPass, AfterAnAbortOnlyAPassWhoseLastEntrySucceedsMayInstall)
{
    struct Case
    {
        const char* name;
        bool abortFirst;
        std::vector<UpdateFile> files;
        bool lastFails;
        bool mayInstall;
    };
    // Without an abort, canInstall stays true even when the last entry fails. After an abort, only
    // a successful last entry restores it, and an empty pass restores nothing.
    const Case cases[] = {
        {"no abort, the last fails", false, {{"a", "", "a", {}}, {"b", "", "b", {}}}, true, true},
        {"abort, the last succeeds", true, {{"a", "", "a", {}}, {"b", "", "b", {}}}, false, true},
        {"abort, the last fails", true, {{"a", "", "a", {}}, {"b", "", "b", {}}}, true, false},
        {"abort, no files", true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(app + "update/a");
        std::filesystem::remove(app + "update/b");
        offer(c.files);
        if (c.lastFails)
            service.remove("/update/b");
        UpdateSession& s = create();
        EXPECT_TRUE(s.canInstall());
        if (c.abortFirst)
            s.abort();
        pass();
        EXPECT_EQ(s.canInstall(), c.mayInstall);
        if (!c.files.empty()) {
            EXPECT_EQ(mark(0), EntryMark::Downloaded);
            EXPECT_EQ(mark(1), c.lastFails ? EntryMark::Failed : EntryMark::Downloaded);
        }
    }
}

TEST_F(SessionPass, AnAbortDuringAFileEndsOnlyThatFile)
{
    const std::string slow(100000, 's');
    offer({{"slow.bin", "", slow, {}}, {"next.bin", "", "next", {}}});
    serveSlowly("/update/slow.bin", slow);
    UpdateSession& s = create();
    // While only the first row exists, progress belongs to slow.bin, so the abort falls during
    // that file and the next entry still runs.
    observer->downloads.onProgress = [&] {
        if (observer->rows.size() == 1)
            s.abort();
    };
    QElapsedTimer t;
    t.start();
    pass();

    EXPECT_LT(t.elapsed(), 4000) << "the abort did not wait for the rest of the file";
    EXPECT_EQ(mark(0), EntryMark::Failed);
    EXPECT_EQ(mark(1), EntryMark::Downloaded);
    EXPECT_EQ(readBytes(app + "update/next.bin"), "next");
    // The last entry succeeded after the abort, so installing is allowed.
    EXPECT_TRUE(s.canInstall()) << "the last entry was fetched";
}

TEST_F(SessionPass, AWindowClosedDuringAPassStopsItWithoutTouchingTheRest)
{
    const std::string slow(100000, 's');
    offer({{"slow.bin", "", slow, {}}, {"next.bin", "", "next", {}}});
    serveSlowly("/update/slow.bin", slow);
    UpdateSession& s = create();
    bool ranWhenClosed = false;
    // The first progress report records that a pass was running and closes the window once.
    observer->downloads.onProgress = [&] {
        if (!ranWhenClosed) {
            ranWhenClosed = s.passRuns();
            s.windowClosed();
        }
    };
    QElapsedTimer t;
    t.start();
    pass();

    EXPECT_LT(t.elapsed(), 4000) << "the file in progress did not end";
    EXPECT_TRUE(ranWhenClosed);
    EXPECT_TRUE(s.closedDuringPass());
    // A closed window ends the whole pass: the first entry gets no mark, the second gets no
    // request, and the session drops its entries.
    EXPECT_FALSE(observer->rows.at(0).mark.has_value()) << "the pass stopped before the mark";
    EXPECT_EQ(observer->rows.size(), 1u);
    EXPECT_FALSE(requested("HEAD /update/next.bin"));
    EXPECT_TRUE(s.entries().empty());
    EXPECT_FALSE(s.passRuns());
}

} // namespace
