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

  function paintCell(index) {
    const character = shownCells[2 * index], attribute = shownCells[2 * index + 1];
    const foreground = colours[attribute & 15], background = colours[(attribute >> 4) & 7];
    const glyph = character * 16;
    let pixel = Math.floor(index / columns) * 16 * 640 + (index % columns) * 8;
    for (let row = 0; row < 16; row++, pixel += 640 - 8) {
      const bits = font[glyph + row];
      for (let bit = 0x80; bit !== 0; bit >>= 1) pixels[pixel++] = bits & bit ? foreground : background;
    }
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
  }

  function paintScreen() {
    for (let i = 0; i < cellCount; i++) paintCell(i);
    context.putImageData(image, 0, 0);
    paintBlinking();
    placeCursor();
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
    const height = window.innerHeight;
    const margin = 16;
    help.hidden = false;
    main.classList.remove('side');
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
    helpButton.hidden = best.help;
    help.hidden = best.help ? false : !helpWanted;
    helpButton.setAttribute('aria-expanded', String(!help.hidden));
    game.style.width = best.w + 'px';
    game.style.height = best.w * 400 / 640 + 'px';
  }
  window.addEventListener('resize', fitScreen);
  helpButton.addEventListener('click', () => {
    helpWanted = help.hidden;
    help.hidden = !helpWanted;
    helpButton.setAttribute('aria-expanded', String(helpWanted));
  });
  if (window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0)
    document.body.classList.add('touch');

  const fullscreenButton = document.getElementById('fullscreen');
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
  fullscreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
    game.focus({ preventScroll: true });
  });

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
    statusLine.textContent = '';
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
        statusLine.textContent = (status === 255 ? 'Stopped with Ctrl-C.' : 'The game has ended.') +
          ' Press a key to play again.';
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
  function keepForOffline() {
    if ('serviceWorker' in navigator && !fromFile && !inlineWasm && window.isSecureContext)
      navigator.serviceWorker.register('sw.js').catch(() => {});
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

  function typeText(text) {
    let result = 0;
    for (const character of text.replace(/\r\n/g, '\n')) result |= running._webTypeCharacter(character.codePointAt(0));
    if (result & 2) wake();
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
    if (running) typeText(event.clipboardData ? event.clipboardData.getData('text') : '');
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

  // The on-screen keyboard types into the hidden input: one character stays in it, so
  // that Backspace has something to delete even when the game's line is empty.
  const sentinel = '_';
  function resetInput() {
    keysInput.value = sentinel;
    keysInput.setSelectionRange(1, 1);
  }
  keysInput.addEventListener('input', () => {
    const value = keysInput.value;
    resetInput();
    if (ended) return startRun();
    if (!running) return;
    if (value.length < sentinel.length) pressKey('Backspace', 'Backspace', 0);
    else typeText(value.startsWith(sentinel) ? value.slice(sentinel.length) : value);
  });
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
