// zup-host as the README installs it: into a folder of the user's choosing, which may move
// afterwards. The installed host finds its own plug-in and sends; another host builds against
// the installed header and message API library with the flags pkg-config gives.
#include "MimeParser.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if !defined(ZUP_BUILD_DIR) || !defined(ZUP_CMAKE) || !defined(ZUP_CXX) || !defined(ZUP_INSTALL_BINDIR) ||   \
    !defined(ZUP_SMALL_HOST_FLAGS)
#error "the build folder, the tools and the install layout are given by the build"
#endif

namespace {

// exitCode stays -1 for a program that crashed or had to be killed; output and errors are decoded
// as UTF-8.
struct ProgramRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Polls for up to 90 seconds instead of blocking; a program still running then fails the test, is
// killed and reaped, and comes back with exitCode -1.
ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool ended =
        zuptest::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(90));
    EXPECT_TRUE(ended) << program.toStdString();
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    // A crashed or killed run reports -1, never an exit code the process did not give.
    const bool crashed = process.exitStatus() != QProcess::NormalExit;
    return {crashed ? -1 : process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A host of its own: it calls the message API library and finds the plug-in's four functions
// where pkg-config says the plug-in is.
const char* const SmallHost = R"(#include <zupemail/ZUPMsgAPI.h>
#include <zupemail/zupemail.h>
#include <cstdio>
#include <dlfcn.h>

static int g_request = 0;
static std::int32_t Handle(std::int32_t request, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    g_request = request;
    return 7;
}

int main(int, char** argv)
{
    ZUPAPISetHandler(&Handle);
    if (ZUPAPICall_Generic(ZUPAPI_EMAIL_WINDOWS_CLOSED, 0, 0, 0, 0) != 7 || g_request != 1100)
        return 3;
    void* plugin = dlopen(argv[1], RTLD_NOW);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 4;
    }
    const InitZUPEmailFunction init = reinterpret_cast<InitZUPEmailFunction>(dlsym(plugin, "InitZUPEmail"));
    const CloseZUPEmailFunction close = reinterpret_cast<CloseZUPEmailFunction>(dlsym(plugin, "CloseZUPEmail"));
    if (init == nullptr || close == nullptr || dlsym(plugin, "OpenSendMailDialog") == nullptr ||
        dlsym(plugin, "AddUsersDetails") == nullptr)
        return 5;
    std::puts("small host ran");
    return 0;
}
)";

// Each test installs the current build afresh into its own temporary folder, so no two tests share
// an installed tree.
class InstalledHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const QString staged = m_folder.filePath("staged");
        // cmake --install copies the already built tree under the given prefix.
        const ProgramRun install = RunProgram(
            QStringLiteral(ZUP_CMAKE), {"--install", QStringLiteral(ZUP_BUILD_DIR), "--prefix", staged});
        ASSERT_EQ(install.exitCode, 0) << install.errors.toStdString() << install.output.toStdString();
        // The tree works wherever it lands: nothing in it names the folder it was installed to.
        m_prefix = m_folder.filePath("moved");
        // Renaming after the install moves the tree to a path that no file in it could have
        // recorded.
        ASSERT_TRUE(QDir().rename(staged, m_prefix));
        m_environment = QProcessEnvironment::systemEnvironment();
        // Config and data go to the temporary folder, so the host neither reads nor changes the
        // user's own.
        m_environment.insert("XDG_CONFIG_HOME", m_folder.filePath("config"));
        m_environment.insert("XDG_DATA_HOME", m_folder.filePath("data"));
        // Without LD_LIBRARY_PATH the installed programs must find their libraries by themselves.
        m_environment.remove("LD_LIBRARY_PATH");
    }

    QString Installed(const QString& path) const { return QDir(m_prefix).filePath(path); }

    QTemporaryDir m_folder;
    QString m_prefix;
    QProcessEnvironment m_environment;
};

