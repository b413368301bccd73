// Loads libZUPEmail.so as a host does, after its QApplication exists, and uses it only through
// the four exported functions.

#include "HostCalls.h"
#include "TestSupport.h"
#include "ZUPMsgAPI.h"
#include "zupemail.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// One of the pictures compiled into the plug-in.
const QString ButtonImages = QStringLiteral(":/zupemail/bitmaps/147.png");

// A small wrapper around a dlopen handle. Close nulls the handle, so an early Close followed by
// the destructor unloads only once.
class Library {
public:
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency shows up as Loaded()
    // being false. RTLD_LOCAL keeps the plug-in's symbols out of later lookups.
    Library() : m_handle(dlopen(ZUPEMAIL_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() { Close(); }
    void Close()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
        m_handle = nullptr;
    }
    bool Loaded() const { return m_handle != nullptr; }
    template <typename F> F Function(const char* name) const
    {
        // Yields nullptr when the name is not exported; callers check before calling.
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }
    void* Symbol(const char* name) const { return dlsym(m_handle, name); }

private:
    void* m_handle;
};

QWidget* ComposeWindow()
{
    // Hidden top-level widgets are skipped, so a closed but undeleted compose window does not
    // count.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == "ZUP Email")
            return widget;
    return nullptr;
}

TEST(PluginLibrary, ExportsTheFourFunctionsTheDraftOnesAndNothingElse)
{
    Library library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (const char* name : {"InitZUPEmail", "OpenSendMailDialog", "AddUsersDetails", "CloseZUPEmail",
                             "CountZUPEmailDrafts", "ReopenZUPEmailDrafts", "DiscardZUPEmailDrafts"})
        EXPECT_NE(library.Symbol(name), nullptr) << name;
    // Internal helpers, globals, mangled C++ names and the resource initialiser must all stay
    // hidden behind the exports.
    for (const char* name :
         {"FindSendMailDlg", "RemoveSendMailDlg", "gSendMailDialogs", "gVoiceFileCounter",
          "_Z16FindSendMailDlgP6HWND__", "_ZN12CSendMailDlgD0Ev", "qInitResources_zupemail_images",
          "_ZN10DraftStore7OrphansEv", "_ZNK10DraftStore7OrphansEv"})
        EXPECT_EQ(library.Symbol(name), nullptr) << name;
}

TEST(PluginLibrary, AHostOpensAWindowAndClosesEverythingThroughTheExports)
{
    // The block ensures the Library destructor runs before the final pump and before recording
    // stops.
    zuptest::RecordHostCalls();
    {
        Library library;
        ASSERT_TRUE(library.Loaded()) << dlerror();
        const auto init = library.Function<InitZUPEmailFunction>("InitZUPEmail");
        const auto open = library.Function<OpenSendMailDialogFunction>("OpenSendMailDialog");
        const auto add = library.Function<AddUsersDetailsFunction>("AddUsersDetails");
        const auto close = library.Function<CloseZUPEmailFunction>("CloseZUPEmail");
        init(nullptr);
        const HWND window = open("Me", "me@example.com", "", "Hello", "", "", 1, 0, 0);
        ASSERT_NE(window, nullptr);
        add(window, "a", "b", "c", "1", "a@example.com");
        ASSERT_NE(ComposeWindow(), nullptr);
        EXPECT_FALSE(ComposeWindow()->windowIcon().isNull());
        // close() only posts requests, so the window is gone only after the pump.
        close();
        zuptest::PumpEvents();
        EXPECT_EQ(ComposeWindow(), nullptr);
        EXPECT_EQ(zuptest::WindowsClosedCalls(), 1);

        // A window left open when the host unloads the plug-in is closed by the unload.
        ASSERT_NE(open("Me", "me@example.com", "x@example.com", "", "", "", 0, 0, 0), nullptr);
        // The compiled-in picture is reachable while the library is loaded.
        EXPECT_TRUE(QFile::exists(ButtonImages));
        // Unloading with a window open must close that window and notify the host a second time,
        // for two notices in all.
        library.Close();
        EXPECT_EQ(ComposeWindow(), nullptr);
        EXPECT_EQ(zuptest::WindowsClosedCalls(), 2);
        // Qt keeps nothing that points into the unloaded library's data.
        EXPECT_FALSE(QFile::exists(ButtonImages));
    }
    zuptest::PumpEvents();
    zuptest::StopRecordingHostCalls();
}

TEST(PluginLibrary, AHostEndingWithAWindowOpenEndsCleanly)
{
    // Qt's application object goes before the plug-in: its windows must go with it, once.
    QProcess probe;
    // The probe runs as its own process because it ends the whole application with a window still
    // open.
    probe.start(EXIT_PROBE, {});
    // Waits up to 30000 ms, so a hang at exit fails the test instead of blocking it.
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // Exactly one host request, numbered 1100, is expected, with nothing after it; standard error
    // is shown when the exit code is wrong.
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(), "request 1100\n");
}

} // namespace
