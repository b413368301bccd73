/*
 * Tests the in-memory base64 encoder and the file helpers built on it. Encode gives Base64Encode a
 * buffer of exactly Base64Capacity bytes filled with '#', so every result also checks the
 * terminating NUL and that the capacity is large enough. Expected texts come from QByteArray's
 * base64. The encoder cuts its text into 76-character lines, puts the given break after each, and
 * always ends with a break: empty input gives just the break, and a full last line is followed by
 * an empty one. Later tests compare the AVX2 and portable line encoders, and check that
 * LoadFileBytes and EncodeFileBase64 refuse unreadable paths, FIFOs and devices with one message
 * box each.
 */
#include "Base64.h"

#include "AttachmentEncoding.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Encode(const std::string& input, std::string_view lineBreak)
{
    // The '#' fill makes a missing NUL visible.
    std::vector<char> out(Base64Capacity(input.size(), lineBreak.size()), '#');
    std::size_t length = 0;
    // A return of 0 means success; -1 is the refusal tested further down.
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(input.data()), input.size(), out.data(),
                           out.size(), &length, lineBreak),
              0);
    // A NUL follows the text, and the reported length does not count it.
    EXPECT_EQ(out[length], '\0');
    return std::string(out.data(), length);
}

std::string Bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // Deterministic bytes, i * 7 + 3 taken modulo 256; 7 is odd, so the pattern repeats only every
    // 256 bytes.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

struct EncodeCase {
    std::string input;
    std::string expected;
};

class Base64KnownText : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Base64KnownText, GivesExactLinesWithLineFeed)
{
    EXPECT_EQ(Encode(GetParam().input, "\n"), GetParam().expected);
}

// k57 fills exactly one 76-character line, and k58 carries one byte into a second line.
const std::string k57 = Bytes(57);
const std::string k58 = Bytes(58);
// Qt's base64 writes no breaks, so these are the unbroken reference texts that the expected lines
// are cut from.
const std::string kLine57 = QByteArray::fromStdString(k57).toBase64().toStdString();
const std::string kLine58 = QByteArray::fromStdString(k58).toBase64().toStdString();

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64KnownText,
    ::testing::Values(EncodeCase{"", "\n"}, EncodeCase{"abc", "YWJj\n"}, EncodeCase{"a", "YQ==\n"},
                      EncodeCase{"ab", "YWI=\n"},
                      // One full line, then the final break: the text ends in two line feeds.
                      EncodeCase{k57, kLine57 + "\n\n"},
                      // A full line, then a tail of two characters and "==".
                      EncodeCase{k58, kLine58.substr(0, 76) + "\n" + kLine58.substr(76) + "\n"}));

TEST(Base64, LengthsOfTheEdgeCases)
{
    // Worked lengths: "" is only the break (1). 57 bytes give 76 characters plus two breaks (78).
    // 58 bytes give 76 + 1 + "xx==" (4) + 1 = 82.
    EXPECT_EQ(Encode("", "\n").size(), 1u);
    EXPECT_EQ(Encode("abc", "\n").size(), 5u);
    EXPECT_EQ(Encode(k57, "\n").size(), 78u);
    EXPECT_EQ(Encode(k58, "\n").size(), 82u);
    EXPECT_TRUE(Encode(k58, "\n").ends_with("==\n"));
}

