// Writes a seed corpus for the recording reader fuzzer: small valid
// recordings (mode 0) and raw chunks from real encodings (mode 1).
// Usage: make_recording_seeds <folder>   (made when missing)

#include "recording/format/byte_sink.h"
#include "recording/format/frame_encoder.h"
#include "recording/format/recording_writer.h"
#include "recording_fuzz_input.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace pixvane;
using Bytes = std::vector<std::uint8_t>;

// Writes the mode byte first and the body after it; returns false if the file cannot be opened, if
// either write comes up short, or if fclose fails.
bool save(const std::string& folder, const std::string& name, std::uint8_t mode, const Bytes& body) {
    const std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fputc(mode, f) != EOF && std::fwrite(body.data(), 1, body.size(), f) == body.size();
    return std::fclose(f) == 0 && ok;
}

// Each recipe gives the screen size, how many passes go through both the writer and the encoder,
// and the fourth argument of writer.start.
struct Recipe {
    const char* name;
    int width, height, passes;
    std::size_t buffer;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    // empty-3x2 runs no pass, so it leaves no raw chunk and gets only a file seed. pointer-only
    // keeps every pixel zero, so only the pointer moves.
    const Recipe recipes[] = {
        {"empty-3x2", 3, 2, 0, 0},   {"one-pixel", 1, 1, 3, 0}, {"five-wide", 5, 4, 12, 0},
        {"chunks-8x6", 8, 6, 30, 0}, {"wide-row", 12, 2, 6, 0}, {"pointer-only", 4, 4, 10, 0},
    };
    // A fixed seed keeps the corpus the same from run to run. The generator is shared by all
    // recipes, so each recipe's pixels depend on the draws made before it.
    std::mt19937 random(17);
    for (const Recipe& r : recipes) {
        MemorySink sink;
        RecordingWriter writer(sink);
        const Bytes image = {'s', 'e', 'e', 'd', '@', '#', '$', '@', '#', '$'};
        if (writer.start(image, r.width, r.height, r.buffer) != RecordingError::None) return 1;
        Bytes pixels(static_cast<std::size_t>(r.width) * r.height * 3, 0);
        Bytes firstChunk;
        // Only the first batch of records the encoder hands over is kept. It becomes the raw-chunk
        // seed.
        FrameEncoder encoder(r.width, r.height, [&](std::span<const std::uint8_t> records) {
            if (firstChunk.empty()) firstChunk.assign(records.begin(), records.end());
            return true;
        });
        const bool pointerOnly = std::string(r.name) == "pointer-only";
        for (int p = 0; p < r.passes; ++p) {
            if (!pointerOnly) {
                // Three random bytes change each pass; two draws can land on the same byte.
                for (int k = 0; k < 3; ++k)
                    pixels[random() % pixels.size()] = static_cast<std::uint8_t>(random());
            }
            // The writer and the encoder get the same screen, pointer and clock. The pointer
            // cycles through x 0..2 and y 0..1, and the clock gives 10 × (pass + 1), so pass 0
            // reads 10 and pass 2 reads 30.
            const PointerPosition pointer{static_cast<std::int16_t>(p % 3), static_cast<std::int16_t>(p % 2)};
            const RecordClock clock = [p] { return 10 * (p + 1); };
            writer.addScreen(pixels.data(), pointer, clock);
            encoder.encode(pixels.data(), pointer, clock);
        }
        // Flushing before firstChunk is read lets records the encoder still holds reach the
        // callback.
        encoder.flush();
        if (writer.finish(defaultPlayerRuntime()) != RecordingError::None) return 1;
        if (!save(folder, std::string("file-") + r.name, fuzz::kWholeFile, sink.bytes())) return 1;
        if (!firstChunk.empty()) {
            // The raw-chunk body starts with width − 1 and height − 1 as single bytes (five-wide
            // gives 4, 3), followed by the chunk's records.
            Bytes body = {static_cast<std::uint8_t>(r.width - 1), static_cast<std::uint8_t>(r.height - 1)};
            body.insert(body.end(), firstChunk.begin(), firstChunk.end());
            if (!save(folder, std::string("chunk-") + r.name, fuzz::kRawChunk, body)) return 1;
        }
    }
    // A file cut while a chunk was being written over the old tail: the new
    // tail is in place and the old one still whole in the data.
    {
        MemorySink sink;
        RecordingWriter writer(sink);
        const Bytes image = {'s', 'e', 'e', 'd', '@', '#', '$', '@', '#', '$'};
        // keepPlayable is called before start, and a failure in either one ends the program with
        // 1.
        if (!writer.keepPlayable(defaultPlayerRuntime()) ||
            writer.start(image, 6, 4, 0) != RecordingError::None) {
            return 1;
        }
        Bytes pixels(6 * 4 * 3, 0);
        for (int p = 0; p < 6; ++p) {
            pixels[random() % pixels.size()] = static_cast<std::uint8_t>(random());
            writer.addScreen(pixels.data(), PointerPosition{static_cast<std::int16_t>(p), 1},
                             [p] { return 10 * (p + 1); });
        }
        Bytes cut = sink.bytes();
        // The tail is the bytes that end the file: the trailer, the section marker and the player
        // runtime.
        const std::size_t tail =
            recording::kTrailerSize + recording::kSectionMarker.size() + defaultPlayerRuntime().size();
        const Bytes oldTail(cut.end() - static_cast<std::ptrdiff_t>(tail), cut.end());
        // Forty 'x' bytes go after the complete file, and a copy of its tail follows them. The
        // saved seed therefore holds the original tail whole in the data, with the same tail again
        // at the end.
        cut.resize(cut.size() + 40, 'x');
        cut.insert(cut.end(), oldTail.begin(), oldTail.end());
        if (!save(folder, "file-cut-while-writing", fuzz::kWholeFile, cut)) return 1;
    }
    return 0;
}
