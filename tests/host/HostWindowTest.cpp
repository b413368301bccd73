// The host window meets the plug-in only through its four functions: here they are stand-ins
// that record what the window hands over.
#include "HostWindow.h"

#include "HostBridge.h"
#include "OutboxDialog.h"
#include "PluginLoader.h"
#include "ScriptedSmtpServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One OpenSendMailDialog call as FakeOpen saw it; its two unnamed string arguments are not kept,
// and the three ints are the flags in the order they are passed.
struct OpenCall {
    std::string fromText, sender, to, attachments;
    int fullWindow, sendAtOnce, startMinimized;
};
struct UserCall {
    std::string name1, name2, name3, userNumber, email;
};
// The fakes are plain functions handed to the plug-in loader, so they record into file-scope
// state, which SetUp empties before every test.
std::vector<OpenCall> g_opened;
int g_closeCalls = 0;
std::vector<UserCall> g_users;
// A made-up handle that FakeOpen and FakeOpenOutboxItem hand back; it is only compared, so
// FakeAddUser can check that contacts go to the window the host was given.
HWND const FakeWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1234});

// Copies every string when called, so the recordings do not depend on how long the host keeps its
// buffers.
HWND FakeOpen(const char* fromText, const char* sender, const char* to, const char*, const char*,
              const char* attachments, std::int32_t full, std::int32_t atOnce, std::int32_t minimized)
{
    g_opened.push_back({fromText, sender, to, attachments, full, atOnce, minimized});
    return FakeWindow;
}

void FakeAddUser(HWND window, const char* n1, const char* n2, const char* n3, const char* number,
                 const char* email)
{
    EXPECT_EQ(window, FakeWindow);
    g_users.push_back({n1, n2, n3, number, email});
}

// Gives an empty array for a file that cannot be opened, so a missing file compares as empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FakeClose()
{
    ++g_closeCalls;
}

std::vector<std::string> g_outboxOpened;

// Records the outbox id asked for, reports FakeWindow as the compose window through the out
// parameter and returns 1.
std::int32_t FakeOpenOutboxItem(const char* id, HWND* window)
{
    g_outboxOpened.push_back(id);
    *window = FakeWindow;
    return 1;
}

