#!/usr/bin/env python3
"""Makes the held-out texts of the prediction figures from Debian packages, none of which the
English model is made from:

- fiction.txt: Jane Austen, Persuasion (1818), from chapter 3, about 5,000 words; public domain,
  as Debian's r-cran-janeaustenr (MIT) ships it.
- learn-same-writer.txt: Jane Austen, Emma (1815), its first 10,000 words, from the same package:
  another text by the same writer, to learn from before fiction.txt.
- factual.txt: chapter 1 of The Debian Administrator's Handbook and some of its sections, about
  5,000 words of its English HTML; GPL-2.0-or-later or CC-BY-SA-3.0, Raphael Hertzog and Roland
  Mas, as Debian's debian-handbook ships it.
- letters.txt: letters of the King James Version of the Bible (Philippians, Colossians,
  1 Thessalonians, Philemon, James; 1611, public domain), the first 5,000 words, as Debian's
  bible-kjv-text ships it, read with its bible program (bible-kjv).

    apt-get install r-cran-janeaustenr debian-handbook bible-kjv
    bench/predict/texts/make_texts.py [OUTPUT-FOLDER]
"""

import html.parser
import os
import re
import subprocess
import sys

HANDBOOK = "/usr/share/doc/debian-handbook/html/en-US/"
HANDBOOK_PAGES = ["the-debian-project.html", "sect.foundation-documents.html",
                  "sect.role-of-distributions.html", "sect.release-lifecycle.html",
                  "sect.why-debian.html", "sect.why-debian-stable.html", "sect.why-gnu-linux.html",
                  "sect.future-of-debian.html"]
LETTERS = ["Philippians1:1-4:23", "Colossians1:1-4:18", "1Thessalonians1:1-5:28",
           "Philemon1:1-25", "James1:1-5:20"]


def paragraphs_up_to(text, words):
    """The whole paragraphs of `text` that first hold `words` words, one line each."""
    kept, count = [], 0
    for paragraph in re.split(r"\n\s*\n", text):
        paragraph = " ".join(paragraph.split())
        if paragraph:
            kept.append(paragraph)
            count += len(paragraph.split())
        if count >= words:
            break
    return "\n\n".join(kept) + "\n"


def austen(book):
    script = 'library(janeaustenr); writeLines(get("%s"))' % book
    return subprocess.run(["Rscript", "-e", script], check=True, capture_output=True,
                          text=True).stdout


class Paragraphs(html.parser.HTMLParser):
    """The text of a handbook page's paragraphs (its div elements of class para)."""

    def __init__(self):
        super().__init__()
        self.out, self.skip, self.depth, self.divs = [], 0, 0, []

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style", "pre", "code", "head"):
            self.skip += 1
        if tag == "div":
            paragraph = dict(attrs).get("class") == "para"
            self.divs.append(paragraph)
            self.depth += paragraph

    def handle_endtag(self, tag):
        if tag in ("script", "style", "pre", "code", "head"):
            self.skip -= 1
        if tag == "div" and self.divs and self.divs.pop():
            self.depth -= 1
            self.out.append("\n\n")

    def handle_data(self, data):
        if not self.skip and self.depth:
            self.out.append(data)


def handbook():
    text = ""
    for page in HANDBOOK_PAGES:
        parser = Paragraphs()
        with open(HANDBOOK + page, encoding="utf-8") as f:
            parser.feed(f.read())
        text += "".join(parser.out)
    return text


def letters():
    text = "".join(subprocess.run(["bible", reference], check=True, capture_output=True,
                                  text=True).stdout for reference in LETTERS)
    text = re.sub(r"^\S.*\d+\s*$", "", text, flags=re.M)  # the chapters' headings
    text = re.sub(r"^\s+\d+ ", "", text, flags=re.M)  # the verses' numbers
    words = text.split()
    end = 5000
    while not words[end - 1].endswith((".", ":")):
        end += 1
    return " ".join(words[:end]) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    persuasion = austen("persuasion")
    persuasion = re.sub(r"\nChapter \d+\n", "\n\n", persuasion[persuasion.index("Chapter 3"):])
    emma = austen("emma")
    emma = re.sub(r"\n(CHAPTER [IVXL]+|VOLUME [IVX]+)\n", "\n\n",
                  emma[emma.index("CHAPTER I") + len("CHAPTER I"):])
    texts = {"fiction.txt": paragraphs_up_to(persuasion, 5000),
             "learn-same-writer.txt": paragraphs_up_to(emma, 10000),
             "factual.txt": paragraphs_up_to(handbook(), 5000),
             "letters.txt": letters()}
    for name, text in texts.items():
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(text)
        print("%s: %d words" % (name, len(text.split())))


if __name__ == "__main__":
    main()
