// The drafts folder on disk: what goes in comes back byte for byte, the folder and its files are
// the user's alone, a damaged file is set aside and reported, and a failed write keeps the last
// good version.

#include "DraftStore.h"

#include "DraftFile.h"
#include "FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills a buffer with a repeatable pattern whose bytes depend on the seed, so two cases never
// share contents. The i / 253 term shifts the pattern every 253 bytes, so it does not simply
// repeat every 256; for seed 7, byte 1 is 31 + 7 = 38.
std::vector<char> Bytes(std::size_t size, unsigned seed)
{
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed + i / 253) & 0xFF);
    return bytes;
}

// A minimal draft with one sender and one recipient; cases change only the fields they test, so a
// mismatch points at those fields.
Draft Sample(const std::string& id)
{
    Draft draft;
    draft.id = id;
    draft.fromText = "Me <me@example.org>";
    draft.senderAddress = "me@example.org";
    draft.to = "alice@example.org";
    draft.subject = "Hello";
    draft.body = "One line";
    return draft;
}

// Uses lstat, so a symbolic link is reported as itself and not as its target. The mask keeps only
// the permission bits, so the result compares directly with 0700 or 0600.
mode_t ModeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Each test gets its own temporary home, and the drafts folder under it does not exist until a
// save or WriteRaw creates it.
class DraftStoreTest : public ::testing::Test {
protected:
    QString Folder() const { return m_home.path() + "/drafts"; }
    // Builds a new store on each call, so every check reads what is on disk rather than state held
    // by an earlier store object.
    DraftStore Store() const { return DraftStore(Folder()); }
    void SaveOk(const Draft& draft) const
    {
        QString error;
        // ASSERT in a helper returns only from the helper; callers still go on after a failed
        // save.
        ASSERT_TRUE(Store().Save(draft, &error)) << error.toStdString();
    }
    // Writes files past the store, as a damaged file or another process's lock would appear, with
    // the process's default modes.
    void WriteRaw(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(Folder());
        QFile file(Folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Deleted with its contents when the fixture is destroyed, so no test sees another's drafts.
    QTemporaryDir m_home;
};

struct RoundTripCase {
    const char* name;
    // Capture-less lambdas convert to this plain function pointer, which lets the case table stay
    // a constant array.
    Draft (*make)();
};

const RoundTripCase RoundTripCases[] = {
    {"NonAsciiText",
     [] {
         Draft d = Sample("a1");
         d.fromText = "Jörg Müller <me@example.org>";
         d.to = "zoë@example.org; 山田@example.jp";
         d.cc = "ça@example.fr";
         d.bcc = "hidden@example.org";
         d.subject = "Grüße – ½ Liter 🍺";
         d.body = "Hällo\r\n日本語のテキスト\r\n";
         return d;
     }},
    {"CrLfBodyKeepsEveryLineEnd",
     [] {
         Draft d = Sample("a2");
         d.body = "first\r\n\r\n.leading dot\r\n  indented\ttab\r\nlone\rcr and lone\nlf\r\n";
         return d;
     }},
    {"ControlCharactersAndNul",
     [] {
         Draft d = Sample("a3");
         // The length is given because the embedded NUL would otherwise end the string after
         // "with"; 4 + 1 + 8 + 2 = 15 bytes.
         d.subject = std::string("with\0nul and \x01\x1f", 15);
         return d;
     }},
    {"ManyAttachmentsInTheirOrder",
     [] {
         Draft d = Sample("a4");
         // Names run from 299 down to 0, so a store that sorted or deduplicated the list would
         // fail the order check.
         for (int i = 0; i < 300; ++i)
             d.attachments.push_back("/home/me/files/" + std::to_string(299 - i) + " name; with spaces.txt");
         // A file name in another encoding than UTF-8 keeps its bytes.
         d.attachments.push_back("/home/me/caf\xe9.txt");
         return d;
     }},
    {"VoiceFile",
     [] {
         Draft d = Sample("a5");
         d.voiceWave = Bytes(58000 + 44, 7);
         d.voiceOpen = true;
         return d;
     }},
    {"CompactWindowWithNothingButAnAddress",
     [] {
         // Starts from an empty draft rather than Sample, so empty sender, subject and body also
         // have to come back unchanged.
         Draft d;
         d.id = "a6";
         d.to = "x@example.org";
         d.fullWindow = false;
         d.attachOpen = true;
         return d;
     }},
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.name;
}

class DraftRoundTrip : public DraftStoreTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(DraftRoundTrip, ComesBackAsItWasSaved)
{
    const Draft draft = GetParam().make();
    SaveOk(draft);
    const DraftStore::Listing listing = Store().Orphans();
    EXPECT_TRUE(listing.problems.empty());
    ASSERT_EQ(listing.drafts.size(), 1u);
    // The field checks below repeat part of the equality so that a failure prints the differing
    // values, which operator== alone cannot show.
    EXPECT_TRUE(listing.drafts[0] == draft);
    EXPECT_EQ(listing.drafts[0].body, draft.body);
    EXPECT_EQ(listing.drafts[0].attachments, draft.attachments);
    EXPECT_EQ(listing.drafts[0].voiceWave, draft.voiceWave);
}

INSTANTIATE_TEST_SUITE_P(Cases, DraftRoundTrip, ::testing::ValuesIn(RoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DraftStoreTest, SavingAgainReplacesTheDraftAndOrdersByCreation)
{
    // Two ids made back to back must still differ, and the ordering check below relies on both
    // being valid.
    const std::string first = DraftStore::NewId();
    const std::string second = DraftStore::NewId();
    EXPECT_NE(first, second);
    ASSERT_TRUE(DraftStore::IsValidId(first)) << first;
    Draft later = Sample(second);
    SaveOk(later);
    Draft earlier = Sample(first);
    SaveOk(earlier);
    earlier.body = "changed";
    SaveOk(earlier);
    const DraftStore::Listing listing = Store().Orphans();
    ASSERT_EQ(listing.drafts.size(), 2u);
    // The id begins with the time it was made: oldest first.
    EXPECT_EQ(listing.drafts[0].id, first < second ? first : second);
    for (const Draft& draft : listing.drafts) {
        if (draft.id == first) {
            EXPECT_EQ(draft.body, "changed");
        }
    }
    // Removing an absent draft counts as success, while an id that would leave the folder is
    // refused.
    ASSERT_TRUE(Store().Remove(first));
    EXPECT_EQ(Store().Orphans().drafts.size(), 1u);
    EXPECT_TRUE(Store().Remove(first)) << "an absent draft is removed";
    EXPECT_FALSE(Store().Remove("../outside")) << "an id names nothing outside the folder";
}

TEST_F(DraftStoreTest, FolderAndFilesAreTheUsersAlone)
{
    // With umask 022, files would normally get 0644 and folders 0755, so the 0600 and 0700 checks
    // prove the store sets modes itself.
    const mode_t old = ::umask(022);
    SaveOk(Sample("m1"));
    const std::unique_ptr<QLockFile> lock = Store().Claim("m1");
    ::umask(old);
    // Checked only after the umask is restored, so a failed claim cannot leave the test process
    // with the changed umask.
    ASSERT_TRUE(lock);
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(Folder() + "/m1.draft"), 0600u);
    EXPECT_EQ(ModeOf(Folder() + "/m1.lock"), 0600u);

    // A folder left open by hand is closed again at the next save.
    ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0755), 0);
    SaveOk(Sample("m2"));
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(Folder() + "/m2.draft"), 0600u);
    // Nothing but the drafts and the held lock.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"m1.draft", "m1.lock", "m2.draft"}));
}

