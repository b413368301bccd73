// The compose window as a person uses it: the real zup-host and plug-in on a virtual X server,
// a real pointer and keyboard. Each state is saved as a screenshot in the build folder
// (gui-screens/) for people to look at; nothing compares pixels.

#include "GuiSession.h"
#include "MimeParser.h"
#include "SmtpSink.h"
#include "TestCertificates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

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

// The first control of a class, as the map lists it.
std::optional<Control> FindClass(const Window& window, const QString& className)
{
    for (const QJsonValue& value : window.entry["controls"].toArray())
        if (value.toObject()["class"].toString() == className && value.toObject()["visible"].toBool())
            return Control{value.toObject()};
    return std::nullopt;
}

QPoint ItemCentre(const Control& view, const QString& text)
{
    for (const QJsonValue& item : view.Items())
        if (item.toObject()["text"].toString() == text)
            return Control{item.toObject()}.Centre();
    ADD_FAILURE() << "no item " << text.toStdString();
    return {};
}

QStringList ItemTexts(const Control& view)
{
    QStringList texts;
    for (const QJsonValue& item : view.Items())
        texts.append(item.toObject()["text"].toString());
    return texts;
}

// Whole seconds of a voice time text ("SS:hh").
int Seconds(const QString& text)
{
    return text.section(u':', 0, 0).toInt();
}

