#pragma once

// The annotation editor's last tool, colour and width, in config.ini
// section "Annotate": "Tool" (the tool's name, e.g. "arrow"), "Colour"
// ("#rrggbb") and "Width" (1 to 64 picture pixels). The editor reads them
// when it opens and writes back only what changed.

#include "common/program_places.h"

#include <string>

namespace pixvane {

inline constexpr int kMostAnnotateWidth = 64;

struct AnnotateChoices {
    std::string tool;    // empty: not set
    std::string colour;  // "#rrggbb", lower case; empty: not set or unreadable
    int width = 0;       // 0: not set or unreadable

    bool operator==(const AnnotateChoices& other) const = default;
};

AnnotateChoices readAnnotateChoices(const ProgramPlaces& places);

// Writes the keys of `now` that differ from `before`, in one replacement of
// the file; nothing at all when none does. False when the file could not be
// written.
bool writeAnnotateChoices(const ProgramPlaces& places, const AnnotateChoices& before,
                          const AnnotateChoices& now);

}  // namespace pixvane
