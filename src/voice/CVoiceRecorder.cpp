#include "CVoiceRecorder.h"

#include "CWnd.h"
#include "TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Threads. WaveInProc runs on the audio thread and StopRecording on the UI thread. Both hold
// m_captureLock while they touch the capture file, the current header index, the written-byte
// count and m_bRecording, so the final partial write and the audio thread's hand-off never
// overlap and a buffer that comes back after the stop finds the flag clear. A device may call
// WaveInProc with a lock of its own held (the sound server's does), so the UI thread never calls
// into a device while it holds m_captureLock: the locks are only ever taken device first.
// StartRecording hands both buffers over, moving the header index, before it sets m_bRecording
// under the lock; WaveInProc looks at nothing before it finds the flag set, so it never meets a
// hand-over in progress. The partial write reads the first bytes of the header being filled
// while the device may still fill the rest: a device publishes a position only after the
// bytes it counts, and fills a header again only after it came back through WaveInProc, which
// waits for the lock. Once Reset has returned the device holds no buffer, so the buffers may be
// read without the lock. WaveOutProc only reads the atomic m_bPlaying and posts a message.

namespace {
bool WriteBytes(std::ofstream& file, const void* data, std::size_t size)
{
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

bool WriteTag(std::ofstream& file, const char (&tag)[5])
{
    return WriteBytes(file, tag, 4);
}

bool WriteNumber(std::ofstream& file, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    return WriteBytes(file, bytes, sizeof bytes);
}

bool WritePad(std::ofstream& file, std::uint32_t size)
{
    const char zero = 0;
    return size % 2 == 0 || WriteBytes(file, &zero, 1);
}

// Each chunk reaches the disk before the next begins, so that a failure is told by its chunk.
bool Flushed(std::ofstream& file)
{
    return static_cast<bool>(file.flush());
}

bool ReadWholeFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || !file.seekg(0))
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(file.read(bytes.data(), size));
}
} // namespace

CVoiceRecorder::CVoiceRecorder(HWND notifyWnd, UINT notifyMessage)
    : m_hNotifyWnd(notifyWnd), m_nNotifyMessage(notifyMessage), m_audio(WaveAudio::Current()),
      m_strCaptureFile(TempFolder::CreateUniqueFile("ZUPEmail"))
{
}

CVoiceRecorder::~CVoiceRecorder()
{
    if (m_bRecording || m_bPlaying)
        Stop();
    // The devices call back into this object, so they go before any member does.
    CloseCapture();
    ClosePlayback();
    DeleteCaptureFile();
}

int CVoiceRecorder::Init()
{
    m_cbFormat = std::max<std::uint32_t>(m_audio.MaxFormatRecordSize(), WaveFormat::RecordSize);
    m_pFormat = std::make_unique<std::uint8_t[]>(m_cbFormat);
    WaveFormat{.formatTag = WAVE_FORMAT_PCM}.ToRecord(m_pFormat.get(), m_cbFormat);
    m_audio.FirstPcmFormat(m_pFormat.get(), m_cbFormat);
    if (m_audio.CaptureDeviceCount() == 0)
        return NoDevice;
    for (int i = 0; i < 2; ++i) {
        m_buffers[i] = std::make_unique<std::uint8_t[]>(VOICE_BUFFER_SIZE);
        m_headers[i] = WaveHeader{m_buffers[i].get(), VOICE_BUFFER_SIZE, 0, 0, 0};
    }
    return Ok;
}

WaveFormat CVoiceRecorder::Format() const
{
    return WaveFormat::FromRecord(m_pFormat.get(), m_cbFormat);
}

