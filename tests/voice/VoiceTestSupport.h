#pragma once
// What the voice tests share: a driven sound system installed for the test, a window that
// records the messages posted to it, and file helpers.

#include "CVoiceRecorder.h"
#include "DrivenWaveAudio.h"
#include "DrivenWaveDevice.h"
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace voicetest {

// tools/run-tests.sh starts a private sound server for the tests that need one, and says so
// here; without it they skip.
inline bool HaveSoundServer()
{
    return std::getenv("ZUP_TEST_SOUND_SERVER") != nullptr;
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The pattern a driven capture delivers, from a position of the capture on.
inline std::vector<std::uint8_t> Pattern(std::size_t count, std::uint64_t from = 0)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = DrivenWaveAudio::PatternByte(from + i);
    return bytes;
}

// Every test runs against a driven sound system and a fresh recorder notifying a message log.
class DrivenVoiceTest : public ::testing::Test {
protected:
    void SetUp() override { WaveAudio::Install(&audio); }
    void TearDown() override
    {
        recorder.reset();
        WaveAudio::Install(nullptr);
    }

    CVoiceRecorder& MakeRecorder()
    {
        recorder = std::make_unique<CVoiceRecorder>(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
        EXPECT_EQ(recorder->Init(), 0);
        return *recorder;
    }

    DrivenWaveDevice& Capture() { return *audio.Device(WaveDirection::Capture); }
    DrivenWaveDevice& Playback() { return *audio.Device(WaveDirection::Playback); }

    // Records count bytes of the pattern from the recorder's start offset on.
    void Record(std::int32_t count, std::int32_t startOffset = 0)
    {
        ASSERT_EQ(recorder->StartRecording(startOffset), 0);
        Capture().Produce(static_cast<std::uint32_t>(count));
        recorder->StopRecording();
    }

    DrivenWaveAudio audio;
    zuptest::MessageRecorder log;
    std::unique_ptr<CVoiceRecorder> recorder;
};

} // namespace voicetest
