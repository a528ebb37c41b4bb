#!/usr/bin/env python3
"""A loopback HTTP server for the download benchmark.

  serve_body.py SIZE   answers every GET with SIZE bytes of a fixed pattern
                       and a Content-Length, streamed, never held whole
  serve_body.py hang   reads the request and then sends nothing, forever

Listens on 127.0.0.1 on a free port and prints that port on its first line.
"""
import socket
import sys
import threading

PATTERN = bytes(range(256)) * 4096  # 1 MiB


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return False
        data += piece
    return True


def serve(conn, size):
    with conn:
        while read_request(conn):
            if size is None:
                threading.Event().wait()  # hold the connection open, silent
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n"
                         b"Content-Type: application/octet-stream\r\n\r\n" % size)
            view = memoryview(PATTERN)
            left = size
            while left > 0:
                n = min(left, len(PATTERN))
                conn.sendall(view[:n])
                left -= n


def main():
    size = None if sys.argv[1] == "hang" else int(sys.argv[1])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, size), daemon=True).start()


if __name__ == "__main__":
    main()