QStringList VoiceFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {"ZUPVoiceMessage*.wav"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

bool SoundServer()
{
    return std::getenv("ZUP_TEST_SOUND_SERVER") != nullptr && std::getenv("PULSE_SERVER") != nullptr;
}

QByteArray WriteBytes(const QString& path, int size, char seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == size) << path.toStdString();
    return bytes;
}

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
        const QString test = QString::fromLatin1(info->name()).replace(u'/', u'-');
        m_session->Screenshot(QStringLiteral("%1-%2").arg(test, state));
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

    // Types into a field as a person does, and like a person types it again when a key went
    // astray: xdotool lends a spare key code to each character without a key, and a key pressed
    // while the server changes that loan can be lost.
    void TypeInto(const Window& window, const QString& field, const QString& text)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Session().Click(Fresh(window).Get(field));
            Session().Key("ctrl+a");
            Session().Type(text);
            if (Session().WaitFor(
                    window, [&](const Window& w) { return w.Get(field).Text() == text; },
                    std::chrono::seconds(5)))
                return;
        }
        WaitText(window, field, text);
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

    // Records from the private sound server until the position shows the seconds, then stops.
    void RecordSeconds(const Window& compose, int seconds)
    {
        Session().Click(Fresh(compose).Get(Id::Record));
        ASSERT_TRUE(WaitEnabled(compose, Id::Stop, true)) << "recording did not start";
        EXPECT_FALSE(Fresh(compose).Get(Id::Record).Enabled());
        ASSERT_TRUE(Session().WaitFor(
            compose, [&](const Window& w) { return Seconds(w.Get(Id::VoicePos).Text()) >= seconds; },
            std::chrono::seconds(30)))
            << "the position stays at " << Fresh(compose).Get(Id::VoicePos).Text().toStdString();
        Session().Click(Fresh(compose).Get(Id::Stop));
        ASSERT_TRUE(WaitEnabled(compose, Id::Play, true)) << "Stop left Play disabled";
    }

    // Drags files from another process onto the attachment list, as a file manager's drag.
    void DropFiles(const Window& compose, const QStringList& paths)
    {
        const qsizetype before = Fresh(compose).Get(Id::AttachList).Items().size();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QProcess& source = Session().StartOnDisplay(QStringLiteral(ZUP_URI_DRAG), paths);
            const std::optional<QRect> from = Session().ForeignWindow(QStringLiteral("Drag source"));
            ASSERT_TRUE(from) << "the drag source did not show";
            // The pointer moves on only once the drag has begun, as a person's hand waits for it.
            Session().Press(from->center());
            ASSERT_TRUE(zuptest::Poll([&] { return source.canReadLine(); })) << "the drag did not begin";
            EXPECT_EQ(source.readLine().trimmed().toStdString(), "dragging");
            Session().MoveAndRelease(from->center(), Fresh(compose).Get(Id::AttachList).Centre());
            ASSERT_TRUE(zuptest::Poll([&] { return source.canReadLine(); })) << "the drag did not end";
            const std::string outcome = source.readLine().trimmed().toStdString();
            source.terminate();
            source.waitForFinished(5000);
            if (Session().WaitFor(
                    compose, [&](const Window& w) { return w.Get(Id::AttachList).Items().size() > before; },
                    std::chrono::seconds(5)))
                return;
            // On a busy machine a drop now and then lands where the pointer was a moment before
            // (the drag's position messages trail the pointer); a person drags again.
            std::fprintf(stderr, "drop %d ended \"%s\" and added nothing; dragging again\n", attempt,
                         outcome.c_str());
            Screen(QStringLiteral("drop-lost-%1").arg(attempt));
        }
    }

    // Drags a contact from the host's list onto a field of the compose window.
    void DragContact(const Window& compose, const QString& name, const QString& field)
    {
        const std::optional<Control> table = FindClass(Host(), "QTableView");
        ASSERT_TRUE(table) << "the host shows no contacts";
        Session().Drag(ItemCentre(*table, name), Fresh(compose).Get(field).Centre());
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

// Two seconds through the private sound server: stop, play to the end, delete, record again.
TEST_F(ComposeWindowGui, RecordPlayDeleteAndRecordAgain)
{
    if (!SoundServer())
        GTEST_SKIP() << "no private sound server (tools/run-tests.sh starts one)";
    const Window compose = OpenCompose();
    Session().Click(compose.Get(Id::VoiceHeader));
    ASSERT_TRUE(WaitVisible(compose, Id::Record, true));
    Screen("1-idle");

    RecordSeconds(compose, 2);
    Screen("2-recorded");
    Window now = Fresh(compose);
    EXPECT_GE(Seconds(now.Get(Id::VoiceTotal).Text()), 2);
    // 8000 bytes a second: two seconds are at least 15 KB.
    const QString status = now.Get(Id::Status).Text();
    ASSERT_TRUE(status.startsWith("The size of the voice file is: ")) << status.toStdString();
    EXPECT_GE(status.section(u' ', -2, -2).toInt(), 15) << status.toStdString();
    ASSERT_EQ(VoiceFiles(Session().Folder()).size(), 1);
    EXPECT_TRUE(now.Get(Id::DeleteVoice).Enabled());

    // Play runs to the end by itself and gives the controls back.
    Session().Click(now.Get(Id::Play));
    ASSERT_TRUE(WaitEnabled(compose, Id::Stop, true)) << "playback did not start";
    Screen("3-playing");
    EXPECT_FALSE(Fresh(compose).Get(Id::Record).Enabled());
    ASSERT_TRUE(WaitEnabled(compose, Id::Play, true, std::chrono::seconds(30))) << "playback did not end";
    EXPECT_FALSE(Fresh(compose).Get(Id::Stop).Enabled());

    Session().Click(Fresh(compose).Get(Id::DeleteVoice));
    WaitText(compose, Id::Status, "Ready");
    now = Fresh(compose);
    EXPECT_EQ(now.Get(Id::VoicePos).Text().toStdString(), "00.00");
    EXPECT_EQ(now.Get(Id::VoiceTotal).Text().toStdString(), "00.00");
    EXPECT_FALSE(now.Get(Id::Play).Enabled());
    EXPECT_FALSE(now.Get(Id::DeleteVoice).Enabled());
    EXPECT_TRUE(now.Get(Id::Record).Enabled());
    EXPECT_TRUE(VoiceFiles(Session().Folder()).isEmpty());
    Screen("4-deleted");

    RecordSeconds(compose, 1);
    EXPECT_TRUE(Fresh(compose).Get(Id::Status).Text().startsWith("The size of the voice file is: "));
    EXPECT_EQ(VoiceFiles(Session().Folder()).size(), 1);
    Screen("5-recorded-again");
}

// Contacts dragged from the host's list land in To and CC; files and a folder dragged from
// another process fill the attachment list, and Delete takes out the chosen one.
TEST_F(ComposeWindowGui, DragContactsAndFiles)
{
    const Window compose = OpenCompose();
    DragContact(compose, "Alice Able", Id::To);
    WaitText(compose, Id::To, "alice@example.org");
    DragContact(compose, "Bob Baker", Id::Cc);
    WaitText(compose, Id::Cc, "bob@example.org");
    DragContact(compose, "Carol Cole", Id::To);
    WaitText(compose, Id::To, "alice@example.org; carol@example.org");
    Screen("1-contacts");

    const QString files = Session().Folder() + "/files";
    WriteBytes(files + "/report.txt", 1200, 'a');
    WriteBytes(files + "/data.bin", 5000, 3);
    WriteBytes(files + "/folder/inner.txt", 300, 'x');
    WriteBytes(files + "/folder/deeper/last.txt", 40, 'z');
    Session().Click(Fresh(compose).Get(Id::SharedAttachHeader));
    ASSERT_TRUE(WaitVisible(compose, Id::AttachList, true));
    DropFiles(compose, {files + "/report.txt", files + "/data.bin", files + "/folder"});
    ASSERT_TRUE(Session().WaitFor(compose, [](const Window& w) {
        return w.Get(Id::AttachList).Items().size() == 4;
    })) << ItemTexts(Fresh(compose).Get(Id::AttachList)).join(", ").toStdString();
    Screen("2-files");

    const Control list = Fresh(compose).Get(Id::AttachList);
    const QString chosen = list.Items()[1].toObject()["text"].toString();
    Session().Click(Control{list.Items()[1].toObject()}.Centre());
    Session().Key("Delete");
    ASSERT_TRUE(Session().WaitFor(compose,
                                  [](const Window& w) { return w.Get(Id::AttachList).Items().size() == 3; }));
    EXPECT_FALSE(ItemTexts(Fresh(compose).Get(Id::AttachList)).contains(chosen)) << chosen.toStdString();
    Screen("3-one-deleted");
}

// A message typed with non-ASCII text, a voice message and files, sent to a real SMTP server and
// read back with Python's email package.
TEST_F(ComposeWindowGui, TypedMessageWithVoiceAndFilesReachesAServer)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    StartSession({Contacts, QStringLiteral("127.0.0.1:%1").arg(sink.Port())});
    const Window compose = OpenCompose();

    const QString subject = QStringLiteral("Grüße aus Köln – ½ Liter");
    const QString body = QStringLiteral("Hällo Wörld, ça va?\nZweite Zeile: 5 €");
    TypeInto(compose, Id::To, "alice@example.org; bob@example.org");
    TypeInto(compose, Id::Cc, "carol@example.org");
    TypeInto(compose, Id::Subject, subject);
    TypeInto(compose, Id::Body, body);

    const bool voice = SoundServer();
    if (voice) {
        Session().Click(Fresh(compose).Get(Id::VoiceHeader));
        ASSERT_TRUE(WaitVisible(compose, Id::Record, true));
        RecordSeconds(compose, 1);
    }
    const QString files = Session().Folder() + "/files";
    const QByteArray report = WriteBytes(files + "/report.txt", 2000, 'r');
    const QByteArray data = WriteBytes(files + "/data.bin", 70000, 9);
    Session().Click(Fresh(compose).Get(voice ? Id::AttachHeader : Id::SharedAttachHeader));
    ASSERT_TRUE(WaitVisible(compose, Id::AttachList, true));
    DropFiles(compose, {files + "/report.txt", files + "/data.bin"});
    ASSERT_TRUE(Session().WaitFor(compose,
                                  [](const Window& w) { return w.Get(Id::AttachList).Items().size() == 2; }));
    Screen("1-composed");

    Session().Click(Fresh(compose).Get(Id::Send));
    ASSERT_TRUE(zuptest::Poll([&] { return !sink.Message(1).empty(); }, std::chrono::seconds(60)))
        << "nothing arrived; status: " << Fresh(compose).Get(Id::Status).Text().toStdString();
    ASSERT_TRUE(Session().WaitForWindowCount(ComposeTitle, 0)) << "the window stays after sending";
    Screen("2-sent");

    const QJsonObject envelope =
        QJsonDocument::fromJson(QByteArray::fromStdString(sink.Envelope(1))).object();
    EXPECT_EQ(envelope["mail_from"].toString().toStdString(), "me@example.org");
    EXPECT_EQ(envelope["rcpt_tos"].toArray(),
              (QJsonArray{"alice@example.org", "bob@example.org", "carol@example.org"}));
    const QJsonObject message = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(message["defects"].toArray().size(), 0);
    EXPECT_EQ(message["to"].toString().toStdString(), "alice@example.org, bob@example.org");
    EXPECT_EQ(message["cc"].toString().toStdString(), "carol@example.org");
    EXPECT_EQ(message["subject"].toString().toStdString(), subject.toStdString());
    EXPECT_EQ(message["body"].toString().replace("\r\n", "\n").toStdString(), (body + "\n").toStdString());

    std::map<QString, QByteArray> attachments;
    QString wavName;
    for (const QJsonValue& value : message["attachments"].toArray()) {
        const QJsonObject part = value.toObject();
        attachments[part["filename"].toString()] = QByteArray::fromBase64(part["data"].toString().toLatin1());
        if (part["filename"].toString().endsWith(".wav"))
            wavName = part["filename"].toString();
    }
    EXPECT_EQ(attachments["report.txt"], report);
    EXPECT_EQ(attachments["data.bin"], data);
    EXPECT_EQ(attachments.size(), voice ? 3u : 2u);
    if (voice) {
        ASSERT_TRUE(wavName.startsWith("ZUPVoiceMessage")) << wavName.toStdString();
        const QByteArray wav = attachments[wavName];
        ASSERT_GT(wav.size(), 44);
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 4), "WAVE");
        // The header's sizes agree with what travelled: a whole file, not a truncated one.
        const auto riffSize = qFromLittleEndian<quint32>(wav.constData() + 4);
        EXPECT_EQ(riffSize, static_cast<quint32>(wav.size() - 8));
        const qsizetype dataAt = wav.indexOf("data");
        ASSERT_GT(dataAt, 0);
        const auto dataSize = qFromLittleEndian<quint32>(wav.constData() + dataAt + 4);
        EXPECT_GE(dataSize, 8000u);
        EXPECT_LE(dataAt + 8 + dataSize, wav.size());
    }
    EXPECT_EQ(Session().Quit(), 0);
}

