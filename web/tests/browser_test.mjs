// The browser edition in headless chromium, read through the page's test hook:
//   node browser_test.mjs GROUP     (startup, screens, game, keys, phone, countdown, ends,
//                                    sizes, file, app, page)
// VELTRANO_WEB_DIR names the built page; VELTRANO_EXPECTED_SCREENS the tool that prints
// the expected screens the native screen tests use.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  cellAt, compareScreens, ctrl, dumpText, enterName, expect, glyphRows, lastGuardMs, openGame,
  rowOf, runCases, screen, screenshot, waitForRow, waitForScreen, webDir,
} from './harness.mjs';
import { ended, expected, question } from './game_reads.mjs';
import { phone } from './phone.mjs';

// The live region's last entry: what a screen reader was last told.
const spoken = (page) => page.evaluate(() => {
  const last = document.getElementById('speech').lastElementChild;
  return last ? last.textContent : '';
});

// What the window shows of cell (x, y): the distinct pictures seen over `ms` milliseconds
// and ten looks at least, and on until `expected` of them have been seen (a loaded
// machine takes fewer looks in a blink), with a last guard.
async function cellLooks(page, x, y, ms, expected) {
  const box = await page.$eval('#game', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width]; });
  const scale = box[2] / 640;
  const clip = { x: box[0] + (x - 1) * 8 * scale, y: box[1] + (y - 1) * 16 * scale, width: 8 * scale, height: 16 * scale };
  const seen = new Set();
  const end = Date.now() + ms;
  const guard = Date.now() + lastGuardMs;
  for (let looks = 0; Date.now() < end || looks < 10 || (seen.size < expected && Date.now() < guard); looks++) {
    seen.add((await page.screenshot({ clip, encoding: 'base64' })));
    await new Promise((resume) => setTimeout(resume, 30));
  }
  return seen.size;
}

// The cursor mark stands under cell (x, y), and the cell's picture blinks.
async function expectCursorBlinksAt(page, x, y) {
  const mark = await page.evaluate(() => {
    const cursor = document.getElementById('cursor').getBoundingClientRect();
    const game = document.getElementById('game').getBoundingClientRect();
    return { left: (cursor.left - game.left) / game.width, top: (cursor.top - game.top) / game.height };
  });
  expect(Math.abs(mark.left - (x - 1) / 80) < 0.001 && Math.abs(mark.top - ((y - 1) * 16 + 13) / 400) < 0.001,
    `the cursor mark under cell ${x},${y}: ${JSON.stringify(mark)}`);
  expect(await cellLooks(page, x, y, 700, 2) === 2, 'the cursor blinks');
}

// ---- Start-up and name entry ------------------------------------------------------------

const startup = {
  async 'first screen, focus, and the line editing keys'(browser, url) {
    const page = await openGame(browser, url);
    let s = await screen(page);
    expect(rowOf(s.cells, 1).trimEnd() === '           Veltrano', 'title row\n' + dumpText(s.cells));
    expect(rowOf(s.cells, 12).trimEnd() === 'What is your name?', 'prompt row');
    expect(s.cursor.join() === '1,13', `cursor ${s.cursor}`);
    await expectCursorBlinksAt(page, 1, 13);
    expect(s.exitStatus === null, 'exitStatus while running');
    const focus = await page.evaluate(() => [document.activeElement.id, document.activeElement.getAttribute('role'),
      document.activeElement.getAttribute('aria-label')]);
    expect(focus[0] === 'game' && focus[1] === 'application' && /Veltrano/.test(focus[2]),
      `the focus on the game's labelled application region: ${focus}`);
    expect(await spoken(page) === 'Veltrano. Learn the capitals of the fifty states, one level at a time. ' +
      'What is your name? Type it and press Enter.', `spoken: ${await spoken(page)}`);

    await page.keyboard.type('Axb');
    await waitForRow(page, 13, 'Axb ');
    await page.keyboard.press('Backspace');
    s = await waitForRow(page, 13, 'Ax ');
    expect(s.cursor.join() === '3,13', `cursor after Backspace ${s.cursor}`);
    expect(cellAt(s.cells, 1, 13)[1] === 0x0E, 'the name is typed in yellow');
    await page.keyboard.press('Escape');
    s = await waitForRow(page, 13, '   ');
    expect(s.cursor.join() === '1,13', `cursor after Esc ${s.cursor}`);
    await page.keyboard.type('Bo');
    await page.keyboard.press('Enter');
    await waitForRow(page, 12, 'Bo? ');
    expect(await spoken(page) === 'Bo? Y or any key to accept, N to type it again.', `spoken: ${await spoken(page)}`);
    await page.keyboard.type('n'); // asks again
    await waitForRow(page, 12, 'What is your name? ');
    await enterName(page, 'Al');
    await page.close();
  },
};

