#include "settings/config/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace pixvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class IconvConverter {
  public:
    IconvConverter(const char* to, const char* from) : m_handle(::iconv_open(to, from)) {}
    ~IconvConverter() {
        if (isOpen()) {
            ::iconv_close(m_handle);
        }
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // (iconv_t)-1 is how iconv_open reports failure.
    bool isOpen() const {
        return m_handle != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    }
    iconv_t get() const { return m_handle; }

  private:
    iconv_t m_handle;
};

std::string gb18030ToUtf8(std::string_view bytes) {
    std::string out;
    IconvConverter converter("UTF-8", "GB18030");
    if (!converter.isOpen()) {
        // Without the converter (a libc without gconv modules) the ASCII
        // lines still work; what cannot be read is marked, never passed on
        // as bytes that are not UTF-8.
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
            } else {
                out += kReplacement;
            }
        }
        return out;
    }
    out.reserve(bytes.size() + bytes.size() / 2);
    // iconv's prototype takes char** for input it never writes.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = ::iconv(converter.get(), &in, &inLeft, &outPos, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPos - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // EILSEQ (a byte that starts no character) or EINVAL (a character cut
        // off by the end of the file): skip one byte only, so a bad lead byte
        // never swallows the line break behind it.
        out += kReplacement;
        ++in;
        --inLeft;
    }
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The allowed range of the second byte narrows for E0, ED, F0 and F4:
        // that is what rules out overlong forms, surrogates and code points
        // past U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if (lead == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (lead >= 0xE1 && lead <= 0xEF) {
            length = 3;
        } else if (lead == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length || b[i + 1] < low || b[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (b[i + k] < 0x80 || b[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string configTextToUtf8(std::string_view bytes) {
    std::string text = isValidUtf8(bytes) ? std::string(bytes) : gb18030ToUtf8(bytes);
    // Either encoding may carry a mark (GB18030 writes U+FEFF as 84 31 95 33);
    // decoded, both look the same.
    if (text.starts_with(kByteOrderMark)) {
        text.erase(0, kByteOrderMark.size());
    }
    return text;
}

}  // namespace pixvane
