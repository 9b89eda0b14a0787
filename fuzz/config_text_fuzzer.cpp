// libFuzzer target for config.ini's text: whatever bytes the file holds
// (UTF-8, GBK, GB18030, a byte-order mark, garbage), the text the settings
// read is valid UTF-8, and valid UTF-8 comes back unchanged. Built as
// config_text_fuzzer with PIXVANE_FUZZ (scripts/fuzz config_text); every
// build links it into config_text_fuzz_replay for ctest.

#include "settings/config/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "config text fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = pixvane::configTextToUtf8(bytes);
    if (!pixvane::isValidUtf8(text)) {
        fail("the decoded text is not UTF-8");
    }
    const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (pixvane::isValidUtf8(bytes) && !bom && text != bytes) {
        fail("UTF-8 was changed");
    }
    // Decoding is done once: the result decodes to itself.
    if (pixvane::configTextToUtf8(text) != text && text.substr(0, 3) != "\xEF\xBB\xBF") {
        fail("decoding the decoded text changed it");
    }
    return 0;
}
