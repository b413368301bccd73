#include "VoicePanel.h"

#include "BCBitmapButton.h"
#include "CDialog.h"
#include "CVoiceRecorder.h"
#include "DataExchange.h"
#include "MessageBox.h"
#include "PluginGlobals.h"
#include "ResourceIds.h"
#include "SendLock.h"
#include "SendMailIds.h"
#include "StringTable.h"

#include <QSlider>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace {
constexpr UINT VoiceTimerPeriodMs = 250;
constexpr int SliderMax = 100;
// While recording the slider counts towards the limit, one step per hundredth of it.
constexpr std::int32_t RecordingSliderStep = CVoicePanel::VOICE_MAX_BYTES / SliderMax;

template <typename... Numbers> std::string Printf(const char* format, Numbers... numbers)
{
    char text[64];
    std::snprintf(text, sizeof text, format, numbers...);
    return text;
}

std::uintmax_t FileSize(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Hundredths of the recording. A recording of 100 bytes or more keeps whole bytes per step
// (its last bytes then lie beyond step 100); a shorter one is mapped in proportion, since it
// has less than one byte per step.
int SliderFromPosition(std::int32_t position, std::int32_t length)
{
    if (length <= 0)
        return 0;
    const std::int64_t step =
        length >= SliderMax ? position / (length / SliderMax) : std::int64_t{position} * SliderMax / length;
    return static_cast<int>(std::clamp<std::int64_t>(step, 0, SliderMax));
}

std::int32_t PositionFromSlider(int step, std::int32_t length)
{
    return length >= SliderMax ? length / SliderMax * step
                               : static_cast<std::int32_t>(std::int64_t{length} * step / SliderMax);
}
} // namespace

CVoicePanel::CVoicePanel(CDialog& window, CSendLock& sendLock, std::string voiceFilePath, bool canRecord)
    : m_window(window), m_sendLock(sendLock), m_voiceFilePath(std::move(voiceFilePath)),
      m_bCanRecord(canRecord)
{
}

CVoicePanel::~CVoicePanel() = default;

QWidget* CVoicePanel::CreateButton(int id, QWidget* parent)
{
    BCBitmapButton** button = id == IDC_PLAY           ? &m_playButton
                              : id == IDC_RECORD       ? &m_recordButton
                              : id == IDC_STOP         ? &m_stopButton
                              : id == IDC_DELETE_VOICE ? &m_deleteButton
                                                       : nullptr;
    if (button == nullptr)
        return nullptr;
    *button = new BCBitmapButton(parent);
    return *button;
}

void CVoicePanel::SetUpControls()
{
    const std::pair<int, int> tips[] = {{IDC_PLAY, IDS_PLAY},
                                        {IDC_RECORD, IDS_RECORD},
                                        {IDC_STOP, IDS_STOP},
                                        {IDC_DELETE_VOICE, IDS_DELETE},
                                        {IDC_VOICE_STEP, IDS_MOVE_STEP}};
    for (const auto& [id, text] : tips)
        Item(id)->setToolTip(QString::fromStdString(LoadString(text)));
    for (const int id : {IDC_VOICE_SLIDER, IDC_VOICE_STEP, IDC_PLAY, IDC_STOP, IDC_DELETE_VOICE})
        Item(id)->setEnabled(false);
}

void CVoicePanel::SetUpButtons()
{
    const std::pair<BCBitmapButton*, int> buttons[] = {
        {m_playButton, ImagePlayDisabled},
        {m_recordButton, ImageRecord},
        {m_stopButton, ImageStopDisabled},
        {m_deleteButton, ImageDeleteDisabled},
    };
    for (const auto& [button, image] : buttons) {
        button->SetImageList(0, gSharedImageList.get(), image, 1);
        button->SizeToFit();
    }
}

QWidget* CVoicePanel::Item(int id) const
{
    return m_window.GetDlgItem(id);
}

HWND CVoicePanel::Window() const
{
    return m_window.GetSafeHwnd();
}

bool CVoicePanel::OnCommand(unsigned id)
{
    switch (id) {
    case IDC_PLAY:
        OnPlay();
        return true;
    case IDC_RECORD:
        OnRecord();
        return true;
    case IDC_STOP:
        OnStopVoice();
        return true;
    case IDC_DELETE_VOICE:
        OnDeleteVoice();
        return true;
    default:
        return false;
    }
}

QSlider* CVoicePanel::VoiceSlider() const
{
    return m_window.GetDlgItemAs<QSlider>(IDC_VOICE_SLIDER);
}

