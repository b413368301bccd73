// The compose window's voice controls, driven through their buttons, slider and spin with a
// sound system the test drives (8000 bytes per second), and once through the real sound server.

#include "BCBitmapButton.h"
#include "CMailSession.h"
#include "CVoiceRecorder.h"
#include "ComposeFixture.h"
#include "DrivenWaveAudio.h"
#include "DrivenWaveDevice.h"
#include "FakeHost.h"
#include "MailMessages.h"
#include "MimeParser.h"
#include "PluginGlobals.h"
#include "SendMailIds.h"
#include "SmtpSink.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "VoicePanel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <zupemail.h>

namespace composetest {
namespace {

using namespace std::chrono_literals;

// RIFF, "fmt " with the 18-byte record, "fact" and the "data" chunk's header.
constexpr std::uintmax_t WaveOverhead = 12 + 8 + 18 + 12 + 8;

// What the voice controls show: which are usable and each button's picture.
struct Look {
    // Only the fields enter the defaulted equality below, so two looks compare equal exactly when
    // every enabled flag and every image index match.
    bool play, record, stop, del, slider, spin;
    // Each field holds the value GetImageIndex returns for that button, as LookOf fills it in.
    int playImage, recordImage, stopImage, deleteImage;
    bool operator==(const Look&) const = default;
};

// GoogleTest finds this overload by argument lookup and uses it to print a Look when an EXPECT_EQ
// on two looks fails, so a mismatch shows each button as enabled/image.
void PrintTo(const Look& l, std::ostream* out)
{
    *out << "play " << l.play << '/' << l.playImage << ", record " << l.record << '/' << l.recordImage
         << ", stop " << l.stop << '/' << l.stopImage << ", delete " << l.del << '/' << l.deleteImage
         << ", slider " << l.slider << ", spin " << l.spin;
}

// Nothing recorded: only Record is usable, and the slider and spin are off.
constexpr Look Idle{false, true, false, false, false, false, 5, 8, 7, 1};
// Recording and playing share this look: only Stop is usable, and the record and stop pictures
// differ from Idle.
constexpr Look Running{false, false, true, false, false, false, 5, 9, 6, 1};
// A recording exists and nothing runs: everything but Stop is usable.
constexpr Look Recorded{true, true, false, true, true, true, 4, 8, 7, 0};

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    // A path that cannot be opened leaves the stream without input, so the two iterators meet at
    // once and the result is empty; tests use this to compare a missing file with an earlier
    // missing file.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Pattern(std::size_t count)
{
    // Fills the same bytes, by index, that the driven capture device produces, so a WAV's data
    // chunk or the played bytes can be compared byte for byte.
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = DrivenWaveAudio::PatternByte(i);
    return bytes;
}

using zuptest::FakeHost;

// Each test gets a fresh DrivenWaveAudio installed as the sound system and a message box recorder
// that lives for the whole test.
class VoiceTest : public ComposeTest {
protected:
    void SetUp() override
    {
        ComposeTest::SetUp();
        // Installed after the base SetUp and removed after the base TearDown, so anything the base
        // fixture sets up or tears down already finds the driven audio in place.
        WaveAudio::Install(&m_audio);
    }
    void TearDown() override
    {
        ComposeTest::TearDown();
        WaveAudio::Install(nullptr);
    }

    // A full window with its voice section open.
    CSendMailDlg* OpenVoice()
    {
        // Open(1) gives the full window; ControlsWithoutARecorderDoNothing uses Open(0) for the
        // window without the voice section.
        CSendMailDlg* d = Open(1);
        d->ToggleVoiceSection();
        return d;
    }

    static void Press(CSendMailDlg* d, int id)
    {
        // A real mouse click goes through Qt, so a disabled button ignores it just as it would for
        // a user.
        QTest::mouseClick(dynamic_cast<QToolButton*>(Item(d, id)), Qt::LeftButton);
    }
    static void Tick(CSendMailDlg* d)
    {
        // Delivers the panel's timer message at once, so a test decides exactly when the panel
        // reads the device's progress instead of waiting for the real timer.
        SendMessage(d->GetSafeHwnd(), WM_TIMER, CVoicePanel::VOICE_TIMER_ID, 0);
    }
    static std::string Text(CSendMailDlg* d, int id)
    {
        return dynamic_cast<QLabel*>(Item(d, id))->text().toStdString();
    }
    static QSlider* Slider(CSendMailDlg* d) { return dynamic_cast<QSlider*>(Item(d, IDC_VOICE_SLIDER)); }
    // Moves the slider as a drag by the user does.
    static void Drag(CSendMailDlg* d, int step)
    {
        QSlider* slider = Slider(d);
        // With the slider held down, setSliderPosition emits sliderMoved and releasing emits
        // sliderReleased, as a real drag does, rather than only a value change.
        slider->setSliderDown(true);
        slider->setSliderPosition(step);
        slider->setSliderDown(false);
    }
    static void Spin(CSendMailDlg* d, bool right)
    {
        // The step control's arrows are found among its tool button children by order: the first
        // is taken as the left arrow and the second as the right.
        QToolButton* arrow = Item(d, IDC_VOICE_STEP)->findChildren<QToolButton*>().at(right ? 1 : 0);
        QTest::mouseClick(arrow, Qt::LeftButton);
    }
    static Look LookOf(CSendMailDlg* d)
    {
        // The returned Look is built in its field order: the six enabled flags first, then the
        // four image indices.
        const auto image = [d](int id) {
            return dynamic_cast<BCBitmapButton*>(Item(d, id))->GetImageIndex();
        };
        const auto on = [d](int id) { return Item(d, id)->isEnabled(); };
        return {on(IDC_PLAY),         on(IDC_RECORD),         on(IDC_STOP),    on(IDC_DELETE_VOICE),
                on(IDC_VOICE_SLIDER), on(IDC_VOICE_STEP),     image(IDC_PLAY), image(IDC_RECORD),
                image(IDC_STOP),      image(IDC_DELETE_VOICE)};
    }
    static bool Locked(CSendMailDlg* d)
    {
        // All three must hold: the window counts as sending, and both Send and the body are
        // disabled.
        return d->IsSending() && !Item(d, IDOK)->isEnabled() && !Item(d, IDC_BODY)->isEnabled();
    }

