#!/usr/bin/python3
"""ovov line serve against a real PostgreSQL 15 server (started here, as the station tests start
theirs) and real `ovov --simulate station --db` processes.

LineHttp: who may see the page, and that it takes no write, over plain HTTP.
LinePage: the page in headless Chromium (Selenium): units appear, progress and end without a
reload; its counts are those of `ovov station report --json`; a station killed shows silent, then
its unit interrupted; markup from the database shows as text; the downloads equal the report.

Every wait is for an event, with a generous limit; nothing sleeps for a set time.
"""
import argparse
import csv
import http.client
import io
import json
import os
import pwd
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
PG_BIN = "/usr/lib/postgresql/15/bin"
LIMIT = 120  # seconds: the generous limit of every wait


def wait_for(what, check, limit=LIMIT):
    """Polls `check` until it returns something true; fails after `limit` seconds."""
    end = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("waited %d s for %s" % (limit, what))
        threading.Event().wait(0.05)  # a poll's pace, not a timing: the check decides


class PgServer:
    """initdb into a temporary folder, a Unix socket there, superuser postgres, trust."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="ovov-line-pg-")
        self.user = None
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            self.user = (nobody.pw_uid, nobody.pw_gid)
            os.chown(self.folder, *self.user)
        data = os.path.join(self.folder, "data")
        self._run([PG_BIN + "/initdb", "-D", data, "-U", "postgres", "--auth=trust", "--no-locale", "-E", "UTF8",
                   "--no-sync"])
        with open(os.path.join(data, "postgresql.conf"), "a") as conf:
            conf.write("listen_addresses = ''\nunix_socket_directories = '%s'\nport = 5432\n"
                       "fsync = off\nfull_page_writes = off\nsynchronous_commit = off\ntrack_functions = 'pl'\n"
                       % self.folder)
        self.process = subprocess.Popen([PG_BIN + "/postgres", "-D", data], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, cwd=self.folder, text=True, **self._as_user())
        lines = LineReader(self.process.stdout)
        lines.wait_for_line("ready to accept connections")

    def _as_user(self):
        if not self.user:
            return {}
        return {"user": self.user[0], "group": self.user[1], "extra_groups": []}

    def _run(self, args):
        subprocess.run(args, check=True, cwd=self.folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       **self._as_user())

    def url(self, database, user="postgres"):
        return "host=%s port=5432 dbname=%s user=%s" % (self.folder, database, user)

    def url_with_password(self, database, user, password):
        return "postgresql://%s:%s@%s:5432/%s" % (user, password, self.folder.replace("/", "%2F"), database)

    def sql(self, statement, database="postgres"):
        done = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", "-d", self.url(database),
                               "-c", statement], capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("psql: %s: %s" % (statement, done.stderr))
        return done.stdout.strip()

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class LineReader:
    """Reads a process's output on a thread of its own; waits for lines."""

    def __init__(self, stream):
        self.lines = []
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)
            self.changed.notify_all()

    def wait_for_line(self, text, limit=LIMIT, count=1):
        with self.changed:
            found = self.changed.wait_for(
                lambda: sum(1 for line in self.lines if line and text in line) >= count or None in self.lines,
                timeout=limit)
            matching = [line for line in self.lines if line and text in line]
            if len(matching) < count:
                raise AssertionError("no line with %r in %s" % (text, self.lines[-20:]))
            return matching[count - 1]


