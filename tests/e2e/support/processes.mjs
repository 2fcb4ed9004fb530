// Processes that a test starts, and the guarantee that they all end. Every process started here
// carries NORRIVANE_E2E_RUN=<run id> in its environment, and so does everything it starts in
// turn (web processes, dbus-activated helpers); endRun() ends exactly the processes with that id.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

export const RUN_VARIABLE = 'NORRIVANE_E2E_RUN';

// Starts a command (in the folder `cwd`, when given); resolves `exited` with
// {code, signal, stdout, stderr} when it ends.
export function startProcess(command, args, { env, cwd, stdio = ['ignore', 'pipe', 'pipe'] } = {}) {
  const child = spawn(command, args, { env, cwd, stdio });
  const output = { stdout: '', stderr: '' };
  child.stdout?.setEncoding('utf8').on('data', (text) => { output.stdout += text; });
  child.stderr?.setEncoding('utf8').on('data', (text) => { output.stderr += text; });
  const exited = new Promise((resolve) => {
    child.on('error', (error) => resolve({ code: null, signal: null, error, ...output }));
    child.on('close', (code, signal) => resolve({ code, signal, ...output }));
  });
  return { child, output, exited };
}

// Runs a command to its end: {code, stdout, stderr}.
export async function runCommand(command, args, options = {}) {
  const { exited } = startProcess(command, args, options);
  return exited;
}

function readProc(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`);
  } catch {
    return null;
  }
}

// Processes whose environment carries the run id: [{pid, exe, name}].
export function processesOfRun(runId) {
  const marker = Buffer.from(`${RUN_VARIABLE}=${runId}\0`);
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    const environ = readProc(entry, 'environ');
    if (!environ || environ.indexOf(marker) < 0) continue;
    const stat = readProc(entry, 'stat')?.toString() ?? '';
    if (/^\d+ \(.*\) Z /s.test(stat)) continue;  // a zombie has ended already
    let exe = '';
    try {
      exe = readlinkSync(`/proc/${entry}/exe`);
    } catch {}
    const name = readProc(entry, 'comm')?.toString().trim() ?? '';
    found.push({ pid: Number(entry), exe, name });
  }
  return found;
}

// Waits until no process of the run matches; false on timeout.
export async function waitUntilGone(runId, matches, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (!processesOfRun(runId).some(matches)) return true;
    await sleep(50);
  }
  return false;
}

// Ends every process of the run: SIGTERM first, SIGKILL for what is left after a grace period.
export async function endRun(runId, graceMs = 2000) {
  const signalAll = (signal) => {
    for (const { pid } of processesOfRun(runId)) {
      try {
        process.kill(pid, signal);
      } catch {}
    }
  };
  signalAll('SIGTERM');
  if (await waitUntilGone(runId, () => true, graceMs)) return;
  signalAll('SIGKILL');
  await waitUntilGone(runId, () => true, graceMs);
}