// A person types the login into the server dialog that Send opens; the message reaches a server
// that wants STARTTLS and AUTH. There is no keyring here, so the password lives in memory only:
// it appears in no file of the session, the widget map included.
TEST_F(ComposeWindowGui, TheServerDialogTakesTheLoginAndTheMessageReachesASecureServer)
{
    const zuptest::TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready()) << certificates.Error();
    using Kind = zuptest::TestCertificates::Kind;
    const QString password = QStringLiteral("Gui-pa55word");
    zuptest::SmtpSink sink({"--starttls", QString::fromStdString(certificates.CertificateFile(Kind::Good)),
                            QString::fromStdString(certificates.KeyFile(Kind::Good)), "--auth",
                            "me@example.org", password});
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    StartSession(
        {Contacts, QString(), {"ZUP_EMAIL_CA_FILE=" + QString::fromStdString(certificates.CaFile())}});
    const Window compose = OpenCompose();
    TypeInto(compose, Id::To, "alice@example.org");
    TypeInto(compose, Id::Subject, "Logged in");
    Session().Click(Fresh(compose).Get(Id::Send));

    const std::optional<Window> found = Session().WaitForWindow("Setup your outgoing (SMTP) mail server");
    ASSERT_TRUE(found) << "Send did not ask for the server";
    const Window dialog = *found;
    TypeInto(dialog, "1000", QStringLiteral("localhost:%1").arg(sink.Port()));
    // The drop-down opens under the pointer; one up from "None" is STARTTLS.
    Session().Click(Fresh(dialog).Get("1001"));
    Session().Key("Up");
    Session().Key("Return");
    ASSERT_TRUE(WaitText(dialog, "1001", "STARTTLS"));
    TypeInto(dialog, "1002", "me@example.org");
    for (int attempt = 0; attempt < 3; ++attempt) {
        Session().Click(Fresh(dialog).Get("1003"));
        Session().Key("ctrl+a");
        Session().Type(password);
        // The map shows the dots, as the screen does.
        if (Session().WaitFor(
                dialog, [&](const Window& w) { return w.Get("1003").Text().size() == password.size(); },
                std::chrono::seconds(5)))
            break;
    }
    EXPECT_FALSE(Fresh(dialog).Get("1003").Text().contains(password));
    EXPECT_TRUE(Session().WaitFor(dialog, [](const Window& w) { return !w.Get("1004").Enabled(); }))
        << "no keyring to remember it in";
    Screen("1-login");
    Session().Click(Fresh(dialog).Get("1"));

    ASSERT_TRUE(zuptest::Poll([&] { return !sink.Message(1).empty(); }, std::chrono::seconds(60)))
        << "nothing arrived; status: " << Fresh(compose).Get(Id::Status).Text().toStdString();
    ASSERT_TRUE(Session().WaitForWindowCount(ComposeTitle, 0)) << "the window stays after sending";
    EXPECT_EQ(zuptest::ParseMessage(sink.Message(1))["subject"].toString(), "Logged in");
    Screen("2-sent");
    EXPECT_EQ(Session().Quit(), 0);
    for (QDirIterator files(Session().Folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << file.fileName().toStdString();
        }
    }
}

