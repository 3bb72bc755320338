#!/usr/bin/python3
"""Start-up time and idle memory of the desktop program.

Starts the executable offscreen with a fresh home ten times and measures the time from the start
of the process to the first answered GET /status on port 3535; prints the median. After the last
start it lets the program idle and adds up the memory of the program and of the web engine's
helper processes (resident set and proportional set, which counts shared pages once).
Usage: bench/startup_time.py <velquor executable> [starts]
"""
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PORT = 3535


def status_answered():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1) as conn:
            conn.sendall(b"GET /status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
            return conn.recv(16).startswith(b"HTTP/1.1 200")
    except OSError:
        return False


def port_free():
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
        return False
    except OSError:
        return True


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def memory_kib(pid, key):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def start(executable, home):
    env = {
        "HOME": os.path.join(home, "home"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_RUNTIME_DIR": home,
        "PATH": "/usr/bin:/bin",
        "QT_QPA_PLATFORM": "offscreen",
        "QTWEBENGINE_DISABLE_SANDBOX": "1",
    }
    began = time.perf_counter()
    child = subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    while not status_answered():
        if child.poll() is not None or time.perf_counter() - began > 60:
            raise SystemExit("the program did not answer GET /status")
        time.sleep(0.001)
    return child, (time.perf_counter() - began) * 1000


def stop(child):
    child.send_signal(signal.SIGTERM)
    child.wait(timeout=30)
    while not port_free():
        time.sleep(0.01)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    executable = os.path.abspath(sys.argv[1])
    starts = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    if not port_free():
        raise SystemExit(f"port {PORT} is in use")
    times = []
    for i in range(starts):
        with tempfile.TemporaryDirectory() as home:
            child, ms = start(executable, home)
            times.append(ms)
            if i == starts - 1:
                time.sleep(5)  # idle: the page has loaded and answered its first commands
                pids = descendants(child.pid)
                rss = sum(memory_kib(p, "Rss") for p in pids)
                pss = sum(memory_kib(p, "Pss") for p in pids)
            stop(child)
    print(f"cores: {os.cpu_count()}")
    print("start to first GET /status (ms): " + " ".join(f"{t:.0f}" for t in times))
    print(f"median: {statistics.median(times):.0f} ms (goal <= 300 ms)")
    print(f"idle memory over {len(pids)} processes: RSS {rss / 1024:.0f} MiB, "
          f"PSS {pss / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
