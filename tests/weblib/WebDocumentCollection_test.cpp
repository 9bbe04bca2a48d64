/*
 * Exercises an in-memory index of web documents: adding, finding and removing by URL, listeners
 * and hooks, the rewriting of links when documents move or redirect, and the text form in which an
 * index is saved and loaded. Tests build small sites with addDoc and link, the latter recording a
 * link on both of its ends, and then compare plain strings drawn from keys, texts and saved. The
 * link map tests save a map, reload it whole, cut or damaged, and judge the load by its boolean
 * answer together with the number of documents kept, since a failed load can still leave documents
 * in the index.
 */
#include "weblib/RAMCacheWebDocumentCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "weblib/NVPStream.h"

namespace corvell {
namespace {

URL fileURL(const std::string& path) { return URL("file://" + path); }

// The state is set before the add because the document-added hook reads it at that moment. The
// returned handle is the one the index stores, so a test can go on changing the document or
// compare it with the answer of findDocument.
WebDocumentPtr addDoc(RAMCacheWebDocumentCollection& c, const std::string& path,
                      WebDocument::State state = WebDocument::State::Scanned) {
    auto d = WebDocument::create(fileURL(path), 0);
    d->setState(state);
    c.addDocument(d);
    return d;
}

// A link as the scanner records it: outgoing on the referrer, incoming on
// the target.
void link(const WebDocumentPtr& from, const WebDocumentPtr& to, std::int32_t kind = 0, const std::string& ref = {}) {
    // The ref goes on a copy, so the target's own address stays without one. Linking the same pair
    // twice gives the referrer two outgoing entries but the target a single incoming one.
    URL target = to->getURL();
    target.setRef(ref);
    from->addOutgoingLink(target, kind);
    to->addIncomingLink(from);
}

// "/site/a.htm" for file:///site/a.htm.
std::string pathOf(const WebDocumentPtr& d) { return d->getURL().toString().substr(std::string("file://").size()); }

// Returns the text even when the save fails, so that a test can look at a partial map; pass ok to
// learn the result, or leave it null to ignore it.
std::string saved(RAMCacheWebDocumentCollection& c, bool* ok = nullptr) {
    std::string text;
    NVPStreamWriter w(text);
    const bool result = c.saveDocuments(w);
    if (ok) *ok = result;
    return text;
}

// Walks the index in its own order, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> keys(const RAMCacheWebDocumentCollection& c) {
    std::vector<std::string> out;
    for (const auto& entry : c.documents()) out.push_back(entry.first);
    return out;
}

// Keeps list order, duplicates and refs, so an expected vector also fixes the position of each
// link.
std::vector<std::string> texts(const WebDocument::Links& links) {
    std::vector<std::string> out;
    for (const WebLinkPtr& l : links) out.push_back(l->getURL().toString());
    return out;
}

// Appends one line per call, such as "1:/site/a.htm", with ":content" at the end when content was
// passed. Several listeners share one log, which shows how their calls interleave; the log is held
// by reference and must outlive them.
class RecordingListener : public DocumentListener {
public:
    explicit RecordingListener(std::vector<std::string>& log, std::string name, int answerFalseAt = -1)
        : m_log(log), m_name(std::move(name)), m_falseAt(answerFalseAt) {}
    bool documentProcessed(const WebDocumentPtr& document, std::optional<std::string_view> content) override {
        m_log.push_back(m_name + ":" + pathOf(document) + (content ? ":content" : ""));
        // The counter is compared before it moves on, so answerFalseAt counts calls from 0: with
        // 1, the first call answers true and the second false. The default of -1 matches no call.
        return m_calls++ != m_falseAt;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    int m_falseAt;
    int m_calls = 0;
};

// Records what the document-added hook saw.
class HookedCollection : public RAMCacheWebDocumentCollection {
public:
    // One entry per hook call, in call order, for example "/site/a.htm (indexed) state 2".
    std::vector<std::string> added;

protected:
    void documentAdded(const WebDocumentPtr& document) override {
        // containsDocument asks by key, so "(indexed)" means that some document with this URL is
        // already stored, not necessarily this one.
        added.push_back(pathOf(document) + (containsDocument(document) ? " (indexed)" : "") + " state " +
                        std::to_string(static_cast<int>(document->getState())));
    }
};

// A small site with every kind of field filled in.
void buildSite(RAMCacheWebDocumentCollection& c) {
    // Four documents go into the index and home gets four outgoing links, numbers that the link
    // map tests rely on. The texts include spaces, braces and a backslash so that a save has to
    // escape them.
    auto home = addDoc(c, "/site/index.htm");
    auto a = addDoc(c, "/site/a b.htm");
    auto img = addDoc(c, "/site/img/pic.gif");
    auto ext = WebDocument::create(URL("http://www.example.com/x.htm"), 1);
    ext->setState(WebDocument::State::Failed);
    ext->setErrorText("Host not found");
    c.addDocument(ext);
    home->setTitle("Home {page}");
    home->setMimeType("text/html");
    home->addMetaPair(kMetaAuthor, "Ann \\ Smith");
    home->addMetaPair("keywords", "links");
    link(home, a, 0, "top");
    link(home, a);
    link(home, img, 6);
    link(home, ext);
    link(a, home);
    // An invalid URL has no target document, so the link is recorded on the referrer alone. It has
    // to survive saving and loading like the others.
    a->addOutgoingLink(URL("::not a url::"), 0);
    img->setMimeType("image/gif");
    img->setInexactName(true);
}

// The last number of the header is the document count, and it is followed by a space even when no
// document comes after it. The string and ostream forms of the save must give the same bytes.
TEST(DocumentCollection, EmptyCollectionIsHeaderAndZero) {
    RAMCacheWebDocumentCollection c;
    bool ok = false;
    EXPECT_EQ(saved(c, &ok), "NVPStream 1 0 ");
    EXPECT_TRUE(ok);
    std::ostringstream os;
    EXPECT_TRUE(c.saveDocuments(os));
    EXPECT_EQ(os.str(), "NVPStream 1 0 ");
}

TEST(DocumentCollection, IndexIsKeyedByURLWithoutRefInByteOrder) {
    RAMCacheWebDocumentCollection c;
    auto first = WebDocument::create(URL("file:///site/a.htm#one"), 0);
    auto second = WebDocument::create(URL("file:///site/a.htm#two"), 5);
    c.addDocument(first);
    c.addDocument(second);
    EXPECT_EQ(c.getDocumentCount(), 1u);
    // The refs "#one", "#two" and "#three" all lead to the same key, so the second add replaced
    // the first document and a lookup with yet another ref finds it.
    EXPECT_EQ(c.findDocument(URL("file:///site/a.htm#three")), second);
    addDoc(c, "/site/B.htm");
    addDoc(c, "/site/a-b.htm");
    c.addDocument(WebDocument::create(URL("http://www.example.com/"), 1));
    // Bytes decide the order, not the alphabet: 'B' (0x42) comes before 'a' (0x61), and "a-b"
    // before "a.htm" because '-' (0x2D) is below '.' (0x2E).
    EXPECT_EQ(keys(c), (std::vector<std::string>{"file:///site/B.htm", "file:///site/a-b.htm", "file:///site/a.htm",
                                                 "http://www.example.com/"}));
    EXPECT_TRUE(c.containsURL(URL("file:///site/B.htm#x")));
    EXPECT_FALSE(c.containsURL(URL("file:///site/b.htm")));
    EXPECT_TRUE(c.containsDocument(first));  // same key as the stored one
    EXPECT_FALSE(c.containsDocument(WebDocument::create(URL("file:///site/zzz.htm"), 0)));
}

TEST(DocumentCollection, FindingAMissingURLAnswersAPlaceholderAndChangesNothing) {
    RAMCacheWebDocumentCollection c;
    addDoc(c, "/site/a.htm");
    WebDocumentPtr missing = c.findDocument(URL("file:///site/none.htm"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isPresent());
    EXPECT_EQ(c.getDocumentCount(), 1u);
    // Each miss gets a new placeholder, so callers must test isPresent and cannot recognise a miss
    // by comparing handles.
    EXPECT_NE(missing, c.findDocument(URL("file:///site/none.htm")));
}

TEST(DocumentCollection, RemoveByURLOrHandle) {
    RAMCacheWebDocumentCollection c;
    auto a = addDoc(c, "/site/a.htm");
    auto b = addDoc(c, "/site/b.htm");
    // The ref is ignored here too, so this removes the document stored under the plain address.
    c.removeDocument(URL("file:///site/a.htm#ref"));
    EXPECT_FALSE(c.containsDocument(a));
    c.removeDocument(b);
    // Removing a document a second time, or passing a null handle, does nothing.
    c.removeDocument(b);
    c.removeDocument(WebDocumentPtr());
    EXPECT_EQ(c.getDocumentCount(), 0u);
}

// Thousands of adds, replacements and removals in a random order, checked
// against an ordered map after each round: no document is lost or found
// twice, whatever the table's collisions and growth.
TEST(DocumentCollection, ManyAddsAndRemovalsKeepEveryOtherDocument) {
    RAMCacheWebDocumentCollection c;
    std::map<std::string, WebDocumentPtr> model;
    // A fixed seed makes each run draw the same sequence, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 2000; ++i) {
            // With 2000 draws a round from 3000 names, names come up again and again: adds replace
            // stored documents, and some removals hit names that are not there.
            const std::string path = "/site/d" + std::to_string(random() % 3000) + ".htm";
            if (random() % 3 == 0) {
                c.removeDocument(fileURL(path));
                model.erase("file://" + path);
            } else {
                // The map holds the handle of the latest add, so the later lookup check would
                // notice if a replacement had left the older document in the table.
                model["file://" + path] = addDoc(c, path);
            }
        }
        ASSERT_EQ(c.getDocumentCount(), model.size());
        std::vector<std::string> expected;
        for (const auto& [key, doc] : model) {
            expected.push_back(key);
            ASSERT_EQ(c.findDocument(URL(key)), doc) << key;
        }
        // std::map sorts strings by their bytes, the same order the index promises, so the two key
        // lists can be compared directly.
        ASSERT_EQ(keys(c), expected);
        // Probes the whole range of names, including absent ones, to catch a removed document that
        // can still be found.
        for (int n = 0; n < 3000; ++n) {
            const std::string key = "file:///site/d" + std::to_string(n) + ".htm";
            ASSERT_EQ(c.containsURL(URL(key)), model.count(key) == 1) << key;
        }
    }
}

TEST(DocumentCollection, AddedHookRunsBeforeTheDocumentIsStored) {
    HookedCollection c;
    addDoc(c, "/site/a.htm", WebDocument::State::Unscanned);
    addDoc(c, "/site/a.htm", WebDocument::State::Scanned);
    // On the first add the key is still unknown. On the second the hook reports "(indexed)"
    // because the earlier document is still stored while the hook runs; the state printed is that
    // of the new one.
    EXPECT_EQ(c.added, (std::vector<std::string>{"/site/a.htm state 1", "/site/a.htm (indexed) state 2"}));
}

TEST(DocumentCollection, ReplayOffersPresentDocumentsToEachListenerInTurn) {
    // A false answer ends the whole replay at once, and the result is the position where it
    // stopped. Positions count the index entries a (0), b (1) and c (2), including the placeholder
    // that is skipped. In the last case listener 1 refuses its second call, which is for c, so the
    // result is 2 and listener 2 does not hear of c.
    struct Case {
        int falseAt;
        std::size_t position;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {-1, 3, {"1:/site/a.htm", "2:/site/a.htm", "1:/site/c.htm", "2:/site/c.htm"}},
        {0, 0, {"1:/site/a.htm"}},
        {1, 2, {"1:/site/a.htm", "2:/site/a.htm", "1:/site/c.htm"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.falseAt);
        RAMCacheWebDocumentCollection c;
        addDoc(c, "/site/a.htm");
        // A placeholder that got into the index is not offered.
        auto hidden = std::make_shared<WebDocument>();
        hidden->setURL(URL("file:///site/b.htm"));
        c.addDocument(hidden);
        addDoc(c, "/site/c.htm");
        std::vector<std::string> log;
        c.addListener(std::make_shared<RecordingListener>(log, "1", k.falseAt));
        c.addListener(std::make_shared<RecordingListener>(log, "2"));
        EXPECT_EQ(c.replayDocuments(), k.position);
        EXPECT_EQ(log, k.log);
    }
}

TEST(DocumentCollection, ListenersMayChangeTheCollectionDuringReplay) {
    // The worst case for a replay: each call empties the index and puts in a document that was not
    // there before.
    class Remover : public DocumentListener {
    public:
        explicit Remover(RAMCacheWebDocumentCollection& c) : m_c(c) {}
        bool documentProcessed(const WebDocumentPtr& d, std::optional<std::string_view>) override {
            m_c.clearDocuments();
            m_c.addDocument(WebDocument::create(URL("file:///site/new.htm"), 0));
            ++seen;
            return true;
        }
        int seen = 0;

    private:
        // A plain reference, so the collection and its listener do not keep each other alive.
        RAMCacheWebDocumentCollection& m_c;
    };
    RAMCacheWebDocumentCollection c;
    for (int i = 0; i < 5; ++i) addDoc(c, "/site/p" + std::to_string(i) + ".htm");
    auto remover = std::make_shared<Remover>(c);
    c.addListener(remover);
    // The first call already clears the index, yet the other four documents are still offered and
    // new.htm is not. The replay must therefore work from handles gathered beforehand and not from
    // the live index.
    EXPECT_EQ(c.replayDocuments(), 5u);
    EXPECT_EQ(remover->seen, 5);
    EXPECT_EQ(c.getDocumentCount(), 1u);

    std::vector<std::string> log;
    // Without this, the remover would also hear the next call and clear the index again.
    c.clearListeners();
    c.addListener(std::make_shared<RecordingListener>(log, "x"));
    EXPECT_TRUE(c.tellListeners(c.findDocument(URL("file:///site/new.htm")), std::string_view("<html>")));
    EXPECT_EQ(log, (std::vector<std::string>{"x:/site/new.htm:content"}));
}

TEST(DocumentCollection, ResetDepths) {
    RAMCacheWebDocumentCollection c;
    auto a = WebDocument::create(URL("file:///site/a.htm"), 4);
    c.addDocument(a);
    c.resetDepths();
    EXPECT_EQ(a->getDepth(), 0);
}

TEST(DocumentCollection, FileURLText) {
    // A path with no leading slash gets one added; it is not resolved against the current folder.
    EXPECT_EQ(fileURLText("/home/ann/x.htm"), "file:///home/ann/x.htm");
    EXPECT_EQ(fileURLText("rel/x.htm"), "file:///rel/x.htm");
}

TEST(DocumentCollection, MoveDocumentCarriesLinksToAndFromIt) {
    RAMCacheWebDocumentCollection c;
    auto home = addDoc(c, "/site/index.htm");
    auto page = addDoc(c, "/site/page.htm");
    auto pic = addDoc(c, "/site/pic.gif");
    auto other = addDoc(c, "/site/other.htm");
    // The links cover each direction that a move has to repair: two referrers, two targets, one
    // document that is both, and a link from the page to itself.
    link(home, page, 0, "sec");
    link(home, other);
    link(other, page, 4);
    link(page, pic, 6);
    link(page, home);
    link(page, page, 0, "top");  // a link to a place in itself

    // The path is a file name, not a URL, so the space becomes %20 and '#' becomes %23. Left as it
    // is, the '#' would start a ref and cut the name short.
    ASSERT_TRUE(c.moveDocument(page, "/site/new dir/page #2.htm"));
    const std::string moved = "file:///site/new%20dir/page%20%232.htm";
    EXPECT_EQ(page->getURL().toString(), moved);
    EXPECT_FALSE(c.containsURL(URL("file:///site/page.htm")));
    EXPECT_EQ(c.findDocument(URL(moved)), page);
    EXPECT_EQ(c.getDocumentCount(), 4u);
    // A backslash is part of a name, escaped as the project escapes it.
    ASSERT_TRUE(c.moveDocument(pic, "/site/a\\b.gif"));
    EXPECT_EQ(pic->getURL().toString(), "file:///site/a%5Cb.gif");
    // Moved back so that the expected link texts below can use the plain name. The page's own link
    // to the picture has to follow both moves.
    ASSERT_TRUE(c.moveDocument(pic, "/site/pic.gif"));

    // Referrers link to the new place, keeping kinds and refs.
    EXPECT_EQ(texts(home->getOutgoingLinks()), (std::vector<std::string>{moved + "#sec", "file:///site/other.htm"}));
    EXPECT_EQ(home->getOutgoingLinks()[0]->getKind(), 0);
    EXPECT_EQ(texts(other->getOutgoingLinks()), (std::vector<std::string>{moved}));
    EXPECT_EQ(other->getOutgoingLinks()[0]->getKind(), 4);
    // Targets know the new referrer.
    EXPECT_EQ(texts(pic->getIncomingLinks()), (std::vector<std::string>{moved}));
    EXPECT_EQ(texts(home->getIncomingLinks()), (std::vector<std::string>{moved}));
    // Its own links stay, apart from the one to itself.
    EXPECT_EQ(texts(page->getOutgoingLinks()),
              (std::vector<std::string>{"file:///site/pic.gif", "file:///site/index.htm", moved + "#top"}));
    EXPECT_EQ(texts(page->getIncomingLinks()),
              (std::vector<std::string>{"file:///site/index.htm", "file:///site/other.htm", moved}));
}

TEST(DocumentCollection, MoveDocumentRawUsesThePathAsItIs) {
    RAMCacheWebDocumentCollection c;
    auto page = addDoc(c, "/site/page.htm");
    // No second escaping takes place: the "%20" in the path comes out as it went in.
    ASSERT_TRUE(c.moveDocumentRaw(page, "/site/already%20escaped.htm"));
    EXPECT_EQ(page->getURL().toString(), "file:///site/already%20escaped.htm");
}

TEST(DocumentCollection, MovingADocumentThatIsNotIndexedDoesNothing) {
    RAMCacheWebDocumentCollection c;
    auto home = addDoc(c, "/site/index.htm");
    auto loose = WebDocument::create(URL("file:///site/loose.htm"), 0);
    link(home, loose);
    // Home is recorded as a referrer of the loose document, but because that document is not in
    // the index the call returns false before home's link or the address changes. A null handle
    // gets the same answer.
    EXPECT_FALSE(c.moveDocument(loose, "/site/elsewhere.htm"));
    EXPECT_FALSE(c.moveDocument(nullptr, "/site/elsewhere.htm"));
    EXPECT_EQ(loose->getURL().toString(), "file:///site/loose.htm");
    EXPECT_EQ(texts(home->getOutgoingLinks()), (std::vector<std::string>{"file:///site/loose.htm"}));
}

TEST(DocumentCollection, UpdateLinksForMovedDocumentTellsItsTargets) {
    RAMCacheWebDocumentCollection c;
    auto page = addDoc(c, "/site/page.htm");
    auto pic = addDoc(c, "/site/pic.gif");
    auto home = addDoc(c, "/site/index.htm");
    link(page, pic);
    link(home, pic);
    link(page, home);
    const URL newURL("file:///site/moved/page.htm");
    // Does only one part of a move: it rewrites the referrer entry held by each target. In the
    // picture's list the old address gives way to the new one in the same place, ahead of
    // index.htm.
    EXPECT_TRUE(c.updateLinksForMovedDocument(page, newURL));
    EXPECT_EQ(texts(pic->getIncomingLinks()),
              (std::vector<std::string>{"file:///site/moved/page.htm", "file:///site/index.htm"}));
    EXPECT_EQ(texts(home->getIncomingLinks()), (std::vector<std::string>{"file:///site/moved/page.htm"}));
    // The document itself and the index are untouched.
    EXPECT_EQ(page->getURL().toString(), "file:///site/page.htm");
    EXPECT_TRUE(c.containsDocument(page));
    // False means that the document is not in the index.
    EXPECT_FALSE(c.updateLinksForMovedDocument(WebDocument::create(URL("file:///site/none.htm"), 0), newURL));
}

TEST(DocumentCollection, ReplaceLinkRetargetsTheReferrer) {
    RAMCacheWebDocumentCollection c;
    auto home = addDoc(c, "/site/index.htm");
    auto broken = addDoc(c, "/site/gone.gif", WebDocument::State::Failed);
    auto other = addDoc(c, "/site/other.htm");
    link(home, broken, 6, "x");
    link(home, other);
    link(home, broken, 6);
    const URL fixed("file:///site/img/found.gif");
    // The referrer is named by URL and looked up in the index. Its two links to the missing
    // picture become a single one at the end of the list, with kind 6 but without the ref "x"; a
    // move, in contrast, keeps number, order and refs.
    EXPECT_TRUE(c.replaceLink(broken, home->getURL(), fixed));
    EXPECT_EQ(texts(home->getOutgoingLinks()),
              (std::vector<std::string>{"file:///site/other.htm", "file:///site/img/found.gif"}));
    EXPECT_EQ(home->getOutgoingLinks()[1]->getKind(), 6);

    // A document outside the index: the referrer still changes, the answer is false.
    auto loose = WebDocument::create(URL("file:///site/loose.htm"), 0);
    link(other, loose, 0);
    EXPECT_FALSE(c.replaceLink(loose, other->getURL(), fixed));
    EXPECT_EQ(texts(other->getOutgoingLinks()), (std::vector<std::string>{"file:///site/img/found.gif"}));
    // An unknown referrer changes nothing.
    EXPECT_TRUE(c.replaceLink(broken, URL("file:///site/nobody.htm"), fixed));
}

TEST(DocumentCollection, ResolveRedirectsFollowsChainsAndGathersReferrers) {
    RAMCacheWebDocumentCollection c;
    auto first = addDoc(c, "/site/first", WebDocument::State::Redirected);
    auto second = addDoc(c, "/site/second", WebDocument::State::Redirected);
    auto end = addDoc(c, "/site/end/");
    auto elsewhere = addDoc(c, "/site/elsewhere", WebDocument::State::Redirected);
    auto loopA = addDoc(c, "/site/loopA", WebDocument::State::Redirected);
    auto loopB = addDoc(c, "/site/loopB", WebDocument::State::Redirected);
    auto r1 = addDoc(c, "/site/r1.htm");
    auto r2 = addDoc(c, "/site/r2.htm");
    auto r3 = addDoc(c, "/site/r3.htm");
    // Three shapes of redirect: a chain first, second, end; a redirect that leaves the index; and
    // two documents that point at each other, on which a careless walk would never finish.
    first->setRedirectURL(second->getURL());
    second->setRedirectURL(end->getURL());
    elsewhere->setRedirectURL(URL("http://www.example.com/not-in-map.htm"));
    loopA->setRedirectURL(loopB->getURL());
    loopB->setRedirectURL(loopA->getURL());
    link(r1, first);
    link(r2, second);
    link(r2, first);
    link(r3, elsewhere);
    link(r3, end);

    // Only redirects whose chain reaches the given document are shortened to point straight at it.
    // The one leading out of the index and the loop keep their targets.
    c.resolveRedirects(end);
    EXPECT_EQ(first->getRedirectURL().toString(), "file:///site/end/");
    EXPECT_EQ(second->getRedirectURL().toString(), "file:///site/end/");
    EXPECT_EQ(elsewhere->getRedirectURL().toString(), "http://www.example.com/not-in-map.htm");
    EXPECT_EQ(loopA->getRedirectURL().toString(), "file:///site/loopB");
    EXPECT_EQ(loopB->getRedirectURL().toString(), "file:///site/loopA");
    // r3 linked to the end directly and stays first. The referrers of first (r1, r2) are then
    // added, and r2 appears once although it linked to both redirects.
    EXPECT_EQ(texts(end->getIncomingLinks()),
              (std::vector<std::string>{"file:///site/r3.htm", "file:///site/r1.htm", "file:///site/r2.htm"}));
}

TEST(DocumentCollection, DocumentsLinkingToRedirects) {
    RAMCacheWebDocumentCollection c;
    auto moved = addDoc(c, "/site/moved", WebDocument::State::Redirected);
    auto ok = addDoc(c, "/site/ok.htm");
    auto scanned = addDoc(c, "/site/scanned.htm");
    auto unscanned = addDoc(c, "/site/unscanned.htm", WebDocument::State::Unscanned);
    auto clean = addDoc(c, "/site/clean.htm");
    link(scanned, moved);
    link(scanned, moved, 6);
    link(unscanned, moved);
    link(clean, ok);
    clean->addOutgoingLink(URL("file:///site/not-in-map.htm"), 0);
    // The set gives one entry for the two links from scanned.htm. Documents that are not yet
    // scanned are left out, and a link to an address outside the index does not count as one to a
    // redirect.
    const std::set<URL> found = c.documentsLinkingToRedirects();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->toString(), "file:///site/scanned.htm");
}

TEST(LinkMap, SavedMapLoadsBackFieldForFieldAndSavesToTheSameBytes) {
    RAMCacheWebDocumentCollection c;
    buildSite(c);
    bool ok = false;
    const std::string first = saved(c, &ok);
    ASSERT_TRUE(ok);
    // rfind with start position 0 can only match at the beginning, which makes this a prefix
    // check: four documents, the first of them marked present.
    EXPECT_EQ(first.rfind("NVPStream 1 4 true ", 0), 0u);

    HookedCollection back;
    std::istringstream in(first);
    ASSERT_TRUE(back.loadDocuments(in));
    EXPECT_EQ(back.getDocumentCount(), 4u);
    EXPECT_EQ(keys(back), keys(c));
    // Loading goes through the same document-added hook as an ordinary add, once for each
    // document.
    EXPECT_EQ(back.added.size(), 4u);
    EXPECT_EQ(saved(back), first);
    WebDocumentPtr home = back.findDocument(URL("file:///site/index.htm"));
    EXPECT_EQ(home->getTitle(), "Home {page}");
    EXPECT_EQ(home->getOutgoingLinks().size(), 4u);
    EXPECT_EQ(home->getOutgoingLinks()[0]->getURL().getRef(), "top");
    EXPECT_EQ(home->getMetaPairs().find("nv-kor.author")->second, "Ann \\ Smith");

    // Line ends written as "\r\n" by another program read the same.
    std::string crlf;
    // None of the texts set by buildSite holds a line end, so the extra '\r' falls between values,
    // where the reader must skip it like other white space.
    for (char ch : first) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    RAMCacheWebDocumentCollection fromCrlf;
    std::istringstream crlfIn(crlf);
    ASSERT_TRUE(fromCrlf.loadDocuments(crlfIn));
    EXPECT_EQ(saved(fromCrlf), first);
}

TEST(LinkMap, PlaceholderInTheIndexIsLeftOutAndTheSaveFails) {
    RAMCacheWebDocumentCollection c;
    addDoc(c, "/site/a.htm");
    auto hidden = std::make_shared<WebDocument>();
    hidden->setURL(URL("file:///site/b.htm"));
    c.addDocument(hidden);
    // Starts as true so that the false below must come from the save.
    bool ok = true;
    const std::string text = saved(c, &ok);
    EXPECT_FALSE(ok);
    // The header counts the index entries, placeholder included, so it promises two documents. The
    // loader then finds one, keeps it and returns false.
    EXPECT_EQ(text.rfind("NVPStream 1 2 ", 0), 0u);
    RAMCacheWebDocumentCollection back;
    NVPStreamReader r(text);
    EXPECT_FALSE(back.loadDocuments(r));
    EXPECT_EQ(back.getDocumentCount(), 1u);
}

TEST(LinkMap, DamagedMapsLoadWhatTheyCanAndFail) {
    RAMCacheWebDocumentCollection c;
    addDoc(c, "/site/a.htm");
    const std::string one = saved(c);
    // Cuts off the header, so that the stored form of one document can be put behind damaged
    // headers.
    const std::string body = one.substr(std::string("NVPStream 1 1 ").size());
    // The stored form of an empty URL: twelve values in the fixed order of a URL record. It lets
    // the cases below spell out a document up to its damaged count.
    const std::string kEmptyURL = "{} {} {} {} 0 {} {} {} false {} {} false ";
    struct Case {
        std::string name;
        std::string text;
        std::size_t loaded;
    };
    // A document counts as loaded only once it has been read to its end. A count of 2147483647 in
    // front of one document keeps that one and fails at the end of the text, whereas a document
    // with such a count for its meta pairs or links is dropped. The binary case gives its length,
    // 10, because it holds zero bytes, and splits the literal so that the E is not taken as part
    // of the hex escape. In the last case substr(4) drops the leading "true".
    const Case cases[] = {
        {"empty", "", 0},
        {"other first word", "NVPStreamer 1 1 " + body, 0},
        {"lower case header", "nvpstream 1 1 " + body, 0},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         0},
        {"no count", "NVPStream 1 ", 0},
        {"negative count", "NVPStream 1 -1 " + body, 0},
        {"count larger than the map", "NVPStream 1 2147483647 " + body, 1},
        {"count past 32 bits", "NVPStream 1 99999999999 " + body, 0},
        {"garbled meta count", "NVPStream 1 1 true false false " + kEmptyURL + "0 0 2147483647 \n{a} {b} \n", 0},
        {"garbled link count",
         "NVPStream 1 1 true false false " + kEmptyURL + "0 0 0 \n2147483647 " + kEmptyURL + "0 \n", 0},
        {"document not present", "NVPStream 1 1 false" + body.substr(4), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RAMCacheWebDocumentCollection back;
        NVPStreamReader r(k.text);
        EXPECT_FALSE(back.loadDocuments(r));
        EXPECT_EQ(back.getDocumentCount(), k.loaded);
    }
}

TEST(LinkMap, CutAtEveryOffsetLoadsWholeDocumentsOnly) {
    RAMCacheWebDocumentCollection c;
    buildSite(c);
    // A cut may fall inside a header, a text or a number, so the loop below tries every length
    // shorter than the full map.
    const std::string full = saved(c);
    // Where each document's stored form ends, to know how many a cut keeps.
    std::vector<std::size_t> ends;
    {
        std::size_t offset = std::string("NVPStream 1 4 ").size();
        for (const auto& entry : c.documents()) {
            std::string one;
            NVPStreamWriter w(one);
            entry.second->writeTo(w);
            offset += one.size();
            ends.push_back(offset);
        }
        // Header and separate documents must add up to the full text, otherwise the offsets would
        // not describe it.
        ASSERT_EQ(offset, full.size());
    }
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        RAMCacheWebDocumentCollection back;
        NVPStreamReader r(std::string_view(full).substr(0, cut));
        const bool ok = back.loadDocuments(r);
        // Only the final space may go without losing anything.
        EXPECT_EQ(ok, cut + 1 == full.size());
        // A document is whole when at most its closing space is missing, hence the -1. If its form
        // ended at offset 100, a cut at 99 would still keep it, but a cut at 98 would take the
        // last letter of its final value.
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] - 1 <= cut) ++whole;
        ASSERT_EQ(back.getDocumentCount(), whole);
        // What was loaded is exactly what was saved.
        for (const auto& entry : back.documents()) {
            std::string a, b;
            NVPStreamWriter wa(a), wb(b);
            entry.second->writeTo(wa);
            // Looking up the original by the loaded URL pairs the two even when only some of the
            // documents came back.
            c.findDocument(entry.second->getURL())->writeTo(wb);
            EXPECT_EQ(a, b);
        }
    }
}

