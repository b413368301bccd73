#include "PulseWaveDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Threads. Every libpulse object of a device, its buffer queue, its byte counts and the fields
// and bytes of the headers it holds are touched only under the threaded main loop's lock.
// Calls from the UI thread take it. Callbacks run on the main loop's thread, which holds it
// from before it dispatches until it next polls; libpulse forbids taking it there, so a call
// made from inside one of them (the recorder handing a filled buffer straight back) does not.
// Reset's notifications run on the caller's thread with the lock held; the lock is recursive,
// so a call back into the device from one of them takes it again. The destructor takes the
// lock, which waits out a callback in progress, and clears every callback and the pending
// drain before it lets go, so nothing dispatched later reaches the device; stopping the main
// loop then joins its thread. It never runs on that thread.

namespace {
// Opening waits this long for a server that accepted the connection but does not answer.
constexpr pa_usec_t ConnectTimeout = 5 * PA_USEC_PER_SEC;
// Room for the buffers a device may hold at once.
constexpr std::size_t QueueCapacity = 8;

class Lock {
public:
    explicit Lock(pa_threaded_mainloop* mainloop)
        : m_mainloop(pa_threaded_mainloop_in_thread(mainloop) ? nullptr : mainloop)
    {
        if (m_mainloop != nullptr)
            pa_threaded_mainloop_lock(m_mainloop);
    }
    ~Lock()
    {
        if (m_mainloop != nullptr)
            pa_threaded_mainloop_unlock(m_mainloop);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* m_mainloop;
};

bool ToSampleSpec(const WaveFormat& format, pa_sample_spec& spec)
{
    if (format.formatTag != WAVE_FORMAT_PCM)
        return false;
    if (format.bitsPerSample == 8)
        spec.format = PA_SAMPLE_U8;
    else if (format.bitsPerSample == 16)
        spec.format = PA_SAMPLE_S16LE;
    else
        return false;
    spec.rate = format.samplesPerSec;
    spec.channels = static_cast<std::uint8_t>(format.channels);
    return format.channels <= PA_CHANNELS_MAX && pa_sample_spec_valid(&spec) != 0;
}
} // namespace

std::unique_ptr<WaveDevice> PulseWaveDevice::Open(WaveDirection direction, const WaveFormat& format,
                                                  WaveCallback callback)
{
    pa_sample_spec spec{};
    if (!ToSampleSpec(format, spec))
        return nullptr;
    std::unique_ptr<PulseWaveDevice> device(new PulseWaveDevice(direction, spec, std::move(callback)));
    if (!device->Connect())
        return nullptr;
    return device;
}

PulseWaveDevice::PulseWaveDevice(WaveDirection direction, const pa_sample_spec& spec, WaveCallback callback)
    : m_direction(direction), m_spec(spec), m_callback(std::move(callback))
{
    m_queue.reserve(QueueCapacity);
}

PulseWaveDevice::~PulseWaveDevice()
{
    if (m_mainloop == nullptr)
        return;
    {
        Lock lock(m_mainloop);
        CancelDrain();
        if (m_stream != nullptr) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context != nullptr) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
    // Buffers still held are given up without a notification; their owner may take them back.
    for (WaveHeader* header : m_queue)
        header->flags &= ~WHDR_INQUEUE;
}

bool PulseWaveDevice::Connect()
{
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop == nullptr)
        return false;
    pa_threaded_mainloop_set_name(m_mainloop, "zup-audio");
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    m_context = pa_context_new(api, "ZUPEmail");
    if (m_context == nullptr)
        return false;
    pa_context_set_state_callback(m_context, OnContextState, this);
    // No autospawn: without a running server the open fails at once.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    if (pa_threaded_mainloop_start(m_mainloop) < 0)
        return false;

    Lock lock(m_mainloop);
    pa_time_event* timeout =
        pa_context_rttime_new(m_context, pa_rtclock_now() + ConnectTimeout, OnTimeout, this);
    const bool connected = WaitForContext() && ConnectStream() && WaitForStream();
    if (timeout != nullptr)
        api->time_free(timeout);
    return connected;
}

