"""Teacher journeys: the built program driven from outside.

A journey starts `pavik` as a process of its own against the demo school,
on a display, D-Bus session, accessibility bus and sound server of its own,
acts only through X input, finds controls in the accessibility tree, and
checks only what a teacher or the school can see (the school's request log
and uploads, window geometry, screenshot pixels, accessibility texts).
"""
