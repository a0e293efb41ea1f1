#!/usr/bin/env python3
"""Builds the licence notices of the third-party components at build time.

Reads the component list (JSON: id, name, usedFor, package, licence) and, for
each component, the Debian copyright file of its package. Writes into the
output folder licenses/<id>.txt (the copyright file as it is),
licenses/index.json (id, name, usedFor, licence, copyright, file) and
licenses.qrc, which puts both below ":/licenses/". A package whose copyright
file is missing keeps its entry; its text is then missing from the build.
"""
import json
import os
import sys


def fields(text):
    """The first stanza naming "Files: *" (or the header) of a machine-readable
    copyright file, as a dict of first lines."""
    stanzas, current = [], {}
    key = None
    for line in text.splitlines():
        if not line.strip():
            if current:
                stanzas.append(current)
            current, key = {}, None
            continue
        if line[0] in " \t" and key:
            current.setdefault(key + "+", []).append(line.strip())
            continue
        if ":" in line:
            key, _, value = line.partition(":")
            current[key.strip().lower()] = value.strip()
    if current:
        stanzas.append(current)
    for stanza in stanzas:
        if stanza.get("files", "").split()[:1] == ["*"]:
            return stanza
    return {}


def first_copyright(text, stanza):
    value = stanza.get("copyright", "")
    if not value and stanza.get("copyright+"):
        value = stanza["copyright+"][0]
    if value:
        return value if value.lower().startswith("copyright") else "Copyright " + value
    for line in text.splitlines():
        s = line.strip()
        if s.lower().startswith("copyright") and any(ch.isdigit() for ch in s):
            return s.rstrip(":")
    return ""


def main():
    components_path, out_dir = sys.argv[1], sys.argv[2]
    doc_root = sys.argv[3] if len(sys.argv) > 3 else "/usr/share/doc"
    with open(components_path, encoding="utf-8") as f:
        components = json.load(f)
    lic_dir = os.path.join(out_dir, "licenses")
    os.makedirs(lic_dir, exist_ok=True)
    index, files = [], ["licenses/index.json"]
    for c in components:
        path = os.path.join(doc_root, c["package"], "copyright")
        text = ""
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        stanza = fields(text)
        licence = stanza.get("license", "").strip() or c.get("licence", "")
        name = c["id"] + ".txt"
        if text:
            with open(os.path.join(lic_dir, name), "w", encoding="utf-8") as f:
                f.write(text)
            files.append("licenses/" + name)
        index.append({
            "id": c["id"],
            "name": c["name"],
            "usedFor": c["usedFor"],
            "licence": licence,
            "copyright": first_copyright(text, stanza),
            "file": name,
        })
    with open(os.path.join(lic_dir, "index.json"), "w", encoding="utf-8") as f:
        json.dump(index, f, indent=2, ensure_ascii=False)
        f.write("\n")
    with open(os.path.join(out_dir, "licenses.qrc"), "w", encoding="utf-8") as f:
        f.write("<RCC>\n  <qresource prefix=\"/\">\n")
        for name in files:
            f.write("    <file>%s</file>\n" % name)
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