// ---- The menu and the information pictures, cell for cell ----------------------------------

async function pictureOverMenu(browser, url, key, name, titleRow, title) {
  const page = await openGame(browser, url);
  compareScreens(expected.menu, await enterName(page), 'menu');
  await page.keyboard.type(key);
  const s = await waitForScreen(page, (t) => rowOf(t.cells, titleRow).includes(title), name);
  compareScreens(expected[name], s, name);
  await screenshot(page, name);
  // The break during the countdown's pause: "^C" after the counter, status 255.
  await ctrl(page, 'c');
  const after = await ended(page, 255);
  const [x, y] = expected[name].cursor;
  expect(rowOf(after.cells, y, x, x + 1) === '^C', `^C after the counter\n${dumpText(after.cells)}`);
  const status = await page.$eval('#status', (e) => e.textContent);
  expect(status === 'Stopped with Ctrl-C. Press a key to play again.', `the status line: ${status}`);
  expect(await page.evaluate(() => window.veltrano.exitStatus) === 255, 'the exit status on the hook');
  await page.close();
}

const screens = {
  'menu and instructions, then Ctrl-C in the pause': (b, u) =>
    pictureOverMenu(b, u, '1', 'instructions', 4, 'Instructions'),
  'State Capitals': (b, u) => pictureOverMenu(b, u, '3', 'capitals', 1, 'U.S. State Capitals'),
};

// ---- A game question, right and wrong ----------------------------------------------------------

const markerColumn = (cells) => {
  for (let x = 1; x <= 80; x++) if (cellAt(cells, x, 24)[0] === 2) return x;
  return 0;
};

// The canvas pixels of cell (x, y) against the font's glyph in the cell's colours.
async function checkCellPixels(page, cells, x, y) {
  const [character, attribute] = cellAt(cells, x, y);
  const vga = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
  const data = await page.evaluate((cx, cy) => Array.from(document.getElementById('screen')
    .getContext('2d').getImageData((cx - 1) * 8, (cy - 1) * 16, 8, 16).data), x, y);
  const rows = glyphRows(character);
  for (let r = 0; r < 16; r++)
    for (let c = 0; c < 8; c++) {
      const want = rows[r] & (0x80 >> c) ? vga[attribute & 15] : vga[(attribute >> 4) & 7];
      const i = (r * 8 + c) * 4;
      const got = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      expect(got === want, `pixel ${c},${r} of cell ${x},${y}: ${got.toString(16)} for ${want.toString(16)}`);
    }
}

