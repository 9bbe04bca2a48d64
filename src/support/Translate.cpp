/*
 * Looks up display texts in a translation table that is read from disk when the first lookup needs
 * it. translate and translationReset share one optional table under one lock: an empty optional
 * means not loaded yet, while an empty table means loaded with no entries. readTranslationFile
 * touches neither, so it can be called without the lock.
 */
#include "support/Translate.h"

#include <fstream>
#include <mutex>
#include <optional>

#include "support/KestrelPaths.h"

namespace corvell {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

constexpr size_t kMaxLine = 2047;

std::mutex g_lock;
std::optional<Table> g_table;  // guarded by g_lock

enum class LineResult { Line, End, TooLong };

// One line without its line end ("\n" or "\r\n").
LineResult readLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) return LineResult::End;
    while (c != std::char_traits<char>::eof() && c != '\n') {
        line.push_back(static_cast<char>(c));
        // The extra character leaves room for a "\r": 2047 characters plus "\r" pass here and are
        // stripped to 2047 below, while a 2049th character stops the read.
        if (line.size() > kMaxLine + 1) return LineResult::TooLong;
        c = buf->sbumpc();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() > kMaxLine ? LineResult::TooLong : LineResult::Line;
}

}  // namespace

Table readTranslationFile(const std::filesystem::path& file) {
    Table table;
    std::ifstream in(file, std::ios::binary);
    if (!in) return table;
    std::string key;
    std::string value;
    for (;;) {
        if (readLine(in, key) != LineResult::Line) break;
        if (!key.empty() && key.front() == '-') continue;
        if (readLine(in, value) != LineResult::Line) break;
        if (!value.empty() && value.front() == '-') continue;
        table[key] = value;
    }
    return table;
}

std::string translate(std::string_view text) {
    if (text.empty() || text.find("($s)") == std::string_view::npos) return std::string(text);
    std::lock_guard<std::mutex> lock(g_lock);
    // Loading under the lock keeps two first callers from both reading the file.
    if (!g_table) g_table = readTranslationFile(MakeConfigName("kalang"));
    auto it = g_table->find(text);
    return it == g_table->end() ? std::string(text) : it->second;
}

void translationReset() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_table.reset();
}

}  // namespace corvell
