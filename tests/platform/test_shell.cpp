/*
 * Tests Shell::open, which passes each target either to a replaceable opener or to the desktop.
 * The fixture routes the http, https and file schemes from QDesktopServices into a recorder
 * object, so the tests see which URLs the real dispatch would open without launching anything.
 * TearDown removes those handlers and clears the opener, so each test starts from the default
 * path. Programs are checked through small scripts that write their argument count into a marker
 * file, which the fixture polls for.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Receives what QDesktopServices would hand to the desktop, so the real dispatch is tested
// without starting a browser or a file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    std::vector<QUrl> opened;

public slots:
    // QDesktopServices calls this slot by name, so the "open" string passed in SetUp must match
    // it.
    void open(const QUrl& url) { opened.push_back(url); }
};

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
    void TearDown() override
    {
        // This runs in TearDown, before the recorder member is destroyed, so no scheme is left
        // pointing at a dead object.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
        // An empty opener restores the desktop dispatch, so a lambda that captures a test's local
        // vector never outlives that test.
        Shell::setOpener({});
    }
    std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }

    // A script that writes the number of its arguments into "marker" beside itself.
    void makeScript(const QString& name)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // "$#" makes "0\n" mean the program was started with no arguments. Writing next to "$0"
        // keeps the marker in the temporary folder whatever the current folder is.
        f.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/marker\"\n");
        // The file is closed before it is made executable and run, so its content is written and
        // it is no longer open for writing.
        f.close();
        ::chmod(f.fileName().toUtf8().constData(), 0755);
    }

    QByteArray waitForMarker()
    {
        QFile marker(dir.filePath("marker"));
        QElapsedTimer timer;
        timer.start();
        // Polls every 20 ms for up to 10 s. The shell's redirection creates the file before echo
        // writes into it, so only a trailing newline shows the write is complete. On timeout it
        // returns empty, which fails the comparison with "0\n".
        while (timer.elapsed() < 10000) {
            if (marker.open(QIODevice::ReadOnly)) {
                auto content = marker.readAll();
                if (content.endsWith('\n'))
                    return content;
                // The file is closed so the next try reopens it and reads from the start.
                marker.close();
            }
            QThread::msleep(20);
        }
        return {};
    }

    QTemporaryDir dir;
    UrlRecorder recorder;
};

TEST_F(ShellTest, RecordingOpenerReplacesTheRealOne)
{
    std::vector<std::string> recorded;
    Shell::setOpener([&](const std::string& target) { recorded.push_back(target); });
    Shell::open("http://127.0.0.1:8480/help.htm");
    Shell::open("update.exe");
    EXPECT_EQ(recorded, (std::vector<std::string>{"http://127.0.0.1:8480/help.htm", "update.exe"}));
    // While an opener is set, nothing reaches the desktop, not even a web address.
    EXPECT_TRUE(recorder.opened.empty());

    Shell::setOpener({});
    Shell::open("http://127.0.0.1:8480/help.htm");
    // Once the opener is cleared, the same address goes to the recorder and no longer to the
    // vector.
    EXPECT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorder.opened.size(), 1u);
}

TEST_F(ShellTest, AddressesGoToTheBrowserAndOtherFilesToTheDesktop)
{
    QFile doc(dir.filePath("readme.txt"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("backup"));
    // The cases show that the scheme and host are lowercased while the path keeps its case, and
    // that a missing file, an empty target and an ftp address open nothing.
    struct Case
    {
        std::string target;
        QUrl expected; // empty: nothing is opened
    } cases[] = {
        {"http://127.0.0.1:8480/reg.asp?id=7", QUrl("http://127.0.0.1:8480/reg.asp?id=7")},
        {"HTTPS://Example.test/A", QUrl("https://example.test/A")},
        {path("readme.txt"), QUrl::fromLocalFile(dir.filePath("readme.txt"))},
        {path("backup"), QUrl::fromLocalFile(dir.filePath("backup"))},
        {path("no-such-program.exe"), QUrl()},
        {"", QUrl()},
        {"ftp://127.0.0.1/file", QUrl()},
    };
    for (const auto& c : cases) {
        // The recorder is cleared for each case, so every case sees only its own URL.
        recorder.opened.clear();
        Shell::open(c.target);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(recorder.opened.empty()) << c.target;
        } else {
            ASSERT_EQ(recorder.opened.size(), 1u) << c.target;
            EXPECT_EQ(recorder.opened[0], c.expected) << c.target;
        }
    }
}

TEST_F(ShellTest, ProgramStartsWithoutArgumentsAndWithoutAShell)
{
    // Each name would run a command if a shell ever read it.
    const QString names[] = {
        QStringLiteral("run; touch injected1 #"),
        QStringLiteral("$(touch injected2)"),
        QStringLiteral("`touch injected3` & x | y 'q\""),
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        // An old marker from the previous name would otherwise satisfy the wait at once.
        QFile::remove(dir.filePath("marker"));
        makeScript(name);
        Shell::open(path(name));
        EXPECT_EQ(waitForMarker(), "0\n");
        // A program is started directly and is never handed to the desktop as a file URL.
        EXPECT_TRUE(recorder.opened.empty());
    }
    const auto entries = QDir(dir.path()).entryList(QDir::Files);
    for (const auto& e : entries)
        EXPECT_FALSE(e.startsWith("injected")) << e.toStdString();
    // A shell would run touch in its own current folder, so both folders are searched for the
    // files it would make.
    for (const auto& e : QDir::current().entryList(QDir::Files))
        EXPECT_FALSE(e.startsWith("injected")) << e.toStdString();
}

TEST_F(ShellTest, RelativeProgramNameIsTakenFromTheCurrentFolder)
{
    makeScript("zelmora");
    auto previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    Shell::open("zelmora");
    // The current folder can be restored right away, because the script writes its marker beside
    // itself.
    QDir::setCurrent(previous);
    EXPECT_EQ(waitForMarker(), "0\n");
}

} // namespace

#include "test_shell.moc"
