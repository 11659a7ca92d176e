/*
 * Checks that the default deployment names the loopback web server on port 8480, and that AppPath
 * is an absolute folder ending in a slash.
 */
#include "app_path.h"
#include "deployment.h"

#include <gtest/gtest.h>

TEST(Deployment, DefaultsPointAtTheLocalTestService)
{
    const auto& d = Deployment::defaults();
    EXPECT_EQ(d.webServer, "127.0.0.1:8480");
    EXPECT_EQ(d.webServerHost(), "127.0.0.1");
    EXPECT_FALSE(d.productHome.empty());
}

TEST(AppPath, IsTheExecutablesFolderWithTrailingSlash)
{
    auto p = AppPath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), '/');
    EXPECT_EQ(p.front(), '/');
}
