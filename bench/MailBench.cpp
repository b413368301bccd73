// Base64 attachment encoding against memcpy on the same sizes; the body on the wire, plain and
// quoted-printable.

#include "AttachmentEncoding.h"
#include "Base64.h"
#include "MimeComposer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Seed 42 gives the same bytes on every run. Each draw fills 8 bytes and the last one only what
// remains: size 10 takes 8, then 2. make_unique_for_overwrite skips zero-filling because every
// byte is written.
std::unique_ptr<unsigned char[]> RandomBytes(std::size_t size)
{
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.get() + i, &value, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

void BM_Base64Encode(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto input = RandomBytes(size);
    // The buffers are made once, outside the loop, so the timing covers encoding alone, not
    // allocation.
    const std::size_t capacity = Base64Capacity(size, 2);
    auto output = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t length = 0;
    for (auto _ : state) {
        Base64Encode(input.get(), size, output.get(), capacity, &length, "\r\n");
        benchmark::DoNotOptimize(output.get());
    }
    // Throughput counts input bytes, as BM_Memcpy does, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 20)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

// The bandwidth yardstick: copying the encoded size.
void BM_Memcpy(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto input = RandomBytes(size);
    const std::size_t outputSize = Base64Capacity(size, 2);
    auto output = std::make_unique_for_overwrite<char[]>(outputSize);
    // Touching every output page before the loop keeps first-write page faults out of the timed
    // copies.
    std::memset(output.get(), 0, outputSize);
    for (auto _ : state) {
        // Read the input once and write as many bytes as the encoder writes.
        std::memcpy(output.get(), input.get(), size);
        // The second copy reads outputSize - size bytes again from the input's start, so it stays
        // in bounds only while the capacity is less than twice the input.
        std::memcpy(output.get() + size, input.get(), outputSize - size);
        benchmark::DoNotOptimize(output.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Memcpy)->Arg(1 << 20)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

// A file of random bytes, removed when it goes.
class RandomFile {
public:
    explicit RandomFile(std::size_t size)
    {
        // mkstemp replaces the six X's of m_path in place, which is why the name is a writable
        // member array.
        const int fd = mkstemp(m_path);
        const auto input = RandomBytes(size);
        for (std::size_t done = 0; done < size;)
            done += static_cast<std::size_t>(write(fd, input.get() + done, size - done));
        close(fd);
    }
    ~RandomFile() { std::remove(m_path); }
    // Copies are deleted so that no two objects remove the same path.
    RandomFile(const RandomFile&) = delete;
    RandomFile& operator=(const RandomFile&) = delete;
    const char* Path() const { return m_path; }

private:
    char m_path[32] = "/tmp/zup-bench-XXXXXX";
};

void BM_EncodeFile(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const RandomFile file(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeFileBase64(file.Path(), "\r\n"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_EncodeFile)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

// A body of typed text: plain ASCII goes as it stands, any other as quoted-printable.
std::string TypedText(std::size_t size, std::string_view word)
{
    std::string text;
    // Every twelfth word ends with ".\n" and the others with a space: "Hello" gives eleven "Hello
    // " and then "Hello.\n". resize then cuts to the exact size, possibly mid-word.
    for (int i = 0; text.size() < size; ++i)
        text += i % 12 == 11 ? std::string(word) + ".\n" : std::string(word) + " ";
    text.resize(size);
    return text;
}

void BM_EncodeBody(benchmark::State& state, std::string_view word)
{
    const std::string body = TypedText(static_cast<std::size_t>(state.range(0)), word);
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeBody(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK_CAPTURE(BM_EncodeBody, ascii, "Hello")->Arg(1 << 20)->Unit(benchmark::kMillisecond);
// The word is split into two literals because a \x escape takes every following hex digit, and "e"
// is one; joined, the last escape would swallow it.
BENCHMARK_CAPTURE(BM_EncodeBody, utf8,
                  "Gr\xc3\xbc\xc3\x9f"
                  "e")
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// The same file streamed: one block's text at a time, each dropped once seen.
void BM_StreamFile(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const RandomFile file(size);
    for (auto _ : state) {
        // Returning true asks for the next block; returning false would stop the stream, as
        // zup-base64 does on a write error.
        StreamFileBase64(file.Path(), "\r\n", [](std::string_view text) {
            benchmark::DoNotOptimize(text.data());
            return true;
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_StreamFile)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

} // namespace
