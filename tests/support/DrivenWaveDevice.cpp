/*
 * Simulates one wave device whose data moves only on its own worker thread: test calls are queued
 * as work items that Loop runs, and Run blocks until its item has finished. Handed-over buffers
 * wait in a queue; Advance fills or copies out the front one and ReturnFront hands it back through
 * the callback. One mutex guards the queue, counters and flags, and it is never held while bytes
 * move or the callback runs.
 */
#include "DrivenWaveDevice.h"

#include <algorithm>

DrivenWaveDevice::DrivenWaveDevice(DrivenWaveAudio& audio, WaveDirection direction, WaveCallback callback,
                                   DrivenWaveAudio::Faults faults)
    : m_audio(audio), m_direction(direction), m_callback(std::move(callback)), m_faults(faults),
      m_thread([this] { Loop(); })
{
}

DrivenWaveDevice::~DrivenWaveDevice()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Buffers still queued only lose their in-queue flag; they are not returned through the
    // callback and get no done flag.
    for (WaveHeader* header : m_queue)
        header->flags &= ~WHDR_INQUEUE;
    m_audio.Closed(this);
}

bool DrivenWaveDevice::PrepareHeader(WaveHeader& header)
{
    // Counted before the lock is taken; with prepare set to 2, the second call fails without
    // preparing the header.
    if (++m_prepares == m_faults.prepare)
        return false;
    std::lock_guard lock(m_mutex);
    return WaveDevice::PrepareHeader(header);
}

bool DrivenWaveDevice::UnprepareHeader(WaveHeader& header)
{
    std::lock_guard lock(m_mutex);
    return WaveDevice::UnprepareHeader(header);
}

bool DrivenWaveDevice::AddBuffer(WaveHeader& header)
{
    std::lock_guard lock(m_mutex);
    // The count includes calls later refused for their flags, so addBuffer = 3 fails the third
    // call even if an earlier one was rejected.
    if (++m_adds == m_faults.addBuffer)
        return false;
    if ((header.flags & WHDR_PREPARED) == 0 || (header.flags & WHDR_INQUEUE) != 0)
        return false;
    header.flags = (header.flags & ~WHDR_DONE) | WHDR_INQUEUE;
    header.bytesRecorded = 0;
    m_queue.push_back(&header);
    m_wake.notify_all();
    return true;
}

bool DrivenWaveDevice::Start()
{
    // Playback devices refuse Start; their Advance does not need it.
    if (m_direction != WaveDirection::Capture || m_faults.start)
        return false;
    std::lock_guard lock(m_mutex);
    m_started = true;
    m_wake.notify_all();
    return true;
}

bool DrivenWaveDevice::GetPosition(std::uint32_t& bytes)
{
    std::lock_guard lock(m_mutex);
    bytes = static_cast<std::uint32_t>(m_position);
    return true;
}

void DrivenWaveDevice::Reset()
{
    // Runs on the worker, so no Advance is midway through a buffer; free run stops first, then
    // every buffer queued at that moment is returned, partial capture buffers with the bytes
    // filled so far.
    Run([this] {
        std::size_t pending = 0;
        {
            std::lock_guard lock(m_mutex);
            m_started = false;
            m_freeRunChunk = 0;
            pending = m_queue.size();
        }
        for (; pending > 0; --pending)
            ReturnFront();
    });
}

void DrivenWaveDevice::Produce(std::uint32_t count)
{
    Run([this, count] { Advance(count); });
}

void DrivenWaveDevice::Play(std::uint32_t count)
{
    Run([this, count] { Advance(count); });
}

void DrivenWaveDevice::StartFreeRun(std::uint32_t chunk)
{
    std::lock_guard lock(m_mutex);
    m_freeRunChunk = chunk;
    m_wake.notify_all();
}

void DrivenWaveDevice::StopFreeRun()
{
    Run([this] {
        std::lock_guard lock(m_mutex);
        m_freeRunChunk = 0;
    });
}

bool DrivenWaveDevice::Started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::size_t DrivenWaveDevice::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

// The worker sets finished under m_mutex, and the wait releases m_mutex while blocked so the
// worker can take it; called from the device's own thread, it would wait forever.
void DrivenWaveDevice::Run(std::function<void()> work)
{
    std::condition_variable finishedSignal;
    bool finished = false;
    std::unique_lock lock(m_mutex);
    m_work.push_back([&] {
        work();
        std::lock_guard finishedLock(m_mutex);
        finished = true;
        finishedSignal.notify_all();
    });
    m_wake.notify_all();
    finishedSignal.wait(lock, [&] { return finished; });
}

void DrivenWaveDevice::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_work.empty()) {
            // Work is checked before quit and runs without the lock, so every queued Run completes
            // and releases its caller.
            const std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            work();
            lock.lock();
        } else if (m_quit) {
            return;
        } else if (m_direction == WaveDirection::Playback && !m_queue.empty() &&
                   m_done == m_queue.front()->bufferLength) {
            // A buffer with nothing left to play is done at once.
            lock.unlock();
            ReturnFront();
            lock.lock();
        } else if (m_freeRunChunk > 0 && m_started) {
            const std::uint32_t chunk = m_freeRunChunk;
            lock.unlock();
            Advance(chunk);
            std::this_thread::yield();
            lock.lock();
        } else {
            m_wake.wait(lock);
        }
    }
}

void DrivenWaveDevice::Advance(std::uint32_t count)
{
    const bool capture = m_direction == WaveDirection::Capture;
    while (count > 0) {
        WaveHeader* header = nullptr;
        std::uint32_t done = 0;
        std::uint64_t position = 0;
        {
            std::lock_guard lock(m_mutex);
            // Leftover bytes with no buffer, or capture before Start, are dropped and the position
            // does not move.
            if (m_queue.empty() || (capture && !m_started))
                return;
            header = m_queue.front();
            done = m_done;
            position = m_position;
        }
        // The step stops at the end of the front buffer: count 100 with 64 bytes left fills 64,
        // returns the buffer, then puts 36 into the next.
        const std::uint32_t step = std::min(count, header->bufferLength - done);
        // The bytes move before the position says so, so a reader of the position finds them.
        if (capture) {
            for (std::uint32_t i = 0; i < step; ++i)
                header->data[done + i] = DrivenWaveAudio::PatternByte(position + i);
        } else {
            m_audio.AppendPlayed(header->data + done, step);
        }
        bool full = false;
        {
            std::lock_guard lock(m_mutex);
            m_done += step;
            m_position += step;
            full = m_done == header->bufferLength;
        }
        count -= step;
        if (full)
            ReturnFront();
    }
}

void DrivenWaveDevice::ReturnFront()
{
    WaveHeader* header = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return;
        header = m_queue.front();
        m_queue.pop_front();
        header->bytesRecorded = m_direction == WaveDirection::Capture ? m_done : 0;
        header->flags = (header->flags & ~WHDR_INQUEUE) | WHDR_DONE;
        m_done = 0;
    }
    m_callback(m_direction == WaveDirection::Capture ? MM_WIM_DATA : MM_WOM_DONE, header);
}