const game = {
  async 'a right and a wrong answer, read off the screen'(browser, url) {
    const page = await openGame(browser, url);
    await enterName(page, 'Al');
    await page.keyboard.type('2');
    let state = await question(page);
    let s = await screen(page);
    expect(rowOf(s.cells, 15).startsWith('Al '), 'the name on the board');
    expect(rowOf(s.cells, 12, 38, 40) === '  0', 'the percentage at 0');
    const start = markerColumn(s.cells);
    expect(start > 0, 'the marker on the track');
    await checkCellPixels(page, s.cells, start, 24);

    const capital = expected.questions[state];
    expect(capital, `a capital for "${state}"`);
    const told = await spoken(page);
    expect(new RegExp(`Correctly\\. Level: 0, Right: 0, Wrong: 0, 0%\\. .+ sees you !! I will let you pass if you tell me\\.\\.\\. ` +
      `What is the capital of ${state}\\?$`).test(told), `the question spoken: ${told}`);
    expect(!/[\u2580-\u259f\u2500-\u257f\u263a\u263b]/.test(await page.$eval('#speech', (e) => e.textContent)),
      'no block, box drawing or face in the live region');
    await page.keyboard.type(capital);
    await page.keyboard.press('Enter');
    s = await waitForRow(page, 20, '             You may pass !!');
    expect((cellAt(s.cells, 14, 20)[1] & 0x80) !== 0, 'the verdict blinks');
    await checkCellPixels(page, s.cells, 14, 20); // painted lit
    expect(await cellLooks(page, 14, 20, 700, 2) === 2, 'a blinking cell shows its glyph and then none');
    expect(await cellLooks(page, 60, 20, 700, 1) === 1, 'a plain cell stays');
    expect(await spoken(page) === 'You may pass !!', `spoken: ${await spoken(page)}`);
    await screenshot(page, 'game-right');
    state = await question(page);
    s = await screen(page);
    expect(/^Level: 1 +Right: 1 +Wrong: 0/.test(rowOf(s.cells, 16)), 'panel after the right answer\n' + rowOf(s.cells, 16));
    expect(markerColumn(s.cells) === start + 1, 'the marker one step on');
    await checkCellPixels(page, s.cells, start + 1, 24);
    expect(rowOf(s.cells, 12, 38, 40) === '100', 'the percentage at 100');
    for (let x = 14; x < 14 + 51; x++)
      expect(cellAt(s.cells, x, 10)[0] === 219 && (cellAt(s.cells, x, 10)[1] & 15) === 4, `bar cell ${x} red`);

    await page.keyboard.type(expected.questions[state].toLowerCase()); // the case counts
    expect(new RegExp(`What is the capital of ${state}\\?$`).test(await spoken(page)), 'the typing is not spoken');
    await page.keyboard.press('Enter');
    await waitForRow(page, 20, '             You are not going anywhere !!');
    await question(page);
    s = await screen(page);
    expect(/^Level: 0 +Right: 1 +Wrong: 1/.test(rowOf(s.cells, 16)), 'panel after the wrong answer\n' + rowOf(s.cells, 16));
    expect(markerColumn(s.cells) === start, 'the marker back at the start');
    expect(rowOf(s.cells, 12, 38, 40) === ' 50', 'the percentage at 50');
    const red = s.cells.slice(9 * 80 + 13, 9 * 80 + 13 + 51).filter((c) => (c[1] & 15) === 4).length;
    expect(red === 26, `26 red bar cells at 50 %, not ${red}`);
    await checkCellPixels(page, s.cells, 14, 10);
    await checkCellPixels(page, s.cells, 14 + 50, 10);
    await screenshot(page, 'game-wrong');
    await page.close();
  },
};

// ---- Keys ---------------------------------------------------------------------------------------

const keys = {
  async 'two-code keys: dropped by the line read, the scan code at the menu'(browser, url) {
    const page = await openGame(browser, url);
    await page.keyboard.press('ArrowUp'); // the line read drops both codes
    await page.keyboard.press('Delete');
    await page.keyboard.type('Al');
    let s = await waitForRow(page, 13, 'Al ');
    expect(s.cursor.join() === '3,13', `cursor ${s.cursor}`);
    await page.keyboard.press('Enter');
    await waitForRow(page, 12, 'Al? ');
    // Up is 0 and then scan code 72: the 0 accepts the name, the menu takes 72 ("H") for a game.
    await page.keyboard.press('ArrowUp');
    s = await waitForScreen(page, (t) => rowOf(t.cells, 6).includes('Percentage of Questions'), 'the board');
    await page.close();
  },
  async 'Tab moves the focus off the game and back; the browser keeps its own keys'(browser, url) {
    const page = await openGame(browser, url);
    const focused = () => page.evaluate(() => document.activeElement.id);
    // A keydown of the browser's, dispatched at the game: true when nobody prevented it.
    const browserKeeps = (init) => page.evaluate((options) => document.getElementById('game').dispatchEvent(
      new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...options })), init);
    const browserKeys = [{ key: 'F5', code: 'F5' }, { key: 'r', code: 'KeyR', ctrlKey: true },
      { key: 'Tab', code: 'Tab' }, { key: 'F11', code: 'F11' }, { key: 'd', code: 'KeyD', altKey: true },
      { key: 'ArrowLeft', code: 'ArrowLeft', altKey: true }, { key: 'l', code: 'KeyL', ctrlKey: true }];
    const tabAway = async (where, letterTyped) => {
      await page.keyboard.press('Tab');
      expect(await focused() !== 'game', `Tab leaves the game ${where}`);
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      expect(await focused() === 'game', `Shift+Tab comes back ${where}`);
      for (const key of browserKeys)
        expect(await browserKeeps(key), `${JSON.stringify(key)} stays the browser's ${where}`);
      if (letterTyped) expect(!(await browserKeeps({ key: 'x', code: 'KeyX' })), `a letter is the game's ${where}`);
    };
    await enterName(page, 'Al');
    await tabAway('at the menu');
    await page.keyboard.type('2');
    await question(page);
    await tabAway('during a question', true);
    await page.keyboard.type('Xy'); // typed where the focus is back: into the answer
    await waitForScreen(page, (t) => rowOf(t.cells, 20).trimEnd().endsWith('? xXy'), 'the answer typed');
    // A click on the screen brings the focus back too.
    await page.keyboard.press('Tab');
    await page.click('#game');
    expect(await focused() === 'game', 'a click brings the focus back');
    await page.close();
  },
  async 'a paste types only what code page 437 has; keys the game does not read do nothing'(browser, url) {
    const page = await openGame(browser, url);
    const before = (await screen(page)).shown;
    await page.keyboard.press('Shift');
    await page.keyboard.press('CapsLock');
    expect((await screen(page)).shown === before, 'a lone modifier shows nothing');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'Zoë €☺x');
      document.getElementById('game').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    });
    let s = await waitForRow(page, 13, 'Zo\x89 x ');
    expect(s.cursor.join() === '6,13', `cursor ${s.cursor}`);
    for (let i = 0; i < 3; i++) await page.keyboard.down('b'); // held: the repeats count
    await page.keyboard.up('b');
    s = await waitForRow(page, 13, 'Zo\x89 xbbb ');
    await page.close();
  },
  async 'without WebAssembly a message instead of the screen'(browser, url) {
    const page = await openGame(browser, url, { beforeLoad: () => { delete window.WebAssembly; } });
    await page.waitForSelector('#message');
    const text = await page.$eval('#message', (e) => e.textContent);
    expect(text.includes('WebAssembly'), text);
    expect(await page.$('#game') === null, 'no screen');
    await page.close();
  },
};

