#!/usr/bin/env python3
"""Lists what the interface declares but the program never reaches:
signals of ui/ classes that are emitted but connected nowhere outside tests,
and host calls (virtual functions of *Host classes with a do-nothing default)
that the main window never overrides or overrides with an empty body.

usage: unreached.py [SOURCE_DIR] [--known FILE]
Each finding is one line "signal Class::name" or "host Class::name"; lines
listed in the known file (first word pair, then a reason) are left out.
Exit status 1 when an unlisted finding remains."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith('--') else
                       os.path.join(os.path.dirname(__file__), '..'))
known_file = None
if '--known' in sys.argv:
    known_file = sys.argv[sys.argv.index('--known') + 1]

PROGRAM = ['platform', 'model', 'interchange', 'engine', 'mvp', 'hosts', 'plugins', 'services', 'app', 'ui',
           'tools', 'extensions', 'devtools']


def sources(folders):
    for folder in folders:
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for f in files:
                if f.endswith(('.h', '.cpp')):
                    yield os.path.join(dirpath, f)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


texts = {p: strip_comments(read(p)) for p in sources(PROGRAM)}
everything = '\n'.join(texts.values())

class_re = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{')


def class_bodies(text):
    """(name, body) of each class defined in the text, nested braces matched."""
    for m in class_re.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {'{': 1, '}': -1}.get(text[i], 0)
            i += 1
        yield m.group(1), text[m.end():i - 1]


findings = []

# One pass over the program for the names it emits, connects and overrides.
emitted = set(re.findall(r'\bemit\s+(?:\w+\s*(?:->|\.)\s*)*(\w+)\s*\(', everything))
connected = set(re.findall(r'&(\w+::\w+)\b', everything))
connected |= {'*::' + n for n in re.findall(r'SIGNAL\s*\(\s*(\w+)\s*\(', everything)}
override_re = re.compile(r'\b(\w+)\s*\([^;{()]*(?:\([^()]*\)[^;{()]*)*\)\s*(?:const\s*)?override\s*(\{\s*\})?')
overridden = {}  # name -> [empty body?] over the program outside the host's own header
for path, text in texts.items():
    for m in override_re.finditer(text):
        overridden.setdefault(m.group(1), []).append((path, bool(m.group(2))))

# Names declared by the classes that derive from each base: a declaration with the
# host call's name counts as its window side even without the override keyword.
derived_names = {}
base_re = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:([^{;]*)\{')
for text in texts.values():
    for m in base_re.finditer(text):
        bases = re.findall(r'\b(\w+)\b', m.group(2))
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {'{': 1, '}': -1}.get(text[i], 0)
            i += 1
        names = set(re.findall(r'\b(\w+)\s*\(', text[m.end():i - 1]))
        for base in bases:
            derived_names.setdefault(base, set()).update(names)

for path, text in texts.items():
    if not path.startswith(os.path.join(root, 'ui') + os.sep) or not path.endswith('.h'):
        continue
    for cls, body in class_bodies(text):
        # Signals: declared under "signals:", emitted somewhere, connected nowhere in the program.
        for block in re.finditer(r'\bsignals\s*:(.*?)(?=\b(?:public|private|protected)\b\s*(?:slots\s*)?:|$)', body, re.S):
            for sig in re.finditer(r'\bvoid\s+(\w+)\s*\(', block.group(1)):
                name = sig.group(1)
                if name in emitted and f'{cls}::{name}' not in connected and f'*::{name}' not in connected:
                    findings.append(f'signal {cls}::{name}')
        # Host calls: virtuals with an inline do-nothing body in a *Host class, never overridden
        # with a body elsewhere.
        if not cls.endswith('Host'):
            continue
        for v in re.finditer(r'\bvirtual\s+[^;{()]*?\b(\w+)\s*\([^;{]*?\)\s*(?:const\s*)?\{\s*(?:return\s+[^;]*;)?\s*\}',
                             body):
            name = v.group(1)
            sides = [empty for p, empty in overridden.get(name, []) if p != path]
            if not sides and name in derived_names.get(cls, set()):
                continue
            if not sides:
                findings.append(f'host {cls}::{name}')
            elif all(sides):
                findings.append(f'host {cls}::{name} (empty where it is overridden)')

known = {}
if known_file and os.path.exists(known_file):
    for line in open(known_file, encoding='utf-8'):
        line = line.strip()
        if line and not line.startswith('#'):
            parts = line.split(None, 2)
            if len(parts) >= 2:
                known[' '.join(parts[:2])] = parts[2] if len(parts) > 2 else ''

left = [f for f in sorted(set(findings)) if ' '.join(f.split()[:2]) not in known]
for f in left:
    print(f)
print(f'{len(left)} unreached, {len(set(findings)) - len(left)} known')
sys.exit(1 if left else 0)
