#!/usr/bin/python3
# Reads and changes the hyperlinks of .doc, .ppt and .xls documents through
# LibreOffice. Started by the program (LibreOfficeBackend) with Debian's
# python3 and the uno module; it starts one LibreOffice with a private
# profile, then answers requests on stdin, one JSON object per line, with one
# JSON object per line on stdout:
#
#   {"op":"read","path":P}                        -> {"ok":true,"links":[{"address":A,"sub":S},...]}
#   {"op":"write","path":P,"addresses":[null|A,...]} -> {"ok":true}
#   {"op":"add","path":P,"text":T,"address":A,"sub":S} -> {"ok":true}
#   {"op":"quit"}
#
# Failures answer {"ok":false,"error":"..."}, with "ended":true when
# LibreOffice died and the helper ends too. The first line out is
# {"ready":true,"office_pid":N,"profile":DIR} once LibreOffice answers (or
# {"ready":false,"error":...}); LibreOffice runs in process group N.
# LibreOffice is ended and the profile removed when stdin closes or on quit.
#
# LibreOffice 7.4 changes links on a plain load and save; the fix-ups here:
# - Word: relative links are read against a web base that no real link uses,
#   so they can be given back as written (a file base turns "?" into "%3F"),
#   and every link's address is set again before saving.
# - PowerPoint: relative targets come back as "file:///rel" and are mapped
#   back to the text the file holds; click links come back as "run program"
#   and are made hyperlink clicks again before saving (they are dropped
#   otherwise); the preview picture is not written (it made files 30 times
#   larger).
# - Excel: links are given to the saver as absolute URLs (relative ones
#   against the document's folder) with relative saving off, and every link
#   is set again from what was read before saving.
# The profile turns relative saving off, so that no link is re-based on save.
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import uuid

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.io import XOutputStream

# Deep enough for any "../" a document's link holds.
WEB_BASE = "http://corvell-base.invalid/" + "d/" * 40

PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Save/URL"><prop oor:name="FileSystem" oor:op="fuse">\
<value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Save/URL"><prop oor:name="Internet" oor:op="fuse">\
<value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Filter/Microsoft/Export"><prop oor:name="EnablePowerPointPreview" \
oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Filter/Microsoft/Export"><prop oor:name="EnableExcelPreview" \
oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Filter/Microsoft/Export"><prop oor:name="EnableWordPreview" \
oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse">\
<value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse">\
<value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/RecoveryInfo"><prop oor:name="Enabled" oor:op="fuse">\
<value>false</value></prop></item>
</oor:items>
"""

FILTERS = {".doc": "MS Word 97", ".ppt": "MS PowerPoint 97", ".xls": "MS Excel 97"}
FORMAT_NAMES = {".doc": "a Word 97-2003 document", ".ppt": "a PowerPoint 97-2003 presentation",
                ".xls": "an Excel 97-2003 workbook"}


class HelperError(Exception):
    pass


class FileStream(unohelper.Base, XOutputStream):
    def __init__(self, out):
        self.out = out

    def writeBytes(self, data):
        self.out.write(data.value)

    def flush(self):
        self.out.flush()

    def closeOutput(self):
        self.out.flush()


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def soffice_path():
    found = shutil.which("soffice")
    if found:
        return found
    return "/usr/lib/libreoffice/program/soffice"


class Office:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="corvell-office-")
        user = os.path.join(self.profile, "user")
        os.makedirs(user)
        with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as f:
            f.write(PROFILE_SETTINGS)
        self.pipe = "corvell-" + uuid.uuid4().hex
        self.process = subprocess.Popen(
            [soffice_path(), "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
             "--nolockcheck", "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.desktop = None

    def connect(self, timeout):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise HelperError("LibreOffice ended while starting (status %d)" % self.process.returncode)
            try:
                context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                                                 context)
                self.context = context
                self.relative = False
                return
            except NoConnectException:
                if time.monotonic() > deadline:
                    raise HelperError("LibreOffice did not answer")
                time.sleep(0.1)

    def close(self):
        try:
            if self.desktop is not None:
                self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except OSError:
                pass
            self.process.wait()
        # soffice.bin may outlive the launcher script for a moment.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def alive(self):
        try:
            self.desktop.getCurrentComponent()
            return True
        except Exception:
            return False

    def relative_saving(self, on):
        """Whether the savers make file links relative to the document."""
        if self.relative == on:
            return
        provider = self.context.ServiceManager.createInstanceWithContext(
            "com.sun.star.configuration.ConfigurationProvider", self.context)
        node = provider.createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess",
                                                    (prop("nodepath", "/org.openoffice.Office.Common/Save/URL"),))
        node.FileSystem = on
        node.commitChanges()
        self.relative = on

    def load(self, path, extra=()):
        if not os.path.isfile(path):
            raise HelperError("no such file: %s" % path)
        url = uno.systemPathToFileUrl(os.path.abspath(path))
        # Read-only: no lock file beside the document (saving goes through
        # storeToURL, which a read-only document allows).
        args = (prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0),
                prop("UpdateDocMode", 0), prop("Silent", True)) + tuple(extra)
        doc = self.desktop.loadComponentFromURL(url, "_blank", 0, args)
        if doc is None:
            raise HelperError("LibreOffice could not open %s" % path)
        # A file that is something else under its name (a text, an RTF, a
        # newer format) would be converted by saving: it is refused.
        ext = kind(path)
        filter_name = ""
        for arg in doc.getArgs():
            if arg.Name == "FilterName":
                filter_name = arg.Value
        if filter_name != FILTERS[ext]:
            doc.close(True)
            raise HelperError("%s is not %s (LibreOffice reads it as \"%s\")"
                              % (os.path.basename(path), FORMAT_NAMES[ext], filter_name or "unknown"))
        return doc

    def save(self, doc, path, expected):
        """Saves doc over path in its own format once a copy saved beside it
        reads back with the links expected (a list of (address, sub))."""
        ext = kind(path)
        # Excel saves with relative saving against the document's folder
        # (without it the saver mangles file links). Word and PowerPoint
        # write links as they are set when relative saving is off; Word
        # re-bases absolute file links against the place it saves to even
        # then, so it saves to a stream, which has no place.
        self.relative_saving(ext == ".xls")
        args = [prop("FilterName", FILTERS[ext]), prop("Overwrite", True)]
        # Excel's copy is saved beside the document (its links are made
        # relative to the folder it is saved in); the others in the
        # profile. A copy that reads back right is renamed over the document,
        # so a failed or interrupted save leaves the document as it was.
        folder = os.path.dirname(os.path.abspath(path))
        fd, temp = tempfile.mkstemp(prefix=".corvell-", suffix=ext, dir=folder)
        os.close(fd)
        saved = temp if ext == ".xls" else os.path.join(self.profile, "saved" + ext)
        try:
            if ext == ".doc":
                with open(saved, "wb") as out:
                    doc.storeToURL("private:stream", tuple(args) + (prop("OutputStream", FileStream(out)),))
            else:
                doc.storeToURL(uno.systemPathToFileUrl(saved), tuple(args))
            if os.path.getsize(saved) == 0:
                raise HelperError("LibreOffice wrote an empty file")
            got = READ[ext](self, saved)
            if len(got) != len(expected):
                raise HelperError("the saved document would hold %d hyperlinks instead of %d"
                                  % (len(got), len(expected)))
            for i, (want, have) in enumerate(zip(expected, got)):
                if tuple(want) != tuple(have):
                    raise HelperError("LibreOffice would save hyperlink %d as %r#%r instead of %r#%r"
                                      % (i + 1, have[0], have[1], want[0], want[1]))
            if saved != temp:
                shutil.copyfile(saved, temp)
            shutil.copymode(path, temp)
            os.replace(temp, path)
        finally:
            for name in {temp, saved}:
                if os.path.exists(name):
                    os.remove(name)


def split_target(url):
    address, sep, sub = url.partition("#")
    return address, sub


def join_target(address, sub):
    return address + "#" + sub if sub else address


def kind(path):
    name = os.path.basename(path)
    for ext in FILTERS:
        if name.endswith(ext) and len(name) > len(ext):
            return ext
    raise HelperError("not a .doc, .ppt or .xls document: %s" % path)


# ---------------------------------------------------------------- Word

def relative_to_base(url, base):
    """The text a link had before it was made absolute against base."""
    if url.startswith(base):
        return url[len(base):]
    parsed = urllib.parse.urlsplit(url)
    parsed_base = urllib.parse.urlsplit(base)
    if parsed.scheme != parsed_base.scheme or parsed.netloc != parsed_base.netloc:
        return url
    if not parsed.path and not parsed.query and parsed.fragment:
        return url
    base_parts = parsed_base.path.split("/")[:-1]
    parts = parsed.path.split("/")
    common = 0
    while common < len(base_parts) and common < len(parts) - 1 and base_parts[common] == parts[common]:
        common += 1
    rel = "../" * (len(base_parts) - common) + "/".join(parts[common:])
    if parsed.query:
        rel += "?" + parsed.query
    return rel


def word_ranges(doc):
    """Lists of text portions, one list per hyperlink, in text order."""
    groups = []

    def walk(text):
        enum = text.createEnumeration()
        while enum.hasMoreElements():
            para = enum.nextElement()
            if para.supportsService("com.sun.star.text.TextTable"):
                for name in table_cells(para):
                    walk(para.getCellByName(name))
                continue
            if not para.supportsService("com.sun.star.text.Paragraph"):
                continue
            current = None
            portions = para.createEnumeration()
            while portions.hasMoreElements():
                portion = portions.nextElement()
                url = portion.HyperLinkURL if portion.getPropertySetInfo().hasPropertyByName(
                    "HyperLinkURL") else ""
                if url:
                    if current is not None and current[0] == url:
                        current[1].append(portion)
                    else:
                        current = (url, [portion])
                        groups.append(current)
                else:
                    current = None

    walk(doc.Text)
    return groups


def table_cells(table):
    rows = table.getRows().getCount()
    names = list(table.getCellNames())

    def order(name):
        m = re.match(r"([A-Za-z]+)(\d+)(.*)", name)
        if not m:
            return (0, 0, name)
        col = 0
        for ch in m.group(1):
            col = col * 52 + (ord(ch) - (ord("A") if ch.isupper() else ord("a") - 26)) + 1
        return (int(m.group(2)), col, m.group(3))

    del rows
    return sorted(names, key=order)


def word_link(url):
    address, sub = split_target(url)
    return relative_to_base(address, WEB_BASE) if address else "", sub


def word_load(office, path):
    return office.load(path, (prop("DocumentBaseURL", WEB_BASE),))


def word_read(office, path):
    doc = word_load(office, path)
    try:
        return [word_link(url) for url, _ in word_ranges(doc)]
    finally:
        doc.close(True)


def word_write(office, path, addresses):
    doc = word_load(office, path)
    try:
        groups = word_ranges(doc)
        check_count(addresses, len(groups))
        expected = []
        for (url, portions), new in zip(groups, addresses):
            address, sub = word_link(url)
            expected.append((new if new is not None else address, sub))
            target = join_target(*expected[-1])
            for portion in portions:
                portion.HyperLinkURL = target
        office.save(doc, path, expected)
    finally:
        doc.close(True)


def word_add(office, path, text, address, sub):
    doc = word_load(office, path)
    try:
        body = doc.Text
        start = body.getStart()
        cursor = body.createTextCursorByRange(start)
        body.insertControlCharacter(cursor, 0, False)  # PARAGRAPH_BREAK
        cursor = body.createTextCursorByRange(body.getStart())
        body.insertString(cursor, text, False)
        cursor = body.createTextCursorByRange(body.getStart())
        cursor.goRight(len(text), True)
        cursor.HyperLinkURL = join_target(address, sub)
        # Every link is set again so that none is re-based.
        expected = []
        for url, portions in word_ranges(doc):
            expected.append((address, sub) if not expected else word_link(url))
            target = join_target(*expected[-1])
            for portion in portions:
                portion.HyperLinkURL = target
        office.save(doc, path, expected)
    finally:
        doc.close(True)


# ---------------------------------------------------------------- PowerPoint

CLICK_DOCUMENT = "DOCUMENT"
CLICK_PROGRAM = "PROGRAM"


def ppt_strings(path):
    """Every CString record of the file, as text: the targets a presentation
    holds, before LibreOffice turns relative ones into file URLs."""
    with open(path, "rb") as f:
        data = f.read()
    found = set()
    for m in re.finditer(rb"\xba\x0f", data):
        at = m.start()
        if at < 2 or at + 6 > len(data):
            continue
        (length,) = struct.unpack_from("<I", data, at + 2)
        if length == 0 or length % 2 or length > 8192 or at + 6 + length > len(data):
            continue
        try:
            found.add(data[at + 6:at + 6 + length].decode("utf-16-le").partition("#")[0])
        except UnicodeDecodeError:
            pass
    return found


def ppt_address(url, held):
    """The address as the file holds it."""
    if url.startswith("file:///"):
        path = uno.fileUrlToSystemPath(url)
        if url not in held and path not in held:
            for rel in (url[len("file:///"):], path[1:]):
                if rel in held:
                    return rel
        # Percent-encoded forms read back as file URLs too.
        for text in held:
            if text and not text.startswith(("/", "file:")) and uno.systemPathToFileUrl("/" + text) == url:
                return text
    return url


def ppt_link(url, held):
    address, sub = split_target(url)
    return (ppt_address(address, held) if address else ""), sub


def text_url_fields(text):
    """(text, portion, field) for each URL field of a shape's text."""
    fields = []
    try:
        paras = text.createEnumeration()
    except Exception:
        return fields
    while paras.hasMoreElements():
        para = paras.nextElement()
        portions = para.createEnumeration()
        while portions.hasMoreElements():
            portion = portions.nextElement()
            if portion.TextPortionType != "TextField":
                continue
            field = portion.TextField
            if field is not None and field.supportsService("com.sun.star.text.TextField.URL"):
                fields.append((text, portion, field))
    return fields