TEST_F(DraftStoreTest, ADraftAWindowHoldsIsNotOfferedUntilItsHolderGoes)
{
    SaveOk(Sample("h1"));
    SaveOk(Sample("h2"));
    {
        // The claim is released when this block ends, which the count after the block relies on.
        const std::unique_ptr<QLockFile> held = Store().Claim("h1");
        ASSERT_TRUE(held);
        // A second claim on a held draft fails even within the same process.
        EXPECT_FALSE(Store().Claim("h1")) << "two windows kept one draft";
        const DraftStore::Listing listing = Store().Orphans();
        ASSERT_EQ(listing.drafts.size(), 1u);
        EXPECT_EQ(listing.drafts[0].id, "h2");
    }
    EXPECT_EQ(Store().Orphans().drafts.size(), 2u);
}

TEST_F(DraftStoreTest, ALockLeftByAKilledProcessFreesItsDraft)
{
    SaveOk(Sample("k1"));
    // The child exits at once and is reaped, which yields the pid of a process that no longer
    // runs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers of gtest and Qt in the child.
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // What QLockFile writes: pid, application, host.
    WriteRaw("k1.lock", QByteArray::number(child) + "\n" + QCoreApplication::applicationName().toUtf8() +
                            "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // And one that died before its first save left a lock alone.
    WriteRaw("k2.lock", QByteArray::number(child) + "\n" + QCoreApplication::applicationName().toUtf8() +
                            "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // k3 has a live lock but no draft file, so it must not be listed, and its lock must survive.
    const std::unique_ptr<QLockFile> live = Store().Claim("k3");
    ASSERT_TRUE(live);
    // Only k1 is offered: its stale lock no longer holds it, and k2 has no draft. The expected
    // folder listing shows both stale lock files gone.
    const DraftStore::Listing listing = Store().Orphans();
    ASSERT_EQ(listing.drafts.size(), 1u);
    EXPECT_EQ(listing.drafts[0].id, "k1");
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files, QDir::Name), (QStringList{"k1.draft", "k3.lock"}))
        << "a dead process's lock stays, or a live one went";
}

