#!/usr/bin/env python3
"""Rewrites level-data JSON files in the house layout: objects one key a line, and any value
that fits on one line (a component, a vector, a small record) kept on one line.
format_level.py FILE..."""
import json
import sys

WIDTH = 100


def one_line(v):
    return json.dumps(v, separators=(", ", ": "))


def fmt(v, indent):
    pad = "  " * indent
    flat = one_line(v)
    if len(pad) + len(flat) <= WIDTH or not isinstance(v, (dict, list)) or not v:
        return flat
    if isinstance(v, list):
        items = [pad + "  " + fmt(e, indent + 1) for e in v]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    items = [pad + "  " + json.dumps(k) + ": " + fmt(e, indent + 1) for k, e in v.items()]
    return "{\n" + ",\n".join(items) + "\n" + pad + "}"


for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)
    with open(path, "w") as f:
        f.write(fmt(data, 0) + "\n")
