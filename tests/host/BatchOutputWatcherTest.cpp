/*
 * Checks that a started BatchOutputWatcher passes everything written to stderr on unchanged, while
 * raising messageBox for lines of the form "ZUPEmail: caption: text". A line written in two pieces
 * is reported once, when complete, and a trailing piece with no line end is still passed on.
 */
#include "BatchOutputWatcher.h"

#include "TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

TEST(BatchOutputWatcher, ReportsBoxLinesAndPassesEverythingOn)
{
    std::vector<std::pair<QString, QString>> boxes;
    ::testing::internal::CaptureStderr(); // what the watcher passes on lands here
    {
        BatchOutputWatcher watcher;
        QObject::connect(
            &watcher, &BatchOutputWatcher::messageBox,
            [&](const QString& caption, const QString& text) { boxes.emplace_back(caption, text); });
        ASSERT_TRUE(watcher.Start());
        std::fprintf(stderr, "a warning of some library\n");
        std::fprintf(stderr, "ZUPEmail: Error: Can't Connect To Server , check server settings\n");
        std::fprintf(stderr, "ZUPEmail: ZUP Email: Invalid ");
        std::fflush(stderr);
        std::fprintf(stderr, "Address\nno line end at the close");
        std::fflush(stderr);
        // Two boxes are expected: the first line, without the ZUPEmail prefix, must not raise one.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return boxes.size() == 2; }));
    }
    const std::string passedOn = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(passedOn, "a warning of some library\n"
                        "ZUPEmail: Error: Can't Connect To Server , check server settings\n"
                        "ZUPEmail: ZUP Email: Invalid Address\n"
                        "no line end at the close");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].first, "Error");
    EXPECT_EQ(boxes[0].second, "Can't Connect To Server , check server settings");
    EXPECT_EQ(boxes[1].first, "ZUP Email");
    EXPECT_EQ(boxes[1].second, "Invalid Address");
}

} // namespace