class Line:
    """A database with the README's roles and grants, as the station tests make it."""

    counter = 0

    def __init__(self, pg):
        Line.counter += 1
        self.pg = pg
        self.name = "line%d" % Line.counter
        self.folder = tempfile.mkdtemp(prefix="ovov-line-")
        pg.sql('CREATE DATABASE "%s"' % self.name)
        for role in ("ovov_owner", "ovov_station", "ovov_report", "ovov_page"):
            if not pg.sql("SELECT 1 FROM pg_roles WHERE rolname = '%s'" % role):
                pg.sql("CREATE ROLE %s LOGIN" % role)
        pg.sql('GRANT CREATE ON DATABASE "%s" TO ovov_owner' % self.name)
        made = self.ovov(["station", "report", "--db", pg.url(self.name, "ovov_owner")])
        assert made.stdout == "No batch yet.\n", made.stderr
        with open(ARGS.grants) as grants:
            pg.sql(grants.read(), self.name)
        subprocess.run([ARGS.demo, "--write-samples", self.folder], check=True, stdout=subprocess.DEVNULL)
        self.processes = []

    def url(self, user):
        return self.pg.url(self.name, user)

    def sql(self, statement):
        return self.pg.sql(statement, self.name)

    def ovov(self, args):
        return subprocess.run([ARGS.ovov] + args, capture_output=True, text=True, cwd=self.folder)

    def start(self, args):
        process = subprocess.Popen([ARGS.ovov] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   cwd=self.folder)
        process.out = LineReader(process.stdout)
        process.err = LineReader(process.stderr)
        self.processes.append(process)
        return process

    def station(self, units, first=False):
        args = ["--simulate", "--json", "station", "--simulate-units", str(units), "--db",
                self.url("ovov_station"), "--batch", "line", "--log",
                os.path.join(self.folder, "station%d.log" % len(self.processes))]
        if first:
            args += ["--serial", "100", "--serial-offset", "1F0000"]
        return self.start(args)

    def serve(self, more=(), url=None):
        server = self.start(["line", "serve", "--db", url or self.url("ovov_page"), "--batch", "line"] + list(more))
        line = server.out.wait_for_line("The line's page: ")
        server.base = re.search(r"http://(\S+)/ ", line).group(1)
        return server

    def report(self, form):
        done = self.ovov(["station", "report", form, "--batch", "line", "--db", self.url("ovov_report")])
        assert done.returncode == 0, done.stderr
        return done.stdout

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=LIMIT)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def request(base, method, path, headers=None, body=None):
    host, port = base.rsplit(":", 1)
    connection = http.client.HTTPConnection(host.strip("[]"), int(port), timeout=LIMIT)
    connection.request(method, path, body=body, headers=headers or {})
    response = connection.getresponse()
    text = response.read().decode("utf-8", "replace") if method != "HEAD" else ""
    connection.close()
    return response, text


PG = None


def setUpModule():
    global PG
    PG = PgServer()


def tearDownModule():
    PG.stop()


class LineHttp(unittest.TestCase):
    def setUp(self):
        self.line = Line(PG)
        self.addCleanup(self.line.close)

    def test_loopback_page_takes_no_write_and_answers_only_to_loopback_names(self):
        server = self.line.serve(["--listen", "127.0.0.1:0"])
        response, page = request(server.base, "GET", "/")
        self.assertEqual(response.status, 200)
        self.assertIn("<title>Production line</title>", page)
        policy = response.getheader("Content-Security-Policy")
        self.assertIn("default-src 'none'", policy)
        self.assertIn("script-src 'self'", policy)
        self.assertNotIn("unsafe", policy)
        for path in ("/line.js", "/line.css", "/snapshot.json", "/report.csv", "/report.json"):
            self.assertEqual(request(server.base, "GET", path)[0].status, 200, path)
        for method in ("POST", "PUT", "DELETE", "PATCH", "OPTIONS"):
            for path in ("/", "/report.csv", "/events", "/nowhere"):
                response, _ = request(server.base, method, path, body="x")
                self.assertEqual(response.status, 405, (method, path))
                self.assertEqual(response.getheader("Allow"), "GET, HEAD")
        # A page of elsewhere that reaches the server through a name of its own (DNS rebinding).
        response, _ = request(server.base, "GET", "/snapshot.json", {"Host": "line.example:80"})
        self.assertEqual(response.status, 403)

    def test_another_address_needs_the_token_and_a_one_time_link_opens_once(self):
        refused = self.line.ovov(["line", "serve", "--db", self.line.url("ovov_page"), "--listen", "0.0.0.0:0"])
        self.assertEqual(refused.returncode, 2)
        self.assertIn("--token-file", refused.stderr)

        token = "t0ken-" + "9" * 20
        token_file = os.path.join(self.line.folder, "token")
        with open(token_file, "w") as file:
            file.write(token + "\n")
        server = self.line.serve(["--listen", "0.0.0.0:0", "--token-file", token_file])
        link = server.out.wait_for_line("A one-time link")
        path = re.search(r"(/login/[0-9a-f]+)", link).group(1)
        base = "127.0.0.1:" + server.base.rsplit(":", 1)[1]
        for path_seen in ("/", "/snapshot.json", "/events", "/report.csv"):
            response, _ = request(base, "GET", path_seen)
            self.assertEqual(response.status, 401, path_seen)
        response, _ = request(base, "GET", "/", {"Authorization": "Bearer " + token[:-1] + "8"})
        self.assertEqual(response.status, 401)
        response, _ = request(base, "GET", "/", {"Authorization": "Bearer " + token})
        self.assertEqual(response.status, 200)
        self.assertEqual(request(base, "POST", "/", {"Authorization": "Bearer " + token})[0].status, 405)

        response, _ = request(base, "GET", path)
        self.assertEqual(response.status, 303)
        cookie = response.getheader("Set-Cookie")
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        session = cookie.split(";")[0]
        self.assertEqual(request(base, "GET", "/snapshot.json", {"Cookie": session})[0].status, 200)
        self.assertEqual(request(base, "GET", path)[0].status, 403, "a link opens once")
        self.assertEqual(request(base, "GET", "/", {"Cookie": "ovov_line=" + "0" * 64})[0].status, 401)

    def test_the_database_password_reaches_no_page_and_no_output(self):
        url = PG.url_with_password(self.line.name, "ovov_page", "s3cret-pw")
        server = self.line.serve(["--listen", "127.0.0.1:0"], url=url)
        station = self.line.station(1, first=True)
        station.out.wait_for_line('"state":"ended"')
        seen = ""
        for path in ("/", "/line.js", "/snapshot.json", "/report.csv", "/report.json"):
            seen += request(server.base, "GET", path)[1]
        self.assertIn("ovov_page@", seen + "".join(server.out.lines[:1]))
        server.send_signal(signal.SIGTERM)
        self.assertEqual(server.wait(timeout=LIMIT), 0)
        for text in (seen, "\n".join(l for l in server.out.lines if l), "\n".join(l for l in server.err.lines if l)):
            self.assertNotIn("s3cret-pw", text)


    def test_a_station_publishes_its_units_progress_only_while_a_page_watches(self):
        calls = "SELECT coalesce(sum(calls), 0) FROM pg_stat_user_functions WHERE funcname = 'publish_progress'"
        alone = self.line.station(2, first=True)
        alone.out.wait_for_line('"state":"ended"', count=2)
        alone.send_signal(signal.SIGTERM)
        self.assertEqual(alone.wait(timeout=LIMIT), 0)
        self.line.sql("SELECT pg_stat_force_next_flush()")
        self.assertEqual(self.line.sql(calls), "0")

        self.line.serve(["--listen", "127.0.0.1:0"])
        watched = self.line.station(2)
        watched.out.wait_for_line('"state":"ended"', count=2)
        watched.send_signal(signal.SIGTERM)
        self.assertEqual(watched.wait(timeout=LIMIT), 0)
        wait_for("the station's progress to be published", lambda: int(self.line.sql(calls)) > 0)
        self.assertEqual(self.line.sql("SELECT count(*) FROM ovov.unit_progress"), "0",
                         "an ended unit's progress goes")


