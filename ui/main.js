// Control panel script: fills the page from the native side, turns every control into a command
// call and reports each outcome as a row of the print log.
"use strict";

const MAX_LOG_ROWS = 200;

let currentSettings = {};
let currentPort = 3535;
let appVersion = "";

// Whether currentSettings holds the stored settings; a save never sends a partial object.
let settingsKnown = false;
// Saves run one after another, each on top of the settings the previous one stored.
let saveQueue = Promise.resolve();

const $ = (id) => document.getElementById(id);

function invoke(name, args = {}) {
  return window.shell.invoke(name, args);
}

function errorText(err) {
  return err instanceof Error ? err.message : String(err);
}

function persistSettings(overrides) {
  const save = async () => {
    if (!settingsKnown) {
      currentSettings = await invoke("get_settings");
      settingsKnown = true;
    }
    const next = { ...currentSettings, ...overrides };
    await invoke("save_settings", { settings: next });
    currentSettings = next;
    return next;
  };
  const result = saveQueue.then(save, save);
  saveQueue = result.catch(() => {});
  return result;
}

function applyTheme(light) {
  document.body.classList.toggle("light", light);
  $("theme-btn").textContent = light ? "🌙" : "☀️";
}

// h23, not hour12:false, which writes midnight as 24:00:00.
function fmtTime(ms) {
  return new Date(ms).toLocaleTimeString("en-US", { hourCycle: "h23" });
}