// A port on loopback where nothing listens.
int ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Each kind of box a compose window shows blocks only that window: the host's window and another
// compose window still take clicks and typing, and the host quits cleanly under it.
struct BoxCase {
    const char* name;
    void (*open)(GuiSession&, const Window& compose);
    const char* dialogTitle; // a modal dialog of this title; null for a message box
    bool serverKnown;        // else Send asks for the outgoing server
};

void SendWith(GuiSession& session, const Window& compose, const QString& to)
{
    session.Click(compose.Get(Id::To));
    session.Type(to);
    session.Click(compose.Get(Id::Send));
}

void PrintTo(const BoxCase& box, std::ostream* out)
{
    *out << box.name;
}

const BoxCase BoxCases[] = {
    {"InvalidAddress", [](GuiSession& s, const Window& c) { SendWith(s, c, "not-an-address"); }, nullptr,
     true},
    {"DeliveryFailure", [](GuiSession& s, const Window& c) { SendWith(s, c, "alice@example.org"); }, nullptr,
     true},
    {"SelectNames", [](GuiSession& s, const Window& c) { s.Click(c.Get(Id::ToLabel)); }, "Select Names",
     true},
    {"ServerSettings", [](GuiSession& s, const Window& c) { SendWith(s, c, "alice@example.org"); },
     "Setup your outgoing (SMTP) mail server", false},
};

