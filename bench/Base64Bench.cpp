/*
 * Compares the project's Base64 decoder with OpenSSL's on the same 16 MiB of text, which is
 * encoded once, before either loop is timed.
 */
#include "KLTFoundation/Base64.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

namespace {

const std::string& encodedText() {
    static const std::string text = [] {
        // 12 MiB is divisible by 3, so the text is exactly 16 MiB long and has no padding.
        std::string bytes(12 << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131 + (i >> 9));
        return klt::Base64::encode(bytes);
    }();
    return text;
}

void base64Ours(benchmark::State& state) {
    const std::string& text = encodedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(klt::Base64::decode(text));
}

// OpenSSL's block decoder: no strictness about blanks, but the same work.
void base64Peer(benchmark::State& state) {
    const std::string& text = encodedText();
    for (auto _ : state) {
        // Four characters yield three bytes, here 16777216 / 4 * 3 = 12582912. The buffer is made
        // inside the loop, so its allocation counts towards the peer's time.
        std::string bytes(text.size() / 4 * 3, '\0');
        int length =
            EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        if (length < 0)
            state.SkipWithError("EVP_DecodeBlock failed");
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

BENCHMARK(base64Ours)->Name("base64_decode_16MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(base64Peer)->Name("base64_decode_16MiB/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