class HostWindowTest : public ::testing::Test {
protected:
    // Each test gets its own data folder and empty recorders; only three plug-in functions are
    // replaced here, so OpenZUPEmailOutboxItem stays as the loader left it unless a test sets it.
    void SetUp() override
    {
        // The contacts file lives in the data folder: a private one, never the user's.
        ASSERT_TRUE(m_dataHome.isValid());
        // ContactsFile resolves under XDG_DATA_HOME, so this keeps the contacts file inside the
        // temporary folder.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        g_opened.clear();
        g_users.clear();
        g_closeCalls = 0;
        g_outboxOpened.clear();
        m_plugin.OpenSendMailDialog = FakeOpen;
        m_plugin.AddUsersDetails = FakeAddUser;
        m_plugin.CloseZUPEmail = FakeClose;
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    void StoreContacts(const QByteArray& bytes)
    {
        const QString path = HostSettings::ContactsFile();
        // Refuses to write unless the path lies inside the temporary data folder.
        ASSERT_TRUE(path.startsWith(m_dataHome.path()));
        // The folder under the data home may not exist yet, and open would fail without it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dataHome;
    PluginLoader m_plugin;
    HostBridge m_bridge;
};

TEST_F(HostWindowTest, ComposeIsAddressedToTheSelectionAndGetsEveryContact)
{
    HostWindow window(m_plugin, m_bridge);
    // Row 1 has no email, so it shows whether empty addresses are skipped; the numbers 4711 and
    // 1002 come back as decimal text.
    window.Contacts().SetContacts({
        Contact{"Anna Müller", {"Müller", "Anna", "", "", ""}, "Annie", "anna@example.org", 4711},
        Contact{"No Address", {}, "", "", 12},
        Contact{"Bob", {}, "", "bob@example.net", 1002},
    });
    QItemSelectionModel* selection = window.ContactView()->selectionModel();
    for (const int row : {0, 1, 2})
        selection->select(window.Contacts().index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With false and two paths the plug-in is asked for fullWindow 0 and not to send at once; the
    // paths join with ';' and keep their spaces.
    window.OpenCompose(false, {"/tmp/a.txt", "/tmp/b c.txt"});

    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].to, "anna@example.org; bob@example.net")
        << "contacts without an address are left out";
    EXPECT_EQ(g_opened[0].attachments, "/tmp/a.txt;/tmp/b c.txt");
    EXPECT_EQ(g_opened[0].fullWindow, 0);
    EXPECT_EQ(g_opened[0].sendAtOnce, 0);
    // Contacts go to the compose window one call each, three here for three contacts, including
    // the one without an address.
    ASSERT_EQ(g_users.size(), 3u);
    EXPECT_EQ(g_users[0].name1, "Anna Müller");
    // name1 and name2 both carry the formatted name here; name3 is the nickname.
    EXPECT_EQ(g_users[0].name2, "Anna Müller");
    EXPECT_EQ(g_users[0].name3, "Annie");
    EXPECT_EQ(g_users[0].userNumber, "4711");
    EXPECT_EQ(g_users[0].email, "anna@example.org");
    EXPECT_EQ(g_users[2].userNumber, "1002");
}

TEST_F(HostWindowTest, TheServerTheHostKeepsIsWhatThePlugInGets)
{
    HostWindow window(m_plugin, m_bridge);
    // What the plug-in stores through the bridge, a fresh HostSettings reads back.
    m_bridge.SetMailServer("smtp.example.org:25");
    EXPECT_STREQ(m_bridge.GetMailServer(), "smtp.example.org:25");
    HostSettings settings;
    EXPECT_EQ(settings.MailServer(), "smtp.example.org:25") << "kept for the next start";
}

// One start-up case: the file's bytes, the names expected after loading, the lines the status bar
// must report, and whether the first edit is expected to leave a .bak copy.
struct StartFile {
    const char* what;
    QByteArray bytes;
    QStringList loaded;
    QList<int> reportedLines;
    bool backedUp;
};

// The user's contacts survive a start with a broken file: it is not written until the user
// changes something, each broken card is reported once, and the first save keeps the original.
TEST_F(HostWindowTest, AStartNeverWritesTheContactsFileAndTheFirstEditKeepsItsOriginal)
{
    const QByteArray good = "BEGIN:VCARD\r\nFN:Anna\r\nEMAIL:anna@example.org\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nFN:Bob\r\nEMAIL:bob@example.org\r\nEND:VCARD\r\n";
    const StartFile files[] = {
        {"the last card has no END:VCARD", good + "BEGIN:VCARD\r\nFN:Carol\r\n", {"Anna", "Bob"}, {9}, true},
        {"a bad line in the middle",
         "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Carol\r\nCarol's number is 555\r\n"
         "END:VCARD\r\nBEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\n",
         {"Anna", "Bob"},
         {6},
         true},
        {"EMAIL values with ';' and ','",
         good + "BEGIN:VCARD\r\nFN:Carol\r\nEMAIL:c@example.org\\; d@example.org\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nFN:Dan\r\nEMAIL:d@example.org,e@example.org\r\nEND:VCARD\r\n",
         {"Anna", "Bob", "Carol", "Dan"},
         {11, 15},
         false},
    };
    for (const StartFile& start : files) {
        SCOPED_TRACE(start.what);
        const QString path = HostSettings::ContactsFile();
        // Clears the backup the previous case left, so the existence check below sees only this
        // one.
        QFile::remove(path + ".bak");
        StoreContacts(start.bytes);
        HostWindow window(m_plugin, m_bridge);
        // Lets work queued while the window was built run before the file is compared with what
        // was stored.
        QCoreApplication::processEvents();
        EXPECT_EQ(ReadAll(path), start.bytes) << "the start wrote the contacts file";
        QStringList names;
        for (const Contact& contact : window.Contacts().Contacts())
            names.append(contact.formattedName);
        EXPECT_EQ(names, start.loaded);
        const QString report = window.statusBar()->currentMessage();
        for (const int line : start.reportedLines)
            EXPECT_EQ(report.count(QStringLiteral("line %1:").arg(line)), 1) << report.toStdString();
        // Counting every "line " as well rules out a duplicate or an extra report.
        EXPECT_EQ(report.count(QStringLiteral("line ")), start.reportedLines.size()) << report.toStdString();

        // A rename is the first change and makes the contacts be saved; the file is then read back
        // with a fresh ContactsFile.
        ASSERT_TRUE(window.Contacts().setData(window.Contacts().index(0, ContactModel::NameColumn), "Anne",
                                              Qt::EditRole));
        QList<VCard::Problem> problems;
        names = start.loaded;
        names[0] = "Anne";
        QStringList saved;
        for (const Contact& contact : ContactsFile(path).Load(&problems))
            saved.append(contact.formattedName);
        EXPECT_EQ(saved, names);
        EXPECT_EQ(QFile::exists(path + ".bak"), start.backedUp);
        if (start.backedUp) {
            EXPECT_EQ(ReadAll(path + ".bak"), start.bytes);
            // The user is told where the original was kept.
            EXPECT_TRUE(window.statusBar()->currentMessage().contains(path + ".bak"));
        }
    }
}

// An address book's export with a broken card and a list in an EMAIL: the good cards come in,
// the list is kept as written but reported, the broken card is reported at its line.
TEST_F(HostWindowTest, ImportTakesTheGoodCardsAndReportsTheRest)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("export.vcf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\r\nFN:Anna\r\nEMAIL:anna@example.org\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nFN:Team\r\nEMAIL:a@example.org, b@example.org\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nFN:Broken\r\n");
    file.close();
    HostWindow window(m_plugin, m_bridge);
    QString error;
    ASSERT_TRUE(window.ImportVCard(path, &error)) << error.toStdString();
    ASSERT_EQ(window.Contacts().rowCount(), 2);
    EXPECT_EQ(window.Contacts().At(1).email, "a@example.org, b@example.org");
    // The list is kept as written but yields no address to send to.
    EXPECT_EQ(window.Contacts().At(1).SendingAddress(), "");
    const QString report = window.statusBar()->currentMessage();
    EXPECT_TRUE(report.contains("2 contact(s) imported")) << report.toStdString();
    EXPECT_TRUE(report.contains("line 7:")) << report.toStdString();
    EXPECT_TRUE(report.contains("line 9:")) << report.toStdString();
    EXPECT_LT(report.indexOf("line 9:"), report.indexOf("line 7:")) << "the card left out comes first";