// ---- The countdown's timing -----------------------------------------------------------------------

const countdown = {
  async 'twenty steps, none early; a key typed meanwhile acts on the menu'(browser, url) {
    const page = await openGame(browser, url);
    await enterName(page, 'Al');
    // Every show, on the page's clock, with the counter it showed.
    await page.evaluate(() => {
      const hook = window.veltrano;
      let count = hook.screensShown;
      window.shows = [];
      Object.defineProperty(hook, 'screensShown', {
        get: () => count,
        set: (value) => {
          count = value;
          const cells = hook.cells();
          let counter = '';
          for (let x = 60; x < 64; x++) counter += String.fromCharCode(cells[13 * 80 + x - 1][0]);
          window.shows.push([performance.now(), counter]);
        },
      });
    });
    await page.keyboard.type('1');
    await waitForRow(page, 14, '[19]', 60);
    await page.keyboard.type('5'); // waits in the queue through the countdown
    await ended(page, 0, 66660 + lastGuardMs);
    const shows = await page.evaluate(() => window.shows);
    // The twenty steps, the menu's show, and the last screen's at Quit.
    expect(shows.length === 22, `22 shows, not ${shows.length}`);
    expect(shows[20][1] === '    ', `the menu after the countdown, not ${shows[20][1]}`);
    const start = shows[0][0];
    for (let k = 0; k < 20; k++) {
      const counter = `[${String(20 - k).padStart(2, '0')}]`;
      expect(shows[k][1] === counter, `show ${k}: ${shows[k][1]} for ${counter}`);
      expect(shows[k][0] - start >= k * 3333, `step ${k} early: at ${(shows[k][0] - start).toFixed(1)} ms`);
    }
    const total = shows[20][0] - start;
    expect(total >= 66660, `the menu back after ${total.toFixed(1)} ms`);
    console.log(`     countdown: menu back ${total.toFixed(1)} ms after the first step`);
    await page.close();
  },
};

// ---- The ends of a run ----------------------------------------------------------------------------

