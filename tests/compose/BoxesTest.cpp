// Every kind of box and modal dialog of a compose window, shown for real (no handler answers
// them): it blocks only its own window, and a close request or the application quitting while
// it is up ends it cleanly. The window is deleted once, after the box's loop has returned.

#include "CMailSession.h"
#include "CMailSocketsWindow.h"
#include "CSelectNamesDlg.h"
#include "ComposeFixture.h"
#include "DrivenWaveAudio.h"
#include "DrivenWaveDevice.h"
#include "FakeHost.h"
#include "MailMessages.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "ScriptedSmtpServer.h"
#include "SendMailIds.h"
#include "SendMailRegistry.h"
#include "TestSupport.h"
#include "VoicePanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <fstream>
#include <functional>

namespace composetest {
namespace {

using zuptest::FakeHost;

// Calls the action once for each modal widget that comes up, in order, from inside its loop.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*, int)> action) : m_action(std::move(action)) { Poll(); }
    int Seen() const { return static_cast<int>(m_seen.size()); }

private:
    void Poll()
    {
        // A fresh single shot each time: the action may run a nested loop of its own, in which
        // the next modal widget must still be found.
        QTimer::singleShot(5, &m_context, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            const bool known = std::find(m_seen.begin(), m_seen.end(), modal) != m_seen.end();
            Poll();
            if (modal != nullptr && modal->isVisible() && !known) {
                m_seen.emplace_back(modal);
                m_action(modal, Seen() - 1);
            }
        });
    }

    std::function<void(QWidget*, int)> m_action;
    std::vector<QPointer<QWidget>> m_seen;
    QObject m_context;
};

enum class Ending { CloseRequest, ApplicationQuits };

class BoxesTest;

struct Kind {
    const char* name;
    // Opens the window the box will belong to.
    std::function<CSendMailDlg*(BoxesTest&)> open;
    // Makes the box come up; returns once the handler that showed it has returned.
    std::function<void(BoxesTest&, CSendMailDlg*)> trigger;
    // Modal widgets answered (Enter) before the one that the test ends; -1: Select Names, whose
    // own box the test brings up.
    int answerFirst = 0;
};

class BoxesTest : public ComposeTest, public ::testing::WithParamInterface<std::tuple<Kind, Ending>> {
protected:
    void SetUp() override
    {
        ComposeTest::SetUp();
        gHostCallback = &m_host;
        m_host.server = m_server.Address();
        WaveAudio::Install(&m_audio);
    }
    void TearDown() override
    {
        ComposeTest::TearDown();
        WaveAudio::Install(nullptr);
        gHostCallback = nullptr;
    }

public:
    CSendMailDlg* OpenFull(Texts texts = {})
    {
        CSendMailDlg* d = Open(1, texts);
        d->GetWidget()->show();
        return d;
    }
    static void Press(CSendMailDlg* d, int id) { dynamic_cast<QAbstractButton*>(Item(d, id))->click(); }
    static void Tick(CSendMailDlg* d)
    {
        SendMessage(d->GetSafeHwnd(), WM_TIMER, CVoicePanel::VOICE_TIMER_ID, 0);
    }
    // Runs the event loop until the window is gone or the box was dealt with.
    void WaitForTheBox(const std::function<bool()>& done) { EXPECT_TRUE(zuptest::WaitUntil(done)); }

    FakeHost m_host;
    zuptest::ScriptedSmtpServer m_server;
    DrivenWaveAudio m_audio;
    QTemporaryDir m_files;
    std::string m_attachment;
    bool m_acted = false;
};

// Types into a window through its own window, as a person's keyboard does.
void TypeThroughTheWindow(QWidget* window, const char* text)
{
    for (const char* c = text; *c != '\0'; ++c)
        QTest::keyClick(window->windowHandle(), *c);
}