function escapeHtml(value) {
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

function addLogEntry(entry, append = false) {
  const list = $("log");
  list.querySelector(".log-empty")?.remove();

  const row = document.createElement("div");
  row.className = entry.ok === true ? "log-entry" : "log-entry err";
  const time = document.createElement("span");
  time.className = "time";
  time.textContent = fmtTime(entry.time);
  const printer = document.createElement("span");
  printer.className = "printer";
  printer.innerHTML = escapeHtml(entry.printer);
  const msg = document.createElement("span");
  msg.className = "msg";
  msg.innerHTML = escapeHtml(entry.message);
  row.append(time, printer, msg);

  if (append) {
    list.append(row);
  } else {
    list.prepend(row);
  }
  while (list.children.length > MAX_LOG_ROWS) {
    list.lastElementChild.remove();
  }
}

function logRow(ok, message, printer = "-") {
  addLogEntry({ time: Date.now(), ok, printer, message });
}

async function loadPrinters(selected) {
  let printers = [];
  let listed = true;
  try {
    printers = await invoke("get_printers");
  } catch (err) {
    listed = false;
    logRow(false, "Failed to load printer list: " + errorText(err));
  }
  const options = printers.map((name) => new Option(name, name));
  // A list that could not be read says nothing about the chosen printer: it stays selectable,
  // so that a Save during a spooler outage keeps it.
  if (!listed && selected) {
    options.push(new Option(`${selected} (not found)`, selected));
  }
  const select = $("printer-select");
  select.replaceChildren(new Option("— select printer —", ""), ...options);
  if (selected) {
    select.value = selected;
  }
}

async function applyNetworkState(enabled, port) {
  let ip = null;
  if (enabled) {
    try {
      ip = await invoke("get_local_ip");
    } catch {
      ip = null;
    }
  }
  const endpoint = $("endpoint");
  const endpointNetwork = $("endpoint-network");
  const networkLabel = $("network-label");
  const networkIp = $("network-ip");
  if (enabled && ip) {
    endpoint.classList.add("hidden");
    endpointNetwork.textContent = `http://${ip}:${port}/print`;
    endpointNetwork.classList.remove("hidden");
    networkLabel.textContent = "Network access enabled";
    networkIp.textContent = `This machine's IP: ${ip}`;
    networkIp.classList.remove("hidden");
  } else {
    endpoint.classList.remove("hidden");
    endpointNetwork.classList.add("hidden");
    networkLabel.textContent = "Local only (localhost)";
    networkIp.classList.add("hidden");
  }
}

function applyAutostartInfo(status) {
  $("autostart-toggle").checked = status.enabled === true;
  $("autostart-hint").classList.add("hidden");
}

function showStatus(state, text) {
  const pill = $("status-pill");
  pill.classList.toggle("online", state === "online");
  pill.classList.toggle("offline", state === "offline");
  $("status-text").textContent = text;
}

function serverRunning(info) {
  return info.port !== null && info.port !== undefined && info.port !== 0;
}

// Shows where the server really listens, given the answer of get_server_info and the configured port.
function applyServerInfo(info, configuredPort) {
  if (serverRunning(info)) {
    currentPort = info.port;
    showStatus("online", `Running · port ${info.port} · v${appVersion}`);
  } else {
    currentPort = configuredPort;
    showStatus("offline", `Not running — port ${configuredPort} unavailable`);
    logRow(
      false,
      `Server could not start: port ${configuredPort} is unavailable. Pick a different port below and save.`,
    );
  }
  $("endpoint").textContent = `http://localhost:${currentPort}/print`;
}

async function savePort() {
  const input = $("port-input");
  const port = parseInt(input.value, 10);
  if (!(port >= 1 && port <= 65535)) {
    logRow(false, "Enter a valid port number (1-65535)");
    return;
  }
  try {
    await persistSettings({ port });
  } catch (err) {
    input.value = currentPort;
    logRow(false, "Failed to change port: " + errorText(err));
    return;
  }
  input.value = port;
  // The native side restarts the server only when the port differs from the stored one, so ask
  // where it really listens rather than assume the saved port.
  const info = await invoke("get_server_info").catch(() => ({ port }));
  applyServerInfo(info, port);
  await applyNetworkState($("network-toggle").checked, currentPort);
  if (info.port === port) {
    logRow(true, `Port changed to ${port} — server restarted`);
  } else if (serverRunning(info)) {
    logRow(
      false,
      `Server not restarted: port ${port} is already saved and the server runs on port ${info.port}`,
    );
  }
}

async function init() {
  try {
    currentSettings = await invoke("get_settings");
    settingsKnown = true;
  } catch {
    currentSettings = {};
  }
  applyTheme(currentSettings.light_mode === true);
  await loadPrinters(currentSettings.default_printer ?? "");
  $("network-toggle").checked = currentSettings.network_access === true;

  let info = null;
  try {
    info = await invoke("get_server_info");
  } catch {
    showStatus("offline", "Offline");
  }
  if (info) {
    appVersion = info.version;
    const configuredPort = currentSettings.port ?? info.configured_port;
    $("port-input").value = configuredPort;
    applyServerInfo(info, configuredPort);
  }

  await applyNetworkState(currentSettings.network_access === true, currentPort);

  try {
    applyAutostartInfo(await invoke("get_autostart_status"));
  } catch {
    $("autostart-toggle").disabled = true;
  }

  let entries = [];
  try {
    entries = await invoke("get_logs");
  } catch {
    entries = [];
  }
  for (const entry of entries) {
    addLogEntry(entry, true);
  }
  window.shell.listen("print-log", (event) => addLogEntry(event.payload));
}

$("theme-btn").addEventListener("click", async () => {
  const light = !document.body.classList.contains("light");
  applyTheme(light);
  try {
    await persistSettings({ light_mode: light });
  } catch {
    return;
  }
  invoke("broadcast_theme", { light }).catch(() => {});
});

$("manual-btn").addEventListener("click", () => {
  invoke("open_manual").catch((err) => logRow(false, "Failed to open manual: " + errorText(err)));
});

$("refresh-btn").addEventListener("click", () => loadPrinters($("printer-select").value));

$("save-btn").addEventListener("click", async () => {
  const printer = $("printer-select").value || null;
  try {
    await persistSettings({ default_printer: printer });
    logRow(true, "Default printer saved", printer ?? "-");
  } catch (err) {
    logRow(false, "Failed to save: " + errorText(err));
  }
});

$("port-save-btn").addEventListener("click", savePort);

$("test-btn").addEventListener("click", () => {
  const printer = $("printer-select").value;
  if (!printer) {
    logRow(false, "Select a printer before running a test print");
    return;
  }
  // The outcome reaches the log as the native side's own "print-log" entry.
  invoke("test_print", { printerName: printer }).catch(() => {});
});

$("autostart-toggle").addEventListener("change", async (event) => {
  const toggle = event.target;
  const enabled = toggle.checked;
  try {
    applyAutostartInfo(await invoke("set_autostart_enabled", { enabled }));
    logRow(true, enabled ? "Launch at login enabled" : "Launch at login disabled");
  } catch (err) {
    toggle.checked = !enabled;
    logRow(false, "Failed to update startup setting: " + errorText(err));
  }
});

$("network-toggle").addEventListener("change", async (event) => {
  const toggle = event.target;
  const enabled = toggle.checked;
  try {
    await persistSettings({ network_access: enabled });
  } catch (err) {
    toggle.checked = !enabled;
    logRow(false, "Failed to update network setting: " + errorText(err));
    return;
  }
  await applyNetworkState(enabled, currentPort);
  logRow(
    true,
    enabled
      ? "Network access enabled — server restarted on 0.0.0.0"
      : "Network access disabled — server restarted on localhost",
  );
});

init();
