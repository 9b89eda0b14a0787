#pragma once

// The annotation editor's last tool and each tool's colour and width, in
// config.ini section "Annotate": "Tool" (the tool's name, e.g. "arrow");
// per tool "<Name>Colour" ("#rrggbb") and "<Name>Width" (1 to 64 picture
// pixels), e.g. "HighlighterWidth"; the text tool's size is "TextSize" (6
// to 400 picture pixels). "Colour" and "Width" alone are what older
// versions kept for every tool. The editor reads them when it opens and
// writes back only what changed.

#include "common/program_places.h"

#include <map>
#include <string>
#include <vector>

namespace pixvane {

inline constexpr int kMostAnnotateWidth = 64;
inline constexpr int kLeastTextSize = 6;
inline constexpr int kMostTextSize = 400;

// One tool's colour and width (the text tool's: its size).
struct ToolChoice {
    std::string colour;  // "#rrggbb", lower case; empty: not set or unreadable
    int width = 0;       // 0: not set or unreadable

    bool operator==(const ToolChoice& other) const = default;
};

struct AnnotateChoices {
    std::string tool;    // empty: not set
    std::string colour;  // the older keys, for every tool
    int width = 0;
    // By tool name, for the names asked for.
    std::map<std::string, ToolChoice> tools;

    bool operator==(const AnnotateChoices& other) const = default;
};

// Reads the per-tool keys of `toolNames` (lower case, e.g. "arrow").
AnnotateChoices readAnnotateChoices(const ProgramPlaces& places,
                                    const std::vector<std::string>& toolNames = {});

// Writes the keys of `now` that differ from `before`, in one replacement of
// the file; nothing at all when none does. False when the file could not be
// written.
bool writeAnnotateChoices(const ProgramPlaces& places, const AnnotateChoices& before,
                          const AnnotateChoices& now);

}  // namespace pixvane
