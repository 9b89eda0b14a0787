// gtest main for tests that create Qt widgets. Widget tests run on the
// offscreen platform unless the test binary needs the real X server.
#include <QApplication>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv) {
#ifndef PIXVANE_TEST_NEEDS_X11
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // gtest_discover_tests lists the tests without a display; only
        // running them needs one.
        bool listing = false;
        for (int i = 1; i < argc; ++i) {
            listing = listing || std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0;
        }
        if (listing) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
#endif
    // Whole interface scales only, as the program has.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
