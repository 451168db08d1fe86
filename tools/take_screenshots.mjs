// Takes the screenshots that the AppStream metadata shows, from the browser edition in
// headless chromium, into doc/screenshots/: the main menu, and a game under way.
//   VELTRANO_WEB_DIR=build-web node tools/take_screenshots.mjs     (after make web and ./test)
// It uses the browser tests' harness and their npm packages (web/tests/node_modules).
import fs from 'node:fs';
import { enterName, launchBrowser, openGame, rowOf, startServer, waitForRow, waitForScreen } from '../web/tests/harness.mjs';

const out = new URL('../doc/screenshots/', import.meta.url);
const bank = fs.readFileSync(new URL('../content/question_bank.h', import.meta.url), 'utf8');
const capitals = Object.fromEntries([...bank.matchAll(/\{"([^"]+)", "([^"]+)"\}/g)].map((m) => [m[1], m[2]]));
const questionLead = '             What is the capital of ';

async function question(page) {
  const s = await waitForScreen(page, (t) => rowOf(t.cells, 20).startsWith(questionLead) &&
    rowOf(t.cells, 20).trimEnd().endsWith('?'), 'a question', 20000);
  return rowOf(s.cells, 20).slice(questionLead.length).trimEnd().slice(0, -1);
}

async function shoot(page, name) {
  fs.mkdirSync(out, { recursive: true });
  const canvas = await page.$('#screen');
  await canvas.screenshot({ path: new URL(`${name}.png`, out).pathname });
}

const { server, url } = await startServer();
const { browser, close } = await launchBrowser();
try {
  const page = await openGame(browser, url, { viewport: { width: 1400, height: 900 } });
  await enterName(page, 'Ann');
  await shoot(page, 'menu');

  // Six right answers and a wrong one, then the next question half answered.
  await page.keyboard.type('2');
  for (let step = 0; step < 7; step++) {
    const state = await question(page);
    await page.keyboard.type(step === 4 ? 'Springfeld' : capitals[state]);
    await page.keyboard.press('Enter');
    await waitForScreen(page, (s) => !rowOf(s.cells, 20).startsWith(questionLead), 'a verdict');
  }
  const state = await question(page);
  await page.keyboard.type(capitals[state].slice(0, 4));
  await waitForRow(page, 20, questionLead + state + '? ' + capitals[state].slice(0, 4));
  await shoot(page, 'game');
} finally {
  await close();
  server.close();
}
