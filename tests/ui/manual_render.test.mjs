// The manual viewer's Markdown renderer, run from the real manual.html: exact HTML for every
// construct, the nesting and closing rules, and hostile text that must stay text.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { manualScript } from "./page_script.mjs";

const { mdToHtml, escHtml, inlineFormat } = manualScript();

const TH = (...cells) => `<table><thead><tr>${cells.map((c) => `<th>${c}</th>`).join("")}</tr></thead><tbody>\n`;
const END_TABLE = "</tbody></table>\n";

function check(cases) {
  for (const [name, markdown, html] of cases) {
    test(name, () => assert.equal(mdToHtml(markdown), html));
  }
}

describe("block rules", () => {
  check([
    ["empty text renders to nothing", "", ""],
    ["headings of one to three #", "# One\n## Two\n### Three", "<h1>One</h1>\n<h2>Two</h2>\n<h3>Three</h3>\n"],
    ["heading keeps trailing # and blanks, any white space after #", "#\tTab ##  ", "<h1>Tab ##  </h1>\n"],
    ["four # is a paragraph", "#### four", "<p>#### four</p>\n"],
    ["# glued to a word is a paragraph", "#word", "<p>#word</p>\n"],
    ["rule, also with blanks around", "---\n  -----  ", "<hr>\n<hr>\n"],
    ["three asterisks are a paragraph", "***", "<p>***</p>\n"],
    ["spaced hyphens are a list item", "- - -", "<ul>\n<li>- -</li>\n</ul>\n"],
    ["quote lines are not joined", "> one *a*\n> two", "<blockquote>one <em>a</em></blockquote>\n<blockquote>two</blockquote>\n"],
    ["> without a blank is a paragraph", ">x", "<p>&gt;x</p>\n"],
    ["paragraph lines are not joined and keep their indent", "a\n  b", "<p>a</p>\n<p>  b</p>\n"],
    [
      "fence with language, lines escaped and not formatted",
      "```js\nif (a < b && *c*) `d`\n\n```",
      '<pre><code class="lang-js">if (a &lt; b &amp;&amp; *c*) `d`\n\n</code></pre>\n',
    ],
    ["fence without language; text after the closing backticks ignored", "```\nx\n``` tail\nafter", '<pre><code class="lang-">x\n</code></pre>\n<p>after</p>\n'],
    ["an unclosed fence runs to the end", "```\na\n", '<pre><code class="lang-">a\n\n</code></pre>\n'],
  ]);
});

describe("tables", () => {
  check([
    [
      "head, skipped separator, rows, empty and formatted cells",
      "| A | **B** |\n|---|---|\n| 1 | `x` |\n| | y |",
      TH("A", "<strong>B</strong>") + "<tr><td>1</td><td><code>x</code></td></tr>\n<tr><td></td><td>y</td></tr>\n" + END_TABLE,
    ],
    ["the line after the head is dropped whatever it holds", "| A |\nlost\n| 1 |", TH("A") + "<tr><td>1</td></tr>\n" + END_TABLE],
    ["a paragraph closes the table", "| A |\n|-|\ntext", TH("A") + END_TABLE + "<p>text</p>\n"],
    ["a row needs a character between its bars", "||", "<p>||</p>\n"],
    ["a row closes every list", "- a\n  - b\n| A |\n|-|", "<ul>\n<li>a</li>\n<ul>\n<li>b</li>\n</ul>\n</ul>\n" + TH("A") + END_TABLE],
    ["a list item closes the table", "| A |\n|-|\n- a", TH("A") + END_TABLE + "<ul>\n<li>a</li>\n</ul>\n"],
  ]);
});