int CVoiceRecorder::StartRecording(std::int32_t startOffset)
{
    if (m_captureFile.is_open())
        m_captureFile.close();
    m_captureFile.open(m_strCaptureFile, std::ios::binary | std::ios::trunc);
    m_nStartOffset = std::clamp(startOffset, 0, m_nLength);
    m_nWritten = 0;
    // Without buffers (no capture device at Init) there is nothing to capture into.
    if (!m_buffers[0])
        return NoDevice;
    m_hWaveIn = m_audio.Open(WaveDirection::Capture, Format(),
                             [this](UINT message, WaveHeader* header) { WaveInProc(message, header); });
    if (!m_hWaveIn) {
        CloseCapture();
        return NoDevice;
    }
    m_bDeviceOpen = true;
    m_nCurrentHeader = 0;
    // A playback since Init may have shortened the buffers.
    for (WaveHeader& header : m_headers) {
        header.bufferLength = VOICE_BUFFER_SIZE;
        header.flags = 0;
    }
    if (!m_hWaveIn->PrepareHeader(m_headers[0]) || !m_hWaveIn->PrepareHeader(m_headers[1])) {
        CloseCapture();
        return HeaderNotPrepared;
    }
    if (QueueCaptureBuffer() != BufferTaken) {
        CloseCapture();
        return FirstBufferRefused;
    }
    if (QueueCaptureBuffer() != BufferTaken) {
        CloseCapture();
        return SecondBufferRefused;
    }
    {
        std::lock_guard lock(m_captureLock);
        m_bRecording = true;
    }
    if (!m_hWaveIn->Start()) {
        {
            std::lock_guard lock(m_captureLock);
            m_bRecording = false;
        }
        CloseCapture();
        return StartFailed;
    }
    return Ok;
}

bool CVoiceRecorder::HandCaptureBuffer()
{
    if (!m_hWaveIn || !m_hWaveIn->AddBuffer(m_headers[m_nCurrentHeader]))
        return false;
    m_nCurrentHeader = 1 - m_nCurrentHeader;
    return true;
}

int CVoiceRecorder::QueueCaptureBuffer()
{
    if (HandCaptureBuffer())
        return BufferTaken;
    StopRecording();
    return BufferRefused;
}

void CVoiceRecorder::WaveInProc(UINT message, WaveHeader*)
{
    if (message != MM_WIM_DATA)
        return;
    std::lock_guard lock(m_captureLock);
    if (!m_bRecording)
        return;
    // Buffers come back in the order they were handed over: the current one is the one filled.
    const WaveHeader& filled = m_headers[m_nCurrentHeader];
    WriteBytes(m_captureFile, filled.data, filled.bytesRecorded);
    m_nWritten += filled.bytesRecorded;
    // Stopping is the UI thread's work; a buffer refused here leaves the device with the other.
    HandCaptureBuffer();
}

void CVoiceRecorder::WritePartialBuffer(std::int32_t position)
{
    const std::int64_t captured = std::max<std::int64_t>(std::int64_t{position} - m_nStartOffset, m_nWritten);
    // The device fills one header at a time, so what is not yet written lies in the current one.
    const std::int64_t pending = std::min<std::int64_t>(captured - m_nWritten, VOICE_BUFFER_SIZE);
    const WaveHeader& current = m_headers[m_nCurrentHeader];
    if (pending > 0 && current.data != nullptr) {
        WriteBytes(m_captureFile, current.data, static_cast<std::size_t>(pending));
        m_nWritten += pending;
    }
    m_nLength = static_cast<std::int32_t>(m_nStartOffset + m_nWritten);
}

void CVoiceRecorder::StopRecording()
{
    // Asked before taking the lock: the device may need the audio thread to answer.
    const std::int32_t position = GetPosition();
    {
        std::lock_guard lock(m_captureLock);
        WritePartialBuffer(position);
        if (m_captureFile.is_open())
            m_captureFile.close();
        m_bRecording = false;
    }
    // Buffers returned by the reset find m_bRecording clear and are ignored.
    if (m_hWaveIn)
        m_hWaveIn->Reset();
    CopyNewSamples();
    CloseCapture();
}

void CVoiceRecorder::CopyNewSamples()
{
    m_samples.resize(static_cast<std::size_t>(m_nLength));
    const std::size_t count = static_cast<std::size_t>(m_nLength - m_nStartOffset);
    std::uint8_t* target = m_samples.data() + m_nStartOffset;
    if (count <= VOICE_BUFFER_SIZE) {
        if (count > 0 && m_buffers[0])
            std::memcpy(target, m_buffers[0].get(), count);
        return;
    }
    // A capture longer than one buffer is whole only in the raw capture file.
    std::ifstream file(m_strCaptureFile, std::ios::binary);
    file.read(reinterpret_cast<char*>(target), static_cast<std::streamsize>(count));
}