struct DamagedCase {
    const char* name;
    QByteArray (*bytes)();
};

QByteArray Encoded(const Draft& draft)
{
    return DraftFile::Encode(draft);
}

const DamagedCase DamagedCases[] = {
    {"HalfWritten",
     [] {
         const QByteArray whole = Encoded(Sample("bad"));
         return whole.left(whole.size() / 2);
     }},
    {"Empty", [] { return QByteArray(); }},
    {"Garbage", [] { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11); }},
    {"AnotherJsonFile", [] { return QByteArray(R"({"format":"something-else","version":1,"id":"bad"})"); }},
    {"LaterVersion", [] { return Encoded(Sample("bad")).replace("\"version\": 1", "\"version\": 9"); }},
    {"IdOfAnotherDraft", [] { return Encoded(Sample("other")); }},
    {"VoiceNotBase64",
     [] {
         Draft d = Sample("bad");
         d.voiceWave = Bytes(100, 1);
         QByteArray bytes = Encoded(d);
         // 14 is the length of the searched text, so at points at the first character of the voice
         // data, where '*' is not a base64 character.
         const qsizetype at = bytes.indexOf("\"voiceWave\": \"") + 14;
         bytes[at] = '*';
         return bytes;
     }},
    {"TextOfTheWrongType", [] { return Encoded(Sample("bad")).replace("\"Hello\"", "42"); }},
};

void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedDraft : public DraftStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedDraft, IsSetAsideAndReportedOnceWhileTheOthersStayOffered)
{
    SaveOk(Sample("good"));
    // Planted after the good save, so the good draft must still be offered alongside the damaged
    // one.
    WriteRaw("bad.draft", GetParam().bytes());
    const DraftStore::Listing listing = Store().Orphans();
    ASSERT_EQ(listing.drafts.size(), 1u);
    EXPECT_EQ(listing.drafts[0].id, "good");
    ASSERT_EQ(listing.problems.size(), 1u);
    EXPECT_FALSE(listing.problems[0].reason.isEmpty());
    // Kept for the user to look at, where it is offered no more.
    EXPECT_EQ(listing.problems[0].file, Folder() + "/unreadable/bad.draft");
    EXPECT_TRUE(QFile::exists(Folder() + "/unreadable/bad.draft"));
    EXPECT_FALSE(QFile::exists(Folder() + "/bad.draft"));
    EXPECT_EQ(ModeOf(Folder() + "/unreadable"), 0700u);

    // The damaged file was moved out of the folder, so a second listing reports it no more.
    const DraftStore::Listing again = Store().Orphans();
    EXPECT_TRUE(again.problems.empty());
    EXPECT_EQ(again.drafts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDraft, ::testing::ValuesIn(DamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DraftStoreTest, AWriteThatFailsKeepsTheLastGoodVersion)
{
    Draft draft = Sample("full");
    SaveOk(draft);
    Draft bigger = draft;
    bigger.body = std::string(200000, 'x');
    QString error;
    {
        // The limit holds only within this block, so the listing after it runs without it.
        const zuptest::FileSizeLimit full(4096);
        EXPECT_FALSE(Store().Save(bigger, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    const DraftStore::Listing listing = Store().Orphans();
    EXPECT_TRUE(listing.problems.empty());
    ASSERT_EQ(listing.drafts.size(), 1u);
    // The earlier, smaller draft is what remains after the failed save.
    EXPECT_TRUE(listing.drafts[0] == draft);
    // No half-written file is left behind either.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.draft"});
}

TEST_F(DraftStoreTest, ADraftWithoutAValidIdIsNotWritten)
{
    // Covers an empty id, path separators, a space and a leading dot.
    for (const char* id : {"", "../x", "a/b", "with space", ".hidden"}) {
        QString error;
        EXPECT_FALSE(Store().Save(Sample(id), &error)) << id;
        EXPECT_FALSE(error.isEmpty());
    }
    // An unchecked "../x" would have been written as x.draft in the temporary home, outside the
    // drafts folder.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/x.draft"));
}

} // namespace
