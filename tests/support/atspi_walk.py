#!/usr/bin/python3
"""What a screen reader finds of a running Velorin, through AT-SPI.

Run by tests/shell_screen_reader_test.cpp with the environment of a session
whose AT-SPI registry the program has joined. Walks the program's windows
as Orca does, prints what it finds (role, name, states, text) and checks:

- the main window is a frame named "Velorin", and its two painted lines are
  labels whose text reads "Velorin" and "Version 1.00E";
- the toolbar's shown buttons are named after their commands (Save, Play,
  Stop) and say whether they are enabled, before and after a Compose;
- pressing an Options item, Help > About or Help > Contents through AT-SPI
  returns at once, though the item opens a modal dialog;
- in each option dialog every automatic radio button has the role "radio
  button", its caption as its name and its checked state, which follows a
  press; group boxes are named by caption or by the option they group;
- the help viewer's text is a document holding the help's text, with its
  links as children, and pressing one moves the caret to its section.

Exits 0 when everything holds, 1 otherwise, each failure on a line of its
own beginning with "FAIL".
"""

import sys
import time

import pyatspi
from gi.repository import GLib

# A press that opened a dialog's loop inside the call would not return
# until the dialog closes, which only this script does later.
PRESS_RETURNS_WITHIN = 5.0
APPEARS_WITHIN = 10.0

failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message, flush=True)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def states(accessible):
    state_set = accessible.getState()
    return {pyatspi.stateToString(s) for s in state_set.getStates()}


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def describe(accessible, depth):
    shown = sorted(states(accessible) & {"checked", "sensitive", "showing"})
    text = text_of(accessible)
    line = "  " * depth + "%s %r %s" % (accessible.getRoleName(), accessible.name, " ".join(shown))
    if text is not None and accessible.getRole() != pyatspi.ROLE_DOCUMENT_FRAME:
        line += " text=%r" % text
    return line


def children(accessible):
    found = []
    try:
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            if child is not None:
                found.append(child)
    except GLib.GError:
        pass  # it went away meanwhile: a dialog that closed
    return found


def descendants(accessible, role=None):
    found = []
    for child in children(accessible):
        if role is None or child.getRole() == role:
            found.append(child)
        found.extend(descendants(child, role))
    return found


def print_tree(accessible, depth=0, skip_menus=True):
    print(describe(accessible, depth), flush=True)
    for child in children(accessible):
        if skip_menus and child.getRole() == pyatspi.ROLE_MENU_BAR:
            print("  " * (depth + 1) + "menu bar (not shown)")
            continue
        print_tree(child, depth + 1, skip_menus)


def wait_for(find, what, within=APPEARS_WITHIN):
    deadline = time.monotonic() + within
    while True:
        found = find()
        if found:
            return found
        if time.monotonic() > deadline:
            fail("%s did not appear within %.0f s" % (what, within))
            return None
        time.sleep(0.1)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name == "velorin":
            return app
    return None


def top_level(app, role, name):
    for window in children(app):
        try:
            if window.getRole() == role and window.name == name:
                return window
        except GLib.GError:
            continue  # a window that closed while it was looked at
    return None


def press(accessible, what):
    """Presses as a screen reader's user does; False when it blocked."""
    action = accessible.queryAction()
    started = time.monotonic()
    try:
        action.doAction(0)
    except Exception as error:  # the bus's reply time-out, above all
        fail("pressing %s raised %s" % (what, error))
        return False
    took = time.monotonic() - started
    print("pressed %s: returned in %.3f s" % (what, took), flush=True)
    return check(took < PRESS_RETURNS_WITHIN, "pressing %s blocked for %.1f s" % (what, took))


def menu_item(app, name):
    for item in descendants(top_level(app, pyatspi.ROLE_FRAME, "Velorin") or app, pyatspi.ROLE_MENU_ITEM):
        if item.name == name and item.childCount == 0:
            return item
    fail("no menu item %r" % name)
    return None


def toolbar_buttons(frame):
    bars = descendants(frame, pyatspi.ROLE_TOOL_BAR)
    if not check(len(bars) == 1, "the main window has %d toolbars, not 1" % len(bars)):
        return []
    return [b for b in children(bars[0]) if b.getRole() == pyatspi.ROLE_PUSH_BUTTON and "showing" in states(b)]


def check_toolbar(frame, enabled):
    buttons = toolbar_buttons(frame)
    names = [b.name for b in buttons]
    check(names == ["Save", "Play", "Stop"], "toolbar buttons named %r, not Save, Play, Stop" % names)
    for button in buttons:
        if button.name in enabled:
            want = enabled[button.name]
            got = "sensitive" in states(button)
            check(got == want, "toolbar button %r %s" % (button.name, "is enabled" if got else "is not enabled"))


def check_main_window(app):
    frame = top_level(app, pyatspi.ROLE_FRAME, "Velorin")
    if not check(frame is not None, "no frame named 'Velorin': the program's windows are %r"
                 % [(w.getRoleName(), w.name) for w in children(app)]):
        return None
    print_tree(frame)
    labels = [a for a in descendants(frame, pyatspi.ROLE_LABEL) if text_of(a)]
    texts = [text_of(a) for a in labels]
    check(texts == ["Velorin", "Version 1.00E"], "the main window's text reads %r" % texts)
    for label in labels:
        check(label.name == text_of(label), "label %r named %r" % (text_of(label), label.name))
    return frame