void CVoiceRecorder::Stop()
{
    if (m_bRecording)
        StopRecording();
    if (m_bPlaying)
        StopPlayback();
}

std::int32_t CVoiceRecorder::GetPosition()
{
    if (!m_bRecording && !m_bPlaying)
        return 0;
    WaveDevice* device = m_bRecording ? m_hWaveIn.get() : m_hWaveOut.get();
    std::uint32_t bytes = 0;
    if (device == nullptr || !device->GetPosition(bytes))
        bytes = 0;
    return m_nStartOffset + static_cast<std::int32_t>(bytes);
}

std::int32_t CVoiceRecorder::BytesToMs(std::int32_t bytes) const
{
    const std::uint32_t rate = Format().avgBytesPerSec;
    if (!m_pFormat || rate == 0)
        return 0;
    return static_cast<std::int32_t>(std::trunc(bytes / static_cast<double>(rate) * 1000.0));
}

int CVoiceRecorder::SaveWave(const std::string& path)
{
    if (m_nLength == 0)
        return Saved;
    // The raw capture file is read first: its size goes into the RIFF header.
    std::vector<char> data;
    if (!ReadWholeFile(m_strCaptureFile, data))
        return DataChunkFailed;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return FileNotCreated;

    const std::uint32_t formatSize = m_cbFormat;
    const auto dataSize = static_cast<std::uint32_t>(data.size());
    const std::uint32_t riffSize =
        4 + (8 + formatSize + formatSize % 2) + (8 + 4) + (8 + dataSize + dataSize % 2);
    if (!WriteTag(file, "RIFF") || !WriteNumber(file, riffSize) || !WriteTag(file, "WAVE") || !Flushed(file))
        return RiffChunkFailed;
    if (!WriteTag(file, "fmt ") || !WriteNumber(file, formatSize) ||
        !WriteBytes(file, m_pFormat.get(), formatSize) || !WritePad(file, formatSize) || !Flushed(file))
        return FormatChunkFailed;

    const WaveFormat format = Format();
    const double samples =
        format.avgBytesPerSec == 0
            ? 0.0
            : m_nLength / static_cast<double>(format.avgBytesPerSec) * format.samplesPerSec;
    if (!WriteTag(file, "fact") || !WriteNumber(file, 4) ||
        !WriteNumber(file, static_cast<std::uint32_t>(std::trunc(samples))) || !Flushed(file))
        return FactChunkFailed;
    if (!WriteTag(file, "data") || !WriteNumber(file, dataSize) ||
        !WriteBytes(file, data.data(), data.size()) || !WritePad(file, dataSize) || !Flushed(file))
        return DataChunkFailed;
    file.close();
    return file ? Saved : DataChunkFailed;
}

