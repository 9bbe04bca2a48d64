/*
 * Checks a single web document: the values it starts with, how it keeps links and meta pairs, and
 * the text layout in which it is stored. Incoming links form a set of referrers while outgoing
 * links form a plain list, and the tests keep the two apart when adding, removing and replacing.
 * The storage tests write through stored and compare with text put together by urlRecord from the
 * URL getters, then read the text back into an empty document. The order of the stored values is
 * fixed, so a change to the writer needs the same change in the reader and in these expectations.
 */
#include "weblib/WebDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "weblib/NVPStream.h"

namespace corvell {
namespace {

std::string stored(const WebDocument& document) {
    std::string text;
    NVPStreamWriter w(text);
    document.writeTo(w);
    return text;
}

// The URL record as the stream must hold it, built from the getters.
std::string urlRecord(const URL& u) {
    // Adds braces without escaping, so this serves only for URLs whose parts contain no brace or
    // backslash.
    auto s = [](std::string_view v) { return "{" + std::string(v) + "} "; };
    auto b = [](bool v) { return std::string(v ? "true " : "false "); };
    // The order is that of the stored record and has to match the writer value for value. Each
    // value ends in a space, the last one included.
    return s(u.getProtocol()) + s(u.getUser()) + s(u.getPassword()) + s(u.getHost()) + std::to_string(u.getPort()) +
           " " + s(u.getPath()) + s(u.getRef()) + s(u.getQuery()) + b(u.isValid()) + s(u.getSpec()) + s(u.getError()) +
           b(u.isUnsupported());
}

std::vector<std::string> incomingTexts(const WebDocument& d) {
    std::vector<std::string> out;
    for (const WebLinkPtr& link : d.getIncomingLinks()) out.push_back(link->getURL().toString());
    return out;
}

TEST(WebDocument, CreatedFromURLAndDepth) {
    const URL url("http://www.example.com/dir/page.htm#part");
    // Guards the checks below, which would say little if the URL had not parsed.
    ASSERT_TRUE(url.isValid()) << url.getError();
    WebDocument d(url, 3);
    EXPECT_TRUE(d.isPresent());
    EXPECT_EQ(d.getState(), WebDocument::State::Unscanned);
    EXPECT_EQ(d.getDepth(), 3);
    EXPECT_EQ(d.getRetryCount(), 0);
    EXPECT_EQ(d.getReservedA(), 0);
    EXPECT_EQ(d.getReservedB(), 0);
    EXPECT_FALSE(d.isInexactName());
    EXPECT_FALSE(d.isCaseMismatch());
    EXPECT_TRUE(d.getErrorText().empty());
    EXPECT_TRUE(d.getMimeType().empty());
    EXPECT_TRUE(d.getTitle().empty());
    EXPECT_TRUE(d.getMetaPairs().empty());
    EXPECT_TRUE(d.getOutgoingLinks().empty());
    EXPECT_TRUE(d.getIncomingLinks().empty());
    // The ref goes; the rest of the URL stays.
    EXPECT_EQ(d.getURL().getRef(), "");
    EXPECT_EQ(d.getURL().toString(), "http://www.example.com/dir/page.htm");
    // The document drops the ref from its own copy; the caller's URL keeps it.
    EXPECT_EQ(url.getRef(), "part");
}

TEST(WebDocument, PlaceholderIsNotPresent) {
    WebDocumentPtr p = WebDocument::placeholder();
    EXPECT_FALSE(p->isPresent());
    // State 0 is not the state of a newly created document, which starts as Unscanned.
    EXPECT_EQ(p->getState(), WebDocument::State{0});
    EXPECT_EQ(p->getDepth(), 0);
    EXPECT_TRUE(p->getOutgoingLinks().empty());
}

TEST(WebDocument, ContextURLIsAValidBaseElseTheDocument) {
    WebDocument d(URL("file:///site/a/page.htm"), 0);
    EXPECT_EQ(d.getContextURL().toString(), "file:///site/a/page.htm");
    // A base that does not parse is ignored, so relative links still resolve against the
    // document's own address.
    d.setBaseURL(URL("not a url at all"));
    EXPECT_EQ(d.getContextURL().toString(), "file:///site/a/page.htm");
    d.setBaseURL(URL("http://www.example.com/base/"));
    EXPECT_EQ(d.getContextURL().toString(), "http://www.example.com/base/");
}

TEST(WebDocument, IncomingLinksKeepOneEntryPerReferrer) {
    WebDocument d(URL("file:///site/index.htm"), 0);
    auto referrer = WebDocument::create(URL("file:///site/b.htm"), 1);
    d.addIncomingLink(URL("file:///site/a.htm"));
    d.addIncomingLink(URL("file:///site/a.htm"));
    d.addIncomingLink(URL("file:///site/a.htm#elsewhere"));  // equal: refs are not compared
    d.addIncomingLink(referrer);                             // the referrer's first link anywhere
    d.addIncomingLink(referrer);
    d.addIncomingLink(URL("file:///site/b.htm"));  // the same referrer by its address
    d.addIncomingLink(URL("http://www.example.com/site/a.htm"));
    // Seven adds leave three entries, in the order in which each referrer first came. The last one
    // has the same path as the first but another scheme and host, which makes it a different
    // referrer.
    EXPECT_EQ(incomingTexts(d), (std::vector<std::string>{"file:///site/a.htm", "file:///site/b.htm",
                                                          "http://www.example.com/site/a.htm"}));
    // An incoming entry says who links here, not how, so it carries no kind.
    for (const WebLinkPtr& link : d.getIncomingLinks()) EXPECT_EQ(link->getKind(), WebLink::kNoKind);
}

TEST(WebDocument, ManyReferrersStillDeduplicated) {
    // Enough referrers to go past the plain scan, with equal URLs arriving
    // in other spellings, after removals, and as invalid URLs.
    WebDocument d(URL("file:///site/index.htm"), 0);
    // The second round repeats the same 200 addresses and must add nothing.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 200; ++i) d.addIncomingLink(URL("file:///site/p" + std::to_string(i) + ".htm"));
    }
    ASSERT_EQ(d.getIncomingLinks().size(), 200u);
    d.addIncomingLink(URL("file:///site/p7.htm#top"));
    d.addIncomingLink(URL("http://www.example.com/site/p7.htm"));  // same path, other host
    EXPECT_EQ(d.getIncomingLinks().size(), 201u);
    // A removal must leave the duplicate check in step with the list: afterwards p8 is still
    // recognised as present, while p7 counts as new and brings the size back to 201.
    d.removeIncomingLinks(URL("file:///site/p7.htm"));
    EXPECT_EQ(d.getIncomingLinks().size(), 200u);
    d.addIncomingLink(URL("file:///site/p8.htm"));
    EXPECT_EQ(d.getIncomingLinks().size(), 200u);
    d.addIncomingLink(URL("file:///site/p7.htm"));
    EXPECT_EQ(d.getIncomingLinks().size(), 201u);
    const URL bad("::bad::");
    ASSERT_FALSE(bad.isValid());
    // Invalid URLs with the same text are equal as well, so the two adds raise the size by one,
    // from 201 to 202.
    d.addIncomingLink(bad);
    d.addIncomingLink(URL("::bad::"));
    EXPECT_EQ(d.getIncomingLinks().size(), 202u);
}

TEST(WebDocument, OutgoingLinksKeepDuplicatesAndInvalidURLs) {
    WebDocument d(URL("file:///site/index.htm"), 0);
    d.addOutgoingLink(URL("file:///site/a.htm"), 0);
    d.addOutgoingLink(URL("file:///site/a.htm"), 0);
    d.addOutgoingLink(URL("::bad::"), 6);
    // A ready-made link goes into the same list as those built from a URL and a kind.
    d.addOutgoingLink(makeWebLink(URL("file:///site/a.htm#x"), 4));
    ASSERT_EQ(d.getOutgoingLinks().size(), 4u);
    EXPECT_FALSE(d.getOutgoingLinks()[2]->getURL().isValid());
    EXPECT_EQ(d.getOutgoingLinks()[2]->getKind(), 6);
    // Removal ignores refs, so both plain links and the one with "#x" go, and only the invalid one
    // is left.
    d.removeOutgoingLinks(URL("file:///site/a.htm"));
    ASSERT_EQ(d.getOutgoingLinks().size(), 1u);
    EXPECT_EQ(d.getOutgoingLinks()[0]->getKind(), 6);
}

TEST(WebDocument, MetaPairsSortedByNameEqualNamesInOrderFound) {
    WebDocument d(URL("file:///site/index.htm"), 0);
    d.addMetaPair("keywords", "first");
    d.addMetaPair(kMetaAuthor, "Ann");
    d.addMetaPair("keywords", "second");
    d.addMetaPair("Keywords", "upper case sorts first");
    // Copied into a vector so that the order can be compared too: 'K' sorts before 'k' by byte
    // value, and the two "keywords" entries stay in the order they were added.
    std::vector<std::pair<std::string, std::string>> pairs(d.getMetaPairs().begin(), d.getMetaPairs().end());
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"Keywords", "upper case sorts first"},
                                                                       {"keywords", "first"},
                                                                       {"keywords", "second"},
                                                                       {"nv-kor.author", "Ann"}}));
}

