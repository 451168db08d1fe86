// The browser edition's benchmarks in headless chromium, served from 127.0.0.1:
//   node bench/web/bench.mjs WEB_DIR COUNTING_WEB_DIR RESULTS.md
// WEB_DIR is the page as `make web` builds it; COUNTING_WEB_DIR the same with every heap
// allocation of the module counted. Prints each figure and writes the results file.
import fs from 'node:fs';
import os from 'node:os';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { enterName, launchBrowser, startServer, waitForRow, waitForScreen, rowOf, ctrl } from '../../web/tests/harness.mjs';
import { describeIdle, measureIdle } from './idle.mjs';

const [webDir, countingDir, resultsFile] = process.argv.slice(2);
const loads = 9;
const keys = 40;
const figures = [];
const started = Date.now();

function figure(name, measured, target, met) {
  figures.push({ name, measured, target, met });
  console.log(`${met ? 'yes' : 'NO '}  ${name}: ${measured} (target: ${target})`);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => `${value.toFixed(1)} ms`;

// In the page, before its scripts: the time of every show on the page's clock (whose
// zero is the start of the navigation), and the next animation frame after each key.
function instrument() {
  window.shows = [];
  window.keyFrames = [];
  let hook;
  Object.defineProperty(window, 'veltrano', {
    configurable: true,
    get: () => hook,
    set(value) {
      hook = value;
      let count = value.screensShown;
      Object.defineProperty(value, 'screensShown', {
        get: () => count,
        set(next) {
          count = next;
          window.shows.push(performance.now());
        },
      });
    },
  });
  window.addEventListener('keydown', () => {
    const at = performance.now();
    const before = window.shows.length;
    requestAnimationFrame((frame) => {
      const shown = window.shows.length > before ? window.shows[before] : null;
      window.keyFrames.push({ at, shown, frame: performance.now(), painted: shown !== null });
    });
  }, true);
}

async function instrumentedPage(browser, url) {
  const context = await browser.createBrowserContext(); // a fresh cache for every load
  const page = await context.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(url);
  await page.waitForFunction(() => window.shows.length > 0, { timeout: 10000 });
  page.closeAll = () => context.close();
  return page;
}

// ---- Sizes ------------------------------------------------------------------------------------

function gzipSize(file) {
  return zlib.gzipSync(fs.readFileSync(`${webDir}/${file}`), { level: 9 }).length;
}
const moduleBytes = gzipSize('veltrano.js') + gzipSize('veltrano.wasm');
const pageBytes = gzipSize('page.js') + gzipSize('index.html');
const oneFileBytes = gzipSize('veltrano.html');
figure('The .wasm and .js together, gzip -9',
  `${(moduleBytes / 1024).toFixed(1)} KB (veltrano.wasm ${gzipSize('veltrano.wasm')} B, veltrano.js ${gzipSize('veltrano.js')} B; ` +
  `with page.js and index.html ${((moduleBytes + pageBytes) / 1024).toFixed(1)} KB; veltrano.html, the one file, ${(oneFileBytes / 1024).toFixed(1)} KB)`,
  'at most 40 KB', moduleBytes <= 40 * 1024);

const { server, url } = await startServer(webDir);
const counting = await startServer(countingDir);
const { browser, close } = await launchBrowser();

// ---- First screen -------------------------------------------------------------------------------

{
  const firstShows = [];
  for (let i = 0; i < loads; i++) {
    const page = await instrumentedPage(browser, url);
    firstShows.push(await page.evaluate(() => window.shows[0]));
    await page.closeAll();
  }
  const m = median(firstShows);
  figure(`First screen shown after the navigation starts, median of ${loads} fresh loads`,
    `${ms(m)} (fastest ${ms(Math.min(...firstShows))}, slowest ${ms(Math.max(...firstShows))})`, 'at most 100 ms', m <= 100);
}

// ---- Key to screen --------------------------------------------------------------------------------

{
  const page = await instrumentedPage(browser, url);
  for (let i = 0; i < keys; i++) {
    await page.keyboard.press(i % 2 === 0 ? 'a' : 'Backspace');
    await new Promise((resume) => setTimeout(resume, 40));
  }
  const frames = await page.evaluate(() => window.keyFrames);
  const painted = frames.filter((f) => f.painted).length;
  const latency = median(frames.filter((f) => f.painted).map((f) => f.shown - f.at));
  const toFrame = median(frames.map((f) => f.frame - f.at));
  figure(`Key to screen: the echo painted before the next animation frame, ${keys} keys`,
    `${painted} of ${frames.length} (key to show, median ${latency.toFixed(2)} ms; key to that frame ${ms(toFrame)})`,
    'every key', painted === frames.length && frames.length === keys);
  await page.closeAll();
}

// ---- Heap allocations ---------------------------------------------------------------------------

{
  // The question table, to answer right.
  const questions = {};
  const table = fs.readFileSync(new URL('../../content/question_bank.h', import.meta.url), 'utf8');
  for (const [, state, capital] of table.matchAll(/\{"([^"]+)", "([^"]+)"\}/g)) questions[state] = capital;
  const lead = '             What is the capital of ';
  const count = (page) => page.evaluate(() => window.veltranoAllocations());

  const page = await instrumentedPage(browser, counting.url);
  const beforeFirst = await count(page);
  await enterName(page, 'Al');
  await page.keyboard.type('1');
  await waitForRow(page, 14, '[18]', 60);
  let after = (await count(page)) - beforeFirst;
  await ctrl(page, 'c');
  await waitForScreen(page, (t) => t.exitStatus === 255, 'the break');

  await page.keyboard.press('x'); // a fresh run on a fresh instance, for a game
  await waitForRow(page, 12, 'What is your name? ');
  const gameStart = await count(page);
  await enterName(page, 'Al');
  await page.keyboard.type('2');
  for (let answer = 0; answer < 4; answer++) {
    const s = await waitForScreen(page, (t) => rowOf(t.cells, 20).startsWith(lead) && rowOf(t.cells, 20).trimEnd().endsWith('?'), 'a question');
    const state = rowOf(s.cells, 20).slice(lead.length).trimEnd().slice(0, -1);
    await page.keyboard.type(answer % 2 === 0 ? questions[state] : 'Nowhere');
    await page.keyboard.press('Enter');
    await waitForScreen(page, (t) => !rowOf(t.cells, 20).startsWith(lead), 'the verdict');
  }
  await waitForScreen(page, (t) => rowOf(t.cells, 20).startsWith(lead), 'the next question');
  after += (await count(page)) - gameStart;
  figure('Heap allocations in the module after the first screen: name, menu, three countdown steps; a fresh run\'s name, menu and a game of four answers',
    `${after} (${beforeFirst} before the first screen)`, '0', after === 0);
  await page.closeAll();
}

// ---- At rest ----------------------------------------------------------------------------------------

{
  // The page before its blink moved from timers to animated images (commit 19b92be), as
  // measured by this same procedure on this machine.
  const before = '10.27 to 10.67 ms a second, 8.6 to 8.7 page wake-ups a second, the whole browser 61 ms a second; ' +
    'hidden 3.40 to 3.73 ms a second, 17.5 wake-ups a second';
  const idle = await measureIdle(browser, url);
  figure('At rest: the menu, nothing typed, 10 s in view: the main thread\'s task time',
    `${describeIdle(idle.shown)}; before: ${before}`, 'at most 1 ms a second, no page wake-up',
    idle.shown.taskMsPerS <= 1 && idle.shown.wakeUpsPerS === 0);
  figure('At rest, the page hidden behind another tab (10 s): the page\'s own work',
    `${describeIdle(idle.hidden)} (${idle.hiddenState})`, 'no script, no page wake-up',
    idle.hidden.scriptMsPerS === 0 && idle.hidden.wakeUpsPerS === 0 && idle.hiddenState === 'hidden');
}

// ---- Countdown --------------------------------------------------------------------------------------

{
  const page = await instrumentedPage(browser, url);
  await enterName(page, 'Al');
  const before = await page.evaluate(() => window.shows.length);
  await page.keyboard.type('1');
  await page.waitForFunction((n) => window.shows.length >= n + 21, { timeout: 80000, polling: 200 }, before);
  const shows = (await page.evaluate(() => window.shows)).slice(before, before + 21);
  const start = shows[0];
  const offsets = shows.map((t) => t - start);
  const early = Math.min(...offsets.slice(1).map((t, k) => t - (k + 1) * 3333));
  const late = Math.max(...offsets.slice(1).map((t, k) => t - (k + 1) * 3333));
  const total = offsets[20];
  figure('Countdown, instructions: 20 steps of 3,333 ms, from the first step\'s show to the menu\'s',
    `${total.toFixed(2)} ms total; each step from ${early.toFixed(2)} to +${late.toFixed(2)} ms of its time`,
    'within 5 ms of 66,660 ms, no step early', Math.abs(total - 66660) <= 5 && early >= 0);
  await page.closeAll();
}

await close();
server.close();
counting.server.close();

// ---- The results file ---------------------------------------------------------------------------------

const commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
const chromium = execFileSync(process.env.CHROMIUM || '/usr/bin/chromium', ['--version'], { encoding: 'utf8' }).trim();
const emcc = execFileSync('sh', ['-c', 'NODE_PATH=/usr/share/nodejs emcc --version | head -1'], { encoding: 'utf8' }).trim();
const seconds = Math.round((Date.now() - started) / 1000);
const lines = [
  '# Benchmark results: the browser edition',
  '',
  `Written by \`make bench-web\` (bench/web/run.sh) on ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC,`,
  `game at commit ${commit}; the run took ${Math.floor(seconds / 60)} min ${seconds % 60} s.`,
  '',
  '| Machine | |',
  '|---|---|',
  `| CPU | ${os.cpus()[0].model.trim()}, ${os.cpus().length} processors |`,
  `| Browser | ${chromium}, headless, served from 127.0.0.1 |`,
  `| Compiler | ${emcc} |`,
  `| Node | ${process.version} |`,
  '',
  '## Figures',
  '',
  '| Figure | Measured | Target | Met |',
  '|---|---|---|---|',
  ...figures.map((f) => `| ${f.name} | ${f.measured} | ${f.target} | ${f.met ? 'yes' : '**no**'} |`),
  '',
  'How each is taken: bench/web/method.md.',
  '',
];
fs.writeFileSync(resultsFile, lines.join('\n'));
console.log(`written: ${resultsFile}`);
