// Loads a page's own script, taken from the real file under ui/, into a fresh context whose
// window.shell answers nothing, and returns the context with the script's functions.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

export const uiDir = fileURLToPath(new URL("../../ui/", import.meta.url));

function fakeElement() {
  return {
    classList: { add() {}, remove() {}, toggle() {}, contains: () => false },
    addEventListener() {},
    append() {},
    replaceChildren() {},
    querySelector: () => null,
    children: [],
    style: {},
  };
}

function context() {
  const pending = () => new Promise(() => {});
  const ctx = {
    window: { shell: { invoke: pending, listen() {} } },
    document: { getElementById: fakeElement, body: fakeElement(), createElement: fakeElement },
  };
  return vm.createContext(ctx);
}

export function loadScript(code, filename) {
  const ctx = context();
  // Top-level const/let stay in the script scope; expose the names the tests need.
  vm.runInContext(code, ctx, { filename });
  return ctx;
}

export function readUi(name) {
  return readFileSync(uiDir + name, "utf8");
}

export function manualScript() {
  const html = readUi("manual.html");
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  if (scripts.length !== 1) {
    throw new Error(`manual.html should hold one inline script, found ${scripts.length}`);
  }
  return loadScript(scripts[0][1], "manual.html");
}

export function mainScript() {
  return loadScript(readUi("main.js"), "main.js");
}
