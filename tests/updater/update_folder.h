#pragma once
// The local test service's update server and the updater's folder app/ (with update/ and backup/)
// inside a temporary folder, so that a test can see whether anything outside the updater's folder
// was touched. No window: the session's tests and the wizard's share it.
#include "codepage.h"
#include "file_bytes.h"
#include "regional_settings.h"
#include "shell.h"
#include "test_service.h"
#include "update_pages.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

class UpdateFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        app = root + "app/";
        std::filesystem::create_directories(app + "update");
        std::filesystem::create_directories(app + "backup");
        std::filesystem::create_directories(root + "served");
        Shell::setOpener([this](const std::string& target) { opened.push_back(target); });
        publisherKey = testPublisherKey();
        writeBytes(app + "tosk.ini", "[tosk]\r\nSubSys=zelmora\r\nexe=zelmora\r\n[update]\r\n"
                                     "local=http://127.0.0.1/update/\r\n");
    }
    void TearDown() override { Shell::setOpener({}); }

    std::string offer(std::vector<UpdateFile> files, std::string subSys = "zelmora")
    {
        UpdateConfig config;
        config.subSys = std::move(subSys);
        config.files = std::move(files);
        return registerUpdatePages(service, config, root + "served");
    }

    // A date and time as the regional settings write them, which the description must use.
    static std::string dateText(const QDateTime& t)
    {
        std::tm tm{};
        tm.tm_year = t.date().year() - 1900;
        tm.tm_mon = t.date().month() - 1;
        tm.tm_mday = t.date().day();
        tm.tm_hour = t.time().hour();
        tm.tm_min = t.time().minute();
        tm.tm_sec = t.time().second();
        char buffer[128];
        std::string format = Regional::shortDateFormat() + " %H:%M:%S";
        return std::string(buffer, std::strftime(buffer, sizeof buffer, format.c_str(), &tm));
    }

    // An installed file with its bytes, last written at local time t.
    void install(const std::string& name, const std::string& bytes, const QDateTime& t,
                 mode_t mode = 0644)
    {
        writeBytes(app + name, bytes);
        std::filesystem::permissions(app + name, static_cast<std::filesystem::perms>(mode));
        std::time_t seconds = t.toSecsSinceEpoch();
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (app + name).c_str(), times, 0), 0);
    }

    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        for (const TestService::Request& r : service.requests())
            paths.push_back(r.method + " " + r.target);
        return paths;
    }
    bool requested(const std::string& path) const
    {
        const std::vector<std::string> paths = requestedPaths();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }

    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    static unsigned modeOf(const std::string& path)
    {
        struct stat st
        {
        };
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    static std::string elf(const std::string& rest)
    {
        return std::string("\x7f"
                           "ELF",
                           4) +
               rest;
    }

    // HEAD tells the whole length; the GET sends the first part bytes of whole, then the
    // connection ends in the middle of the body.
    void serveFirstPartThenClose(const std::string& path, const std::string& whole,
                                 std::size_t part)
    {
        using Raw = TestService::RawStep;
        service.setHandler(path, [whole, part](const TestService::Request& r) {
            TestService::Response response;
            if (r.method == "HEAD") {
                response.body = whole;
                return response;
            }
            const std::string length = std::to_string(whole.size());
            response.raw = {Raw::send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" +
                                      std::to_string(whole.size() - 1) + "/" + length +
                                      "\r\nContent-Length: " + length + "\r\n\r\n" +
                                      whole.substr(0, part)),
                            Raw::close()};
            return response;
        });
    }

    // The GET of path sends the first 8192 bytes of bytes, then waits, so that a click lands
    // during the download.
    void serveSlowly(const std::string& path, const std::string& bytes, int pauseMs = 5000)
    {
        using Raw = TestService::RawStep;
        service.setHandler(path, [bytes, pauseMs](const TestService::Request& r) {
            TestService::Response response;
            response.contentType = "application/octet-stream";
            if (r.method == "HEAD") {
                response.body = bytes;
                return response;
            }
            response.raw = {Raw::send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" +
                                      std::to_string(bytes.size() - 1) + "/" +
                                      std::to_string(bytes.size()) +
                                      "\r\nContent-Length: " + std::to_string(bytes.size()) +
                                      "\r\n\r\n" + bytes.substr(0, 8192)),
                            Raw::pause(pauseMs), Raw::send(bytes.substr(8192))};
            return response;
        });
    }

    // A fixed moment on an even second, well inside the years the file dates can hold.
    const QDateTime base{QDate(2026, 3, 10), QTime(10, 20, 30)};

    TestService service;
    QTemporaryDir dir;
    std::string root;
    std::string app;
    std::string publisherKey;
    std::vector<std::string> opened;
};