TEST(WebDocument, ReplacingLinksKeepsKindsRefsAndUniqueness) {
    WebDocument d(URL("file:///site/index.htm"), 0);
    const URL oldURL("file:///site/old.htm");
    const URL newURL("file:///site/new.htm");
    d.addOutgoingLink(URL("file:///site/old.htm#sec"), 6);
    d.addOutgoingLink(URL("file:///site/other.htm"), 0);
    d.addOutgoingLink(oldURL, 0);
    // Returns how many links changed. Matching ignores the ref, so the first link is found despite
    // "#sec" and carries that ref over to the new address.
    EXPECT_EQ(d.replaceOutgoingLinks(oldURL, newURL), 2u);
    EXPECT_EQ(d.getOutgoingLinks()[0]->getURL().toString(), "file:///site/new.htm#sec");
    EXPECT_EQ(d.getOutgoingLinks()[0]->getKind(), 6);
    EXPECT_EQ(d.getOutgoingLinks()[2]->getURL().toString(), "file:///site/new.htm");

    d.addIncomingLink(oldURL);
    d.addIncomingLink(URL("file:///site/x.htm"));
    // The new address takes the place of the old one, so the order of referrers stays the same.
    EXPECT_TRUE(d.replaceIncomingLink(oldURL, newURL));
    EXPECT_EQ(incomingTexts(d), (std::vector<std::string>{"file:///site/new.htm", "file:///site/x.htm"}));
    // When the new referrer is already there the old entry just goes.
    d.addIncomingLink(oldURL);
    // Renaming the old entry would list new.htm twice. It is dropped instead, and the answer is
    // still true because the list changed.
    EXPECT_TRUE(d.replaceIncomingLink(oldURL, newURL));
    EXPECT_EQ(incomingTexts(d), (std::vector<std::string>{"file:///site/new.htm", "file:///site/x.htm"}));
    // The old and new address are the same here, so the rule for a referrer already present would
    // delete the only entry. The call must leave the list alone and answer false.
    EXPECT_FALSE(d.replaceIncomingLink(newURL, newURL));
    EXPECT_EQ(d.getIncomingLinks().size(), 2u);
}

