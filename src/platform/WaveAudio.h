#pragma once
// The sound system as the voice recorder sees it: the format record it deals in, whether there is
// a capture device, and opening the default capture or playback device. The system's own
// audio is the sound server (libpulse); tests install a device they drive.

#include "WaveDevice.h"
#include "WaveFormat.h"

#include <memory>

class WaveAudio {
public:
    WaveAudio() = default;
    virtual ~WaveAudio() = default;
    WaveAudio(const WaveAudio&) = delete;
    WaveAudio& operator=(const WaveAudio&) = delete;

    // The installed sound system: the sound server unless a test installed another.
    static WaveAudio& Current();
    // Installs a sound system (not owned); null restores the sound server.
    static void Install(WaveAudio* audio);

    // Size of the largest format record the system uses (at least WaveFormat::RecordSize).
    virtual std::uint32_t MaxFormatRecordSize() const;
    // Writes the first PCM format usable for both capture and playback into the record;
    // false when there is none.
    virtual bool FirstPcmFormat(std::uint8_t* record, std::uint32_t size) const;
    virtual unsigned CaptureDeviceCount() const;
    // The default device of that direction, or null when it cannot be opened.
    virtual std::unique_ptr<WaveDevice> Open(WaveDirection direction, const WaveFormat& format,
                                             WaveCallback callback);
};