def shape_links(shape, out):
    """(kind, object) for each hyperlink of a shape: its text's URL fields,
    then its click."""
    if shape.supportsService("com.sun.star.drawing.GroupShape"):
        for i in range(shape.getCount()):
            shape_links(shape.getByIndex(i), out)
        return
    if shape.supportsService("com.sun.star.drawing.Text") or hasattr(shape, "Text"):
        try:
            for found in text_url_fields(shape.getText()):
                out.append(("field", found))
        except Exception:
            pass
    info = shape.getPropertySetInfo()
    if info.hasPropertyByName("OnClick") and info.hasPropertyByName("Bookmark"):
        click = shape.OnClick.value
        if click in (CLICK_DOCUMENT, CLICK_PROGRAM) and shape.Bookmark:
            out.append(("click", shape))


def ppt_targets(doc):
    out = []
    pages = doc.getDrawPages()
    for p in range(pages.getCount()):
        page = pages.getByIndex(p)
        for i in range(page.getCount()):
            shape_links(page.getByIndex(i), out)
    return out


def ppt_url(item):
    kind_, obj = item
    return obj[2].URL if kind_ == "field" else obj.Bookmark


def ppt_set(doc, item, url):
    kind_, obj = item
    if kind_ == "field":
        # A field's URL set in place is not saved: the field is replaced.
        text, portion, field = obj
        if field.URL == url:
            return
        new = doc.createInstance("com.sun.star.text.TextField.URL")
        new.URL = url
        new.Representation = field.Representation
        new.TargetFrame = field.TargetFrame
        text.insertTextContent(portion, new, True)
    else:
        obj.OnClick = uno.Enum("com.sun.star.presentation.ClickAction", CLICK_DOCUMENT)
        obj.Bookmark = url


