#!/usr/bin/env python3
"""An independent peer for the join protocol: raw sockets and the wire bytes, nothing of ours.

Runs the test host program (JoinHost) as a server and speaks to it as a client, then runs it as a
client and answers it as a scripted server. Usage: join_peer.py <path to JoinHost>
"""

import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
V100A = bytes([1, 0, ord("a")])
V100B = bytes([1, 0, ord("b")])
# Generous on a loaded machine: every wait ends as soon as what it waits for has come.
DEADLINE = 60.0


def u16(value):
    return value.to_bytes(2, "little")


def text(value):
    data = value.encode()
    return u16(len(data)) + data


class Peer:
    """One TCP/IP connection with the layer's framing: 0x42, u16 length, payload; 0x20 keep-alive."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(DEADLINE)
        self.pending = b""

    def send(self, kind, payload=b""):
        packet = u16(kind) + payload
        self.sock.sendall(b"\x42" + u16(len(packet)) + packet)

    def _need(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("connection closed")
            self.pending += chunk

    def receive(self):
        """The next data packet as (kind, payload); keep-alives are skipped."""
        while True:
            self._need(1)
            flag = self.pending[0]
            if flag == 0x20:
                self.pending = self.pending[1:]
                continue
            if flag != 0x42:
                raise ValueError("unexpected frame flag %02X" % flag)
            self._need(3)
            length = int.from_bytes(self.pending[1:3], "little")
            self._need(3 + length)
            packet = self.pending[3:3 + length]
            self.pending = self.pending[3 + length:]
            return int.from_bytes(packet[0:2], "little"), packet[2:]

    def expect(self, kind, payload=None):
        got_kind, got = self.receive()
        if got_kind != kind or (payload is not None and got != payload):
            raise AssertionError("expected %d %s, got %d %s" % (kind, payload.hex() if payload else "", got_kind,
                                                              got.hex()))
        return got

    def expect_raw(self, raw):
        """The packet's bytes as they are on the wire after the frame header."""
        kind, payload = self.receive()
        got = u16(kind) + payload
        if got != raw:
            raise AssertionError("expected %s, got %s" % (raw.hex(), got.hex()))


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as probe:
        probe.bind((HOST, 0))
        return probe.getsockname()[1]


class Host:
    def __init__(self, program, args):
        # Its settings and log go to a folder of its own, not the working folder the tests share.
        self.folder = tempfile.TemporaryDirectory(prefix="join_host_")
        self.process = subprocess.Popen([os.path.abspath(program)] + args, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, cwd=self.folder.name)
        line = self.process.stdout.readline()
        if not line.startswith("READY"):
            self.close()
            raise AssertionError("host did not start: %r" % line)

    def wait_for(self, wanted):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            line = self.process.stdout.readline()
            if not line:
                break
            if line.strip() == wanted:
                return
        raise AssertionError("host never reported %r" % wanted)

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.folder.cleanup()


def start(program, password="", oldest=None):
    """The host as a server, and its join port."""
    join = free_port(socket.SOCK_STREAM)
    args = ["server", str(join), str(free_port(socket.SOCK_DGRAM)), str(free_port(socket.SOCK_DGRAM)), password]
    if oldest:
        args.append(oldest)
    return Host(program, args), join


def serve(program, password="", oldest=None):
    host, join = start(program, password, oldest)
    peer = Peer(socket.create_connection((HOST, join), timeout=DEADLINE))
    return host, peer


def join(port, name):
    """A player who connects, answers and enters; the connection, left open."""
    return enter(Peer(socket.create_connection((HOST, port), timeout=DEADLINE)), name)


def enter(player, name):
    player.expect(1008)
    player.send(3001, b"\x07" + V100A)
    player.expect(4002)
    player.send(3003, text(name))
    player.expect_raw(b"\xE2\x2E\x01")
    player.expect(6002)
    return player


def closed_unheard(peer):
    try:
        kind, _ = peer.receive()
    except (EOFError, ConnectionResetError):
        return
    raise AssertionError("a connection that should have been closed heard message %d" % kind)


class SilentCrowd:
    """Sockets that connect and never speak, on a thread of their own: each one that is closed
    connects again at once."""

    MOST_RECONNECTS = 300

    def __init__(self, port, count=3):
        self.port = port
        self.reconnects = 0
        self.socks = []
        for _ in range(count):
            sock = socket.create_connection((HOST, port), timeout=DEADLINE)
            # Once the host's version has come, it holds a place.
            if not sock.recv(4096):
                raise AssertionError("a silent socket was closed before the players came")
            self.socks.append(sock)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        end = time.monotonic() + DEADLINE
        while not self.stop.is_set() and time.monotonic() < end and self.reconnects < self.MOST_RECONNECTS:
            ready, _, _ = select.select(self.socks, [], [], 0.05)
            for sock in ready:
                try:
                    data = sock.recv(4096)
                except OSError:
                    data = b""
                if data:
                    continue
                sock.close()
                try:
                    self.socks[self.socks.index(sock)] = socket.create_connection((HOST, self.port), timeout=DEADLINE)
                except OSError:
                    return
                self.reconnects += 1

    def close(self):
        self.stop.set()
        self.thread.join()
        for sock in self.socks:
            sock.close()


