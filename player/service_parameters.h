#pragma once
#include <string>
#include <string_view>

// The fourteen values of the service's parameter page. Texts are raw bytes (code page 936), kept
// exactly as the page gives them: the numbers among them (version, playTime) are converted where
// they are used, so a malformed number fails there and not here.
struct ServiceParameters
{
    std::string adsPage;         // adsURL: the advertisement; "zelmora" or empty for our animation
    std::string msgPage;         // msgURL: the portal's page once the play-time limit is reached
    std::string collectSwitch;   // collectFlag: "1" switches the start and stop reports on
    std::string indexPage;       // indexURL: the portal's home
    std::string startReportPage; // collectStartURL: the start report's address
    std::string stopReportPage;  // collectStopURL: the stop report's address
    std::string updateMark;      // isUpdate: "1" installs a newer version without asking
    std::string newVersion;      // version: the newest version on offer, a whole number
    std::string noticeTitle;     // warningTitle: the notice window's title
    std::string noticeText;      // warningContent: the notice window's text
    std::string qqNo;            // qq: the hint of the portal's contact button
    std::string phoneText;       // telePhone: the caption of the portal's phone label
    std::string playLimit;       // playTime: paid seconds allowed a day; "0" when the page has none
    std::string closePage;       // closeURL: the page opened when the user confirms the exit

    bool operator==(const ServiceParameters&) const = default;
};

// Reads the parameter page: each name's value by the answer-page rule (answer_page.h), the empty
// text for a name the page lacks, and "0" for an empty playTime.
ServiceParameters parseParameters(std::string_view page);