bool PulseWaveDevice::WaitForContext()
{
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state) || m_timedOut)
            return false;
        pa_threaded_mainloop_wait(m_mainloop);
    }
}

bool PulseWaveDevice::ConnectStream()
{
    const bool capture = m_direction == WaveDirection::Capture;
    m_stream =
        pa_stream_new(m_context, capture ? "Voice message recording" : "Voice message", &m_spec, nullptr);
    if (m_stream == nullptr)
        return false;
    pa_stream_set_state_callback(m_stream, OnStreamState, this);
    // Small fragments keep the position close to what has been heard or said.
    const auto fragment = static_cast<std::uint32_t>(pa_usec_to_bytes(50 * PA_USEC_PER_MSEC, &m_spec));
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    if (capture) {
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = fragment;
        pa_stream_set_read_callback(m_stream, OnReadable, this);
        return pa_stream_connect_record(
                   m_stream, nullptr, &attributes,
                   static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY)) == 0;
    }
    attributes.tlength = 4 * fragment;
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    pa_stream_set_write_callback(m_stream, OnWritable, this);
    return pa_stream_connect_playback(m_stream, nullptr, &attributes,
                                      static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                                     PA_STREAM_AUTO_TIMING_UPDATE |
                                                                     PA_STREAM_ADJUST_LATENCY),
                                      nullptr, nullptr) == 0;
}

bool PulseWaveDevice::WaitForStream()
{
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state) || m_timedOut)
            return false;
        pa_threaded_mainloop_wait(m_mainloop);
    }
}

bool PulseWaveDevice::PrepareHeader(WaveHeader& header)
{
    Lock lock(m_mainloop);
    return WaveDevice::PrepareHeader(header);
}

bool PulseWaveDevice::UnprepareHeader(WaveHeader& header)
{
    Lock lock(m_mainloop);
    return WaveDevice::UnprepareHeader(header);
}

bool PulseWaveDevice::AddBuffer(WaveHeader& header)
{
    Lock lock(m_mainloop);
    if ((header.flags & WHDR_PREPARED) == 0 || (header.flags & WHDR_INQUEUE) != 0 ||
        m_queue.size() == QueueCapacity)
        return false;
    header.flags = (header.flags & ~WHDR_DONE) | WHDR_INQUEUE;
    header.bytesRecorded = 0;
    m_queue.push_back(&header);
    if (m_direction == WaveDirection::Playback)
        WriteAvailable();
    return true;
}

bool PulseWaveDevice::Start()
{
    if (m_direction != WaveDirection::Capture)
        return false;
    Lock lock(m_mainloop);
    pa_operation* operation = pa_stream_cork(m_stream, 0, nullptr, nullptr);
    if (operation == nullptr)
        return false;
    pa_operation_unref(operation);
    return true;
}

bool PulseWaveDevice::GetPosition(std::uint32_t& bytes)
{
    Lock lock(m_mainloop);
    std::uint64_t position = m_bytes;
    if (m_direction == WaveDirection::Playback) {
        // The server's clock says how much of what was written has been played.
        pa_usec_t played = 0;
        if (pa_stream_get_time(m_stream, &played) < 0)
            played = 0;
        position = std::min<std::uint64_t>(pa_usec_to_bytes(played, &m_spec), m_bytes);
    }
    bytes = static_cast<std::uint32_t>(position);
    return true;
}

void PulseWaveDevice::Reset()
{
    Lock lock(m_mainloop);
    pa_operation* operation = nullptr;
    if (m_direction == WaveDirection::Capture) {
        operation = pa_stream_cork(m_stream, 1, nullptr, nullptr);
    } else {
        CancelDrain();
        operation = pa_stream_flush(m_stream, nullptr, nullptr);
    }
    if (operation != nullptr)
        pa_operation_unref(operation);
    // The held buffers leave the queue before the first notification: one handed over again
    // from a notification is a new buffer, kept (and played from its start), not returned again.
    std::vector<WaveHeader*> held;
    held.reserve(QueueCapacity);
    held.swap(m_queue);
    std::uint32_t done = std::exchange(m_done, 0);
    const UINT message = m_direction == WaveDirection::Capture ? MM_WIM_DATA : MM_WOM_DONE;
    for (WaveHeader* header : held)
        Complete(*header, std::exchange(done, 0), message);
}

