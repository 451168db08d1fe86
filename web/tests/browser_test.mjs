// The browser edition in headless chromium, read through the page's test hook:
//   node browser_test.mjs GROUP     (startup, screens, game, keys, phone, countdown, ends)
// VELTRANO_WEB_DIR names the built page; VELTRANO_EXPECTED_SCREENS the tool that prints
// the expected screens the native screen tests use.
import { execFileSync } from 'node:child_process';
import {
  cellAt, compareScreens, ctrl, dumpText, enterName, expect, glyphRows, openGame, rowOf, runCases,
  screen, screenshot, waitForRow, waitForScreen,
} from './harness.mjs';

const expected = JSON.parse(execFileSync(process.env.VELTRANO_EXPECTED_SCREENS, { encoding: 'utf8' }));
const questionLead = '             What is the capital of ';

const ended = (page, status, timeout = 10000) =>
  waitForScreen(page, (s) => s.exitStatus === status, `exit status ${status}`, timeout);

// ---- Start-up and name entry ------------------------------------------------------------

const startup = {
  async 'first screen, focus, and the line editing keys'(browser, url) {
    const page = await openGame(browser, url);
    let s = await screen(page);
    expect(rowOf(s.cells, 1).trimEnd() === '           Veltrano', 'title row\n' + dumpText(s.cells));
    expect(rowOf(s.cells, 12).trimEnd() === 'What is your name?', 'prompt row');
    expect(s.cursor.join() === '1,13', `cursor ${s.cursor}`);
    expect(await cellPictures(page, 1, 13, 400) === 2, 'the cursor blinks');
    expect(s.exitStatus === null, 'exitStatus while running');
    expect(await page.evaluate(() => document.activeElement.id) === 'screen', 'the canvas has the focus');
    const size = await page.$eval('#screen', (e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height]);
    expect(size.join() === '1280,800', `twice 640 x 400 in a 1400 x 900 window, not ${size}`);
    expect(await page.evaluate(() => document.getElementById('screen-text').children[11].textContent) ===
      'What is your name?', 'the screen reader text of row 12');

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
  expect((await page.$eval('#status', (e) => e.textContent)).includes('255'), 'the status line');
  await page.close();
}

const screens = {
  'menu and instructions, then Ctrl-C in the pause': (b, u) =>
    pictureOverMenu(b, u, '1', 'instructions', 4, 'Instructions'),
  'State Capitals': (b, u) => pictureOverMenu(b, u, '3', 'capitals', 1, 'U.S. State Capitals'),
};

// ---- A game question, right and wrong ----------------------------------------------------------

// The state asked for, from row 20 once the question is complete.
async function question(page) {
  const s = await waitForScreen(page, (t) => rowOf(t.cells, 20).startsWith(questionLead) &&
    rowOf(t.cells, 20).trimEnd().endsWith('?'), 'a question');
  return rowOf(s.cells, 20).slice(questionLead.length).trimEnd().slice(0, -1);
}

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

// What the canvas shows of cell (x, y) over `ms` milliseconds: the distinct pictures seen.
async function cellPictures(page, x, y, ms) {
  return page.evaluate((cx, cy, span) => new Promise((done) => {
    const seen = new Set();
    const context = document.getElementById('screen').getContext('2d');
    const end = performance.now() + span;
    const look = () => {
      seen.add(Array.from(context.getImageData((cx - 1) * 8, (cy - 1) * 16, 8, 16).data).join());
      if (performance.now() < end) setTimeout(look, 15);
      else done(seen.size);
    };
    look();
  }), x, y, ms);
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
    await page.keyboard.type(capital);
    await page.keyboard.press('Enter');
    s = await waitForRow(page, 20, '             You may pass !!');
    expect((cellAt(s.cells, 14, 20)[1] & 0x80) !== 0, 'the verdict blinks');
    expect(await cellPictures(page, 14, 20, 600) === 2, 'a blinking cell shows its glyph and then none');
    expect(await cellPictures(page, 60, 20, 600) === 1, 'a plain cell stays');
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
    await page.keyboard.press('F1');
    await page.keyboard.type('Al');
    let s = await waitForRow(page, 13, 'Al ');
    expect(s.cursor.join() === '3,13', `cursor ${s.cursor}`);
    await page.keyboard.press('Enter');
    await waitForRow(page, 12, 'Al? ');
    // Alt+, is 0 and then scan code 51: the 0 accepts the name, the menu takes 51 as "3".
    await page.keyboard.down('Alt');
    await page.keyboard.press('Comma');
    await page.keyboard.up('Alt');
    s = await waitForScreen(page, (t) => rowOf(t.cells, 1).includes('U.S. State Capitals'), 'the capitals');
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
      window.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data }));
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
    expect(await page.$('#screen') === null, 'no canvas');
    await page.close();
  },
};

// ---- Phones -------------------------------------------------------------------------------------

const phone = {
  async 'a tap brings up the keyboard; its input is the game\'s keys'(browser, url) {
    const page = await openGame(browser, url,
      { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 } });
    const box = await page.$eval('#screen', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.width, r.height]; });
    expect(box[0] >= 0 && box[0] + box[1] <= 390, `the screen fits the width: ${box}`);
    expect(Math.abs(box[1] / box[2] - 1.6) < 0.01, `the screen keeps its shape: ${box}`);
    await page.tap('#screen');
    expect(await page.evaluate(() => document.activeElement.id) === 'keys', 'the hidden input has the focus');
    await page.keyboard.sendCharacter('Alx'); // as an on-screen keyboard types: input events only
    await waitForRow(page, 13, 'Alx ');
    await page.evaluate(() => { // its Backspace on the input's one character
      const input = document.getElementById('keys');
      input.value = '';
      input.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward' }));
    });
    await waitForRow(page, 13, 'Al ');
    await page.keyboard.press('Enter');
    await waitForRow(page, 12, 'Al? ');
    await page.keyboard.sendCharacter('y');
    await waitForRow(page, 13, '5...Quit', 25);
    await screenshot(page, 'phone-menu');
    await page.keyboard.sendCharacter('5');
    await ended(page, 0);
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
    await ended(page, 0, 80000);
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
    expect(status.includes('exit status 0') && status.includes('Press a key'), status);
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

const groups = { startup, screens, game, keys, phone, countdown, ends };
const group = groups[process.argv[2]];
if (!group) {
  console.error(`usage: browser_test.mjs ${Object.keys(groups).join('|')}`);
  process.exit(2);
}
await runCases(group);
