#!/usr/bin/python3
"""Prints the accessible tree of a running application as a screen reader reads it over AT-SPI.

Usage: accessible-tree.py <application name>
One line per object, depth first: "<depth>\t<role>\t<name>\t<state,state,...>". Exits 2 when no
application of that name is on the accessibility bus (yet).
"""
import sys

import pyatspi

MAX_DEPTH = 40
MAX_CHILDREN = 500


def walk(accessible, depth):
    try:
        role = accessible.getRoleName()
        name = accessible.name or ""
        states = sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates())
        count = accessible.childCount
    except Exception:  # an object that went away while it was read
        return
    print(f"{depth}\t{role}\t{name}\t{','.join(states)}")
    if depth >= MAX_DEPTH:
        return
    for index in range(min(count, MAX_CHILDREN)):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1)


def main():
    wanted = sys.argv[1]
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == wanted:
            walk(application, 0)
            return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
