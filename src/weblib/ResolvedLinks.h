#pragma once
// What each link text resolved to during one scan, so that a text written
// again in another page of the same folder is not parsed, resolved and
// looked up again. Pages of a site repeat their navigation, style sheets and
// images, so most links of a scan are answered here.
//
// A text's target depends only on the folder of the page's context URL
// (its base or its own address), except for texts that start with "#", "?"
// or a space, which name the page itself, and texts with a protocol; those
// are never kept. A text that
// starts with "../" n times depends only on the folder n levels up, so
// pages of sibling folders share what it reached.
//
// Used from the scanner's thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "weblib/WebLink.h"

namespace corvell {

class WebDocument;

class ResolvedLinks {
public:
    static constexpr std::uint32_t kNoFolder = 0;

    // A text of up to kInlineText bytes is kept in its entry, so that the
    // entry alone answers a look-up; a longer one is kept in the folder's
    // texts.
    static constexpr std::size_t kInlineText = 40;
    struct Entry {
        std::uint32_t hash = 0;
        std::int32_t kind = 0;
        std::uint32_t textStart = 0;  // in the folder's texts, for a long text
        std::uint32_t textLength = 0;
        WebDocument* target = nullptr;  // null for a link to no document
        WebLinkPtr link;
        char text[kInlineText] = {};
    };

    // Whether the target of text depends on the folder of its context only.
    // A text with a protocol is not: an address of a protocol not read in
    // depth keeps parts of the page's own address.
    static bool keepable(std::string_view text) {
        if (text.empty() || text.front() == '#' || text.front() == '?' || text.front() == ' ') return false;
        const std::size_t colon = text.find(':');
        return colon == std::string_view::npos || text.find_first_of("/?#") < colon;
    }

    // The key of context's folder ("file:/site/sub/", a query kept) and
    // where its path starts; false when context is no "file", "http" or
    // "https" URL.
    static bool folderKey(const URL& context, std::string& key, std::size_t& pathStart, std::size_t& pathEnd);
    // The id of a folder key (made on first use).
    std::uint32_t folderId(std::string_view key);

    static std::uint32_t hashOf(std::string_view text, std::int32_t kind);
    // hash is hashOf(text, kind).
    const Entry* find(std::uint32_t folder, std::string_view text, std::int32_t kind, std::uint32_t hash) const;
    const Entry* find(std::uint32_t folder, std::string_view text, std::int32_t kind) const {
        return find(folder, text, kind, hashOf(text, kind));
    }
    // Asks memory for what a later find of the same hash reads: first the
    // table's slot, then (once that has arrived) the entry it names.
    void prefetchSlot(std::uint32_t folder, std::uint32_t hash) const;
    void prefetchEntry(std::uint32_t folder, std::uint32_t hash) const;
    void add(std::uint32_t folder, std::string_view text, std::int32_t kind, WebLinkPtr link, WebDocument* target);

    // Forgets what each text reached (folder ids stay good).
    void forgetTargets();
    // Forgets everything; the tables give their memory back.
    void clear();

private:
    // The texts of one folder sit together, in the order they were first
    // met: pages of a folder are mostly read one after another and repeat
    // their links in the same order, so a look-up finds its entry and text
    // near the last one instead of anywhere in memory.
    struct Folder {
        std::vector<Entry> entries;
        // Open addressing: entry position + 1 in the low half, 0 for an
        // empty slot; the high half holds the entry's hash, so that a probe
        // reads an entry only when that matches.
        std::vector<std::uint64_t> probes;
        std::string texts;  // the long texts, one after another
    };

    static void place(Folder& folder, std::uint32_t hash, std::size_t position);
    static void grow(Folder& folder);

    std::unordered_map<std::string, std::uint32_t> m_folderIds;
    std::vector<Folder> m_folders;  // by folder id - 1
};

}  // namespace corvell