class LinePage(unittest.TestCase):
    def setUp(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.line = Line(PG)
        self.addCleanup(self.line.close)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1280,1400", "--user-data-dir=" + os.path.join(self.line.folder, "chromium")):
            options.add_argument(argument)
        self.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.addCleanup(self.browser.quit)
        self.browser.set_script_timeout(LIMIT)

    def page(self, script):
        return self.browser.execute_script(script)

    def rows(self, table):
        return self.page("""return Array.from(document.querySelectorAll('#%s tbody tr'))
            .filter((r) => !r.querySelector('.empty'))
            .map((r) => ({station: r.dataset.station, port: r.dataset.port, cells: Array.from(r.cells).map((c) => c.textContent),
                                       percent: r.querySelector('progress') ? r.querySelector('progress').value : null,
                                       elements: r.querySelectorAll('td *:not(progress):not(span)').length}))""" % table)

    def fetch(self, path):
        return self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then((r) => r.text()).then(done, (e) => done('failed: ' + e));", path)

    def test_the_line_live_in_a_browser(self):
        server = self.line.serve(["--listen", "127.0.0.1:0"])
        self.browser.get("http://%s/" % server.base)
        wait_for("the page to follow the line", lambda: self.page(
            "return document.getElementById('connection').textContent") == "live")
        self.page("window.notReloaded = true")

        # Three stations on one batch, two units each, at the simulation's real pace.
        stations = [self.line.station(2, first=True)]
        stations[0].out.wait_for_line('"state":"waiting"')
        stations += [self.line.station(2), self.line.station(2)]

        # Units appear and progress (their bar between 0 and 100 %) with their step.
        moving = wait_for("a unit in progress with its step", lambda: [
            u for u in self.rows("units") if 0 < (u["percent"] or 0) < 100 and u["cells"][3] and u["cells"][2]])
        self.assertRegex(moving[0]["cells"][2], r"^[0-9A-F]+$")
        first_percent = {(u["station"], u["port"]): u["percent"] for u in self.rows("units")}
        wait_for("a unit's progress to move on", lambda: any(
            (u["station"], u["port"]) in first_percent and u["percent"] > first_percent[(u["station"], u["port"])]
            for u in self.rows("units")))
        # ... and end: six ends, done, none in progress.
        wait_for("six units to end", lambda: len([e for e in self.rows("ends") if e["cells"][4] == "done"]) == 6
                 and not self.rows("units"))
        for station in stations:
            station.out.wait_for_line('"state":"ended"', count=2)
        self.assertTrue(self.page("return window.notReloaded === true"), "the page was not reloaded")

        # The page's counts are the report's.
        report = json.loads(self.line.report("--json"))
        batch = report["batches"][0]
        wait_for("the page's batch row to be the report's", lambda: self.batch_row() == self.expected_batch(batch))
        by_station = {str(s["station"]): s for s in batch["stations"]}
        rows = self.rows("stations")
        self.assertEqual(len(rows), 3)
        for row in rows:
            figures = by_station[row["station"]]
            self.assertEqual(row["cells"][1], figures["host"])
            self.assertEqual(row["cells"][2], "alive")
            self.assertEqual(row["cells"][4:7], [str(figures["done"]), str(figures["failed"]),
                                                 str(figures["interrupted"])])
        # The downloads are the report (read again: a station's units per hour moves with its beat).
        wait_for("the CSV download to be the report", lambda: self.fetch("/report.csv") == self.line.report("--csv"))
        wait_for("the JSON download to be the report",
                 lambda: json.loads(self.fetch("/report.json")) == json.loads(self.line.report("--json")))
        self.assertEqual(len(list(csv.reader(io.StringIO(self.fetch("/report.csv"))))), 5)
        self.browser.save_screenshot(ARGS.screenshot)

        # A station killed during its unit's upgrade: silent, then its unit interrupted.
        killed = self.line.station(1)
        row = wait_for("the fourth station's unit in progress", lambda: [
            u for u in self.rows("units") if u["percent"] and u["percent"] > 0 and u["cells"][2]])
        killed_station = row[0]["station"]
        killed.send_signal(signal.SIGKILL)
        killed.wait()
        wait_for("the killed station to show silent", lambda: [
            s for s in self.rows("stations") if s["station"] == killed_station and s["cells"][2] == "silent"])
        wait_for("its unit to end interrupted", lambda: [
            e for e in self.rows("ends") if e["cells"][1] == "station " + killed_station
            and e["cells"][4] == "interrupted"])
        wait_for("no unit in progress", lambda: not self.rows("units"))
        report = json.loads(self.line.report("--json"))
        self.assertEqual(report["batches"][0]["interrupted"], 1)
        wait_for("the page's counts to be the report's again",
                 lambda: self.batch_row() == self.expected_batch(report["batches"][0]))

        # What a transmitter's record holds is shown as text, whatever it holds.
        markup = '<img src=x onerror="window.hit=1"><script>window.hit=2</script><b>TX</b>'
        self.line.sql("INSERT INTO ovov.units (batch, station, port, started, ended, image, outcome, "
                      "installed_before, installed_after, messages) SELECT 'line', id, 'usb-<i>9</i>', now(), now(), "
                      "'x.bin', 'failed', $$%s$$, 'V1.0', $$[\"<b>no</b> answer\"]$$ FROM ovov.stations LIMIT 1" % markup)
        shown = wait_for("the unit with markup to show", lambda: [
            e for e in self.rows("ends") if e["cells"][6] == markup])
        self.assertEqual(shown[0]["cells"][2], "usb-<i>9</i>")
        self.assertEqual(shown[0]["cells"][5], "<b>no</b> answer")
        self.assertEqual(shown[0]["elements"], 0, "no element made of the texts")
        self.assertIsNone(self.page("return window.hit === undefined ? null : window.hit"))
        reasons = [r["cells"][0] for r in self.rows("reasons")]
        self.assertIn("<b>no</b> answer", reasons)
        self.assertTrue(self.page("return window.notReloaded === true"), "the page was not reloaded")

    def batch_row(self):
        rows = self.rows("batches")
        return rows[0]["cells"] if rows else None

    @staticmethod
    def expected_batch(batch):
        return [batch["batch"], str(batch["done"]), str(batch["failed"]), str(batch["interrupted"]),
                str(batch["in_flight"]), "none" if batch["serial_first"] is None
                else batch["serial_first"] + "\u2013" + batch["serial_last"],
                str(batch["taken_not_burnt"]), str(batch["duplicates"]), str(round(batch["units_per_hour"]))]


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--ovov", required=True, type=os.path.abspath)
    parser.add_argument("--demo", required=True, type=os.path.abspath)
    parser.add_argument("--grants", required=True, type=os.path.abspath)
    parser.add_argument("--screenshot", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