    // Dereferences the device the driven audio opened for that direction; Record asserts it exists
    // before using it.
    DrivenWaveDevice& Capture() { return *m_audio.Device(WaveDirection::Capture); }
    DrivenWaveDevice& Playback() { return *m_audio.Device(WaveDirection::Playback); }

    // Records count bytes of the pattern and stops.
    void Record(CSendMailDlg* d, std::uint32_t count)
    {
        // One pass of a complete recording: start, let the device hand over count bytes, let the
        // timer collect them, then stop.
        Press(d, IDC_RECORD);
        // A failed ASSERT inside this helper ends only the helper, not the calling test.
        ASSERT_NE(m_audio.Device(WaveDirection::Capture), nullptr);
        Capture().Produce(count);
        Tick(d);
        Press(d, IDC_STOP);
        // After Stop, the recorder's length must equal every byte produced, so callers can rely on
        // the exact length in their numbers.
        ASSERT_EQ(d->GetVoicePanel().Recorder()->m_nLength, static_cast<std::int32_t>(count));
    }

    DrivenWaveAudio m_audio;
    // Collects every message box shown during the test; tests that loop make their own recorder so
    // each pass counts only its own boxes.
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(VoiceTest, TheControlsFollowTheStateTable)
{
    CSendMailDlg* d = OpenVoice();
    EXPECT_EQ(LookOf(d), Idle);
    // Expected tooltips of the five voice controls, checked before anything is pressed.
    const std::pair<int, const char*> tips[] = {{IDC_PLAY, "Play"},
                                                {IDC_RECORD, "Record"},
                                                {IDC_STOP, "Stop"},
                                                {IDC_DELETE_VOICE, "Delete"},
                                                {IDC_VOICE_STEP, "Move Step"}};
    for (const auto& [id, tip] : tips)
        EXPECT_EQ(Item(d, id)->toolTip().toStdString(), tip);

    Press(d, IDC_RECORD);
    EXPECT_EQ(LookOf(d), Running);
    // Recording disables Send and the body, unlike playback below.
    EXPECT_TRUE(Locked(d)) << "recording locks the window";
    // A voice message is reported as soon as recording starts, before any sound arrives.
    EXPECT_TRUE(d->GetVoicePanel().HasVoice());
    // 16000 bytes is two seconds at 8000 bytes per second.
    Capture().Produce(16000);
    Tick(d);
    // The status line blinks, so depending on the clock second it holds either the word or
    // nothing.
    EXPECT_TRUE(Text(d, IDC_STATUS) == "RECORDING" || Text(d, IDC_STATUS).empty()) << Text(d, IDC_STATUS);

    Press(d, IDC_STOP);
    EXPECT_EQ(LookOf(d), Recorded);
    EXPECT_FALSE(Locked(d));
    EXPECT_TRUE(Item(d, IDOK)->isEnabled());

    Press(d, IDC_PLAY);
    EXPECT_EQ(LookOf(d), Running);
    EXPECT_FALSE(d->IsSending()) << "the window stays usable while playing";
    EXPECT_TRUE(Item(d, IDOK)->isEnabled());
    // Plays 8000 bytes, one second of the two recorded, so the playback is still running when Stop
    // is pressed.
    Playback().Play(8000);
    Tick(d);
    EXPECT_TRUE(Text(d, IDC_STATUS) == "PLAYING" || Text(d, IDC_STATUS).empty()) << Text(d, IDC_STATUS);
    Press(d, IDC_STOP);
    EXPECT_EQ(LookOf(d), Recorded);

    // Delete returns to the Idle look and shows no message box.
    Press(d, IDC_DELETE_VOICE);
    EXPECT_EQ(LookOf(d), Idle);
    EXPECT_FALSE(d->GetVoicePanel().HasVoice());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(VoiceTest, TheStatusBlinksEverySecondOfARecording)
{
    CSendMailDlg* d = OpenVoice();
    // The start and each tick are read between two looks at the clock; a pair that straddles
    // a second tells nothing and is tried again.
    std::time_t started = 0;
    // Up to 20 tries, pressing Stop between them, to find a start whose clock second did not
    // change during the press.
    for (int attempt = 0; attempt < 20 && started == 0; ++attempt) {
        const std::time_t before = std::time(nullptr);
        Press(d, IDC_RECORD);
        if (std::time(nullptr) == before)
            started = before;
        else
            Press(d, IDC_STOP);
    }
    // Zero means no try kept within one second; that value also serves as the "not found" mark of
    // the loop.
    ASSERT_NE(started, 0);
    // Some sound is needed so the timer has something to report while recording.
    Capture().Produce(100);
    std::set<std::string> seen;
    // WaitUntil polls this lambda for up to five seconds until both texts have been seen.
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] {
            const std::time_t before = std::time(nullptr);
            Tick(d);
            // A tick that crossed a clock second cannot say which second the panel saw, so it is
            // ignored.
            if (std::time(nullptr) != before)
                return false;
            // Even seconds since the start show the word and odd ones show nothing: 3 s after the
            // start expects an empty status, 4 s expects "RECORDING".
            const std::string expected = (before - started) % 2 != 0 ? "" : "RECORDING";
            EXPECT_EQ(Text(d, IDC_STATUS), expected) << before - started << " s after the start";
            seen.insert(Text(d, IDC_STATUS));
            // Done once both the word and the empty text have appeared.
            return seen.size() == 2;
        },
        5s));
}

TEST_F(VoiceTest, WhileRecordingTheLabelsAndSliderCountTowardsTheLimit)
{
    // Rows are cumulative positions at 8000 bytes per second, all below 58000, the amount that
    // hits the limit in the next test.
    const struct {
        std::uint32_t position;
        const char* text;
        int slider;
    } rows[] = {{12345, "01:54", 21}, {29000, "03:62", 50}, {57999, "07:24", 99}};
    CSendMailDlg* d = OpenVoice();
    Press(d, IDC_RECORD);
    std::uint32_t produced = 0;
    for (const auto& row : rows) {
        // Produces only the bytes since the previous row, so the device's total reaches the row's
        // position.
        Capture().Produce(row.position - produced);
        produced = row.position;
        Tick(d);
        EXPECT_EQ(Text(d, IDC_VOICE_POS), row.text) << row.position;
        // While recording, both labels show the same running length.
        EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), row.text) << row.position;
        EXPECT_EQ(Slider(d)->value(), row.slider) << row.position;
        EXPECT_EQ(d->GetVoicePanel().Position(), static_cast<std::int32_t>(row.position));
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(VoiceTest, TheLimitStopsTheRecordingUnlocksTheWindowAndSaysSo)
{
    // The first amount reaches the limit exactly and the second goes past it; both must end the
    // same way.
    for (const std::uint32_t captured : {58000u, 61000u}) {
        zuptest::MessageBoxRecorder boxes;
        CSendMailDlg* d = OpenVoice();
        Press(d, IDC_RECORD);
        Capture().Produce(captured);
        Tick(d);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << captured;
        EXPECT_EQ(boxes.Boxes()[0].text, "Message can be up to 58 KB (7 seconds)");
        EXPECT_EQ(boxes.Boxes()[0].caption, DefaultMessageBoxCaption);
        EXPECT_EQ(boxes.Boxes()[0].type, MB_OK);
        // At the limit the labels show "07:00" and the slider its full 100.
        EXPECT_EQ(Text(d, IDC_VOICE_POS), "07:00");
        EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), "07:00");
        EXPECT_EQ(Slider(d)->value(), 100);
        EXPECT_EQ(LookOf(d), Recorded);
        EXPECT_FALSE(Locked(d));
        // The limit closes the capture device without Stop being pressed.
        EXPECT_EQ(m_audio.OpenDeviceCount(), 0);
        const std::uintmax_t size = std::filesystem::file_size(d->GetVoicePanel().VoiceFilePath());
        // The WAV holds every captured byte plus the 58 bytes of headers, even past the limit:
        // 61000 captured gives 61058 bytes.
        EXPECT_EQ(size, WaveOverhead + captured);
        // The status shows the size in whole kilobytes by a 10-bit shift: 61058 >> 10 is 59.
        EXPECT_EQ(Text(d, IDC_STATUS),
                  "The size of the voice file is: " + std::to_string(size >> 10) + " kb");
    }
}