bool CVoiceRecorder::LoadWave(const std::vector<char>& wave)
{
    const auto number = [&wave](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= std::uint32_t{static_cast<std::uint8_t>(wave[at + i])} << (8 * i);
        return value;
    };
    const auto tagAt = [&wave](std::size_t at, const char(&tag)[5]) {
        return std::memcmp(wave.data() + at, tag, 4) == 0;
    };
    if (m_bRecording || m_bPlaying || wave.size() < 12 || !tagAt(0, "RIFF") || !tagAt(8, "WAVE"))
        return false;
    std::vector<std::uint8_t> format;
    std::vector<std::uint8_t> samples;
    bool hasData = false;
    for (std::size_t at = 12; at + 8 <= wave.size();) {
        const std::size_t size = number(at + 4);
        const std::size_t body = at + 8;
        if (size > wave.size() - body)
            return false;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(wave.data() + body);
        if (tagAt(at, "fmt "))
            format.assign(bytes, bytes + size);
        else if (tagAt(at, "data")) {
            samples.assign(bytes, bytes + size);
            hasData = true;
        }
        at = body + size + size % 2;
    }
    if (format.size() < 16 || !hasData || samples.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    m_cbFormat = static_cast<std::uint32_t>(format.size());
    m_pFormat = std::make_unique<std::uint8_t[]>(m_cbFormat);
    std::memcpy(m_pFormat.get(), format.data(), format.size());
    // The raw capture file holds the recording, as after a stop.
    std::ofstream capture(m_strCaptureFile, std::ios::binary | std::ios::trunc);
    if (!WriteBytes(capture, samples.data(), samples.size()) || !Flushed(capture))
        return false;
    m_nStartOffset = 0;
    m_nLength = static_cast<std::int32_t>(samples.size());
    m_samples = std::move(samples);
    return true;
}

void CVoiceRecorder::DeleteCaptureFile()
{
    {
        std::lock_guard lock(m_captureLock);
        if (m_captureFile.is_open())
            m_captureFile.close();
    }
    if (!m_strCaptureFile.empty())
        std::remove(m_strCaptureFile.c_str());
}

void CVoiceRecorder::CloseCapture()
{
    if (!m_bDeviceOpen || !m_hWaveIn)
        return;
    m_hWaveIn->UnprepareHeader(m_headers[0]);
    m_hWaveIn->UnprepareHeader(m_headers[1]);
    m_hWaveIn.reset();
    m_bDeviceOpen = m_hWaveOut != nullptr;
}

void CVoiceRecorder::StartPlayback(std::int32_t startOffset)
{
    m_hWaveOut = m_audio.Open(WaveDirection::Playback, Format(),
                              [this](UINT message, WaveHeader* header) { WaveOutProc(message, header); });
    m_bDeviceOpen = true;
    m_nStartOffset = std::clamp(startOffset, 0, m_nLength);
    // A recording fits one buffer; of a longer one, one buffer's worth is played.
    const auto length = std::min(static_cast<std::uint32_t>(m_nLength - m_nStartOffset), VOICE_BUFFER_SIZE);
    if (!m_hWaveOut || !m_buffers[0]) {
        ClosePlayback();
        return;
    }
    for (int i = 0; i < 2; ++i) {
        m_headers[i].bufferLength = length;
        m_headers[i].flags = 0;
        if (length > 0)
            std::memcpy(m_buffers[i].get(), m_samples.data() + m_nStartOffset, length);
    }
    m_nCurrentHeader = 0;
    if (!m_hWaveOut->PrepareHeader(m_headers[0]) || !m_hWaveOut->PrepareHeader(m_headers[1])) {
        ClosePlayback();
        return;
    }
    // Set before the buffer goes out: a short one may be done before WritePlaybackBuffer returns.
    m_bPlaying = true;
    if (WritePlaybackBuffer() != BufferTaken)
        ClosePlayback();
}

int CVoiceRecorder::WritePlaybackBuffer()
{
    WaveHeader& header = m_headers[m_nCurrentHeader];
    header.flags = WHDR_PREPARED;
    if (m_hWaveOut && m_hWaveOut->AddBuffer(header))
        return BufferTaken;
    StopPlayback();
    return BufferRefused;
}

void CVoiceRecorder::WaveOutProc(UINT message, WaveHeader*)
{
    if (message == MM_WOM_DONE && m_bPlaying)
        PostMessage(m_hNotifyWnd, m_nNotifyMessage, 0, 0);
}

void CVoiceRecorder::StopPlayback()
{
    // Cleared first, so that the buffer the reset returns posts nothing. A done notification
    // that found it still set has posted before the reset gets the device; its message comes
    // after the stop and finds nothing playing.
    m_bPlaying = false;
    if (m_bDeviceOpen) {
        if (m_hWaveOut)
            m_hWaveOut->Reset();
        ClosePlayback();
    }
}

void CVoiceRecorder::ClosePlayback()
{
    if (m_hWaveOut) {
        m_hWaveOut->UnprepareHeader(m_headers[0]);
        m_hWaveOut->UnprepareHeader(m_headers[1]);
        m_hWaveOut.reset();
    }
    m_bDeviceOpen = m_hWaveIn != nullptr;
}