    const QString notCards = folder.filePath("notes.txt");
    // The same QFile still names export.vcf: it is truncated, refilled with plain text and
    // renamed, so a file that is not a vCard is refused with an error and the two contacts stay.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("just some notes\n");
    file.close();
    EXPECT_TRUE(QFile::rename(path, notCards));
    EXPECT_FALSE(window.ImportVCard(notCards, &error));
    EXPECT_TRUE(error.contains("is not a vCard file")) << error.toStdString();
    EXPECT_EQ(window.Contacts().rowCount(), 2);
}

TEST_F(HostWindowTest, TheFromTextCarriesTheAddressAndAListIsNeverSentTo)
{
    HostSettings settings;
    // The quotes and the ü must come through escaped and UTF-8 encoded in fromText.
    settings.SetDisplayName("Anna \"Annie\" M\u00fcller");
    settings.SetEmailAddress("anna@example.org");
    {
        // This window is destroyed at the end of the block; the recordings checked below outlive
        // it.
        HostWindow window(m_plugin, m_bridge);
        // Both separators, "; " and ",", make an EMAIL a list, which is never used as a recipient.
        window.Contacts().SetContacts({
            Contact{"Bob", {}, "", "bob@example.net", 1002},
            Contact{"Team", {}, "", "c@example.org; d@example.org", 1003},
            Contact{"Pair", {}, "", "e@example.org,f@example.org", 1004},
        });
        window.ContactView()->selectAll();
        window.OpenCompose(true);
        EXPECT_EQ(
            window.Contacts().data(window.Contacts().index(1, ContactModel::EmailColumn), Qt::DisplayRole),
            "c@example.org; d@example.org")
            << "shown as written";
        EXPECT_FALSE(window.Contacts()
                         .data(window.Contacts().index(1, ContactModel::EmailColumn), Qt::ToolTipRole)
                         .toString()
                         .isEmpty());
    }
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].fromText, "\"Anna \\\"Annie\\\" M\xC3\xBCller\" <anna@example.org>");
    EXPECT_EQ(g_opened[0].sender, "anna@example.org");
    EXPECT_EQ(g_opened[0].to, "bob@example.net") << "a contact holds one address";
    ASSERT_EQ(g_users.size(), 3u);
    // Lists still reach the plug-in as contacts, but with an empty address.
    EXPECT_EQ(g_users[1].email, "");
    EXPECT_EQ(g_users[2].email, "");

    // The next window reads the stored settings, so an empty name now gives the bare address.
    settings.SetDisplayName("");
    HostWindow unnamed(m_plugin, m_bridge);
    unnamed.OpenCompose(false);
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[1].fromText, "anna@example.org") << "no name: the bare address";
}

