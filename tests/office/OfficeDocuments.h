#pragma once
// Office documents made for a test by LibreOffice itself: flat OpenDocument
// sources with hyperlinks (a text, a presentation of two slides, a workbook
// of two sheets), converted into the package formats with soffice. The
// documents' links are whatever the conversion made of the sources' links;
// tests set the addresses they want through the writer under test. Word
// documents with link forms of a test's own choosing are made from the
// converted one by giving it another body.
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/TempDir.h"

namespace corvell::test {

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string sofficePath() {
    for (const char* p : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// The sources, each with three links: a page beside the document, a page
// in a folder with a query, and a web address.
inline void writeOfficeSources(const std::filesystem::path& folder) {
    const std::string ns =
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\"";
    const auto a = [](const char* href, const char* text) {
        return std::string("<text:a xlink:type=\"simple\" xlink:href=\"") + href + "\">" + text + "</text:a>";
    };
    const std::string one = a("a.html", "A"), two = a("sub/b%20c.html?x=1", "B"), three = a("http://example.com/", "C");
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document " + ns;
    writeBytes(folder / "links.fodt", head +
                                          " office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body>"
                                          "<office:text><text:p>First paragraph " +
                                          one + " and " + two + "</text:p><text:p>Second " + three +
                                          "</text:p></office:text></office:body></office:document>\n");
    const auto frame = [](const std::string& inner) {
        return "<draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"10cm\" svg:height=\"2cm\"><draw:text-box><text:p>" +
               inner + "</text:p></draw:text-box></draw:frame>";
    };
    writeBytes(folder / "links.fodp",
               head +
                   " office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:body>"
                   "<office:presentation><draw:page draw:name=\"one\">" +
                   frame(one + " " + two) + "</draw:page><draw:page draw:name=\"two\">" + frame(three) +
                   "</draw:page></office:presentation></office:body></office:document>\n");
    const auto cell = [](const std::string& inner) {
        return "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + inner +
               "</text:p></table:table-cell></table:table-row>";
    };
    writeBytes(folder / "links.fods", head +
                                          " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                                          "<office:body><office:spreadsheet><table:table table:name=\"One\">" +
                                          cell(one) + cell(two) + "</table:table><table:table table:name=\"Two\">" +
                                          cell(three) +
                                          "</table:table></office:spreadsheet></office:body>"
                                          "</office:document>\n");
}

// Converts files (in one folder) to format with soffice (with the named
// export filter when one is given); true when every result is there. The
// converter's profile is the process's own, kept for its later runs.
inline bool convertWithLibreOffice(const std::filesystem::path& folder, const std::vector<std::string>& files,
                                   const std::string& format, const std::string& filter = {}) {
    const std::string soffice = sofficePath();
    if (soffice.empty()) return false;
    static const TempDir profile;
    std::string command = "cd '" + folder.string() + "' && '" + soffice + "' -env:UserInstallation=file://" +
                          profile.str() + " --headless --norestore --convert-to '" + format +
                          (filter.empty() ? "" : ":" + filter) + "'";
    for (const std::string& f : files) command += " '" + f + "'";
    command += " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    for (const std::string& f : files) {
        const std::string out = std::filesystem::path(f).stem().string() + "." + format;
        if (!std::filesystem::exists(folder / out)) return false;
    }
    return true;
}

// links.docx .odt .pptx .odp .xlsx .ods in folder; false when LibreOffice
// is not here or a conversion failed.
inline bool makeOfficePackages(const std::filesystem::path& folder) {
    writeOfficeSources(folder);
    return convertWithLibreOffice(folder, {"links.fodt"}, "docx") &&
           convertWithLibreOffice(folder, {"links.fodt"}, "odt") &&
           convertWithLibreOffice(folder, {"links.fodp"}, "pptx") &&
           convertWithLibreOffice(folder, {"links.fodp"}, "odp") &&
           convertWithLibreOffice(folder, {"links.fods"}, "xlsx") &&
           convertWithLibreOffice(folder, {"links.fods"}, "ods");
}

// One part of a zip package, or empty when it is not there.
inline std::string packagePart(const std::filesystem::path& file, const std::string& name) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (!z) return {};
    std::string bytes;
    zip_stat_t st;
    if (zip_stat(z, name.c_str(), 0, &st) == 0) {
        bytes.assign(static_cast<std::size_t>(st.size), '\0');
        if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
            if (zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return bytes;
}

// A copy of the Word document from (one LibreOffice made) at to, its body's
// paragraphs replaced by paragraphs (the section properties kept). False
// when it could not be made.
inline bool wordDocumentWithBody(const std::filesystem::path& from, const std::filesystem::path& to,
                                 const std::string& paragraphs) {
    std::string xml = packagePart(from, "word/document.xml");
    const std::size_t body = xml.find("<w:body>");
    const std::size_t section = xml.find("<w:sectPr", body);
    if (body == std::string::npos || section == std::string::npos) return false;
    xml.replace(body + 8, section - body - 8, paragraphs);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    int err = 0;
    zip_t* z = zip_open(to.c_str(), 0, &err);
    if (!z) return false;
    void* data = std::malloc(xml.size());
    if (data) xml.copy(static_cast<char*>(data), xml.size());
    zip_source_t* source = data ? zip_source_buffer(z, data, xml.size(), 1) : nullptr;
    if (!source) std::free(data);
    const zip_int64_t index = zip_name_locate(z, "word/document.xml", 0);
    const bool put = source && index >= 0 && zip_file_replace(z, static_cast<zip_uint64_t>(index), source, 0) == 0;
    if (source && !put) zip_source_free(source);
    return zip_close(z) == 0 && put;
}

// A paragraph holding a HYPERLINK field whose instruction is written over
// one run per piece (the pieces as XML text), between the field's begin
// and separate marks, as Word and LibreOffice write a link with a fragment.
inline std::string fieldParagraph(std::initializer_list<std::string> pieces, const std::string& text = "link") {
    std::string p =
        "<w:p><w:r><w:t xml:space=\"preserve\">See </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    for (const std::string& piece : pieces)
        p += "<w:r><w:rPr><w:rStyle w:val=\"InternetLink\"/></w:rPr><w:instrText xml:space=\"preserve\">" + piece +
             "</w:instrText></w:r>";
    return p + "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" + text +
           "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>.</w:t></w:r></w:p>";
}

// A paragraph holding a simple field with instruction (as an attribute
// value's XML).
inline std::string simpleFieldParagraph(const std::string& instruction, const std::string& text = "link") {
    return "<w:p><w:fldSimple w:instr=\"" + instruction + "\"><w:r><w:t>" + text + "</w:t></w:r></w:fldSimple></w:p>";
}

}  // namespace corvell::test
