#pragma once
// The PCM format record as it travels in a WAV file's "fmt " chunk: little-endian fields, then
// zero bytes up to the record's size.

#include <cstddef>
#include <cstdint>

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

struct WaveFormat {
    // The fields below, without the extra-size word that follows them in longer records.
    static constexpr std::size_t RecordSize = 16;

    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;

    // Reads the fields from a record of size bytes; missing fields stay 0.
    static WaveFormat FromRecord(const std::uint8_t* record, std::size_t size);
    // Writes the fields into a record of size bytes (at most RecordSize are written).
    void ToRecord(std::uint8_t* record, std::size_t size) const;

    bool operator==(const WaveFormat&) const = default;
};
