// The recorder on the real sound server. tools/run-tests.sh starts a private server whose
// default source hears what is played to its default sink, and says so in
// ZUP_TEST_SOUND_SERVER; without it these tests skip.

#include "PulseWaveDevice.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "VoiceTestSupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace voicetest;
using namespace std::chrono_literals;

namespace {

// 8 kHz mono PCM with 8-bit samples: one byte per sample, so byte counts are sample counts and
// 8000 bytes make one second.
constexpr WaveFormat Voice{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8};
constexpr int ToneHz = 400;

// Unsigned samples centred on 128 with an amplitude of 100, ranging from 28 to 228. At 400 Hz one
// period is 20 samples; for example, i = 5 gives sin(π/2), so the sample is 228.
std::vector<std::uint8_t> Tone(std::uint32_t bytes)
{
    std::vector<std::uint8_t> tone(bytes);
    for (std::uint32_t i = 0; i < bytes; ++i)
        tone[i] = static_cast<std::uint8_t>(
            128 + std::lround(100 * std::sin(2 * std::numbers::pi * ToneHz * i / 8000.0)));
    return tone;
}

// Periods of a tone around the 8-bit midpoint, counted with some hysteresis against noise.
int Periods(const std::uint8_t* samples, std::size_t count)
{
    // A period is counted on each rise above 148 after the signal was low. It becomes low again
    // only below 108, so noise within 20 of the midpoint never adds a count. Half a second of the
    // tone, 4000 samples, gives about 200.
    int periods = 0;
    bool high = samples[0] >= 128;
    for (std::size_t i = 0; i < count; ++i) {
        if (!high && samples[i] > 148) {
            high = true;
            ++periods;
        } else if (high && samples[i] < 108) {
            high = false;
        }
    }
    return periods;
}

// Reads the WAV file with Python's own reader: "channels width rate frames sha256-of-frames".
std::string ReadWithPython(const std::string& path)
{
    QProcess python;
    // The script comes through -c and the WAV path as sys.argv[1]; Python prints its values
    // separated by spaces.
    python.start("python3", {"-c",
                             "import hashlib, sys, wave\n"
                             "w = wave.open(sys.argv[1], 'rb')\n"
                             "frames = w.readframes(w.getnframes())\n"
                             "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(),\n"
                             "      hashlib.sha256(frames).hexdigest())\n",
                             QString::fromStdString(path)});
    // A timeout or a non-zero exit returns a message that can never equal the expected line.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return "python failed: " + python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().trimmed().toStdString();
}

std::string Sha256(const std::vector<std::uint8_t>& bytes)
{
    // Lowercase hex, the same form as Python's hexdigest, so the two digests compare as plain
    // strings.
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Points the sound server's clients at another address while it lives.
class ServerAddress {
public:
    // qgetenv gives a null array when the variable is unset, which lets the destructor tell an
    // unset variable from an empty one.
    explicit ServerAddress(const QString& socketPath) : m_previous(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", "unix:" + socketPath.toLocal8Bit());
    }
    ~ServerAddress()
    {
        if (m_previous.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previous);
    }

private:
    const QByteArray m_previous;
};

TEST(SoundServer, WithoutAServerStartingFailsAtOnceAndQuietly)
{
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    // The socket path in an empty folder has nothing listening on it.
    const ServerAddress address(nowhere.filePath("native"));
    zuptest::MessageRecorder log;
    CVoiceRecorder voice(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
    ASSERT_EQ(voice.Init(), 0);

    ::testing::internal::CaptureStderr();
    const int started = voice.StartRecording(0);
    voice.StartPlayback(0);
    const std::string printed = ::testing::internal::GetCapturedStderr();

    // StartRecording returns 1 on failure, where the working test below expects 0.
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(voice.m_bRecording);
    EXPECT_FALSE(voice.m_bPlaying);
    EXPECT_FALSE(voice.m_bDeviceOpen);
    EXPECT_EQ(printed, "");
    // The device layer also refuses to open on its own, returning a null pointer.
    EXPECT_FALSE(PulseWaveDevice::Open(WaveDirection::Capture, Voice, [](UINT, WaveHeader*) {}));
}

// A server that takes the connection and never answers: opening gives up instead of hanging.
TEST(SoundServer, AServerThatNeverAnswersFailsTheOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("native").toStdString();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must both fit in sun_path, because memcpy copies the NUL as
    // well.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The socket listens but never accepts, so a client's connection waits in the backlog and is
    // never answered.
    ASSERT_EQ(::listen(listener, 4), 0);
    const ServerAddress silentServer(QString::fromStdString(path));

    zuptest::MessageRecorder log;
    CVoiceRecorder voice(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
    ASSERT_EQ(voice.Init(), 0);
    EXPECT_EQ(voice.StartRecording(0), 1);
    EXPECT_FALSE(voice.m_bDeviceOpen);

    ::close(listener);
}

TEST(SoundServer, CaptureResetHandsBackEveryBufferWithWhatItHolds)
{
    if (!HaveSoundServer())
        GTEST_SKIP() << "no private sound server; tools/run-tests.sh starts one";
    // Atomic, because notifications can arrive from the device's own thread.
    std::atomic<int> returned = 0;
    std::unique_ptr<WaveDevice> microphone =
        PulseWaveDevice::Open(WaveDirection::Capture, Voice, [&](UINT message, WaveHeader*) {
            if (message == MM_WIM_DATA)
                ++returned;
        });
    ASSERT_TRUE(microphone);
    std::vector<std::uint8_t> first(64000), second(64000);
    // Each buffer holds 64000 bytes, eight seconds at this format, so during the test only the
    // first receives any data.
    WaveHeader headers[2] = {{first.data(), 64000, 0, 0, 0}, {second.data(), 64000, 0, 0, 0}};
    for (WaveHeader& header : headers) {
        ASSERT_TRUE(microphone->PrepareHeader(header));
        ASSERT_TRUE(microphone->AddBuffer(header));
        // While the device holds a buffer, unpreparing it is refused.
        EXPECT_FALSE(microphone->UnprepareHeader(header)) << "a buffer the device holds stays with it";
    }
    std::uint32_t position = 0;
    ASSERT_TRUE(microphone->GetPosition(position));
    EXPECT_EQ(position, 0u) << "nothing is captured before the start";
    ASSERT_TRUE(microphone->Start());
    // 800 bytes is 100 ms of capture.
    ASSERT_TRUE(
        zuptest::WaitUntil([&] { return microphone->GetPosition(position) && position >= 800; }, 10s));

    // Reset hands back both buffers before it returns: the first holds everything captured so far,
    // the second holds nothing.
    microphone->Reset();
    EXPECT_EQ(returned, 2);
    ASSERT_TRUE(microphone->GetPosition(position));
    EXPECT_EQ(headers[0].bytesRecorded, position);
    EXPECT_EQ(headers[1].bytesRecorded, 0u);
    for (WaveHeader& header : headers) {
        // Once handed back, each buffer is prepared and done, and no longer queued.
        EXPECT_EQ(header.flags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_TRUE(microphone->UnprepareHeader(header));
    }
}

TEST(SoundServer, AnEmptyPlaybackBufferIsDoneAtOnce)
{
    if (!HaveSoundServer())
        GTEST_SKIP() << "no private sound server; tools/run-tests.sh starts one";
    std::atomic<bool> done = false;
    std::unique_ptr<WaveDevice> speaker = PulseWaveDevice::Open(
        WaveDirection::Playback, Voice, [&](UINT message, WaveHeader*) { done = message == MM_WOM_DONE; });
    ASSERT_TRUE(speaker);
    std::uint8_t nothing = 0;
    // A zero-length buffer gives the device nothing to play, so its done notification should come
    // without delay.
    WaveHeader header{&nothing, 0, 0, 0, 0};
    ASSERT_TRUE(speaker->PrepareHeader(header));
    ASSERT_TRUE(speaker->AddBuffer(header));
    EXPECT_TRUE(zuptest::WaitUntil([&] { return done.load(); }, 10s));
    EXPECT_FALSE(speaker->Start()) << "playback has no start of its own";
}

// Plays a tone to the sink while the recorder captures the source, then checks the pace of the
// capture, the tone in it, the WAV file through an independent reader, and plays it back.
TEST(SoundServer, RecordsWhatIsPlayedSavesAValidWaveAndPlaysItBack)
{
    if (!HaveSoundServer())
        GTEST_SKIP() << "no private sound server; tools/run-tests.sh starts one";

    zuptest::MessageRecorder log;
    CVoiceRecorder voice(log.GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE);
    ASSERT_EQ(voice.Init(), 0);
    ASSERT_EQ(voice.StartRecording(0), 0);

    std::atomic<bool> toneDone = false;
    std::unique_ptr<WaveDevice> speaker =
        PulseWaveDevice::Open(WaveDirection::Playback, Voice,
                              [&](UINT message, WaveHeader*) { toneDone = message == MM_WOM_DONE; });
    ASSERT_TRUE(speaker);
    // 24000 bytes make three seconds of tone.
    std::vector<std::uint8_t> tone = Tone(3 * 8000);
    WaveHeader toneHeader{tone.data(), static_cast<std::uint32_t>(tone.size()), 0, 0, 0};
    ASSERT_TRUE(speaker->PrepareHeader(toneHeader));
    ASSERT_TRUE(speaker->AddBuffer(toneHeader));

    // The pace: bytes captured per second of the clock, once capture is under way.
    std::int32_t first = 0;
    // The assignment inside the lambda keeps the last position read. Measuring starts after 100
    // ms, so start-up delay does not skew the pace.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return (first = voice.GetPosition()) >= 800; }, 10s));
    const auto firstAt = std::chrono::steady_clock::now();
    std::int32_t last = 0;
    // 16000 more bytes is two seconds at the expected pace; the tolerance of 800 bytes per second
    // is 10%.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return (last = voice.GetPosition()) >= first + 16000; }, 10s));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - firstAt;
    voice.StopRecording();
    const double rate = (last - first) / elapsed.count();
    EXPECT_NEAR(rate, 8000.0, 800.0);
    // RecordProperty adds the value to the test's XML report.
    RecordProperty("capture_bytes_per_second", static_cast<int>(rate));
    // The speaker is reset and destroyed here, while its callback's captured flag is still alive.
    speaker->Reset();
    speaker.reset();

    // The recording holds at least what the last position read showed.
    ASSERT_GE(voice.m_nLength, last);
    const std::vector<std::uint8_t>& samples = voice.Samples();
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(voice.m_nLength));
    // The last half second lies inside the three seconds of tone.
    const int periods = Periods(samples.data() + samples.size() - 4000, 4000);
    EXPECT_NEAR(periods, ToneHz / 2, ToneHz / 20) << "periods of the tone in the last half second";
    RecordProperty("tone_periods_in_half_second", periods);

    const std::string wave = TempFolder::Path() + "server.wav";
    // Python later checks the saved file: one channel, one byte per sample, 8000 Hz, m_nLength
    // frames, and frames that hash the same as Samples().
    ASSERT_EQ(voice.SaveWave(wave), 0);

    // Playing back the recording posts WM_VOICE_PLAYBACK_DONE to the log window when it ends.
    voice.StartPlayback(0);
    ASSERT_TRUE(voice.m_bPlaying);
    std::int32_t furthest = 0;
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] {
            furthest = std::max(furthest, voice.GetPosition());
            return !log.Messages().empty();
        },
        15s));
    // Pumping after the first message lets any second message arrive, so the check below catches
    // duplicates.
    zuptest::PumpEvents();
    const zuptest::MessageRecorder::Message done{WM_VOICE_PLAYBACK_DONE, 0, 0};
    EXPECT_EQ(log.Messages(), std::vector{done});
    EXPECT_GT(furthest, 0);
    // The playback position never goes past the recording's length.
    EXPECT_LE(furthest, voice.m_nLength);
    voice.Stop();
    EXPECT_FALSE(voice.m_bDeviceOpen);

    // Last, after every device is closed: the reader's process is started the vfork way, and under
    // ThreadSanitizer the child's exec leaves this thread's later locking unrecorded.
    EXPECT_EQ(ReadWithPython(wave), "1 1 8000 " + std::to_string(voice.m_nLength) + " " + Sha256(samples));
}

} // namespace