void CVoicePanel::ExchangeVoiceTexts(bool save)
{
    // Only the labels the voice controls own: storing the whole window every tick would undo
    // what the user typed since the last exchange.
    CDataExchange dx(m_window, save);
    DDX_Text(dx, IDC_VOICE_TOTAL, m_voiceTotalText);
    DDX_Text(dx, IDC_VOICE_POS, m_voicePosText);
    DDX_Text(dx, IDC_STATUS, m_status);
}

std::string CVoicePanel::VoiceTimeText(std::int32_t position) const
{
    // Seconds and hundredths.
    if (position >= VOICE_MAX_BYTES)
        return Printf("%02d:00", m_pVoiceRecorder->BytesToMs(VOICE_MAX_BYTES) / 1000);
    const int ms = m_pVoiceRecorder->BytesToMs(position);
    return Printf("%02d:%02d", ms / 1000, ms % 1000 / 10);
}

void CVoicePanel::RedrawVoiceButtons()
{
    for (const int id : {IDC_STOP, IDC_RECORD, IDC_PLAY, IDC_DELETE_VOICE, IDC_STATUS})
        Item(id)->repaint();
}

void CVoicePanel::EnableVoiceControl(int id, bool enable)
{
    // While a send holds the window, a control it locked stays locked and comes back as the
    // voice controls left it when the send ends.
    if (m_bHoldsLock)
        Item(id)->setEnabled(enable);
    else
        m_sendLock.EnableControl(id, enable);
}

void CVoicePanel::ShowVoiceState(VoiceState state)
{
    const bool running = state == VoiceState::Running;
    const bool recorded = state == VoiceState::Recorded;
    // Each button shows its usable picture or the one after it.
    const struct {
        int id;
        BCBitmapButton* button;
        int image;
        bool usable;
    } buttons[] = {
        {IDC_PLAY, m_playButton, ImagePlay, recorded},
        {IDC_RECORD, m_recordButton, ImageRecord, !running},
        {IDC_STOP, m_stopButton, ImageStop, running},
        {IDC_DELETE_VOICE, m_deleteButton, ImageDelete, recorded},
    };
    for (const auto& b : buttons) {
        EnableVoiceControl(b.id, b.usable);
        b.button->SetImageList(0, gSharedImageList.get(), b.usable ? b.image : b.image + 1, 1);
    }
    EnableVoiceControl(IDC_VOICE_SLIDER, recorded);
    EnableVoiceControl(IDC_VOICE_STEP, recorded);
    RedrawVoiceButtons();
}

void CVoicePanel::UpdateVoicePosition(std::int32_t position)
{
    if (!m_pVoiceRecorder || std::min(position, VOICE_MAX_BYTES) <= 0)
        return;
    const bool recording = m_pVoiceRecorder->m_bRecording;
    m_voicePosText = VoiceTimeText(position);
    if (recording)
        m_voiceTotalText = m_voicePosText;
    ExchangeVoiceTexts(false);
    VoiceSlider()->setValue(recording ? std::min(position, VOICE_MAX_BYTES) / RecordingSliderStep
                                      : SliderFromPosition(m_voicePos, m_pVoiceRecorder->m_nLength));
    ExchangeVoiceTexts(true);
}

void CVoicePanel::OnRecord()
{
    // Only a full window has the voice section, and with it a recorder.
    if (!m_bCanRecord)
        return;
    ExchangeVoiceTexts(true);
    if (m_pVoiceRecorder)
        m_pVoiceRecorder->DeleteCaptureFile();
    m_voiceBeforeRecord = {
        std::move(m_pVoiceRecorder), m_bHasVoice, m_voicePos, m_voicePosText, m_voiceTotalText, m_status,
        VoiceSlider()->value()};
    m_pVoiceRecorder = std::make_unique<CVoiceRecorder>(Window(), WM_VOICE_PLAYBACK_DONE);
    m_pVoiceRecorder->Init();
    m_voiceTotalText = "00:00";
    m_voicePosText = "00:00";
    ExchangeVoiceTexts(false);
    m_window.SetTimer(VOICE_TIMER_ID, VoiceTimerPeriodMs);

    m_bHasVoice = true;
    m_voiceStartTime = std::time(nullptr);
    m_voicePos = 0;
    VoiceSlider()->setValue(0);
    if (m_pVoiceRecorder->StartRecording(0) == CVoiceRecorder::Ok) {
        m_bHoldsLock = true;
        m_sendLock.Lock();
        ShowVoiceState(VoiceState::Running);
        return;
    }
    m_pVoiceRecorder->ClosePlayback();
    MessageBox(Window(), LoadString(IDS_RECORDING_BUSY), LoadString(IDS_RECORDING_BUSY_CAPTION), MB_ICONSTOP);
    // Closed meanwhile: the recorder goes with the window.
    if (Window() == nullptr)
        return;
    m_pVoiceRecorder->CloseCapture();
    RestoreVoiceBeforeRecord();
}