TEST(WebDocument, StoredLayout) {
    const URL url("file:///site/a.htm");
    WebDocument d(url, 2);
    d.addMetaPair("b", "y");
    d.addMetaPair("a", "x{1}");
    const std::string withMeta = stored(d);
    // After the present mark, two flags and the URL come depth 2, retry count 0 and the number of
    // meta pairs, 2. The pairs are sorted, so "a" precedes "b" although it was added later, and
    // braces inside a text are escaped with a backslash. Then follow the two link counts, the
    // state, the texts and reserved numbers, and the redirect URL.
    const std::string expected = "true false false " + urlRecord(d.getURL()) + "2 0 2 \n{a} {x\\{1\\}} \n{b} {y} \n" +
                                 "0 0 1 {} 0 0 {} {} " + urlRecord(URL());
    EXPECT_EQ(withMeta, expected);

    WebDocument linked(url, 0);
    const URL target("http://www.example.com/t.htm");
    linked.addOutgoingLink(target, 6);
    linked.addIncomingLink(URL("file:///site/b.htm"));
    linked.setState(WebDocument::State::Redirected);
    linked.setRedirectURL(target);
    linked.setTitle("T");
    linked.setMimeType("text/html");
    linked.setErrorText("e");
    linked.setReservedA(-1);
    linked.setReservedB(7);
    linked.setRetryCount(2);
    linked.setInexactName(true);
    linked.setCaseMismatch(true);
    // Each link is its URL record followed by its kind: 6 for the outgoing one and -1 for the
    // incoming one, which has none. The 8 that follows is the Redirected state, ahead of the error
    // text and the two reserved numbers.
    EXPECT_EQ(stored(linked), "true true true " + urlRecord(linked.getURL()) + "0 2 0 \n1 " + urlRecord(target) +
                                  "6 \n1 " + urlRecord(URL("file:///site/b.htm")) + "-1 \n8 {e} -1 7 {text/html} {T} " +
                                  urlRecord(target));
}

