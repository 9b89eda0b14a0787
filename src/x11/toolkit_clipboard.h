#pragma once

#include <optional>

namespace pixvane {

// Whether the X server gives the CLIPBOARD selection to a window of this
// process's toolkit connection. The toolkit's own answer can be wrong: a
// request to take the selection that carries an older time than the
// owner's is ignored by the server without a word, and the toolkit then
// believes it owns a clipboard it never got. None when the toolkit does
// not run on X11.
std::optional<bool> toolkitOwnsClipboard();

}  // namespace pixvane
