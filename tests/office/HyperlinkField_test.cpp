// The instruction of a Word HYPERLINK field: its target and location read
// from the forms Word and LibreOffice write, and a new target written with
// everything else of the instruction left as it was.
#include "office/HyperlinkField.h"

#include <gtest/gtest.h>

namespace corvell {
namespace {

TEST(HyperlinkField, ReadsTargetAndLocationAndRewritesOnlyTheTarget) {
    struct Case {
        const char* instruction;
        const char* target;      // nullptr: no target
        const char* location;    // nullptr: no \l
        const char* retargeted;  // the instruction with the target "new dir/a.html"
    };
    const Case cases[] = {
        {" HYPERLINK \"../products/stunt.html\" ", "../products/stunt.html", nullptr, " HYPERLINK \"new dir/a.html\" "},
        {" HYPERLINK \"products/stunt.html\" \\l \"part\"", "products/stunt.html", "part",
         " HYPERLINK \"new dir/a.html\" \\l \"part\""},
        {"HYPERLINK \"a.html\" \\o \"Go \\\"there\\\"\" \\t \"_blank\" \\h", "a.html", nullptr,
         "HYPERLINK \"new dir/a.html\" \\o \"Go \\\"there\\\"\" \\t \"_blank\" \\h"},
        // Switches before the target, and their arguments, are not the target.
        {" HYPERLINK \\l \"top\" \\o \"tip\" \"page.html\"", "page.html", "top",
         " HYPERLINK \\l \"top\" \\o \"tip\" \"new dir/a.html\""},
        {" hyperlink page.html \\l top ", "page.html", "top", " hyperlink \"new dir/a.html\" \\l top "},
        {"HYPERLINK \"C:\\\\site\\\\a.html\"", "C:\\site\\a.html", nullptr, "HYPERLINK \"new dir/a.html\""},
        // A link inside the document: the target goes after the keyword.
        {" HYPERLINK \\l \"_Toc1\" ", nullptr, "_Toc1", " HYPERLINK \"new dir/a.html\" \\l \"_Toc1\" "},
        {"HYPERLINK \\l\"x\"", nullptr, "x", "HYPERLINK \"new dir/a.html\" \\l\"x\""},
        {" HYPERLINK \"unclosed.html", "unclosed.html", nullptr, " HYPERLINK \"new dir/a.html"},
        {" HYPERLINK \"\" \\l \"x\"", "", "x", " HYPERLINK \"new dir/a.html\" \\l \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        const std::optional<HyperlinkField> f = parseHyperlinkField(c.instruction);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->hasTarget, c.target != nullptr);
        EXPECT_EQ(f->target, c.target ? c.target : "");
        EXPECT_EQ(f->location, c.location ? std::optional<std::string>(c.location) : std::nullopt);
        const InstructionEdit edit = retargetEdit(*f, "new dir/a.html");
        std::string text = c.instruction;
        text.replace(edit.begin, edit.end - edit.begin, edit.text);
        EXPECT_EQ(text, c.retargeted);
        // The rewritten instruction reads back with the new target.
        const std::optional<HyperlinkField> again = parseHyperlinkField(text);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->target, "new dir/a.html");
        EXPECT_EQ(again->location, f->location);
    }
}

TEST(HyperlinkField, QuotesAndBackslashesInANewTargetReadBack) {
    for (const char* instruction : {" HYPERLINK \"a.html\" ", " HYPERLINK a.html ", " HYPERLINK \\l \"x\""}) {
        for (const char* target : {"b.html", "a \"b\".html", "C:\\x\\y.html", "", "\\odd"}) {
            SCOPED_TRACE(std::string(instruction) + " <- " + target);
            const InstructionEdit edit = retargetEdit(*parseHyperlinkField(instruction), target);
            std::string text = instruction;
            text.replace(edit.begin, edit.end - edit.begin, edit.text);
            const std::optional<HyperlinkField> again = parseHyperlinkField(text);
            ASSERT_TRUE(again);
            EXPECT_TRUE(again->hasTarget);
            EXPECT_EQ(again->target, target);
        }
    }
}

TEST(HyperlinkField, OtherFieldsAreNoLinks) {
    for (const char* instruction : {"", "   ", " PAGE ", " INCLUDEPICTURE \"a.png\" ", " TOC \\o \"1-3\" \\h ",
                                    "\"HYPERLINK\" \"a.html\"", " HYPERLINKS \"a.html\""}) {
        SCOPED_TRACE(instruction);
        EXPECT_FALSE(parseHyperlinkField(instruction));
    }
}

}  // namespace
}  // namespace corvell
