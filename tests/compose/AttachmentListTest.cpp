// The compose window's attachment list: path lists, Browse, drops, the Delete key, the totals,
// and what Send attaches.

#include "AsyncResolver.h"
#include "CAttachmentListCtrl.h"
#include "CMailSession.h"
#include "ComposeFixture.h"
#include "FakeHost.h"
#include "FileDialog.h"
#include "MimeParser.h"
#include "PluginGlobals.h"
#include "ScriptedSmtpServer.h"
#include "SendMailIds.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QDropEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <zupemail.h>

namespace composetest {
namespace {

namespace fs = std::filesystem;

// Each case calls NextPathToken from position 0 until it returns an empty path. Runs of ';', CR
// and LF separate paths and never yield an empty one, and leading and trailing separators are
// skipped. Blanks stay inside a path, as " a; b" shows.
TEST(NextPathToken, CutsOutEveryPathWhateverTheSeparators)
{
    const struct Case {
        const char* list;
        std::vector<std::string> paths;
    } cases[] = {
        {"/d/a.txt;/d/b.txt", {"/d/a.txt", "/d/b.txt"}},
        {"/d/a.txt\r\n/d/b.txt\n/d/c.txt\r/d/e", {"/d/a.txt", "/d/b.txt", "/d/c.txt", "/d/e"}},
        {";/d/a.txt;/d/b.txt", {"/d/a.txt", "/d/b.txt"}},
        {"/d/abc;x", {"/d/abc", "x"}},
        {"x", {"x"}},
        {"a;;\r\n\n;b;\n", {"a", "b"}},
        {" a; b", {" a", " b"}},
        {";", {}},
        {"\r\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        std::size_t position = 0;
        // An empty result ends the loop, so a list of separators only, or an empty list, gives no
        // paths.
        for (std::string path = CAttachmentListCtrl::NextPathToken(c.list, position); !path.empty();
             path = CAttachmentListCtrl::NextPathToken(c.list, position))
            paths.push_back(path);
        EXPECT_EQ(paths, c.paths) << '"' << c.list << '"';
    }
    // Position 5 is the 'e' of "abc;defg;h". The token spans indices 4 to 7, and the position
    // comes back as 8, the ';' after it.
    std::size_t inside = 5;
    EXPECT_EQ(CAttachmentListCtrl::NextPathToken("abc;defg;h", inside), "defg") << "the whole path around it";
    EXPECT_EQ(inside, 8u);
}

using zuptest::FakeHost;

// Each test gets a temporary folder for its files and a fake host as the host callback. It also
// gets a host look-up that fails the test if any name is resolved.
class AttachmentTest : public ComposeTest {
protected:
    void SetUp() override
    {
        ComposeTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        gHostCallback = &m_host;
        SetHostLookup([](const std::string& name, HostLookupDone done) {
            ADD_FAILURE() << "look-up of " << name;
            // The failure is recorded, and the done callback still gets an answer.
            done({}, WSAHOST_NOT_FOUND);
        });
    }
    void TearDown() override
    {
        // The handlers installed in SetUp are cleared, so no later test sees them.
        ComposeTest::TearDown();
        SetFileDialogHandler({});
        SetHostLookup({});
        gHostCallback = nullptr;
    }

    std::string MakeFile(const std::string& name, const std::string& bytes) const
    {
        // Parent folders are created, so names such as "folder/sub/c.txt" work.
        const std::string path = Path(name);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Path(const std::string& name) const { return m_folder.path().toStdString() + "/" + name; }

    static CAttachmentListCtrl* List(const CSendMailDlg* dialog)
    {
        return dialog->GetDlgItemAs<CAttachmentListCtrl>(IDC_ATTACH_LIST);
    }
    // Item texts from the front of the list.
    static std::vector<std::string> Titles(const CSendMailDlg* dialog)
    {
        std::vector<std::string> titles;
        for (int row = 0; row < List(dialog)->count(); ++row)
            titles.push_back(List(dialog)->item(row)->text().toStdString());
        return titles;
    }
    // Paths of the records Send would attach, in order.
    static std::vector<std::string> ActivePaths(const CSendMailDlg* dialog)
    {
        std::vector<std::string> paths;
        // Only active records owned by the dialog's voice file number count; a deleted item leaves
        // an inactive record behind, as the last-item test shows.
        for (const auto& record : dialog->GetAttachments())
            if (record->bActive && record->nOwnerSerial == dialog->GetVoiceFileNumber())
                paths.push_back(record->strPath);
        return paths;
    }
    static std::string Label(const CSendMailDlg* dialog, int id)
    {
        return dialog->GetDlgItemAs<QLabel>(id)->text().toStdString();
    }
    static void DeleteItem(CSendMailDlg* dialog, int row)
    {
        // The selection is cleared first, so the Delete key removes just this row.
        List(dialog)->clearSelection();
        List(dialog)->item(row)->setSelected(true);
        QTest::keyClick(List(dialog), Qt::Key_Delete);
    }
    void Browse(CSendMailDlg* dialog, std::vector<std::string> chosen)
    {
        // The handler records the owner and filter the dialog passes and answers with chosen, so
        // no real file dialog opens.
        SetFileDialogHandler([this, chosen](HWND owner, const std::string& filter) {
            m_browseOwner = owner;
            m_browseFilter = filter;
            return chosen;
        });
        QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_BROWSE), Qt::LeftButton);
    }
    // Sends and returns the message the scripted server received, as a mail reader sees it.
    QJsonObject SendAndReceive(CSendMailDlg* dialog, zuptest::ScriptedSmtpServer& server)
    {
        // The fake host directs the send to the scripted server.
        m_host.server = server.Address();
        server.ReplyToDelivery(1);
        const HWND handle = dialog->GetSafeHwnd();
        QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDOK), Qt::LeftButton);
        // The window closing marks the end of the send.
        EXPECT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
        const std::string& wire = server.Received();
        // The message lies between the DATA command line and the terminating "\r\n.\r\n". start +
        // 6 skips "DATA\r\n" and end + 2 keeps the message's last CRLF, so the length taken is end
        // + 2 - start - 6.
        const std::size_t start = wire.find("DATA\r\n");
        const std::size_t end = wire.find("\r\n.\r\n");
        if (start == std::string::npos || end == std::string::npos)
            return {};
        return zuptest::ParseMessage(zuptest::RemoveDotStuffing(wire.substr(start + 6, end + 2 - start - 6)));
    }
    static std::vector<std::string> AttachmentNames(const QJsonObject& message)
    {
        std::vector<std::string> names;
        for (const QJsonValue& part : message["attachments"].toArray())
            names.push_back(part["filename"].toString().toStdString());
        return names;
    }