class ComposeWindowBoxes : public ComposeWindowGui, public ::testing::WithParamInterface<BoxCase> {
protected:
    void SetUp() override
    {
        StartSession({Contacts,
                      GetParam().serverKnown ? QStringLiteral("127.0.0.1:%1").arg(ClosedPort()) : QString()});
    }
};

TEST_P(ComposeWindowBoxes, OtherWindowsStayUsableAndTheHostQuitsCleanly)
{
    const Window first = OpenCompose(0);
    const Window second = OpenCompose(1);
    ASSERT_FALSE(second.Id().isEmpty());
    // Side by side, as a person would place them.
    Session().MoveWindow(second, {760, 20});

    GetParam().open(Session(), first);
    if (GetParam().dialogTitle == nullptr) {
        const std::optional<Window> box = Session().WaitForBox();
        ASSERT_TRUE(box) << "no box";
    } else {
        ASSERT_TRUE(Session().WaitForWindow(QString::fromUtf8(GetParam().dialogTitle)))
            << "no dialog " << GetParam().dialogTitle;
    }
    Screen("1-box");

    // The host's own window takes a click and typing.
    const Window host = Host();
    Session().Click(host.Get("Tester"));
    Session().Key("End");
    Session().Type(" Two");
    EXPECT_TRUE(WaitText(host, "Tester Two", "Tester Two")) << "the host's window does not take typing";
    // And so does the other compose window.
    TypeInto(second, Id::Subject, "Still mine");
    Screen("2-others-typed");

    EXPECT_EQ(Session().Quit(), 0) << "quitting the host under a box";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ComposeWindowBoxes, ::testing::ValuesIn(BoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) {
                             return std::string(info.param.name);
                         });

// The keyboard alone: Tab reaches the labels and headers, Space opens a section and Select
// Names, where a contact is chosen and taken with OK.
TEST_F(ComposeWindowGui, KeyboardAlone)
{
    Session().Focus(Host());
    Session().Key("alt+n");
    const std::optional<Window> compose = Session().WaitForWindow(ComposeTitle);
    ASSERT_TRUE(compose);
    // As a window manager gives a new window the keyboard.
    Session().Focus(*compose);
    ASSERT_TRUE(Session().WaitFor(*compose, [](const Window& w) {
        const std::optional<Control> focused = w.FocusedControl();
        return focused && focused->Name() == Id::To;
    })) << "the focus does not start in To";

    // Tab once round the window.
    QStringList order;
    QString previous = Id::To;
    for (int i = 0; i < 40; ++i) {
        Session().Key("Tab");
        QString name;
        Session().WaitFor(*compose, [&](const Window& w) {
            const std::optional<Control> focused = w.FocusedControl();
            name = focused ? focused->Name() : QString();
            return !name.isEmpty() && name != previous;
        });
        order.append(name);
        previous = name;
        if (name == Id::To)
            break;
    }
    for (const QString& id : {Id::ToLabel, Id::CcLabel, Id::VoiceHeader, Id::SharedAttachHeader, Id::Subject,
                              Id::Body, Id::Send, Id::Cancel})
        EXPECT_TRUE(order.contains(id))
            << "Tab never reaches " << id.toStdString() << "; order " << order.join(' ').toStdString();
    if (HasFailure())
        return;

    const auto tabTo = [&](const Window& window, const QString& id) {
        for (int i = 0; i < 40; ++i) {
            const std::optional<Control> focused = Fresh(window).FocusedControl();
            if (focused && focused->Name() == id)
                return true;
            Session().Key("Tab");
            QThread::msleep(150);
        }
        return false;
    };
    ASSERT_TRUE(tabTo(*compose, Id::VoiceHeader));
    Screen("1-header-focused");
    Session().Key("space");
    ASSERT_TRUE(WaitVisible(*compose, Id::Record, true)) << "Space on the voice header opens nothing";
    Screen("2-voice-open");

    ASSERT_TRUE(tabTo(*compose, Id::ToLabel));
    Session().Key("space");
    const std::optional<Window> names = Session().WaitForWindow(SelectNamesTitle);
    ASSERT_TRUE(names) << "Space on To: opens no Select Names";
    ASSERT_TRUE(tabTo(*names, Names::Source));
    Session().Key("Down");
    Session().Key("space");
    ASSERT_TRUE(Session().WaitFor(*names, [](const Window& w) {
        return w.Get(Names::ToList).Items().size() == 1;
    })) << "Space in the contacts moved none to To";
    Screen("3-select-names");
    ASSERT_TRUE(tabTo(*names, Names::Ok));
    Session().Key("space");
    ASSERT_TRUE(Session().WaitForWindowCount(SelectNamesTitle, 0));
    EXPECT_TRUE(Fresh(*compose).Get(Id::To).Text().endsWith("@example.org"))
        << Fresh(*compose).Get(Id::To).Text().toStdString();
    Screen("4-chosen");
}