TEST(WebDocument, StoredFormReadsBackFieldForField) {
    WebDocument d(URL("file:///site/dir with space/a.htm"), 4);
    d.setInexactName(true);
    d.setRetryCount(3);
    // The texts below are chosen to upset a reader that splits carelessly: braces, a backslash, a
    // line break, a repeated name and a pair with both sides empty.
    d.addMetaPair(kMetaTopic, "links {and} \\ braces");
    d.addMetaPair(kMetaTopic, "second");
    d.addMetaPair("", "");
    d.addOutgoingLink(URL("file:///site/b.htm#frag"), 0);
    d.addOutgoingLink(URL("::bad::"), 23);
    d.addOutgoingLink(URL("mailto:ann@example.com"), 0);
    d.addOutgoingLink(URL("http://user:pw@www.example.com:8080/q.cgi?x=1"), 11);
    d.addIncomingLink(URL("file:///site/c.htm"));
    d.setState(WebDocument::State::Failed);
    d.setErrorText("File does not exist\nsecond line");
    d.setMimeType("text/html");
    d.setTitle("A } title {");
    d.setRedirectURL(URL("http://www.example.com/moved.htm"));
    d.setBaseURL(URL("http://www.example.com/base/"));

    const std::string first = stored(d);
    NVPStreamReader r(first);
    WebDocument back;
    ASSERT_TRUE(back.readFrom(r));
    // The reader must stop exactly behind the document, because in a map the next document starts
    // there.
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(stored(back), first);
    EXPECT_EQ(back.getURL(), d.getURL());
    // Equality of URLs does not look at refs, so the full text is compared as well.
    EXPECT_EQ(back.getURL().toString(), d.getURL().toString());
    // The parts of a URL are stored one by one, so each must come back in its own place and not
    // merely add up to the same text.
    EXPECT_EQ(back.getOutgoingLinks()[3]->getURL().getQuery(), "x=1");
    EXPECT_EQ(back.getOutgoingLinks()[3]->getURL().getPassword(), "pw");
    EXPECT_EQ(back.getOutgoingLinks()[1]->getURL().getError(), d.getOutgoingLinks()[1]->getURL().getError());
    EXPECT_EQ(back.getMetaPairs().size(), 3u);
    EXPECT_EQ(back.getTitle(), "A } title {");
    // The base URL belongs to a parse, not to the map.
    EXPECT_FALSE(back.getBaseURL().isValid());
}

TEST(WebDocument, ReadingACutDocumentFails) {
    WebDocument d(URL("file:///site/a.htm"), 1);
    d.addOutgoingLink(URL("file:///site/b.htm"), 0);
    d.addMetaPair("n", "c");
    const std::string text = stored(d);
    // The loop leaves out the cut that loses only the final space, since no value is lost there
    // and the read may succeed. Each shorter text lacks at least part of a value and has to be
    // refused.
    for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
        NVPStreamReader r(std::string_view(text).substr(0, cut));
        WebDocument back;
        EXPECT_FALSE(back.readFrom(r)) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace corvell