void CVoicePanel::RestoreVoiceBeforeRecord()
{
    // Nothing recorded is no voice message: what there was before Record stays, file included.
    VoiceBeforeRecord before = std::move(m_voiceBeforeRecord);
    m_pVoiceRecorder = std::move(before.recorder);
    m_bHasVoice = before.hasVoice;
    m_voicePos = before.position;
    m_voicePosText = before.positionText;
    m_voiceTotalText = before.totalText;
    m_status = before.status;
    VoiceSlider()->setValue(before.slider);
    ExchangeVoiceTexts(false);
    ShowVoiceState(m_bHasVoice && m_pVoiceRecorder ? VoiceState::Recorded : VoiceState::Idle);
}

void CVoicePanel::OnStopVoice()
{
    if (m_bHoldsLock) {
        m_bHoldsLock = false;
        m_sendLock.Unlock();
    }
    if (!m_pVoiceRecorder)
        return;
    const bool wasRecording = m_pVoiceRecorder->m_bRecording;
    m_pVoiceRecorder->Stop();
    const std::int32_t length = m_pVoiceRecorder->m_nLength;
    if (wasRecording && length == 0) {
        RestoreVoiceBeforeRecord();
        return;
    }
    if (!wasRecording) {
        UpdateVoicePosition(m_voicePos);
        if (length <= m_voicePos) {
            m_voiceTotalText = m_voicePosText;
            ExchangeVoiceTexts(false);
        }
    } else {
        m_voicePos = length;
        UpdateVoicePosition(length);
        m_voiceTotalText = m_voicePosText;
        ExchangeVoiceTexts(false);
        // The file always holds the latest recording: should writing it fail, the previous one
        // must not be sent in its place.
        std::remove(m_voiceFilePath.c_str());
        if (m_pVoiceRecorder->SaveWave(m_voiceFilePath) != CVoiceRecorder::Saved) {
            OnVoiceNotSaved();
            return;
        }
        // A new recording replaces a draft's voice that could not be taken back.
        m_unrestoredWave.clear();
    }
    m_status =
        Printf("The size of the voice file is: %d kb", static_cast<int>(FileSize(m_voiceFilePath) >> 10));
    ExchangeVoiceTexts(false);
    ShowVoiceState(VoiceState::Recorded);
}

void CVoicePanel::OnVoiceNotSaved()
{
    // A part-written file would travel with a header that promises more than it holds: nothing
    // is attached, and the user hears why.
    std::remove(m_voiceFilePath.c_str());
    m_bHasVoice = false;
    m_voicePos = 0;
    m_voiceTotalText = "00:00";
    m_voicePosText = "00:00";
    VoiceSlider()->setValue(0);
    m_status = "Ready";
    ExchangeVoiceTexts(false);
    ShowVoiceState(VoiceState::Idle);
    MessageBox(Window(),
               "The voice message could not be written to the temporary folder, so it will not be "
               "sent. Free some disk space and record it again.",
               "Error", MB_OK | MB_ICONSTOP);
}

void CVoicePanel::OnPlay()
{
    if (!m_pVoiceRecorder)
        return;
    ExchangeVoiceTexts(true);
    m_voiceStartTime = std::time(nullptr);
    // At the end: play again from the start.
    if (m_voicePos == m_pVoiceRecorder->m_nLength)
        m_voicePos = 0;
    m_pVoiceRecorder->StartPlayback(m_voicePos);
    if (m_pVoiceRecorder->m_bPlaying) {
        ShowVoiceState(VoiceState::Running);
        return;
    }
    m_pVoiceRecorder->ClosePlayback();
    MessageBox(Window(), LoadString(IDS_PLAYING_BUSY), LoadString(IDS_PLAYING_BUSY_CAPTION), MB_ICONSTOP);
    if (Window() == nullptr)
        return;
    m_pVoiceRecorder->ClosePlayback();
}

void CVoicePanel::OnDeleteVoice()
{
    m_bHasVoice = false;
    m_voicePos = 0;
    // A full stop here, where Record writes a colon.
    m_voiceTotalText = "00.00";
    m_voicePosText = "00.00";
    VoiceSlider()->setValue(0);
    ExchangeVoiceTexts(false);
    std::remove(m_voiceFilePath.c_str());
    m_status = "Ready";
    ExchangeVoiceTexts(false);
    // The recording stays with the recorder; nothing reaches it until the next Record.
    ShowVoiceState(VoiceState::Idle);
}

