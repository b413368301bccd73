/*
 * Tracks at most one open device per direction, hands each new device a copy of the planted
 * faults, and gathers what playback devices play into one record guarded by a mutex. Devices
 * report back through Closed and AppendPlayed, so the pointers kept here are cleared when a device
 * is destroyed.
 */
#include "DrivenWaveAudio.h"

#include "DrivenWaveDevice.h"

DrivenWaveAudio::DrivenWaveAudio() : m_formatRecordSize(WaveAudio::MaxFormatRecordSize()) {}

DrivenWaveAudio::~DrivenWaveAudio() = default;

std::uint8_t DrivenWaveAudio::PatternByte(std::uint64_t position)
{
    // Not periodic at any buffer-sized step, so a byte out of place shows.
    return static_cast<std::uint8_t>((position * 7) ^ (position >> 8) ^ (position >> 16));
}

std::unique_ptr<WaveDevice> DrivenWaveAudio::Open(WaveDirection direction, const WaveFormat& format,
                                                  WaveCallback callback)
{
    // The format is recorded even when the open is then refused, so LastFormat shows the last
    // attempt.
    m_lastFormat = format;
    if (m_faults.open || Device(direction) != nullptr)
        return nullptr;
    auto device = std::make_unique<DrivenWaveDevice>(*this, direction, std::move(callback), m_faults);
    (direction == WaveDirection::Capture ? m_capture : m_playback) = device.get();
    return device;
}

DrivenWaveDevice* DrivenWaveAudio::Device(WaveDirection direction) const
{
    return direction == WaveDirection::Capture ? m_capture : m_playback;
}

int DrivenWaveAudio::OpenDeviceCount() const
{
    return (m_capture != nullptr ? 1 : 0) + (m_playback != nullptr ? 1 : 0);
}

std::vector<std::uint8_t> DrivenWaveAudio::Played() const
{
    std::lock_guard lock(m_playedMutex);
    return m_played;
}

void DrivenWaveAudio::Closed(DrivenWaveDevice* device)
{
    if (m_capture == device)
        m_capture = nullptr;
    if (m_playback == device)
        m_playback = nullptr;
}

void DrivenWaveAudio::AppendPlayed(const std::uint8_t* data, std::size_t size)
{
    std::lock_guard lock(m_playedMutex);
    m_played.insert(m_played.end(), data, data + size);
}