// Types text as a keyboard (or an input method for letters it lacks) does, key by key.
void Type(QWidget* widget, const QString& text)
{
    // Key code 0 with the character as text is what an input method sends for a letter with no key
    // of its own; each character gets a press and a release.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

// The user sees how much of the plug-in's limit the signature uses while typing it.
TEST_F(HostWindowTest, TheSignatureShowsItsUseOfTheLimitAsTheUserTypes)
{
    // Clears any stored signature so the count starts at zero.
    HostSettings().SetSignature("");
    HostWindow window(m_plugin, m_bridge);
    auto* signature = window.findChild<QPlainTextEdit*>("signature");
    auto* usage = window.findChild<QLabel*>("signatureUsage");
    ASSERT_NE(signature, nullptr);
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->text(), "0 of 505 bytes");
    // G, r and e take a byte each and ü and ß two each: 7 bytes.
    Type(signature, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                      "e"));
    EXPECT_EQ(usage->text(), "7 of 505 bytes");
    // 504 bytes, then typing the two-byte é at the end makes 506, one over the limit; é cannot fit
    // whole, so only the 504 x are stored.
    signature->setPlainText(QString(504, u'x'));
    signature->moveCursor(QTextCursor::End);
    Type(signature, QString::fromUtf8("\xC3\xA9"));
    EXPECT_TRUE(usage->text().startsWith("506 of 505 bytes")) << usage->text().toStdString();
    EXPECT_TRUE(usage->text().contains("left out")) << "the cut is not silent";
    EXPECT_EQ(HostSettings().Signature().toStdString(), std::string(504, 'x'))
        << "the character that does not fit is left out";
}