// The host's draft files under its data folder, read as the plug-in wrote them.
std::vector<QJsonObject> DraftFiles(const QString& dataFolder)
{
    std::vector<QJsonObject> drafts;
    QDirIterator it(dataFolder, {"*.draft"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            drafts.push_back(QJsonDocument::fromJson(file.readAll()).object());
    }
    return drafts;
}

// A person writes a message with files and a voice message, the host is killed while they type,
// and at the next start the host offers the draft; reopened, it is the same message, and it goes
// out whole.
TEST_F(ComposeWindowGui, AWindowKilledMidTypingReopensWithItsTextFilesAndVoice)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    StartSession({Contacts, QStringLiteral("127.0.0.1:%1").arg(sink.Port())});
    const Window compose = OpenCompose();
    const QString subject = QStringLiteral("Entwurf – ½ fertig");
    const QString body = QStringLiteral("Liebe Grüße,\nerste Zeile");
    TypeInto(compose, Id::To, "alice@example.org");
    TypeInto(compose, Id::Subject, subject);
    TypeInto(compose, Id::Body, body);

    const bool voice = SoundServer();
    if (voice) {
        Session().Click(Fresh(compose).Get(Id::VoiceHeader));
        ASSERT_TRUE(WaitVisible(compose, Id::Record, true));
        RecordSeconds(compose, 1);
    } else {
        std::fprintf(stderr, "voice part skipped: no private sound server (tools/run-tests.sh starts one)\n");
    }
    const QString files = Session().Folder() + "/files";
    const QByteArray report = WriteBytes(files + "/report.txt", 2000, 'r');
    const QByteArray data = WriteBytes(files + "/data.bin", 30000, 5);
    Session().Click(Fresh(compose).Get(voice ? Id::AttachHeader : Id::SharedAttachHeader));
    ASSERT_TRUE(WaitVisible(compose, Id::AttachList, true));
    DropFiles(compose, {files + "/report.txt", files + "/data.bin"});
    ASSERT_TRUE(Session().WaitFor(compose,
                                  [](const Window& w) { return w.Get(Id::AttachList).Items().size() == 2; }));
    const QString voiceTotal = Fresh(compose).Get(Id::VoiceTotal).Text();

    // The autosave comes a moment after the last change, without any key or click.
    const QString savedBody = QString(body).replace("\n", "\r\n");
    ASSERT_TRUE(zuptest::Poll(
        [&] {
            const std::vector<QJsonObject> drafts = DraftFiles(Session().DataFolder());
            return drafts.size() == 1 && drafts[0]["body"].toString() == savedBody &&
                   drafts[0]["attachments"].toArray().size() == 2 && drafts[0].contains("voiceWave") == voice;
        },
        std::chrono::seconds(30)))
        << "no draft with the window's content was saved";
    Screen("1-written");

    // Typing on, and the host dies before the pause that would save it.
    Session().Click(Fresh(compose).Get(Id::Body));
    Session().Key("ctrl+End");
    Session().Type(" und noch");
    Session().KillHost();
    const std::vector<QJsonObject> left = DraftFiles(Session().DataFolder());
    ASSERT_EQ(left.size(), 1u);
    const QString leftBody = left[0]["body"].toString();
    EXPECT_TRUE(leftBody == savedBody || leftBody == savedBody + " und noch") << leftBody.toStdString();
    const QByteArray leftVoice = QByteArray::fromBase64(left[0]["voiceWave"].toString().toLatin1());

    ASSERT_TRUE(Session().RestartHost()) << "the host did not start again";
    const std::optional<Window> box = Session().WaitForBox();
    ASSERT_TRUE(box) << "the host offers no drafts";
    EXPECT_EQ(box->Title(), "Unsent drafts");
    EXPECT_TRUE(box->Find("&Later").has_value());
    Screen("2-offered");
    Session().Click(box->Get("&Reopen"));
    const std::optional<Window> reopened = Session().WaitForWindow(ComposeTitle);
    ASSERT_TRUE(reopened) << "no window reopened";
    WaitText(*reopened, Id::To, "alice@example.org");
    WaitText(*reopened, Id::Subject, subject);
    WaitText(*reopened, Id::Body, QString(leftBody).replace("\r\n", "\n"));
    QStringList names = ItemTexts(Fresh(*reopened).Get(Id::AttachList));
    names.sort();
    EXPECT_EQ(names, (QStringList{"data.bin", "report.txt"}));
    if (voice) {
        EXPECT_TRUE(Fresh(*reopened).Get(Id::Play).Enabled());
        EXPECT_EQ(Fresh(*reopened).Get(Id::VoiceTotal).Text(), voiceTotal);
    }
    Screen("3-reopened");

    // Sent, it is the message that was written, voice and files byte for byte, and no draft stays.
    Session().Click(Fresh(*reopened).Get(Id::Send));
    ASSERT_TRUE(zuptest::Poll([&] { return !sink.Message(1).empty(); }, std::chrono::seconds(60)))
        << "nothing arrived; status: " << Fresh(*reopened).Get(Id::Status).Text().toStdString();
    ASSERT_TRUE(Session().WaitForWindowCount(ComposeTitle, 0));
    const QJsonObject message = zuptest::ParseMessage(sink.Message(1));
    EXPECT_EQ(message["subject"].toString().toStdString(), subject.toStdString());
    EXPECT_EQ(message["body"].toString().replace("\r\n", "\n").toStdString(),
              (QString(leftBody).replace("\r\n", "\n") + "\n").toStdString());
    std::map<QString, QByteArray> attachments;
    QByteArray wave;
    for (const QJsonValue& value : message["attachments"].toArray()) {
        const QJsonObject part = value.toObject();
        const QByteArray bytes = QByteArray::fromBase64(part["data"].toString().toLatin1());
        if (part["filename"].toString().endsWith(".wav"))
            wave = bytes;
        else
            attachments[part["filename"].toString()] = bytes;
    }
    EXPECT_EQ(attachments["report.txt"], report);
    EXPECT_EQ(attachments["data.bin"], data);
    EXPECT_EQ(wave, leftVoice) << "the voice message that went out is not the one recorded";
    EXPECT_TRUE(DraftFiles(Session().DataFolder()).empty()) << "the sent message stays a draft";
    EXPECT_EQ(Session().Quit(), 0);
}

