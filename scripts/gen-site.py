#!/usr/bin/python3
"""Writes a generated web site for tests and benchmarks.

    gen-site.py OUT_DIR --pages N [--seed S] [--broken B] [--orphans O] [--links L]

The site is deterministic for a given seed: nested folders of pages with
realistic markup (head with meta, stylesheet and script links, navigation,
paragraphs, images, tables, comments, a script block), links between pages by
relative paths, a known set of broken links and a known set of orphan files.
OUT_DIR/index.html is the home page. A manifest, OUT_DIR/../<name>.manifest.json
(outside the site, so it is not an orphan itself), lists the pages, the broken
targets with their referrers, and the orphans, all as absolute paths.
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

    png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")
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
</head>
<body>
<!-- navigation: <a href="not-a-link.html"> stays hidden in this comment -->
<h1>{title}</h1>
<img src="{rel(page, img)}" alt="{title}" width="1" height="1">
<ul>
{chr(10).join(body)}
</ul>
<table><tr><td>{sentence(rng, 5)}</td></tr></table>
<script>if (1 < 2) {{ document.write('<a href="script-only.html">x</a>'); }}</script>
</body>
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
    with open(out.rstrip("/") + ".manifest.json", "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
