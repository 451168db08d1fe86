// The page's class record in headless chromium against the real class server: a game
// through a dropped connection, a server restart and a reload holds every answer once;
// from a plain folder nothing is recorded. node class_test.mjs; VELTRANO_CLASS_BIN names
// veltrano-class, VELTRANO_WEB_DIR the built page.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  enterName, expect, launchBrowser, openGame, rowOf, startServer, waitForRow, waitForScreen, webDir,
} from './harness.mjs';

const classBin = process.env.VELTRANO_CLASS_BIN;
const expected = JSON.parse(execFileSync(process.env.VELTRANO_EXPECTED_SCREENS, { encoding: 'utf8' }));
const questionLead = '             What is the capital of ';

// One veltrano-class serve on loopback; start() again after stop() keeps its port.
class ClassServer {
  constructor() {
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrano-class-web-'));
    this.store = path.join(this.folder, 'class.db');
    this.listen = '127.0.0.1:0';
  }

  async start() {
    const log = fs.openSync(path.join(this.folder, 'serve.log'), 'a');
    this.process = spawn(classBin, ['serve', '--store', this.store, '--socket',
      path.join(this.folder, 'class.sock'), '--listen', this.listen, '--web', webDir],
    { stdio: ['ignore', 'ignore', log] });
    const exited = new Promise((done) => this.process.once('exit', done));
    this.exited = exited;
    for (;;) {
      const text = fs.readFileSync(path.join(this.folder, 'serve.log'), 'utf8');
      const found = [...text.matchAll(/serving the browsers on (http:\/\/[^ ]+)/g)].pop();
      if (found && text.split('serving the browsers').length - 1 > (this.starts || 0)) {
        this.starts = (this.starts || 0) + 1;
        this.url = found[1];
        this.listen = new URL(this.url).host;
        return;
      }
      if (this.process.exitCode !== null) throw new Error(`serve ended:\n${text}`);
      await new Promise((resume) => setTimeout(resume, 20));
    }
  }

  async stop() {
    this.process.kill('SIGTERM');
    await this.exited;
  }

  answers() {
    const csv = execFileSync(classBin, ['export', 'answers', '--store', this.store], { encoding: 'utf8' });
    return csv.trim().split('\n').slice(1);
  }

  games() {
    const csv = execFileSync(classBin, ['export', 'games', '--store', this.store], { encoding: 'utf8' });
    return csv.trim().split('\n').slice(1);
  }
}

async function question(page) {
  const s = await waitForScreen(page, (t) => rowOf(t.cells, 20).startsWith(questionLead) &&
    rowOf(t.cells, 20).trimEnd().endsWith('?'), 'a question');
  return rowOf(s.cells, 20).slice(questionLead.length).trimEnd().slice(0, -1);
}

// Answers the question on the screen right, and waits for the verdict.
async function answerRight(page) {
  const state = await question(page);
  await page.keyboard.type(expected.questions[state]);
  await page.keyboard.press('Enter');
  await waitForRow(page, 20, '             You may pass !!');
  return state;
}

const record = (page) => page.evaluate(() => window.veltranoClass.state());

async function waitForRecord(page, test, what, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const state = await record(page);
    if (test(state)) return state;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
    await new Promise((resume) => setTimeout(resume, 50));
  }
}

const cases = {
  async 'a dropped connection, a server restart and a reload: every answer stored once'(browser, server) {
    const page = await openGame(browser, server.url);
    await waitForRecord(page, (s) => s.served, 'the class server found');
    await enterName(page, 'Webby');
    await page.keyboard.type('2');
    const played = [await answerRight(page)];
    await waitForRecord(page, (s) => s.pending === 0 && s.acked === 2, 'the start and an answer acked');

    // The connection drops and the network is gone while an answer is judged.
    await page.setOfflineMode(true);
    await page.evaluate(() => window.veltranoClass.drop());
    await waitForRecord(page, (s) => !s.open, 'the connection dropped');
    played.push(await answerRight(page));
    expect((await record(page)).pending === 1, 'the answer kept while offline');
    await page.setOfflineMode(false);
    await waitForRecord(page, (s) => s.pending === 0, 'the kept answer acked after the network came back');

    // The server stops and comes back on the same address.
    await server.stop();
    played.push(await answerRight(page));
    expect((await record(page)).pending === 1, 'the answer kept while the server is away');
    await server.start();
    await waitForRecord(page, (s) => s.pending === 0, 'the kept answer acked after the restart');

    // The server away again, an answer kept in the page's storage, and the page reloaded.
    await server.stop();
    played.push(await answerRight(page));
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('veltrano.record')).length);
    expect(kept === 1, `the answer in the page's storage, not ${kept}`);
    await server.start();
    await page.reload();
    await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0);
    await waitForRecord(page, (s) => s.served && s.pending === 0, 'the stored answer sent after the reload');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('veltrano.record')).length) === 0,
      'the storage emptied once acked');

    // The reloaded page's own game: a connection of its own once the old game is acked.
    await enterName(page, 'Webby');
    await page.keyboard.type('2');
    played.push(await answerRight(page));
    await waitForRecord(page, (s) => s.pending === 0 && s.acked === 3, "the kept answer, the new game's start and answer acked");

    const answers = server.answers();
    expect(answers.length === played.length, `${played.length} answers stored, not ${answers.length}:\n${answers.join('\n')}`);
    for (const state of played)
      expect(answers.filter((row) => row.includes(`,${state},`)).length >= 1, `the answer for ${state} stored`);
    const games = server.games();
    expect(games.length === 2, `two games:\n${games.join('\n')}`);
    const pageId = await page.evaluate(() => localStorage.getItem('veltrano.pageId'));
    for (const game of games)
      expect(game.includes(`,127.0.0.1 ${pageId},`), `the address and the page's id:\n${game}`);
    expect(page.errors.length === 0, `no page errors: ${page.errors}`);
    await page.close();
  },

  async 'from a plain folder the page records nothing'(browser) {
    const { server, url } = await startServer();
    try {
      const page = await openGame(browser, url);
      await waitForRecord(page, (s) => s.plain, 'no class server found');
      await enterName(page, 'Al');
      await page.keyboard.type('2');
      await answerRight(page);
      const state = await record(page);
      expect(state.pending === 0 && state.acked === 0, `nothing kept: ${JSON.stringify(state)}`);
      expect(await page.evaluate(() => localStorage.getItem('veltrano.record')) === null, 'nothing stored');
      await page.close();
    } finally {
      server.close();
    }
  },
};

const server = new ClassServer();
await server.start();
const { browser, close } = await launchBrowser();
let failed = 0;
for (const [name, body] of Object.entries(cases)) {
  const started = Date.now();
  try {
    await body(browser, server);
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${name}\n${error.stack || error}`);
    console.log(fs.readFileSync(path.join(server.folder, 'serve.log'), 'utf8'));
  }
}
await close();
if (server.process.exitCode === null) await server.stop();
fs.rmSync(server.folder, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
