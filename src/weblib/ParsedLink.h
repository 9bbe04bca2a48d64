#pragma once
// The parts of one link text as it stands in a page's attribute or an Office
// hyperlink, split by the RFC 1738 scheme table below. Independent of the
// URL class that the scanner uses: link rewriting has its own rules.
//
// All texts are plain byte strings. A part is "present" when it is not
// empty; absent and empty parts mean the same everywhere.
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// The parts for encoding, each with the characters it encodes beyond the
// unsafe ones: scheme ":", host ":" and "/", port "/", path "?".
enum class LinkPart { Scheme = 0, Host = 1, Port = 2, Path = 3, Query = 4, Fragment = 5 };

// Kinds of link: the row of the scheme table that a text matched.
enum LinkKind : int {
    kLinkOtherSlashes = 0,  // another scheme written with "://"
    kLinkOtherColon = 1,    // another scheme written with ":"
    kLinkRelative = 2,
    kLinkFile = 3,
    kLinkHttp = 4,
    kLinkFtp = 5,
    kLinkGopher = 6,
    kLinkTelnet = 7,
    kLinkNntp = 8,
    kLinkNews = 9,
    kLinkWais = 10,
    kLinkMailto = 11,
    kLinkProspero = 12,
    kLinkRlogin = 13,
    kLinkTn3270 = 14,
};

class ParsedLink {
public:
    ParsedLink() = default;
    explicit ParsedLink(std::optional<std::string_view> text) { parse(text); }

    // Discards the previous parts and splits text; answers valid(). An absent
    // or empty text, a mailto link without "@" and a malformed escape in any
    // part make the link invalid.
    bool parse(std::optional<std::string_view> text);

    int kind() const { return m_kind; }
    bool valid() const { return m_valid; }
    // Decoded parts; for mailto the host is the part after "@" and the path
    // the part before it.
    const std::string& scheme() const { return m_scheme; }
    const std::string& host() const { return m_host; }
    const std::string& port() const { return m_port; }
    const std::string& path() const { return m_path; }
    const std::string& query() const { return m_query; }
    const std::string& fragment() const { return m_fragment; }
    // The text last parsed.
    const std::string& text() const { return m_text; }

private:
    int m_kind = kLinkRelative;
    bool m_valid = false;
    std::string m_text;
    std::string m_scheme, m_host, m_port, m_path, m_query, m_fragment;
};

// Decodes "%XX" escapes in place, except %2F (the slash), which stays as
// written. A "%" not followed by two hexadecimal digits makes the part
// malformed: decoding stops and answers false.
bool unescapeLinkPart(std::string& part);

// Encodes the unsafe characters (space < > { } [ ] # " % | \ ^ `), the part's
// own further characters and extra, every control byte and every byte from
// 128 up as "%XX". Existing escapes stay, and so does "|" in a path. No text
// gives no result.
std::optional<std::string> escapeLinkPart(std::optional<std::string_view> text, LinkPart part,
                                          std::string_view extra = {});

}  // namespace corvell