TEST(Base64, RandomInputsDecodeBackAndKeepTheLineShape)
{
    std::mt19937 random(1234);
    for (const std::string_view lineBreak : {std::string_view("\n"), std::string_view("\r\n")}) {
        // Sizes on both sides of the line and group edges, plus larger inputs that span many
        // lines.
        for (std::size_t size : {1u, 2u, 3u, 56u, 59u, 113u, 114u, 115u, 1000u, 4096u, 65537u}) {
            std::string input(size, '\0');
            for (char& c : input)
                c = static_cast<char>(random());
            const std::string encoded = Encode(input, lineBreak);
            ASSERT_TRUE(encoded.ends_with(lineBreak));
            std::string joined;
            std::size_t start = 0;
            for (std::size_t end; (end = encoded.find(lineBreak, start)) != std::string::npos;
                 start = end + lineBreak.size()) {
                const std::size_t lineLength = end - start;
                // Every line but the last is exactly 76 characters; the last may be empty.
                if (end + lineBreak.size() < encoded.size()) {
                    ASSERT_EQ(lineLength, 76u) << size;
                }
                // No stray '\n' inside a line, which only matters when the break is "\r\n".
                ASSERT_EQ(encoded.substr(start, lineLength).find('\n'), std::string::npos);
                joined += encoded.substr(start, lineLength);
            }
            // The text ends exactly at a break, with nothing after it.
            EXPECT_EQ(start, encoded.size());
            // AbortOnBase64DecodingErrors makes any character outside the alphabet fail the
            // decode, so the joined lines must be pure base64.
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(joined),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            ASSERT_TRUE(decoded) << size;
            EXPECT_EQ(decoded.decoded.toStdString(), input) << size;
        }
    }
}

TEST(Base64, CrLfBreaksEveryLine)
{
    EXPECT_EQ(Encode(k58, "\r\n"), kLine58.substr(0, 76) + "\r\n" + kLine58.substr(76) + "\r\n");
    EXPECT_EQ(Encode("", "\r\n"), "\r\n");
}

TEST(Base64, RefusesTooSmallOutputAndBadArgumentsWithoutWriting)
{
    const std::string input = Bytes(1000);
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    for (const std::string_view lineBreak : {std::string_view("\n"), std::string_view("\r\n")}) {
        const std::size_t needed = Base64Capacity(input.size(), lineBreak.size());
        std::vector<char> out(needed, '#');
        std::size_t length = 99;
        // One byte short: refused with -1, with the length and every buffer byte left as they
        // were.
        EXPECT_EQ(Base64Encode(in, input.size(), out.data(), needed - 1, &length, lineBreak), -1);
        EXPECT_EQ(length, 99u);
        EXPECT_EQ(std::string(out.data(), out.size()), std::string(needed, '#'));
        EXPECT_EQ(Base64Encode(in, input.size(), out.data(), needed, &length, lineBreak), 0);
        // The capacity is enough with nothing to spare: the NUL lands in its last byte.
        EXPECT_EQ(length, needed - 1);
    }
    std::vector<char> out(64);
    std::size_t length = 0;
    // Null input, null output, a null length pointer, an empty break and a three-character break
    // are each refused; one- and two-character breaks work above.
    EXPECT_EQ(Base64Encode(nullptr, 0, out.data(), out.size(), &length, "\n"), -1);
    EXPECT_EQ(Base64Encode(in, 3, nullptr, out.size(), &length, "\n"), -1);
    EXPECT_EQ(Base64Encode(in, 3, out.data(), out.size(), nullptr, "\n"), -1);
    EXPECT_EQ(Base64Encode(in, 3, out.data(), out.size(), &length, ""), -1);
    EXPECT_EQ(Base64Encode(in, 3, out.data(), out.size(), &length, "\r\n\r"), -1);
}

TEST(Base64, CapacityWithLineFeedIsTheClassicBound)
{
    for (std::size_t n : {0u, 1u, 57u, 58u, 1000u, 100000u}) {
        // g is the unbroken length, four characters per started group of three bytes. The
        // one-byte-break bound adds g / 76 breaks and two bytes more. Example: n = 57 gives 76 + 1
        // + 2 = 79, which holds the 78 characters and the NUL.
        const std::size_t g = 4 * ((n + 2) / 3);
        EXPECT_EQ(Base64Capacity(n, 1), g + g / 76 + 2) << n;
    }
}

