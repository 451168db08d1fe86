// The game's first screen served by veltrano-class serve against the same build from a
// plain static server (the browser tests' own: no compression, no caching), in headless
// chromium, on loopback and over an emulated school Wi-Fi; and the bytes each sends.
//   node bench/web/class_page.mjs WEB_DIR VELTRANO_CLASS RESULTS.md
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { launchBrowser, startServer } from '../../web/tests/harness.mjs';

const [webDir, classBin, resultsFile] = process.argv.slice(2);
const loads = 15;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrano-class-page-'));
const networks = [
  { name: 'loopback', conditions: null },
  // 20 Mbit/s down, 5 up, 30 ms each way: a busy classroom's share of the Wi-Fi.
  { name: 'school Wi-Fi (20 Mbit/s, 30 ms)', conditions: { download: 20e6 / 8, upload: 5e6 / 8, latency: 30 } },
];

function startClassServer() {
  const log = [];
  const child = spawn(classBin, ['serve', '--store', path.join(folder, 'class.db'),
    '--socket', path.join(folder, 'class.sock'), '--listen', '127.0.0.1:0', '--web', webDir],
  { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      log.push(chunk.toString());
      const found = log.join('').match(/browsers on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) resolve({ child, url: found[1] });
    });
    child.on('exit', (status) => reject(new Error(`serve ended (${status}): ${log.join('')}`)));
  });
}

function instrument() {
  window.shows = [];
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
}

// One fresh load (a new context: an empty cache); the first show and the bytes received.
async function load(browser, url, conditions) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  let bytes = 0;
  client.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
  if (conditions)
    await client.send('Network.emulateNetworkConditions', { offline: false, ...conditions,
      downloadThroughput: conditions.download, uploadThroughput: conditions.upload });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(url);
  await page.waitForFunction(() => window.shows.length > 0, { timeout: 30000 });
  const shown = await page.evaluate(() => window.shows[0]);
  await context.close();
  return { shown, bytes };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const served = await startClassServer();
const plain = await startServer(webDir);
const { browser, close } = await launchBrowser();
const rows = [];
try {
  for (const network of networks) {
    const servers = [['veltrano-class serve', served.url], ['plain static server', plain.url]];
    const shows = servers.map(() => []);
    const bytes = servers.map(() => 0);
    // Taken in turns, so that neither server has the browser's cold start or a busy
    // moment of the machine to itself.
    for (let i = 0; i < loads; i++)
      for (const [s, [, url]] of servers.entries()) {
        const result = await load(browser, url, network.conditions);
        shows[s].push(result.shown);
        bytes[s] = result.bytes;
      }
    for (const [s, [name]] of servers.entries()) {
      const row = { network: network.name, server: name, median: median(shows[s]),
        fastest: Math.min(...shows[s]), slowest: Math.max(...shows[s]), bytes: bytes[s] };
      rows.push(row);
      console.log(`${row.network}, ${row.server}: first screen ${row.median.toFixed(1)} ms median ` +
        `(${row.fastest.toFixed(1)} to ${row.slowest.toFixed(1)}), ${(row.bytes / 1024).toFixed(1)} KB received`);
    }
  }
} finally {
  await close();
  plain.server.close();
  served.child.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
}

const table = rows.map((r) => `| ${r.network} | ${r.server} | ${r.median.toFixed(1)} ms | ` +
  `${r.fastest.toFixed(1)} to ${r.slowest.toFixed(1)} ms | ${(r.bytes / 1024).toFixed(1)} KB |`).join('\n');
fs.writeFileSync(resultsFile, `# The game's first screen from the class server

\`make bench-class-page\` (bench/web/class_page.sh) on ${os.cpus().length} cores of
${os.cpus()[0].model.trim()}, ${new Date().toISOString().slice(0, 10)}: the browser edition as
\`make web\` builds it, loaded ${loads} times each into a fresh context of headless chromium
(an empty cache), from \`veltrano-class serve --web\` and from the browser tests' plain static
server (the same files, no compression, no caching). The time is from the start of the
navigation to the game's first screen shown; the bytes are all the page received, headers
included. The school Wi-Fi is chromium's network emulation.

| Network | Served by | First screen, median | Range | Received |
|---|---|---|---|---|
${table}
`);
console.log(`bench: ${resultsFile}`);
