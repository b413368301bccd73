#pragma once
// The voice message engine of a compose window: captures from the default input into memory and
// a raw temporary file, writes the WAV file that travels with the message, and plays the
// recording back on the default output, telling the window when playback reached the end.

#include "WaveAudio.h"
#include "WindowTypes.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Posted to the window when playback reaches the end by itself.
constexpr UINT WM_VOICE_PLAYBACK_DONE = WM_USER + 1;

class CVoiceRecorder {
public:
    static constexpr std::uint32_t VOICE_BUFFER_SIZE = 64000;

    // Results of Init and StartRecording.
    enum Result : int {
        Ok = 0,
        NoDevice = 1, // Init: no capture device; StartRecording: the device did not open
        HeaderNotPrepared = 2,
        FirstBufferRefused = 3,
        StartFailed = 4,
        SecondBufferRefused = 5,
    };
    // Results of QueueCaptureBuffer and WritePlaybackBuffer.
    enum BufferResult : int { BufferTaken = 0, BufferRefused = 1 };
    // Results of SaveWave: the chunk that could not be written.
    enum SaveResult : int {
        Saved = 0, // also when there is nothing to save
        FileNotCreated = -1,
        RiffChunkFailed = -2,
        FormatChunkFailed = -3,
        FactChunkFailed = -4,
        DataChunkFailed = -5, // also when the capture file cannot be read
    };

    CVoiceRecorder(HWND notifyWnd, UINT notifyMessage);
    ~CVoiceRecorder();
    CVoiceRecorder(const CVoiceRecorder&) = delete;
    CVoiceRecorder& operator=(const CVoiceRecorder&) = delete;

    // Ok, or NoDevice (the buffers then stay unallocated).
    int Init();

    int StartRecording(std::int32_t startOffset);
    void StopRecording();
    void Stop();
    std::int32_t GetPosition();
    std::int32_t BytesToMs(std::int32_t bytes) const;
    int SaveWave(const std::string& path);
    // Takes a recording back from the bytes of a WAV file SaveWave wrote (its format and samples),
    // as if just recorded; false when they are not such a file. Call after Init.
    bool LoadWave(const std::vector<char>& wave);
    void DeleteCaptureFile();
    void CloseCapture();
    int QueueCaptureBuffer();
    void WaveInProc(UINT message, WaveHeader* header);

    // The caller tests m_bPlaying afterwards.
    void StartPlayback(std::int32_t startOffset);
    void StopPlayback();
    void ClosePlayback();
    int WritePlaybackBuffer();
    void WaveOutProc(UINT message, WaveHeader* header);

    const std::string& CaptureFilePath() const { return m_strCaptureFile; }
    const std::vector<std::uint8_t>& Samples() const { return m_samples; }
    std::uint32_t FormatRecordSize() const { return m_cbFormat; }
    std::int32_t StartOffset() const { return m_nStartOffset; }

    HWND m_hNotifyWnd;
    UINT m_nNotifyMessage;
    bool m_bDeviceOpen = false;
    // Changed only under m_captureLock (see WaveInProc).
    bool m_bRecording = false;
    // Read by the playback notification on the audio thread.
    std::atomic<bool> m_bPlaying = false;
    std::int32_t m_nLength = 0;

private:
    // Hands the current header to the capture device and moves on to the other one.
    bool HandCaptureBuffer();
    // Bytes the device holds in the header being filled, written out at the stop.
    void WritePartialBuffer(std::int32_t position);
    void CopyNewSamples();
    WaveFormat Format() const;

    WaveAudio& m_audio;
    std::unique_ptr<WaveDevice> m_hWaveIn;
    std::unique_ptr<WaveDevice> m_hWaveOut;
    WaveHeader m_headers[2];
    std::unique_ptr<std::uint8_t[]> m_buffers[2];
    int m_nCurrentHeader = 0;
    std::uint32_t m_cbFormat = 0;
    std::int32_t m_nStartOffset = 0;
    std::unique_ptr<std::uint8_t[]> m_pFormat;
    std::ofstream m_captureFile;
    std::string m_strCaptureFile;
    std::vector<std::uint8_t> m_samples;
    // Serialises the audio thread's hand-off with StopRecording; see WaveInProc.
    std::mutex m_captureLock;
    // Bytes of this capture already in the raw file.
    std::int64_t m_nWritten = 0;
};
