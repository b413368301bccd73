/*
 * Drives the progress printer with a fake millisecond clock and captures what it writes into
 * memory. Plain output prints at most one line a second, but always prints the whole; on a
 * terminal one line is redrawn with a carriage return and ended by a single newline; a total of
 * zero writes nothing.
 */
#include "SendProgressPrinter.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What a printer writes, read back once it is done.
class Capture {
public:
    // open_memstream gives a FILE that writes into a growing heap buffer; m_buffer and m_size are
    // valid only after a flush or a close.
    Capture() : m_file(open_memstream(&m_buffer, &m_size)) {}
    ~Capture()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
        std::free(m_buffer);
    }
    std::FILE* File() const { return m_file; }
    std::string Text()
    {
        std::fflush(m_file);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    // m_file is declared after the buffer and size, so they are already initialised when
    // open_memstream writes through their addresses.
    std::FILE* m_file;
};

constexpr qint64 MiB = 1024 * 1024;

struct Step {
    qint64 atMs;
    qint64 sent;
};

TEST(SendProgressPrinter, PrintsAtMostOnceASecondAndTheWholeAlways)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string lines;
    } cases[] = {
        {"first share at once, then once a second",
         {{0, 1 * MiB}, {400, 2 * MiB}, {999, 3 * MiB}, {1000, 4 * MiB}, {1500, 5 * MiB}, {2100, 6 * MiB}},
         "zup-host: sent 10% (1.00 MiB of 10.00 MiB)\n"
         "zup-host: sent 40% (4.00 MiB of 10.00 MiB)\n"
         "zup-host: sent 60% (6.00 MiB of 10.00 MiB)\n"},
        {"the whole even within the second",
         {{0, 1 * MiB}, {10, 10 * MiB}},
         "zup-host: sent 10% (1.00 MiB of 10.00 MiB)\n"
         "zup-host: sent 100% (10.00 MiB of 10.00 MiB)\n"},
        {"the same text is not repeated",
         {{0, 10 * MiB}, {3000, 10 * MiB}},
         "zup-host: sent 100% (10.00 MiB of 10.00 MiB)\n"},
    };
    // In the first case, 1 MiB at 0 ms prints at once. 400 and 999 ms fall within that second;
    // 1000 ms prints 4 MiB; 1500 is again within a second of it; 2100 prints 6 MiB.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture out;
        qint64 now = 0;
        // The clock reads now by reference, so each step's time is the one the printer sees.
        SendProgressPrinter printer(out.File(), false, [&now] { return now; });
        for (const Step& step : c.steps) {
            now = step.atMs;
            printer.OnProgress(step.sent, 10 * MiB);
        }
        printer.EndLine();
        EXPECT_EQ(out.Text(), c.lines);
    }
}

TEST(SendProgressPrinter, OnATerminalOneLineIsRewrittenAndEndedOnce)
{
    Capture out;
    qint64 now = 0;
    SendProgressPrinter printer(out.File(), true, [&now] { return now; });
    // 0 is shown in bytes and 2048 in KiB.
    printer.OnProgress(0, 2048);
    now = 1000;
    printer.OnProgress(2048, 2048);
    printer.EndLine();
    // A second EndLine adds no further newline.
    printer.EndLine();
    EXPECT_EQ(out.Text(), "\rzup-host: sent 0% (0 bytes of 2.00 KiB)\033[K"
                          "\rzup-host: sent 100% (2.00 KiB of 2.00 KiB)\033[K\n");
}

TEST(SendProgressPrinter, NothingIsWrittenWithoutProgress)
{
    Capture out;
    SendProgressPrinter printer(out.File(), true);
    // With a total of zero there is no progress to show, so nothing is written.
    printer.OnProgress(0, 0);
    printer.EndLine();
    EXPECT_EQ(out.Text(), "");
}

} // namespace
