// The browser edition on a phone, in headless chromium: the on-screen keyboard's input
// (typed, composed by a keyboard that suggests words, capitalised), the touch keys, and
// the screen while the keyboard is up. The group "phone" of browser_test.mjs.
import {
  cellAt, dumpText, expect, glyphRows, lastGuardMs, openGame, rowOf, screen, screenshot, waitForRow,
  waitForScreen,
} from './harness.mjs';
import { ended, expected, question, questionLead } from './game_reads.mjs';

// A phone's keyboard on the hidden input, through chromium's own input method path.
async function phoneKeyboard(page) {
  const session = await page.createCDPSession();
  const compose = (text) => session.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  const commit = (text) => session.send('Input.insertText', { text });
  return {
    compose,
    commit,
    // Its Backspace: a keydown with no key code of its own (229), then the editing command,
    // which arrives as an input event of type deleteContentBackward.
    async backspace() {
      await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified', commands: ['deleteBackward'] });
      await session.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified' });
    },
    // A word as a keyboard that suggests words sends it: the composition grows a letter at
    // a time, then the word is committed.
    async word(text) {
      for (let i = 1; i <= text.length; i++) await compose(text.slice(0, i));
      await commit(text);
    },
  };
}

const phoneViewport = (width, height) => ({ width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });

// A tap on the screen, and the keyboard's input focused by it.
async function tapForKeyboard(page) {
  await page.tap('#screen');
  await page.waitForFunction(() => document.activeElement.id === 'keys', { timeout: lastGuardMs });
}

// A tap on a button, once the page's own handlers of its click have run.
async function tapButton(page, selector) {
  await page.$eval(selector, (e) => {
    window.tapped = false;
    e.addEventListener('click', () => (window.tapped = true), { once: true });
  });
  await page.tap(selector);
  await page.waitForFunction(() => window.tapped, { timeout: lastGuardMs });
}

// Headless chromium keeps the visual viewport the window's size: this stand-in for it
// shows what an on-screen keyboard `cover`s of the window's foot.
function keyboardStandIn() {
  const view = new EventTarget();
  let covered = 0;
  Object.assign(view, { offsetLeft: 0, offsetTop: 0, scale: 1 });
  Object.defineProperty(view, 'width', { get: () => document.documentElement.clientWidth });
  Object.defineProperty(view, 'height', { get: () => window.innerHeight - covered });
  view.cover = (height) => {
    covered = height;
    view.dispatchEvent(new Event('resize'));
  };
  Object.defineProperty(window, 'visualViewport', { value: view, configurable: true });
}

async function openWithKeyboard(browser, url, viewport) {
  const page = await openGame(browser, url, { viewport, beforeLoad: keyboardStandIn });
  await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: lastGuardMs });
  await tapForKeyboard(page);
  return page;
}

const coverWith = (page, height) => page.evaluate((h) => window.visualViewport.cover(h), height);

// Where rows `first` to `last` of the screen and the cursor mark stand in the window, and
// the part of it that shows.
const rowsShown = (page, first, last) => page.evaluate((from, to) => {
  const box = document.getElementById('game').getBoundingClientRect(), cell = box.height / 25;
  const cursor = document.getElementById('cursor').getBoundingClientRect();
  const view = window.visualViewport;
  return { top: box.top + (from - 1) * cell, bottom: box.top + to * cell, cursor: cursor.bottom, cell,
    width: box.width, shownTop: view.offsetTop, shownBottom: view.offsetTop + view.height };
}, first, last);

const inView = (rows) => rows.top >= rows.shownTop && rows.bottom <= rows.shownBottom && rows.cursor <= rows.shownBottom;

// Waits until `test` holds of the rows' place (a window's resize reaches the page at its next frame).
async function waitForRows(page, first, last, test, what) {
  const end = Date.now() + lastGuardMs;
  for (;;) {
    const rows = await rowsShown(page, first, last);
    if (test(rows)) return rows;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(rows)}`);
    await new Promise((resume) => setTimeout(resume, 20));
  }
}

// For the record, the keyboard drawn over what it covers.
const drawKeyboard = (page, height) => page.evaluate((h) => {
  const pad = document.createElement('div');
  pad.id = 'test-keyboard';
  pad.textContent = 'the on-screen keyboard';
  pad.style.cssText = `position:fixed;left:0;right:0;bottom:0;height:${h}px;background:#444c;color:#fff;` +
    'font:20px sans-serif;display:flex;align-items:center;justify-content:center;z-index:9';
  document.body.append(pad);
}, height);