// Quitting the host keeps what a window held; at the next start Later leaves the draft for the
// start after, Discard deletes it, and then nothing is offered any more.
TEST_F(ComposeWindowGui, AQuitKeepsTheDraftAndTheStartOffersLaterOrDiscard)
{
    const Window compose = OpenCompose();
    TypeInto(compose, Id::Subject, "Kept over a quit");
    EXPECT_EQ(Session().Quit(), 0);
    std::vector<QJsonObject> drafts = DraftFiles(Session().DataFolder());
    ASSERT_EQ(drafts.size(), 1u) << "quitting lost the window's content";
    EXPECT_EQ(drafts[0]["subject"].toString(), "Kept over a quit");

    ASSERT_TRUE(Session().RestartHost());
    std::optional<Window> box = Session().WaitForBox();
    ASSERT_TRUE(box) << "the host offers no drafts";
    EXPECT_TRUE(box->Get("qt_msgbox_label").Text().startsWith("An e-mail you were writing"))
        << box->Get("qt_msgbox_label").Text().toStdString();
    Session().Click(box->Get("&Later"));
    ASSERT_TRUE(zuptest::Poll([&] {
        const std::vector<Window> windows = Session().Windows();
        return std::none_of(windows.begin(), windows.end(), [](const Window& w) { return w.IsMessageBox(); });
    }));
    EXPECT_TRUE(Session().WindowsTitled(ComposeTitle).empty()) << "Later reopened the draft";
    EXPECT_EQ(Session().Quit(), 0);
    drafts = DraftFiles(Session().DataFolder());
    ASSERT_EQ(drafts.size(), 1u) << "Later lost the draft";

    ASSERT_TRUE(Session().RestartHost());
    box = Session().WaitForBox();
    ASSERT_TRUE(box) << "the draft kept for later is not offered again";
    Session().Click(box->Get("&Discard"));
    ASSERT_TRUE(zuptest::Poll([&] { return DraftFiles(Session().DataFolder()).empty(); }))
        << "Discard kept the draft";
    EXPECT_TRUE(Session().WindowsTitled(ComposeTitle).empty());
    EXPECT_EQ(Session().Quit(), 0);

    ASSERT_TRUE(Session().RestartHost());
    QThread::msleep(1500);
    const std::vector<Window> windows = Session().Windows();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](const Window& w) {
        return w.IsMessageBox();
    })) << "a box at a start with no drafts";
    EXPECT_EQ(Session().Quit(), 0);
}