    QTemporaryDir m_folder;
    FakeHost m_host;
    zuptest::ScriptedSmtpServer m_server;
    zuptest::MessageBoxRecorder m_boxes;
    HWND m_browseOwner = nullptr;
    std::string m_browseFilter;
};

TEST_F(AttachmentTest, InitialPathsAreAddedNewestFirstAndOpenTheSection)
{
    const std::string a = MakeFile("a.txt", "first");
    const std::string b = MakeFile("b.txt", "second");
    const std::string c = MakeFile("c", "third");
    // The three paths are surrounded by blanks, a leading ';', CRLF, a tab and a missing file. The
    // list shows the newest first.
    const std::string list = "  ;" + a + " ;" + Path("missing.txt") + "\r\n " + b + "\t\n" + c;
    CSendMailDlg* dialog = Open(1, {.attachment = list.c_str()});
    EXPECT_EQ(Titles(dialog), (std::vector<std::string>{"c", "b.txt", "a.txt"}));
    EXPECT_EQ(ActivePaths(dialog), (std::vector<std::string>{a, b, c})) << "records in the order of adding";
    EXPECT_EQ(Label(dialog, IDC_FILE_COUNT), "Total Files: 3");
    EXPECT_TRUE(AttachmentsOpen(dialog));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << "a missing path is skipped silently";
    for (const auto& record : dialog->GetAttachments())
        EXPECT_EQ(record->nOwnerSerial, dialog->GetVoiceFileNumber());

    CSendMailDlg* compact = Open(0, {.attachment = a.c_str()});
    EXPECT_EQ(List(compact)->count(), 0) << "a window without sections takes no files";
}