const ends = {
  async 'Ctrl-C at the name prompt, and Ctrl+Break'(browser, url) {
    let page = await openGame(browser, url);
    await page.keyboard.type('Al');
    await waitForRow(page, 13, 'Al');
    await ctrl(page, 'c');
    let s = await ended(page, 255);
    expect(rowOf(s.cells, 13, 1, 5) === 'Al^C ', 'the break\'s mark after the typed name\n' + dumpText(s.cells));
    expect(s.cursor.join() === '1,14', `cursor ${s.cursor}`);
    await screenshot(page, 'break-at-prompt');
    await page.close();

    page = await openGame(browser, url);
    await enterName(page, 'Al');
    await ctrl(page, 'Pause');
    s = await ended(page, 255);
    expect(rowOf(s.cells, 14, 1, 3) === '^C ', 'the break at the menu');
    await page.close();
  },
  async 'Quit ends with 0, and the next key starts a fresh run'(browser, url) {
    const page = await openGame(browser, url);
    await enterName(page, 'Zed');
    await page.keyboard.type('5');
    let s = await ended(page, 0);
    expect(s.cells.every((c) => c[0] === 32 && c[1] === 0x0E), 'the screen cleared in yellow');
    expect(s.cursor.join() === '1,1', `cursor ${s.cursor}`);
    const status = await page.$eval('#status', (e) => e.textContent);
    expect(status === 'The game has ended. Press a key to play again.', status);
    expect(await page.evaluate(() => window.veltrano.exitStatus) === 0, 'the exit status on the hook');
    await screenshot(page, 'quit');
    await page.keyboard.press('Shift'); // a lone modifier is not the next key
    expect((await screen(page)).exitStatus === 0, 'still ended after Shift');
    await page.keyboard.press('x');
    s = await waitForRow(page, 12, 'What is your name? ');
    expect(s.exitStatus === null, 'a run goes on again');
    expect(rowOf(s.cells, 13).trim() === '', 'the key that started the run is not typed');
    expect(await page.$eval('#status', (e) => e.textContent) === '', 'the status line cleared');
    compareScreens(expected.menu, await enterName(page, 'Al'), 'the menu of the fresh run');
    await page.keyboard.type('5');
    await ended(page, 0);
    expect(page.errors.length === 0, `page errors: ${page.errors}`);
    await page.close();
  },
};

// ---- The screen's size in the window ----------------------------------------------------------

const sizes = {
  async 'the screen fills a laptop, a desktop and a phone either way up'(browser, url) {
    const cases = [
      { name: 'laptop', viewport: { width: 1280, height: 800 }, minWidth: 1024 },
      { name: 'desktop', viewport: { width: 1920, height: 1080 }, minWidth: 1536 },
      { name: 'phone-portrait', viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, minWidth: 370 },
      { name: 'phone-landscape', viewport: { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, minHeight: 370 },
    ];
    for (const c of cases) {
      const page = await openGame(browser, url, { viewport: c.viewport });
      const box = await page.evaluate(() => {
        const r = document.getElementById('game').getBoundingClientRect();
        const look = getComputedStyle(document.getElementById('screen')).imageRendering;
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height, look };
      });
      const { width, height } = c.viewport;
      const where = `${c.name} ${width} x ${height}: ${JSON.stringify(box)}`;
      expect(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height, `in the window, ${where}`);
      expect(Math.abs(box.width / box.height - 1.6) < 0.01, `80 x 25 in its shape, ${where}`);
      expect(box.width >= (c.minWidth || 0) && box.height >= (c.minHeight || 0), `large enough, ${where}`);
      expect(['pixelated', 'crisp-edges'].includes(box.look), `never smoothed, ${where}`);
      await page.close();
    }
  },
};

// ---- One file ------------------------------------------------------------------------------------

const file = {
  async 'veltrano.html plays from a file; index.html there says to open it'(browser) {
    let page = await browser.newPage();
    await page.goto('file://' + path.join(webDir, 'veltrano.html'));
    await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: lastGuardMs });
    await enterName(page, 'Al');
    await page.keyboard.type('2');
    await question(page);
    await page.close();

    page = await browser.newPage();
    await page.goto('file://' + path.join(webDir, 'index.html'));
    await page.waitForSelector('#message');
    const text = await page.$eval('#message', (e) => e.textContent);
    expect(text.includes('veltrano.html'), `the message names the one file: ${text}`);
    await page.close();
  },
};

import { app, page } from './page_app.mjs';

const groups = { startup, screens, game, keys, phone, countdown, ends, sizes, file, app, page };
const group = groups[process.argv[2]];
if (!group) {
  console.error(`usage: browser_test.mjs ${Object.keys(groups).join('|')}`);
  process.exit(2);
}
await runCases(group);
