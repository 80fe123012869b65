#!/usr/bin/env python3
"""Two whole headless games on loopback: one hosts (-server), one joins (-client=127.0.0.1:port).

Each game runs in a folder of its own with its own settings file, free ports and lock folder. The
client is started once the host's log says it listens; both must reach phase 1 and then quit with
exit code 0 when asked to (a termination signal, which the game takes as its own quit).

Nothing here depends on how fast a game runs its frames: each step waits for what a log says, and
a game quits when the test asks, not after a number of frames (on a loaded machine one game can run
many more frames than the other in the same time). The frame budgets only end a game the test
forgot. The host is held stopped (SIGSTOP) while the client starts, and let go once the client has
begun to connect.

The host quits first, its player still joined, and a new host starts on the same ports at once: the
connection the first host closed still waits out its time on the join port, and the new host must
listen on it all the same.

Usage: two_games.py <path to Quendril> <work folder>
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HOST = "127.0.0.1"
# Generous on a loaded machine; every wait polls a condition and ends as soon as it holds.
DEADLINE = 180.0
POLL = 0.05
# Far more than the test needs: a game quits when the test asks it to.
FRAMES = int(os.environ.get("TWO_GAMES_FRAMES", "100000000"))
PHASE_0 = "[NETWORKING] Entering phase 0"
PHASE_1 = "[NETWORKING] Entering phase 1"


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as probe:
        probe.bind((HOST, 0))
        return probe.getsockname()[1]


def free_ports():
    """A TCP join port and two UDP ports, distinct from each other."""
    ports = set()
    join = free_port(socket.SOCK_STREAM)
    ports.add(join)
    udp = []
    while len(udp) < 2:
        port = free_port(socket.SOCK_DGRAM)
        if port not in ports:
            ports.add(port)
            udp.append(port)
    return join, udp[0], udp[1]


class Game:
    def __init__(self, program, folder, name, ports, frames, arguments):
        self.name = name
        self.folder = os.path.join(folder, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime)
        # The game takes its lock only in a folder that is its user's alone.
        os.chmod(runtime, 0o700)
        join, announce, info = ports
        with open(os.path.join(self.folder, "Quendril.ini"), "w") as settings:
            settings.write("[Quendril]\nJoinPort=%d\nAnnouncePort=%d\nInfoPort=%d\nPlayerName=%s\n"
                           % (join, announce, info, name))
        environment = dict(os.environ)
        environment["QUENDRIL_HEADLESS"] = "1"
        environment["QUENDRIL_HEADLESS_FRAMES"] = str(frames)
        environment["XDG_RUNTIME_DIR"] = runtime
        self.log = os.path.join(self.folder, "Debug.txt")
        self.process = subprocess.Popen([program] + arguments, cwd=self.folder, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def log_text(self):
        try:
            with open(self.log, "r", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def wait_for_line(self, wanted, end):
        while time.monotonic() < end:
            if wanted in self.log_text():
                return
            if self.process.poll() is not None:
                if wanted in self.log_text():
                    return
                raise AssertionError("%s ended (%d) before logging %r" % (self.name, self.process.returncode, wanted))
            time.sleep(POLL)
        raise AssertionError("%s never logged %r" % (self.name, wanted))

    def quit(self, end):
        """Asks the game to quit, as Ctrl-C or a shutdown does, and waits until it has."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.wait_for_exit(end)

    def wait_for_exit(self, end):
        try:
            _, errors = self.process.communicate(timeout=max(1.0, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("%s did not quit" % self.name)
        if self.process.returncode != 0:
            raise AssertionError("%s quit with %d: %s" % (self.name, self.process.returncode,
                                                         errors.decode(errors="replace")[-2000:]))

    def hold(self, held):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGSTOP if held else signal.SIGCONT)

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.kill()
            self.process.communicate()

    def dump(self):
        print("---- %s Debug.txt (tail) ----" % self.name)
        print(self.log_text()[-4000:])


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, folder = sys.argv[1], sys.argv[2]
    end = time.monotonic() + DEADLINE
    server_ports = free_ports()
    server = Game(program, folder, "host", server_ports, FRAMES, ["-server"])
    games = [server]
    try:
        server.wait_for_line(PHASE_1, end)
        # The listening socket takes the connection while the host is stopped.
        server.hold(True)
        client = Game(program, folder, "guest", free_ports(), FRAMES,
                      ["-client=%s:%d" % (HOST, server_ports[0])])
        games.append(client)
        client.wait_for_line(PHASE_0, end)
        server.hold(False)
        client.wait_for_line(PHASE_1, end)
        server.wait_for_line('NetworkID: 1 entered the game as "guest"', end)
        server.quit(end)
        if client.process.poll() is not None:
            raise AssertionError("guest quit (%d) with the host" % client.process.returncode)
        again = Game(program, folder, "host-again", server_ports, FRAMES, ["-server"])
        games.append(again)
        again.wait_for_line(PHASE_1, end)
        for game in games[1:]:
            game.quit(end)
        for game in games:
            if "Discarding Network Message" in game.log_text():
                raise AssertionError("%s discarded a network message" % game.name)
    except AssertionError as error:
        for game in games:
            game.kill()
            game.dump()
        print("FAIL: %s" % error)
        return 1
    print("ok   both games reached phase 1 and quit with 0, and a new host listened on the same port")
    return 0


if __name__ == "__main__":
    sys.exit(main())
