#!/usr/bin/env python3
"""Counts the writes to process-wide variables made outside their module.

Every variable declared `extern` in a header of src/ belongs to the module
(the .cpp file) that defines it.  A write is an assignment, a compound
assignment, an increment or a decrement of the variable or of one of its
elements; writes through a pointer the variable holds (p->x = ...) are the
pointee's, not the variable's, and are not counted.  A function that
declares a local or a parameter of the same name is skipped for that name.

Usage: tools/foreignwrites.py [SRC [TESTS]]
SRC defaults to src/ of this tree.  Prints each variable written from
outside with its writers, then the counts: all variables, those written
from outside, and how many of those are settings that only the
configuration reader (run/resident) writes.  With TESTS (a folder of test
sources, such as tests/) it counts the writes those files make instead.
"""
import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))
src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'src')
src = os.path.normpath(src)
tests = os.path.normpath(sys.argv[2]) if len(sys.argv) > 2 else None


def strip(text):
    """The text without comments, strings and character literals; the lines
    stay where they were."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def files(ext, top=None):
    for root, _, names in os.walk(top or src):
        for f in sorted(names):
            if f.endswith(ext):
                yield os.path.join(root, f)


def module(path):
    rel = os.path.relpath(path, src)
    return os.path.splitext(rel)[0]


# The variables: name -> header module.
declared = {}
for h in files('.h'):
    text = strip(open(h, encoding='utf-8', errors='replace').read())
    for m in re.finditer(r'^extern\s+(?!"C")([^;(]*);', text, re.M):
        decl = re.sub(r'\[[^\]]*\]', '', m.group(1))
        decl = re.sub(r'<[^>]*>', '', decl)
        words = decl.split(',')
        first = re.findall(r'[A-Za-z_]\w*', words[0])
        names = [first[-1]] if first else []
        for w in words[1:]:
            ids = re.findall(r'[A-Za-z_]\w*', w)
            if ids:
                names.append(ids[-1])
        for name in names:
            declared[name] = module(h)

sources = {module(f): strip(open(f, encoding='utf-8', errors='replace').read())
           for f in files('.cpp')}
headers = {module(f): strip(open(f, encoding='utf-8', errors='replace').read())
           for f in files('.h')}

# The owner: the module that defines the variable at its top level.
owner = {}
for name, hmod in declared.items():
    definition = re.compile(r'^(?!extern)(?![ \t]).*?\b' + re.escape(name) +
                            r'\b\s*(\[[^\]]*\]\s*)*(=[^=]|;|,|\{)', re.M)
    found = [mod for mod, text in sources.items()
             if any('(' not in line.split(name)[0] for line in
                    (m.group(0) for m in definition.finditer(text)))]
    owner[name] = hmod if hmod in found or not found else found[0]


def bodies(text):
    """The top-level braces of a file, each with the text before it back to
    the previous one (a function's signature and its body)."""
    depth, start, last = 0, 0, 0
    for i, c in enumerate(text):
        if c == '{':
            if depth == 0:
                start = last
            depth += 1
        elif c == '}' and depth > 0:
            depth -= 1
            if depth == 0:
                yield start, text[start:i + 1]
                last = i + 1


ASSIGN = r'(\[[^\]\n]*\]\s*)*(=(?!=)|\+=|-=|\*=|/=|%=|\|=|&=|\^=|<<=|>>=|\+\+|--)'
# A declaration of a local or a parameter: a type word (or a template),
# stars or ampersands, the name, then what may follow a declarator.
NOTTYPE = r'(?!(?:return|else|case|goto|delete|throw|sizeof|new)\b)'
TYPES = r'(?:\b' + NOTTYPE + r'[A-Za-z_][\w:]*(?:<[^;{}()]*>)?[\s*&]+(?:const\s*)?)'

writers = list(sources.items()) + list(headers.items())
if tests:
    writers = [('tests/' + os.path.relpath(f, tests),
                strip(open(f, encoding='utf-8', errors='replace').read()))
               for ext in ('.cpp', '.h') for f in files(ext, tests)]

writes = {}       # name -> {module: count}
for mod, text in writers:
    for name in declared:
        if owner[name] == mod or name not in text:
            continue
        write = re.compile(r'(?<![\w.>])' + re.escape(name) + r'\s*' + ASSIGN +
                           r'|(\+\+|--)\s*' + re.escape(name) + r'\b')
        local = re.compile(TYPES + r'\s*' + re.escape(name) + r'\b\s*(\[|=|;|,|\)|\{|\()'
                           r'|' + TYPES + r'\s*\w+[^;{}()]*,\s*\*?' + re.escape(name) +
                           r'\b\s*(=(?!=)|;|,|\[)')
        for _, body in bodies(text):
            if name not in body or local.search(body):
                continue
            count = len(write.findall(body))
            if count:
                writes.setdefault(name, {}).setdefault(mod, 0)
                writes[name][mod] += count

settings = [n for n, w in writes.items() if not tests and set(w) <= {'run/resident'}]
for name in sorted(writes, key=lambda n: (-len(writes[n]), n)):
    mark = '  (setting)' if name in settings else ''
    who = ', '.join('%s %d' % (m, c) for m, c in sorted(writes[name].items()))
    print('%-16s owner %-18s written by %s%s' % (name, owner[name], who, mark))
print()
print('variables: %d' % len(declared))
print('written outside their module%s: %d' % (' by the tests' if tests else '', len(writes)))
if tests:
    print('  writes: %d' % sum(sum(w.values()) for w in writes.values()))
print('  settings written only by the configuration reader: %d' % len(settings))
print('  others: %d' % (len(writes) - len(settings)))
