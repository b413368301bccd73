/*
 * Checks MessageBox in two modes. With ZUP_EMAIL_BATCH set, it prints one line, "ZUPEmail:
 * caption: text", to standard error and returns the box's default button. With a
 * zuptest::MessageBoxRecorder installed, it records each box and returns the answer the test set.
 */
#include "MessageBox.h"

#include "TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct BatchCase {
    UINT type;
    int answer;
};

TEST(MessageBox, BatchModePrintsOneLineAndTakesTheDefaultButton)
{
    // The first button is the default unless MB_DEFBUTTON2 is given, which makes Cancel or No the
    // answer. An icon flag does not change the answer.
    const BatchCase cases[] = {
        {MB_OK, IDOK},       {MB_OK | MB_ICONSTOP, IDOK},
        {MB_OKCANCEL, IDOK}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},   {MB_YESNO | MB_DEFBUTTON2, IDNO},
    };
    // The third argument, 1, overwrites any value already set. The variable is unset at the end so
    // later tests do not run in batch mode.
    setenv("ZUP_EMAIL_BATCH", "1", 1);
    for (const BatchCase& c : cases) {
        ::testing::internal::CaptureStderr();
        const int answer = MessageBox(nullptr, "Can't open File", "Error", c.type);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ZUPEmail: Error: Can't open File\n");
        EXPECT_EQ(answer, c.answer) << c.type;
    }
    ::testing::internal::CaptureStderr();
    // With no caption given, the caption is DefaultMessageBoxCaption.
    MessageBox(nullptr, "Invalid Address");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("ZUPEmail: ") + DefaultMessageBoxCaption + ": Invalid Address\n");
    // A text of several lines still makes one line.
    ::testing::internal::CaptureStderr();
    MessageBox(nullptr, "Refused:\na@example.com (550)\nb@example.com (553)", "Error");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ZUPEmail: Error: Refused: a@example.com (550) b@example.com (553)\n");
    unsetenv("ZUP_EMAIL_BATCH");
}

TEST(MessageBox, AnInstalledHandlerRecordsAndAnswers)
{
    zuptest::MessageBoxRecorder boxes;
    boxes.Answer(IDNO);
    EXPECT_EQ(MessageBox(nullptr, "first", "One", MB_YESNO), IDNO);
    // The OK/Cancel box is expected to answer IDOK even though IDNO was set. An empty caption is
    // recorded as the default caption.
    EXPECT_EQ(MessageBox(nullptr, "second", "", MB_OKCANCEL), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "One");
    EXPECT_EQ(boxes.Boxes()[1].text, "second");
    EXPECT_EQ(boxes.Boxes()[1].caption, DefaultMessageBoxCaption);
}

} // namespace
