#!/usr/bin/env python3
"""Load for the whole-program benches: listeners, sleepers and held files.

  load.py listen COUNT FIRST_PORT [FOLDER...]  COUNT processes, each listening on one loopback
                                               port (FIRST_PORT, FIRST_PORT+1, ...); child i works
                                               in FOLDER[i] when given, so it belongs to a project
  load.py sleep COUNT                          COUNT idle processes
  load.py hold DIR COUNT                       COUNT files of DIR held open (by as few processes
                                               as the descriptor limit allows)

Each form forks its processes from one parent (cheap: shared pages) and prints "ready" once every
child is in place; ending the parent (SIGTERM) ends its children.
"""
import os
import resource
import signal
import socket
import sys


def forked(count, work):
    children = []
    for i in range(count):
        pid = os.fork()
        if pid == 0:
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            try:
                work(i)
            finally:
                os._exit(0)
        children.append(pid)
    return children


def listen_in(port, folder):
    def work(_):
        if folder:
            os.chdir(folder)
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(("127.0.0.1", port))
            s.listen(16)
        except OSError:
            os.write(ready_w, b"e")
            return
        os.write(ready_w, b"x")
        while True:
            signal.pause()
    return work


def idle(_):
    os.write(ready_w, b"x")
    while True:
        signal.pause()


def holders(folder, count):
    """Children that hold COUNT files between them, as many each as the hard limit allows."""
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    each = count if hard == resource.RLIM_INFINITY else max(1, hard - 64)
    shares = [min(each, count - start) for start in range(0, count, each)]
    os.makedirs(folder, exist_ok=True)

    def work(i):
        first = sum(shares[:i])
        resource.setrlimit(resource.RLIMIT_NOFILE, (shares[i] + 64, hard))
        held = [os.open(os.path.join(folder, "f%06d" % n), os.O_RDWR | os.O_CREAT, 0o600)
                for n in range(first, first + shares[i])]
        os.write(ready_w, b"x")
        while held:
            signal.pause()
    return forked(len(shares), work), len(shares)


def main():
    global ready_w
    mode = sys.argv[1]
    ready_r, ready_w = os.pipe()
    children = []
    expected = 0
    if mode == "listen":
        count, first = int(sys.argv[2]), int(sys.argv[3])
        folders = sys.argv[4:]
        for i in range(count):
            folder = folders[i] if i < len(folders) else None
            children += forked(1, listen_in(first + i, folder))
        expected = count
    elif mode == "sleep":
        expected = int(sys.argv[2])
        children = forked(expected, idle)
    elif mode == "hold":
        children, expected = holders(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("unknown form: " + mode)
    told = b""
    while len(told) < expected:
        told += os.read(ready_r, 4096)
    if b"e" in told:
        for pid in children:
            os.kill(pid, signal.SIGTERM)
        sys.exit("%d listeners could not bind (ports taken?)" % told.count(b"e"))

    def end(*_):
        for pid in children:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        os._exit(0)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    print("ready", flush=True)
    while True:
        signal.pause()


if __name__ == "__main__":
    main()
