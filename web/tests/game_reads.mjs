// What the browser tests read of the game itself: the expected screens and the capital
// of every state (VELTRANO_EXPECTED_SCREENS names the tool the native screen tests use),
// the state a question asks for, and the end of a run.
import { execFileSync } from 'node:child_process';
import { lastGuardMs, rowOf, waitForScreen } from './harness.mjs';

export const expected = JSON.parse(execFileSync(process.env.VELTRANO_EXPECTED_SCREENS, { encoding: 'utf8' }));
export const questionLead = '             What is the capital of ';

export const ended = (page, status, timeout = lastGuardMs) =>
  waitForScreen(page, (s) => s.exitStatus === status, `exit status ${status}`, timeout);

// The state asked for, from row 20 once the question is complete.
export async function question(page) {
  const s = await waitForScreen(page, (t) => rowOf(t.cells, 20).startsWith(questionLead) &&
    rowOf(t.cells, 20).trimEnd().endsWith('?'), 'a question');
  return rowOf(s.cells, 20).slice(questionLead.length).trimEnd().slice(0, -1);
}
