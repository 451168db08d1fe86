// The page of the browser edition: runs the game (veltrano.js and .wasm), paints its
// screen on the canvas at every show, blinks text and cursor at the VGA's rates, hands
// it the keys, and after a run has ended starts a fresh one at the next key.
'use strict';
(function () {
  const canvas = document.getElementById('screen');
  const keysInput = document.getElementById('keys');
  const statusLine = document.getElementById('status');
  const screenText = document.getElementById('screen-text');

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
    canvas.replaceWith(message);
    document.getElementById('help').hidden = true;
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function' ||
      typeof Veltrano !== 'function') {
    showMessage(typeof WebAssembly !== 'object'
      ? 'Veltrano runs on WebAssembly, which this browser does not offer. ' +
        'A current Chrome, Firefox, Safari or Edge can play it.'
      : 'The game could not be loaded. Reload the page to try again.');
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

  // The VGA's 70 Hz frames: the cursor changes every 8, blinking text every 16.
  const frameMs = 1000 / 70.086;
  const cursorPhase = (now) => Math.floor(now / (8 * frameMs));
  const textOn = (now) => Math.floor(now / (16 * frameMs)) % 2 === 0;
  let paintedTextOn = true;

  function paintCell(index, blinkOn, cursorOn) {
    const character = shownCells[2 * index], attribute = shownCells[2 * index + 1];
    const foreground = colours[attribute & 15], background = colours[(attribute >> 4) & 7];
    const hidden = (attribute & 0x80) !== 0 && !blinkOn;
    const underline = cursorOn && index === (cursorY - 1) * columns + cursorX - 1;
    const glyph = character * 16;
    let pixel = Math.floor(index / columns) * 16 * 640 + (index % columns) * 8;
    for (let row = 0; row < 16; row++, pixel += 640 - 8) {
      // The underline cursor: scan lines 13 and 14, as the BIOS sets it.
      const bits = underline && (row === 13 || row === 14) ? 0xFF : hidden ? 0 : font[glyph + row];
      for (let bit = 0x80; bit !== 0; bit >>= 1) pixels[pixel++] = bits & bit ? foreground : background;
    }
  }

  function paintScreen() {
    const now = performance.now();
    paintedTextOn = textOn(now);
    const cursorOn = cursorPhase(now) % 2 === 0;
    for (let i = 0; i < cellCount; i++) paintCell(i, paintedTextOn, cursorOn);
    context.putImageData(image, 0, 0);
  }

  // Between shows only the cursor and the blinking cells change, at the next phase.
  let blinkTimer = 0;
  function blinkTick() {
    const now = performance.now();
    const cursorOn = cursorPhase(now) % 2 === 0;
    const blinkOn = textOn(now);
    const cursorIndex = (cursorY - 1) * columns + cursorX - 1;
    paintCell(cursorIndex, blinkOn, cursorOn);
    if (blinkOn !== paintedTextOn) {
      paintedTextOn = blinkOn;
      for (let i = 0; i < cellCount; i++)
        if (shownCells[2 * i + 1] & 0x80 && i !== cursorIndex) paintCell(i, blinkOn, cursorOn);
      context.putImageData(image, 0, 0);
    } else { // the cursor's cell alone
      const x = (cursorIndex % columns) * 8, y = Math.floor(cursorIndex / columns) * 16;
      context.putImageData(image, 0, 0, x, y, 8, 16);
    }
    scheduleBlink();
  }
  function scheduleBlink() {
    const now = performance.now();
    const next = (cursorPhase(now) + 1) * 8 * frameMs;
    clearTimeout(blinkTimer);
    blinkTimer = setTimeout(blinkTick, next - now + 1);
  }

  // The 25 rows as text for screen readers; only the rows that changed are announced.
  const rowElements = [];
  for (let y = 0; y < rows; y++) rowElements.push(screenText.appendChild(document.createElement('div')));
  function updateScreenText() {
    for (let y = 0; y < rows; y++) {
      let text = '';
      for (let x = 0; x < columns; x++) text += glyphs[shownCells[2 * (y * columns + x)]];
      text = text.trimEnd();
      if (rowElements[y].textContent !== text) rowElements[y].textContent = text;
    }
  }

  // ---- Fitting the screen to the window ------------------------------------------------

  // Whole multiples of the device's pixels where the window has room for 640 x 400; on a
  // narrower screen the width of the screen, in the same 80 x 25 shape.
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight - 90; // the status and help lines
    let cssWidth;
    if (width < 640) {
      cssWidth = width;
    } else {
      const scale = Math.max(1, Math.floor(Math.min(width * ratio / 640, Math.max(height, 400) * ratio / 400)));
      cssWidth = 640 * scale / ratio;
    }
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssWidth * 400 / 640 + 'px';
    canvas.style.imageRendering = (cssWidth * ratio) % 640 === 0 ? 'pixelated' : 'auto';
  }
  window.addEventListener('resize', fitScreen);
  fitScreen();

  // ---- Runs ----------------------------------------------------------------------------

  let wasm = null; // compiled once; every run gets a fresh instance and memory
  function compiledWasm() {
    if (wasm) return Promise.resolve(wasm);
    const response = fetch('veltrano.wasm');
    const compiling = WebAssembly.compileStreaming
      ? WebAssembly.compileStreaming(response).catch(() =>
        fetch('veltrano.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
      : response.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    return compiling.then((module) => (wasm = module));
  }

  let game = null;     // the running instance, once it has opened its device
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
    game = null;
    hook.exitStatus = null;
    statusLine.textContent = '';
    const instance = {
      print() {},
      printErr() {},
      instantiateWasm(imports, receive) {
        compiledWasm()
          .then((module) => WebAssembly.instantiate(module, imports))
          .then((created) => receive(created))
          .catch(() => showMessage('The game could not be loaded. Reload the page to try again.'));
        return {};
      },
      veltranoOpen(views) {
        font.set(views.font);
        glyphs = Array.from(views.glyphs, (point, byte) => (byte === 0 ? ' ' : String.fromCodePoint(point)));
        keyView = views.key;
        codeView = views.code;
        game = instance;
      },
      veltranoShow(cells, x, y) {
        shownCells.set(cells);
        cursorX = x;
        cursorY = y;
        paintScreen();
        scheduleBlink();
        updateScreenText();
        hook.screensShown += 1;
      },
      veltranoWait(milliseconds, resume) {
        wakeUp = resume;
        if (milliseconds >= 0) wakeTimer = setTimeout(wake, Math.ceil(milliseconds));
      },
      veltranoEnd(status) {
        game = null;
        ended = true;
        hook.exitStatus = status;
        statusLine.textContent = (status === 255
          ? 'Stopped with Ctrl-C (exit status 255).'
          : 'The game has ended (exit status ' + status + ').') + ' Press a key to play again.';
      },
      veltranoBeep: beep,
    };
    Veltrano(instance);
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
    const result = game._webKeyDown(modifiers);
    if (result & 2) wake();
    return (result & 1) !== 0;
  }

  function typeText(text) {
    let result = 0;
    for (const character of text.replace(/\r\n/g, '\n')) result |= game._webTypeCharacter(character.codePointAt(0));
    if (result & 2) wake();
  }

  const loneKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
    'ScrollLock', 'Fn', 'OS', 'Dead', 'Unidentified', 'Process', 'Compose']);

  window.addEventListener('keydown', (event) => {
    // An input method's keys: their text comes as input events.
    if (event.isComposing || event.keyCode === 229) return;
    if (ended) {
      if (!event.repeat && !loneKeys.has(event.key) && !event.metaKey) {
        event.preventDefault();
        startRun();
      }
      return;
    }
    if (!game) return;
    const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) |
      (event.shiftKey ? 4 : 0) | (event.metaKey ? 8 : 0);
    if (pressKey(event.key, event.code, modifiers)) event.preventDefault();
  });

  window.addEventListener('paste', (event) => {
    event.preventDefault();
    if (ended) return startRun();
    if (game) typeText(event.clipboardData ? event.clipboardData.getData('text') : '');
  });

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
    if (!game) return;
    if (value.length < sentinel.length) pressKey('Backspace', 'Backspace', 0);
    else typeText(value.startsWith(sentinel) ? value.slice(sentinel.length) : value);
  });
  resetInput();

  // A tap brings up the on-screen keyboard; a click (or a load) focuses the screen.
  let lastPointer = 'mouse';
  canvas.addEventListener('pointerdown', (event) => (lastPointer = event.pointerType));
  canvas.addEventListener('click', () => {
    if (lastPointer === 'touch' || lastPointer === 'pen') {
      keysInput.focus({ preventScroll: true });
      resetInput();
    } else {
      canvas.focus();
    }
  });

  canvas.focus();
  startRun();
})();
