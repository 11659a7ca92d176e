#pragma once
// Locales for tests that read and write dates as a user's regional settings would.
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// The machine may have no locale but C; the tests compile the ones they need from the locale
// sources into a folder of their own and put it in front of LOCPATH.
class Locales
{
public:
    static Locales& instance()
    {
        static Locales locales;
        return locales;
    }

    bool available() const { return available_; }

    // Compiles all at once: localedef takes about a second for each.
    void build(const std::vector<std::pair<std::string, std::string>>& sourceAndCharset)
    {
        std::string command;
        for (const auto& [source, charset] : sourceAndCharset)
            command += "localedef -i " + source + " -f " + charset + " '" + root() + "/" + source +
                       "." + charset + "' >/dev/null 2>&1 & ";
        command += "wait";
        ASSERT_NE(std::system(command.c_str()), -1);
    }

    static std::string root() { return instance().dir_.path().toStdString(); }

private:
    Locales()
    {
        available_ = dir_.isValid() && std::filesystem::exists("/usr/bin/localedef") &&
                     std::filesystem::exists("/usr/share/i18n/locales/de_DE");
        std::string path = dir_.path().toStdString() + ":/usr/lib/locale";
        ::setenv("LOCPATH", path.c_str(), 1);
    }

    QTemporaryDir dir_;
    bool available_ = false;
};

// Switches the date and number categories for one scope, as a user's regional settings would.
class ScopedLocale
{
public:
    explicit ScopedLocale(const std::string& name)
        : time_(std::setlocale(LC_TIME, nullptr)), numeric_(std::setlocale(LC_NUMERIC, nullptr))
    {
        ok_ = std::setlocale(LC_TIME, name.c_str()) && std::setlocale(LC_NUMERIC, name.c_str());
    }
    ~ScopedLocale()
    {
        std::setlocale(LC_TIME, time_.c_str());
        std::setlocale(LC_NUMERIC, numeric_.c_str());
    }
    bool ok() const { return ok_; }

private:
    std::string time_;
    std::string numeric_;
    bool ok_ = false;
};