TEST_F(VoiceTest, StopWritesTheWaveAndShowsItsSize)
{
    CSendMailDlg* d = OpenVoice();
    // 40000 bytes is five seconds at 8000 bytes per second, so both labels read "05:00".
    Record(d, 40000);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "05:00");
    EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), "05:00");
    // 40000 + 58 header bytes = 40058, and 40058 >> 10 is 39.
    EXPECT_EQ(Text(d, IDC_STATUS), "The size of the voice file is: 39 kb");
    const std::vector<std::uint8_t> wave = ReadFile(d->GetVoicePanel().VoiceFilePath());
    ASSERT_EQ(wave.size(), WaveOverhead + 40000);
    // The data chunk after the headers is exactly the produced pattern.
    EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + WaveOverhead, wave.end()), Pattern(40000));
    // rfind at position 0 checks that the path starts with the temporary folder's path.
    EXPECT_EQ(d->GetVoicePanel().VoiceFilePath().rfind(TempFolder::Path(), 0), 0u)
        << "the private temporary folder";
}

TEST_F(VoiceTest, TheSliderPicksWhereThePlaybackStarts)
{
    const struct {
        std::uint32_t length;
        int step;
        std::int32_t position;
        // Null when the slider stands at the end, where the position label must match the length
        // label.
        const char* text; // null: the length label's text
    } rows[] = {
        {40000, 25, 10000, "01:25"},
        {40000, 100, 40000, nullptr},
        {40000, 0, 0, "00:00"},
        {40050, 100, 40000, nullptr},
        {40050, 50, 20000, "02:50"},
        // Shorter than a byte per step.
        {50, 100, 50, nullptr},
        {50, 50, 25, "00:00"},
        {1, 99, 0, "00:00"},
    };
    for (const auto& row : rows) {
        CSendMailDlg* d = OpenVoice();
        Record(d, row.length);
        Drag(d, row.step);
        EXPECT_EQ(d->GetVoicePanel().Position(), row.position) << row.length << " at " << row.step;
        EXPECT_EQ(Text(d, IDC_VOICE_POS), row.text != nullptr ? row.text : Text(d, IDC_VOICE_TOTAL))
            << row.length << " at " << row.step;
        // Play after a drag must start from the slider's position, except when that position
        // equals the whole length.
        Press(d, IDC_PLAY);
        EXPECT_EQ(d->GetVoicePanel().Recorder()->StartOffset(),
                  row.position == static_cast<std::int32_t>(row.length) ? 0 : row.position)
            << "at the end Play starts again from the beginning";
        // Stop before the next row so the next window starts with no device open.
        Press(d, IDC_STOP);
    }
}

