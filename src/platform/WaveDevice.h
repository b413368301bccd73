#pragma once
// A wave device: the capture or playback side of the sound system, fed with caller-owned buffers.
// Buffers are handed over with AddBuffer and come back, in the order they were handed over,
// through the notification function, which runs on the audio thread (or, for buffers returned
// by Reset, on Reset's caller's thread before Reset returns). Closing is destroying the device:
// once the destructor returns no notification runs or will run, and buffers still held are
// given back without one.

#include "WindowTypes.h"

#include <cstdint>
#include <functional>

// Header flags.
constexpr std::uint32_t WHDR_DONE = 0x01;
constexpr std::uint32_t WHDR_PREPARED = 0x02;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// Notifications: a capture buffer came back (bytesRecorded tells how much it holds), or a
// playback buffer was played to its end (or returned by Reset).
constexpr UINT MM_WOM_DONE = 0x3BD;
constexpr UINT MM_WIM_DATA = 0x3C0;

// A buffer handed to a device; the caller owns the bytes and keeps them until the header is
// back and unprepared.
struct WaveHeader {
    std::uint8_t* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
};

enum class WaveDirection { Capture, Playback };

using WaveCallback = std::function<void(UINT message, WaveHeader* header)>;

class WaveDevice {
public:
    virtual ~WaveDevice() = default;

    virtual bool PrepareHeader(WaveHeader& header);
    virtual bool UnprepareHeader(WaveHeader& header);
    // Capture: a buffer to fill. Playback: a buffer to play; playing starts at once.
    virtual bool AddBuffer(WaveHeader& header) = 0;
    // Capture only: begins filling the buffers handed over.
    virtual bool Start() = 0;
    // Bytes captured into buffers, or played, since the device was opened; a reset does not
    // rewind it.
    virtual bool GetPosition(std::uint32_t& bytes) = 0;
    // Stops and hands back every buffer held when it is called, each with its notification; a
    // buffer handed over again from one of those notifications stays with the device.
    virtual void Reset() = 0;

protected:
    WaveDevice() = default;
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;
};