def ppt_read(office, path):
    held = ppt_strings(path)
    doc = office.load(path)
    try:
        return [ppt_link(ppt_url(item), held) for item in ppt_targets(doc)]
    finally:
        doc.close(True)


def ppt_restore(doc, items, held, addresses):
    expected = []
    for item, new in zip(items, addresses):
        address, sub = ppt_link(ppt_url(item), held)
        expected.append((new if new is not None else address, sub))
        ppt_set(doc, item, join_target(*expected[-1]))
    return expected


def ppt_write(office, path, addresses):
    held = ppt_strings(path)
    doc = office.load(path)
    try:
        items = ppt_targets(doc)
        check_count(addresses, len(items))
        office.save(doc, path, ppt_restore(doc, items, held, addresses))
    finally:
        doc.close(True)


def ppt_add(office, path, text, address, sub):
    held = ppt_strings(path)
    doc = office.load(path)
    try:
        items = ppt_targets(doc)
        expected = ppt_restore(doc, items, held, [None] * len(items))
        pages = doc.getDrawPages()
        if pages.getCount() == 0:
            pages.insertNewByIndex(0)
        page = pages.getByIndex(0)
        box = doc.createInstance("com.sun.star.drawing.TextShape")
        # 1/100 mm: one point is 2540/72.
        pt = 2540.0 / 72.0
        page.add(box)
        box.setPosition(uno.createUnoStruct("com.sun.star.awt.Point", round(pt), round(pt)))
        box.setSize(uno.createUnoStruct("com.sun.star.awt.Size", round(480 * pt), round(50 * pt)))
        box.setString(text)
        ppt_set(doc, ("click", box), join_target(address, sub))
        # The box is the first shape of slide 1 in visiting order only when
        # it is the slide's first shape; its place is found by reading.
        order = [item for item in ppt_targets(doc)]
        at = [i for i, item in enumerate(order) if item[0] == "click" and item[1] == box]
        expected.insert(at[0] if at else len(expected), (address, sub))
        office.save(doc, path, expected)
    finally:
        doc.close(True)