TEST_F(VoiceTest, TheSpinStepsTheSliderOneHundredthAtATime)
{
    CSendMailDlg* d = OpenVoice();
    Record(d, 40000);
    // 40000 bytes at step 25 places the position at 10000.
    Drag(d, 25);
    Spin(d, true);
    EXPECT_EQ(Slider(d)->value(), 26);
    // One step right is one hundredth more: 26 steps of 400 bytes is 10400, 1.3 s, shown as
    // "01:30".
    EXPECT_EQ(d->GetVoicePanel().Position(), 10400);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "01:30");
    Spin(d, false);
    // Two steps left from 26 give 24: 9600 bytes, 1.2 s, "01:20".
    Spin(d, false);
    EXPECT_EQ(Slider(d)->value(), 24);
    EXPECT_EQ(d->GetVoicePanel().Position(), 9600);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "01:20");

    Drag(d, 0);
    // Stepping left from 0 must not go below the slider's minimum.
    Spin(d, false);
    EXPECT_EQ(Slider(d)->value(), 0) << "the slider keeps within its range";
    // The End key moves the slider to 100, which places the position at the whole length.
    QTest::keyClick(Slider(d), Qt::Key_End);
    EXPECT_EQ(d->GetVoicePanel().Position(), 40000);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "05:00");
    // Stepping right from 100 also stays put, as does the position.
    Spin(d, true);
    EXPECT_EQ(Slider(d)->value(), 100);
    EXPECT_EQ(d->GetVoicePanel().Position(), 40000);
}

TEST_F(VoiceTest, APlaybackRunsToItsEndAndCanBeStoppedAndResumed)
{
    CSendMailDlg* d = OpenVoice();
    Record(d, 40000);
    Press(d, IDC_PLAY);
    // Half the recording, 20000 of 40000 bytes, shows "02:50" and a slider at 50.
    Playback().Play(20000);
    Tick(d);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "02:50");
    EXPECT_EQ(Slider(d)->value(), 50);
    Press(d, IDC_STOP);
    // Events are pumped so that anything the stop queues is handled before the look is read.
    zuptest::PumpEvents();
    EXPECT_EQ(LookOf(d), Recorded);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "02:50");
    EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), "05:00") << "the length label keeps its text";
    EXPECT_EQ(d->GetVoicePanel().Position(), 20000);

    // Play goes on from where it stopped, to the end, which stops it by itself.
    Press(d, IDC_PLAY);
    Playback().Play(20000);
    // The driven device reaching the end of the data must bring the look back to Recorded without
    // Stop.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return LookOf(d) == Recorded; }));
    EXPECT_EQ(d->GetVoicePanel().Position(), 40000);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "05:00");
    EXPECT_EQ(Slider(d)->value(), 100);
    // The two halves played back to back give the whole pattern, so the second Play resumed at
    // 20000 without repeating or skipping bytes.
    EXPECT_EQ(m_audio.Played(), Pattern(40000));
    EXPECT_EQ(m_audio.OpenDeviceCount(), 0);

    // At the end, Play starts again from the beginning.
    Press(d, IDC_PLAY);
    Playback().Play(40000);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return LookOf(d) == Recorded; }));
    // The third Play started at 0: the 40000 bytes already played plus 40000 more.
    EXPECT_EQ(m_audio.Played().size(), 80000u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(VoiceTest, NothingCapturedYetLeavesLabelsAndSliderAsTheyAre)
{
    CSendMailDlg* d = OpenVoice();
    Record(d, 40000);
    Drag(d, 25);
    // A new recording resets both labels and the slider at once, before any sound arrives.
    Press(d, IDC_RECORD);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "00:00");
    EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), "00:00");
    const std::string status = Text(d, IDC_STATUS);
    // With nothing captured the tick must leave the status, slider and position label as Record
    // set them.
    Tick(d);
    EXPECT_EQ(Text(d, IDC_STATUS), status);
    EXPECT_EQ(Slider(d)->value(), 0);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "00:00");
}

