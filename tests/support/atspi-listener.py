#!/usr/bin/python3
# Stands in for a running screen reader: listens to focus, activation and
# state events of every application and reads each source's name, role and
# states as it arrives, until it is ended. A listening client makes the
# application send these events and answer for them while the keyboard is
# being handed between its windows, as it does on a real reader's desktop.
#   atspi-listener.py
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

EVENTS = (
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:active",
    "window:activate",
    "window:deactivate",
)


def heard(event):
    try:
        source = event.source
        source.get_name()
        source.get_role_name()
        source.get_state_set()
    except Exception:
        # The object may be gone by the time it is read, as it may for a reader.
        pass


listener = Atspi.EventListener.new(heard)
for name in EVENTS:
    listener.register(name)
Atspi.event_main()
