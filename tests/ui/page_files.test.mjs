// The page files are stored byte for byte in the executable: UTF-8 without BOM, CR LF only.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { test } from "node:test";
import { uiDir } from "./page_script.mjs";

for (const name of readdirSync(uiDir)) {
  test(`${name}: UTF-8 without BOM, CR LF line ends, ends with CR LF`, () => {
    const bytes = readFileSync(uiDir + name);
    assert.notDeepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], "byte-order mark");
    const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    assert.ok(text.endsWith("\r\n"), "last line not ended by CR LF");
    const bare = text.search(/\r(?!\n)|(?<!\r)\n/);
    assert.equal(bare, -1, `lone CR or LF at offset ${bare}`);
  });
}
