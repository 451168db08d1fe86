// The browser edition as a web app and as a page: installable, offline, its updates and
// deploys, two builds on one origin; its load, Tab stops and names. The groups app and
// page of browser_test.mjs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { enterName, expect, openGame, rowOf, startServer, waitForScreen, webDir } from './harness.mjs';

// A game under way: its question on row 20, which the test reads.
async function question(page) {
  const s = await waitForScreen(page, (t) => / What is the capital of .*\?$/.test(rowOf(t.cells, 20).trimEnd()), 'a question');
  return rowOf(s.cells, 20).trimEnd();
}

// ---- The web app: installable, offline -----------------------------------------------------------

export const app = {
  async 'installable, with the favicon and the icons of the manifest'(browser, url) {
    const page = await openGame(browser, url);
    const session = await page.createCDPSession();
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    expect(installabilityErrors.length === 0, `installability errors: ${JSON.stringify(installabilityErrors)}`);
    const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
    expect(manifest.display === 'standalone' && manifest.name === 'Veltrano' && manifest.short_name, 'the manifest');
    const icons = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`);
    for (const want of ['192x192 any', '512x512 any', '512x512 maskable'])
      expect(icons.includes(want), `an icon ${want}: ${icons}`);
    const fetched = await page.evaluate((list) => Promise.all(list.map((name) => fetch(name).then((r) => r.status))),
      ['favicon.ico', ...manifest.icons.map((i) => i.src)]);
    expect(fetched.every((status) => status === 200), `the favicon and the icons: ${fetched}`);
    await page.close();
  },
  async 'after one visit the page reloads and plays with its server stopped'(browser) {
    const served = await startServer();
    const page = await openGame(browser, served.url);
    await controlled(page);
    // The cache is the one this build's service worker names, for this folder.
    const version = /const version = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(webDir, 'sw.js'), 'utf8'))[1];
    const names = await page.evaluate(() => caches.keys());
    expect(names.join() === `veltrano-${version} ${served.url}`, `the cache of this build alone: ${names}`);
    await served.stop(); // nothing of the page can come from the network now
    await page.reload();
    await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: 30000 });
    await enterName(page, 'Al');
    await page.keyboard.type('2');
    await question(page);
    expect(page.errors.length === 0, `page errors: ${page.errors}`);
    await page.close();
  },
  async 'a half-done deploy keeps the old build; the whole one says so and waits for a reload'(browser) {
    const dir = copyOfBuild();
    const next = copyOfBuild((d) => fs.appendFileSync(path.join(d, 'page.js'), '\nwindow.veltranoNextBuild = true;\n'));
    const served = await startServer(dir);
    try {
      const page = await openGame(browser, served.url);
      await controlled(page);
      const first = await page.evaluate(() => caches.keys());
      // Caches of builds from before a cache named its folder: this folder's, which the new
      // build drops, and another folder's, which it keeps.
      await page.evaluate(async (url) => {
        await (await caches.open('veltrano-00000000000000aa')).put(url, new Response('this folder'));
        await (await caches.open('veltrano-00000000000000bb')).put(`${url}b/`, new Response('another folder'));
      }, served.url);
      // The next build's worker is there before its page.js, as when a zip is unpacked over
      // the folder: its install fails, and the old build plays on.
      fs.copyFileSync(path.join(next, 'sw.js'), path.join(dir, 'sw.js'));
      expect(await newWorker(page) === 'redundant', 'the half-done build installed');
      expect((await page.evaluate(() => caches.keys())).length === 3, 'the old caches kept');
      await page.reload();
      await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: 30000 });
      expect(await page.evaluate(() => window.veltranoNextBuild) === undefined, 'the old build plays');
      // The rest arrives, while a game is on: the new build installs, and the page says so
      // without a reload.
      await enterName(page, 'Al');
      await page.keyboard.type('2');
      const state = await question(page);
      await page.evaluate(() => (window.veltranoSamePage = true));
      for (const name of ['page.js', 'veltrano.html']) fs.copyFileSync(path.join(next, name), path.join(dir, name));
      expect(await newWorker(page) === 'activated', 'the whole build installed');
      await page.waitForFunction(() => document.getElementById('status').textContent ===
        'A new version is ready: reload when you like', { timeout: 30000 });
      expect(await page.evaluate(() => window.veltranoSamePage) === true && await question(page) === state,
        'the game goes on in the same page');
      const names = (await page.evaluate(() => caches.keys())).sort();
      expect(names.length === 2 && names[0] === 'veltrano-00000000000000bb' && /^veltrano-[0-9a-f]{16} /.test(names[1]) &&
        names[1] !== first[0], `the new build's cache and the other folder's: ${first} then ${names}`);
      await page.reload(); // the next visit runs the new build
      await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: 30000 });
      expect(await page.evaluate(() => window.veltranoNextBuild) === true, 'the new build plays');
      expect(await page.$eval('#status', (e) => e.textContent) === '', 'nothing to say of the version it runs');
      await page.close();
    } finally {
      await served.stop();
      for (const d of [dir, next]) fs.rmSync(d, { recursive: true, force: true });
    }
  },
  async 'two builds in two folders of one origin keep their own offline copies'(browser) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrano-origin-'));
    fs.renameSync(copyOfBuild(), path.join(root, 'a'));
    fs.renameSync(copyOfBuild((d) => fs.appendFileSync(path.join(d, 'page.js'), '\nwindow.veltranoB = true;\n')),
      path.join(root, 'b'));
    const served = await startServer(root);
    try {
      const pages = [];
      for (const folder of ['a', 'b']) {
        const page = await openGame(browser, `${served.url}${folder}/`);
        await controlled(page);
        pages.push(page);
      }
      const names = await pages[0].evaluate(() => caches.keys());
      expect(names.length === 2, `a cache for each folder: ${names}`);
      await served.stop();
      for (const [i, page] of pages.entries()) {
        await page.reload();
        await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: 30000 });
        expect(await page.evaluate(() => window.veltranoB === true) === (i === 1), 'each folder its own build');
        await enterName(page, 'Al');
        await page.close();
      }
    } finally {
      await served.stop();
      fs.rmSync(root, { recursive: true, force: true });
    }
  },
};

// A copy of the served page (the files its worker keeps, the worker and the one-file
// edition; not the build's own files, which a build may be changing), after `change` to
// its files and with a service worker for them from the build's own packager, as the next
// build would write them.
function copyOfBuild(change) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrano-build-'));
  const worker = fs.readFileSync(path.join(webDir, 'sw.js'), 'utf8');
  const files = [...worker.matchAll(/\['([^']+)', 'sha256-/g)].map((m) => m[1]).filter((name) => name !== './');
  for (const name of [...files, 'sw.js', 'veltrano.html', 'icons/veltrano-32.png'])
    fs.cpSync(path.join(webDir, name), path.join(dir, name));
  if (change) {
    change(dir);
    execFileSync('python3', [new URL('../tools/package_page.py', import.meta.url).pathname, dir, ...files]);
  }
  return dir;
}

// The page is its worker's, whose install is done.
const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });

// Asks for the server's worker, which must be new, and waits for its install to end:
// 'activated', or 'redundant' where it failed.
const newWorker = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  const settled = (worker) => new Promise((done) => {
    const check = () => ['activated', 'redundant'].includes(worker.state) && done(worker.state);
    worker.addEventListener('statechange', check);
    check();
  });
  if (registration.installing) await settled(registration.installing); // a visit's own check
  const found = new Promise((done) => registration.addEventListener('updatefound',
    () => done(registration.installing), { once: true }));
  await registration.update().catch(() => {}); // a failed install rejects it in some browsers
  return settled(await found);
});

// ---- The page around the screen: its load, its Tab stops, its names ------------------------------

export const page = {
  async 'the screen\'s place is kept while the script loads: nothing shifts'(browser) {
    const served = await startServer();
    try {
      // Lighthouse's desktop and phone, a window where the help goes behind "?", and a
      // window and a phone with the panel beside.
      for (const viewport of [{ width: 1350, height: 940 }, { width: 1280, height: 800 }, { width: 1280, height: 720 },
        { width: 412, height: 823, isMobile: true, hasTouch: true, deviceScaleFactor: 1.75 },
        { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }]) {
        // The page is painted before its script comes, as on a slow network; each time a
        // first visit, with no worker to serve the script at once.
        const release = served.hold('veltrano.js');
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.setViewport(viewport);
        await page.evaluateOnNewDocument(() => {
          window.layoutShift = 0;
          new PerformanceObserver((list) => list.getEntries().forEach((shift) => (window.layoutShift += shift.value)))
            .observe({ type: 'layout-shift', buffered: true });
        });
        const loaded = page.goto(served.url);
        await page.waitForFunction(() => performance.getEntriesByName('first-paint').length > 0,
          { timeout: 30000 });
        release();
        await loaded;
        await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: 30000 });
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        const shift = await page.evaluate(() => window.layoutShift);
        expect(shift < 0.02, `the layout shift at ${viewport.width} x ${viewport.height}: ${shift}`);
        await context.close();
      }
    } finally {
      await served.stop();
    }
  },
  async 'Tab leaves the screen for the buttons; the hidden input is a stop only under touch'(browser, url) {
    const page = await openGame(browser, url);
    const focused = () => page.evaluate(() => document.activeElement.id);
    expect(await focused() === 'game', 'the screen has the focus');
    await page.keyboard.press('Tab');
    expect(await focused() === 'fullscreen', `Tab from the screen: ${await focused()}`);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    expect(await focused() === 'game', `Shift+Tab back: ${await focused()}`);
    await page.close();

    const phone = await openGame(browser, url, { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true } });
    const box = await phone.$eval('#game', (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    await phone.touchscreen.tap(...box);
    expect(await phone.evaluate(() => document.activeElement.id) === 'keys', 'a tap focuses the input');
    expect(await phone.$eval('#keys', (e) => e.tabIndex) === 0, 'under touch, the input is a Tab stop');
    await phone.mouse.click(...box);
    expect(await phone.$eval('#keys', (e) => e.tabIndex) === -1, 'after a click, it is none');
    await phone.close();
  },
  async 'a heading, a description, and each button\'s name said once'(browser, url) {
    const page = await openGame(browser, url, { viewport: { width: 640, height: 480 } }); // the "?" button shows
    const facts = await page.evaluate(() => ({
      headings: Array.from(document.querySelectorAll('h1'), (h) => h.textContent),
      description: (document.querySelector('meta[name="description"]') || {}).content || '',
    }));
    expect(facts.headings.length === 1 && /Veltrano/.test(facts.headings[0]), `one h1: ${facts.headings}`);
    expect(facts.description.length >= 50, `a meta description: ${facts.description}`);
    const tree = await page.accessibility.snapshot({ interestingOnly: false });
    const buttons = [];
    const walk = (node) => {
      if (node.role === 'button') buttons.push(node);
      (node.children || []).forEach(walk);
    };
    walk(tree);
    const help = buttons.find((b) => b.name === 'Help');
    expect(help && buttons.some((b) => b.name === 'Full screen'), `the buttons: ${JSON.stringify(buttons)}`);
    for (const button of buttons)
      expect(!button.description || !button.description.includes(button.name),
        `"${button.name}" said again in its description "${button.description}"`);
    await page.close();
  },
};
