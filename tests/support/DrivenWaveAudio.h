#pragma once
// A sound system the tests drive: its devices capture a known byte pattern and play into a
// record, on a thread of their own, exactly as far as the test tells them to. Faults can be
// planted in opening, preparing, handing over buffers and starting.

#include "WaveAudio.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class DrivenWaveDevice;

class DrivenWaveAudio : public WaveAudio {
public:
    // Which call fails: the n-th of its kind (counted from 1 for each device), 0 for none.
    struct Faults {
        bool open = false;
        int prepare = 0;
        int addBuffer = 0;
        bool start = false;
    };

    DrivenWaveAudio();
    ~DrivenWaveAudio() override;

    // The byte a capture device delivers at a position of its capture.
    static std::uint8_t PatternByte(std::uint64_t position);

    void SetFormatRecordSize(std::uint32_t size) { m_formatRecordSize = size; }
    void SetCaptureDeviceCount(unsigned count) { m_captureDevices = count; }
    void SetFaults(const Faults& faults) { m_faults = faults; }

    std::uint32_t MaxFormatRecordSize() const override { return m_formatRecordSize; }
    unsigned CaptureDeviceCount() const override { return m_captureDevices; }
    // One device per direction at a time; null while one is open or when open is to fail.
    std::unique_ptr<WaveDevice> Open(WaveDirection direction, const WaveFormat& format,
                                     WaveCallback callback) override;

    // The open device of a direction, or null.
    DrivenWaveDevice* Device(WaveDirection direction) const;
    int OpenDeviceCount() const;
    // The format the last device was opened with.
    const WaveFormat& LastFormat() const { return m_lastFormat; }

    // Everything played so far, in order.
    std::vector<std::uint8_t> Played() const;

private:
    friend class DrivenWaveDevice;
    void Closed(DrivenWaveDevice* device);
    void AppendPlayed(const std::uint8_t* data, std::size_t size);

    std::uint32_t m_formatRecordSize;
    unsigned m_captureDevices = 1;
    Faults m_faults;
    WaveFormat m_lastFormat;
    DrivenWaveDevice* m_capture = nullptr;
    DrivenWaveDevice* m_playback = nullptr;
    mutable std::mutex m_playedMutex;
    std::vector<std::uint8_t> m_played;
};