def case_without_password(program):
    host, peer = serve(program)
    try:
        peer.expect_raw(b"\xF0\x03" + V100A + V100A)
        peer.send(3001, b"\x07" + V100A)
        peer.expect_raw(b"\xA2\x0F\x01")
        peer.send(3003, text("Ann"))
        peer.expect_raw(b"\xE2\x2E\x01")
        peer.expect(6002)
    finally:
        host.close()


def case_password(program):
    for attempt, answer in (("PW", b"\xA3\x0F\x04"), ("pw", b"\xA2\x0F\x01")):
        host, peer = serve(program, password="pw")
        try:
            peer.expect(1008)
            peer.send(3001, b"\x07" + V100A)
            peer.expect_raw(b"\xA1\x0F")
            peer.send(3002, text(attempt))
            peer.expect_raw(answer)
        finally:
            host.close()


def case_versions(program):
    for oldest, answer in (("1.00b", b"\xA3\x0F\x02"), ("1.00a", b"\xA2\x0F\x01")):
        host, peer = serve(program, oldest=oldest)
        try:
            peer.expect(1008)
            peer.send(3001, b"\x07" + V100A)
            peer.expect_raw(answer)
        finally:
            host.close()


def case_illegal_steps(program):
    for kind, payload in ((3003, text("Ann")), (3002, text("pw"))):
        host, peer = serve(program)
        try:
            peer.expect(1008)
            peer.send(kind, payload)
            peer.expect_raw(b"\xA3\x0F\x00")
        finally:
            host.close()


def case_silent_sockets(program):
    """A socket that connects and never speaks keeps its slot only for its time: a player of its
    address who comes after it joins beside it, and the silent one is closed, told nothing, once its
    time is over."""
    host, silent = serve(program)
    try:
        silent.expect(1008)
        port = silent.sock.getpeername()[1]
        player = Peer(socket.create_connection((HOST, port), timeout=DEADLINE))
        player.expect(1008)
        player.send(3001, b"\x07" + V100A)
        player.expect(4002)
        player.send(3003, text("Ann"))
        player.expect_raw(b"\xE2\x2E\x01")
        player.expect(6002)
        try:
            kind, _ = silent.receive()
        except (EOFError, ConnectionResetError):
            return
        raise AssertionError("the silent socket heard message %d" % kind)
    finally:
        host.close()


def case_silent_crowd(program):
    """Three silent sockets that would come back whenever they are closed fill the game: players who
    come within their time take their places one by one, two of one machine one after the other, and
    once every place holds a player the next one is closed unheard, as a full game closes it."""
    host, port = start(program)
    crowd = SilentCrowd(port)
    players = []
    try:
        for name in ("Ann", "Bob", "Cid"):
            players.append(join(port, name))
        late = Peer(socket.create_connection((HOST, port), timeout=DEADLINE))
        closed_unheard(late)
        late.sock.close()
    finally:
        crowd.close()
        for player in players:
            player.sock.close()
        host.close()


def case_leaving_crowd(program):
    """Three connections that connect and close, then at once a player: the host meets them all in
    one poll (it is held still while they come), lets the closed ones go first and the player
    joins."""
    host, port = start(program)
    try:
        os.kill(host.process.pid, signal.SIGSTOP)
        try:
            for _ in range(3):
                socket.create_connection((HOST, port), timeout=DEADLINE).close()
            player = Peer(socket.create_connection((HOST, port), timeout=DEADLINE))
        finally:
            os.kill(host.process.pid, signal.SIGCONT)
        enter(player, "Ann").sock.close()
    finally:
        host.close()


def case_scripted_server(program):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind((HOST, 0))
        listener.listen(1)
        listener.settimeout(DEADLINE)
        host = Host(program, ["client", str(listener.getsockname()[1])])
        try:
            connection, _ = listener.accept()
            peer = Peer(connection)
            peer.send(1008, V100A + V100A)
            peer.expect(3001, b"\x07" + V100A)
            peer.send(4002, b"\x01")
            peer.expect(3003, text("Ann"))
            peer.send(12002, b"\x01")
            host.wait_for("STATE 5 PHASE 1")
            connection.close()
        finally:
            host.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    cases = [case_without_password, case_password, case_versions, case_illegal_steps, case_silent_sockets,
             case_silent_crowd, case_leaving_crowd, case_scripted_server]
    failed = 0
    for case in cases:
        try:
            case(program)
            print("ok   %s" % case.__name__)
        except Exception as error:  # report every case, then fail
            failed += 1
            print("FAIL %s: %s" % (case.__name__, error))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
