#!/usr/bin/env python3
"""An X display that completes each connection's handshake, one screen and all, and then answers
nothing: the connection looks made, and every request after it waits for ever.

Usage: handshake_only_x_display.py <file> [<answered> <real display> [<late>]]
It listens on the abstract socket of a free display number, which libxcb tries first for ":N", and
then writes ":N" to <file>. No file of the system's X socket folder is made or taken.

With <answered> and <real display> (":D", a display that works), it is a display that works for a
while and then hangs: its first <answered> connections are the real display's, whole; every later
one gets the real display's handshake and then nothing. With <late> (seconds), what the real
display says on those connections reaches the client that much after it connected: a display slow
to answer at first.
"""
import os
import random
import socket
import struct
import sys
import threading
import time


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def setup_reply():
    vendor = pad(b"Silent stand-in")
    formats = struct.pack("<BBB5x", 24, 32, 32)
    visual = struct.pack("<IBBHIII4x", 0x21, 4, 8, 256, 0xFF0000, 0x00FF00, 0x0000FF)  # TrueColor
    depth = struct.pack("<BxH4x", 24, 1) + visual
    screen = struct.pack("<IIIIIHHHHHHIBBBB", 0x100, 0x20, 0xFFFFFF, 0, 0, 1280, 800, 340, 210, 1, 1, 0x21, 0, 0,
                         24, 1) + depth
    body = struct.pack("<IIIIHHBBBBBBBB4x", 11_000_000, 0x200000, 0x1FFFFF, 256, len(b"Silent stand-in"), 0xFFFF, 1,
                       1, 0, 0, 32, 32, 8, 255) + vendor + formats + screen
    return struct.pack("<BxHHH", 1, 11, 0, len(body) // 4) + body


def receive(connection, length):
    """Exactly `length` bytes, or None once the other end closed."""
    data = b""
    while len(data) < length:
        got = connection.recv(length - len(data))
        if not got:
            return None
        data += got
    return data


def setup_request(connection):
    """The client's whole setup request, or None once it closed."""
    header = receive(connection, 12)
    if header is None:
        return None
    name_length, data_length = struct.unpack("<HH" if header[:1] == b"l" else ">HH", header[6:10])
    rest = receive(connection, len(pad(b"\0" * name_length)) + len(pad(b"\0" * data_length)))
    return None if rest is None else header + rest


def real_display(display):
    """A connection to the real display: its abstract socket, else its file, as libxcb tries them."""
    path = f"/tmp/.X11-unix/X{display.lstrip(':')}"
    for address in ("\0" + path, path):
        upstream = socket.socket(socket.AF_UNIX)
        try:
            upstream.connect(address)
            return upstream
        except OSError:
            upstream.close()
    raise OSError(f"the display {display} cannot be reached")


def real_setup_reply(upstream, request):
    """The real display's answer to the setup request."""
    upstream.sendall(request)
    header = receive(upstream, 8)
    if header is None:
        return None
    (length,) = struct.unpack("<H" if request[:1] == b"l" else ">H", header[6:8])
    body = receive(upstream, length * 4)
    return None if body is None else header + body


def silence(connection):
    # Read what comes so that the client's writes never block, answer nothing.
    while connection.recv(65536):
        pass


def hang(connection, display, late):
    request = setup_request(connection)
    if request is None:
        return
    if display is None:
        connection.sendall(setup_reply())
    else:
        upstream = real_display(display)
        reply = real_setup_reply(upstream, request)
        upstream.close()
        if reply is None:
            return
        connection.sendall(reply)
    silence(connection)


def pump(source, sink, held_until=0.0):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            time.sleep(max(0.0, held_until - time.monotonic()))
            sink.sendall(data)
    except OSError:
        pass
    for end in (source, sink):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def relay(connection, display, late):
    upstream = real_display(display)
    held_until = time.monotonic() + late
    threading.Thread(target=pump, args=(upstream, connection, held_until), daemon=True).start()
    pump(connection, upstream)


def listen():
    for number in random.sample(range(2000, 60000), 200):
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        listener = socket.socket(socket.AF_UNIX)
        try:
            listener.bind(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            listener.close()
            continue
        return number, listener
    sys.exit("no free display number")


def main(path, answered=0, display=None, late=0.0):
    number, listener = listen()
    listener.listen(16)
    with open(path + ".part", "w") as out:
        out.write(f":{number}\n")
    os.rename(path + ".part", path)
    while True:
        connection, _ = listener.accept()
        serve = relay if answered > 0 else hang
        answered = max(0, answered - 1)
        threading.Thread(target=serve, args=(connection, display, late), daemon=True).start()


if __name__ == "__main__":
    if len(sys.argv) >= 4:
        main(sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4]) if len(sys.argv) == 5 else 0.0)
    else:
        main(sys.argv[1])
