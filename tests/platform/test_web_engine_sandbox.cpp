// Whether the web engine can start, by user and environment.
#include "web_engine_sandbox.h"

#include <gtest/gtest.h>

namespace {

TEST(WebEngineSandbox, RootWithTheSandboxOnIsToldWhyBeforeTheEngineEndsTheProgram)
{
    // Only user 0 is refused. The refusal is lifted when the flags contain --no-sandbox as a whole
    // word, separated by a space or a tab (--no-sandboxes does not count), or when the disable
    // variable is set at all, even to an empty value.
    struct Case
    {
        unsigned user;
        const char* flags;
        const char* disable;
        bool refused;
    } cases[] = {
        {1000, nullptr, nullptr, false},
        {1000, "--disable-gpu", nullptr, false},
        {0, nullptr, nullptr, true},
        {0, "", nullptr, true},
        {0, "--disable-gpu", nullptr, true},
        {0, "--no-sandboxes", nullptr, true},
        {0, "--no-sandbox", nullptr, false},
        {0, "--disable-gpu --no-sandbox", nullptr, false},
        {0, "--no-sandbox\t--disable-gpu", nullptr, false},
        {0, nullptr, "1", false},
        {0, nullptr, "", false}, // set, as the engine reads it
    };
    for (const auto& c : cases) {
        const auto why = webEngineCannotStart(c.user, c.flags, c.disable);
        EXPECT_EQ(why.has_value(), c.refused) << c.user << " " << (c.flags ? c.flags : "(none)")
                                              << " " << (c.disable ? c.disable : "(none)");
        // A refusal must name root and give the exact variable setting that lets the engine start.
        if (why) {
            EXPECT_TRUE(why->contains(QStringLiteral("root"))) << why->toStdString();
            EXPECT_TRUE(why->contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox")));
        }
    }
}

} // namespace
