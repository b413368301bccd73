/*
 * Reads and writes the six format fields as little-endian values at fixed offsets of a 16-byte
 * span. Bytes past size are skipped on both sides, so a short record reads its missing bytes as
 * zero and is written only as far as it goes.
 */
#include "WaveFormat.h"

#include <array>

namespace {
// Field offsets and widths of the record.
struct Field {
    std::size_t offset;
    std::size_t width;
};
// Each field starts where the previous one ends.
constexpr std::array<Field, 6> Fields{{{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 2}, {14, 2}}};

std::uint32_t ReadLittleEndian(const std::uint8_t* record, std::size_t size, Field field)
{
    std::uint32_t value = 0;
    // Example: bytes 0x40 0x1F at offset 4, width 4, size 6 read as 0x1F40 = 8000, the two missing
    // high bytes staying zero.
    for (std::size_t i = 0; i < field.width && field.offset + i < size; ++i)
        value |= static_cast<std::uint32_t>(record[field.offset + i]) << (8 * i);
    return value;
}

void WriteLittleEndian(std::uint8_t* record, std::size_t size, Field field, std::uint32_t value)
{
    for (std::size_t i = 0; i < field.width && field.offset + i < size; ++i)
        record[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace

WaveFormat WaveFormat::FromRecord(const std::uint8_t* record, std::size_t size)
{
    WaveFormat format;
    if (record == nullptr)
        return format;
    format.formatTag = static_cast<std::uint16_t>(ReadLittleEndian(record, size, Fields[0]));
    format.channels = static_cast<std::uint16_t>(ReadLittleEndian(record, size, Fields[1]));
    format.samplesPerSec = ReadLittleEndian(record, size, Fields[2]);
    format.avgBytesPerSec = ReadLittleEndian(record, size, Fields[3]);
    format.blockAlign = static_cast<std::uint16_t>(ReadLittleEndian(record, size, Fields[4]));
    format.bitsPerSample = static_cast<std::uint16_t>(ReadLittleEndian(record, size, Fields[5]));
    return format;
}

void WaveFormat::ToRecord(std::uint8_t* record, std::size_t size) const
{
    // WriteLittleEndian keeps only the low bytes that fit each field's width.
    const std::array<std::uint32_t, 6> values{formatTag,      channels,   samplesPerSec,
                                              avgBytesPerSec, blockAlign, bitsPerSample};
    for (std::size_t i = 0; i < Fields.size(); ++i)
        WriteLittleEndian(record, size, Fields[i], values[i]);
}
