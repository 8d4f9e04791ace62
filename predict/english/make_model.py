#!/usr/bin/env python3
"""Makes the English words model, english.words, from running English text of three kinds, each
from a Debian package and each free to ship under GPL-3.0-or-later:

- the definitions, usage notes and quotations of GCIDE, the GNU version of the Collaborative
  International Dictionary of English (dict-gcide 0.48.5+nmu2, GPL-2.0-or-later), without
  headwords, pronunciations, etymologies, source marks and lists of synonyms;
- Herman Melville's Moby-Dick (1851, public domain), as r-cran-tokenizers 0.3.0 (MIT) ships it
  for R, read with Rscript;
- the prose of the Python 3.11 documentation (python3.11-doc 3.11.2-6+deb12u9, PSF License
  Version 2, which is compatible with the GPL): its tutorial, how-tos, FAQ, what's new, library and
  language reference, without code, headings and markup.

The same input gives the same file, byte for byte.

    apt-get install dict-gcide r-cran-tokenizers r-base-core python3.11-doc
    predict/english/make_model.py [OUTPUT]

Words are the keyboard's: runs of ASCII letters, apostrophes and hyphens, without the
apostrophes and hyphens at their edges; they are counted in lower case and written as they are
most often written inside a sentence. What ends a sentence (and so the words before it as
context) is what the keyboard takes for it, and so is anything but a space or a comma between two
words.
"""

import collections
import glob
import gzip
import itertools
import os
import re
import subprocess
import sys

GCIDE = "/usr/share/dictd/gcide.dict.dz"
TOKENIZERS_DATA = "/usr/lib/R/site-library/tokenizers/data/Rdata"
PYTHON_DOCS = "/usr/share/doc/python3.11/html/_sources/"
PYTHON_DOCS_PARTS = ["tutorial", "howto", "faq", "whatsnew", "library", "reference"]
DEFAULT_OUTPUT = "predict/english/english.words"

MAGIC = b"quillomar-vk words 1\n"
MOST_WORDS = 60000
LONGEST_WORD = 24
LEAST_PAIR = 2
LEAST_TRIPLE = 2

SENTENCE_ENDS = set('.!?;:\n()[]{}"')
WORD = re.compile(r"[A-Za-z'-]+")


def dictionary_text(dictionary):
    """Yields the paragraphs of the dictionary's bodies as plain text."""
    entry = []
    for line in dictionary.splitlines():
        if line and not line[0].isspace():
            # A new entry: its first line is the headword, pronunciation and part of speech.
            yield from paragraphs(entry)
            entry = []
            continue
        entry.append(line.strip())
    yield from paragraphs(entry)


def paragraphs(lines):
    text = "\n".join(lines)
    # Etymologies and source marks ([1913 Webster], [L. coagulatus ...]) may span lines.
    text = re.sub(r"\[[^\[\]]*\]", " ", text)
    text = re.sub(r"\[[^\[\]]*\]", " ", text)
    text = re.sub(r"\\[^\\\n]*\\", " ", text)  # pronunciations
    text = text.replace("{", "").replace("}", "")
    # Who a quotation is by ends it: "--Shak.", "--Bp. Hall."
    text = re.sub(r"--\s*[A-Z][^\n]*", "\n", text)
    text = text.replace("--", ", ")
    for paragraph in re.split(r"\n\s*\n", text):
        paragraph = paragraph.replace("\n", " ").strip()
        # Lists of synonyms are no running text.
        if paragraph and not paragraph.startswith("Syn:"):
            yield paragraph


def novel_text():
    """Yields the paragraphs of Moby-Dick, from its first chapter to its end."""
    script = ('e <- new.env(); lazyLoad("%s", envir = e); writeLines(get("mobydick", e))'
              % TOKENIZERS_DATA)
    text = subprocess.run(["Rscript", "-e", script], check=True, capture_output=True,
                          encoding="utf-8").stdout
    text = text[text.index("CHAPTER 1. Loomings"):text.rindex("End of Project Gutenberg")]
    for paragraph in re.split(r"\n\s*\n", text):
        paragraph = " ".join(paragraph.split())
        if paragraph:
            yield paragraph


RULE = re.compile(r"^[=\-~^\"*#+]{3,}\s*$")