TEST(Base64, Avx2AndPortableEncodersWriteTheSameLines)
{
    const Base64LinesEncoder avx2 = Base64Avx2Lines();
    if (avx2 == nullptr)
        GTEST_SKIP() << "no AVX2 encoder in this build or on this processor";
    const Base64LinesEncoder portable = Base64PortableLines();
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        // Rounds 0–2 try zero, one and two lines; the rest pick 0 to 63 lines.
        const std::size_t lines = round < 3 ? round : random() % 64;
        std::string input(lines * kBase64LineInput, '\0');
        // Random bytes, and runs of the extreme values that reach the alphabet's ends.
        const int fill = round % 3;
        for (char& c : input)
            c = static_cast<char>(fill == 0 ? random() : fill == 1 ? 0xFF : random() % 2 * 0xFF);
        for (const std::string_view lineBreak : {std::string_view("\n"), std::string_view("\r\n")}) {
            // These encoders take a count of whole lines and return the number of characters
            // written, 76 plus the break per line.
            const std::size_t size = lines * (76 + lineBreak.size());
            // One guard byte past the end catches a write beyond the text.
            std::string fromAvx2(size + 1, '#');
            std::string fromPortable(size + 1, '#');
            const auto* in = reinterpret_cast<const unsigned char*>(input.data());
            EXPECT_EQ(avx2(in, lines, fromAvx2.data(), lineBreak), size);
            EXPECT_EQ(portable(in, lines, fromPortable.data(), lineBreak), size);
            ASSERT_EQ(fromAvx2, fromPortable) << lines << " lines";
            ASSERT_EQ(fromAvx2.back(), '#');
        }
    }
}

TEST(Base64, PlainTextHasNoBreaks)
{
    // No breaks at all, not even a final one.
    EXPECT_EQ(Base64Plain(""), "");
    EXPECT_EQ(Base64Plain("a"), "YQ==");
    EXPECT_EQ(Base64Plain("ab"), "YWI=");
    EXPECT_EQ(Base64Plain(k58), kLine58);
}

class FileEncoding : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    QTemporaryDir m_dir;
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(FileEncoding, LoadsEveryByteFollowedByZero)
{
    const std::string bytes = Bytes(200000);
    const ByteBuffer loaded = LoadFileBytes(Write("data.bin", bytes));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::string(loaded.bytes.get(), loaded.length), bytes);
    // A zero byte follows the data and is not counted in length.
    EXPECT_EQ(loaded.bytes[loaded.length], '\0');
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(FileEncoding, EncodesWithTheGivenLineBreak)
{
    const std::string path = Write("data.bin", k58);
    const ByteBuffer encoded = EncodeFileBase64(path, "\r\n");
    ASSERT_TRUE(encoded);
    EXPECT_EQ(std::string(encoded.bytes.get(), encoded.length), Encode(k58, "\r\n"));
    // An empty file encodes to the lone break, the same as Encode("").
    const ByteBuffer empty = EncodeFileBase64(Write("empty", ""), "\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::string(empty.bytes.get(), empty.length), "\n");
}

TEST_F(FileEncoding, UnopenableFileTellsTheUserAndGivesNothing)
{
    const std::string missing = m_dir.filePath("missing").toStdString();
    // A missing file for one helper and a directory for the other; each raises its own box.
    EXPECT_FALSE(LoadFileBytes(missing));
    EXPECT_FALSE(EncodeFileBase64(m_dir.path().toStdString(), "\n"));
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    for (const MessageBoxRequest& box : m_boxes.Boxes()) {
        EXPECT_EQ(box.text, "Can't open File");
        EXPECT_EQ(box.caption, "Error");
        // A plain OK box with no owner window.
        EXPECT_EQ(box.type, MB_OK);
        EXPECT_EQ(box.owner, nullptr);
    }
}

// A FIFO or a device in place of a file is refused at once: opening a FIFO for reading would
// wait for a writer, and the window with it.
TEST_F(FileEncoding, AFifoOrADeviceIsRefusedWithoutWaiting)
{
    const std::string fifo = m_dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        // Both calls run on another thread, so a blocking open can be timed out rather than hang
        // the test.
        auto results = std::async(std::launch::async, [&] {
            return std::pair(EncodeFileBase64(path, "\r\n"), LoadFileBytes(path));
        });
        if (results.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked read go: a writer ends the FIFO's wait.
            for (int i = 0; i < 2; ++i)
                ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << path << " blocks the reader";
        }
        // get waits until both calls have returned.
        const auto [encoded, loaded] = results.get();
        EXPECT_FALSE(encoded) << path;
        EXPECT_FALSE(loaded) << path;
    }
    // Three paths, two calls each, one box per call: six.
    EXPECT_EQ(m_boxes.Boxes().size(), 6u);
}

} // namespace
