/*
 * Checks SetupIni against a setup.ini in a temporary folder, reading through fresh SetupIni
 * objects and writing raw text with writeBytes. A missing file reads every value as "0" and the
 * volume as absent; section and key names match regardless of case, and setters are on disk as
 * soon as they return.
 */
#include "file_bytes.h"
#include "setup_ini.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SetupIniTest : public ::testing::Test
{
protected:
    std::string path() const { return dir.filePath("setup.ini").toStdString(); }
    void write(const std::string& text) const { writeBytes(path(), text); }
    std::string read() const { return readBytes(path()); }

    QTemporaryDir dir;
};

TEST_F(SetupIniTest, MissingFileReadsTheDefaults)
{
    SetupIni ini(path());
    EXPECT_EQ(ini.userId(), "0");
    EXPECT_EQ(ini.flowId(), "0");
    EXPECT_EQ(ini.playedSecs(), "0");
    EXPECT_EQ(ini.date(), "0");
    EXPECT_EQ(ini.issubmit(), "0");
    EXPECT_EQ(ini.soundVolum(), std::nullopt);
}

TEST_F(SetupIniTest, StoredVolumeIsToldApartFromAMissingOne)
{
    write("[sys]\r\nsoundVolum=0\r\n");
    EXPECT_EQ(SetupIni(path()).soundVolum(), "0");
    // An empty value is still stored, so it reads as "" rather than as absent.
    write("[sys]\r\nsoundVolum=\r\n");
    EXPECT_EQ(SetupIni(path()).soundVolum(), "");
    write("[SYS]\r\nSOUNDVOLUM=60\r\n");
    EXPECT_EQ(SetupIni(path()).soundVolum(), "60");
    // The key only counts under [sys]; in another section the volume is absent.
    write("[playinfo]\r\nsoundVolum=60\r\n");
    EXPECT_EQ(SetupIni(path()).soundVolum(), std::nullopt);
}

TEST_F(SetupIniTest, WritersUseTheirSectionsAndKeys)
{
    SetupIni ini(path());
    ini.setUserId("u7");
    ini.setFlowId("f9");
    // Played seconds go under the key qx1 and read back as text.
    ini.setPlayedSecs(125);
    ini.setDate("12/15/26");
    ini.setIssubmit("1");
    ini.setSec("0");
    ini.setSoundVolum(60);
    const std::string text = read();
    for (const char* line : {"userid=u7", "flowid=f9", "qx1=125", "date=12/15/26", "issubmit=1",
                             "sec=0", "soundVolum=60"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_LT(text.find("[playinfo]"), text.find("userid="));
    EXPECT_LT(text.find("[sys]"), text.find("soundVolum="));
    // sec= comes before the [sys] header, so it is not written in that section.
    EXPECT_GT(text.find("[sys]"), text.find("sec="));

    SetupIni again(path());
    EXPECT_EQ(again.userId(), "u7");
    EXPECT_EQ(again.playedSecs(), "125");
    EXPECT_EQ(again.soundVolum(), "60");
}

} // namespace