describe("lists", () => {
  check([
    ["indent 0, 2, 0: nested list inside the outer one", "- a\n  - b\n- c", "<ul>\n<li>a</li>\n<ul>\n<li>b</li>\n</ul>\n<li>c</li>\n</ul>\n"],
    ["indent 2 then 0: the first list closes, a new one opens", "  - a\n- b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"],
    ["back to an indent between two open lists joins the outer list", "- a\n    - b\n  - c", "<ul>\n<li>a</li>\n<ul>\n<li>b</li>\n</ul>\n<li>c</li>\n</ul>\n"],
    ["an ordered item joins an unordered list of the same indent", "* a\n7. b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"],
    ["ordered list", "1. a\n2. b", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n"],
    ["nested ordered list closes with its own tag", "- a\n  1. b", "<ul>\n<li>a</li>\n<ol>\n<li>b</li>\n</ol>\n</ul>\n"],
    ["plain text between items ends the list", "- a\ntext\n- b", "<ul>\n<li>a</li>\n</ul>\n<p>text</p>\n<ul>\n<li>b</li>\n</ul>\n"],
    ["a blank line ends the list", "- a\n\n- b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"],
    ["a heading, rule, quote or fence ends the list", "- a\n# H\n- b\n---\n- c\n> q\n- d\n```\n```", "<ul>\n<li>a</li>\n</ul>\n<h1>H</h1>\n<ul>\n<li>b</li>\n</ul>\n<hr>\n<ul>\n<li>c</li>\n</ul>\n<blockquote>q</blockquote>\n<ul>\n<li>d</li>\n</ul>\n" + '<pre><code class="lang-"></code></pre>\n'],
    ["marker needs one white space; further blanks are content", "-x\n-  two", "<p>-x</p>\n<ul>\n<li> two</li>\n</ul>\n"],
  ]);
});

describe("inline formatting", () => {
  check([
    ["strong, emphasis, code", "**b** and *e* and `c`", "<p><strong>b</strong> and <em>e</em> and <code>c</code></p>\n"],
    ["three asterisks give em around strong", "***x***", "<p><em><strong>x</strong></em></p>\n"],
    ["emphasis acts inside a code span", "`*x*`", "<p><code><em>x</em></code></p>\n"],
    ["a code span shows an HTML tag escaped", "`<b>`", "<p><code>&lt;b&gt;</code></p>\n"],
    ["link with query string", "[docs](https://example.com/a?b=1&c=2)", '<p><a href="https://example.com/a?b=1&amp;c=2" target="_blank">docs</a></p>\n'],
    ["mailto, anchor and relative links", "[m](mailto:a@b.c) [s](#api) [r](docs/x.md)", '<p><a href="mailto:a@b.c" target="_blank">m</a> <a href="#api" target="_blank">s</a> <a href="docs/x.md" target="_blank">r</a></p>\n'],
    ["formatting inside a link text", "[**b**](HTTP://x)", '<p><a href="HTTP://x" target="_blank"><strong>b</strong></a></p>\n'],
  ]);
});

describe("hostile text stays text", () => {
  check([
    ["script in a paragraph", "<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n"],
    ["markup in a heading", "## <img src=x onerror=alert(1)>", "<h2>&lt;img src=x onerror=alert(1)&gt;</h2>\n"],
    ["markup in a quote", "> <b>x</b>", "<blockquote>&lt;b&gt;x&lt;/b&gt;</blockquote>\n"],
    ["markup in a list item", "- <iframe>", "<ul>\n<li>&lt;iframe&gt;</li>\n</ul>\n"],
    ["markup in table cells", "| <b>h</b> |\n|-|\n| a & b |", TH("&lt;b&gt;h&lt;/b&gt;") + "<tr><td>a &amp; b</td></tr>\n" + END_TABLE],
    ["ampersand and quotes in text", 'fish & "chips" &amp;', '<p>fish &amp; "chips" &amp;amp;</p>\n'],
    ["markup in a link text", "[<b>x</b>](#a)", '<p><a href="#a" target="_blank">&lt;b&gt;x&lt;/b&gt;</a></p>\n'],
    ["a quote cannot leave the href", '[x](a" onmouseover="alert(1))', '<p><a href="a&quot; onmouseover=&quot;alert(1" target="_blank">x</a>)</p>\n'],
    ["javascript: link is plain text", "[x](javascript:alert(1))", "<p>[x](javascript:alert(1))</p>\n"],
    ["scheme in mixed case and split by a tab", "[x](JavaScript:a) [y](java\tscript:a) [z]( vbscript:a)", "<p>[x](JavaScript:a) [y](java\tscript:a) [z]( vbscript:a)</p>\n"],
    ["data: link is plain text", "[x](data:text/html,<script>)", "<p>[x](data:text/html,&lt;script&gt;)</p>\n"],
    ["an entity cannot spell a scheme", "[x](javascript&#58;a)", '<p><a href="javascript&amp;#58;a" target="_blank">x</a></p>\n'],
    ["fence language cannot leave the class", '```x" onclick="a()\n```', '<pre><code class="lang-x&quot; onclick=&quot;a()"></code></pre>\n'],
  ]);
});

describe("CR LF text", () => {
  check([
    [
      "headings, items, rules, fences and blank lines work; rows become paragraphs; CR kept in text",
      "# T\r\n- a\r\n---\r\n\r\n```sh\r\nx\r\n```\r\n| A |\r\ntext\r\n> q\r\n",
      '<h1>T</h1>\n<ul>\n<li>a</li>\n</ul>\n<hr>\n<pre><code class="lang-sh">x\r\n</code></pre>\n<p>| A |\r</p>\n<p>text\r</p>\n<blockquote>q\r</blockquote>\n',
    ],
  ]);
});

test("escHtml replaces & < > only, & first", () => {
  assert.equal(escHtml(`&lt; <a href="x">'`), `&amp;lt; &lt;a href="x"&gt;'`);
});

test("inlineFormat matches left to right without overlap", () => {
  assert.equal(inlineFormat("`a` `b` **c** **d** *e* *f*"), "<code>a</code> <code>b</code> <strong>c</strong> <strong>d</strong> <em>e</em> <em>f</em>");
});
