#include "WaveAudio.h"

#include "PulseWaveDevice.h"

namespace {
WaveAudio*& Installed()
{
    static WaveAudio* installed = nullptr;
    return installed;
}

// 8000 Hz, 8-bit unsigned, mono: the first PCM format, as the recorder expects it. The record
// carries a zero extra-size word, so it is 18 bytes long.
constexpr WaveFormat FirstFormat{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8};
constexpr std::uint32_t FormatRecordSize = WaveFormat::RecordSize + 2;
} // namespace

WaveAudio& WaveAudio::Current()
{
    static WaveAudio soundServer;
    WaveAudio* installed = Installed();
    return installed != nullptr ? *installed : soundServer;
}

void WaveAudio::Install(WaveAudio* audio)
{
    Installed() = audio;
}

std::uint32_t WaveAudio::MaxFormatRecordSize() const
{
    return FormatRecordSize;
}

bool WaveAudio::FirstPcmFormat(std::uint8_t* record, std::uint32_t size) const
{
    if (record == nullptr || size < WaveFormat::RecordSize)
        return false;
    FirstFormat.ToRecord(record, size);
    return true;
}

unsigned WaveAudio::CaptureDeviceCount() const
{
    // The server's default source stands for the capture device; whether a server answers is
    // learnt when the device is opened.
    return 1;
}

std::unique_ptr<WaveDevice> WaveAudio::Open(WaveDirection direction, const WaveFormat& format,
                                            WaveCallback callback)
{
    return PulseWaveDevice::Open(direction, format, std::move(callback));
}
