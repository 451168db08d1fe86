#!/usr/bin/python3
"""Finishes the browser edition in its build directory, once veltrano.js and .wasm exist:

    web/tools/package_page.py BUILD_DIR FILE...

- sw.js: the service worker from web/sw.js, to keep the FILEs (names in BUILD_DIR), each
  with its hash, which the worker checks, and its cache named by a hash of them all, so
  that each build's files replace the last build's; the build gives the FILEs, which
  are its inputs too, so that a change to any of them writes a new worker;
- veltrano.html: the whole game in one file (scripts inline, the wasm in base64, the
  favicon as a data URL), which plays when opened as a file.

Standard library only."""
import base64
import hashlib
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
if len(sys.argv) < 3 or "index.html" not in sys.argv[2:]:
    sys.exit("usage: package_page.py BUILD_DIR index.html FILE...")
BUILD = pathlib.Path(sys.argv[1])
CACHED = sys.argv[2:]


def replace_once(text, old, new):
    if text.count(old) != 1:
        sys.exit(f"package_page.py: index.html must hold {old!r} exactly once")
    return text.replace(old, new)


def write_if_changed(path, text):
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def integrity(data):
    return "sha256-" + base64.b64encode(hashlib.sha256(data).digest()).decode("ascii")


def service_worker():
    source = (ROOT / "web" / "sw.js").read_text(encoding="utf-8")
    digest = hashlib.sha256(source.encode())
    hashes = []
    for name in CACHED:
        data = (BUILD / name).read_bytes()
        digest.update(name.encode() + b"\0" + data)
        hashes.append(integrity(data))
    # "./", the page's start address, is index.html.
    start = hashes[CACHED.index("index.html")]
    files = ",\n  ".join(f"['{name}', '{hash}']" for name, hash in [("./", start)] + list(zip(CACHED, hashes)))
    text = source.replace("@VELTRANO_BUILD@", digest.hexdigest()[:16]).replace("@VELTRANO_FILES@", "\n  " + files + ",\n")
    write_if_changed(BUILD / "sw.js", text)


def script(text):
    # An inline script ends at the first "</script", wherever it stands.
    return "<script>" + text.replace("</script", "<\\/script") + "</script>"


def one_file():
    page = (BUILD / "index.html").read_text(encoding="utf-8")
    wasm = base64.b64encode((BUILD / "veltrano.wasm").read_bytes()).decode("ascii")
    icon = base64.b64encode((BUILD / "icons" / "veltrano-32.png").read_bytes()).decode("ascii")
    page = replace_once(page, '<link rel="icon" href="favicon.ico" sizes="16x16 32x32 48x48">\n',
                        f'<link rel="icon" href="data:image/png;base64,{icon}" sizes="32x32">\n')
    for line in ['<link rel="icon" href="icons/veltrano.svg" type="image/svg+xml">\n',
                 '<link rel="apple-touch-icon" href="icons/veltrano-192.png">\n',
                 '<link rel="manifest" href="manifest.webmanifest">\n']:
        page = replace_once(page, line, "")
    scripts = (script(f'window.veltranoWasm = "{wasm}";') + "\n" +
               script((BUILD / "veltrano.js").read_text(encoding="utf-8")) + "\n" +
               script((BUILD / "page.js").read_text(encoding="utf-8")))
    page = replace_once(page, '<script src="veltrano.js"></script>\n<script src="record.js"></script>\n<script src="page.js"></script>', scripts)
    write_if_changed(BUILD / "veltrano.html", page)


service_worker()
one_file()