TEST_F(VoiceTest, ARecordingStoppedBeforeAnySoundLeavesWhatThereWasBefore)
{
    // Runs once on a window with nothing recorded and once on one holding a recording with the
    // slider at 25.
    for (const bool recordedBefore : {false, true}) {
        SCOPED_TRACE(recordedBefore);
        CSendMailDlg* d = OpenVoice();
        if (recordedBefore) {
            Record(d, 40000);
            Drag(d, 25);
        }
        // With nothing recorded before, the file is missing and this vector is empty.
        const auto wave = ReadFile(d->GetVoicePanel().VoiceFilePath());
        const std::string position = Text(d, IDC_VOICE_POS);
        const std::string total = Text(d, IDC_VOICE_TOTAL);
        const std::string status = Text(d, IDC_STATUS);
        const int slider = Slider(d)->value();

        Press(d, IDC_RECORD);
        Tick(d);
        // Stop right after a tick with no sound captured.
        Press(d, IDC_STOP);
        EXPECT_FALSE(Locked(d));
        EXPECT_EQ(d->GetVoicePanel().HasVoice(), recordedBefore) << "nothing recorded is no voice message";
        EXPECT_EQ(LookOf(d), recordedBefore ? Recorded : Idle);
        EXPECT_EQ(std::filesystem::exists(d->GetVoicePanel().VoiceFilePath()), recordedBefore);
        // The WAV on disk is untouched, or still missing.
        EXPECT_EQ(ReadFile(d->GetVoicePanel().VoiceFilePath()), wave);
        EXPECT_EQ(Text(d, IDC_VOICE_POS), position);
        EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), total);
        EXPECT_EQ(Text(d, IDC_STATUS), status);
        EXPECT_EQ(Slider(d)->value(), slider);
        // 40000 bytes at step 25 gives 10000, which must survive the empty recording.
        EXPECT_EQ(d->GetVoicePanel().Position(), recordedBefore ? 10000 : 0);
        if (recordedBefore) {
            // The earlier recording still plays, from where the slider stood.
            Press(d, IDC_PLAY);
            EXPECT_EQ(LookOf(d), Running);
            // 30000 bytes is what lies from 10000 to the end of 40000.
            Playback().Play(30000);
            ASSERT_TRUE(zuptest::WaitUntil([&] { return LookOf(d) == Recorded; }));
            const std::vector<std::uint8_t> pattern = Pattern(40000);
            EXPECT_EQ(m_audio.Played(), std::vector<std::uint8_t>(pattern.begin() + 10000, pattern.end()));
        }
        // Each pass closes its window so the next pass starts alone.
        d->DestroyWindow();
    }
}

TEST_F(VoiceTest, DeleteRemovesTheFileAndResetsTheLabels)
{
    CSendMailDlg* d = OpenVoice();
    Record(d, 12345);
    ASSERT_TRUE(std::filesystem::exists(d->GetVoicePanel().VoiceFilePath()));
    Press(d, IDC_DELETE_VOICE);
    EXPECT_FALSE(std::filesystem::exists(d->GetVoicePanel().VoiceFilePath()));
    // A full stop after Delete, a colon after Record.
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "00.00");
    EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), "00.00");
    EXPECT_EQ(Text(d, IDC_STATUS), "Ready");
    EXPECT_EQ(Slider(d)->value(), 0);
    EXPECT_EQ(d->GetVoicePanel().Position(), 0);
    EXPECT_FALSE(d->GetVoicePanel().HasVoice());
    EXPECT_EQ(LookOf(d), Idle);

    Press(d, IDC_RECORD);
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "00:00");
    EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), "00:00");
    EXPECT_TRUE(d->GetVoicePanel().HasVoice());
}

TEST_F(VoiceTest, APlaybackEndingDuringASendLeavesTheSendsLock)
{
    CSendMailDlg* d = OpenVoice();
    // 8000 bytes is one second; playing all of it ends the playback during the simulated send.
    Record(d, 8000);
    Press(d, IDC_PLAY);
    d->EnableSendControls(false); // what Send does
    Playback().Play(8000);
    zuptest::PumpEvents();
    // The end of playback must not undo the lock that EnableSendControls(false) put on.
    EXPECT_TRUE(Locked(d)) << "a second Send must not start while the first is delivered";
    EXPECT_FALSE(Item(d, IDC_PLAY)->isEnabled());
    EXPECT_FALSE(Item(d, IDC_RECORD)->isEnabled());
    EXPECT_FALSE(Item(d, IDC_STOP)->isEnabled());
    // Play shows the same picture as in the Recorded look, yet stays disabled.
    EXPECT_EQ(dynamic_cast<BCBitmapButton*>(Item(d, IDC_PLAY))->GetImageIndex(), 4);

    d->EnableSendControls(true); // a failed delivery
    // Enabling the send controls again restores the full Recorded look.
    EXPECT_EQ(LookOf(d), Recorded);
    EXPECT_FALSE(Locked(d));
}

TEST_F(VoiceTest, TypingDuringPlaybackSurvivesTheTimer)
{
    CSendMailDlg* d = OpenVoice();
    Record(d, 16000);
    Press(d, IDC_PLAY);
    auto* body = dynamic_cast<QPlainTextEdit*>(Item(d, IDC_BODY));
    // Text typed while the voice plays must survive the timer's update of the labels.
    body->setPlainText("typed while listening");
    Playback().Play(4000);
    Tick(d);
    EXPECT_EQ(body->toPlainText(), "typed while listening");
    // 4000 bytes is half a second, shown as "00:50".
    EXPECT_EQ(Text(d, IDC_VOICE_POS), "00:50");
}

