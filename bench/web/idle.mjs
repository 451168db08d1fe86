// What the page costs while nobody plays: the main thread's task time at the menu, with
// the page in view and with it hidden, from chromium's own counters (CDP Performance).
//   node bench/web/idle.mjs WEB_DIR      prints the figures for the page in WEB_DIR
import { enterName, launchBrowser, startServer } from '../../web/tests/harness.mjs';

const settleMs = 2000;
const spanMs = 10000;

// Task time and script time of the page's main thread over `spanMs`, per second, and
// the page's own timer and animation-frame callbacks counted in the same span.
async function sample(page, session) {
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
  await new Promise((resume) => setTimeout(resume, spanMs));
  const after = await metric();
  const wakeUps = await page.evaluate(() => window.idleWakeUps);
  const perSecond = (value) => (value * 1000) / (spanMs / 1000);
  return {
    taskMsPerS: perSecond(after.task - before.task),
    scriptMsPerS: perSecond(after.script - before.script),
    wakeUpsPerS: wakeUps / (spanMs / 1000),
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
  const shown = await sample(page, session);
  // Hidden: another tab in front of it.
  const other = await context.newPage();
  await other.bringToFront();
  await new Promise((resume) => setTimeout(resume, settleMs));
  const hiddenState = await page.evaluate(() => document.visibilityState);
  const hidden = await sample(page, session);
  await context.close();
  return { shown, hidden, hiddenState };
}

export function describeIdle({ taskMsPerS, scriptMsPerS, wakeUpsPerS }) {
  return `${taskMsPerS.toFixed(2)} ms a second (script ${scriptMsPerS.toFixed(2)} ms, ` +
    `${wakeUpsPerS.toFixed(1)} page wake-ups a second)`;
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