# ---------------------------------------------------------------- Excel

ADDED_SHEET = "Added Hyperlinks"


def xls_cells(doc):
    """(cell, field) for each hyperlink, sheet by sheet, row by row."""
    out = []
    sheets = doc.getSheets()
    for s in range(sheets.getCount()):
        sheet = sheets.getByIndex(s)
        found = []
        try:
            ranges = sheet.queryContentCells(4)  # STRING
            cells = ranges.getCells().createEnumeration()
            while cells.hasMoreElements():
                cell = cells.nextElement()
                address = cell.getCellAddress()
                fields = cell.getTextFields().createEnumeration()
                i = 0
                while fields.hasMoreElements():
                    field = fields.nextElement()
                    if field.getPropertySetInfo().hasPropertyByName("URL"):
                        found.append(((address.Row, address.Column, i), cell, field))
                        i += 1
        except Exception as e:
            raise HelperError("sheet %d could not be read: %s" % (s + 1, e))
        found.sort(key=lambda x: x[0])
        out.extend((cell, field) for _, cell, field in found)
    return out


FILE_MONIKER = bytes.fromhex("0303000000000000c000000000000046")


class XlsFolder:
    """The document's folder, and how many folders up each file link of the
    file goes: LibreOffice reads "../x.html" back as an absolute file URL."""

    def __init__(self, path):
        self.dir = os.path.dirname(os.path.abspath(path))
        self.url = uno.systemPathToFileUrl(self.dir).rstrip("/") + "/"
        self.depth = len([part for part in self.dir.split("/") if part])
        self.ups = {}
        with open(path, "rb") as f:
            data = f.read()
        # File monikers: up-level count, then the path below that folder.
        at = data.find(FILE_MONIKER)
        while at >= 0:
            head = at + len(FILE_MONIKER)
            if head + 6 <= len(data):
                ups, length = struct.unpack_from("<HI", data, head)
                raw = data[head + 6:head + 6 + length].split(b"\0")[0]
                if 0 < ups < self.depth and 0 < length < 4096:
                    # The saver writes the sub-address into the path too.
                    rel = raw.decode("cp1252", "replace").replace("\\", "/").split("#")[0]
                    target = os.path.normpath(os.path.join(self.dir, *([".."] * ups), rel))
                    self.ups[target] = ups
            at = data.find(FILE_MONIKER, at + 1)

    def relative(self, address):
        """The address as the document holds it."""
        if address.startswith(self.url):
            return address[len(self.url):]
        if not address.startswith("file:///"):
            return address
        ups = self.ups.get(os.path.normpath(uno.fileUrlToSystemPath(address)))
        if ups is None:
            return address
        ancestor = self.url.rstrip("/").rsplit("/", ups)[0] + "/"
        return "../" * ups + address[len(ancestor):] if address.startswith(ancestor) else address


def xls_link(url, folder):
    address, sub = split_target(url)
    # The file holds a path: a "?" in it comes back encoded.
    relative = folder.relative(address)
    if relative != address:
        address = re.sub("%3[Ff]", "?", relative)
    # A sub-address is read twice over ("book.xls#A1#A1") from the files
    # LibreOffice writes.
    half, sep, rest = sub.partition("#")
    while sep and rest.replace("%23", "#") == half + ("#" + half) * rest.count("#"):
        sub = half
        half, sep, rest = sub.partition("#")
    return address, sub


def xls_absolute(address, folder):
    """What the saver is given: relative addresses against the document's
    folder, so that none is dropped."""
    if not address or re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", address) or address.startswith("/"):
        return address
    return folder.url + address


def xls_restore(items, folder, addresses):
    expected = []
    for (_, field), new in zip(items, addresses):
        address, sub = xls_link(field.URL, folder)
        if new is not None:
            address = new
        expected.append((address, sub))
        field.URL = join_target(xls_absolute(address, folder), sub)
    return expected