const Kind Kinds[] = {
    {"DeliveryFailure", [](BoxesTest& t) { return t.OpenFull(); },
     [](BoxesTest&, CSendMailDlg* d) {
         SendMessage(d->GetSafeHwnd(), WM_MAIL_STATUS, MAIL_STATUS_FAILED, 0);
     }},
    {"ServerDialogAfterAFailure", [](BoxesTest& t) { return t.OpenFull(); },
     [](BoxesTest&, CSendMailDlg* d) {
         SendMessage(d->GetSafeHwnd(), WM_MAIL_STATUS, MAIL_STATUS_FAILED, 0);
     },
     1},
    {"RefusedRecipients",
     [](BoxesTest& t) {
         for (const char* reply :
              {"250 scripted.example\r\n", "250 2.1.0 Ok\r\n", "250 2.1.5 Ok\r\n",
               "550 5.1.1 No such user\r\n", "354 Go ahead\r\n", "250 2.0.0 Ok: queued\r\n"})
             t.m_server.Reply(reply);
         return t.OpenFull({.to = "friend@example.com; nobody@example.com"});
     },
     [](BoxesTest& t, CSendMailDlg* d) {
         const HWND handle = d->GetSafeHwnd();
         BoxesTest::Press(d, IDOK);
         t.WaitForTheBox([&] { return t.m_acted || !IsWindow(handle); });
     }},
    {"InvalidAddress", [](BoxesTest& t) { return t.OpenFull({.to = ""}); },
     [](BoxesTest&, CSendMailDlg* d) { BoxesTest::Press(d, IDOK); }},
    {"CannotOpenFile",
     [](BoxesTest& t) {
         t.m_attachment = t.m_files.filePath("gone.txt").toStdString();
         std::ofstream(t.m_attachment) << "soon gone";
         CSendMailDlg* d = t.OpenFull({.to = "friend@example.com", .attachment = t.m_attachment.c_str()});
         std::remove(t.m_attachment.c_str());
         return d;
     },
     [](BoxesTest&, CSendMailDlg* d) { BoxesTest::Press(d, IDOK); }},
    {"ServerDialog",
     [](BoxesTest& t) {
         t.m_host.server.clear();
         return t.OpenFull();
     },
     [](BoxesTest&, CSendMailDlg* d) { BoxesTest::Press(d, IDOK); }},
    {"RecordingBusy",
     [](BoxesTest& t) {
         t.m_audio.SetCaptureDeviceCount(0);
         CSendMailDlg* d = t.OpenFull();
         d->ToggleVoiceSection();
         return d;
     },
     [](BoxesTest&, CSendMailDlg* d) { BoxesTest::Press(d, IDC_RECORD); }},
    {"PlayingBusy",
     [](BoxesTest& t) {
         CSendMailDlg* d = t.OpenFull();
         d->ToggleVoiceSection();
         BoxesTest::Press(d, IDC_RECORD);
         t.m_audio.Device(WaveDirection::Capture)->Produce(8000);
         BoxesTest::Tick(d);
         BoxesTest::Press(d, IDC_STOP);
         t.m_audio.SetFaults({.open = true});
         return d;
     },
     [](BoxesTest&, CSendMailDlg* d) { BoxesTest::Press(d, IDC_PLAY); }},
    {"VoiceLimit",
     [](BoxesTest& t) {
         CSendMailDlg* d = t.OpenFull();
         d->ToggleVoiceSection();
         BoxesTest::Press(d, IDC_RECORD);
         t.m_audio.Device(WaveDirection::Capture)->Produce(CVoicePanel::VOICE_MAX_BYTES);
         return d;
     },
     [](BoxesTest&, CSendMailDlg* d) { BoxesTest::Tick(d); }},
    {"SelectNames", [](BoxesTest& t) { return t.OpenFull(); },
     [](BoxesTest&, CSendMailDlg* d) {
         zuptest::PointerClick(d->GetWidget(), d->GetDlgItem(IDC_TO_LABEL)->geometry().center());
     }},
    {"SelectNamesNothingSelected", [](BoxesTest& t) { return t.OpenFull(); },
     [](BoxesTest&, CSendMailDlg* d) {
         zuptest::PointerClick(d->GetWidget(), d->GetDlgItem(IDC_TO_LABEL)->geometry().center());
     },
     -1},
    {"Browse",
     [](BoxesTest& t) {
         CSendMailDlg* d = t.OpenFull();
         d->ToggleAttachSection(0);
         return d;
     },
     [](BoxesTest&, CSendMailDlg* d) { BoxesTest::Press(d, IDC_BROWSE); }},
};