// From the first screen to the menu, typed on the on-screen keyboard (Enter is a key).
async function enterByKeyboard(page, name) {
  await page.keyboard.sendCharacter(name);
  await page.keyboard.press('Enter');
  await waitForRow(page, 12, `${name}? `);
  await page.keyboard.sendCharacter('y');
  await waitForRow(page, 13, '5...Quit', 25);
}

export const phone = {
  async 'a tap brings up the keyboard; its input is the game\'s keys'(browser, url) {
    const page = await openGame(browser, url,
      { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 } });
    const box = await page.$eval('#game', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.width, r.height]; });
    expect(box[0] >= 0 && box[0] + box[1] <= 390, `the screen fits the width: ${box}`);
    expect(Math.abs(box[1] / box[2] - 1.6) < 0.01, `the screen keeps its shape: ${box}`);
    await tapForKeyboard(page); // the hidden input has the focus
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
  async 'a composing keyboard gives each word once, and its Backspace erases'(browser, url) {
    const page = await openGame(browser, url, { viewport: phoneViewport(390, 844) });
    await tapForKeyboard(page);
    const keyboard = await phoneKeyboard(page);
    await keyboard.compose('A');
    await keyboard.compose('Al');
    await waitForRow(page, 13, 'Al ');
    await keyboard.commit('Al');
    await keyboard.compose('x'); // a second word, then its Backspaces inside the composition
    await keyboard.compose('xy');
    await waitForRow(page, 13, 'Alxy ');
    await keyboard.compose('x'); // the keyboard shortens its word
    await waitForRow(page, 13, 'Alx ');
    await keyboard.compose('xz');
    await keyboard.backspace(); // deleteContentBackward inside the word
    await keyboard.commit('x');
    await keyboard.backspace(); // and after it, on the blank the input keeps
    let s = await waitForRow(page, 13, 'Al ');
    expect(s.cursor.join() === '3,13', `the name typed once: cursor ${s.cursor}\n${dumpText(s.cells)}`);
    await page.keyboard.press('Enter');
    await waitForRow(page, 12, 'Al? ');
    await keyboard.word('y');
    await waitForRow(page, 13, '5...Quit', 25);
    await keyboard.word('2');
    const state = await question(page);
    const capital = expected.questions[state];
    const lead = `${questionLead}${state}? `;
    // Word by word, each with a slip put right inside the composition.
    const words = capital.split(' ');
    for (const [i, word] of words.entries()) {
      for (let n = 1; n <= word.length; n++) await keyboard.compose(word.slice(0, n));
      await keyboard.compose(word + 'q');
      await keyboard.backspace();
      await keyboard.commit(word);
      if (i < words.length - 1) await keyboard.commit(' ');
    }
    s = await waitForScreen(page, (t) => (rowOf(t.cells, 20) + rowOf(t.cells, 21)).trimEnd() === lead + capital,
      `"${capital}" typed once`);
    await page.keyboard.press('Enter');
    await waitForRow(page, 20, '             You may pass !!');
    expect(page.errors.length === 0, `page errors: ${page.errors}`);
    await page.close();
  },
  async 'the keyboard capitalises words and names its Enter; the game takes what arrives'(browser, url) {
    const page = await openGame(browser, url, { viewport: phoneViewport(390, 844) });
    await tapForKeyboard(page);
    const keys = await page.$eval('#keys', (e) => [e.autocapitalize, e.enterKeyHint]);
    expect(keys[0] === 'words' && keys[1] === 'go', `autocapitalize and enterkeyhint: ${keys}`);
    // A keyboard capitalises at the start of a word: the caret after a blank, at every prompt.
    const atWordStart = (where) => page.waitForFunction(() => {
      const input = document.getElementById('keys');
      return /(^|\s)$/.test(input.value.slice(0, input.selectionStart));
    }, { timeout: lastGuardMs }).catch(() => expect(false, `the caret at a word's start ${where}`));
    await atWordStart('at the name prompt');
    const keyboard = await phoneKeyboard(page);
    await keyboard.word('bob');
    await waitForRow(page, 13, 'bob '); // as it arrived: the keyboard capitalises, not the page
    await atWordStart('after a word');
    await page.keyboard.press('Enter');
    await waitForRow(page, 12, 'bob? ');
    await atWordStart('at a key prompt');
    await page.close();
  },
  async '"?" and "Full screen" leave the keyboard up'(browser, url) {
    const page = await openGame(browser, url, { viewport: phoneViewport(844, 390) });
    await tapForKeyboard(page);
    const focused = () => page.evaluate(() => document.activeElement.id);
    expect(await focused() === 'keys', 'the keyboard is up');
    expect(await page.$eval('#help-button', (e) => !e.hidden && e.getAttribute('aria-expanded') === 'false'),
      'the help behind "?", sideways');
    await tapButton(page, '#help-button');
    expect(await page.$eval('#help', (e) => !e.hidden), '"?" shows the help');
    expect(await focused() === 'keys', `the keyboard stays up after "?": the focus on ${await focused()}`);
    expect(await page.$eval('#fullscreen', (e) => !e.hidden), 'the full screen button shows');
    await tapButton(page, '#fullscreen');
    expect(await focused() === 'keys', `the keyboard stays up after "Full screen": the focus on ${await focused()}`);
    await page.keyboard.sendCharacter('Al');
    await waitForRow(page, 13, 'Al ');
    await page.close();
  },
  async 'held sideways, the keyboard up: the question and the typing row stay in view'(browser, url) {
    let page = await openWithKeyboard(browser, url, phoneViewport(844, 390));
    const resting = await rowsShown(page, 12, 13);
    const keyboard = 200; // a phone keyboard sideways: it covers rows 13 to 25
    expect(resting.bottom > 390 - keyboard, `the name prompt lies under the keyboard: ${JSON.stringify(resting)}`);
    await coverWith(page, keyboard);
    await waitForRows(page, 12, 13, inView, 'the name prompt and its line in view');
    await enterByKeyboard(page, 'Al');
    await page.keyboard.sendCharacter('2');
    await question(page);
    const asked = await waitForRows(page, 20, 20, inView, 'the question and the answer\'s row in view');
    expect(asked.width === resting.width, `the screen keeps its size: ${asked.width} for ${resting.width}`);
    await drawKeyboard(page, keyboard);
    await screenshot(page, 'phone-landscape-keyboard');
    await page.$eval('#test-keyboard', (e) => e.remove());
    await coverWith(page, 0);
    await waitForRows(page, 1, 1, (r) => r.top === resting.top - 11 * resting.cell, 'the screen back in its place');
    await page.close();

    // A browser whose keyboard shrinks the window itself.
    page = await openGame(browser, url, { viewport: phoneViewport(844, 390) });
    await tapForKeyboard(page);
    await enterByKeyboard(page, 'Al');
    await page.keyboard.sendCharacter('2');
    await question(page);
    await page.setViewport(phoneViewport(844, 390 - keyboard));
    const shrunk = await waitForRows(page, 20, 20, inView, 'in a window the keyboard shrinks, the question in view');
    expect(shrunk.width === resting.width, `the screen keeps its size: ${shrunk.width} for ${resting.width}`);
    await screenshot(page, 'phone-landscape-window-shrunk');
    await page.setViewport(phoneViewport(844, 390));
    await waitForRows(page, 1, 1, (r) => r.top === resting.top - 11 * resting.cell, 'the screen back in its place');
    await page.close();
  },
  async 'upright, the keyboard up: a magnified strip of the rows being typed'(browser, url) {
    const page = await openWithKeyboard(browser, url, phoneViewport(390, 844));
    const keyboard = 330;
    const stripText = () => page.evaluate(() => {
      const lines = window.veltrano.strip();
      return lines && lines.map((line) => String.fromCharCode(...line).trimEnd()).join('|');
    });
    expect(await stripText() === null, 'no strip while the keyboard is down');
    await coverWith(page, keyboard);
    await page.waitForFunction(() => window.veltrano.strip() !== null);
    expect(await stripText() === 'What is your name?', `the strip at the name prompt: ${await stripText()}`);
    await page.keyboard.sendCharacter('Al');
    await waitForRow(page, 13, 'Al ');
    expect(await stripText() === 'What is your name? Al', `the name in the strip: ${await stripText()}`);
    const look = await page.evaluate(() => {
      const strip = document.getElementById('strip-screen'), box = strip.getBoundingClientRect();
      const screen = document.getElementById('game').getBoundingClientRect();
      const cursor = document.getElementById('strip-cursor').getBoundingClientRect();
      return { cell: box.height / (strip.height / 16), top: box.top, bottom: box.bottom, left: box.left, right: box.right,
        screenBottom: screen.bottom, screenCell: screen.height / 25, cursorLeft: cursor.left - box.left, cursorTop: cursor.top - box.top,
        shown: window.visualViewport.height };
    });
    expect(look.cell >= 16 && look.cell >= 1.6 * look.screenCell, `magnified: ${JSON.stringify(look)}`);
    expect(look.top >= look.screenBottom && look.bottom <= look.shown && look.left >= 0 && look.right <= 390,
      `under the screen, in view: ${JSON.stringify(look)}`);
    expect(look.cursorLeft === 21 * 8 && look.cursorTop === 13, `the strip's cursor after "Al": ${JSON.stringify(look)}`);
    // The strip's W is the font's, in the prompt's colours.
    const pixels = await page.evaluate(() => Array.from(document.getElementById('strip-screen').getContext('2d')
      .getImageData(0, 0, 8, 16).data));
    const s = await screen(page);
    const [character, attribute] = cellAt(s.cells, 1, 12);
    const glyph = glyphRows(character);
    const lit = (r, c) => pixels[(r * 8 + c) * 4 + 1] === [0, 0, 0xAA, 0xAA, 0, 0, 0x55, 0xAA, 0x55, 0x55, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0xFF][attribute & 15];
    for (let r = 0; r < 16; r++)
      for (let c = 0; c < 8; c++)
        expect(lit(r, c) === ((glyph[r] & (0x80 >> c)) !== 0), `the strip's pixel ${c},${r} of "${String.fromCharCode(character)}"`);
    await page.keyboard.press('Enter');
    await waitForRow(page, 12, 'Al? ');
    await page.keyboard.sendCharacter('y');
    await waitForRow(page, 13, '5...Quit', 25);
    await page.keyboard.sendCharacter('2');
    const state = await question(page);
    await page.keyboard.sendCharacter('Bos');
    await waitForScreen(page, (t) => rowOf(t.cells, 20).trimEnd().endsWith('? Bos'), 'the answer typed');
    expect(await stripText() === `What is the capital of ${state}? Bos`, `the question and the answer in the strip: ${await stripText()}`);
    // The longest answer: the strip's lines, as wide as the screen, break after a blank.
    const answer = 'Bos ton or some other town of that state';
    await page.keyboard.sendCharacter(answer.slice(3));
    await waitForScreen(page, (t) => (rowOf(t.cells, 20) + rowOf(t.cells, 21)).includes(`? ${answer}`), 'the long answer typed');
    const lines = (await stripText()).split('|');
    const width = Math.floor(look.right - look.left) / 8;
    expect(lines.length === 2 && lines.every((line) => line.length <= width) &&
      lines.join(' ') === `What is the capital of ${state}? ${answer}`, `the long answer in the strip: ${lines.join('|')}\n${dumpText((await screen(page)).cells)}\n${(await screen(page)).cursor}`);
    await drawKeyboard(page, keyboard);
    await screenshot(page, 'phone-portrait-keyboard');
    await coverWith(page, 0);
    expect(await stripText() === null && await page.$eval('#strip', (e) => e.hidden), 'the strip goes with the keyboard');
    await page.close();
  },
  async 'the touch keys send Esc and Ctrl-C, and keep the keyboard up'(browser, url) {
    const page = await openGame(browser, url,
      { viewport: { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 } });
    const buttons = await page.evaluate(() => ['key-escape', 'key-break'].map((id) => {
      const e = document.getElementById(id), r = e.getBoundingClientRect();
      return { text: e.textContent, width: r.width, height: r.height, inView: r.bottom <= innerHeight && r.right <= innerWidth };
    }));
    expect(buttons[0].text === 'Esc' && buttons[1].text === 'Ctrl-C', `named so: ${JSON.stringify(buttons)}`);
    for (const b of buttons) expect(b.width >= 44 && b.height >= 44 && b.inView, `big enough to tap, in view: ${JSON.stringify(b)}`);
    await tapForKeyboard(page);
    await page.keyboard.sendCharacter('Alx');
    await waitForRow(page, 13, 'Alx ');
    await page.tap('#key-escape');
    let s = await waitForRow(page, 13, '    ');
    expect(s.cursor.join() === '1,13', `Esc cleared the line: cursor ${s.cursor}`);
    expect(await page.evaluate(() => document.activeElement.id) === 'keys', 'the keyboard\'s input keeps the focus');
    await page.keyboard.sendCharacter('Bo');
    await waitForRow(page, 13, 'Bo ');
    await page.tap('#key-break');
    s = await ended(page, 255);
    expect(rowOf(s.cells, 13, 1, 4) === 'Bo^C', `the break after the name\n${dumpText(s.cells)}`);
    await page.close();
  },
};
