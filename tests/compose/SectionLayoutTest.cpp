/*
 * Checks SectionLayout::Compute. It takes the section state before a header click, whether the
 * click opens or closes, which section it is, whether the window has sections at all, the two band
 * deltas and the header row height. It returns the window's height change, the attachment group's
 * shift and the state after the click. One table-driven test covers every layout case. Two more
 * tests check when the change clears the layout-ready flag and what an unknown section does.
 */
#include "SectionLayout.h"

#include <gtest/gtest.h>

namespace {

using SectionLayout::Attachments;
using SectionLayout::Voice;

// With these values each expected delta in the table reads as a sum of them: 50 is -VoiceDelta +
// Row, 80 is -AttachDelta - Row, and 30 is -VoiceDelta alone.
constexpr int VoiceDelta = -30;
constexpr int AttachDelta = -100;
constexpr int Row = 20;

// One table row holds the state and click fed to Compute, then the expected window delta,
// attachment group delta and open flags after it.
struct Case {
    const char* name;
    SectionLayout::State before;
    bool open;
    int section;
    bool fullWindow;
    int windowDelta;
    int attachGroupDelta;
    bool voiceOpenAfter;
    bool attachOpenAfter;
};

// {voiceOpen, attachOpen, voiceToggled, attachToggledLower}
const Case Cases[] = {
    {"set-up closes the voice band only",
     {false, false, false, false},
     false,
     Voice,
     true,
     -30,
     -30,
     false,
     false},
    {"set-up closes the attachments with their row",
     {false, false, false, false},
     false,
     Attachments,
     true,
     -100,
     0,
     false,
     false},
    {"voice opens with the attachment row",
     {false, false, true, false},
     true,
     Voice,
     true,
     50,
     30,
     true,
     false},
    {"voice closes with the attachment row",
     {true, false, true, false},
     false,
     Voice,
     true,
     -50,
     -30,
     false,
     false},
    {"voice opens beside open attachments",
     {false, true, true, false},
     true,
     Voice,
     true,
     30,
     30,
     true,
     true},
    {"voice closes beside open attachments",
     {true, true, true, false},
     false,
     Voice,
     true,
     -30,
     -30,
     false,
     true},
    {"shared-row header opens the attachments",
     {false, false, false, false},
     true,
     Attachments,
     true,
     100,
     0,
     false,
     true},
    {"own-row header closes them again",
     {false, true, false, true},
     false,
     Attachments,
     true,
     -100,
     0,
     false,
     false},
    {"own-row header opens the band below open voice",
     {true, false, true, true},
     true,
     Attachments,
     true,
     80,
     0,
     true,
     true},
    {"own-row header closes the band, the row stays",
     {true, true, true, true},
     false,
     Attachments,
     true,
     -80,
     0,
     true,
     false},
    {"without sections no row is counted",
     {false, false, true, false},
     true,
     Voice,
     false,
     30,
     30,
     true,
     false},
};

TEST(SectionLayout, HeightChangesForEveryCase)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const SectionLayout::Change change =
            SectionLayout::Compute(c.before, c.open, c.section, c.fullWindow, VoiceDelta, AttachDelta, Row);
        EXPECT_EQ(change.windowDelta, c.windowDelta);
        EXPECT_EQ(change.attachGroupDelta, c.attachGroupDelta);
        EXPECT_EQ(change.after.voiceOpen, c.voiceOpenAfter);
        EXPECT_EQ(change.after.attachOpen, c.attachOpenAfter);
        // Every case expects voiceToggled to come out as it went in, so Compute moves only the
        // open flags here.
        EXPECT_EQ(change.after.voiceToggled, c.before.voiceToggled);
    }
}

TEST(SectionLayout, TheSetUpVoiceCloseAloneLeavesTheLayoutReady)
{
    // During set-up nothing has been toggled and no WM_SIZE is to be swallowed.
    EXPECT_FALSE(SectionLayout::Compute({}, false, Voice, true, -1, -1, 1).clearsLayoutReady);
    // Once voice has been toggled, closing it clears the flag, and so does closing attachments
    // from a state where they are open.
    EXPECT_TRUE(
        SectionLayout::Compute({true, false, true, false}, false, Voice, true, -1, -1, 1).clearsLayoutReady);
    EXPECT_TRUE(SectionLayout::Compute({false, true, false, false}, false, Attachments, true, -1, -1, 1)
                    .clearsLayoutReady);
}

TEST(SectionLayout, AnUnknownSectionChangesNothing)
{
    const SectionLayout::State before{true, false, true, false};
    // Section 4 is neither Voice nor Attachments, so Compute returns no height change, keeps the
    // state and leaves the flag alone.
    const SectionLayout::Change change = SectionLayout::Compute(before, true, 4, true, -30, -100, 20);
    EXPECT_EQ(change.windowDelta, 0);
    EXPECT_EQ(change.after.voiceOpen, true);
    EXPECT_FALSE(change.clearsLayoutReady);
}

} // namespace
