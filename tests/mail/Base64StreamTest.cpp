/*
 * Checks that StreamFileBase64 hands a file's base64 text to a sink one block at a time. The
 * joined pieces are compared with the system base64 tool's output, reshaped by ReferenceText, and
 * with EncodeFileBase64's whole-buffer result. Each fixture test writes its input into a fresh
 * temporary directory and records the message boxes raised, so failures can be seen to tell the
 * user and successes to stay silent. When ZUP_BASE64_TOOL is defined, a derived fixture also runs
 * that program as a child process and checks its standard output, standard error and exit codes.
 */
#include "AttachmentEncoding.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Short name for the file encoder's block size; the sizes tested below sit around its multiples.
constexpr std::size_t kBlock = kBase64FileBlock;

// The same seed always gives the same bytes, so a failing size can be run again as it was; each
// byte is the low eight bits of one mt19937 draw.
std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// GNU base64's text as the attachment encoding has it: the same 76-character lines, but the
// final break is always written, so a text whose last line is full (an empty file too) gets
// one more; every break is the given one.
std::string ReferenceText(const std::string& path, std::size_t size, std::string_view lineBreak)
{
    // Wraps at 76 columns and waits up to a minute; a failed start or a non-zero exit is recorded
    // as a test failure and the test goes on.
    QProcess base64;
    base64.start("base64", {"-w", "76", QString::fromStdString(path)});
    EXPECT_TRUE(base64.waitForFinished(60000));
    EXPECT_EQ(base64.exitCode(), 0);
    std::string text = base64.readAllStandardOutput().toStdString();
    // The tool writes no break for empty output and only one after a full last line. A size that
    // is a multiple of the line input (0, 57, 114, …) therefore needs one more. Example: 57 bytes
    // give 76 characters and the tool's '\n', then this one.
    if (size % kBase64LineInput == 0)
        text += '\n';
    // Every '\n' becomes the requested break, so one reference serves both "\n" and "\r\n".
    std::string withBreaks;
    for (const char c : text) {
        if (c == '\n')
            withBreaks += lineBreak;
        else
            withBreaks += c;
    }
    return withBreaks;
}

class FileStreaming : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.filePath(QString::fromStdString(name)).toStdString();
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Every piece the sink receives, in order.
    std::vector<std::string> Stream(const std::string& path, std::string_view lineBreak, bool& finished)
    {
        std::vector<std::string> pieces;
        // Each view is copied into an owned string; returning true asks for the rest of the file.
        finished = StreamFileBase64(path, lineBreak, [&pieces](std::string_view text) {
            pieces.emplace_back(text);
            return true;
        });
        return pieces;
    }

    QTemporaryDir m_dir;
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(FileStreaming, GivesTheWholeTextBlockByBlockAroundLineAndBlockBoundaries)
{
    // Sizes cover 0–3 for padding, 56–58 and 114 around one and two full lines, and each block
    // edge plus or minus one byte or one line's input.
    const std::vector<std::size_t> sizes{0,
                                         1,
                                         2,
                                         3,
                                         56,
                                         57,
                                         58,
                                         114,
                                         kBlock - 57,
                                         kBlock - 1,
                                         kBlock,
                                         kBlock + 1,
                                         kBlock + 56,
                                         kBlock + 57,
                                         kBlock + 58,
                                         2 * kBlock,
                                         2 * kBlock + 2,
                                         3 * kBlock - 1};
    unsigned seed = 1;
    for (const std::size_t size : sizes) {
        const std::string path = Write("data.bin", RandomBytes(size, seed++));
        for (const std::string_view lineBreak : {std::string_view("\n"), std::string_view("\r\n")}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, break of " << lineBreak.size());
            bool finished = false;
            const std::vector<std::string> pieces = Stream(path, lineBreak, finished);
            ASSERT_TRUE(finished);
            // One piece per block read, none longer than one block's text: memory does not grow
            // with the file.
            EXPECT_EQ(pieces.size(), std::max<std::size_t>(1, (size + kBlock - 1) / kBlock));
            // A full block's text, assuming kBlock holds whole lines: each line is 76 characters
            // plus the break. Only the last piece may be shorter.
            const std::size_t blockText = kBlock / kBase64LineInput * (76 + lineBreak.size());
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
                EXPECT_EQ(pieces[i].size(), blockText) << i;
            std::string streamed;
            for (const std::string& piece : pieces)
                streamed += piece;
            EXPECT_EQ(streamed, ReferenceText(path, size, lineBreak));
            const ByteBuffer whole = EncodeFileBase64(path, lineBreak);
            ASSERT_TRUE(whole);
            EXPECT_EQ(std::string(whole.bytes.get(), whole.length), streamed);
        }
    }
    // No size, not even 0, raises a message box.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(FileStreaming, SinkThatStopsEndsTheStreamWithoutTellingTheUser)
{
    // Three blocks, so a sink that was ignored after refusing would be called again.
    const std::string path = Write("data.bin", RandomBytes(3 * kBlock, 7));
    int calls = 0;
    EXPECT_FALSE(StreamFileBase64(path, "\n", [&calls](std::string_view) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(FileStreaming, UnreadableFileTellsTheUserAndGivesNoText)
{
    // A missing file and a directory: neither opens as a file.
    for (const std::string& path : {m_dir.filePath("missing").toStdString(), m_dir.path().toStdString()}) {
        // Starts true, so the false checked below must come from the call.
        bool finished = true;
        EXPECT_TRUE(Stream(path, "\n", finished).empty()) << path;
        EXPECT_FALSE(finished) << path;
    }
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    for (const MessageBoxRequest& box : m_boxes.Boxes()) {
        EXPECT_EQ(box.text, "Can't open File");
        EXPECT_EQ(box.caption, "Error");
    }
}

#ifdef ZUP_BASE64_TOOL
// zup-base64 run as a user runs it.
class Base64Tool : public FileStreaming {
protected:
    struct Run {
        int exitCode;
        std::string out;
        std::string err;
    };

    Run Start(const QStringList& arguments, const QString& outputFile = {})
    {
        QProcess tool;
        // With a file set, standard output goes there, and Run::out comes back empty.
        if (!outputFile.isEmpty())
            tool.setStandardOutputFile(outputFile);
        tool.start(ZUP_BASE64_TOOL, arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        return {tool.exitCode(), tool.readAllStandardOutput().toStdString(),
                tool.readAllStandardError().toStdString()};
    }
};

TEST_F(Base64Tool, WritesTheAttachmentTextWithLineFeeds)
{
    const std::string path = Write("data.bin", RandomBytes(2 * kBlock + 58, 3));
    const Run run = Start({QString::fromStdString(path)});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const ByteBuffer whole = EncodeFileBase64(path, "\n");
    ASSERT_TRUE(whole);
    EXPECT_EQ(run.out, std::string(whole.bytes.get(), whole.length));
}

TEST_F(Base64Tool, FailuresAreReportedOnStandardErrorAndInTheExitCode)
{
    const std::string missing = m_dir.filePath("missing").toStdString();
    const Run unreadable = Start({QString::fromStdString(missing)});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "zup-base64: " + missing + ": Can't open File\n");

    const std::string path = Write("data.bin", RandomBytes(1000, 5));
    // Every write to /dev/full fails, so the tool must notice the error itself and exit with 1.
    const Run full = Start({QString::fromStdString(path)}, "/dev/full");
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("zup-base64: write error: "), std::string::npos) << full.err;

    // With no file argument the exit code is 2.
    EXPECT_EQ(Start({}).exitCode, 2);
}
#endif

} // namespace
