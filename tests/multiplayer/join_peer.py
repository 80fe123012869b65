#!/usr/bin/env python3
"""An independent peer for the join protocol: raw sockets and the wire bytes, nothing of ours.

Runs the test host program (JoinHost) as a server and speaks to it as a client, then runs it as a
client and answers it as a scripted server. Usage: join_peer.py <path to JoinHost> [case names]
"""

import os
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
# Another machine's connections come from another loopback address.
OTHER = "127.0.0.2"
# How long the host gives a connection to answer before a newcomer may take its place, and a little.
ANSWER_TIME = 1.2
# The flood's sockets, a thread each.
FLOOD = 32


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


class Crowd:
    """Sockets from one address, a thread each, that connect and once the host's version has come
    send the join request (answering) or nothing (silent), then say no more; each one that is
    closed connects again at once, unless told not to."""

    def __init__(self, port, count=3, source=HOST, answering=False, reconnecting=True):
        self.port = port
        self.source = source
        self.answering = answering
        self.reconnecting = reconnecting
        self.reconnects = 0
        self.heard = 0
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self._run, daemon=True) for _ in range(count)]
        for thread in self.threads:
            thread.start()

    def _run(self):
        while not self.stop.is_set():
            try:
                sock = socket.create_connection((HOST, self.port), timeout=5, source_address=(self.source, 0))
            except OSError:
                time.sleep(0.01)
                continue
            with sock:
                sock.settimeout(0.1)
                heard = False
                while not self.stop.is_set():
                    try:
                        data = sock.recv(4096)
                    except socket.timeout:
                        continue
                    except OSError:
                        break
                    if not data:
                        break
                    if not heard:
                        heard = True
                        with self.lock:
                            self.heard += 1
                        if self.answering:
                            sock.sendall(b"\x42" + u16(6) + u16(3001) + b"\x07" + V100A)
            if not self.reconnecting:
                return
            with self.lock:
                self.reconnects += 1

    def await_heard(self, count):
        """Until that many of its sockets have heard the host's version (and answered it)."""
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            with self.lock:
                if self.heard >= count:
                    return
            time.sleep(0.01)
        raise AssertionError("only %d sockets of the crowd heard the host" % self.heard)

    def close(self):
        self.stop.set()
        for thread in self.threads:
            thread.join(DEADLINE)


class Client(Host):
    """A real client node (the test program in client mode) joining the host."""

    def __init__(self, program, port, password=""):
        super().__init__(program, ["client", str(port)] + ([password] if password else []))
        self.connected = False

    def _state(self):
        """The next state it reports, "CLOSED" once its connection has ended, or None when it has
        ended."""
        while True:
            line = self.process.stdout.readline()
            if not line:
                return None
            if line.strip() == "CLOSED":
                return "CLOSED"
            words = line.split()
            if len(words) == 4 and words[0] == "STATE":
                if words[1] != "0":
                    self.connected = True
                return line.strip()

    def await_connected(self):
        while not self.connected:
            if self._state() in (None, "CLOSED"):
                raise AssertionError("the client ended before it connected")

    def outcome(self):
        """"in" once it entered the host's set-up; "out" once its connection ended before."""
        while True:
            state = self._state()
            if state is None:
                return "ended"
            if state == "STATE 5 PHASE 1":
                return "in"
            if state == "CLOSED":
                return "out"


def join_outcome(program, port, password=""):
    """What a real client that joins the host comes to: "in", "out" or "ended"."""
    client = Client(program, port, password)
    try:
        return client.outcome()
    finally:
        client.close()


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
    """Two silent sockets of another machine that come back whenever they are closed, and a player
    in the third place: once they have had their time to answer, players take their places one by
    one, two of one machine one after the other, and once every place holds a player the next one
    is closed unheard, as a full game closes it."""
    host, port = start(program)
    crowd = Crowd(port, count=2, source=OTHER)
    players = []
    try:
        crowd.await_heard(2)
        players.append(join(port, "Ann"))
        for name in ("Bob", "Cid"):
            time.sleep(ANSWER_TIME)
            players.append(join(port, name))
        late = Peer(socket.create_connection((HOST, port), timeout=DEADLINE))
        closed_unheard(late)
        late.sock.close()
    finally:
        for player in players:
            player.sock.close()
        host.close()
        crowd.close()


def case_answering_sockets(program):
    """Three sockets of another machine that read the version, send the join request and say no
    more, coming back when closed, with and without a password: they hold two places at most, and a
    real client half a second later joins in the third."""
    for password in ("", "pw"):
        host, port = start(program, password=password)
        crowd = Crowd(port, source=OTHER, answering=True)
        try:
            crowd.await_heard(2)
            time.sleep(0.5)
            got = join_outcome(program, port, password)
            if got != "in":
                raise AssertionError("the client was %s (password %r)" % (got, password))
        finally:
            host.close()
            crowd.close()


def case_answering_sockets_of_one_machine(program):
    """Three sockets of the client's own machine that answer the version and say no more: two hold
    places, and a real client of that machine half a second later takes the place of the one
    waiting longest (against a newcomer of their own machine they have a machine's answer time)."""
    host, port = start(program)
    crowd = Crowd(port, answering=True, reconnecting=False)
    try:
        crowd.await_heard(2)
        time.sleep(0.5)
        got = join_outcome(program, port)
        if got != "in":
            raise AssertionError("the client was %s" % got)
    finally:
        host.close()
        crowd.close()


def case_flood(program):
    """Silent sockets of one machine that come back the moment they are closed, many at once: real
    clients of another machine join one after another while they go round."""
    host, port = start(program)
    flood = Crowd(port, count=FLOOD, source=OTHER)
    try:
        flood.await_heard(2)
        time.sleep(0.3)
        for attempt in range(2):
            got = join_outcome(program, port)
            if got != "in":
                raise AssertionError("client %d was %s after %d reconnects" % (attempt, got, flood.reconnects))
    finally:
        # The host first: the sockets' connects then fail at once instead of waiting for its room.
        host.close()
        flood.close()


def case_race(program):
    """Two real clients race for the last place, the host's set-up holding two players: the one
    that connected first joins and the other is closed, even when the host meets both in one
    poll (it is held still while they come)."""
    host, port = start(program)
    players = [join(port, "Ann"), join(port, "Bob")]
    racers = []
    try:
        os.kill(host.process.pid, signal.SIGSTOP)
        try:
            for _ in range(2):
                racers.append(Client(program, port))
                racers[-1].await_connected()
        finally:
            os.kill(host.process.pid, signal.SIGCONT)
        got = [racer.outcome() for racer in racers]
        if got != ["in", "out"]:
            raise AssertionError("the first and second racers were %s" % got)
    finally:
        for racer in racers:
            racer.close()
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
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    only = sys.argv[2:]
    cases = [case_without_password, case_password, case_versions, case_illegal_steps, case_silent_sockets,
             case_silent_crowd, case_answering_sockets, case_answering_sockets_of_one_machine, case_flood, case_race,
             case_leaving_crowd, case_scripted_server]
    failed = 0
    for case in cases:
        if only and case.__name__ not in only:
            continue
        try:
            case(program)
            print("ok   %s" % case.__name__)
        except Exception as error:  # report every case, then fail
            failed += 1
            print("FAIL %s: %s" % (case.__name__, error))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
