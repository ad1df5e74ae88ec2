// The line's page: a snapshot of the line, then its events as they come (server-sent events).
// Every text from the line is set as text (textContent), never as markup.
"use strict";

const state = { snapshot: null, units: new Map() };

function unitKey(station, port) { return station + "\u0000" + port; }

function cell(row, text, className) {
  const td = document.createElement("td");
  td.textContent = text === null || text === undefined ? "" : String(text);
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

function fill(tableId, rows, emptyText, columns) {
  const body = document.querySelector("#" + tableId + " tbody");
  const fresh = document.createElement("tbody");
  for (const build of rows) fresh.appendChild(build);
  if (rows.length === 0) {
    const row = document.createElement("tr");
    const td = cell(row, emptyText, "empty");
    td.colSpan = columns;
    fresh.appendChild(row);
  }
  body.replaceWith(fresh);
}

function hostOf(station) {
  const found = (state.snapshot ? state.snapshot.stations : []).find((s) => s.station === station);
  return found ? found.host : "";
}

function figuresOf(station) {
  for (const batch of state.snapshot.report.batches)
    for (const s of batch.stations) if (s.station === station) return s;
  return null;
}

function time(iso) { return iso ? iso.replace("T", " ").replace("Z", " UTC") : ""; }
function perHour(value) { return Math.round(value || 0).toString(); }

function renderStations() {
  const rows = state.snapshot.stations.map((s) => {
    const f = figuresOf(s.station) || {};
    const row = document.createElement("tr");
    row.dataset.station = s.station;
    cell(row, "station " + s.station + " (process " + s.pid + ")");
    cell(row, s.host, "host");
    cell(row, s.state, "state " + s.state);
    cell(row, time(s.since), "since");
    cell(row, f.done || 0, "number done");
    cell(row, f.failed || 0, "number failed");
    cell(row, f.interrupted || 0, "number interrupted");
    cell(row, perHour(f.units_per_hour), "number per-hour");
    return row;
  });
  fill("stations", rows, "No station yet.", 8);
}

function renderUnits() {
  const units = Array.from(state.units.values()).sort((a, b) => a.station - b.station || (a.port < b.port ? -1 : 1));
  const rows = units.map((u) => {
    const row = document.createElement("tr");
    row.dataset.station = u.station;
    row.dataset.port = u.port;
    const host = hostOf(u.station);
    cell(row, "station " + u.station + (host ? " on " + host : ""));
    cell(row, u.port, "port");
    cell(row, u.serial || "", "serial");
    cell(row, u.step || "", "step");
    const td = cell(row, "", "progress");
    const bar = document.createElement("progress");
    bar.max = 100;
    bar.value = u.percent || 0;
    td.appendChild(bar);
    const label = document.createElement("span");
    label.className = "percent";
    label.textContent = " " + (u.percent || 0) + " %";
    td.appendChild(label);
    return row;
  });
  fill("units", rows, "No unit in progress.", 5);
}

function renderBatches() {
  const rows = state.snapshot.report.batches.map((b) => {
    const row = document.createElement("tr");
    row.dataset.batch = b.batch;
    cell(row, b.batch, "batch");
    cell(row, b.done, "number done");
    cell(row, b.failed, "number failed");
    cell(row, b.interrupted, "number interrupted");
    cell(row, b.in_flight, "number in-flight");
    cell(row, b.serial_first === null ? "none" : b.serial_first + "\u2013" + b.serial_last, "range");
    cell(row, b.taken_not_burnt, "number not-burnt");
    cell(row, b.duplicates, "number duplicates");
    cell(row, perHour(b.units_per_hour), "number per-hour");
    return row;
  });
  fill("batches", rows, "No batch yet.", 9);
}

function renderEnds() {
  const rows = state.snapshot.ends.map((e) => {
    const row = document.createElement("tr");
    cell(row, time(e.ended), "ended");
    cell(row, "station " + e.station, "station");
    cell(row, e.port, "port");
    cell(row, e.serial, "serial");
    cell(row, e.outcome, "outcome outcome-" + String(e.outcome).replace(/[^a-z-]/g, ""));
    cell(row, e.reason, "reason");
    cell(row, e.installed_before, "before");
    cell(row, e.installed_after, "after");
    return row;
  });
  fill("ends", rows, "No unit has ended yet.", 8);
}

function renderReasons() {
  const rows = state.snapshot.reasons.map((r) => {
    const row = document.createElement("tr");
    cell(row, r.reason, "reason");
    cell(row, r.count, "number");
    return row;
  });
  fill("reasons", rows, "No failure.", 2);
}

const SVG = "http://www.w3.org/2000/svg";
function svg(name, attributes, text) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  if (text !== undefined) element.textContent = text;
  return element;
}

function renderChart() {
  const chart = document.getElementById("chart");
  const hours = state.snapshot.hourly;
  const most = Math.max(1, ...hours.map((h) => h.done + h.failed));
  const width = 400 / Math.max(1, hours.length);
  const parts = [];
  hours.forEach((h, i) => {
    const x = i * width + 4;
    const done = (h.done / most) * 100;
    const failed = (h.failed / most) * 100;
    parts.push(svg("rect", { class: "bar", x: x, y: 110 - done, width: width - 8, height: done }));
    parts.push(svg("rect", { class: "failed", x: x, y: 110 - done - failed, width: width - 8, height: failed }));
    parts.push(svg("text", { x: x, y: 108 - done - failed }, String(h.done)));
    parts.push(svg("text", { x: x, y: 124 }, h.hour.substring(11, 16)));
  });
  chart.replaceChildren(...parts);
}

function render() {
  if (!state.snapshot) return;
  renderStations();
  renderUnits();
  renderBatches();
  renderEnds();
  renderReasons();
  renderChart();
}

function takeSnapshot(snapshot) {
  state.snapshot = snapshot;
  state.units = new Map();
  for (const u of snapshot.units) state.units.set(unitKey(u.station, u.port), u);
  render();
}

function takeProgress(p) {
  const key = unitKey(p.station, p.port);
  if (p.ended) state.units.delete(key);
  else state.units.set(key, Object.assign(state.units.get(key) || {}, p));
  renderUnits();
}

function connect() {
  const status = document.getElementById("connection");
  const events = new EventSource("/events");
  events.addEventListener("open", () => { status.textContent = "live"; status.className = "on"; });
  events.addEventListener("error", () => { status.textContent = "reconnecting"; status.className = "off"; });
  events.addEventListener("snapshot", (e) => takeSnapshot(JSON.parse(e.data)));
  events.addEventListener("progress", (e) => takeProgress(JSON.parse(e.data)));
}

connect();
