#pragma once
// The instruction text of a Word HYPERLINK field, as Word and LibreOffice
// write a link that carries a fragment (or a tooltip, or a frame):
//
//   HYPERLINK "../products/stunt.html" \l "part" \o "tooltip"
//
// The keyword is read without regard to letter case. Arguments are quoted
// (inside the quotes \\ stands for a backslash and \" for a quote, as Word
// writes file paths) or bare (up to the next space). The switches \l
// (location: the fragment or bookmark), \o (tooltip) and \t (target frame)
// take an argument; the others (\h, \m, \n) take none. The first argument
// that belongs to no switch is the link's target; further ones are ignored.
//
// Plain functions on text: where the instruction is stored (one attribute,
// or the texts of several runs) is the caller's affair.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

struct HyperlinkField {
    // The target as meant (escapes undone); empty when the field has none
    // (a link inside the document, \l only).
    std::string target;
    bool hasTarget = false;
    // The \l argument, when the field has one.
    std::optional<std::string> location;
    // Where the target's text stands in the instruction: inside the quotes
    // for a quoted target, the whole token for a bare one. Without a target,
    // both are the end of the keyword, where one would go.
    std::size_t targetBegin = 0;
    std::size_t targetEnd = 0;
    bool quoted = false;
};

// The field read from instruction, or nothing when it is no HYPERLINK field.
std::optional<HyperlinkField> parseHyperlinkField(std::string_view instruction);

// A change of the instruction text: [begin, end) becomes text.
struct InstructionEdit {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

// The smallest edit that gives field (read from its instruction) the target
// newTarget, leaving the keyword, every switch, the quoting and the spacing
// as they are. A bare target that could not be read back bare is quoted.
InstructionEdit retargetEdit(const HyperlinkField& field, std::string_view newTarget);

}  // namespace corvell
