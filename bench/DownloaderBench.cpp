/*
 * Compares Downloader::fetch, which is given the expected digest, with curl followed by sha256sum
 * on a 1 GiB file from a loopback server. The file, its digest and the server are made at first
 * use and shared by both benchmarks. Each iteration removes the previous download with the clock
 * paused, so both start without a target file.
 */
#include "KLTFoundation/Hashing.h"
#include "RuntimeKit/Provisioning/Downloader.h"
#include "Support/HttpServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 1 GiB artifact on a loopback server, with its digest; made once.
struct Site {
    fs::path folder = fs::temp_directory_path() / "klt-bench-download";
    std::string digest;
    std::unique_ptr<klt::test::HttpServer> server;

    Site() {
        fs::create_directories(folder);
        std::ofstream out(folder / "artifact.bin", std::ios::binary | std::ios::trunc);
        std::string block(1 << 20, '\0');
        // 1024 blocks of 1 MiB make the 1 GiB while only one block is held in memory. The block
        // number enters the pattern, so neighbouring blocks differ.
        for (int i = 0; i < 1024; ++i) {
            for (size_t j = 0; j < block.size(); ++j)
                block[j] = static_cast<char>((j * 131 + size_t(i) * 17) >> 2);
            out.write(block.data(), std::streamsize(block.size()));
        }
        // Flushes what the stream still buffers; otherwise the digest could be taken from a
        // shorter file.
        out.close();
        digest = klt::Hashing::sha256(folder / "artifact.bin");
        server = std::make_unique<klt::test::HttpServer>(folder);
    }
    ~Site() {
        // The server goes first, as it serves from the folder that is then deleted. The downloads
        // lie in a subfolder and go with it.
        server.reset();
        fs::remove_all(folder);
    }
    std::string url() const { return server->url("/artifact.bin"); }
    fs::path target() const { return folder / "download" / "artifact.bin"; }
};

Site& site() {
    static Site instance;
    return instance;
}

void downloadOurs(benchmark::State& state) {
    Site& s = site();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(s.target());
        state.ResumeTiming();
        klt::Downloader::fetch(s.url(), s.target(), s.digest, [](const std::string&) {});
    }
}

void downloadPeer(benchmark::State& state) {
    Site& s = site();
    // curl's -o doesn't create missing folders.
    fs::create_directories(s.target().parent_path());
    // With -f curl fails on an HTTP error, and && then skips the hashing, so the failure reaches
    // the check below.
    const std::string command = "curl -sf -o '" + s.target().string() + "' '" + s.url() + "' && sha256sum '" +
                                s.target().string() + "' >/dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(s.target());
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl or sha256sum failed");
    }
}

}  // namespace

BENCHMARK(downloadOurs)->Name("download_sha256_1GiB/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(downloadPeer)->Name("download_sha256_1GiB/peer")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
