#!/usr/bin/env python3
"""The documents' links: the README is the front door and docs/ holds a page per reader.

Every relative link of README.md and docs/*.md must reach a file of the tree, and a link with a
#fragment a heading of its page (as the forge names headings: lower case, punctuation dropped,
blanks as hyphens). Every page of docs/ starts with a line that links back to the README, and the
README's contents list links every page. Links inside code (indented blocks and `spans`) are text,
not links.

Usage: links_test.py SOURCE_DIR
       links_test.py --self-test      the checks against pages with broken links of each kind
"""
import glob
import os
import re
import sys
import tempfile

LINK = re.compile(r"\[(?:[^\[\]]|\[[^\]]*\])*\]\(([^)\s]+)\)")
SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1", re.S)


def prose(text):
    """The text outside code: indented blocks after a blank line become blank, spans empty."""
    lines, in_block, previous_blank = [], False, True
    for line in text.split("\n"):
        if line.startswith("    ") and (in_block or previous_blank):
            in_block = True
            lines.append("")
            continue
        in_block = in_block and not line.strip()
        previous_blank = not line.strip()
        lines.append(line)
    return SPAN.sub("", "\n".join(lines))


def slug(heading):
    """A heading's anchor as the forge makes it."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    with open(path, encoding="utf-8") as f:
        for line in prose(f.read()).split("\n"):
            match = re.match(r"^#{1,6} +(.*?) *#*$", line)
            if not match:
                continue
            base = slug(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def links(path):
    with open(path, encoding="utf-8") as f:
        return LINK.findall(prose(f.read()))


def documents(source):
    source = os.path.abspath(source)
    return [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))


def problems(source):
    source, found = os.path.abspath(source), []
    for document in documents(source):
        name = os.path.relpath(document, source)
        for target in links(document):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # http:, https:, mailto:
            path, _, fragment = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
            if not os.path.exists(resolved):
                found.append(f"{name}: the link {target!r} names no file")
            elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved):
                found.append(f"{name}: the link {target!r} names no heading of "
                             f"{os.path.relpath(resolved, source)}")
    readme = os.path.join(source, "README.md")
    listed = {os.path.normpath(os.path.join(source, t.partition("#")[0])) for t in links(readme)}
    for page in documents(source)[1:]:
        name = os.path.relpath(page, source)
        if page not in listed:
            found.append(f"README.md's contents list does not link {name}")
        with open(page, encoding="utf-8") as f:
            first = f.readline()
        if "](../README.md" not in first:
            found.append(f"{name}: the first line does not link back to the README: {first.strip()!r}")
    return found


BACK, PAGE = "[Kelvarn](../README.md#part-one)\n\n", "# A page: the first one\n\n"


def self_test():
    """Each kind of broken document is caught, and a sound one passes."""
    cases = {
        "sound": ({}, 0),
        "missing file": ({"docs/a.md": BACK + PAGE + "[b](b.md)\n"}, 1),
        "missing heading": ({"docs/a.md": BACK + PAGE + "[x](#nope)\n"}, 1),
        "missing heading elsewhere": ({"docs/a.md": BACK + PAGE + "[x](../README.md#part-two)\n"}, 1),
        "no way back": ({"docs/a.md": PAGE + BACK}, 1),
        "not in the contents": ({"README.md": "# K\n\n## Part one\n"}, 1),
        "code is not a link": ({"docs/a.md": BACK + PAGE + "`[b](b.md)`\n\n    [c](c.md)\n"}, 0),
    }
    sound = {"README.md": "# K\n\n## Part one\n\n- [A](docs/a.md#a-page-the-first-one)\n"
                          "- [part](#part-one)\n",
             "docs/a.md": BACK + PAGE}
    failed = []
    for name, (changes, expected) in cases.items():
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "docs"))
            for path, text in dict(sound, **changes).items():
                with open(os.path.join(tmp, path), "w", encoding="utf-8") as f:
                    f.write(text)
            found = problems(tmp)
            if len(found) != expected:
                failed.append(f"{name}: {len(found)} problems, expected {expected}: {found}")
    return failed


def main(argv):
    found = self_test() if argv[0] == "--self-test" else problems(argv[0])
    for problem in found:
        print(problem)
    if argv[0] != "--self-test":
        print(f"{sum(len(links(d)) for d in documents(argv[0]))} links in {len(documents(argv[0]))} documents")
    print(f"{len(found)} problems")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
