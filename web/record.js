// The page's side of the class record: when a class server served the page (it answers
// class/hello), the game's messages go to it over a WebSocket, and what it has not acked
// is kept in the page's storage and sent again, after a dropped connection or a reload.
'use strict';
(function () {
  const storageKey = 'veltrano.record';
  const idKey = 'veltrano.pageId';
  const keptAtMost = 5000; // messages; a game plays on without its record beyond them
  let pending = []; // {game, seq, text}, in the order the game sent them
  let refused = []; // games the server would not take, with its reason
  let acked = 0;
  let served = null; // where the class server takes the games, once it said so
  let plain = false; // no class server served the page: nothing is kept
  let socket = null, socketGame = null, opened = false;
  let retryMs = 500, retryTimer = null;

  function stored(key) {
    try { return window.localStorage.getItem(key); } catch (error) { return null; }
  }
  function store(key, value) {
    try { window.localStorage.setItem(key, value); } catch (error) { /* kept in memory */ }
  }

  function pageId() {
    let id = stored(idKey);
    if (!id || !/^[0-9a-f]{32}$/.test(id)) {
      const bits = crypto.getRandomValues(new Uint8Array(16));
      id = Array.from(bits, (b) => b.toString(16).padStart(2, '0')).join('');
      store(idKey, id);
    }
    return id;
  }

  function save() {
    if (plain) return;
    store(storageKey, JSON.stringify(pending.map((m) => m.text)));
  }

  function load() {
    try {
      const texts = JSON.parse(stored(storageKey) || '[]');
      pending = texts.map((text) => {
        const m = JSON.parse(text);
        return { game: m.game, seq: m.seq, text };
      });
    } catch (error) {
      pending = [];
    }
  }

  function gameOfConnection() {
    return pending.length > 0 ? pending[0].game : null;
  }

  function connect() {
    if (!served || socket || retryTimer) return;
    const game = gameOfConnection();
    if (!game) return;
    const url = new URL(served, location.href);
    url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(url.href);
    socketGame = game;
    opened = false;
    socket.onopen = () => {
      opened = true;
      retryMs = 500;
      const mine = pending.filter((m) => m.game === game);
      const held = mine.length > 0 ? mine[mine.length - 1].seq : 0;
      socket.send(JSON.stringify({ v: 1, type: 'hello', game, held }));
      for (const m of mine) socket.send(m.text);
    };
    socket.onmessage = (event) => answered(event.data);
    socket.onclose = () => {
      socket = null;
      opened = false;
      if (pending.length === 0) return;
      retryTimer = setTimeout(() => { retryTimer = null; connect(); }, retryMs);
      retryMs = Math.min(retryMs * 2, 5000);
    };
  }

  function answered(data) {
    let reply;
    try { reply = JSON.parse(data); } catch (error) { return; }
    if (typeof reply.ack === 'number') {
      const before = pending.length;
      pending = pending.filter((m) => m.game !== socketGame || m.seq > reply.ack);
      acked += before - pending.length;
      save();
      // The next game's messages need a connection of their own.
      if (pending.length > 0 && gameOfConnection() !== socketGame) socket.close();
    } else if (typeof reply.error === 'string') {
      // A game the server will not take is dropped, not sent again and again.
      refused.push({ game: socketGame, reason: reply.error });
      pending = pending.filter((m) => m.game !== socketGame);
      save();
    }
  }

  function post(bytes) {
    if (plain || pending.length >= keptAtMost) return;
    const text = new TextDecoder().decode(bytes);
    const m = JSON.parse(text);
    if (m.type === 'hello' || refused.some((r) => r.game === m.game)) return;
    pending.push({ game: m.game, seq: m.seq, text });
    save();
    if (socket && opened && socketGame === m.game) socket.send(text);
    // A new game on a connection whose game is all acked: the next connection carries it.
    else if (socket && !pending.some((kept) => kept.game === socketGame)) socket.close();
    else connect();
  }

  // Only a class server answers class/hello; a plain folder and file:// do not.
  function playsAlone() {
    plain = true;
    pending = [];
  }

  function findServer() {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return playsAlone();
    fetch('class/hello', { cache: 'no-store', credentials: 'same-origin' })
      .then((response) => (response.ok ? response.json() : null))
      .then((hello) => {
        if (!hello || hello.v !== 1 || typeof hello.games !== 'string') return playsAlone();
        served = hello.games;
        connect();
      })
      .catch(() => {
        // Offline with messages kept from a class: ask again in a while.
        if (pending.length > 0) setTimeout(findServer, 5000);
      });
  }

  load();
  window.veltranoClass = {
    post,
    pageId,
    // For the tests: what is kept, acked and refused, and the connection.
    state() {
      return { served, plain, pending: pending.length, acked, refused: refused.slice(), open: opened };
    },
    // For the tests: drops the connection as a network would.
    drop() { if (socket) socket.close(); },
  };
  findServer();
}());
