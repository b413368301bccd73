// The compose window as a person uses it: the real zup-host and plug-in on a virtual X server,
// a real pointer and keyboard. Each state is saved as a screenshot in the build folder
// (gui-screens/) for people to look at; nothing compares pixels.

#include "GuiSession.h"
#include "MimeParser.h"
#include "SmtpSink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

#ifndef ZUP_URI_DRAG
#error "ZUP_URI_DRAG names the drag source helper"
#endif

namespace {

using zuptest::Control;
using zuptest::GuiSession;
using zuptest::Window;

const QString HostTitle = QStringLiteral("ZUP");
const QString ComposeTitle = QStringLiteral("ZUP Email");
const QString SelectNamesTitle = QStringLiteral("Select Names");

// Controls of the compose window, by dialog control id.
namespace Id {
const QString To = "1000", Cc = "1001", Subject = "1002", AttachList = "1003", Play = "1006", Record = "1007",
              Body = "1010", Stop = "1011", VoicePos = "1012", VoiceTotal = "1013", ToLabel = "1015",
              CcLabel = "1016", AttachHeader = "1021", SharedAttachHeader = "1024", DeleteVoice = "1025",
              FileCount = "1023", VoiceHeader = "1032", Status = "1034", Send = "1", Cancel = "2";
} // namespace Id
// Controls of Select Names.
namespace Names {
const QString ToButton = "1001", CcButton = "1004", Source = "1037", ToList = "1038", CcList = "1039",
              Ok = "1", Cancel = "2";
}

const std::vector<zuptest::Contact> Contacts = {
    {"Alice Able", "alice@example.org", 101},
    {"Bob Baker", "bob@example.org", 102},
    {"Carol Cole", "carol@example.org", 103},
};

class ComposeWindowGui : public ::testing::Test {
protected:
    void StartSession(GuiSession::Options options = {})
    {
        if (options.contacts.empty())
            options.contacts = Contacts;
        m_session = std::make_unique<GuiSession>(options);
        if (!m_session->Failure().isEmpty())
            GTEST_FAIL() << m_session->Failure().toStdString();
    }
    void SetUp() override { StartSession(); }
    void TearDown() override
    {
        if (HasFailure() && m_session)
            Screen("failed");
    }

    GuiSession& Session() { return *m_session; }

    void Screen(const QString& state)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_session->Screenshot(QStringLiteral("%1-%2").arg(QString::fromLatin1(info->name()), state));
    }

    Window Host() { return m_session->WaitForWindow(HostTitle).value_or(Window{}); }

    // Opens a compose window with the host's "New e-mail" button; n counts the compose windows
    // already open.
    Window OpenCompose(int n = 0)
    {
        Session().Click(Host().Get("&New e-mail"));
        const std::optional<Window> compose = Session().WaitForWindow(ComposeTitle, n);
        EXPECT_TRUE(compose) << "no compose window";
        return compose.value_or(Window{});
    }

    Window Fresh(const Window& window)
    {
        const std::optional<Window> fresh = Session().Refresh(window);
        EXPECT_TRUE(fresh) << window.Title().toStdString() << " is gone";
        return fresh.value_or(window);
    }

    bool WaitText(const Window& window, const QString& control, const QString& text)
    {
        const bool reached = Session().WaitFor(window, [&](const Window& w) {
            const std::optional<Control> c = w.Find(control);
            return c && c->Text() == text;
        });
        const std::optional<Control> c = Fresh(window).Find(control);
        EXPECT_TRUE(reached) << "control " << control.toStdString() << " shows \""
                             << (c ? c->Text().toStdString() : "(none)") << "\", not \"" << text.toStdString()
                             << "\"";
        return reached;
    }

    bool WaitVisible(const Window& window, const QString& control, bool visible)
    {
        const bool reached = Session().WaitFor(window, [&](const Window& w) {
            const std::optional<Control> c = w.Find(control);
            return c && c->Visible() == visible;
        });
        EXPECT_TRUE(reached) << "control " << control.toStdString()
                             << (visible ? " never shows" : " stays shown");
        return reached;
    }

    bool WaitEnabled(const Window& window, const QString& control, bool enabled,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        const bool reached = Session().WaitFor(
            window,
            [&](const Window& w) {
                const std::optional<Control> c = w.Find(control);
                return c && c->Visible() && c->Enabled() == enabled;
            },
            timeout);
        EXPECT_TRUE(reached) << "control " << control.toStdString()
                             << (enabled ? " stays disabled" : " stays enabled");
        return reached;
    }

    int Height(const Window& window) { return Fresh(window).Rect().height(); }

    // Clicks a header or label and waits until the window's height is no longer the old one.
    int ClickAndWaitHeight(const Window& window, const QString& control)
    {
        const int before = Height(window);
        Session().Click(Fresh(window).Get(control));
        Session().WaitFor(window, [&](const Window& w) { return w.Rect().height() != before; });
        return Height(window);
    }

    std::unique_ptr<GuiSession> m_session;
};