TEST(LinkMap, RandomByteFlipsNeverBreakTheLoader) {
    RAMCacheWebDocumentCollection c;
    buildSite(c);
    const std::string full = saved(c);
    std::mt19937 random(20261213);
    // Bytes that mean something to the format, such as braces, the backslash, separators, a sign,
    // a digit and the first letters of true and false, reach more of the reader's branches than
    // random bytes alone. The array has no terminating zero, so sizeof is the number of choices.
    const char interesting[] = {'{', '}', '\\', ' ', '\n', '-', '9', 't', 'f', '\0', '\xff'};
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = full;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            const std::size_t at = random() % damaged.size();
            damaged[at] = random() % 2 ? interesting[random() % sizeof interesting] : static_cast<char>(random());
        }
        RAMCacheWebDocumentCollection back;
        NVPStreamReader r(damaged);
        // The result is ignored because either answer can be right: a changed letter inside a
        // title still leaves a readable map.
        back.loadDocuments(r);
        // A flip can raise the count in the header, say from 4 to 9, but the text behind it still
        // holds no more than four documents.
        EXPECT_LE(back.getDocumentCount(), 4u);
        // Whatever loaded is a sound map: it saves, and loads back to the same bytes.
        bool saveOk = false;
        const std::string again = saved(back, &saveOk);
        EXPECT_TRUE(saveOk);
        RAMCacheWebDocumentCollection twice;
        NVPStreamReader r2(again);
        EXPECT_TRUE(twice.loadDocuments(r2));
        EXPECT_EQ(saved(twice), again);
        // Stops at the first bad round and names it; with the fixed seed, that number is enough to
        // reach the same damage again.
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
}

TEST(LinkMap, FilesAreWrittenWholeAndReadBack) {
    test::TempDir dir;
    const auto file = dir.path() / "index.wsm";
    RAMCacheWebDocumentCollection c;
    buildSite(c);
    std::string error;
    ASSERT_TRUE(c.saveLinkMap(file, &error)) << error;
    // The file holds the same bytes as the in-memory save, with nothing added around them.
    EXPECT_EQ(test::readFile(file), saved(c));
    // Only the map itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    RAMCacheWebDocumentCollection back;
    ASSERT_TRUE(back.loadLinkMap(file, &error)) << error;
    EXPECT_EQ(saved(back), saved(c));

    EXPECT_FALSE(back.loadLinkMap(dir.path() / "missing.wsm", &error));
    EXPECT_FALSE(error.empty());
    dir.write("junk.wsm", "<html>not a map</html>");
    EXPECT_FALSE(back.loadLinkMap(dir.path() / "junk.wsm", &error));
    EXPECT_EQ(error, "not a link map");
    // A missing parent folder is not created; the save fails and gives a reason.
    EXPECT_FALSE(c.saveLinkMap(dir.path() / "no such folder" / "x.wsm", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace corvell
