#!/usr/bin/env python3
"""Checks the guides: every relative link and picture that README.md and docs/*.md name exists,
every anchor of a link into a guide names one of its headings, and every picture in
docs/pictures/ is shown by a guide (a picture nobody shows is no longer refreshed by the tests).

Usage: check_links.py <source folder>
Prints each fault with its file and line; exit code 1 when there is any.
"""
import pathlib
import re
import sys
import urllib.parse

LINK = re.compile(r'(!?)\[((?:[^\]\\]|\\.)*)\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)', re.S)


def without_code(text):
    """The text with fenced and indented code blocks and code spans blanked, lines kept."""
    out = []
    fenced = False
    previous_blank = True
    in_indented = False
    for line in text.split('\n'):
        if line.lstrip().startswith('```'):
            fenced = not fenced
            out.append('')
            continue
        indented = line.startswith('    ') and (previous_blank or in_indented)
        in_indented = indented or (in_indented and not line.strip())
        if fenced or indented:
            out.append('')
        else:
            out.append(re.sub(r'`[^`]*`', lambda m: ' ' * len(m.group(0)), line))
        previous_blank = not line.strip()
    return '\n'.join(out)


def slug(heading):
    """The anchor a heading gets from the usual Markdown renderers (GitHub's rules)."""
    text = re.sub(r'`', '', heading.strip().lower())
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path):
    found = set()
    counts = {}
    fenced = False
    for line in path.read_text(encoding='utf-8').split('\n'):
        if line.lstrip().startswith('```'):
            fenced = not fenced
        if fenced:
            continue
        m = re.match(r'#{1,6}\s+(.*?)\s*#*\s*$', line)
        if m:
            base = slug(m.group(1))
            n = counts.get(base, 0)
            counts[base] = n + 1
            found.add(base if n == 0 else f'{base}-{n}')
    return found


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    guides = [root / 'README.md'] + sorted((root / 'docs').glob('*.md'))
    faults = []
    shown = set()
    anchor_cache = {}
    for guide in guides:
        if not guide.exists():
            faults.append(f'{guide.relative_to(root)}: missing')
            continue
        text = without_code(guide.read_text(encoding='utf-8'))
        for m in LINK.finditer(text):
            picture, target = m.group(1) == '!', m.group(3)
            line = text.count('\n', 0, m.start()) + 1
            where = f'{guide.relative_to(root)}:{line}'
            if re.match(r'[a-z][a-z0-9+.-]*:', target, re.I):
                if picture:
                    faults.append(f'{where}: picture from elsewhere: {target}')
                continue
            path_part, _, anchor = target.partition('#')
            file = (guide.parent / urllib.parse.unquote(path_part)).resolve() if path_part else guide
            if not file.exists():
                faults.append(f'{where}: {"picture" if picture else "link"} to a missing file: {target}')
                continue
            if root not in file.parents and file != root:
                faults.append(f'{where}: link outside the source tree: {target}')
                continue
            if picture:
                shown.add(file)
            if anchor and file.suffix == '.md':
                if file not in anchor_cache:
                    anchor_cache[file] = anchors(file)
                if urllib.parse.unquote(anchor) not in anchor_cache[file]:
                    faults.append(f'{where}: no heading for the anchor: {target}')
    for picture in sorted((root / 'docs' / 'pictures').glob('*')):
        if picture.resolve() not in shown:
            faults.append(f'docs/pictures/{picture.name}: shown by no guide')
    for fault in faults:
        print(fault)
    print(f'{len(guides)} guides checked, {len(shown)} pictures shown, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
