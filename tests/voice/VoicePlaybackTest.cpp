/*
 * Tests of a CVoiceRecorder playing back what it recorded through the driven playback device, with
 * a message log standing in for the window. Playback runs from a clamped offset to the end, after
 * which the recorder posts WM_VOICE_PLAYBACK_DONE exactly once. Stopping or destroying the
 * recorder before that posts nothing. A failure at any playback step must leave playing cleared
 * and the device released, and a later recording must still arrive whole.
 */
#include "TestSupport.h"
#include "VoiceTestSupport.h"

using namespace voicetest;

namespace {

// The one message that ends a playback, carrying zero in both of its values.
const zuptest::MessageRecorder::Message PlaybackDone{WM_VOICE_PLAYBACK_DONE, 0, 0};

using VoicePlayback = DrivenVoiceTest;

TEST_F(VoicePlayback, PlaysFromTheOffsetToTheEndAndPostsDoneOnce)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(40000);
    voice.StartPlayback(20000);
    ASSERT_TRUE(voice.m_bPlaying);
    EXPECT_TRUE(voice.m_bDeviceOpen);
    // Playback starts at the offset, so the position reads 20000 before a byte plays.
    EXPECT_EQ(voice.GetPosition(), 20000);
    // Four plays of 5000 bytes move the position to 25000, 30000, 35000 and 40000.
    for (std::int32_t position = 25000; position <= 40000; position += 5000) {
        Playback().Play(5000);
        EXPECT_EQ(voice.GetPosition(), position);
    }
    // The message arrives asynchronously, so the test waits for it and then pumps events, so that
    // a second message would show too.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !log.Messages().empty(); }));
    zuptest::PumpEvents();
    EXPECT_EQ(log.Messages(), std::vector{PlaybackDone});
    // Only the bytes from offset 20000 to the end were played.
    const std::vector<std::uint8_t> secondHalf(voice.Samples().begin() + 20000, voice.Samples().end());
    EXPECT_EQ(audio.Played(), secondHalf);

    // The window's answer to the message: stop, which posts nothing more.
    voice.Stop();
    EXPECT_FALSE(voice.m_bPlaying);
    EXPECT_FALSE(voice.m_bDeviceOpen);
    EXPECT_EQ(audio.OpenDeviceCount(), 0);
    zuptest::PumpEvents();
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(voice.m_nLength, 40000) << "playback leaves the recording as it was";
}

TEST_F(VoicePlayback, StopWhilePlayingPostsNothing)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(40000);
    voice.StartPlayback(0);
    ASSERT_TRUE(voice.m_bPlaying);
    Playback().Play(1000);
    voice.Stop();
    EXPECT_FALSE(voice.m_bPlaying);
    EXPECT_EQ(audio.OpenDeviceCount(), 0);
    zuptest::PumpEvents();
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(VoicePlayback, DestroyingTheRecorderWhilePlayingPostsNothing)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(4000);
    voice.StartPlayback(0);
    Playback().Play(100);
    // Destroying the recorder mid-playback must close the device without posting.
    recorder.reset();
    EXPECT_EQ(audio.OpenDeviceCount(), 0);
    zuptest::PumpEvents();
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(VoicePlayback, AnOffsetAtOrBeyondTheEndPlaysNothingAndIsDoneAtOnce)
{
    // An offset equal to the length and one past it are both clamped to 4000.
    for (const std::int32_t offset : {4000, 9999}) {
        // The log outlives each recorder, so it is cleared each round.
        log.Clear();
        CVoiceRecorder& voice = MakeRecorder();
        Record(4000);
        voice.StartPlayback(offset);
        EXPECT_EQ(voice.StartOffset(), 4000);
        ASSERT_TRUE(zuptest::WaitUntil([&] { return !log.Messages().empty(); })) << offset;
        zuptest::PumpEvents();
        EXPECT_EQ(log.Messages(), std::vector{PlaybackDone});
        // Done is posted even though not one byte reached the device.
        EXPECT_TRUE(audio.Played().empty());
        voice.Stop();
    }
}

// A row naming one playback step and the injected failure that stops it.
struct PlaybackFailure {
    const char* name;
    DrivenWaveAudio::Faults faults;
};

void PrintTo(const PlaybackFailure& row, std::ostream* out)
{
    *out << row.name;
}

class VoicePlaybackFailure : public DrivenVoiceTest, public ::testing::WithParamInterface<PlaybackFailure> {};

TEST_P(VoicePlaybackFailure, LeavesPlayingClearAndTheDeviceReleased)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(2000);
    // The failure is set after Record, so only StartPlayback meets it.
    audio.SetFaults(GetParam().faults);
    voice.StartPlayback(0);
    EXPECT_FALSE(voice.m_bPlaying);
    EXPECT_FALSE(voice.m_bDeviceOpen);
    EXPECT_EQ(audio.OpenDeviceCount(), 0);
    zuptest::PumpEvents();
    // A failed start posts no done message.
    EXPECT_TRUE(log.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, VoicePlaybackFailure,
                         ::testing::Values(PlaybackFailure{"DeviceOpen", {.open = true}},
                                           PlaybackFailure{"HeaderPrepare", {.prepare = 2}},
                                           PlaybackFailure{"BufferWrite", {.addBuffer = 1}}),
                         [](const ::testing::TestParamInfo<PlaybackFailure>& info) {
                             return info.param.name;
                         });

TEST_F(VoicePlayback, RecordingAgainAfterPlaybackUsesWholeBuffers)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(1000);
    voice.StartPlayback(0);
    Playback().Play(1000);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !log.Messages().empty(); }));
    voice.Stop();

    // Once the playback device has been used, a 60000-byte capture must still arrive complete in
    // memory and in the raw file.
    Record(60000);
    EXPECT_EQ(voice.m_nLength, 60000);
    EXPECT_EQ(voice.Samples(), Pattern(60000));
    EXPECT_EQ(ReadFile(voice.CaptureFilePath()), Pattern(60000));
}

} // namespace
