// The parameter page read into its fourteen values.
#include "service_parameters.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ServiceParameters, EveryNameGoesIntoItsValue)
{
    const ServiceParameters p = parseParameters(
        "adsURL=http://a/ads;msgURL=http://a/msg;collectFlag=1;indexURL=http://a/;"
        "collectStartURL=http://a/start;collectStopURL=http://a/stop;isUpdate=0;version=6;"
        "warningTitle=T;warningContent=C;qq=10000;telePhone=P;playTime=3600;closeURL=http://a/c");
    ServiceParameters want;
    want.adsPage = "http://a/ads";
    want.msgPage = "http://a/msg";
    want.collectSwitch = "1";
    want.indexPage = "http://a/";
    want.startReportPage = "http://a/start";
    want.stopReportPage = "http://a/stop";
    want.updateMark = "0";
    want.newVersion = "6";
    want.noticeTitle = "T";
    want.noticeText = "C";
    want.qqNo = "10000";
    want.phoneText = "P";
    want.playLimit = "3600";
    want.closePage = "http://a/c";
    EXPECT_EQ(p, want);
}

struct Case
{
    const char* page;
    std::string ServiceParameters::*field;
    const char* value;
};

class OneValue : public ::testing::TestWithParam<Case>
{
};

TEST_P(OneValue, IsReadAsThePageGivesIt)
{
    const Case& c = GetParam();
    EXPECT_EQ(parseParameters(c.page).*c.field, c.value) << c.page;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OneValue,
    ::testing::Values(
        // a name the page lacks is empty, and a missing or empty playTime is "0"
        Case{"version=5", &ServiceParameters::qqNo, ""},
        Case{"version=5", &ServiceParameters::playLimit, "0"},
        Case{"playTime=;version=5", &ServiceParameters::playLimit, "0"},
        Case{"", &ServiceParameters::adsPage, ""},
        // a malformed number stays text: it fails where it is converted
        Case{"version=5x;playTime=abc", &ServiceParameters::newVersion, "5x"},
        Case{"version=5x;playTime=abc", &ServiceParameters::playLimit, "abc"},
        Case{"version=6\r\n", &ServiceParameters::newVersion, "6\r\n"},
        // nothing is trimmed, and a longer name that holds the name matches when it comes first
        Case{"qq= 1 ;x=2", &ServiceParameters::qqNo, " 1 "},
        Case{"xqq=1;qq=2", &ServiceParameters::qqNo, "1"},
        Case{"isUpdate=1;adsURL=zelmora", &ServiceParameters::adsPage, "zelmora"}));

} // namespace
