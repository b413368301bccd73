/*
 * Tests of a CVoiceRecorder capturing through a driven sound system installed for each test. Each
 * case starts recording, lets the driven capture device produce a known byte pattern and stops. It
 * then compares the recorder's length, its in-memory samples, its raw capture file and the WAV
 * file SaveWave writes. Start failures are injected one step at a time and must leave no device
 * open and no trace in later recordings. Other cases pin the 8 kHz 8-bit mono format, RIFF padding
 * and sizes, byte-to-millisecond conversion, offset clamping, a stop racing the audio thread,
 * cleanup on destruction and SaveWave's error codes.
 */
#include "TempFolder.h"
#include "VoiceTestSupport.h"

#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace voicetest;

namespace {

// Truncates each int to its low eight bits, so a header can mix char literals and hex values in
// one list.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// Copies count bytes starting at from; the caller must keep from + count within the vector.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// Reads a little-endian 32-bit value at offset at; for example, bytes E8 03 00 00 give 1000. The
// top byte is widened to unsigned first, because a promoted int shifted left by 24 can pass
// INT_MAX.
std::uint32_t Number(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

using VoiceCapture = DrivenVoiceTest;

TEST_F(VoiceCapture, ChoosesEightKilohertzEightBitMonoInAnEighteenByteRecord)
{
    CVoiceRecorder& voice = MakeRecorder();
    EXPECT_EQ(voice.FormatRecordSize(), 18u);
    ASSERT_EQ(voice.StartRecording(0), 0);
    EXPECT_EQ(audio.LastFormat(), (WaveFormat{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8}));
    // With 8000 bytes per second, 8000 bytes are one second.
    EXPECT_EQ(voice.BytesToMs(8000), 1000);
}

// One row of the start-failure table: a failure to inject into the driven audio, how many capture
// devices it reports, and the code StartRecording must return.
struct StartFailure {
    const char* name;
    DrivenWaveAudio::Faults faults;
    unsigned captureDevices;
    int expected;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const StartFailure& row, std::ostream* out)
{
    *out << row.name;
}

class VoiceStartFailure : public DrivenVoiceTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(VoiceStartFailure, ReturnsItsCodeReleasesTheDeviceAndCanStartAgain)
{
    const StartFailure& row = GetParam();
    audio.SetCaptureDeviceCount(row.captureDevices);
    recorder = std::make_unique<CVoiceRecorder>(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
    // The device count is set before the recorder is made, so Init sees it; Init is expected to
    // return 1 with no capture device and 0 otherwise.
    EXPECT_EQ(recorder->Init(), row.captureDevices == 0 ? 1 : 0);
    // The failures are set only after Init, so only StartRecording meets them.
    audio.SetFaults(row.faults);

    EXPECT_EQ(recorder->StartRecording(0), row.expected);
    // A failed start must leave both flags clear, every device closed and the position at zero.
    EXPECT_FALSE(recorder->m_bRecording);
    EXPECT_FALSE(recorder->m_bDeviceOpen);
    EXPECT_EQ(audio.OpenDeviceCount(), 0);
    EXPECT_EQ(recorder->GetPosition(), 0);

    // With no capture device there is nothing to retry.
    if (row.captureDevices == 0)
        return;
    // Nothing of the failed start sticks to the buffers.
    audio.SetFaults({});
    Record(1000);
    EXPECT_EQ(recorder->m_nLength, 1000);
    EXPECT_EQ(recorder->Samples(), Pattern(1000));
}

// Return codes rise with the failing step: open 1, either header prepare 2, first buffer 3, device
// start 4, second buffer 5. A missing capture device also gives 1. The lambda names each instance
// after its row.
INSTANTIATE_TEST_SUITE_P(Codes, VoiceStartFailure,
                         ::testing::Values(StartFailure{"DeviceOpen", {.open = true}, 1, 1},
                                           StartFailure{"FirstHeaderPrepare", {.prepare = 1}, 1, 2},
                                           StartFailure{"SecondHeaderPrepare", {.prepare = 2}, 1, 2},
                                           StartFailure{"FirstBuffer", {.addBuffer = 1}, 1, 3},
                                           StartFailure{"DeviceStart", {.start = true}, 1, 4},
                                           StartFailure{"SecondBuffer", {.addBuffer = 2}, 1, 5},
                                           StartFailure{"NoCaptureDevice", {}, 0, 1}),
                         [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

TEST_F(VoiceCapture, RecordingStoppedBeforeAnyByteSavesNothing)
{
    CVoiceRecorder& voice = MakeRecorder();
    // The raw capture file exists as soon as Init has run, before any recording starts.
    ASSERT_TRUE(fs::is_regular_file(voice.CaptureFilePath()));
    Record(0);
    EXPECT_EQ(voice.m_nLength, 0);
    EXPECT_EQ(fs::file_size(voice.CaptureFilePath()), 0u);
    const std::string wave = TempFolder::Path() + "empty.wav";
    // Saving an empty recording reports success yet creates no file.
    EXPECT_EQ(voice.SaveWave(wave), 0);
    EXPECT_FALSE(fs::exists(wave));
}

TEST_F(VoiceCapture, ARecordingInsideOneBufferIsWrittenAtTheStopAndSavedByteForByte)
{
    CVoiceRecorder& voice = MakeRecorder();
    ASSERT_EQ(voice.StartRecording(0), 0);
    // 57999 bytes stay inside the first buffer, so both buffers are still queued and the bytes
    // reach the raw file only at StopRecording.
    Capture().Produce(57999);
    EXPECT_EQ(Capture().Pending(), 2u) << "no buffer is full yet";
    // GetPosition counts the bytes captured so far, even those still in a queued buffer.
    EXPECT_EQ(voice.GetPosition(), 57999);
    voice.StopRecording();

    EXPECT_FALSE(voice.m_bRecording);
    EXPECT_EQ(audio.OpenDeviceCount(), 0);
    EXPECT_EQ(voice.m_nLength, 57999);
    EXPECT_EQ(ReadFile(voice.CaptureFilePath()), Pattern(57999));
    EXPECT_EQ(voice.Samples(), Pattern(57999));

    const std::string wave = TempFolder::Path() + "voice.wav";
    ASSERT_EQ(voice.SaveWave(wave), 0);
    const std::vector<std::uint8_t> file = ReadFile(wave);
    // The header is 12 + 26 + 12 + 8 = 58 bytes. With 57999 samples and one pad, the file is 58058
    // bytes, and the RIFF size is that less its own 8-byte header. At 8 bits mono one byte is one
    // sample, so fact and data both carry 57999.
    const std::vector<std::uint8_t> header = Bytes({
        'R',  'I',  'F',  'F',  0xC2, 0xE2, 0x00, 0x00, 'W',  'A',  'V',  'E',  // 58050 bytes follow
        'f',  'm',  't',  ' ',  18,   0,    0,    0,                            // F = 18
        0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40, 0x1F, 0x00, 0x00, // PCM, mono, 8000, 8000
        0x01, 0x00, 0x08, 0x00, 0x00, 0x00,                                     // align 1, 8 bits, extra 0
        'f',  'a',  'c',  't',  4,    0,    0,    0,    0x8F, 0xE2, 0x00, 0x00, // 57999 samples
        'd',  'a',  't',  'a',  0x8F, 0xE2, 0x00, 0x00,                         // D = 57999
    });
    ASSERT_EQ(file.size(), header.size() + 57999 + 1);
    EXPECT_EQ(Slice(file, 0, header.size()), header);
    EXPECT_EQ(Slice(file, header.size(), 57999), Pattern(57999));
    EXPECT_EQ(file.back(), 0) << "pad byte after the odd data chunk";
}

TEST_F(VoiceCapture, AnOddFormatRecordIsFollowedByAPadByte)
{
    // A 19-byte format record makes the fmt chunk odd, so a pad byte must follow it.
    audio.SetFormatRecordSize(19);
    CVoiceRecorder& voice = MakeRecorder();
    Record(1000);
    const std::string wave = TempFolder::Path() + "odd.wav";
    ASSERT_EQ(voice.SaveWave(wave), 0);
    const std::vector<std::uint8_t> file = ReadFile(wave);
    // 12 RIFF + 8 fmt header + 19 record + 1 pad + 12 fact + 8 data header + 1000 samples make
    // 1060; the data length is even, so no trailing pad follows.
    ASSERT_EQ(file.size(), 12u + 8 + 19 + 1 + 12 + 8 + 1000);
    EXPECT_EQ(Number(file, 4), file.size() - 8) << "the RIFF size counts the pad";
    EXPECT_EQ(Number(file, 16), 19u) << "the chunk size is the unpadded one";
    // These 20 bytes are the same 18 as before, then one more zero byte of the record and the pad.
    EXPECT_EQ(Slice(file, 20, 20), Bytes({0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40, 0x1F,
                                          0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Each later chunk moves by the pad: fact at 40 instead of 38, data at 52, samples at 60.
    EXPECT_EQ(Slice(file, 40, 8), Bytes({'f', 'a', 'c', 't', 4, 0, 0, 0}));
    EXPECT_EQ(Slice(file, 52, 8), Bytes({'d', 'a', 't', 'a', 0xE8, 0x03, 0, 0}));
    EXPECT_EQ(Slice(file, 60, 1000), Pattern(1000));
}

TEST_F(VoiceCapture, FactCountAndTimesFollowTheByteRate)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(58000);
    const std::string wave = TempFolder::Path() + "full.wav";
    ASSERT_EQ(voice.SaveWave(wave), 0);
    // The fact payload sits at 46, after 12 bytes of RIFF, 26 of fmt and the 8-byte fact header.
    EXPECT_EQ(Number(ReadFile(wave), 46), 58000u);

    // Milliseconds are bytes × 1000 / 8000, truncated toward zero: 12345 gives 1543, 7 gives 0,
    // and -8001 gives -1000 rather than -1001.
    const std::pair<std::int32_t, std::int32_t> times[] = {{58000, 7250}, {12345, 1543}, {0, 0},
                                                           {7, 0},        {8, 1},        {-8001, -1000}};
    for (const auto& [bytes, ms] : times)
        EXPECT_EQ(voice.BytesToMs(bytes), ms) << bytes;
}

TEST_F(VoiceCapture, PositionIsZeroWhenNothingRuns)
{
    CVoiceRecorder& voice = MakeRecorder();
    EXPECT_EQ(voice.GetPosition(), 0);
    ASSERT_EQ(voice.StartRecording(0), 0);
    Capture().Produce(5000);
    EXPECT_EQ(voice.GetPosition(), 5000);
    voice.StopRecording();
    EXPECT_EQ(voice.m_nLength, 5000);
    EXPECT_EQ(voice.GetPosition(), 0) << "even with a recording";
}

TEST_F(VoiceCapture, CaptureLongerThanABufferKeepsEveryByteInOrder)
{
    CVoiceRecorder& voice = MakeRecorder();
    ASSERT_EQ(voice.StartRecording(0), 0);
    // 210 deliveries of 333 bytes make 69930 bytes, enough for one buffer to fill, come back and
    // be queued again.
    for (int i = 0; i < 210; ++i)
        Capture().Produce(333);
    EXPECT_EQ(Capture().Pending(), 2u) << "the full buffer was handed back and queued again";
    voice.StopRecording();
    EXPECT_EQ(voice.m_nLength, 69930);
    EXPECT_EQ(ReadFile(voice.CaptureFilePath()), Pattern(69930));
    EXPECT_EQ(voice.Samples(), Pattern(69930));
}

TEST_F(VoiceCapture, StartOffsetIsClampedToTheRecording)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(4000);
    // 10000 lies past the 4000 recorded bytes, so the offset is clamped to the recording's length.
    ASSERT_EQ(voice.StartRecording(10000), 0);
    EXPECT_EQ(voice.StartOffset(), 4000);
    Capture().Produce(1000);
    // The position is the offset plus the bytes captured: 4000 + 1000.
    EXPECT_EQ(voice.GetPosition(), 5000);
    voice.StopRecording();
    EXPECT_EQ(voice.m_nLength, 5000);
    // The samples keep the first 4000 bytes and append the new capture, whose pattern starts again
    // from zero.
    std::vector<std::uint8_t> expected = Pattern(4000);
    const std::vector<std::uint8_t> added = Pattern(1000);
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(voice.Samples(), expected);
    EXPECT_EQ(ReadFile(voice.CaptureFilePath()), added) << "the raw file holds this capture only";

    // A negative offset is clamped to 0.
    ASSERT_EQ(voice.StartRecording(-20), 0);
    EXPECT_EQ(voice.StartOffset(), 0);
    voice.Stop();
}

// The device keeps delivering while the UI thread stops: the raw file and the copy in memory
// must hold exactly the pattern, whatever moment the stop meets.
TEST_F(VoiceCapture, StopRacingTheAudioThreadLosesAndDoublesNothing)
{
    // Thirty-three stop points from 0 to 80000 bytes; each round makes a fresh recorder, so each
    // capture begins a new pattern.
    for (std::int32_t target = 0; target <= 80000; target += 2500) {
        CVoiceRecorder& voice = MakeRecorder();
        ASSERT_EQ(voice.StartRecording(0), 0);
        // From here the driven device delivers on its own thread while this thread polls the
        // position and then stops.
        Capture().StartFreeRun(97);
        while (voice.GetPosition() < target)
            std::this_thread::yield();
        voice.StopRecording();
        // Bytes delivered between the last poll and the stop may add to the length but never take
        // from it.
        ASSERT_GE(voice.m_nLength, target);
        const auto length = static_cast<std::size_t>(voice.m_nLength);
        ASSERT_EQ(ReadFile(voice.CaptureFilePath()), Pattern(length)) << "target " << target;
        ASSERT_EQ(voice.Samples(), Pattern(length)) << "target " << target;
    }
}

// Lists the temp folder's direct entries, so a test can compare the folder before and after.
std::set<fs::path> FilesOfTheTempFolder()
{
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TempFolder::Path()))
        files.insert(entry.path());
    return files;
}

TEST_F(VoiceCapture, DestroyingTheRecorderWhileRecordingRemovesTheRawFileAndWritesNoWave)
{
    CVoiceRecorder& voice = MakeRecorder();
    const fs::path raw = voice.CaptureFilePath();
    // The snapshot without the raw file is what must remain: the raw file may go, but no new file
    // may appear.
    std::set<fs::path> expected = FilesOfTheTempFolder();
    ASSERT_EQ(expected.erase(raw), 1u);
    ASSERT_EQ(voice.StartRecording(0), 0);
    Capture().Produce(3000);
    // Destroying the recorder mid-capture must close the device, delete the raw file and write
    // nothing else.
    recorder.reset();
    EXPECT_EQ(FilesOfTheTempFolder(), expected);
    EXPECT_EQ(audio.OpenDeviceCount(), 0);
}

TEST_F(VoiceCapture, SaveWaveReportsWhatFailed)
{
    CVoiceRecorder& voice = MakeRecorder();
    Record(1001);
    // The code is -1 when the WAV cannot be created in a missing folder, and -2 when writing
    // fails, as every write to /dev/full does.
    EXPECT_EQ(voice.SaveWave(TempFolder::Path() + "missing/voice.wav"), -1);
    EXPECT_EQ(voice.SaveWave("/dev/full"), -2);

    // Without its raw file the recording cannot be saved, and no file is made.
    voice.DeleteCaptureFile();
    const std::string wave = TempFolder::Path() + "lost.wav";
    EXPECT_EQ(voice.SaveWave(wave), -5);
    EXPECT_FALSE(fs::exists(wave));
}

} // namespace
