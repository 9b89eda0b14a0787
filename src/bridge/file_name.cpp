#include "bridge/file_name.h"

#include <cstdint>

namespace pixvane {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at the start of `bytes` (no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t validSequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

QString fileNameFromBytes(std::string_view bytes) {
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        const std::size_t length = validSequenceLength(bytes);
        if (length == 0) {
            name.append(QChar(static_cast<char16_t>(kEscapeBase + static_cast<std::uint8_t>(bytes[0]))));
            bytes.remove_prefix(1);
        } else {
            name.append(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(length)));
            bytes.remove_prefix(length);
        }
    }
    return name;
}

QByteArray bytesOfFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype run = 0;  // start of the run of ordinary characters
    const auto flush = [&](qsizetype end) { bytes.append(QStringView(name).mid(run, end - run).toUtf8()); };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        const bool lowSurrogate = unit >= 0xDC00 && unit <= 0xDFFF;
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        // Only U+DC80 to U+DCFF stand for bytes: bytes below 0x80 are
        // always valid UTF-8 and are never escaped.
        if (lowSurrogate && !paired && unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            flush(i);
            bytes.append(static_cast<char>(unit - kEscapeBase));
            run = i + 1;
        }
    }
    flush(name.size());
    return bytes;
}

}  // namespace pixvane