// The headers open and close their sections: the window grows by exactly what it shows and
// shrinks back to the height it had.
TEST_F(ComposeWindowGui, HeadersOpenAndCloseTheirSections)
{
    const Window compose = OpenCompose();
    ASSERT_FALSE(compose.Id().isEmpty());
    Screen("1-closed");
    const int closed = Height(compose);
    EXPECT_TRUE(Fresh(compose).Get(Id::SharedAttachHeader).Visible());
    EXPECT_FALSE(Fresh(compose).Get(Id::Record).Visible());

    // Voice: the band and the attachment header's own row appear below the voice header.
    const int voice = ClickAndWaitHeight(compose, Id::VoiceHeader);
    Screen("2-voice-open");
    ASSERT_TRUE(WaitVisible(compose, Id::Record, true));
    Window now = Fresh(compose);
    EXPECT_TRUE(now.Get(Id::AttachHeader).Visible());
    EXPECT_FALSE(now.Get(Id::SharedAttachHeader).Visible());
    EXPECT_EQ(voice - closed, now.Get(Id::AttachHeader).Rect().top() - now.Get(Id::VoiceHeader).Rect().top());

    EXPECT_EQ(ClickAndWaitHeight(compose, Id::VoiceHeader), closed);
    EXPECT_TRUE(WaitVisible(compose, Id::Record, false));
    Screen("3-voice-closed");

    // Attachments from the shared row: the list and its header row, down to the bottom line.
    const int attach = ClickAndWaitHeight(compose, Id::SharedAttachHeader);
    ASSERT_TRUE(WaitVisible(compose, Id::AttachList, true));
    Screen("4-attachments-open");
    now = Fresh(compose);
    EXPECT_EQ(attach - closed, now.Get("1022").Rect().top() - now.Get(Id::AttachHeader).Rect().top());

    // Both open, then each closed from its own header.
    const int both = ClickAndWaitHeight(compose, Id::VoiceHeader);
    Screen("5-both-open");
    now = Fresh(compose);
    EXPECT_EQ(both - attach,
              now.Get(Id::AttachHeader).Rect().top() - now.Get(Id::VoiceHeader).Rect().bottom() - 1);
    EXPECT_EQ(ClickAndWaitHeight(compose, Id::AttachHeader), voice);
    EXPECT_EQ(ClickAndWaitHeight(compose, Id::VoiceHeader), closed);
    Screen("6-closed-again");
}

// To and CC open Select Names; contacts picked there and moved fill the fields on OK.
TEST_F(ComposeWindowGui, ToAndCcLabelsOpenSelectNames)
{
    const Window compose = OpenCompose();
    Session().Click(compose.Get(Id::ToLabel));
    std::optional<Window> names = Session().WaitForWindow(SelectNamesTitle);
    ASSERT_TRUE(names) << "clicking To: opened no Select Names";
    Screen("1-from-to");
    const QJsonArray source = names->Get(Names::Source).Items();
    ASSERT_EQ(source.size(), 3);
    // Alice to To, Carol to Cc; Bob moved to To and back.
    Session().Click(zuptest::Control{source[0].toObject()}.Centre());
    Session().Click(names->Get(Names::ToButton));
    ASSERT_TRUE(
        Session().WaitFor(*names, [](const Window& w) { return w.Get(Names::ToList).Items().size() == 1; }));
    names = Session().Refresh(*names);
    const QJsonArray left = names->Get(Names::Source).Items();
    ASSERT_EQ(left.size(), 2);
    Session().Click(zuptest::Control{left[1].toObject()}.Centre());
    Session().Click(names->Get(Names::CcButton));
    ASSERT_TRUE(
        Session().WaitFor(*names, [](const Window& w) { return w.Get(Names::CcList).Items().size() == 1; }));
    Screen("2-picked");
    Session().Click(Fresh(*names).Get(Names::Ok));
    ASSERT_TRUE(Session().WaitForWindowCount(SelectNamesTitle, 0));
    WaitText(compose, Id::To, "alice@example.org");
    WaitText(compose, Id::Cc, "carol@example.org");
    Screen("3-filled");

    // From CC: the Cc button is the default, so Enter on a chosen contact moves it to Cc.
    Session().Click(Fresh(compose).Get(Id::CcLabel));
    names = Session().WaitForWindow(SelectNamesTitle);
    ASSERT_TRUE(names) << "clicking CC: opened no Select Names";
    const QJsonArray rest = names->Get(Names::Source).Items();
    ASSERT_EQ(rest.size(), 1);
    Session().DoubleClick(zuptest::Control{rest[0].toObject()}.Centre());
    ASSERT_TRUE(
        Session().WaitFor(*names, [](const Window& w) { return w.Get(Names::CcList).Items().size() == 2; }));
    Screen("4-from-cc");
    Session().Click(Fresh(*names).Get(Names::Ok));
    ASSERT_TRUE(Session().WaitForWindowCount(SelectNamesTitle, 0));
    WaitText(compose, Id::To, "alice@example.org");
    WaitText(compose, Id::Cc, "bob@example.org; carol@example.org");
}

} // namespace
