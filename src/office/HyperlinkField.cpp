#include "office/HyperlinkField.h"

#include <vector>

#include "support/Ascii.h"

namespace corvell {
namespace {

struct Token {
    bool isSwitch = false;
    bool quoted = false;
    std::size_t contentBegin = 0;  // inside the quotes when quoted
    std::size_t contentEnd = 0;
    std::string value;  // escapes undone; the switch's letters for a switch
};

// The instruction's tokens in order. An unclosed quote runs to the end.
std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && ascii::isSpace(s[i])) ++i;
        if (i >= s.size()) break;
        Token t;
        if (s[i] == '"') {
            t.quoted = true;
            t.contentBegin = ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) ++i;
                t.value += s[i++];
            }
            t.contentEnd = i;
            if (i < s.size()) ++i;  // the closing quote
        } else {
            t.isSwitch = s[i] == '\\';
            t.contentBegin = i;
            while (i < s.size() && !ascii::isSpace(s[i]) && s[i] != '"') ++i;
            t.contentEnd = i;
            const std::string_view word = s.substr(t.contentBegin, i - t.contentBegin);
            t.value = t.isSwitch ? ascii::lowerCopy(word.substr(1)) : std::string(word);
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool takesArgument(std::string_view switchName) { return switchName == "l" || switchName == "o" || switchName == "t"; }

std::string quotedContent(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    for (char c : target) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

bool readsBackBare(std::string_view target) {
    if (target.empty() || target.front() == '\\') return false;
    for (char c : target)
        if (ascii::isSpace(c) || c == '"') return false;
    return true;
}

}  // namespace

std::optional<HyperlinkField> parseHyperlinkField(std::string_view instruction) {
    const std::vector<Token> all = tokens(instruction);
    if (all.empty() || all[0].isSwitch || all[0].quoted || !ascii::equalNoCase(all[0].value, "hyperlink"))
        return std::nullopt;
    HyperlinkField field;
    field.targetBegin = field.targetEnd = all[0].contentEnd;
    for (std::size_t i = 1; i < all.size(); ++i) {
        const Token& t = all[i];
        if (t.isSwitch) {
            if (!takesArgument(t.value)) continue;
            if (i + 1 < all.size() && !all[i + 1].isSwitch) {
                ++i;
                if (t.value == "l" && !field.location) field.location = all[i].value;
            }
            continue;
        }
        if (field.hasTarget) continue;
        field.hasTarget = true;
        field.target = t.value;
        field.quoted = t.quoted;
        field.targetBegin = t.contentBegin;
        field.targetEnd = t.contentEnd;
    }
    return field;
}

InstructionEdit retargetEdit(const HyperlinkField& field, std::string_view newTarget) {
    InstructionEdit edit{field.targetBegin, field.targetEnd, {}};
    if (!field.hasTarget) {
        edit.text = " \"" + quotedContent(newTarget) + "\"";
    } else if (field.quoted) {
        edit.text = quotedContent(newTarget);
    } else if (readsBackBare(newTarget)) {
        edit.text = std::string(newTarget);
    } else {
        edit.text = '"';
        edit.text += quotedContent(newTarget);
        edit.text += '"';
    }
    return edit;
}

}  // namespace corvell
