// The sound server's devices and the recorder under many rounds of real notifications: closing
// and resetting while buffers keep coming back, and stopping at every point of the capture
// hand-off. These are the cases to run under ThreadSanitizer (see the README).

#include "PulseWaveDevice.h"
#include "TestSupport.h"
#include "VoiceTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace voicetest;
using namespace std::chrono_literals;

namespace {

constexpr WaveFormat Voice{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8};
// 10 ms of voice, so that notifications come many times a second.
constexpr std::uint32_t SmallBuffer = 80;
// Ends the handing back, so that a reset that kept returning buffers would still end.
constexpr int MaxReturns = 5000;

// A device of the sound server with two small buffers, each handed straight back to it from
// its notification (as the recorder does) while requeue is set.
class Requeuing {
public:
    explicit Requeuing(WaveDirection direction) : m_direction(direction)
    {
        for (int i = 0; i < 2; ++i) {
            m_buffers[i].assign(SmallBuffer, 0x80);
            headers[i] = WaveHeader{m_buffers[i].data(), SmallBuffer, 0, 0, 0};
        }
        device =
            PulseWaveDevice::Open(direction, Voice, [this](UINT, WaveHeader* header) { OnBack(*header); });
        m_device = device.get();
    }

    // Hands both buffers over and, for capture, starts.
    bool Begin()
    {
        if (!device)
            return false;
        for (WaveHeader& header : headers) {
            if (!device->PrepareHeader(header) || !device->AddBuffer(header))
                return false;
        }
        return m_direction == WaveDirection::Playback || device->Start();
    }

    WaveHeader headers[2];
    std::atomic<bool> requeue = true;
    std::atomic<int> returned = 0;
    // Notifications running now.
    std::atomic<int> inside = 0;
    // Notifications per header on the test's thread: those of a reset.
    int returnedHere[2] = {0, 0};

private:
    void OnBack(WaveHeader& header)
    {
        ++inside;
        if (std::this_thread::get_id() == m_testThread)
            ++returnedHere[&header == &headers[0] ? 0 : 1];
        if (++returned < MaxReturns && requeue)
            m_device->AddBuffer(header);
        --inside;
    }

    const WaveDirection m_direction;
    const std::thread::id m_testThread = std::this_thread::get_id();
    std::vector<std::uint8_t> m_buffers[2];
    WaveDevice* m_device = nullptr;

public:
    // Last, so that it goes first.
    std::unique_ptr<WaveDevice> device;
};

class SoundServerThreads : public ::testing::TestWithParam<WaveDirection> {
protected:
    void SetUp() override
    {
        if (!HaveSoundServer())
            GTEST_SKIP() << "no private sound server; tools/run-tests.sh starts one";
    }
};

TEST_P(SoundServerThreads, ClosingWhileBuffersComeBackLeavesNothingRunningOrHeld)
{
    for (int round = 0; round < 16; ++round) {
        Requeuing flow(GetParam());
        ASSERT_TRUE(flow.Begin());
        // Each round closes at another point of the flow.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return flow.returned >= 4 + round; }, 10s));
        flow.device.reset();
        EXPECT_EQ(flow.inside, 0) << "round " << round;
        for (const WaveHeader& header : flow.headers)
            EXPECT_EQ(header.flags & WHDR_INQUEUE, 0u) << "round " << round;
    }
}

TEST_P(SoundServerThreads, ResetHandsBackEachHeldBufferOnceThoughItIsHandedBackAgain)
{
    for (int round = 0; round < 8; ++round) {
        Requeuing flow(GetParam());
        ASSERT_TRUE(flow.Begin());
        ASSERT_TRUE(zuptest::WaitUntil([&] { return flow.returned >= 4 + round; }, 10s));
        flow.device->Reset();
        EXPECT_EQ(flow.returnedHere[0], 1) << "round " << round;
        EXPECT_EQ(flow.returnedHere[1], 1) << "round " << round;
        // Asked under the device's lock: a buffer it holds cannot be unprepared.
        for (WaveHeader& header : flow.headers)
            EXPECT_FALSE(flow.device->UnprepareHeader(header))
                << "handed back again, so held; round " << round;
        flow.requeue = false;
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, SoundServerThreads,
                         ::testing::Values(WaveDirection::Capture, WaveDirection::Playback),
                         [](const ::testing::TestParamInfo<WaveDirection>& info) {
                             return info.param == WaveDirection::Capture ? "Capture" : "Playback";
                         });

// The sound server at 48 kHz, 16-bit stereo: a recorder buffer comes back every third of a second.
class FastSoundServer : public WaveAudio {
public:
    FastSoundServer() { WaveAudio::Install(this); }
    ~FastSoundServer() override { WaveAudio::Install(nullptr); }
    bool FirstPcmFormat(std::uint8_t* record, std::uint32_t size) const override
    {
        if (record == nullptr || size < WaveFormat::RecordSize)
            return false;
        WaveFormat{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16}.ToRecord(record, size);
        return true;
    }
};

// Stops recording from a fragment before the first buffer comes back to a fragment after it,
// so that the stop meets the audio thread's hand-off at every stage; then plays the recording
// and stops it at points up to its end, where the done notification races the stop.
TEST(SoundServerRecorder, StoppingAroundTheHandOffKeepsTheRecordingWhole)
{
    if (!HaveSoundServer())
        GTEST_SKIP() << "no private sound server; tools/run-tests.sh starts one";
    const FastSoundServer fast;
    constexpr auto Buffer = static_cast<std::int32_t>(CVoiceRecorder::VOICE_BUFFER_SIZE);
    constexpr std::int32_t Fragment = 9600;
    constexpr int Rounds = 12;
    for (int round = 0; round < Rounds; ++round) {
        zuptest::MessageRecorder log;
        CVoiceRecorder voice(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
        ASSERT_EQ(voice.Init(), 0);
        ASSERT_EQ(voice.StartRecording(0), 0) << "round " << round;
        const std::int32_t stopAt = Buffer - Fragment + round * 2 * Fragment / Rounds;
        std::int32_t seen = 0;
        ASSERT_TRUE(zuptest::WaitUntil([&] { return (seen = voice.GetPosition()) >= stopAt; }, 10s));
        voice.StopRecording();

        EXPECT_GE(voice.m_nLength, seen) << "nothing captured before the stop is lost; round " << round;
        const std::vector<std::uint8_t> file = ReadFile(voice.CaptureFilePath());
        EXPECT_EQ(file.size(), static_cast<std::size_t>(voice.m_nLength)) << "round " << round;
        EXPECT_TRUE(voice.Samples() == file) << "the samples are the file's bytes; round " << round;
        EXPECT_FALSE(voice.m_bDeviceOpen);

        voice.StartPlayback(0);
        ASSERT_TRUE(voice.m_bPlaying) << "round " << round;
        const std::int32_t playTo = voice.m_nLength * (round + 1) / Rounds;
        ASSERT_TRUE(zuptest::WaitUntil(
            [&] { return voice.GetPosition() >= playTo || !log.Messages().empty(); }, 10s));
        voice.Stop();
        zuptest::PumpEvents();
        EXPECT_LE(log.Messages().size(), 1u) << "one done message at most; round " << round;
        EXPECT_FALSE(voice.m_bDeviceOpen);
    }
}

} // namespace