def documentation_text():
    """Yields the prose paragraphs of the Python documentation's reStructuredText sources: not
    indented (code, directives' bodies), no directive, no heading; roles, links and emphasis
    reduced to their text, literal code to a break."""
    files = sorted(itertools.chain.from_iterable(
        glob.glob(os.path.join(PYTHON_DOCS, part, "*.txt")) for part in PYTHON_DOCS_PARTS))
    for name in files:
        with open(name, encoding="utf-8") as f:
            text = f.read()
        for paragraph in re.split(r"\n\s*\n", text):
            lines = paragraph.split("\n")
            if not lines[0] or lines[0][0].isspace() or lines[0].startswith("..") or \
                    RULE.match(lines[0]) or (len(lines) > 1 and RULE.match(lines[1])):
                continue
            paragraph = " ".join(line.strip() for line in lines if not RULE.match(line))
            paragraph = re.sub(r":[a-z:]+:`~?([^`<]*?)(\s*<[^>]*>)?`", r"\1", paragraph)
            paragraph = re.sub(r"`([^`<]*?)\s*<[^>]*>`_+", r"\1", paragraph)
            paragraph = re.sub(r"``[^`]*``", " ; ", paragraph)
            paragraph = re.sub(r"`([^`]*)`_*", r"\1", paragraph)
            paragraph = re.sub(r"\*\*?([^*]*)\*\*?", r"\1", paragraph)
            yield " ".join(paragraph.replace("::", ":").split())


def sentences(paragraph):
    """Yields the runs of words that stand as one another's context, as lists of words."""
    run = []
    at = 0
    for match in WORD.finditer(paragraph):
        between = paragraph[at:match.start()]
        at = match.end()
        if any(c not in " ,\t" for c in between):
            if run:
                yield run
            run = []
        word = match.group().strip("'-")
        if not word or not any(c.isalpha() for c in word) or "--" in word:
            if run:
                yield run
            run = []
            continue
        run.append(word)
    if run:
        yield run


def count(paragraphs):
    singles = collections.Counter()
    forms = collections.defaultdict(collections.Counter)
    runs = []
    for paragraph in paragraphs:
        for run in sentences(paragraph):
            keys = [w.lower() for w in run]
            singles.update(keys)
            for i, word in enumerate(run):
                # A sentence's first word is written with a capital whatever it is.
                if i > 0 or word.lower() == "i":
                    forms[keys[i]][word] += 1
            runs.append(keys)
    return singles, forms, runs


def usual_form(key, variants):
    if not variants:
        return key
    # The most frequent spelling; of equally frequent ones the first in byte order.
    return min(variants.items(), key=lambda item: (-item[1], item[0]))[0]


def build(paragraphs):
    singles, forms, runs = count(paragraphs)
    eligible = [(n, k) for k, n in singles.items() if len(k) <= LONGEST_WORD and n >= 2]
    eligible.sort(key=lambda item: (-item[0], item[1]))
    vocabulary = sorted(k for _, k in eligible[:MOST_WORDS])
    ids = {k: i for i, k in enumerate(vocabulary)}
    start = len(vocabulary)  # a sentence's start

    pairs = collections.Counter()
    triples = collections.Counter()
    for keys in runs:
        seq = [start] + [ids.get(k, -1) for k in keys]
        for i in range(1, len(seq)):
            if seq[i] < 0:
                continue
            if seq[i - 1] >= 0:
                pairs[(seq[i - 1], seq[i])] += 1
                if i >= 2 and seq[i - 2] >= 0:
                    triples[(seq[i - 2], seq[i - 1], seq[i])] += 1
    kept_pairs = sorted(p for p, n in pairs.items() if n >= LEAST_PAIR)
    # A triple is kept where its pair is.
    pair_index = {p: i for i, p in enumerate(kept_pairs)}
    kept_triples = sorted(t for t, n in triples.items()
                          if n >= LEAST_TRIPLE and (t[0], t[1]) in pair_index)

    out = bytearray(MAGIC)
    put(out, len(vocabulary))
    for key in vocabulary:
        form = usual_form(key, forms[key]).encode("ascii")
        put(out, len(form))
        out += form
        put(out, singles[key])
    lists(out, start + 1, [(p[0], p[1], pairs[p]) for p in kept_pairs])
    lists(out, len(kept_pairs),
          [(pair_index[(t[0], t[1])], t[2], triples[t]) for t in kept_triples])
    return bytes(out), len(vocabulary), len(kept_pairs), len(kept_triples)


def lists(out, contexts, rows):
    """Writes, for each context in order, its following words: (context, word, count) rows,
    sorted by context and word."""
    at = 0
    for context in range(contexts):
        end = at
        while end < len(rows) and rows[end][0] == context:
            end += 1
        put(out, end - at)
        before = 0
        for _, word, n in rows[at:end]:
            put(out, word - before)
            put(out, n)
            before = word
        at = end


def put(out, value):
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    with gzip.open(GCIDE, "rt", encoding="utf-8", errors="replace") as f:
        dictionary = f.read()
    data, words, pairs, triples = build(itertools.chain(
        dictionary_text(dictionary), novel_text(), documentation_text()))
    with open(output, "wb") as f:
        f.write(data)
    print(f"{output}: {words} words, {pairs} pairs, {triples} triples, {len(data)} bytes")


if __name__ == "__main__":
    main()
