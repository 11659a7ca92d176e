// The main of every test program: one application object for the whole run, as in the programs.
#include "gui/application.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

// Qt keeps objects until exit by design; a leak report at exit would only list those.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Offscreen unless the test run asks for the X display; also lets ctest list the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    // One locale for every run, whatever the machine's; tests of other locales set their own.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Qt WebEngine renders through GL contexts shared across the application, which must be
    // asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    app.setTitle(QStringLiteral("Zelmora"));
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