TEST_F(HostWindowTest, QuittingAsksTheComposeWindowsToCloseAndGoesWhenTheyAreGone)
{
    HostWindow window(m_plugin, m_bridge);
    window.show();
    // An open compose window is what makes quitting wait.
    window.OpenCompose(true);
    // A compose window may close only after this returns (from a box's loop): no waiting inside.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(g_closeCalls, 1);
    EXPECT_FALSE(window.close()) << "asked once";
    EXPECT_EQ(g_closeCalls, 1);
    EXPECT_TRUE(window.isVisible());

    // The plug-in's report that its last window closed lets the window go without a second
    // CloseZUPEmail call.
    emit m_bridge.allWindowsClosed();
    EXPECT_TRUE(zuptest::WaitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(g_closeCalls, 1);
}

// The outbox view: what is waiting, why; a retry is the user's word and goes at once.
TEST_F(HostWindowTest, TheOutboxViewShowsEachMessageRetriesAndDeletes)
{
    zuptest::ScriptedSmtpServer server;
    OutboxStore store;
    // Adds a message to you@ with cc@ in copy, going to the scripted server, then forces its state
    // and last error, saves it and returns its id.
    const auto add = [&](const std::string& subject, OutboxState state, const std::string& error) {
        OutboxItem item;
        item.envelope = {"me@example.org", server.Address(), {"you@example.org"}, {"cc@example.org"}, {}, {}};
        item.subject = subject;
        std::string failure;
        // The writer callback supplies the message; a write of zero or fewer bytes counts as
        // failure.
        auto added = store.Add(
            item, [](QIODevice& out) { return out.write("Subject: x\r\n\r\nHi\r\n") > 0; }, &failure);
        EXPECT_TRUE(added) << failure;
        added->state = state;
        added->lastError = error;
        store.Save(*added);
        return added->id;
    };
    add("Refused", OutboxState::Failed, "server replied 550");
    const std::string uncertain = add("Maybe", OutboxState::Uncertain, "no reply after the message was sent");
    HostWindow window(m_plugin, m_bridge);
    OutboxDialog* view = window.ShowOutbox();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window.ShowOutbox(), view) << "one view at a time";
    QTableWidget* table = view->Table();
    ASSERT_EQ(table->rowCount(), 2);
    // Columns are state, all recipients joined with ", ", subject and last error.
    const QStringList first{table->item(0, 0)->text(), table->item(0, 1)->text(), table->item(0, 2)->text(),
                            table->item(0, 3)->text()};
    EXPECT_EQ(first,
              (QStringList{"failed", "you@example.org, cc@example.org", "Refused", "server replied 550"}));
    EXPECT_EQ(table->item(1, 0)->text(), "uncertain");

    EXPECT_FALSE(view->RetrySelected()) << "nothing chosen";
    table->selectRow(1);
    server.ReplyToDelivery(2);
    // A retry goes out at once; the item leaves the store once delivered, waited for up to 20
    // seconds.
    ASSERT_TRUE(view->RetrySelected());
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !store.Find(uncertain); }, std::chrono::seconds(20)));
    // The copy recipient is delivered to as well.
    EXPECT_NE(server.Received().find("RCPT TO:<cc@example.org>"), std::string::npos);
    view->Refresh();
    ASSERT_EQ(table->rowCount(), 1);
    table->selectRow(0);
    ASSERT_TRUE(view->DeleteSelected());
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(store.Items().empty());
    // The one connection was the retry's.
    EXPECT_EQ(server.Connections(), 1) << "the failed message was never sent";
}

// Open takes an item back into a compose window through the plug-in, which gets the contacts.
TEST_F(HostWindowTest, TheOutboxViewOpensTheChosenMessageInAComposeWindow)
{
    // One stored contact, so the Open path can be seen passing contacts to the plug-in.
    StoreContacts("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nEMAIL:anna@example.org\r\nEND:VCARD\r\n");
    OutboxStore store;
    OutboxItem item;
    item.envelope = {"me@example.org", "127.0.0.1:1", {"you@example.org"}, {}, {}, {}};
    item.subject = "Take me back";
    std::string error;
    const auto added = store.Add(
        item, [](QIODevice& out) { return out.write("Subject: x\r\n\r\nHi\r\n") > 0; }, &error);
    ASSERT_TRUE(added) << error;

    {
        // Built before OpenZUPEmailOutboxItem is set, this window has no way to reopen an item.
        HostWindow withoutExport(m_plugin, m_bridge);
        const auto* open = withoutExport.ShowOutbox()->findChild<QPushButton*>("open");
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(open->isHidden()) << "a plug-in that cannot open one shows no Open";
    }
    // Only windows built after this see the function.
    m_plugin.OpenZUPEmailOutboxItem = FakeOpenOutboxItem;
    HostWindow window(m_plugin, m_bridge);
    OutboxDialog* view = window.ShowOutbox();
    auto* open = view->findChild<QPushButton*>("open");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    // A click with no row chosen does nothing.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(g_outboxOpened.empty()) << "nothing chosen";
    view->Table()->selectRow(0);
    QTest::mouseClick(open, Qt::LeftButton);
    // The item's id reaches the plug-in, and the stored contact is added to the window it
    // reported.
    EXPECT_EQ(g_outboxOpened, std::vector<std::string>{added->id});
    ASSERT_EQ(g_users.size(), 1u);
    EXPECT_EQ(g_users[0].email, "anna@example.org");
}

} // namespace
