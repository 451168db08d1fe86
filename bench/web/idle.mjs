// What the page costs while nobody plays: the main thread's task time at the menu, with
// the page in view and with it hidden, from chromium's own counters (CDP Performance),
// and the CPU time of the whole browser (every process of it, from /proc).
//   node bench/web/idle.mjs WEB_DIR      prints the figures for the page in WEB_DIR
import fs from 'node:fs';
import { enterName, launchBrowser, startServer } from '../../web/tests/harness.mjs';

// User and system CPU time, in ms, of process `root` and all its descendants.
function treeCpuMs(root) {
  const parents = new Map(), cpu = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      cpu.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  let ticks = 0;
  for (const [pid, t] of cpu) if (inTree(pid)) ticks += t;
  return ticks * 10; // USER_HZ is 100 on Linux
}

const settleMs = 2000;
const spanMs = 10000;

// Task time and script time of the page's main thread over `spanMs`, per second, and
// the page's own timer and animation-frame callbacks counted in the same span.
async function sample(page, session, browserPid) {
  const metric = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    const of = (name) => metrics.find((m) => m.name === name).value;
    return { task: of('TaskDuration'), script: of('ScriptDuration') };
  };
  await page.evaluate(() => {
    window.idleWakeUps = 0;
    const count = (original) => function (callback, ...rest) {
      return original.call(this, function (...args) {
        window.idleWakeUps++;
        return callback.apply(this, args);
      }, ...rest);
    };
    window.setTimeout = count(window.setTimeout);
    window.requestAnimationFrame = count(window.requestAnimationFrame);
  });
  const before = await metric();
  const browserBefore = treeCpuMs(browserPid);
  await new Promise((resume) => setTimeout(resume, spanMs));
  const after = await metric();
  const browserAfter = treeCpuMs(browserPid);
  const wakeUps = await page.evaluate(() => window.idleWakeUps);
  const perSecond = (value) => (value * 1000) / (spanMs / 1000);
  return {
    taskMsPerS: perSecond(after.task - before.task),
    scriptMsPerS: perSecond(after.script - before.script),
    wakeUpsPerS: wakeUps / (spanMs / 1000),
    browserMsPerS: (browserAfter - browserBefore) / (spanMs / 1000),
  };
}

export async function measureIdle(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url);
  await page.waitForFunction(() => window.veltrano && window.veltrano.screensShown > 0, { timeout: 10000 });
  await enterName(page, 'Al');
  const session = await page.createCDPSession();
  await session.send('Performance.enable', { timeDomain: 'threadTicks' });
  await new Promise((resume) => setTimeout(resume, settleMs));
  const pid = browser.process().pid;
  const shown = await sample(page, session, pid);
  // Hidden: another tab in front of it.
  const other = await context.newPage();
  await other.bringToFront();
  await new Promise((resume) => setTimeout(resume, settleMs));
  const hiddenState = await page.evaluate(() => document.visibilityState);
  const hidden = await sample(page, session, pid);
  await context.close();
  return { shown, hidden, hiddenState };
}

export function describeIdle({ taskMsPerS, scriptMsPerS, wakeUpsPerS, browserMsPerS }) {
  return `${taskMsPerS.toFixed(2)} ms a second (script ${scriptMsPerS.toFixed(2)} ms, ` +
    `${wakeUpsPerS.toFixed(1)} page wake-ups a second; the whole browser ${browserMsPerS.toFixed(0)} ms a second)`;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { server, url } = await startServer(process.argv[2]);
  const { browser, close } = await launchBrowser();
  const idle = await measureIdle(browser, url);
  console.log(`in view: ${describeIdle(idle.shown)}`);
  console.log(`hidden (${idle.hiddenState}): ${describeIdle(idle.hidden)}`);
  await close();
  server.close();
}
