#!/usr/bin/python3
# Makes the .doc, .ppt and .xls documents of the Office tests: flat
# OpenDocument sources with known hyperlinks, converted by LibreOffice (with
# a private profile) into the binary formats.
#
#   make_office_documents.py FOLDER   writes FOLDER/links.doc, links.ppt, links.xls
import os
import shutil
import subprocess
import sys
import tempfile

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3"')


def link(href, text):
    return '<text:a xlink:type="simple" xlink:href="%s">%s</text:a>' % (href, text)


TEXT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document %s office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>
<text:p>First paragraph with %s in it.</text:p>
<text:p>Absolute: %s</text:p>
<text:p>Web: %s and %s</text:p>
<table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
<table:table-row><table:table-cell><text:p>%s</text:p></table:table-cell>
<table:table-cell><text:p>plain</text:p></table:table-cell></table:table-row></table:table>
<text:p>Last: %s</text:p>
</office:text></office:body></office:document>
""" % (NS, link("sub/page.html?x=1", "query"), link("file:///srv/site/abs.html", "abs"),
       link("http://example.com/a.html#top", "web"), link("../up/other.doc#bm", "up"),
       link("cell.html", "cell"), link("#inside", "bookmark"))


def frame(x, y, content, click=None):
    events = ""
    if click:
        events = ('<office:event-listeners><presentation:event-listener script:event-name="dom:click" '
                  'presentation:action="show" xlink:type="simple" xlink:href="%s" xlink:show="embed" '
                  'xlink:actuate="onRequest"/></office:event-listeners>' % click)
    return ('<draw:frame svg:x="%dcm" svg:y="%dcm" svg:width="10cm" svg:height="2cm"><draw:text-box>'
            '<text:p>%s</text:p></draw:text-box>%s</draw:frame>' % (x, y, content, events))


PRESENTATION = """<?xml version="1.0" encoding="UTF-8"?>
<office:document %s office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body>
<office:presentation>
<draw:page draw:name="One">%s%s</draw:page>
<draw:page draw:name="Two">%s%s</draw:page>
</office:presentation></office:body></office:document>
""" % (NS, frame(1, 1, "See " + link("sub/page.html", "page")),
       frame(1, 5, "Click me", "http://example.com/click.html"),
       frame(1, 1, link("http://example.com/two.html#part", "two")),
       frame(1, 5, "Relative click", "click/rel.html"))


def cell(content):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % content


SPREADSHEET = """<?xml version="1.0" encoding="UTF-8"?>
<office:document %s office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body>
<office:spreadsheet>
<table:table table:name="First"><table:table-row>%s%s</table:table-row><table:table-row>%s%s</table:table-row>
</table:table>
<table:table table:name="Second"><table:table-row>%s</table:table-row><table:table-row>%s</table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document>
""" % (NS, cell(link("sub/page.html?x=1", "query")), cell("plain"), cell("plain"),
       cell(link("http://example.com/x.html#frag", "web")), cell(link("other.xls#Sheet1.A1", "book")),
       cell(link("file:///srv/site/abs.xls", "abs")))


def main():
    out = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="corvell-fixture-")
    sources = []
    try:
        # The sources sit in the output folder: the converter makes their
        # relative links absolute and relative again against where it saves.
        sources = []
        for name, body in (("links.fodt", TEXT), ("links.fodp", PRESENTATION), ("links.fods", SPREADSHEET)):
            with open(os.path.join(out, name), "w", encoding="utf-8") as f:
                f.write(body)
            sources.append(os.path.join(out, name))
        profile = "file://" + os.path.join(work, "profile")
        for source, fmt in zip(sources, ("doc", "ppt", "xls")):
            subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--invisible",
                            "--norestore", "--convert-to", fmt, "--outdir", out, source],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return 0 if all(os.path.exists(os.path.join(out, "links." + f)) for f in ("doc", "ppt", "xls")) else 1
    finally:
        for source in sources:
            os.remove(source)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
