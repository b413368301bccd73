// A recording saved with a draft comes back into a new recorder (as when a draft reopens in
// another process): the same format and samples, played as they were recorded, and written out
// again byte for byte. What is not such a WAV file is refused.

#include "TempFolder.h"
#include "TestSupport.h"
#include "VoiceTestSupport.h"

using namespace voicetest;

namespace {

using VoiceReload = DrivenVoiceTest;

// Copies the bytes into the char vector that LoadWave takes.
std::vector<char> Chars(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

TEST_F(VoiceReload, ASavedRecordingPlaysAndSavesAgainAsItWas)
{
    CVoiceRecorder& first = MakeRecorder();
    // 24001 is odd, so the saved file ends in a pad byte that the reload must accept and write
    // again.
    Record(24001);
    const std::string saved = TempFolder::Path() + "reload-first.wav";
    ASSERT_EQ(first.SaveWave(saved), 0);
    const std::vector<std::uint8_t> wave = ReadFile(saved);
    const std::vector<std::uint8_t> samples = first.Samples();

    // A recorder of its own, as the reopened window has.
    CVoiceRecorder second(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
    ASSERT_EQ(second.Init(), 0);
    ASSERT_TRUE(second.LoadWave(Chars(wave)));
    EXPECT_EQ(second.m_nLength, 24001);
    EXPECT_EQ(second.Samples(), samples);
    EXPECT_EQ(second.FormatRecordSize(), first.FormatRecordSize());
    // The loaded format keeps 8000 bytes per second.
    EXPECT_EQ(second.BytesToMs(8000), 1000);

    const std::string again = TempFolder::Path() + "reload-second.wav";
    ASSERT_EQ(second.SaveWave(again), 0);
    // Saving what was loaded must reproduce the first file byte for byte.
    EXPECT_EQ(ReadFile(again), wave);

    second.StartPlayback(0);
    ASSERT_TRUE(second.m_bPlaying);
    Playback().Play(24001);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !log.Messages().empty(); }));
    second.Stop();
    EXPECT_EQ(audio.Played(), samples);
    // Removes both WAV files so they do not remain in the temp folder.
    std::remove(saved.c_str());
    std::remove(again.c_str());
}

// A named way to spoil a good WAV file: bytes takes the good file and returns the spoiled one.
struct BadWave {
    const char* name;
    std::vector<char> (*bytes)(std::vector<char> good);
};

const BadWave BadWaves[] = {
    {"Empty", [](std::vector<char>) { return std::vector<char>(); }},
    {"NotRiff",
     [](std::vector<char> good) {
         // Overwrites the first letter of RIFF.
         good[0] = 'X';
         return good;
     }},
    {"NotWave",
     [](std::vector<char> good) {
         // Offset 8 holds the first letter of WAVE.
         good[8] = 'X';
         return good;
     }},
    {"CutInItsData",
     [](std::vector<char> good) {
         // Drops the last 10 sample bytes, so the data chunk claims more than the file holds.
         good.resize(good.size() - 10);
         return good;
     }},
    {"NoDataChunk",
     [](std::vector<char> good) {
         // Keeps only the RIFF header, the fmt header and its 18-byte record, ending before fact
         // and data.
         good.resize(12 + 8 + 18);
         return good;
     }},
    {"ChunkLongerThanTheFile",
     [](std::vector<char> good) {
         // Bytes 16 to 19 hold the fmt chunk's size; read little-endian they give 0x7FFFFFFF, far
         // past the end of the file.
         good[16] = '\xff';
         good[17] = '\xff';
         good[18] = '\xff';
         good[19] = '\x7f';
         return good;
     }},
};

void PrintTo(const BadWave& bad, std::ostream* out)
{
    *out << bad.name;
}

class VoiceReloadRefuses : public DrivenVoiceTest, public ::testing::WithParamInterface<BadWave> {};

TEST_P(VoiceReloadRefuses, WhatIsNotAWholeWaveFileAndKeepsNothing)
{
    CVoiceRecorder& first = MakeRecorder();
    Record(1000);
    const std::string saved = TempFolder::Path() + "reload-bad.wav";
    ASSERT_EQ(first.SaveWave(saved), 0);
    // The bad file comes from a real save, so each case differs from a valid file only by its one
    // change.
    const std::vector<char> bad = GetParam().bytes(Chars(ReadFile(saved)));
    std::remove(saved.c_str());

    CVoiceRecorder second(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
    ASSERT_EQ(second.Init(), 0);
    // A refused load must leave the recorder with no length and no samples.
    EXPECT_FALSE(second.LoadWave(bad));
    EXPECT_EQ(second.m_nLength, 0);
    EXPECT_TRUE(second.Samples().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceReloadRefuses, ::testing::ValuesIn(BadWaves),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