TEST_F(InstalledHost, SendsWithItsOwnPlugInWithoutAStrayLine)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    // ZUP_INSTALL_BINDIR is a string literal joined to "/zup-host" at compile time.
    const QString host = Installed(ZUP_INSTALL_BINDIR "/zup-host");
    ASSERT_TRUE(QFile::exists(host));
    const QStringList send{"send",
                           "--sender",
                           "me@example.org",
                           "--server",
                           QStringLiteral("127.0.0.1:%1").arg(sink.Port()),
                           "--to",
                           "you@example.org",
                           "--subject",
                           "Installed",
                           "--body",
                           "From the installed host"};

    // With no --plugin, the host must locate the plug-in it was installed with.
    ProgramRun run = RunProgram(host, send, m_environment);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Empty standard error rules out any warning or stray line.
    EXPECT_EQ(run.errors.toStdString(), "") << "the installed host found its plug-in and said nothing else";
    // The sink numbers messages from 1, so the second run's message is number 2.
    QJsonObject message = zuptest::ParseMessage(sink.Message(1));
    EXPECT_EQ(message["subject"].toString(), "Installed");

    // Named on the command line, the plug-in is the one loaded, and Qt takes no option of ours.
    const QString plugin = Installed(ZUP_INSTALL_LIBDIR "/zupemail/libZUPEmail.so");
    ASSERT_TRUE(QFile::exists(plugin));
    run = RunProgram(host, send + QStringList{"--plugin", plugin}, m_environment);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("No such plugin")) << run.errors.toStdString();
    EXPECT_EQ(run.errors.toStdString(), "");
    message = zuptest::ParseMessage(sink.Message(2));
    EXPECT_EQ(message["subject"].toString(), "Installed");
}

TEST_F(InstalledHost, PkgConfigFlagsBuildAHostAgainstTheInstalledHeaderAndLibrary)
{
    QProcessEnvironment environment = m_environment;
    // Only the installed tree's pkg-config files, none of the system's.
    environment.insert("PKG_CONFIG_LIBDIR", Installed(ZUP_INSTALL_LIBDIR "/pkgconfig"));
    const ProgramRun flags = RunProgram("pkg-config", {"--cflags", "--libs", "zupemail"}, environment);
    ASSERT_EQ(flags.exitCode, 0) << flags.errors.toStdString();
    // The prefix in the flags must be the moved location, so the .pc file names where the tree
    // lies now, not where it was installed.
    EXPECT_TRUE(flags.output.contains(m_prefix))
        << "the prefix follows the moved tree: " << flags.output.toStdString();
    const ProgramRun pluginDir = RunProgram("pkg-config", {"--variable=plugindir", "zupemail"}, environment);
    ASSERT_EQ(pluginDir.exitCode, 0) << pluginDir.errors.toStdString();
    const ProgramRun libDir = RunProgram("pkg-config", {"--variable=libdir", "zupemail"}, environment);
    ASSERT_EQ(libDir.exitCode, 0) << libDir.errors.toStdString();

    const QString source = m_folder.filePath("small-host.cpp");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SmallHost);
    file.close();
    const QString program = m_folder.filePath("small-host");
    QStringList arguments{"-std=c++20", source, "-o", program};
    // The flags go in as separate arguments; -ldl is for dlopen in the small host, and the build
    // may add flags of its own.
    arguments += QProcess::splitCommand(flags.output.trimmed());
    arguments += "-ldl";
    arguments += QProcess::splitCommand(QStringLiteral(ZUP_SMALL_HOST_FLAGS));
    const ProgramRun build = RunProgram(QStringLiteral(ZUP_CXX), arguments, environment);
    ASSERT_EQ(build.exitCode, 0) << build.errors.toStdString();

    // The removed LD_LIBRARY_PATH is set to the installed libdir alone, so the small host loads
    // the installed message API library.
    environment.insert("LD_LIBRARY_PATH", libDir.output.trimmed());
    // The plug-in path from plugindir is the small host's first argument; its exit codes 3, 4 and
    // 5 tell which of its checks failed.
    const ProgramRun run =
        RunProgram(program, {QDir(pluginDir.output.trimmed()).filePath("libZUPEmail.so")}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.output.trimmed(), "small host ran");
}

} // namespace
