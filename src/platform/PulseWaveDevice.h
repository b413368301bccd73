#pragma once
// The default capture or playback device of the sound server, through libpulse's asynchronous
// API on a threaded main loop of its own. Works with PulseAudio and with PipeWire's pulse server.

#include "WaveDevice.h"
#include "WaveFormat.h"

#include <memory>
#include <pulse/pulseaudio.h>
#include <vector>

class PulseWaveDevice : public WaveDevice {
public:
    // Connects to the server and opens a stream on its default source or sink; null at once
    // when no server answers (the server is never started on our behalf) or the format is not
    // 8- or 16-bit PCM.
    static std::unique_ptr<WaveDevice> Open(WaveDirection direction, const WaveFormat& format,
                                            WaveCallback callback);
    ~PulseWaveDevice() override;

    bool PrepareHeader(WaveHeader& header) override;
    bool UnprepareHeader(WaveHeader& header) override;
    bool AddBuffer(WaveHeader& header) override;
    bool Start() override;
    bool GetPosition(std::uint32_t& bytes) override;
    void Reset() override;

private:
    PulseWaveDevice(WaveDirection direction, const pa_sample_spec& spec, WaveCallback callback);

    bool Connect();
    bool WaitForContext();
    bool ConnectStream();
    bool WaitForStream();
    void ReadAvailable();
    void Fill(const std::uint8_t* data, std::size_t size);
    void WriteAvailable();
    // Takes the oldest buffer off the queue and hands it back.
    void ReturnFront(UINT message);
    // Marks a buffer that left the queue done, with done bytes captured, and notifies.
    void Complete(WaveHeader& header, std::uint32_t done, UINT message);
    void CancelDrain();

    static void OnContextState(pa_context* context, void* device);
    static void OnStreamState(pa_stream* stream, void* device);
    static void OnReadable(pa_stream* stream, std::size_t size, void* device);
    static void OnWritable(pa_stream* stream, std::size_t size, void* device);
    static void OnDrained(pa_stream* stream, int success, void* device);
    static void OnTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                          void* device);

    const WaveDirection m_direction;
    const pa_sample_spec m_spec;
    const WaveCallback m_callback;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_operation* m_drain = nullptr;
    bool m_timedOut = false;
    // Buffers handed over and not yet back, oldest first; room is reserved once.
    std::vector<WaveHeader*> m_queue;
    // Bytes of the oldest buffer filled (capture) or written to the server (playback).
    std::uint32_t m_done = 0;
    // Capture: bytes placed into buffers. Playback: bytes written to the server.
    std::uint64_t m_bytes = 0;
};