// A message the server could not take waits in the outbox after its window is closed; the user
// takes it back into a window from the host's outbox view and sends it once a server answers.
class OutboxGui : public ComposeWindowGui {
protected:
    void SetUp() override { StartSession({Contacts, QStringLiteral("127.0.0.1:%1").arg(ClosedPort())}); }

    // Answers the failure box and the server dialog that follows it; server: typed into the
    // dialog and taken with OK, or empty for Cancel.
    void AnswerFailure(const QString& server)
    {
        const std::optional<Window> box = Session().WaitForBox();
        ASSERT_TRUE(box) << "the failure was not told";
        Session().Focus(*box);
        Session().Key("Return");
        const std::optional<Window> dialog =
            Session().WaitForWindow("Setup your outgoing (SMTP) mail server");
        ASSERT_TRUE(dialog) << "no server dialog after the failure";
        if (server.isEmpty()) {
            Session().Click(dialog->Get("2"));
        } else {
            TypeInto(*dialog, "1000", server);
            Session().Click(Fresh(*dialog).Get("1"));
        }
        ASSERT_TRUE(Session().WaitForWindowCount("Setup your outgoing (SMTP) mail server", 0));
    }
};

TEST_F(OutboxGui, AMessageTakenBackFromTheOutboxIsSentFromItsWindow)
{
    const Window compose = OpenCompose();
    TypeInto(compose, Id::Subject, "Back from the outbox");
    TypeInto(compose, Id::Body, "Kept while the server was down");
    SendWith(Session(), Fresh(compose), "alice@example.org");
    AnswerFailure(QString());
    Session().Click(Fresh(compose).Get(Id::Cancel));
    ASSERT_TRUE(Session().WaitForWindowCount(ComposeTitle, 0));

    // File, then Outbox by its underlined letter.
    const std::optional<Control> menuBar = FindClass(Host(), "QMenuBar");
    ASSERT_TRUE(menuBar);
    Session().Click(menuBar->Rect().topLeft() + QPoint(18, menuBar->Rect().height() / 2));
    ASSERT_TRUE(zuptest::Poll([&] {
        const std::vector<Window> windows = Session().Windows();
        return std::any_of(windows.begin(), windows.end(),
                           [](const Window& w) { return w.entry["class"].toString() == "QMenu"; });
    })) << "File opens no menu";
    Session().Key("o");
    const std::optional<Window> outbox = Session().WaitForWindow("Outbox");
    ASSERT_TRUE(outbox) << "File, Outbox shows no outbox";
    const std::optional<Control> table = FindClass(*outbox, "QTableWidget");
    ASSERT_TRUE(table);
    ASSERT_EQ(ItemTexts(*table), QStringList{"queued"}) << "the message is not waiting in the outbox";
    Session().Click(ItemCentre(*table, "queued"));
    Session().Click(Fresh(*outbox).Get("&Open"));
    const std::optional<Window> reopened = Session().WaitForWindow(ComposeTitle);
    ASSERT_TRUE(reopened) << "Open showed no compose window";
    EXPECT_EQ(reopened->Get(Id::Subject).Text(), "Back from the outbox");
    EXPECT_EQ(reopened->Get(Id::Body).Text(), "Kept while the server was down");
    EXPECT_EQ(reopened->Get(Id::To).Text(), "alice@example.org");
    EXPECT_TRUE(Session().WaitFor(*outbox, [](const Window& w) {
        return FindClass(w, "QTableWidget")->Items().isEmpty();
    })) << "the message stays in the outbox as well";
    Screen("1-reopened");

    // Sent from there, it fails once more, and the user names a server that answers.
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    Session().Click(Fresh(*reopened).Get(Id::Send));
    AnswerFailure(QStringLiteral("127.0.0.1:%1").arg(sink.Port()));
    Session().Click(Fresh(*reopened).Get(Id::Send));
    ASSERT_TRUE(zuptest::Poll([&] { return !sink.Message(1).empty(); }, std::chrono::seconds(60)))
        << "nothing arrived; status: " << Fresh(*reopened).Get(Id::Status).Text().toStdString();
    const QJsonObject message = zuptest::ParseMessage(sink.Message(1));
    EXPECT_EQ(message["subject"].toString(), "Back from the outbox");
    EXPECT_TRUE(message["body"].toString().startsWith("Kept while the server was down"))
        << message["body"].toString().toStdString();
    ASSERT_TRUE(Session().WaitForWindowCount(ComposeTitle, 0)) << "the window stays after sending";
    EXPECT_TRUE(sink.Message(2).empty()) << "sent twice";
    EXPECT_EQ(Session().Quit(), 0);
}

} // namespace