TEST_F(AttachmentTest, TotalsCountWholeKilobytesOfEachFile)
{
    // Each file counts its whole kilobytes, rounded down, before summing. 1500 and 1600 give 1 + 1
    // = 2, and 2048 and 5000 give 2 + 4 = 6. 300000, 250000 and 30 give 292 + 244 + 0 = 536. Files
    // all under 1024 bytes sum to 0, which leaves the size label empty while the count still
    // shows.
    const struct Case {
        std::vector<std::size_t> sizes;
        const char* totalSize;
        const char* fileCount;
    } cases[] = {
        {{1500, 1600}, "Total size: 2 kb", "Total Files: 2"},
        {{10, 1023, 0}, "", "Total Files: 3"},
        {{2048, 5000}, "Total size: 6 kb", "Total Files: 2"},
        {{300000, 250000, 30}, "Total size: 536 kb", "Total Files: 3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> chosen;
        // Each case writes into its own folder, sizes<n>, and names its files by index.
        for (const std::size_t size : c.sizes)
            chosen.push_back(MakeFile("sizes" + std::to_string(n) + "/" + std::to_string(chosen.size()),
                                      std::string(size, 'x')));
        ++n;
        // Before any file is added, both labels are empty.
        CSendMailDlg* dialog = Open(1);
        EXPECT_EQ(Label(dialog, IDC_TOTAL_SIZE), "");
        EXPECT_EQ(Label(dialog, IDC_FILE_COUNT), "");
        Browse(dialog, chosen);
        EXPECT_EQ(Label(dialog, IDC_TOTAL_SIZE), c.totalSize);
        EXPECT_EQ(Label(dialog, IDC_FILE_COUNT), c.fileCount);
        // Neither label may clip its text, and the size label must end before the count label
        // begins.
        for (const int id : {IDC_TOTAL_SIZE, IDC_FILE_COUNT}) {
            const QLabel* label = dialog->GetDlgItemAs<QLabel>(id);
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << id << " shows its whole text on one line";
        }
        EXPECT_LE(Item(dialog, IDC_TOTAL_SIZE)->geometry().right(), Item(dialog, IDC_FILE_COUNT)->x());
    }
}

TEST_F(AttachmentTest, BrowseAddsEachChosenFileAndKeepsWhatWasTyped)
{
    const std::string a = MakeFile("a.txt", "a");
    const std::string b = MakeFile("b.txt", "b");
    CSendMailDlg* dialog = Open(1);
    dialog->GetDlgItemAs<QLineEdit>(IDC_SUBJECT)->setText("typed subject");
    dialog->GetDlgItemAs<QPlainTextEdit>(IDC_BODY)->setPlainText("typed body");

    // An empty choice adds nothing.
    Browse(dialog, {});
    EXPECT_EQ(List(dialog)->count(), 0);
    // The path that does not exist is skipped; the other two appear newest first.
    Browse(dialog, {a, Path("gone.txt"), b});
    EXPECT_EQ(m_browseOwner, dialog->GetSafeHwnd());
    EXPECT_EQ(m_browseFilter, "All Files (*.*)|*.*||");
    EXPECT_EQ(Titles(dialog), (std::vector<std::string>{"b.txt", "a.txt"}));
    // Neither Browse nor a deletion touches what was typed in the subject and body.
    DeleteItem(dialog, 0);
    EXPECT_EQ(dialog->GetDlgItemAs<QLineEdit>(IDC_SUBJECT)->text(), "typed subject");
    EXPECT_EQ(dialog->GetDlgItemAs<QPlainTextEdit>(IDC_BODY)->toPlainText(), "typed body");
}

TEST_F(AttachmentTest, RemovingTheLastItemEmptiesTheTotalsAndShowsTheHint)
{
    const std::string a = MakeFile("a.txt", std::string(3000, 'a'));
    CSendMailDlg* dialog = Open(1, {.attachment = a.c_str()});
    // 3000 bytes is 2 whole kilobytes.
    ASSERT_EQ(Label(dialog, IDC_TOTAL_SIZE), "Total size: 2 kb");
    DeleteItem(dialog, 0);
    EXPECT_EQ(List(dialog)->count(), 0);
    EXPECT_EQ(Label(dialog, IDC_TOTAL_SIZE), "");
    EXPECT_EQ(Label(dialog, IDC_FILE_COUNT), "");
    EXPECT_TRUE(Shown(dialog, IDC_DRAG_HINT));
    ASSERT_EQ(dialog->GetAttachments().size(), 1u) << "the record stays, inactive";
    EXPECT_FALSE(dialog->GetAttachments()[0]->bActive);
    // The inactive record's size is zeroed as well.
    EXPECT_EQ(dialog->GetAttachments()[0]->nSizeKB, 0u);
}

TEST_F(AttachmentTest, DeleteRemovesExactlyTheSelectedFilesFromWhatIsSent)
{
    const std::string report = MakeFile("report.doc", "the report");
    const std::string port = MakeFile("port.doc", "the port");
    const std::string other = MakeFile("other.txt", "other");
    // The list shows the newest first, so rows count from the last added: with {other, report,
    // port}, rows 0 and 2 are port and other, leaving report. One file added twice shows two
    // items, and deleting one leaves the other to be sent. "report.doc" ends with "port.doc", so
    // the cases check that removing one name leaves the other.
    const struct Case {
        std::vector<std::string> added;
        std::vector<int> rows; // from the front of the list
        std::vector<std::string> sent;
    } cases[] = {
        {{report, report}, {0}, {"report.doc"}},
        {{port, report}, {0}, {"port.doc"}},
        {{report, port}, {1}, {"port.doc"}},
        {{other, report, port}, {0, 2}, {"report.doc"}},
    };
    for (const Case& c : cases) {
        CSendMailDlg* dialog = Open(1);
        Browse(dialog, c.added);
        List(dialog)->clearSelection();
        for (const int row : c.rows)
            List(dialog)->item(row)->setSelected(true);
        QTest::keyClick(List(dialog), Qt::Key_Delete);
        EXPECT_EQ(List(dialog)->count(), static_cast<int>(c.sent.size()));
        EXPECT_EQ(Label(dialog, IDC_FILE_COUNT), "Total Files: " + std::to_string(c.sent.size()));
        // A fresh server for each case, so Received holds only this case's message.
        zuptest::ScriptedSmtpServer server;
        EXPECT_EQ(AttachmentNames(SendAndReceive(dialog, server)), c.sent) << c.added.size() << " added";
    }
}

TEST_F(AttachmentTest, DroppedLocalFilesAndFoldersAreAdded)
{
    const std::string single = MakeFile("single.txt", "1");
    MakeFile("folder/b.txt", "2");
    MakeFile("folder/a.txt", "3");
    MakeFile("folder/sub/c.txt", "4");
    CSendMailDlg* dialog = Open(1);
    QWidget* viewport = List(dialog)->viewport();

    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/file.txt")});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "only local files are taken";

    QMimeData files;
    // The mixed drop adds only local paths that exist, leaving out the remote URL and the missing
    // path. The folder adds every file under it, subfolders included, in name order.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(single)), QUrl("https://example.com/file.txt"),
                   QUrl::fromLocalFile(QString::fromStdString(Path("folder"))),
                   QUrl::fromLocalFile(QString::fromStdString(Path("missing")))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "the files stay where they are";
    EXPECT_EQ(ActivePaths(dialog),
              (std::vector<std::string>{single, Path("folder/a.txt"), Path("folder/b.txt"),
                                        Path("folder/sub/c.txt")}));
    // Titles run newest first, the reverse of the records.
    EXPECT_EQ(Titles(dialog), (std::vector<std::string>{"c.txt", "b.txt", "a.txt", "single.txt"}));
    EXPECT_EQ(Label(dialog, IDC_FILE_COUNT), "Total Files: 4");
}

// On X11 a drop fetches its data from the source again, and on a busy desktop that can come back
// empty: the files the drag showed over the list are the ones dropped; a drag that left takes none.
TEST_F(AttachmentTest, ADropWhoseDataComesBackEmptyTakesTheFilesTheDragShowed)
{
    const std::string file = MakeFile("shown.txt", "1");
    CSendMailDlg* dialog = Open(1);
    QWidget* viewport = List(dialog)->viewport();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    QMimeData fetchedEmpty;
    // The drop carries a uri list with no data, while the drag that entered showed the file.
    fetchedEmpty.setData("text/uri-list", {});
    const auto enter = [&] {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    };
    const auto drop = [&] {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &fetchedEmpty, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    };

    ASSERT_TRUE(enter());
    // Leaving the list forgets the files the drag showed.
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(drop()) << "a drag that left the list drops nothing on it";
    EXPECT_TRUE(ActivePaths(dialog).empty());

    ASSERT_TRUE(enter());
    // After a fresh enter, the empty drop takes the file shown at enter.
    EXPECT_TRUE(drop());
    EXPECT_EQ(ActivePaths(dialog), std::vector<std::string>{file});
    EXPECT_FALSE(drop()) << "the next drag starts with nothing";
    EXPECT_EQ(ActivePaths(dialog).size(), 1u);
}

TEST_F(AttachmentTest, OnlyRegularFilesAreTakenAndNoneIsRun)
{
    // A FIFO, /dev/null and an executable script are listed; only the regular file is attached.
    const std::string marker = Path("ran");
    const std::string script = MakeFile("script.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    // The script is made executable, so the marker file would exist if anything ran it.
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const std::string list = Path("pipe") + ";/dev/null;" + script;
    CSendMailDlg* dialog = Open(1, {.attachment = list.c_str()});
    EXPECT_EQ(ActivePaths(dialog), std::vector<std::string>{script});

    const QJsonObject message = SendAndReceive(dialog, m_server);
    const QJsonArray parts = message["attachments"].toArray();
    ASSERT_EQ(parts.size(), 1);
    // The part's decoded bytes are exactly the script's text.
    EXPECT_EQ(QByteArray::fromBase64(parts[0]["data"].toString().toLatin1()).toStdString(),
              "#!/bin/sh\ntouch '" + marker + "'\n");
    // No marker exists, so attaching read the script without running it.
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(AttachmentTest, ARealServerReceivesTheInitialAttachmentsByteForByte)
{
    zuptest::SmtpSink sink;
    // Port 0 means the SMTP sink did not start.
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    m_host.server = "127.0.0.1:" + std::to_string(sink.Port());
    // A line starting with '.', mixed line ends and no final newline check that dot-stuffing and
    // line-end handling give back the exact bytes.
    const std::string text = "line one\n.line with a dot\r\nlast line without an end";
    std::string binary;
    // 70000 bytes of varied values, long enough to span many encoded lines.
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    const std::string list = MakeFile("notes.txt", text) + ";" + MakeFile("photo.bin", binary);

    CSendMailDlg* dialog = Open(1, {.attachment = list.c_str()});
    const HWND handle = dialog->GetSafeHwnd();
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDOK), Qt::LeftButton);
    // A real server can take longer, so the wait is 20 seconds.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, std::chrono::seconds(20)));
    EXPECT_EQ(m_host.sent, 1);

    const QJsonObject parsed = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(parsed.isEmpty());
    // The parsed message must show no defects and be multipart, with both parts in list order.
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    EXPECT_TRUE(parsed["multipart"].toBool());
    const QJsonArray parts = parsed["attachments"].toArray();
    ASSERT_EQ(parts.size(), 2);
    const std::pair<const char*, const std::string*> expected[] = {{"notes.txt", &text},
                                                                   {"photo.bin", &binary}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parts[i]["filename"].toString().toStdString(), expected[i].first);
        // EXPECT_TRUE on the comparison reports only the file name on a mismatch, not the 70000
        // bytes.
        EXPECT_TRUE(QByteArray::fromBase64(parts[i]["data"].toString().toLatin1()).toStdString() ==
                    *expected[i].second)
            << expected[i].first;
    }
}

} // namespace
} // namespace composetest
