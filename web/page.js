// The page of the browser edition: runs the game (veltrano.js and .wasm), paints its
// screen on the canvas at every show and says what changed in the live region, blinks
// text and cursor at the VGA's rates by animated images, hands it the keys it reads, fits the screen
// to the window, and after a run has ended starts a fresh one at the next key.
'use strict';
(function () {
  const game = document.getElementById('game');
  const canvas = document.getElementById('screen');
  const blinking = document.getElementById('blinking');
  const cursorMark = document.getElementById('cursor');
  const keysInput = document.getElementById('keys');
  const statusLine = document.getElementById('status');
  const speech = document.getElementById('speech');
  const help = document.getElementById('help');
  const helpButton = document.getElementById('help-button');
  const main = document.getElementById('page');

  // ---- The test hook: the screen as last shown, and the run's state --------------------

  const columns = 80, rows = 25, cellCount = columns * rows;
  const shownCells = new Uint8Array(cellCount * 2); // character, attribute, ...
  let cursorX = 1, cursorY = 1;

  const hook = {
    exitStatus: null,
    screensShown: 0,
    cells() {
      const out = new Array(cellCount);
      for (let i = 0; i < cellCount; i++) out[i] = [shownCells[2 * i], shownCells[2 * i + 1]];
      return out;
    },
    cursor() {
      return [cursorX, cursorY];
    },
    // The magnified strip's lines, as screen rows are read; null while it does not show.
    strip() {
      return stripLines && stripLines.map((line) => line.map((cell) => (cell < 0 ? 32 : shownCells[2 * cell])));
    },
  };
  window.veltrano = hook;

  function showMessage(text) {
    const message = document.createElement('p');
    message.id = 'message';
    message.textContent = text;
    game.replaceWith(message);
    document.getElementById('panel').hidden = true;
  }

  // Opened as a file, the page cannot fetch veltrano.wasm; veltrano.html holds it inside.
  const fromFile = location.protocol === 'file:';
  const inlineWasm = typeof window.veltranoWasm === 'string' ? window.veltranoWasm : null;
  const notLoaded = () => (fromFile && !inlineWasm
    ? 'Opened as a file, this page cannot load the game. Open veltrano.html instead: it ' +
      'holds the whole game in one file and plays from a disk, a USB stick or a mail.'
    : fromFile
      ? 'This browser will not run the game from a file. Open veltrano.html in a current ' +
        'Chrome, Firefox, Safari or Edge, or put it on a web server.'
      : 'The game could not be loaded. Reload the page to try again.');

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function' ||
      typeof Veltrano !== 'function') {
    showMessage(typeof WebAssembly !== 'object'
      ? 'Veltrano runs on WebAssembly, which this browser does not offer. ' +
        'A current Chrome, Firefox, Safari or Edge can play it.'
      : notLoaded());
    return;
  }

  // ---- Painting ------------------------------------------------------------------------

  // The VGA's sixteen colours, as ImageData pixels (bytes R, G, B, A in memory order).
  const colours = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
    0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
    .map((rgb) => (0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)) >>> 0);

  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(640, 400);
  const pixels = new Uint32Array(image.data.buffer);
  const font = new Uint8Array(256 * 16);
  let glyphs = [];

  // A character in its attribute's colours, into `target` (`stride` pixels a row) from `pixel`.
  function paintGlyph(target, stride, pixel, character, attribute) {
    const foreground = colours[attribute & 15], background = colours[(attribute >> 4) & 7];
    const glyph = character * 16;
    for (let row = 0; row < 16; row++, pixel += stride - 8) {
      const bits = font[glyph + row];
      for (let bit = 0x80; bit !== 0; bit >>= 1) target[pixel++] = bits & bit ? foreground : background;
    }
  }

  function paintCell(index) {
    paintGlyph(pixels, 640, Math.floor(index / columns) * 16 * 640 + (index % columns) * 8,
      shownCells[2 * index], shownCells[2 * index + 1]);
  }

  // ---- Blinking: animated images, which the browser runs without waking the script -------

  // A GIF of `width` x `height` pixels, one frame for each array of palette indices, each
  // shown `delay` hundredths of a second, looping. The palette is the VGA's sixteen
  // colours and, at index 16, a transparent one. The pixel codes go out uncompressed: a
  // clear code before each 30, so that every code stays 6 bits wide.
  const transparent = 16;
  function gif(width, height, frames, delay) {
    const bytes = [0x47, 0x49, 0x46, 0x38, 0x39, 0x61, width & 0xFF, width >> 8, height & 0xFF, height >> 8,
      0xF4, 0, 0]; // a 32-entry colour table
    for (let i = 0; i < 32; i++) {
      const rgba = colours[i] || 0;
      bytes.push(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF);
    }
    bytes.push(0x21, 0xFF, 11, ...Array.from('NETSCAPE2.0', (c) => c.charCodeAt(0)), 3, 1, 0, 0, 0);
    for (const pixels of frames) {
      // Each frame replaces the last whole (disposal 2), index 16 transparent.
      bytes.push(0x21, 0xF9, 4, 0x09, delay & 0xFF, delay >> 8, transparent, 0);
      bytes.push(0x2C, 0, 0, 0, 0, width & 0xFF, width >> 8, height & 0xFF, height >> 8, 0, 5);
      const data = [];
      let bits = 0, count = 0;
      const code = (value) => {
        bits |= value << count;
        count += 6;
        while (count >= 8) {
          data.push(bits & 0xFF);
          bits >>= 8;
          count -= 8;
        }
      };
      pixels.forEach((index, i) => {
        if (i % 30 === 0) code(32);
        code(index);
      });
      code(33);
      if (count > 0) data.push(bits & 0xFF);
      for (let i = 0; i < data.length; i += 255) {
        const block = data.slice(i, i + 255);
        bytes.push(block.length, ...block);
      }
      bytes.push(0);
    }
    bytes.push(0x3B);
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return 'url(data:image/gif;base64,' + btoa(text) + ')';
  }

  // The VGA's 70 Hz frames: the cursor changes every 8 (about 11 hundredths of a
  // second), blinking text every 16 (23 hundredths).
  const cursorImages = new Map();
  const cursorImage = (colour) => cursorImages.get(colour) ||
    cursorImages.set(colour, gif(1, 1, [[colour], [transparent]], 11)).get(colour);

  // Blinking cells are painted lit; over them, one pixel a cell, an image that covers
  // each with its background in the dark half of the blink. None while no cell blinks.
  let blinkPattern = '';
  function paintBlinking() {
    let dark = null;
    for (let i = 0; i < cellCount; i++) {
      const attribute = shownCells[2 * i + 1];
      if (!(attribute & 0x80)) continue;
      dark = dark || new Array(cellCount).fill(transparent);
      dark[i] = (attribute >> 4) & 7;
    }
    const any = dark !== null;
    const pattern = any ? dark.join() : '';
    if (pattern === blinkPattern) return;
    blinkPattern = pattern;
    blinking.hidden = !any;
    blinking.style.backgroundImage = any ? gif(columns, rows, [new Array(cellCount).fill(transparent), dark], 23) : '';
  }

  // The underline cursor: scan lines 13 and 14 of its cell, as the BIOS sets it, in the
  // cell's colour.
  function placeCursor() {
    const attribute = shownCells[2 * ((cursorY - 1) * columns + cursorX - 1) + 1];
    cursorMark.style.left = ((cursorX - 1) * 100 / columns) + '%';
    cursorMark.style.top = (((cursorY - 1) * 16 + 13) * 100 / 400) + '%';
    cursorMark.style.backgroundImage = cursorImage(attribute & 15);
    // The keyboard's input stands on the cursor's cell, where a browser looks for the caret.
    keysInput.style.left = cursorMark.style.left;
    keysInput.style.top = ((cursorY - 1) * 100 / rows) + '%';
  }

  function paintScreen() {
    for (let i = 0; i < cellCount; i++) paintCell(i);
    context.putImageData(image, 0, 0);
    paintBlinking();
    placeCursor();
    followTyping();
  }

  // What changed, as sentences: each one a new entry of the log, the last few kept.
  function speak(bytes) {
    let text = '';
    for (const byte of bytes) text += glyphs[byte];
    const entry = document.createElement('p');
    entry.textContent = text;
    speech.append(entry);
    while (speech.childElementCount > 3) speech.firstElementChild.remove();
  }

  // ---- Fitting the screen to the window ------------------------------------------------

  // The largest screen that fits with the buttons and the help, below it or beside it;
  // the help goes behind "?" where it would cost the screen a tenth of its size. A whole multiple
  // of the device's pixels where one comes within a tenth of the room, else the room's
  // size, pixels kept square and unsmoothed.
  let helpWanted = null; // the player's choice through "?", once made
  const sideWidth = 13 * 15 + 16; // the side panel, 13em and its margins

  function screenWidth(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.max(0.1, Math.min(width / 640, height / 400));
    const whole = Math.floor(fit * ratio);
    if (whole >= 1 && whole / ratio >= 0.9 * fit) return 640 * whole / ratio;
    return Math.floor(640 * fit * ratio) / ratio;
  }

  function fitScreen() {
    const width = document.documentElement.clientWidth;
    const height = roomHeight(width);
    const margin = 16;
    help.hidden = false;
    main.classList.remove('side');
    main.classList.add('below');
    const bar = document.getElementById('bar').offsetHeight + 6;
    const helpHeight = help.offsetHeight + 6;
    main.classList.add('side');
    const helpBeside = document.getElementById('panel').offsetHeight <= height - margin;
    const layouts = [
      { side: false, help: true, w: screenWidth(width - margin, height - margin - bar - helpHeight) },
      { side: true, help: helpBeside, w: screenWidth(width - margin - sideWidth, height - margin) },
      { side: false, help: false, w: screenWidth(width - margin, height - margin - bar) },
    ];
    // The help stays unless going without it gains a tenth of the width or more.
    let best = layouts[0];
    if (layouts[1].w > best.w + 0.5) best = layouts[1];
    if (layouts[2].w >= 1.1 * best.w) best = layouts[2];
    main.classList.toggle('side', best.side);
    main.classList.toggle('below', !best.side);
    helpButton.hidden = best.help;
    help.hidden = best.help ? false : !helpWanted;
    helpButton.setAttribute('aria-expanded', String(!help.hidden));
    game.style.width = best.w + 'px';
    game.style.height = best.w * 400 / 640 + 'px';
  }
  window.addEventListener('resize', () => {
    fitScreen();
    followTyping();
  });
  helpButton.addEventListener('click', () => {
    helpWanted = help.hidden;
    help.hidden = !helpWanted;
    helpButton.setAttribute('aria-expanded', String(helpWanted));
  });
  if (window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0)
    document.body.classList.add('touch');
  // The hidden input is a Tab stop only while the screen is touched: to the keyboard
  // alone it would be a stop that shows nothing.
  keysInput.tabIndex = -1;
  game.addEventListener('pointerdown', (event) => (keysInput.tabIndex = event.pointerType === 'mouse' ? -1 : 0));

  const fullscreenButton = document.getElementById('fullscreen');
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
  fullscreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
    if (document.activeElement !== keysInput) game.focus({ preventScroll: true });
  });

  // A tap on "?" or "Full screen" leaves a phone's keyboard up: the focus stays in the
  // hidden input, or goes back there where the browser moved it all the same.
  function keepKeyboard(button) {
    let keyboardUp = false;
    button.addEventListener('pointerdown', (event) => {
      keyboardUp = document.activeElement === keysInput;
      if (keyboardUp) event.preventDefault();
    });
    button.addEventListener('click', () => {
      if (keyboardUp && document.activeElement !== keysInput) keysInput.focus({ preventScroll: true });
      keyboardUp = false;
    });
  }
  keepKeyboard(helpButton);
  keepKeyboard(fullscreenButton);

  // ---- The rows being typed, while an on-screen keyboard is up --------------------------

  // A phone's keyboard covers the lower part of the window (the visual viewport shrinks),
  // or shrinks the window itself. Either way the screen keeps its size and moves up until
  // the rows being typed show, the question with them; where its cells are too small to
  // read (a phone held upright), a magnified strip of those rows stands under it.
  const strip = document.getElementById('strip');
  const stripCanvas = document.getElementById('strip-screen');
  const stripCursor = document.getElementById('strip-cursor');
  const stripContext = stripCanvas.getContext('2d', { alpha: false });
  const readableCell = 12; // CSS pixels of a cell's height, below which the strip shows
  let restingSize = { width: 0, height: 0 }; // the window without the keyboard
  let raisedBy = 0; // how far the screen has moved up, in CSS pixels
  let stripLines = null; // the strip's lines, as cells of the screen (-1 a blank), while it shows

  // The window's height for the screen: while the keyboard has shrunk it, the height before.
  function roomHeight(width) {
    const height = window.innerHeight;
    if (document.activeElement === keysInput && width === restingSize.width && height < restingSize.height)
      return restingSize.height;
    restingSize = { width, height };
    return height;
  }

  // What shows of the page, [top, bottom] in its client coordinates.
  function shownBand() {
    const view = window.visualViewport;
    return view ? [view.offsetTop, view.offsetTop + view.height] : [0, window.innerHeight];
  }

  function keyboardUp() {
    if (document.activeElement !== keysInput) return false;
    const [top, bottom] = shownBand();
    const zoom = window.visualViewport ? window.visualViewport.scale : 1; // pinching is no keyboard
    return (bottom - top) * zoom < 0.85 * restingSize.height;
  }

  const blankCell = (cell) => cell < 0 || [0, 32, 255].includes(shownCells[2 * cell]);
  const blankAt = (x, y) => blankCell((y - 1) * columns + x - 1);

  // The last column with a character on row `y`, 0 if none.
  function lastColumn(y) {
    let x = columns;
    while (x > 0 && blankAt(x, y)) x--;
    return x;
  }

  // Row `y` goes on from the row above: an echo that ran past column 80 (a blank there
  // is the line's too).
  const runsOn = (y) => y > 1 && lastColumn(y - 1) >= columns - 1;

  // The rows of the line being typed: the cursor's, the rows it ran on from, and the
  // prompt above a line that starts in column 1 or has nothing typed yet.
  function typingRows() {
    let first = cursorY;
    while (first > cursorY - 2 && runsOn(first)) first--;
    if (first === cursorY && first > 1) {
      let typed = false;
      for (let x = 1; x < cursorX; x++) typed = typed || !blankAt(x, first);
      if (!typed || !blankAt(1, first)) first--;
    }
    return [first, cursorY];
  }

  // The typing rows from their first character to their last or the cursor, one after
  // another, in lines of `width` cells broken after a blank where one is near.
  function typedLines(width) {
    const [first, last] = typingRows();
    const cells = [];
    for (let y = first; y <= last; y++) {
      const joined = y > first && runsOn(y);
      let from = 1, to = y < last && runsOn(y + 1) ? columns : lastColumn(y);
      if (!joined) while (from < columns && blankAt(from, y)) from++;
      if (y === cursorY) [from, to] = [Math.min(from, cursorX), Math.max(to, cursorX)];
      if (to < from) continue;
      if (cells.length && !joined) cells.push(-1);
      for (let x = from; x <= to; x++) cells.push((y - 1) * columns + x - 1);
    }
    const lines = [];
    for (let start = 0; start < cells.length;) {
      let end = Math.min(start + width, cells.length);
      if (end < cells.length) {
        let blank = end - 1;
        while (blank > start + width / 2 && !blankCell(cells[blank])) blank--;
        if (blank > start + width / 2) end = blank + 1;
      }
      lines.push(cells.slice(start, end));
      start = end;
    }
    return lines;
  }

  function paintStrip() {
    const width = Math.max(1, Math.floor(game.offsetWidth / 8));
    stripLines = typedLines(width);
    stripCanvas.width = width * 8;
    stripCanvas.height = Math.max(1, stripLines.length) * 16;
    const picture = stripContext.createImageData(stripCanvas.width, stripCanvas.height);
    const target = new Uint32Array(picture.data.buffer).fill(colours[0]);
    const cursorCell = (cursorY - 1) * columns + cursorX - 1;
    stripLines.forEach((line, y) => line.forEach((cell, x) => {
      const character = cell < 0 ? 32 : shownCells[2 * cell], attribute = cell < 0 ? 7 : shownCells[2 * cell + 1];
      paintGlyph(target, width * 8, y * 16 * width * 8 + x * 8, character, attribute);
      if (cell !== cursorCell) return;
      stripCursor.style.left = x * 8 + 'px';
      stripCursor.style.top = y * 16 + 13 + 'px';
      stripCursor.style.backgroundImage = cursorImage(attribute & 15);
    }));
    stripContext.putImageData(picture, 0, 0);
  }

  // The screen (and the strip) moved up just so far that the typing rows show above the
  // keyboard. Never down: the rows above them, the question's, stay where there is room.
  function raiseScreen() {
    let raise = 0;
    if (keyboardUp()) {
      const box = game.getBoundingClientRect(), top = box.top + raisedBy;
      const bottom = strip.hidden ? top + cursorY * box.height / rows : strip.getBoundingClientRect().bottom + raisedBy;
      const ratio = window.devicePixelRatio || 1; // the screen's pixels stay on the device's
      raise = Math.max(0, Math.round((bottom + 4 - shownBand()[1]) * ratio) / ratio);
    }
    if (raise === raisedBy) return;
    raisedBy = raise;
    game.style.transform = strip.style.transform = raise ? `translateY(${-raise}px)` : '';
  }

  function followTyping() {
    const wanted = keyboardUp() && !main.classList.contains('side') && game.offsetHeight / rows < readableCell;
    if (wanted) paintStrip();
    else stripLines = null;
    if (strip.hidden === wanted) strip.hidden = !wanted;
    raiseScreen();
  }
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', followTyping);
    window.visualViewport.addEventListener('scroll', followTyping);
  }
  window.addEventListener('scroll', followTyping);
  keysInput.addEventListener('focus', followTyping);
  keysInput.addEventListener('blur', followTyping);

  // ---- Runs ----------------------------------------------------------------------------

  // Compiled once, from the page's start; every run gets a fresh instance and memory.
  let compiling = null;
  function compiledWasm() {
    if (compiling) return compiling;
    if (inlineWasm) {
      const bytes = Uint8Array.from(atob(inlineWasm), (c) => c.charCodeAt(0));
      compiling = WebAssembly.compile(bytes);
    } else {
      const response = fetch('veltrano.wasm');
      compiling = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(response).catch(() =>
          fetch('veltrano.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
        : response.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    }
    compiling.catch(() => (compiling = null)); // the next run tries again
    return compiling;
  }
  compiledWasm(); // while the page is laid out

  let running = null;  // the running instance, once it has opened its device
  let ended = false;   // the last run ended; the next key starts another
  let keyView = null, codeView = null;
  let wakeUp = null, wakeTimer = 0;
  const encoder = new TextEncoder();

  // The status line: how the last run ended, and whether a new build waits.
  let runStatus = '', updateStatus = '';
  const showStatus = () => (statusLine.textContent = [runStatus, updateStatus].filter(Boolean).join(' '));

  function wake() {
    const resume = wakeUp;
    if (!resume) return;
    wakeUp = null;
    clearTimeout(wakeTimer);
    try {
      resume();
    } catch (error) {
      // The end of a run comes back as the runtime's ExitStatus: not an error.
      if (!(error && error.name === 'ExitStatus')) throw error;
    }
  }

  function startRun() {
    ended = false;
    running = null;
    hook.exitStatus = null;
    runStatus = '';
    showStatus();
    const instance = {
      print() {},
      printErr() {},
      instantiateWasm(imports, receive) {
        compiledWasm()
          .then((module) => WebAssembly.instantiate(module, imports))
          .then((created) => receive(created))
          .catch(() => showMessage(notLoaded()));
        return {};
      },
      veltranoOpen(views) {
        font.set(views.font);
        glyphs = Array.from(views.glyphs, (point, byte) => (byte === 0 ? ' ' : String.fromCodePoint(point)));
        keyView = views.key;
        codeView = views.code;
        running = instance;
      },
      veltranoShow(cells, x, y) {
        shownCells.set(cells);
        cursorX = x;
        cursorY = y;
        paintScreen();
        hook.screensShown += 1;
        if (hook.screensShown === 1) keepForOffline();
      },
      veltranoSpeak: speak,
      veltranoWait(milliseconds, resume) {
        wakeUp = resume;
        if (milliseconds >= 0) wakeTimer = setTimeout(wake, Math.ceil(milliseconds));
      },
      veltranoEnd(status) {
        running = null;
        ended = true;
        hook.exitStatus = status;
        runStatus = (status === 255 ? 'Stopped with Ctrl-C.' : 'The game has ended.') +
          ' Press a key to play again.';
        showStatus();
      },
      veltranoBeep: beep,
      // The class record (record.js), where the page has it: the one-file edition does not.
      arguments: window.veltranoClass ? ['--class=page'] : [],
      veltranoRecord(bytes) { window.veltranoClass.post(bytes); },
      veltranoPageId() { return window.veltranoClass.pageId(); },
    };
    Veltrano(instance);
  }

  // Served, the page keeps its files for playing offline (sw.js), from its first screen
  // on, so that the worker's downloads do not delay it; a file has them inside.
  const workers = 'serviceWorker' in navigator && !fromFile && !inlineWasm && window.isSecureContext
    ? navigator.serviceWorker : null;
  function keepForOffline() {
    if (workers) workers.register('sw.js').catch(() => {});
  }

  // A page that a worker served is its build's; when a new build's worker takes over, its
  // files are all in (it checks them), and the next load plays it. The game in progress
  // goes on: the player reloads when it suits.
  if (workers && workers.controller) {
    workers.addEventListener('controllerchange', () => {
      updateStatus = 'A new version is ready: reload when you like';
      showStatus();
    });
  }

  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      tone.type = 'square';
      tone.frequency.value = 800;
      tone.connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.1);
    } catch (error) {
      // No sound here: the beep is only a courtesy.
    }
  }

  // ---- Keys ------------------------------------------------------------------------------

  function encodeInto(text, view) {
    const { written } = encoder.encodeInto(text, view.subarray(0, view.length - 1));
    view[written] = 0;
  }

  // A keydown through the game's key mapping; true when the game took it.
  function pressKey(key, code, modifiers) {
    encodeInto(key, keyView);
    encodeInto(code, codeView);
    const result = running._webKeyDown(modifiers);
    if (result & 2) wake();
    return (result & 1) !== 0;
  }

  // Text through the game's key mapping; for each character, whether the game took it.
  function typeText(text) {
    let wanted = 0;
    const taken = Array.from(text, (character) => {
      const result = running._webTypeCharacter(character.codePointAt(0));
      wanted |= result;
      return (result & 1) !== 0;
    });
    if (wanted & 2) wake();
    return taken;
  }

  const loneKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
    'ScrollLock', 'Fn', 'OS', 'Dead', 'Unidentified', 'Process', 'Compose', 'Tab']);
  const modifiersOf = (event) => (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) |
    (event.shiftKey ? 4 : 0) | (event.metaKey ? 8 : 0);

  // Keys reach the game only while it has the focus; the game's key mapping says which
  // it takes, and the others (Tab, F5, Ctrl+R...) stay the browser's.
  game.addEventListener('keydown', (event) => {
    // An input method's keys: their text comes as input events.
    if (event.isComposing || event.keyCode === 229) return;
    if (ended) {
      // The next key of the game's starts a fresh run; the browser's stay the browser's.
      if (!event.repeat && !loneKeys.has(event.key) && !/^F\d+$/.test(event.key) &&
          !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        startRun();
      }
      return;
    }
    if (!running) return;
    if (pressKey(event.key, event.code, modifiersOf(event))) event.preventDefault();
  });

  game.addEventListener('paste', (event) => {
    event.preventDefault();
    if (ended) return startRun();
    if (running) typeText((event.clipboardData ? event.clipboardData.getData('text') : '').replace(/\r\n/g, '\n'));
  });

  // The touch keys: Esc and the break, which phone keyboards lack. They keep the focus
  // where it was, so the on-screen keyboard stays up.
  function touchKey(id, key, code, modifiers) {
    const button = document.getElementById(id);
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      if (ended) return startRun();
      if (running) pressKey(key, code, modifiers);
    });
  }
  touchKey('key-escape', 'Escape', 'Escape', 0);
  touchKey('key-break', 'c', 'KeyC', 1);

  // The on-screen keyboard types into the hidden input. A keyboard that composes its words
  // (one that suggests them, most on Android) rewrites the word there as it goes, so the
  // game gets only what changed since the last look: a Backspace for each character gone,
  // then the ones that came. Between words the input holds one blank, so that Backspace
  // has something to delete when the game's line is empty, and so that a keyboard that
  // capitalises words sees the start of one.
  const sentinel = ' ';
  let inputHeld = [];    // the input's characters as the game was given them
  let inputTaken = [];   // for each, whether the game took it, so that a Backspace takes it back
  let composing = false; // from compositionstart to compositionend, whatever each event says
  function resetInput() {
    keysInput.value = sentinel;
    keysInput.setSelectionRange(sentinel.length, sentinel.length);
    inputHeld = [sentinel];
    inputTaken = [true]; // deleting the blank erases the character before the input's text
  }
  function takeInput() {
    const now = Array.from(keysInput.value);
    let same = 0;
    while (same < now.length && same < inputHeld.length && now[same] === inputHeld[same]) same++;
    const erased = inputTaken.slice(same).filter(Boolean).length;
    const added = now.slice(same).join('');
    inputHeld = now;
    inputTaken = inputTaken.slice(0, same);
    if (ended && (erased > 0 || added)) startRun(); // the key that starts a run is not typed
    for (let i = 0; i < erased && running; i++) pressKey('Backspace', 'Backspace', 0);
    inputTaken.push(...(running ? typeText(added) : Array.from(added, () => false)));
  }
  keysInput.addEventListener('compositionstart', () => (composing = true));
  keysInput.addEventListener('input', () => {
    takeInput();
    if (!composing) resetInput();
  });
  // Safari puts the word in after compositionend, Chromium before: the input goes back to
  // its blank once both are done, unless the next word has begun.
  keysInput.addEventListener('compositionend', () => {
    composing = false;
    takeInput();
    setTimeout(() => {
      if (composing) return;
      takeInput();
      resetInput();
    });
  });
  keysInput.addEventListener('blur', () => (composing = false));
  resetInput();

  // A tap brings up the on-screen keyboard; a click (or a load) focuses the screen.
  let lastPointer = 'mouse';
  game.addEventListener('pointerdown', (event) => (lastPointer = event.pointerType));
  game.addEventListener('click', () => {
    if (lastPointer === 'touch' || lastPointer === 'pen') {
      keysInput.focus({ preventScroll: true });
      resetInput();
    } else {
      game.focus({ preventScroll: true });
    }
  });


  fitScreen();
  game.focus({ preventScroll: true });
  startRun();
})();