TEST_F(VoiceTest, TheSliderAndSpinLeaveWhatDeliveryWroteInTheStatusLine)
{
    // Both ways of moving the position, checked in turn on a fresh window.
    const std::pair<const char*, void (*)(CSendMailDlg*)> moves[] = {
        {"slider", [](CSendMailDlg* d) { Drag(d, 25); }},
        {"spin", [](CSendMailDlg* d) { Spin(d, false); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        CSendMailDlg* d = OpenVoice();
        Record(d, 40000);
        // Puts the mail server's greeting text into the status line, as delivery would.
        SendMessage(d->GetSafeHwnd(), WM_MAIL_STATUS, MAIL_STATUS_HELO, 0);
        ASSERT_EQ(Text(d, IDC_STATUS), "Connected to Mail Server");
        move(d);
        // Recording stops at the end, "05:00", so either move changes the position label.
        EXPECT_NE(Text(d, IDC_VOICE_POS), "05:00") << "the move took effect";
        EXPECT_EQ(Text(d, IDC_STATUS), "Connected to Mail Server");
        d->DestroyWindow();
    }
}

TEST_F(VoiceTest, ALatePlaybackNoticeDoesNotEndARecording)
{
    CSendMailDlg* d = OpenVoice();
    Record(d, 8000);
    // The first recording exists, and starting a new one makes the playback notice below arrive
    // while recording.
    Press(d, IDC_RECORD);
    SendMessage(d->GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE, 0, 0);
    // The notice must leave the recorder recording and the look Running.
    EXPECT_TRUE(d->GetVoicePanel().Recorder()->m_bRecording);
    EXPECT_EQ(LookOf(d), Running);
}

TEST_F(VoiceTest, ControlsWithoutARecorderDoNothing)
{
    // The full window has no recorder until Record is pressed; the small one never gets one.
    CSendMailDlg* full = OpenVoice();
    CSendMailDlg* small = Open(0);
    for (CSendMailDlg* d : {full, small}) {
        // Messages are sent straight to the window, since clicks on disabled buttons would never
        // reach it.
        for (const int id : {IDC_PLAY, IDC_STOP, IDC_DELETE_VOICE})
            SendMessage(d->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        SendMessage(d->GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 50), IDC_VOICE_SLIDER);
        // An up-down notice from the step control asking to move one step left.
        NMUPDOWN step{{nullptr, IDC_VOICE_STEP, UDN_DELTAPOS}, 0, -1};
        SendMessage(d->GetSafeHwnd(), WM_NOTIFY, IDC_VOICE_STEP, reinterpret_cast<LPARAM>(&step));
        SendMessage(d->GetSafeHwnd(), WM_VOICE_PLAYBACK_DONE, 0, 0);
        Tick(d);
        EXPECT_EQ(d->GetVoicePanel().Recorder(), nullptr);
        EXPECT_EQ(d->GetVoicePanel().Position(), 0);
    }
    // Record too, but only on the small window; on the full one it would create a recorder.
    SendMessage(small->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_RECORD, BN_CLICKED), 0);
    EXPECT_EQ(small->GetVoicePanel().Recorder(), nullptr)
        << "a window without the voice section records nothing";
    EXPECT_EQ(m_audio.OpenDeviceCount(), 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Points the sound server's clients at a folder where none listens.
class NoSoundServer {
public:
    // qgetenv returns a null array when the variable is unset, which the destructor uses to tell
    // unset from set but empty.
    NoSoundServer() : m_previous(qgetenv("PULSE_SERVER"))
    {
        // The socket path lies in a fresh empty temporary directory, so nothing listens there.
        qputenv("PULSE_SERVER", "unix:" + m_nowhere.filePath("native").toLocal8Bit());
    }
    ~NoSoundServer()
    {
        // Restores the previous value, or removes the variable if it was unset before.
        if (m_previous.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previous);
    }

private:
    // Declared before m_previous, so the directory exists when the constructor body uses it.
    QTemporaryDir m_nowhere;
    const QByteArray m_previous;
};

TEST_F(VoiceTest, ARecordingThatCannotStartIsReportedAndChangesNothing)
{
    enum class Machine { NoCaptureDevice, DeviceRefuses, NoSoundServer };
    // Three ways recording cannot start, each of which must show the same message box.
    for (const Machine machine : {Machine::NoCaptureDevice, Machine::DeviceRefuses, Machine::NoSoundServer}) {
        zuptest::MessageBoxRecorder boxes;
        std::optional<NoSoundServer> noServer;
        if (machine == Machine::NoCaptureDevice)
            m_audio.SetCaptureDeviceCount(0);
        if (machine == Machine::DeviceRefuses)
            m_audio.SetFaults({.open = true});
        if (machine == Machine::NoSoundServer) {
            noServer.emplace();
            // With the driven audio removed, the real sound system is used and finds no server.
            WaveAudio::Install(nullptr);
        }
        CSendMailDlg* d = OpenVoice();
        Press(d, IDC_RECORD);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << static_cast<int>(machine);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "Another audio application is recording. Stop working with this other "
                  "application and begin recording again.");
        EXPECT_EQ(boxes.Boxes()[0].caption, "Another Recording Application");
        EXPECT_EQ(boxes.Boxes()[0].type, MB_ICONSTOP);
        // The failed start leaves the Idle look, no lock and no recorder.
        EXPECT_EQ(LookOf(d), Idle);
        EXPECT_FALSE(Locked(d));
        EXPECT_FALSE(d->GetVoicePanel().HasVoice()) << "nothing recorded: Send must not look for a file";
        EXPECT_EQ(d->GetVoicePanel().Recorder(), nullptr) << "no recording before either";
        EXPECT_EQ(m_audio.OpenDeviceCount(), 0);
        // Restores the driven audio and its defaults so the next pass starts with only its own
        // fault.
        WaveAudio::Install(&m_audio);
        m_audio.SetCaptureDeviceCount(1);
        m_audio.SetFaults({});
    }
}

TEST_F(VoiceTest, APlaybackThatCannotStartIsReportedAndKeepsTheRecording)
{
    CSendMailDlg* d = OpenVoice();
    Record(d, 8000);
    // The fault makes the next opening of a device fail, here the playback device.
    m_audio.SetFaults({.open = true});
    Press(d, IDC_PLAY);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Another audio application is playing. Stop working with this other "
                                       "application and begin playing again.");
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Another Playing Application");
    EXPECT_EQ(m_boxes.Boxes()[0].type, MB_ICONSTOP);
    EXPECT_EQ(LookOf(d), Recorded);
    // The device flag stays false, so nothing is left open after the refused playback.
    EXPECT_FALSE(d->GetVoicePanel().Recorder()->m_bDeviceOpen);

    m_audio.SetFaults({});
    // With the fault cleared, the same recording plays.
    Press(d, IDC_PLAY);
    EXPECT_EQ(LookOf(d), Running);
}

TEST_F(VoiceTest, ClosingTheWindowWhileRecordingOrPlayingLeavesNoDeviceAndNoNewFile)
{
    for (const bool playing : {false, true}) {
        CSendMailDlg* d = OpenVoice();
        const std::string wave = d->GetVoicePanel().VoiceFilePath();
        if (playing) {
            Record(d, 8000);
            // The finished WAV is removed, so after the close its absence shows that closing wrote
            // no new file.
            std::filesystem::remove(wave);
            Press(d, IDC_PLAY);
            // Only half the 8000 bytes are played, so playback is still running when the window
            // closes.
            Playback().Play(4000);
        } else {
            Press(d, IDC_RECORD);
            // Sound is captured but Stop is never pressed.
            Capture().Produce(4000);
        }
        // Read before the close, since the window and its recorder are gone afterwards.
        const std::string captureFile = d->GetVoicePanel().Recorder()->CaptureFilePath();
        const HWND handle = d->GetSafeHwnd();
        QTest::mouseClick(dynamic_cast<QPushButton*>(Item(d, IDCANCEL)), Qt::LeftButton);
        // Waits until the handle no longer maps to a window object.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return CWnd::FromHandle(handle) == nullptr; }));
        zuptest::PumpEvents();
        EXPECT_EQ(m_audio.OpenDeviceCount(), 0) << playing;
        // Neither the capture file nor a WAV must remain after closing in either state.
        EXPECT_FALSE(std::filesystem::exists(captureFile)) << playing;
        EXPECT_FALSE(std::filesystem::exists(wave)) << playing;
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Send attaches the WAV file as it lies on disk, named after it.
void ExpectVoiceAttachment(const zuptest::SmtpSink& sink, const std::string& wavePath)
{
    // The sink's message number 1 is parsed into JSON with its defects and attachments.
    const QJsonObject parsed = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(parsed.isEmpty());
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    const QJsonArray attachments = parsed["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject voice = attachments[0].toObject();
    EXPECT_EQ(voice["filename"].toString().toStdString(),
              std::filesystem::path(wavePath).filename().string());
    // The attachment's base64 data, decoded, must equal the WAV's bytes on disk.
    const QByteArray data = QByteArray::fromBase64(voice["data"].toString().toLatin1());
    const std::vector<std::uint8_t> file = ReadFile(wavePath);
    // An empty file would make the comparison say nothing.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), file);
}

class VoiceSendTest : public VoiceTest {
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        // Set after the base SetUp and cleared after the base TearDown, so the host callback
        // covers the whole test.
        gHostCallback = &m_host;
    }
    void TearDown() override
    {
        VoiceTest::TearDown();
        gHostCallback = nullptr;
    }

    void SendAndWait(CSendMailDlg* d)
    {
        const HWND handle = d->GetSafeHwnd();
        QTest::mouseClick(dynamic_cast<QPushButton*>(Item(d, IDOK)), Qt::LeftButton);
        // Sending closes the window; up to 20 seconds are allowed for the delivery to finish.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, 20s));
        // The fake host counts sends; exactly one is expected per call.
        EXPECT_EQ(m_host.sent, 1);
    }

    FakeHost m_host;
};

TEST_F(VoiceSendTest, SendAttachesTheRecordingAndDeleteTakesItOff)
{
    // One pass sends the recording; the other deletes it first and must send no attachment.
    for (const bool deleted : {false, true}) {
        zuptest::SmtpSink sink;
        ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
        m_host.server = "127.0.0.1:" + std::to_string(sink.Port());
        // The count is reset per pass, since SendAndWait expects exactly one send.
        m_host.sent = 0;
        CSendMailDlg* d = OpenVoice();
        const std::string wave = d->GetVoicePanel().VoiceFilePath();
        Record(d, 20000);
        if (deleted)
            Press(d, IDC_DELETE_VOICE);
        SendAndWait(d);
        if (deleted) {
            const QJsonObject parsed = zuptest::ParseMessage(sink.Message(1));
            EXPECT_TRUE(parsed["attachments"].toArray().isEmpty());
        } else {
            ExpectVoiceAttachment(sink, wave);
        }
    }
}

// Reads a WAV file with Python's own reader: "channels width rate frames".
std::string ReadWithPython(const std::string& path)
{
    QProcess python;
    // The script prints channels, sample width in bytes, frame rate and frame count on one line.
    python.start("python3", {"-c",
                             "import sys, wave\n"
                             "w = wave.open(sys.argv[1], 'rb')\n"
                             "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n",
                             QString::fromStdString(path)});
    // Up to 30 seconds; on failure, the error text is returned, so the comparison that fails shows
    // it.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return "python failed: " + python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().trimmed().toStdString();
}

// tools/run-tests.sh starts a private sound server and says so in ZUP_TEST_SOUND_SERVER.
TEST_F(VoiceSendTest, ARecordingOnTheSoundServerIsPlayedAndSent)
{
    // Without the variable, the test is skipped rather than failed.
    if (std::getenv("ZUP_TEST_SOUND_SERVER") == nullptr)
        GTEST_SKIP() << "no private sound server; tools/run-tests.sh starts one";
    // The driven audio is removed, so recording and playback use the real sound server.
    WaveAudio::Install(nullptr);
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    m_host.server = "127.0.0.1:" + std::to_string(sink.Port());

    CSendMailDlg* d = OpenVoice();
    Press(d, IDC_RECORD);
    ASSERT_EQ(LookOf(d), Running);
    // The window's own timer follows the capture.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return d->GetVoicePanel().Position() >= 8000; }, 10s));
    Press(d, IDC_STOP);
    ASSERT_EQ(LookOf(d), Recorded);
    const std::int32_t length = d->GetVoicePanel().Recorder()->m_nLength;
    EXPECT_GE(length, 8000);
    // The recording must stay under the panel's byte limit.
    EXPECT_LT(length, CVoicePanel::VOICE_MAX_BYTES);
    EXPECT_EQ(Text(d, IDC_VOICE_TOTAL), Text(d, IDC_VOICE_POS));

    Press(d, IDC_PLAY);
    ASSERT_EQ(LookOf(d), Running);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return LookOf(d) == Recorded; }, 15s)) << "the end of playback";
    // A playback that runs to its end leaves the position at the whole length.
    EXPECT_EQ(d->GetVoicePanel().Position(), length);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    const std::string wave = d->GetVoicePanel().VoiceFilePath();
    SendAndWait(d);
    ExpectVoiceAttachment(sink, wave);
    // Mono, one byte per sample, 8000 per second, so the frame count equals the recorded length in
    // bytes.
    EXPECT_EQ(ReadWithPython(wave), "1 1 8000 " + std::to_string(length));
}

} // namespace
// A recording whose WAV cannot be written whole is not attached, and the user is told.
struct SaveObstacle {
    const char* name;
    // Called after a tick and before Stop, to place the obstacle while the recording is still
    // running.
    void (*place)(CSendMailDlg* d);
};

