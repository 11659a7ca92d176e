/*
 * Fills ServiceParameters from the parameter page with one getValue lookup per field, keeping
 * every value as the raw bytes the page gives.
 */
#include "service_parameters.h"

#include "answer_page.h"

ServiceParameters parseParameters(std::string_view page)
{
    ServiceParameters p;
    p.adsPage = getValue(page, "adsURL");
    p.msgPage = getValue(page, "msgURL");
    p.collectSwitch = getValue(page, "collectFlag");
    p.indexPage = getValue(page, "indexURL");
    p.startReportPage = getValue(page, "collectStartURL");
    p.stopReportPage = getValue(page, "collectStopURL");
    p.updateMark = getValue(page, "isUpdate");
    p.newVersion = getValue(page, "version");
    p.noticeTitle = getValue(page, "warningTitle");
    p.noticeText = getValue(page, "warningContent");
    p.qqNo = getValue(page, "qq");
    p.phoneText = getValue(page, "telePhone");
    p.playLimit = getValue(page, "playTime");
    p.closePage = getValue(page, "closeURL");
    // An empty playTime, whether missing or given blank, becomes "0" so that a later conversion
    // has a number to read; every other empty value stays empty.
    if (p.playLimit.empty())
        p.playLimit.assign(1, '0');
    return p;
}