bool CVoicePanel::IsRecording() const
{
    return m_pVoiceRecorder && m_pVoiceRecorder->m_bRecording;
}

std::vector<char> CVoicePanel::DraftWave() const
{
    if (!m_bHasVoice)
        return m_unrestoredWave;
    std::ifstream file(m_voiceFilePath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool CVoicePanel::RestoreVoice(const std::vector<char>& wave)
{
    // Whatever keeps it from coming back, the draft keeps it.
    m_unrestoredWave = wave;
    if (!m_bCanRecord || m_voiceFilePath.empty())
        return false;
    auto recorder = std::make_unique<CVoiceRecorder>(Window(), WM_VOICE_PLAYBACK_DONE);
    recorder->Init();
    if (!recorder->LoadWave(wave))
        return false;
    std::ofstream file(m_voiceFilePath, std::ios::binary | std::ios::trunc);
    if (!file.write(wave.data(), static_cast<std::streamsize>(wave.size())) || !file.flush()) {
        file.close();
        std::remove(m_voiceFilePath.c_str());
        return false;
    }
    m_unrestoredWave.clear();
    m_pVoiceRecorder = std::move(recorder);
    m_bHasVoice = true;
    m_voicePos = 0;
    m_voiceTotalText = VoiceTimeText(m_pVoiceRecorder->m_nLength);
    m_voicePosText = "00:00";
    VoiceSlider()->setValue(0);
    ExchangeVoiceTexts(false);
    ShowVoiceState(VoiceState::Recorded);
    return true;
}

void CVoicePanel::OnTimer(UINT_PTR id)
{
    if (id != VOICE_TIMER_ID || !m_pVoiceRecorder)
        return;
    const bool recording = m_pVoiceRecorder->m_bRecording;
    if (!recording && !m_pVoiceRecorder->m_bPlaying)
        return;
    // The word blinks once a second.
    m_status = recording ? "RECORDING" : "PLAYING";
    if ((std::time(nullptr) - m_voiceStartTime) % 2 != 0)
        m_status.clear();
    m_voicePos = m_pVoiceRecorder->GetPosition();
    UpdateVoicePosition(m_voicePos);
    if (m_voicePos < VOICE_MAX_BYTES)
        return;
    OnStopVoice();
    if (recording)
        MessageBox(Window(), Printf("Message can be up to %d KB (%d seconds)", VOICE_MAX_BYTES / 1000,
                                    m_pVoiceRecorder->BytesToMs(VOICE_MAX_BYTES) / 1000));
}

void CVoicePanel::OnHScroll(unsigned code, unsigned position, int sourceId)
{
    if (sourceId != IDC_VOICE_SLIDER && sourceId != IDC_VOICE_STEP)
        return;
    const std::int32_t length = m_pVoiceRecorder ? m_pVoiceRecorder->m_nLength : 0;
    if (length == 0)
        return;
    // The status line may have changed since the panel last wrote it.
    ExchangeVoiceTexts(true);
    // The slider has reached its new place by the time its message arrives.
    const int step = code == TB_THUMBPOSITION || code == TB_THUMBTRACK ? static_cast<int>(position)
                                                                       : VoiceSlider()->sliderPosition();
    m_voicePos = PositionFromSlider(step, length);
    if (m_voicePos >= length) {
        ExchangeVoiceTexts(true);
        m_voicePos = length;
    }
    m_voicePosText = step == SliderMax ? m_voiceTotalText : VoiceTimeText(m_voicePos);
    ExchangeVoiceTexts(false);
}

LRESULT CVoicePanel::OnDeltaPosVoiceSpin(const NMUPDOWN& change)
{
    ExchangeVoiceTexts(true);
    // A negative change is the right arrow: one step forward.
    const bool forward = change.iDelta < 0;
    QSlider* slider = VoiceSlider();
    slider->setValue(std::clamp(slider->value() + (forward ? 1 : -1), 0, SliderMax));
    OnHScroll(forward ? TB_LINEDOWN : TB_LINEUP, 0, IDC_VOICE_SLIDER);
    ExchangeVoiceTexts(false);
    // The spin itself stays where it is.
    return 1;
}

LRESULT CVoicePanel::OnPlaybackDone()
{
    // A notice that crossed a Stop finds nothing playing, and must not end a new recording.
    if (!m_pVoiceRecorder || !m_pVoiceRecorder->m_bPlaying)
        return 0;
    m_voicePos = m_pVoiceRecorder->m_nLength;
    OnStopVoice();
    return 0;
}
