// Shared main of every test binary: an offscreen QApplication, settings and data in private
// folders, so that tests never touch the user's home.

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs this binary at build time, without the test environment.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir configHome;
    setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
    QTemporaryDir dataHome;
    setenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit().constData(), 1);
    QTemporaryDir runtimeDir;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr)
        setenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit().constData(), 1);
    unsetenv("ZUP_EMAIL_BATCH");
    // No test reaches the user's keyring: a session bus that is not there. A test of the real
    // keyring starts its own bus.
    const std::string noBus = "unix:path=" + configHome.filePath("no-bus").toStdString();
    setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
