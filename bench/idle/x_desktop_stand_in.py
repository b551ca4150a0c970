#!/usr/bin/env python3
"""What a desktop does for the rest benchmarks on a bare X display, through libX11.

  tray DISPLAY           owns the system tray selection until killed, so that the program closes
                         its main window into the tray as on a desktop with one
  close DISPLAY WINDOW   asks WINDOW to close (WM_DELETE_WINDOW), as a title bar's close button does
"""
import ctypes
import ctypes.util
import signal
import sys

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))
Display, Window, Atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
x11.XOpenDisplay.restype = Display
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [Display, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [Display]
x11.XCreateSimpleWindow.restype = Window
x11.XCreateSimpleWindow.argtypes = [Display, Window] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
x11.XSetSelectionOwner.argtypes = [Display, Atom, Window, ctypes.c_ulong]
x11.XSendEvent.argtypes = [Display, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XSync.argtypes = [Display, ctypes.c_int]

CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17


class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', Display), ('window', Window), ('message_type', Atom),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [('message', ClientMessage), ('size', ctypes.c_long * 24)]


def send(display, to, window, message_type, data, mask):
    event = Event()
    event.message.type = CLIENT_MESSAGE
    event.message.window = window
    event.message.message_type = x11.XInternAtom(display, message_type, 0)
    event.message.format = 32
    for index, value in enumerate(data):
        event.message.data[index] = value
    x11.XSendEvent(display, to, 0, mask, ctypes.byref(event))
    x11.XSync(display, 0)


def main(command, name, *rest):
    display = x11.XOpenDisplay(name.encode())
    if not display:
        sys.exit(f'cannot open display {name}')
    root = x11.XDefaultRootWindow(display)
    if command == 'tray':
        owner = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
        selection = x11.XInternAtom(display, b'_NET_SYSTEM_TRAY_S0', 0)
        x11.XSetSelectionOwner(display, selection, owner, 0)
        # A new tray manager says so to the clients already waiting for one.
        send(display, root, root, b'MANAGER', [0, selection, owner], STRUCTURE_NOTIFY_MASK)
        print('tray', flush=True)
        signal.sigwait({signal.SIGTERM, signal.SIGINT})
    elif command == 'close':
        window = int(rest[0], 0)
        send(display, window, window, b'WM_PROTOCOLS', [x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0), 0], 0)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    main(*sys.argv[1:])
