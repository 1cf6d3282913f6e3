# Reads X window ids, one a line, and answers each with "1" when the window shows more than one
# colour (content) and "0" when it is blank or cannot be read. A helper of startup.mjs: one
# process for a whole run, so each look costs a screen read, not a program start.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402

Gdk.init([])
display = Gdk.Display.get_default()
for line in sys.stdin:
    answer = "0"
    try:
        window = GdkX11.X11Window.foreign_new_for_display(display, int(line.strip(), 0))
        width, height = window.get_width(), window.get_height()
        pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, width, height) if width and height else None
        if pixbuf is not None:
            data = pixbuf.get_pixels()
            step = pixbuf.get_n_channels()
            first = data[0:3]
            answer = "1" if any(data[at : at + 3] != first for at in range(0, len(data) - 3, step * 13)) else "0"
    except Exception:
        answer = "0"
    sys.stdout.write(answer + "\n")
    sys.stdout.flush()
