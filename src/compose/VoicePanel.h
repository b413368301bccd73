#pragma once
// The compose window's voice message: Record, Stop, Play and Delete drive a CVoiceRecorder, a
// 250 ms timer follows a running recording or playback, and the slider with its spin picks
// where the next playback starts. A stopped recording becomes the WAV file that Send attaches.
// The controls are the window's (template 102); the window forwards their messages here. The
// panel's one link to the rest of the window is its send lock, which a recording holds.

#include "WindowTypes.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class BCBitmapButton;
class CDialog;
class CSendLock;
class CVoiceRecorder;
class QSlider;
class QWidget;

class CVoicePanel {
public:
    // The voice message: at most this many bytes, followed every 250 ms by this timer.
    static constexpr std::int32_t VOICE_MAX_BYTES = 58000;
    static constexpr UINT_PTR VOICE_TIMER_ID = 0x3049;

    // canRecord: the window has the voice section (a full window); without it Record does nothing.
    CVoicePanel(CDialog& window, CSendLock& sendLock, std::string voiceFilePath, bool canRecord);
    ~CVoicePanel();
    CVoicePanel(const CVoicePanel&) = delete;
    CVoicePanel& operator=(const CVoicePanel&) = delete;

    // The four voice buttons as the window's template creates them; null for any other id.
    QWidget* CreateButton(int id, QWidget* parent);
    // Tooltips, and every control but Record disabled until there is a recording.
    void SetUpControls();
    // The buttons' first pictures, each button sized to its picture.
    void SetUpButtons();

    // The window's messages for the voice controls.
    // Runs the voice button's handler; false for any other control.
    bool OnCommand(unsigned id);
    void OnTimer(UINT_PTR id);
    void OnHScroll(unsigned code, unsigned position, int sourceId);
    LRESULT OnDeltaPosVoiceSpin(const NMUPDOWN& change);
    LRESULT OnPlaybackDone();

    // A voice message is to be sent: the WAV file at VoiceFilePath().
    bool HasVoice() const { return m_bHasVoice; }
    const std::string& VoiceFilePath() const { return m_voiceFilePath; }
    // Where the next playback starts, in bytes.
    std::int32_t Position() const { return m_voicePos; }
    // Null until the first Record.
    const CVoiceRecorder* Recorder() const { return m_pVoiceRecorder.get(); }
    bool IsRecording() const;
    // Takes back a voice message saved with a draft (a WAV file's bytes), ready to play and
    // send; false when it cannot.
    bool RestoreVoice(const std::vector<char>& wave);
    // The voice message as the window's draft keeps it: the WAV file's bytes, or a draft's
    // voice that could not be taken back, until a new recording replaces it; empty for none.
    std::vector<char> DraftWave() const;

private:
    enum class VoiceState { Idle, Running, Recorded };

    void OnRecord();
    void OnStopVoice();
    // The recording could not be written whole: back to no voice message, and say so.
    void OnVoiceNotSaved();
    void OnPlay();
    void OnDeleteVoice();
    void UpdateVoicePosition(std::int32_t position);
    void RedrawVoiceButtons();
    void ShowVoiceState(VoiceState state);
    void EnableVoiceControl(int id, bool enable);
    void ExchangeVoiceTexts(bool save);
    void RestoreVoiceBeforeRecord();
    std::string VoiceTimeText(std::int32_t position) const;
    QSlider* VoiceSlider() const;
    QWidget* Item(int id) const;
    HWND Window() const;

    CDialog& m_window;
    CSendLock& m_sendLock;
    const std::string m_voiceFilePath;
    const bool m_bCanRecord;
    std::unique_ptr<CVoiceRecorder> m_pVoiceRecorder;
    bool m_bHasVoice = false;
    std::time_t m_voiceStartTime = 0;
    std::int32_t m_voicePos = 0;
    // What a Record replaces, given back when it records nothing.
    struct VoiceBeforeRecord {
        std::unique_ptr<CVoiceRecorder> recorder;
        bool hasVoice = false;
        std::int32_t position = 0;
        std::string positionText;
        std::string totalText;
        std::string status;
        int slider = 0;
    };
    VoiceBeforeRecord m_voiceBeforeRecord;
    std::vector<char> m_unrestoredWave;
    // A recording holds the send lock; a send's lock is not the voice's.
    bool m_bHoldsLock = false;
    BCBitmapButton* m_playButton = nullptr;
    BCBitmapButton* m_recordButton = nullptr;
    BCBitmapButton* m_stopButton = nullptr;
    BCBitmapButton* m_deleteButton = nullptr;
    std::string m_voiceTotalText = "00:00";
    std::string m_voicePosText = "00:00";
    // The window's status line, which delivery progress writes too; read before each use.
    std::string m_status = "Ready";
};
