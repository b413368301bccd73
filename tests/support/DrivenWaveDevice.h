#pragma once
// A device of DrivenWaveAudio. Its notifications run on its own thread; Produce, Play and
// Reset run there too and return once done, so a test sees their effects when they return.

#include "DrivenWaveAudio.h"
#include "WaveDevice.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class DrivenWaveDevice : public WaveDevice {
public:
    DrivenWaveDevice(DrivenWaveAudio& audio, WaveDirection direction, WaveCallback callback,
                     DrivenWaveAudio::Faults faults);
    ~DrivenWaveDevice() override;

    bool PrepareHeader(WaveHeader& header) override;
    bool UnprepareHeader(WaveHeader& header) override;
    bool AddBuffer(WaveHeader& header) override;
    bool Start() override;
    bool GetPosition(std::uint32_t& bytes) override;
    void Reset() override;

    // Capture: delivers the next count bytes of the pattern into the buffers handed over
    // (bytes with no buffer to take them are lost). Playback: plays up to count bytes.
    void Produce(std::uint32_t count);
    void Play(std::uint32_t count);
    // Capture: keeps delivering chunk bytes at a time until stopped or reset.
    void StartFreeRun(std::uint32_t chunk);
    void StopFreeRun();
    bool Started() const;
    // Buffers handed over and not yet back.
    std::size_t Pending() const;

private:
    void Run(std::function<void()> work);
    void Loop();
    void Advance(std::uint32_t count);
    // Hands back the oldest buffer; called on the device's thread without the lock held.
    void ReturnFront();

    DrivenWaveAudio& m_audio;
    const WaveDirection m_direction;
    const WaveCallback m_callback;
    DrivenWaveAudio::Faults m_faults;
    int m_prepares = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    std::deque<WaveHeader*> m_queue;
    std::uint32_t m_done = 0;
    std::uint64_t m_position = 0;
    int m_adds = 0;
    bool m_started = false;
    std::uint32_t m_freeRunChunk = 0;
    bool m_quit = false;
    std::thread m_thread;
};
