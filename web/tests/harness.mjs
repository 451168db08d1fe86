// What the browser tests share: a static server for the built page on 127.0.0.1,
// Debian's chromium through puppeteer-core, and readers of the page's test hook.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

export const webDir = process.env.VELTRANO_WEB_DIR;
// A wait's last guard, never a measure: only a page that never gets there meets it, however
// loaded the machine is.
export const lastGuardMs = 60000;
export const shotsDir = process.env.VELTRANO_SCREENSHOTS || path.join(os.tmpdir(), 'veltrano-shots');

// ---- Serving the page ---------------------------------------------------------------------

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon' };

// `hold(name)` keeps a file back; `stop()` closes it and every connection, so that
// the browser can reach nothing of it.
export async function startServer(dir = webDir) {
  const held = new Map(); // a file's name: what its requests wait for
  const server = http.createServer(async (request, response) => {
    const name = new URL(request.url, 'http://x').pathname.replace(/^\/+/, '').replace(/(^|\/)$/, '$1index.html');
    if (held.has(name)) await held.get(name);
    const file = path.join(dir, path.normalize(name));
    fs.readFile(file, (error, data) => {
      if (error || !file.startsWith(dir)) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store' });
      response.end(data);
    });
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const stop = () => new Promise((done) => {
    server.close(done);
    server.closeAllConnections();
  });
  // Holds the answers for file `name` until the function it returns is called.
  const hold = (name) => {
    let release;
    held.set(name, new Promise((done) => (release = done)));
    return () => {
      held.delete(name);
      release();
    };
  };
  const served = { server, url: `http://127.0.0.1:${server.address().port}/`, stop, hold };
  return served;
}

// ---- The browser ----------------------------------------------------------------------------

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (fs.existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  try {
    return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

export async function launchBrowser() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrano-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
    ignoreDefaultArgs: ['--enable-automation'] });
  const close = async () => {
    await browser.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return { browser, close };
}

// A fresh page at the game's first screen.
export async function openGame(browser, url, { viewport = { width: 1400, height: 900 }, beforeLoad } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url);
  if (!beforeLoad) await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: lastGuardMs });
  return page;
}

// ---- Reading the screen ---------------------------------------------------------------------

export async function screen(page) {
  return page.evaluate(() => ({
    cells: window.veltrano.cells(),
    cursor: window.veltrano.cursor(),
    shown: window.veltrano.screensShown,
    exitStatus: window.veltrano.exitStatus,
  }));
}

// Row y (1-based) as text, one character a code page 437 byte (latin1 for the ASCII range).
export function rowOf(cells, y, from = 1, to = 80) {
  let text = '';
  for (let x = from; x <= to; x++) text += String.fromCharCode(cells[(y - 1) * 80 + x - 1][0]);
  return text;
}

export const cellAt = (cells, x, y) => cells[(y - 1) * 80 + x - 1];

// Waits until the page's screen satisfies `test` (a function of the screen, run here).
export async function waitForScreen(page, test, what, timeout = lastGuardMs) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await screen(page);
    if (test(last)) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}\n${dumpText(last.cells)}`);
    await new Promise((resume) => setTimeout(resume, 20));
  }
}

export const waitForRow = (page, y, text, x = 1) =>
  waitForScreen(page, (s) => rowOf(s.cells, y, x, x + text.length - 1) === text, `row ${y} "${text}"`);

export function dumpText(cells) {
  const rows = [];
  for (let y = 1; y <= 25; y++) rows.push(printable(rowOf(cells, y)));
  return rows.join('\n');
}

function printable(text) {
  return text.replace(/[^\x20-\x7e]/g, (c) => (c === '\x02' ? '@' : c === '\xdb' ? '#' : '~'));
}

// Cell for cell: text, then attributes, each differing row as expected beside actual.
export function compareScreens(expected, actual, name) {
  const problems = [];
  for (let y = 1; y <= 25; y++) {
    const want = rowOf(expected.cells, y), got = rowOf(actual.cells, y);
    if (want !== got) problems.push(`${name}: text row ${y}\n  expected |${printable(want)}|\n  actual   |${printable(got)}|`);
    const attributes = (cells) => cells.slice((y - 1) * 80, y * 80).map((c) => c[1].toString(16).padStart(2, '0')).join('');
    const wantA = attributes(expected.cells), gotA = attributes(actual.cells);
    if (wantA !== gotA) problems.push(`${name}: attribute row ${y}\n  expected |${wantA}|\n  actual   |${gotA}|`);
  }
  if (expected.cursor.join() !== actual.cursor.join())
    problems.push(`${name}: cursor expected ${expected.cursor} actual ${actual.cursor}`);
  if (problems.length) throw new Error(problems.join('\n'));
}

// ---- Typing -----------------------------------------------------------------------------------

export async function ctrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

// From the first screen to the menu, as player `name`.
export async function enterName(page, name = 'Al') {
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await waitForRow(page, 12, `${name}? `);
  await page.keyboard.type('y');
  return waitForRow(page, 13, '5...Quit', 25);
}

export async function screenshot(page, name) {
  fs.mkdirSync(shotsDir, { recursive: true });
  await page.screenshot({ path: path.join(shotsDir, `${name}.png`) });
}

// ---- The font ---------------------------------------------------------------------------------

// The 16 rows of glyph `byte`, from the generated table the page draws with.
export function glyphRows(byte) {
  const source = fs.readFileSync(new URL('../vga_font.cpp', import.meta.url), 'utf8');
  const match = source.match(new RegExp(`\\{([^}]*)\\}, // ${byte}\\n`));
  return match[1].split(',').map((v) => parseInt(v, 16));
}

// ---- Running ----------------------------------------------------------------------------------

export function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// Runs the named cases, each on a fresh page; prints each result; exits 1 on a failure.
export async function runCases(cases) {
  const { server, url } = await startServer();
  const { browser, close } = await launchBrowser();
  let failed = 0;
  for (const [name, body] of Object.entries(cases)) {
    const started = Date.now();
    try {
      await body(browser, url);
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed++;
      console.log(`FAIL ${name}\n${error.stack || error}`);
    }
  }
  await close();
  server.close();
  process.exit(failed ? 1 : 0);
}
