/*
 * Compares JSON parsing and writing between klt::JSONValue and nlohmann's ordered_json on one
 * shared generated text. The text is built on first use and kept for the life of the process, so
 * all four benchmarks work on the same bytes. The parse benchmarks also report throughput, while
 * the serialize ones parse once up front and time only the writing.
 */
#include "KLTFoundation/JSONValue.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// A catalog-like document of about 20 MB: games with nested artifacts,
// capability lists, environment maps, numbers of every form and escapes.
const std::string& catalogText() {
    static const std::string text = [] {
        std::string out =
            "{\"format\":\"kaltris.catalog\",\"schemaVersion\":1,\"sequence\":42,"
            "\"issuedAt\":\"2026-03-01T12:00:00Z\",\"games\":[";
        // The size is tested before each entry is added, so the text ends slightly above
        // 20,000,000 bytes, by at most one entry and the closing brackets.
        for (int i = 0; out.size() < 20'000'000; ++i) {
            std::string n = std::to_string(i);
            if (i > 0)
                out += ',';
            out += "{\"id\":\"game-" + n + "\",\"version\":\"1." + n + ".0\",\"title\":\"Spiel Nr. " + n +
                   " \\u00e9dition \\\"deluxe\\\"\",\"minAppVersion\":\"0.1.8\",\"requiredCapabilities\":"
                   "[\"action.ini\",\"action.json\",\"store.steam\"],\"package\":{\"url\":"
                   "\"https://catalog.example/packages/game-" +
                   n +
                   ".tar.xz\",\"sha256\":\"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\","
                   "\"size\":" +
                   std::to_string(1048576 + i * 37) +
                   "},\"engines\":[\"wine-10.0\"],\"components\":[\"dxmt-0.6\",\"d3dmetal-2.1\"],"
                   "\"env\":{\"WINEDLLOVERRIDES\":\"d3d11=n,b\",\"DXMT_LOG_LEVEL\":\"none\"},"
                   "\"metrics\":{\"fps\":59.94,\"ratio\":1.5e-3,\"count\":" +
                   n +
                   "},\"status\":\"available\","
                   "\"testedOn\":{\"macOS\":\"26.1\",\"chip\":\"M4 Pro\",\"note\":null},\"flags\":[true,false]}";
        }
        out += "]}";
        return out;
    }();
    return text;
}

void parseOurs(benchmark::State& state) {
    const std::string& text = catalogText();
    for (auto _ : state)
        benchmark::DoNotOptimize(klt::JSONValue::parse(text));
    // Total bytes over all iterations: 10 passes over 20 MB count as 200 MB, from which the
    // library derives bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parsePeer(benchmark::State& state) {
    const std::string& text = catalogText();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void serializeOurs(benchmark::State& state) {
    klt::JSONValue document = klt::JSONValue::parse(catalogText());
    for (auto _ : state)
        benchmark::DoNotOptimize(document.serialized("  ", false));
}

void serializePeer(benchmark::State& state) {
    // ordered_json keeps object keys in insertion order, where plain nlohmann::json would sort
    // them.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(catalogText());
    for (auto _ : state)
        benchmark::DoNotOptimize(document.dump(2));
}

}  // namespace

BENCHMARK(parseOurs)->Name("json_parse_20MB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parsePeer)->Name("json_parse_20MB/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(serializeOurs)->Name("json_serialize_20MB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(serializePeer)->Name("json_serialize_20MB/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
