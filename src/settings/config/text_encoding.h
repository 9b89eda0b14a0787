#pragma once

#include <string>
#include <string_view>

namespace pixvane {

// True when `bytes` are well-formed UTF-8: no overlong forms, no UTF-16
// surrogates, nothing past U+10FFFF and no sequence cut off at the end. The
// strictness matters: short GBK texts such as "联通" (C1 AA CD A8) have the
// shape of UTF-8 and are told apart only by their overlong lead byte.
bool isValidUtf8(std::string_view bytes);

// config.ini was historically written in GBK, and such files are still
// around. Gives the file's text as UTF-8: the bytes as they are when they are
// valid UTF-8, otherwise decoded as GB18030 (which contains GBK), with each
// byte that starts no character turned into U+FFFD. A leading byte-order mark
// is dropped.
std::string configTextToUtf8(std::string_view bytes);

}  // namespace pixvane
