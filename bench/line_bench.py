#!/usr/bin/python3
"""The line's page under load (a benchmark, not a test): 8 stations x 8 simulated units on one
batch, at the simulation's real pace, against a PostgreSQL server of its own; run once without a
page server and once with `ovov line serve` and 20 clients following its events.

Reports:
  - the page server's CPU (user + system time over the run's wall time);
  - the database's extra load per unit: transactions (pg_stat_database.xact_commit) per unit with
    the page against without it;
  - the delay from a step seen by a station to an event read by a client (median, 99th percentile):
    each progress event carries the station's time of the change;
  - the line's units per hour with and without the page (target: within 1 %).

  bench/line_bench.py --ovov build/src/cli/ovov --demo build/src/cli/ovov-sim-demo \
      --grants docs/station-grants.sql [--stations 8] [--units 8] [--clients 20]
"""
import argparse
import http.client
import json
import os
import signal
import statistics
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "line"))
import line_test  # noqa: E402  (its PostgreSQL server and line set-up)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def commits(line):
    return int(line.pg.sql("SELECT xact_commit FROM pg_stat_database WHERE datname = '%s'" % line.name))


class Client(threading.Thread):
    """Follows /events and keeps the delay of each progress event."""

    def __init__(self, base, stop):
        super().__init__(daemon=True)
        self.base, self.stop, self.delays = base, stop, []

    def run(self):
        host, port = self.base.rsplit(":", 1)
        connection = http.client.HTTPConnection(host, int(port), timeout=60)
        connection.request("GET", "/events")
        response = connection.getresponse()
        event = None
        while not self.stop.is_set():
            line = response.fp.readline()
            if not line:
                return
            line = line.decode().rstrip("\n")
            if line.startswith("event: "):
                event = line[7:]
            elif line.startswith("data: ") and event == "progress":
                at = json.loads(line[6:]).get("at", 0)
                if at:
                    self.delays.append(time.time() * 1000 - at)


def run_line(args, with_page):
    line = line_test.Line(line_test.PG)
    stop = threading.Event()
    clients, server = [], None
    try:
        if with_page:
            server = line.serve(["--listen", "127.0.0.1:0"])
            clients = [Client(server.base, stop) for _ in range(args.clients)]
            for client in clients:
                client.start()
            cpu_before = cpu_seconds(server.pid)
        before = commits(line)
        started = time.monotonic()
        stations = [line.station(args.units, first=True)]
        stations[0].out.wait_for_line('"state":"waiting"')
        stations += [line.station(args.units) for _ in range(args.stations - 1)]
        for station in stations:
            station.out.wait_for_line('"state":"ended"', limit=1800, count=args.units)
        wall = time.monotonic() - started
        units = args.stations * args.units
        result = {"units": units, "seconds": wall, "units_per_hour": units / wall * 3600,
                  "transactions_per_unit": (commits(line) - before) / units}
        if with_page:
            result["server_cpu_percent"] = (cpu_seconds(server.pid) - cpu_before) / wall * 100
            delays = sorted(d for client in clients for d in client.delays)
            if delays:
                result["delay_ms_median"] = statistics.median(delays)
                result["delay_ms_p99"] = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
                result["events_seen"] = len(delays)
        return result
    finally:
        stop.set()
        line.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ovov", required=True, type=os.path.abspath)
    parser.add_argument("--demo", required=True, type=os.path.abspath)
    parser.add_argument("--grants", required=True, type=os.path.abspath)
    parser.add_argument("--stations", type=int, default=8)
    parser.add_argument("--units", type=int, default=8)
    parser.add_argument("--clients", type=int, default=20)
    args = parser.parse_args()
    line_test.ARGS = argparse.Namespace(ovov=args.ovov, demo=args.demo, grants=args.grants, screenshot="")
    line_test.PG = line_test.PgServer()
    try:
        without = run_line(args, with_page=False)
        with_page = run_line(args, with_page=True)
    finally:
        line_test.PG.stop()
    print(json.dumps({"without_page": without, "with_page": with_page}, indent=2))
    extra = with_page["transactions_per_unit"] - without["transactions_per_unit"]
    change = (with_page["units_per_hour"] / without["units_per_hour"] - 1) * 100
    print("page server CPU: %.1f %%" % with_page.get("server_cpu_percent", 0))
    print("database: %.1f extra transactions per unit with the page" % extra)
    print("step to browser: median %.0f ms, p99 %.0f ms (target: p99 under 1000 ms)"
          % (with_page.get("delay_ms_median", -1), with_page.get("delay_ms_p99", -1)))
    print("units per hour: %.0f without the page, %.0f with it (%+.1f %%; target within 1 %%)"
          % (without["units_per_hour"], with_page["units_per_hour"], change))


if __name__ == "__main__":
    main()
