#!/usr/bin/python3
"""Prints the accessible tree of a running application as a screen reader reads it over AT-SPI.

Usage: accessible-tree.py <application name> [<list name>]
One line per object, depth first: "<depth>\t<role>\t<name>\t<state,state,...>". With a list
name, only that list's subtree is read (other lists and the menu bar are skipped), which is quick
enough to see a row's state right after a key press. Exits 2 when no application of that name is
on the accessibility bus (yet).
"""
import sys

import pyatspi

MAX_DEPTH = 40
MAX_CHILDREN = 500


def walk(accessible, depth, only_list=None, inside=False):
    try:
        role = accessible.getRoleName()
        name = accessible.name or ""
        if only_list and not inside:
            if role == "menu bar" or (role == "list" and name != only_list):
                return
            inside = role == "list"
        states = sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates())
        count = accessible.childCount
    except Exception:  # an object that went away while it was read
        return
    if inside or not only_list:
        print(f"{depth}\t{role}\t{name}\t{','.join(states)}")
    if depth >= MAX_DEPTH:
        return
    for index in range(min(count, MAX_CHILDREN)):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, only_list, inside)


def main():
    wanted = sys.argv[1]
    only_list = sys.argv[2] if len(sys.argv) > 2 else None
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == wanted:
            walk(application, 0, only_list)
            return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