void PulseWaveDevice::ReadAvailable()
{
    const void* data = nullptr;
    std::size_t size = 0;
    // A hole in the stream comes as null data with a size; it is recorded as silence.
    while (pa_stream_peek(m_stream, &data, &size) == 0 && size > 0) {
        Fill(static_cast<const std::uint8_t*>(data), size);
        pa_stream_drop(m_stream);
    }
}

void PulseWaveDevice::Fill(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t silence = m_spec.format == PA_SAMPLE_U8 ? 0x80 : 0x00;
    // Bytes that arrive while no buffer is handed over are lost, as with any capture device.
    while (size > 0 && !m_queue.empty()) {
        WaveHeader& header = *m_queue.front();
        const std::size_t count = std::min<std::size_t>(size, header.bufferLength - m_done);
        if (data != nullptr) {
            std::memcpy(header.data + m_done, data, count);
            data += count;
        } else {
            std::memset(header.data + m_done, silence, count);
        }
        m_done += static_cast<std::uint32_t>(count);
        m_bytes += count;
        size -= count;
        if (m_done == header.bufferLength)
            ReturnFront(MM_WIM_DATA);
    }
}

void PulseWaveDevice::WriteAvailable()
{
    // Buffers play one after another; each is drained before the next one is written.
    while (!m_queue.empty() && m_drain == nullptr) {
        const WaveHeader& header = *m_queue.front();
        const std::size_t left = header.bufferLength - m_done;
        if (left == 0) {
            m_drain = pa_stream_drain(m_stream, OnDrained, this);
            return;
        }
        const std::size_t writable = pa_stream_writable_size(m_stream);
        if (writable == 0 || writable == static_cast<std::size_t>(-1))
            return;
        const std::size_t count = std::min(left, writable);
        if (pa_stream_write(m_stream, header.data + m_done, count, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        m_done += static_cast<std::uint32_t>(count);
        m_bytes += count;
    }
}

void PulseWaveDevice::ReturnFront(UINT message)
{
    WaveHeader* header = m_queue.front();
    m_queue.erase(m_queue.begin());
    Complete(*header, std::exchange(m_done, 0), message);
}

void PulseWaveDevice::Complete(WaveHeader& header, std::uint32_t done, UINT message)
{
    header.bytesRecorded = m_direction == WaveDirection::Capture ? done : 0;
    header.flags = (header.flags & ~WHDR_INQUEUE) | WHDR_DONE;
    m_callback(message, &header);
}

void PulseWaveDevice::CancelDrain()
{
    if (m_drain == nullptr)
        return;
    pa_operation_cancel(m_drain);
    pa_operation_unref(m_drain);
    m_drain = nullptr;
}

void PulseWaveDevice::OnContextState(pa_context*, void* device)
{
    pa_threaded_mainloop_signal(static_cast<PulseWaveDevice*>(device)->m_mainloop, 0);
}

void PulseWaveDevice::OnStreamState(pa_stream*, void* device)
{
    pa_threaded_mainloop_signal(static_cast<PulseWaveDevice*>(device)->m_mainloop, 0);
}

void PulseWaveDevice::OnReadable(pa_stream*, std::size_t, void* device)
{
    static_cast<PulseWaveDevice*>(device)->ReadAvailable();
}

void PulseWaveDevice::OnWritable(pa_stream*, std::size_t, void* device)
{
    static_cast<PulseWaveDevice*>(device)->WriteAvailable();
}

void PulseWaveDevice::OnDrained(pa_stream*, int, void* device)
{
    auto* self = static_cast<PulseWaveDevice*>(device);
    pa_operation_unref(self->m_drain);
    self->m_drain = nullptr;
    if (!self->m_queue.empty())
        self->ReturnFront(MM_WOM_DONE);
    self->WriteAvailable();
}

void PulseWaveDevice::OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* device)
{
    auto* self = static_cast<PulseWaveDevice*>(device);
    self->m_timedOut = true;
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}
