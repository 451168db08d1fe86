// The teacher's page: draws the class from the server's JSON and redraws it on each
// pushed change (Server-Sent Events). Every pupil's text goes in as text, never as markup.
'use strict';

// The tile map: each state's abbreviation and its place (row, column) on a 12 x 8 grid.
const tiles = {
  Alabama: ['AL', 7, 7], Alaska: ['AK', 0, 0], Arizona: ['AZ', 5, 2], Arkansas: ['AR', 5, 5],
  California: ['CA', 4, 1], Colorado: ['CO', 4, 3], Connecticut: ['CT', 3, 10], Delaware: ['DE', 4, 10],
  Florida: ['FL', 7, 9], Georgia: ['GA', 6, 8], Hawaii: ['HI', 7, 0], Idaho: ['ID', 2, 2],
  Illinois: ['IL', 2, 6], Indiana: ['IN', 3, 6], Iowa: ['IA', 3, 5], Kansas: ['KS', 5, 4],
  Kentucky: ['KY', 4, 6], Louisiana: ['LA', 6, 5], Maine: ['ME', 0, 11], Maryland: ['MD', 4, 9],
  Massachusetts: ['MA', 2, 10], Michigan: ['MI', 2, 7], Minnesota: ['MN', 2, 5], Mississippi: ['MS', 6, 6],
  Missouri: ['MO', 4, 5], Montana: ['MT', 2, 3], Nebraska: ['NE', 4, 4], Nevada: ['NV', 3, 2],
  'New Hampshire': ['NH', 1, 11], 'New Jersey': ['NJ', 3, 9], 'New Mexico': ['NM', 5, 3], 'New York': ['NY', 2, 9],
  'North Carolina': ['NC', 5, 7], 'North Dakota': ['ND', 2, 4], Ohio: ['OH', 3, 7], Oklahoma: ['OK', 6, 4],
  Oregon: ['OR', 3, 1], Pennsylvania: ['PA', 3, 8], 'Rhode Island': ['RI', 3, 11], 'South Carolina': ['SC', 5, 8],
  'South Dakota': ['SD', 3, 4], Tennessee: ['TN', 5, 6], Texas: ['TX', 7, 4], Utah: ['UT', 4, 2],
  Vermont: ['VT', 1, 10], Virginia: ['VA', 4, 8], Washington: ['WA', 2, 1], 'West Virginia': ['WV', 4, 7],
  Wisconsin: ['WI', 1, 6], Wyoming: ['WY', 3, 3],
};

function percent(right, wrong) {
  return right + wrong ? Math.floor((right * 100) / (right + wrong)) : null;
}

function percentText(right, wrong) {
  const p = percent(right, wrong);
  return p === null ? '–' : `${p}%`;
}

function cell(row, text, className, header) {
  const element = document.createElement(header ? 'th' : 'td');
  if (header) element.scope = 'row';
  if (className) element.className = className;
  element.textContent = text;
  row.appendChild(element);
  return element;
}