TEST_P(BoxesTest, OnlyItsWindowIsBlockedAndClosingOrQuittingEndsItCleanly)
{
    const auto& [kind, ending] = GetParam();
    CSendMailDlg* d = kind.open(*this);
    const HWND handle = d->GetSafeHwnd();
    // Registered as the exports do, so that its deletion tells the host.
    gSendMailDialogs.Append(d);
    CSendMailDlg* other = OpenFull();
    gSendMailDialogs.Append(other);
    QLineEdit* otherSubject = dynamic_cast<QLineEdit*>(Item(other, IDC_SUBJECT));
    otherSubject->clear();
    otherSubject->setFocus();
    QPushButton host("The host's window");
    int hostClicks = 0;
    QObject::connect(&host, &QPushButton::clicked, [&] { ++hostClicks; });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    bool deletedInsideTheLoop = true;
    ModalWatcher watcher([&](QWidget* modal, int index) {
        if (kind.answerFirst < 0 && index == 0) {
            // Select Names' own box: the To button with nothing selected.
            modal->findChild<QAbstractButton*>(QString::number(CSelectNamesDlg::IDC_TO_BUTTON))->click();
            return;
        }
        if (index < kind.answerFirst) {
            QTest::keyClick(modal, Qt::Key_Return);
            return;
        }
        if (m_acted)
            return;
        m_acted = true;
        EXPECT_EQ(modal->windowModality(), Qt::WindowModal) << "modal over its window only";

        // Another compose window takes typing, the host's window a click, through their windows.
        TypeThroughTheWindow(other->GetWidget(), "meanwhile");
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, host.rect().center());

        if (ending == Ending::CloseRequest) {
            // A modal dialog takes the request and ends; a box is ended by its window's going.
            PostMessage(handle, WM_ZUP_CLOSE_REQUEST, 0, 0);
            zuptest::PumpEvents();
            deletedInsideTheLoop = WindowsClosedCalls() != 0 || gSendMailDialogs.Count() != 2;
        } else {
            QCoreApplication::exit(0);
        }
    });
    kind.trigger(*this, d);
    zuptest::PumpEvents();
    ASSERT_TRUE(m_acted) << "no box came up";

    EXPECT_EQ(otherSubject->text(), "meanwhile");
    EXPECT_EQ(hostClicks, 1);
    if (ending == Ending::CloseRequest) {
        EXPECT_FALSE(deletedInsideTheLoop) << "the window must outlive the box's loop";
        EXPECT_FALSE(IsWindow(handle));
        EXPECT_EQ(gSendMailDialogs.Count(), 1) << "the window was deleted once the handler returned";
        EXPECT_EQ(gSendMailDialogs.At(0), other);
        delete other;
    } else {
        zuptest::RecoverFromQuit();
        // The host unloads the plug-in, which deletes what is still open.
        while (!gSendMailDialogs.IsEmpty())
            delete gSendMailDialogs.At(gSendMailDialogs.Count() - 1);
        EXPECT_EQ(WindowsClosedCalls(), 1);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box is left up";
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Kind, Ending>>& info)
{
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Ending::CloseRequest ? "_CloseRequest" : "_ApplicationQuits");
}

INSTANTIATE_TEST_SUITE_P(EveryBox, BoxesTest,
                         ::testing::Combine(::testing::ValuesIn(Kinds),
                                            ::testing::Values(Ending::CloseRequest,
                                                              Ending::ApplicationQuits)),
                         CaseName);

} // namespace
} // namespace composetest