# The option dialogs: their captions, the menu item opening each, the names
# of their radio buttons by group, and the names of their group boxes.
OPTION_DIALOGS = [
    ("Tempo", "Tempo",
     [["30", "40", "50", "60", "80", "100", "120", "150", "160", "200"]], ["Tempo"]),
    ("Voices", "Voices",
     [["Piano", "Guitar", "Flute", "Clarinet"], ["Piano", "Guitar"]], ["Melody", "Accompaniment"]),
    ("Key", "Key",
     [["C", "G", "D", "A", "E", "B", "F#", "C#", "Ab", "Eb", "Bb", "F", "Db", "Gb", "Cb"], ["Major", "Minor"]],
     ["Key", "Mode"]),
    ("Style", "Dialog", [["Simple", "Root-Chord", "Broken Chord"]], ["Style"]),
]


def open_window(app, item_name, what, role, caption):
    """Presses the menu item and returns the window it opens, or None."""
    item = menu_item(app, item_name)
    if item is None or not press(item, what):
        return None
    return wait_for(lambda: top_level(app, role, caption), "the window %r" % caption)


def close_dialog(app, dialog, caption, button_name):
    buttons = [b for b in children(dialog) if b.getRole() == pyatspi.ROLE_PUSH_BUTTON and b.name == button_name]
    if not check(len(buttons) == 1, "dialog %r has no %s button" % (caption, button_name)):
        return
    press(buttons[0], "%s of %r" % (button_name, caption))
    wait_for(lambda: top_level(app, pyatspi.ROLE_DIALOG, caption) is None or None, "the close of %r" % caption)


def check_radio_groups(dialog, caption, groups):
    radios = descendants(dialog, pyatspi.ROLE_RADIO_BUTTON)
    boxes = descendants(dialog, pyatspi.ROLE_CHECK_BOX)
    check(not boxes, "dialog %r exposes check boxes %r" % (caption, [b.name for b in boxes]))
    names = [r.name for r in radios]
    check(names == [n for group in groups for n in group],
          "dialog %r has radio buttons %r" % (caption, names))
    if len(radios) != sum(len(g) for g in groups):
        return
    first = 0
    for group in groups:
        members = radios[first:first + len(group)]
        first += len(group)
        checked = [r for r in members if "checked" in states(r)]
        if not check(len(checked) == 1, "dialog %r: %d of %r checked" % (caption, len(checked), group)):
            continue
        # Another button of the group, pressed, is checked in its place.
        other = next(r for r in members if "checked" not in states(r))
        press(other, "%r in %r" % (other.name, caption))
        wait_for(lambda: "checked" in states(other) or None, "the check of %r in %r" % (other.name, caption), 3)
        check("checked" not in states(checked[0]),
              "dialog %r: %r still checked after %r was pressed" % (caption, checked[0].name, other.name))


def check_option_dialog(app, item_name, caption, groups, box_names):
    dialog = open_window(app, item_name, "Options > %s" % item_name, pyatspi.ROLE_DIALOG, caption)
    if dialog is None:
        return
    print_tree(dialog)
    check_radio_groups(dialog, caption, groups)
    panels = [p.name for p in descendants(dialog, pyatspi.ROLE_PANEL)]
    check(panels == box_names, "dialog %r has group boxes named %r, not %r" % (caption, panels, box_names))
    close_dialog(app, dialog, caption, "Cancel")


def check_about(app):
    dialog = open_window(app, "About", "Help > About", pyatspi.ROLE_DIALOG, "About")
    if dialog is None:
        return
    print_tree(dialog)
    texts = [a.name for a in descendants(dialog, pyatspi.ROLE_LABEL) if a.name]
    check(texts[:2] == ["Velorin", "Version 1.00E"], "the About box reads %r" % texts)
    close_dialog(app, dialog, "About", "OK")


def check_help(app):
    viewer = open_window(app, "Contents", "Help > Contents", pyatspi.ROLE_FRAME, "Velorin Help")
    if viewer is None:
        return
    documents = descendants(viewer, pyatspi.ROLE_DOCUMENT_FRAME)
    if not check(len(documents) == 1, "the help viewer holds %d documents, not 1" % len(documents)):
        print_tree(viewer)
        return
    document = documents[0]
    print(describe(document, 1) + " text=%r..." % (text_of(document) or "")[:40])
    text = text_of(document) or ""
    check(text.startswith("Velorin Help Topics"), "the help document's text begins %r" % text[:40])
    links = [c for c in children(document) if c.getRole() == pyatspi.ROLE_LINK]
    print("  links: %s" % ", ".join(repr(link.name) for link in links))
    check(len(links) >= 9, "the help document has %d links" % len(links))
    tempo = [link for link in links if link.name == "Tempo"]
    if not check(tempo, "no link named 'Tempo'"):
        return
    press(tempo[0], "the link 'Tempo'")
    caret = document.queryText().caretOffset
    line = document.queryText().getTextAtOffset(caret, pyatspi.TEXT_BOUNDARY_LINE_START)[0]
    print("  caret at %d: %r" % (caret, line.strip()))
    # The section's heading: "Tempo (Options, Tempo)".
    check(line.startswith("Tempo ("), "after following 'Tempo' the caret's line reads %r" % line.strip())


def main():
    app = wait_for(program, "the program on the AT-SPI registry")
    if app is None:
        return 1
    frame = check_main_window(app)
    if frame is not None:
        check_toolbar(frame, {"Save": False, "Play": False, "Stop": False})
        compose = menu_item(app, "Compose")
        if compose is not None and press(compose, "Run > Compose"):
            play = [b for b in toolbar_buttons(frame) if b.name == "Play"]
            if play:
                wait_for(lambda: "sensitive" in states(play[0]) or None, "Play enabled after Compose", 5)
            check_toolbar(frame, {"Save": False, "Play": True, "Stop": False})
    for item_name, caption, groups, box_names in OPTION_DIALOGS:
        check_option_dialog(app, item_name, caption, groups, box_names)
    check_about(app)
    check_help(app)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
