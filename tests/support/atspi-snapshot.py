#!/usr/bin/python3
# What a screen reader sees of one application through the accessibility bus:
# the application's top-level objects and every object that says it has the
# focus, as one line of JSON.
#   atspi-snapshot.py PID
# Walks at most 20000 objects, 40 deep, so a broken tree cannot hold the caller.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_OBJECTS = 20000
MAX_DEPTH = 40


def describe(node):
    try:
        name = node.get_name() or ""
    except Exception:
        name = ""
    try:
        role = node.get_role_name() or ""
    except Exception:
        role = ""
    return {"name": name, "role": role}


def extents(node):
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        return [box.x, box.y, box.width, box.height]
    except Exception:
        return None


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    app = None
    for index in range(desktop.get_child_count()):
        candidate = desktop.get_child_at_index(index)
        try:
            if candidate is not None and candidate.get_process_id() == pid:
                app = candidate
                break
        except Exception:
            continue
    if app is None:
        print(json.dumps({"error": "the application is not on the accessibility bus"}))
        return 0
    tops = []
    for index in range(app.get_child_count()):
        child = app.get_child_at_index(index)
        if child is None:
            continue
        entry = describe(child)
        entry["extents"] = extents(child)
        entry["showing"] = child.get_state_set().contains(Atspi.StateType.SHOWING)
        inner = []
        stack = [(child, 0)]
        while stack and len(inner) < 50:
            node, depth = stack.pop()
            if depth > 0:
                inner.append(describe(node))
            if depth < 3:
                for at in range(min(node.get_child_count(), 50)):
                    below = node.get_child_at_index(at)
                    if below is not None:
                        stack.append((below, depth + 1))
        entry["inside"] = inner
        tops.append(entry)
    focused = []
    seen = 0
    stack = [(app, [])]
    while stack and seen < MAX_OBJECTS:
        node, path = stack.pop()
        seen += 1
        here = describe(node)
        try:
            states = node.get_state_set()
        except Exception:
            continue
        if states.contains(Atspi.StateType.FOCUSED):
            entry = dict(here)
            entry["path"] = [step["name"] or step["role"] for step in path]
            focused.append(entry)
        if len(path) >= MAX_DEPTH:
            continue
        try:
            count = node.get_child_count()
        except Exception:
            continue
        for index in reversed(range(count)):
            child = node.get_child_at_index(index)
            if child is not None:
                stack.append((child, path + [here]))
    print(json.dumps({"topLevel": tops, "focused": focused, "walked": seen}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
