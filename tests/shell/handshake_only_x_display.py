#!/usr/bin/env python3
"""An X display that completes each connection's handshake, one screen and all, and then answers
nothing: the connection looks made, and every request after it waits for ever.

Usage: handshake_only_x_display.py <file>
It listens on the abstract socket of a free display number, which libxcb tries first for ":N", and
then writes ":N" to <file>. No file of the system's X socket folder is made or taken.
"""
import os
import random
import socket
import struct
import sys
import threading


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


def serve(connection):
    header = b""
    while len(header) < 12:
        got = connection.recv(12 - len(header))
        if not got:
            return
        header += got
    name_length, data_length = struct.unpack("<HH" if header[:1] == b"l" else ">HH", header[6:10])
    left = len(pad(b"\0" * name_length)) + len(pad(b"\0" * data_length))
    while left > 0:
        got = connection.recv(left)
        if not got:
            return
        left -= len(got)
    connection.sendall(setup_reply())
    # Then silence: read what comes so that the client's writes never block, answer nothing.
    while connection.recv(65536):
        pass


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


def main(path):
    number, listener = listen()
    listener.listen(16)
    with open(path + ".part", "w") as out:
        out.write(f":{number}\n")
    os.rename(path + ".part", path)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main(sys.argv[1])
