#!/usr/bin/python3
"""Writes a generated web site for tests and benchmarks.

    gen-site.py OUT_DIR --pages N [--seed S] [--broken B] [--orphans O] [--links L] [--link-forms]

The site is deterministic for a given seed: nested folders of pages with
realistic markup (head with meta, stylesheet and script links, navigation,
paragraphs, images, tables, comments, a script block), links between pages by
relative paths, a known set of broken links and a known set of orphan files.
OUT_DIR/index.html is the home page. A manifest, OUT_DIR/../<name>.manifest.json
(outside the site, so it is not an orphan itself), lists the pages, the broken
targets with their referrers, and the orphans, all as absolute paths.

--link-forms adds the other ways real pages link (see add_link_forms): links
to folders (each generated folder gets an index page reached only by folder
links), queries with fragments, character references, dot segments, srcset,
style sheets with url() and @import, style attributes and <style> blocks,
media and frame sources, a form action, a meta refresh, a folder reached
through a symbolic link (its real folder is OUT_DIR.linked, beside the site)
and a link whose letter case differs from the file. Without the flag the
output is byte for byte what it always was. With it the manifest also lists
"case_differs" (broken target -> the file on disk whose name differs only
in letter case) and every file the forms reach under "pages" or "assets".
"""
import argparse
import json
import os
import posixpath
import random

WORDS = ("kite harbour wind string sail frame delta spar line tail knot reel festival beach workshop "
         "nylon ripstop carbon bridle keel launch loop dive stall gust breeze colour pattern").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def rel(from_page, to_path):
    return posixpath.relpath(to_path, posixpath.dirname(from_page) or ".")


PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


def folder_link(from_page, folder, form):
    """A link from from_page to folder written in one of the folder forms."""
    r = rel(from_page, folder)
    if form == 0:
        return r + "/"
    if form == 1:
        return r
    return r + "/#top"


