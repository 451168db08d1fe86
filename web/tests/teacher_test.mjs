// The teacher's page in headless chromium, served by veltrano-class serve
// (VELTRANO_CLASS_BIN) after the teacher's link, with stand-in games
// (VELTRANO_PUPIL_CLIENT) playing through the games' socket.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { launchBrowser, screenshot } from './harness.mjs';

const hostile = '<img src=x onerror="window.pwned=1">';
const laptop = { width: 1280, height: 800 };
const tablet = { width: 820, height: 1180 };

// ---- The stand-in server and the pupils ---------------------------------------------------

function lines(child) {
  const reader = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const queued = [];
  reader.on('line', (line) => (waiting.length ? waiting.shift()(line) : queued.push(line)));
  return () => (queued.length ? Promise.resolve(queued.shift()) : new Promise((got) => waiting.push(got)));
}

// veltrano-class serve on a free port with the teacher's files; resolves once it printed
// its address and the teacher's link.
function startServe(dir) {
  const log = [];
  const store = path.join(dir, 'class.db'), socket = path.join(dir, 'games.sock');
  const child = spawn(process.env.VELTRANO_CLASS_BIN, ['serve', '--store', store, '--socket', socket,
    '--listen', '127.0.0.1:0', '--web', process.env.VELTRANO_WEB_SOURCE], { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      log.push(chunk.toString());
      const link = log.join('').match(/(http:\/\/127\.0\.0\.1:\d+)\/teacher\/sign-in\?key=\S+/);
      if (link) resolve({ child, url: link[1], link: link[0], socket, store });
    });
    child.on('exit', (status) => reject(new Error(`serve ended (${status}): ${log.join('')}`)));
  });
}

// A pupil's game through the socket; each step resolves once the server acked it.
async function pupil(server, name) {
  const child = spawn('python3', [process.env.VELTRANO_PUPIL_CLIENT, server.socket, name],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const next = lines(child);
  await next();
  const step = async (line) => {
    child.stdin.write(`${line}\n`);
    if ((await next()) !== 'ok') throw new Error(`the pupil's client failed on ${line}`);
  };
  return {
    answer: (right, state, typed = '') => step(`answer ${right ? 'right' : 'wrong'} ${state} ${typed}`.trim()),
    end: (how) => step(`end ${how}`),
    quit: () => { child.stdin.end('quit\n'); return new Promise((done) => child.on('exit', done)); },
  };
}

// ---- The page -----------------------------------------------------------------------------

async function openTeacher(browser, url, viewport = laptop) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(error.message));
  // A Content-Security-Policy refusal (an inline script or style) shows as a console error.
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
      page.problems.push(message.text());
  });
  // The browser asks for /favicon.ico by itself; every other file must be there.
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico'))
      page.problems.push(`${response.status()} for ${response.url()}`);
  });
  page.feeds = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/teacher/events')) page.feeds++;
  });
  await page.setViewport(viewport);
  page.answer = await page.goto(`${url}/teacher`);
  await page.waitForFunction(() => document.body.dataset.updated, { timeout: 10000 });
  return page;
}

const playingRows = (page) => page.$$eval('#playing tbody tr', (rows) =>
  rows.map((row) => [...row.cells].map((c) => c.textContent)));

