// How long a step of a page test may take before it counts as hung. These are limits, not
// waits: every step waits for its condition and goes on as soon as it holds. They are set for a
// shared machine at high load or with two cores, where the browser gets a small share of the CPU.

// An ordinary step: a click, a key, a redraw, an answer of the page.
export const STEP_TIMEOUT_MS = 30_000;

// A step that does much more work in the browser: loading the page (its utility styles are built
// in the page at load time) or filling local storage.
export const LONG_STEP_TIMEOUT_MS = 120_000;

// A whole test with all its cases; only a guard against a wait that has no limit of its own.
export const TEST_TIMEOUT_MS = 900_000;

// Resolves as `promise` does, or fails once `ms` have passed without an answer.
export function withinStep(promise, what, ms = STEP_TIMEOUT_MS) {
  let timer;
  const expired = new Promise((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not happen within ${ms} ms`)), ms);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}