// The folder gets a child, so it is not empty.
const SaveObstacle SaveObstacles[] = {
    {"the file cannot be created",
     [](CSendMailDlg* d) {
         // A folder in the file's place, which removing the old file leaves.
         std::filesystem::create_directories(d->GetVoicePanel().VoiceFilePath() + "/occupied");
     }},
    {"the captured sound is gone",
     [](CSendMailDlg* d) { std::filesystem::remove(d->GetVoicePanel().Recorder()->CaptureFilePath()); }},
};

TEST_F(VoiceTest, AWaveThatCannotBeWrittenIsReportedAndNotAttached)
{
    for (const SaveObstacle& obstacle : SaveObstacles) {
        SCOPED_TRACE(obstacle.name);
        zuptest::MessageBoxRecorder boxes;
        CSendMailDlg* d = OpenVoice();
        Press(d, IDC_RECORD);
        // 16000 bytes is two seconds of sound.
        Capture().Produce(16000);
        Tick(d);
        obstacle.place(d);
        Press(d, IDC_STOP);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
        // Only the caption is exact; the text needs only to mention the voice message.
        EXPECT_NE(boxes.Boxes()[0].text.find("voice message"), std::string::npos) << boxes.Boxes()[0].text;
        EXPECT_FALSE(d->GetVoicePanel().HasVoice());
        EXPECT_EQ(LookOf(d), Idle);
        EXPECT_EQ(Text(d, IDC_STATUS), "Ready");
        // Nothing at the WAV's path may be a regular file, whether a folder stands there or
        // nothing does.
        EXPECT_FALSE(std::filesystem::is_regular_file(d->GetVoicePanel().VoiceFilePath()));

        // Once the way is clear, the next recording is saved and sent.
        std::filesystem::remove_all(d->GetVoicePanel().VoiceFilePath());
        Record(d, 8000);
        EXPECT_TRUE(d->GetVoicePanel().HasVoice());
        EXPECT_EQ(ReadFile(d->GetVoicePanel().VoiceFilePath()).size(), WaveOverhead + 8000);
        // The good recording adds no second box.
        EXPECT_EQ(boxes.Boxes().size(), 1u);
    }
}

} // namespace composetest
