// The browser edition served by veltrano-class serve, in chromium: the game starts under
// the server's Content-Security-Policy with no violation, its files come compressed with
// their types, the teacher's link signs in with a cookie the page's script cannot read,
// and another site's page cannot read the class's data.
//   node class_served_test.mjs (VELTRANO_WEB_DIR: the built page; VELTRANO_CLASS_BIN)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { launchBrowser, startServer, webDir } from './harness.mjs';

const classBin = process.env.VELTRANO_CLASS_BIN;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrano-class-web-'));

// veltrano-class serve on a free port; resolves with its address and teacher's link.
function startClassServer() {
  const log = [];
  const child = spawn(classBin, ['serve', '--store', path.join(folder, 'class.db'),
    '--socket', path.join(folder, 'class.sock'), '--listen', '127.0.0.1:0', '--web', webDir],
  { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      log.push(chunk.toString());
      const link = log.join('').match(/(http:\/\/127\.0\.0\.1:\d+\/)teacher\/sign-in\?key=\S+/);
      if (link) resolve({ child, url: link[1], link: link[0] });
    });
    child.on('exit', (status) => reject(new Error(`serve ended (${status}): ${log.join('')}`)));
  });
}

function collectViolations(page) {
  return page.evaluateOnNewDocument(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
      (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
}

const served = await startClassServer();
const other = await startServer(webDir); // another origin: another port
const { browser, close } = await launchBrowser();
let failed = false;
try {
  // The game's first screen, from the class server, under its CSP.
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const responses = new Map();
  page.on('response', (response) => responses.set(new URL(response.url()).pathname, response));
  await collectViolations(page);
  await page.goto(served.url);
  await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.violations), [], 'CSP violations');
  assert.deepEqual(errors, [], 'page errors');
  const wasm = responses.get('/veltrano.wasm');
  assert.ok(wasm, 'veltrano.wasm fetched');
  assert.equal(wasm.headers()['content-type'], 'application/wasm');
  assert.equal(wasm.headers()['content-encoding'], 'gzip');
  const index = responses.get('/');
  assert.equal(index.headers()['cache-control'], 'no-cache');
  assert.match(index.headers()['content-security-policy'], /frame-ancestors 'none'/);
  assert.equal(index.headers()['x-content-type-options'], 'nosniff');
  // The offline copy: the service worker installs from the class server.
  assert.equal(await page.evaluate(() => navigator.serviceWorker.ready.then((ready) => ready.active !== null)), true);
  console.log('ok: the game starts from the class server under its CSP, wasm gzip-compressed');

  // The teacher's link: a cookie the page's scripts cannot read, and then /teacher/.
  const teacher = await browser.newPage();
  await teacher.goto(served.link);
  await teacher.waitForFunction(() => location.pathname === '/teacher/', { timeout: 10000 });
  const cookies = await teacher.cookies();
  const cookie = cookies.find((c) => c.name === 'veltrano_teacher');
  assert.ok(cookie && cookie.httpOnly && cookie.sameSite === 'Strict', JSON.stringify(cookies));
  assert.equal(await teacher.evaluate(() => document.cookie.includes('veltrano_teacher')), false);
  const own = await teacher.evaluate(async () => (await fetch('/teacher/')).status);
  assert.notEqual(own, 401, 'the signed-in teacher is refused');
  console.log('ok: the teacher\'s link signs in; the cookie is HttpOnly and SameSite=Strict');

  // Another site's page in the same browser, whose cookie jar holds the teacher's cookie:
  // its fetch of the class's data is refused, with or without credentials.
  const foreign = await browser.newPage();
  await foreign.goto(other.url);
  const tried = await foreign.evaluate(async (target) => {
    const outcomes = [];
    for (const credentials of ['include', 'omit']) {
      try {
        const response = await fetch(`${target}teacher/`, { credentials });
        outcomes.push(`read ${response.status}`);
      } catch (error) {
        outcomes.push('blocked');
      }
      try {
        const response = await fetch(`${target}teacher/`, { credentials, mode: 'no-cors' });
        outcomes.push(`opaque ${response.type}`);
      } catch (error) {
        outcomes.push('blocked');
      }
    }
    return outcomes;
  }, served.url);
  assert.deepEqual(tried.filter((outcome) => outcome.startsWith('read')), [], tried.join(', '));
  console.log(`ok: another origin's page cannot read the class's data (${tried.join(', ')})`);
} catch (error) {
  failed = true;
  console.error('FAIL:', error.message);
} finally {
  await close();
  other.server.close();
  served.child.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
