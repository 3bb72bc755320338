// The control panel's pure helpers, run from the real main.js.
import assert from "node:assert/strict";
import { test } from "node:test";
import { mainScript } from "./page_script.mjs";

const { escapeHtml, fmtTime } = mainScript();

test("escapeHtml turns any value into text and escapes & < > and the double quote only", () => {
  for (const [value, text] of [
    ['<img src="x" onerror=a()>', "&lt;img src=&quot;x&quot; onerror=a()&gt;"],
    ["Tom & 'Jerry' &amp;", "Tom &amp; 'Jerry' &amp;amp;"],
    [null, "null"],
    [42, "42"],
  ]) {
    assert.equal(escapeHtml(value), text);
  }
});

test("fmtTime gives the local time of day on a 24-hour clock", () => {
  for (const [hours, minutes, seconds, text] of [
    [0, 0, 0, "00:00:00"],
    [9, 5, 9, "09:05:09"],
    [14, 5, 9, "14:05:09"],
    [23, 59, 59, "23:59:59"],
  ]) {
    assert.equal(fmtTime(new Date(2026, 5, 1, hours, minutes, seconds, 999).getTime()), text);
  }
});