def add_link_forms(out, pages):
    """The extra link forms. Answers (head, body, files, symlinks, result):
    head and body map a generated page to markup added to it; files maps a
    site-relative path to its bytes; symlinks maps a site-relative path to
    the target it points to; result holds the manifest additions (broken
    targets with referrers, orphans, reached pages and assets, case_differs),
    all site-relative."""
    head, body = {}, {}
    files = {}
    pages_reached, assets_reached = [], []
    broken = {}
    orphans = []
    case_differs = {}

    def add(page, where, text):
        where.setdefault(page, []).append(text)

    def page(path, title, inner, head_inner=""):
        files[path] = (f"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       f"<title>{title}</title>\n{head_inner}</head>\n<body>\n<h1>{title}</h1>\n"
                       f"{inner}\n</body>\n</html>\n").encode()
        pages_reached.append(path)

    def asset(path, data):
        files[path] = data
        assets_reached.append(path)

    def broken_link(target, referrer):
        broken.setdefault(target, set()).add(referrer)

    # Each folder of generated pages gets an index page that only folder
    # links reach: the page that links to the folder's first page links to
    # the folder itself, as "F/", "F" or "F/#top" in turn. The index page
    # links back to its parent folder with "../" (when that folder has an
    # index page) and to itself with ".".
    first_in = {}
    for i, p in enumerate(pages):
        d = posixpath.dirname(p)
        if d and d not in first_in:
            first_in[d] = i
    folders = sorted(first_in, key=lambda d: first_in[d])
    for k, d in enumerate(folders):
        linking = pages[(first_in[d] - 1) // 3]
        add(linking, body, '<p><a href="%s">Folder %s</a></p>' % (folder_link(linking, d, k % 3), d))
        index = posixpath.join(d, "index.html")
        parent = posixpath.dirname(d)
        inner = '<a href=".">This folder</a>\n'
        if not parent or parent in first_in:
            inner += '<a href="../">Up</a>\n'
        page(index, "Folder " + d, inner)

    home = "index.html"
    # The home page: a <style> block and a style attribute, each with an
    # image used nowhere else; links into the forms area and the linked folder.
    add(home, head, '<style>\n.hero { background: url("img/forms/style-block.png") no-repeat; }\n</style>')
    asset("img/forms/style-block.png", PNG)
    add(home, body, '<div class="hero" style="background-image: url(\'img/forms/style-attr.png\')">\n'
                    '<a href="forms/">Forms</a>\n'
                    '<a href="forms/query.html?a=1#f">Query</a>\n'
                    '<a href="forms/up/down/start.html">Start</a>\n'
                    '<a href="forms/up/side/start.html">Side</a>\n'
                    '<a href="linked/">Linked</a>\n'
                    '</div>')
    asset("img/forms/style-attr.png", PNG)

    f = "forms/"
    page(f + "index.html", "Forms",
         '<a href="sub">Folder without slash</a>\n'
         '<a href="gallery/#top">Folder with fragment</a>\n'
         '<a href="legacy/">Folder with Default.htm</a>\n'
         '<a href="downloads/">Folder without index page</a>\n'
         '<a href="R&amp;D.html">R&amp;D</a>\n'
         '<a href="amp.html?a=1&amp;b=2">Query with a reference</a>\n'
         '<a href="sub/../dots.html">Dot segments</a>\n'
         '<a href="nodir/../nodir.html">Dot segments past a missing folder</a>\n'
         '<a href="Dots.HTML">Letter case</a>\n'
         '<a href="missing.html?x=1#frag">Missing with query</a>\n'
         '<a href="gone&amp;lost.html">Missing with a reference</a>\n'
         '<img src="../img/forms/plain.png" srcset="../img/forms/wide.png 2x, ../img/forms/missing-3x.png 3x" alt="">\n'
         '<picture><source srcset="../img/forms/pic.webp" type="image/webp">'
         '<img src="../img/forms/plain.png" alt=""></picture>\n'
         '<video src="media/clip.mp4" poster="media/poster.png">'
         '<track src="media/captions.vtt" kind="captions"></video>\n'
         '<video controls><source src="media/clip.webm" type="video/webm"></video>\n'
         '<audio src="media/sound.ogg"></audio>\n'
         '<iframe src="frame.html"></iframe>\n'
         '<object data="media/drawing.svg"></object>\n'
         '<form action="search.html"><input name="q"></form>',
         '<link rel="stylesheet" href="forms.css">\n'
         '<meta http-equiv="refresh" content="600; url=refresh.html">\n')
    broken_link(f + "Dots.HTML", f + "index.html")
    case_differs[f + "Dots.HTML"] = f + "dots.html"
    broken_link(f + "missing.html", f + "index.html")
    broken_link(f + "gone&lost.html", f + "index.html")
    broken_link("img/forms/missing-3x.png", f + "index.html")

    # A style sheet that imports another; each names an image only it uses.
    asset(f + "forms.css", b'@import "theme.css";\n'
                           b'body { background: url(../img/forms/css-only.png); }\n'
                           b'/* url(commented-out.png) is not a link */\n'
                           b'.gone { background-image: url("missing-bg.png"); }\n')
    asset(f + "theme.css", b"h1 { background: url('../img/forms/theme.png') repeat-x; }\n")
    broken_link(f + "missing-bg.png", f + "forms.css")
    for img in ("plain.png", "wide.png", "pic.webp", "css-only.png", "theme.png"):
        asset("img/forms/" + img, PNG)
    for m in ("clip.mp4", "poster.png", "captions.vtt", "clip.webm", "sound.ogg", "drawing.svg"):
        asset(f + "media/" + m, PNG if m.endswith(".png") else b"media\n")

    for name in ("R&D.html", "amp.html", "dots.html", "nodir.html", "query.html", "frame.html",
                 "search.html", "refresh.html"):
        page(f + name, name[:-5], '<a href="index.html">Forms</a>')
    page(f + "sub/index.html", "Sub", '<a href="../">Up</a>\n<a href=".">Here</a>\n<a href="./leaf.html">Leaf</a>')
    page(f + "sub/leaf.html", "Leaf", '<a href="./">Sub</a>')
    page(f + "gallery/index.htm", "Gallery", '<a href="../index.html">Forms</a>')
    page(f + "legacy/Default.htm", "Legacy", '<a href="../">Forms</a>')
    # A folder without an index page is neither broken nor read: its file
    # is an orphan.
    files[f + "downloads/readme.txt"] = b"Nothing links here.\n"
    orphans.append(f + "downloads/readme.txt")

    # Index pages that only ".", "./" and "../" reach.
    page(f + "up/down/start.html", "Start", '<a href=".">Down</a>\n<a href="../">Up</a>')
    page(f + "up/down/index.html", "Down", '<a href="../../">Forms</a>')
    page(f + "up/index.html", "Up", '<a href="../">Forms</a>')
    page(f + "up/side/start.html", "Side start", '<a href="./">Side</a>')
    page(f + "up/side/index.html", "Side", '<a href="../side/start.html">Start</a>')

    # A folder of the site that is a symbolic link to a folder beside it.
    symlinks = {"linked": "../" + posixpath.basename(out.rstrip("/")) + ".linked"}
    page("linked/index.html", "Linked", '<a href="shown.html">Shown</a>')
    page("linked/shown.html", "Shown", '<img src="pic.png" alt="">\n<a href="../index.html">Home</a>')
    asset("linked/pic.png", PNG)

    result = {"pages": pages_reached, "assets": assets_reached, "broken": broken, "orphans": orphans,
              "case_differs": case_differs}
    return head, body, files, symlinks, result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=100)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--broken", type=int, default=5)
    ap.add_argument("--orphans", type=int, default=3)
    ap.add_argument("--fanout", type=int, default=8, help="pages per folder before nesting deeper")
    ap.add_argument("--links", type=int, default=0,
                    help="cross links per page (default: 1 to 6 at random)")
    ap.add_argument("--link-forms", action="store_true",
                    help="add folder links, queries, references, style sheets, srcset and the other link forms")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    out = os.path.abspath(a.out)

    # Page paths: index.html, then folders nested by fanout.
    pages = ["index.html"]
    for i in range(1, a.pages):
        folder = []
        n = i
        while n >= a.fanout:
            folder.append("s%d" % (n % a.fanout))
            n //= a.fanout
        pages.append(posixpath.join(*folder, "page%d.html" % i) if folder else "page%d.html" % i)
    images = ["img/pic%d.png" % i for i in range(max(1, a.pages // 20))]
    assets = ["css/site.css", "js/site.js"] + images

    # Every page is reached: page i is linked from page (i-1)//3 (a tree), plus random cross links.
    links = {p: [] for p in pages}
    for i in range(1, len(pages)):
        links[pages[(i - 1) // 3]].append(pages[i])
    for p in pages:
        for _ in range(a.links if a.links > 0 else rng.randint(1, 6)):
            links[p].append(rng.choice(pages))
    broken = {}
    for b in range(a.broken):
        page = pages[rng.randrange(len(pages))]
        target = posixpath.join(posixpath.dirname(page), "missing-%d.html" % b)
        links[page].append(target)
        broken.setdefault(target, []).append(page)

    png = PNG
    head, extra, files, symlinks, forms = add_link_forms(out, pages) if a.link_forms else ({}, {}, {}, {}, None)
    for asset in assets:
        path = os.path.join(out, asset)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if asset.endswith(".png"):
                f.write(png)
            elif asset.endswith(".css"):
                f.write(b"body { font-family: sans-serif; }\n")
            else:
                f.write(b"function go(u) { window.location = u; }\n")

    for idx, page in enumerate(pages):
        title = sentence(rng, 3)[:-1]
        body = []
        for j, target in enumerate(links[page]):
            if j % 4 == 0:
                body.append("<p>%s</p>" % sentence(rng, rng.randint(8, 30)))
            body.append('<li><a href="%s">%s</a></li>' % (rel(page, target), sentence(rng, 2)[:-1]))
        img = images[idx % len(images)]
        html = f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="description" content="{sentence(rng, 6)}">
<title>{title}</title>
<link rel="stylesheet" href="{rel(page, 'css/site.css')}">
<script src="{rel(page, 'js/site.js')}"></script>
{"".join(x + chr(10) for x in head.get(page, []))}</head>
<body>
<!-- navigation: <a href="not-a-link.html"> stays hidden in this comment -->
<h1>{title}</h1>
<img src="{rel(page, img)}" alt="{title}" width="1" height="1">
<ul>
{chr(10).join(body)}
</ul>
<table><tr><td>{sentence(rng, 5)}</td></tr></table>
<script>if (1 < 2) {{ document.write('<a href="script-only.html">x</a>'); }}</script>
{"".join(x + chr(10) for x in extra.get(page, []))}</body>
</html>
"""
        path = os.path.join(out, page)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(html)

    orphans = []
    for o in range(a.orphans):
        path = os.path.join(out, "old", "orphan-%d.html" % o)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("<html><head><title>Orphan %d</title></head><body><a href=\"../index.html\">home</a></body></html>\n" % o)
        orphans.append(path)

    manifest = {
        "home": os.path.join(out, "index.html"),
        "pages": [os.path.join(out, p) for p in pages],
        "assets": [os.path.join(out, x) for x in assets],
        "broken": {os.path.join(out, t): sorted(os.path.join(out, r) for r in set(refs)) for t, refs in sorted(broken.items())},
        "orphans": sorted(orphans),
    }
    if forms:
        for link, target in symlinks.items():
            path = os.path.join(out, link)
            os.makedirs(os.path.normpath(os.path.join(os.path.dirname(path), target)), exist_ok=True)
            if os.path.islink(path):
                os.remove(path)
            os.symlink(target, path)
        for name, data in sorted(files.items()):
            path = os.path.join(out, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        full = lambda p: os.path.join(out, p)
        manifest["pages"] += [full(p) for p in forms["pages"]]
        manifest["assets"] += [full(p) for p in forms["assets"]]
        for t, refs in forms["broken"].items():
            manifest["broken"].setdefault(full(t), [])
            manifest["broken"][full(t)] = sorted(set(manifest["broken"][full(t)]) | {full(r) for r in refs})
        manifest["orphans"] = sorted(manifest["orphans"] + [full(p) for p in forms["orphans"]])
        manifest["case_differs"] = {full(t): full(p) for t, p in forms["case_differs"].items()}
    with open(out.rstrip("/") + ".manifest.json", "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