function clock(ms) {
  return new Date(ms).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

function showEmpty(id, empty) {
  document.getElementById(`${id}-empty`).hidden = !empty;
  document.getElementById(id).hidden = empty;
}

// ---- Playing now: one row a game, kept across updates so that it moves, not blinks ------

const playingRows = new Map(); // game id -> { row, key }

function levelCell(row, level) {
  const td = document.createElement('td');
  td.className = 'level';
  const bar = document.createElement('span');
  bar.className = 'bar';
  bar.setAttribute('aria-hidden', 'true');
  const fill = document.createElement('span');
  fill.className = 'fill';
  fill.style.width = `${(Math.min(Math.max(level, 0), 50) * 100) / 50}%`;
  bar.appendChild(fill);
  const number = document.createElement('span');
  number.className = 'number';
  number.textContent = String(level);
  const both = document.createElement('span');
  both.className = 'both';
  both.append(bar, number);
  td.appendChild(both);
  row.appendChild(td);
}

function drawPlaying(games) {
  const body = document.querySelector('#playing tbody');
  games.sort((a, b) => b.level - a.level || a.pupil.localeCompare(b.pupil) || a.game.localeCompare(b.game));
  const seen = new Set();
  games.forEach((game, index) => {
    seen.add(game.game);
    const key = `${game.level}/${game.right}/${game.wrong}`;
    let entry = playingRows.get(game.game);
    if (!entry || entry.key !== key) {
      const row = document.createElement('tr');
      cell(row, game.pupil, 'name', true);
      levelCell(row, game.level);
      cell(row, String(game.right), 'n');
      cell(row, String(game.wrong), 'n');
      cell(row, percentText(game.right, game.wrong), 'n');
      if (entry) {
        row.classList.add('changed');
        entry.row.replaceWith(row);
      }
      entry = { row, key };
      playingRows.set(game.game, entry);
    }
    if (body.children[index] !== entry.row) body.insertBefore(entry.row, body.children[index] || null);
  });
  for (const [id, entry] of playingRows) {
    if (!seen.has(id)) {
      entry.row.remove();
      playingRows.delete(id);
    }
  }
  showEmpty('playing', games.length === 0);
}

// ---- The rest is drawn anew on each update ------------------------------------------------

function drawFinished(games) {
  const body = document.createElement('tbody');
  games.sort((a, b) => b.ended - a.ended);
  for (const game of games) {
    const row = document.createElement('tr');
    cell(row, game.pupil, 'name', true);
    cell(row, game.ended ? clock(game.ended) : '', 'time');
    cell(row, game.end === 'won' ? 'won' : 'break');
    cell(row, String(game.bestLevel), 'n');
    cell(row, String(game.right), 'n');
    cell(row, String(game.wrong), 'n');
    cell(row, percentText(game.right, game.wrong), 'n');
    body.appendChild(row);
  }
  document.querySelector('#finished tbody').replaceWith(body);
  showEmpty('finished', games.length === 0);
}

function drawMissed(missed, all) {
  document.getElementById('missed-more').textContent =
    all > missed.length ? `The first ${missed.length} of ${all} misses.` : '';
  const body = document.createElement('tbody');
  missed.sort((a, b) => a.pupil.localeCompare(b.pupil) || a.state.localeCompare(b.state));
  for (const miss of missed) {
    const row = document.createElement('tr');
    cell(row, miss.pupil, 'name', true);
    cell(row, miss.state);
    cell(row, miss.capital);
    cell(row, miss.typed === '' ? '(nothing)' : miss.typed, 'typed');
    cell(row, String(miss.times), 'n');
    body.appendChild(row);
  }
  document.querySelector('#missed tbody').replaceWith(body);
  showEmpty('missed', missed.length === 0);
}

function rank(right, wrong) {
  const p = percent(right, wrong);
  if (p === null) return 'none';
  return p < 40 ? 'r0' : p < 60 ? 'r1' : p < 80 ? 'r2' : 'r3';
}

function drawMap(states) {
  const map = document.createElement('ul');
  map.id = 'map';
  map.setAttribute('aria-label', 'States by right answers to their capitals');
  for (const state of states) {
    const place = tiles[state.state];
    if (!place) continue;
    const [abbreviation, row, column] = place;
    const tile = document.createElement('li');
    tile.className = `tile ${rank(state.right, state.wrong)}`;
    tile.style.gridRow = String(row + 1);
    tile.style.gridColumn = String(column + 1);
    const name = document.createElement('abbr');
    name.className = 'abbr';
    name.title = `${state.state} (${state.capital})`;
    name.textContent = abbreviation;
    const hidden = document.createElement('span');
    hidden.className = 'hidden';
    hidden.textContent = `${state.state}, ${state.capital}: `;
    const asked = state.right + state.wrong;
    const counts = document.createElement('span');
    counts.className = 'counts';
    counts.textContent = asked ? `${state.right}/${asked}` : '–';
    const share = document.createElement('span');
    share.className = 'share';
    share.textContent = asked ? percentText(state.right, state.wrong) : '';
    const spoken = document.createElement('span');
    spoken.className = 'hidden';
    spoken.textContent = asked ? ` right` : ' not asked';
    tile.append(hidden, name, counts, spoken, share);
    map.appendChild(tile);
  }
  document.getElementById('map').replaceWith(map);
}

function draw(snapshot) {
  drawPlaying(snapshot.playing);
  drawMap(snapshot.states);
  drawMissed(snapshot.missed, snapshot.missedAll);
  drawFinished(snapshot.finished);
  // The live region speaks only when its words change, not on every answer.
  const status = document.getElementById('status');
  const count = snapshot.playing.length;
  const text = `Live: ${count} ${count === 1 ? 'pupil' : 'pupils'} playing.`;
  if (status.textContent !== text) status.textContent = text;
  document.getElementById('updated').textContent = `Updated ${clock(snapshot.now)}`;
  document.body.dataset.updated = String(snapshot.now);
}

// ---- The feed -----------------------------------------------------------------------------

function listen() {
  const feed = new EventSource('/teacher/events');
  feed.addEventListener('class', (event) => draw(JSON.parse(event.data)));
  feed.addEventListener('error', () => {
    // EventSource connects again by itself; the page says so meanwhile.
    document.getElementById('status').textContent = 'Connection to the class server lost; trying again…';
  });
}

listen();