def xls_read(office, path):
    folder = XlsFolder(path)
    doc = office.load(path)
    try:
        return [xls_link(field.URL, folder) for _, field in xls_cells(doc)]
    finally:
        doc.close(True)


def xls_write(office, path, addresses):
    folder = XlsFolder(path)
    doc = office.load(path)
    try:
        items = xls_cells(doc)
        check_count(addresses, len(items))
        office.save(doc, path, xls_restore(items, folder, addresses))
    finally:
        doc.close(True)


def xls_add(office, path, text, address, sub):
    folder = XlsFolder(path)
    doc = office.load(path)
    try:
        items = xls_cells(doc)
        expected = xls_restore(items, folder, [None] * len(items))
        sheets = doc.getSheets()
        if not sheets.hasByName(ADDED_SHEET):
            sheets.insertNewByName(ADDED_SHEET, 0)
        sheet = sheets.getByName(ADDED_SHEET)
        for row in range(999):
            cell = sheet.getCellByPosition(0, row)
            if cell.getType().value == "EMPTY":
                break
        else:
            raise HelperError("A1 to A999 of \"%s\" are all used" % ADDED_SHEET)
        field = doc.createInstance("com.sun.star.text.TextField.URL")
        field.Representation = text
        field.URL = join_target(xls_absolute(address, folder), sub)
        cell.insertTextContent(cell.getText().createTextCursor(), field, False)
        place = (sheet.getRangeAddress().Sheet, 0, row)
        order = [c.getCellAddress() for c, _ in xls_cells(doc)]
        at = [i for i, a in enumerate(order) if (a.Sheet, a.Column, a.Row) == place]
        expected.insert(at[0] if at else 0, (address, sub))
        office.save(doc, path, expected)
    finally:
        doc.close(True)


# ---------------------------------------------------------------- requests

def check_count(addresses, count):
    if len(addresses) != count:
        raise HelperError("the document has %d hyperlinks, %d addresses were given" % (count, len(addresses)))


READ = {".doc": word_read, ".ppt": ppt_read, ".xls": xls_read}
WRITE = {".doc": word_write, ".ppt": ppt_write, ".xls": xls_write}
ADD = {".doc": word_add, ".ppt": ppt_add, ".xls": xls_add}


def answer(office, request):
    op = request.get("op")
    path = request.get("path")
    if not isinstance(path, str) or not path:
        raise HelperError("no path")
    ext = kind(path)
    if op == "read":
        links = READ[ext](office, path)
        return {"ok": True, "links": [{"address": a, "sub": s} for a, s in links]}
    if op == "write":
        addresses = request.get("addresses")
        if not isinstance(addresses, list) or not all(a is None or isinstance(a, str) for a in addresses):
            raise HelperError("addresses must be a list of strings and nulls")
        WRITE[ext](office, path, addresses)
        return {"ok": True}
    if op == "add":
        text, address, sub = request.get("text"), request.get("address"), request.get("sub", "")
        if not all(isinstance(x, str) for x in (text, address, sub)) or not text:
            raise HelperError("add needs a text, an address and a sub-address")
        ADD[ext](office, path, text, address, sub)
        return {"ok": True}
    raise HelperError("unknown op: %r" % (op,))


def reply(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def main():
    # The stream is read as bytes: paths may hold any bytes, which JSON
    # carries as surrogate escapes.
    office = Office()
    try:
        try:
            office.connect(120)
        except Exception as e:
            reply({"ready": False, "error": str(e)})
            return 1
        # The caller ends these itself when it has to kill the helper.
        reply({"ready": True, "office_pid": office.process.pid, "profile": office.profile})
        for line in sys.stdin.buffer:
            line = line.strip()
            if not line:
                continue
            try:
                request = json.loads(line.decode("utf-8", "surrogateescape"))
                if not isinstance(request, dict):
                    raise HelperError("a request is a JSON object")
            except (ValueError, HelperError) as e:
                reply({"ok": False, "error": "bad request: %s" % e})
                continue
            if request.get("op") == "quit":
                reply({"ok": True})
                break
            try:
                reply(answer(office, request))
            except HelperError as e:
                reply({"ok": False, "error": str(e)})
            except Exception as e:  # UNO errors carry their own message
                # When LibreOffice has ended, so does the helper: the caller
                # starts a fresh one.
                ended = not office.alive()
                reply({"ok": False, "error": "LibreOffice: %s" % (getattr(e, "Message", "") or e), "ended": ended})
                if ended:
                    return 1
    finally:
        office.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
