#!/usr/bin/env python3
"""Checks the back office's layout: no sources at its top but the program's main, no folder that
includes one above it in the order of the families, no units that include each other (directly or
round a circle) there and in the HTML editor, and no source file over the length limit."""

import os
import re
import sys

# The families from the bottom up: each may include only itself and the ones before it.
ORDER = ["shell", "mail", "results", "staff", "plans", "constructor", "testlib", "webserver",
         "mainwindow", "Quiza"]
CIRCLE_FREE = ["backoffice", "lib/htmleditor"]
MAX_LINES = 1500
SOURCE = re.compile(r".*\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root, folder):
    for base, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if SOURCE.match(name):
                path = os.path.join(base, name)
                yield os.path.relpath(path, root), open(path, encoding="utf-8").read()


def find_cycle(graph):
    state = {}
    for start in sorted(graph):
        if start in state:
            continue
        stack = [(start, iter(sorted(graph[start])))]
        path = [start]
        state[start] = 1
        while stack:
            node, children = stack[-1]
            child = next(children, None)
            if child is None:
                stack.pop()
                path.pop()
                state[node] = 2
            elif state.get(child) == 1:
                return path[path.index(child):] + [child]
            elif child not in state:
                state[child] = 1
                path.append(child)
                stack.append((child, iter(sorted(graph.get(child, ())))))
    return None


def main(root):
    errors = []
    for name in sorted(os.listdir(os.path.join(root, "backoffice"))):
        if SOURCE.match(name):
            errors.append(f"backoffice/{name}: a source file at the top of backoffice/")
    rank = {folder: index for index, folder in enumerate(ORDER)}
    graph = {}
    for top in CIRCLE_FREE:
        for path, text in sources(root, top):
            unit = os.path.splitext(path)[0]
            graph.setdefault(unit, set())
            for included in INCLUDE.findall(text):
                other = os.path.splitext(included)[0]
                if other != unit and any(other.startswith(t + "/") for t in CIRCLE_FREE):
                    graph[unit].add(other)
            if top != "backoffice":
                continue
            if text.count("\n") > MAX_LINES:
                errors.append(f"{path}: {text.count(chr(10))} lines, more than {MAX_LINES}")
            parts = path.split("/")
            if len(parts) < 3:
                continue
            if parts[1] not in rank:
                errors.append(f"{path}: folder {parts[1]} is not in the order of the families")
                continue
            for included in INCLUDE.findall(text):
                other = included.split("/")
                if other[0] == "backoffice" and len(other) > 2:
                    if other[1] not in rank or rank[other[1]] > rank[parts[1]]:
                        errors.append(f"{path}: includes {included} from a family above it")
    # Circles: found and reported one at a time, each with an edge of it cut, so that all show.
    while (cycle := find_cycle(graph)) is not None:
        errors.append("include circle: " + " -> ".join(cycle))
        graph[cycle[0]].discard(cycle[1])
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.getcwd()))
