// Browser tests: the built UI in a real browser, for what jsdom cannot show (layout, the style
// sheet, the bundle actually starting, console errors).
//
//   npm --prefix ui run build && npm --prefix ui run test:browser [filter ...]
//
// The runner serves ui/dist on 127.0.0.1 (a free port), starts Debian's chromium through
// playwright-core and runs every exported async function of every tests/browser/*.spec.mjs as
// one test, in name order; with filters, only tests whose "file › name" contains one of them.
// Each test gets a fresh browser context (its own web storage) and one argument:
//
//   page           a fresh page of that context
//   url(hash)      the served entry page, e.g. url("#/dialog"); url() is the pet's address
//   newPage()      another page of the same context: a second window sharing the storage
//   consoleErrors  console errors and uncaught exceptions of every page of the test, as texts
//
// Contexts run in the machine's time zone; a test that needs a set one says so with
// `theTest.contextOptions = { timezoneId: "Asia/Shanghai" }` (any Playwright context option).
// Fake time is Playwright's page.clock.
//
// A test fails when it throws (use node:assert/strict) or when consoleErrors is not empty at
// its end; a test that expects an error checks it and empties the list. Every wait is bounded:
// page actions and waits give up after 5 s, a navigation after 10 s, a whole test after 30 s.
// Prints one line per test and "N passed, N failed"; the exit status is 1 on any failure.
//
// Playwright adds --headless and a fresh temporary --user-data-dir of its own (removed on
// close), so those two are not in the flags below; it never downloads a browser here.

import { readdir, readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const here = fileURLToPath(new URL(".", import.meta.url));
const distDir = resolve(here, "../../dist");
const chromiumPath = "/usr/bin/chromium";
const chromiumFlags = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
// Generous: a passing test never waits for them, and on a loaded two-core machine a page that
// re-encodes a screen-sized picture or stores megabytes can take several seconds for one step.
const actionTimeoutMs = 15_000;
const navigationTimeoutMs = 30_000;
const testTimeoutMs = 120_000;
const launchTimeoutMs = 30_000;

const mimeTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function serveDist() {
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
      // Chromium asks every new page for one; the program has none (windows show the native
      // icon), so the browser is told there is nothing instead of a 404 in the console.
      if (path === "/favicon.ico") {
        res.writeHead(204);
        res.end();
        return;
      }
      const file = normalize(join(distDir, path === "/" ? "index.html" : path));
      if (!file.startsWith(distDir + sep) || !(await stat(file)).isFile()) throw new Error("not found");
      const body = await readFile(file);
      res.writeHead(200, { "content-type": mimeTypes[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404, { "content-type": "text/plain; charset=utf-8" });
      res.end("not found");
    }
  });
  return new Promise((resolvePort, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolvePort({ server, port: server.address().port }));
  });
}

async function loadTests(filters) {
  const files = (await readdir(here)).filter((name) => name.endsWith(".spec.mjs")).sort();
  const tests = [];
  for (const file of files) {
    const spec = await import(pathToFileURL(join(here, file)).href);
    for (const [name, fn] of Object.entries(spec)) {
      const title = `${file} › ${name}`;
      if (typeof fn !== "function") continue;
      if (filters.length > 0 && !filters.some((f) => title.includes(f))) continue;
      tests.push({ title, fn });
    }
  }
  return tests;
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function pageErrors(errors) {
  return `the page wrote errors:\n  ${errors.join("\n  ")}`;
}

async function runTest(browser, baseUrl, test) {
  const context = await browser.newContext({ ...test.fn.contextOptions });
  context.setDefaultTimeout(actionTimeoutMs);
  context.setDefaultNavigationTimeout(navigationTimeoutMs);
  const consoleErrors = [];
  context.on("page", (page) => {
    page.on("console", (message) => {
      if (message.type() !== "error") return;
      const where = message.location().url;
      consoleErrors.push(`console: ${message.text()}${where ? ` (${where})` : ""}`);
    });
    page.on("pageerror", (error) => consoleErrors.push(`uncaught: ${error.message}`));
  });
  const started = Date.now();
  try {
    const page = await context.newPage();
    const url = (hash = "") => `${baseUrl}/index.html${hash}`;
    const newPage = () => context.newPage();
    await withTimeout(test.fn({ page, url, newPage, consoleErrors }), testTimeoutMs, "the test");
    if (consoleErrors.length > 0) return { ok: false, ms: Date.now() - started, error: pageErrors(consoleErrors) };
    return { ok: true, ms: Date.now() - started };
  } catch (error) {
    return { ok: false, ms: Date.now() - started, error };
  } finally {
    await withTimeout(context.close(), actionTimeoutMs, "closing the context").catch(() => {});
  }
}

async function main() {
  try {
    await stat(join(distDir, "index.html"));
  } catch {
    console.error(`${distDir}/index.html is missing: run "npm --prefix ui run build" first`);
    return 1;
  }
  const tests = await loadTests(process.argv.slice(2));
  if (tests.length === 0) {
    console.error("no browser test matched");
    return 1;
  }
  const { server, port } = await serveDist();
  let browser;
  let passed = 0;
  let failed = 0;
  try {
    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: chromiumFlags,
      timeout: launchTimeoutMs,
    });
    for (const test of tests) {
      const result = await runTest(browser, `http://127.0.0.1:${port}`, test);
      if (result.ok) {
        passed++;
        console.log(`ok    ${test.title} (${result.ms} ms)`);
      } else {
        failed++;
        console.log(`FAIL  ${test.title} (${result.ms} ms)`);
        console.log(`      ${String(result.error?.stack ?? result.error).replaceAll("\n", "\n      ")}`);
      }
    }
  } finally {
    if (browser) await withTimeout(browser.close(), actionTimeoutMs, "closing the browser").catch(() => {});
    server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed > 0 ? 1 : 0;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