async function waitFor(page, what, test, ...args) {
  try {
    await page.waitForFunction(test, { timeout: 15000, polling: 50 }, ...args);
  } catch {
    throw new Error(`the page never showed ${what}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

const axeSource = fs.readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');

// axe-core run in the page (evaluated by the browser's debugger, not a script the CSP sees).
async function axeViolations(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

// ---- The cases ----------------------------------------------------------------------------

const cases = {
  // A hostile name plays; the page shows it as text as the answers come, and no script runs.
  async 'a hostile name is shown as text and the page follows the answers'({ browser, server }) {
    const page = await openTeacher(browser, server.url);
    // The page runs under a policy that allows no inline script: the name could not run even
    // if it were ever put in as markup.
    const policy = page.answer.headers()['content-security-policy'] || '';
    const scripts = (policy.match(/script-src([^;]*)/) || ['', ''])[1];
    expect(scripts.includes("'self'") && !scripts.includes('unsafe-inline') && policy.includes("frame-ancestors 'none'"),
      `the page's policy: ${policy}`);
    const game = await pupil(server, hostile);
    await game.answer(true, 1);
    await waitFor(page, 'the pupil playing', (name) =>
      [...document.querySelectorAll('#playing tbody th')].some((th) => th.textContent === name), hostile);
    await game.answer(true, 0);
    await waitFor(page, 'level 2', () => document.querySelector('#playing tbody .number')?.textContent === '2');
    await game.answer(false, 2, 'Rapid City');
    await waitFor(page, 'the miss', () =>
      [...document.querySelectorAll('#missed tbody .typed')].some((td) => td.textContent === 'Rapid City'));
    const rows = await playingRows(page);
    expect(JSON.stringify(rows) === JSON.stringify([[hostile, '1', '2', '1', '66%']]), `playing: ${JSON.stringify(rows)}`);
    const ohio = await page.$eval('#map li:nth-child(35)', (li) => li.textContent);
    expect(ohio.includes('OH') && ohio.includes('1/1') && ohio.includes('100%'), `Ohio's tile: ${ohio}`);
    const pierre = await page.$$eval('#map li', (lis) => lis.map((li) => li.textContent).find((t) => t.includes('SD')));
    expect(pierre.includes('0/1') && pierre.includes('0%'), `South Dakota's tile: ${pierre}`);
    expect(await page.evaluate(() => window.pwned === undefined && document.querySelectorAll('img').length === 0),
      'the name ran as markup');
    await game.end('break');
    await waitFor(page, 'the finished game', (name) =>
      document.querySelector('#playing-empty').hidden === false &&
      [...document.querySelectorAll('#finished tbody th')].some((th) => th.textContent === name), hostile);
    await game.quit();
    expect(page.problems.length === 0, `page errors: ${page.problems.join('; ')}`);
    // Every change came down the one feed the page opened, not by connecting again.
    expect(page.feeds === 1, `the page opened the feed ${page.feeds} times`);
    const status = await page.$eval('#status', (p) => p.textContent);
    expect(status === 'Live: 0 pupils playing.', `status: ${status}`);
    await page.close();
  },

  // The higher level comes first: a pupil who passes another moves up.
  async 'rows move when an answer comes'({ browser, server }) {
    const page = await openTeacher(browser, server.url);
    const ann = await pupil(server, 'Ann'), bo = await pupil(server, 'Bo');
    await ann.answer(true, 0);
    await waitFor(page, 'Ann first', () => document.querySelector('#playing tbody th')?.textContent === 'Ann');
    await bo.answer(true, 0);
    await bo.answer(true, 1);
    await waitFor(page, 'Bo first', () => document.querySelector('#playing tbody th')?.textContent === 'Bo');
    await ann.quit();
    await bo.quit();
    await page.close();
  },

  // The downloads are byte for byte what `veltrano-class export` writes.
  async 'the CSV downloads are the export'({ browser, server }) {
    const page = await openTeacher(browser, server.url);
    for (const what of ['games', 'answers']) {
      const got = await page.evaluate(async (w) => (await fetch(`/teacher/export/${w}.csv`)).text(), what);
      const want = execFileSync(process.env.VELTRANO_CLASS_BIN, ['export', what, '--store', server.store], { encoding: 'utf8' });
      expect(got === want, `${what}.csv differs from the export:\n${got}\n---\n${want}`);
      expect(got.includes(what === 'games' ? '"<img src=x onerror=""window.pwned=1"">"' : 'Rapid City'), `${what}.csv: ${got}`);
    }
    // Another browser, never signed in, gets none of it.
    const stranger = await browser.createBrowserContext();
    const outside = await stranger.newPage();
    for (const where of ['/teacher', '/teacher/data.json', '/teacher/events', '/teacher/export/answers.csv']) {
      const status = (await outside.goto(`${server.url}${where}`)).status();
      expect(status === 401, `${where} without the cookie: ${status}`);
    }
    await stranger.close();
    const links = await page.$$eval('nav a', (as) => as.map((a) => a.getAttribute('href')));
    expect(links.join() === '/teacher/export/games.csv,/teacher/export/answers.csv', `links: ${links}`);
    await page.close();
  },

  // The keyboard alone: the skip link, then the downloads, each with a visible focus.
  async 'the keyboard reaches everything'({ browser, server }) {
    const page = await openTeacher(browser, server.url);
    const focused = () => page.evaluate(() => document.activeElement.textContent);
    await page.keyboard.press('Tab');
    expect((await focused()) === 'Skip to the pupils playing now', `first Tab: ${await focused()}`);
    await page.keyboard.press('Tab');
    expect((await focused()) === 'Games (CSV)', `second Tab: ${await focused()}`);
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    expect(outline === 'solid', `focus outline: ${outline}`);
    await page.keyboard.press('Tab');
    expect((await focused()) === 'Answers (CSV)', `third Tab: ${await focused()}`);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    await page.keyboard.press('Enter');
    await waitFor(page, 'the skip link followed', () => document.activeElement.id === 'playing-title');
    await page.close();
  },

  // axe-core on the page with pupils playing, missing and finished, at both sizes.
  async 'axe-core finds no violation'({ browser, server }) {
    const game = await pupil(server, 'Cy');
    await game.answer(false, 3, 'Minneapolis');
    for (const viewport of [laptop, tablet]) {
      const page = await openTeacher(browser, server.url, viewport);
      await waitFor(page, 'Cy playing', () =>
        [...document.querySelectorAll('#playing tbody th')].some((th) => th.textContent === 'Cy'));
      const violations = await axeViolations(page);
      expect(violations.length === 0, `at ${viewport.width} x ${viewport.height}:\n${violations.join('\n')}`);
      await page.close();
    }
    await game.quit();
  },

  // Pictures to look at: a class of four, three playing and one done.
  async 'screenshots at 1280 x 800 and on a tablet'({ browser, server }) {
    const names = ['Maya', 'Jonah', 'Priya'];
    const games = [];
    for (const [i, name] of names.entries()) {
      const game = await pupil(server, name);
      for (let n = 0; n < 4 + 3 * i; n++) await game.answer(n % 4 !== 3, n % 5, n % 4 === 3 ? 'Springfield' : '');
      games.push(game);
    }
    for (const [name, viewport] of [['teacher-laptop', laptop], ['teacher-tablet', tablet]]) {
      const page = await openTeacher(browser, server.url, viewport);
      await waitFor(page, 'the class', () => document.querySelectorAll('#playing tbody tr').length >= 3);
      await screenshot(page, name);
      await page.screenshot({ path: path.join(process.env.VELTRANO_SCREENSHOTS, `${name}-full.png`), fullPage: true });
      await page.close();
    }
    for (const game of games) await game.quit();
  },
};

// ---- Running ------------------------------------------------------------------------------

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrano-teacher-'));
const server = await startServe(dir);
const { browser, close } = await launchBrowser();
// Signed in once, as the teacher: the cookie serves every page of this browser.
{
  const page = await browser.newPage();
  await page.goto(server.link);
  await page.close();
}
let passed = 0, failed = 0;
for (const [name, body] of Object.entries(cases)) {
  const started = Date.now();
  try {
    await body({ browser, server });
    passed++;
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${name}\n${error.stack || error}`);
  }
}
await close();
server.child.kill('SIGTERM');
await new Promise((done) => server.child.on('exit', done));
fs.rmSync(dir, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
