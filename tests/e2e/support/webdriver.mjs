// A small WebDriver client over fetch, for WebKitWebDriver driving our own program.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

async function request(base, method, path, body, timeoutMs = 60000) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json().catch(() => ({}));
  const value = answer.value;
  if (!response.ok) {
    throw new WebDriverError(value?.error ?? `HTTP ${response.status}`, value?.message ?? '');
  }
  return value;
}

// One session: the program started by the driver with its one window.
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  // Starts `binary` with `args`, or attaches to a running program whose inspector server listens
  // on `targetAddress` (host:port).
  static async create(base, { binary, args = [], targetAddress }, timeoutMs = 60000) {
    const options = targetAddress ? { targetAddress } : { binary, args };
    const value = await request(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': options } },
    }, timeoutMs);
    return new Session(base, value.sessionId);
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // Runs a function body in the page; `arguments` holds args. Answers its return value.
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // As execute, with a callback as the last argument that the script calls with its answer.
  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script, args });
  }

  async setScriptTimeout(ms) {
    await this.command('POST', '/timeouts', { script: ms });
  }

  async find(css) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT];
  }

  async findAll(css) {
    const value = await this.command('POST', '/elements', { using: 'css selector', value: css });
    return value.map((element) => element[ELEMENT]);
  }

  click(element) {
    return this.command('POST', `/element/${element}/click`, {});
  }

  sendKeys(element, text) {
    return this.command('POST', `/element/${element}/value`, { text });
  }

  text(element) {
    return this.command('GET', `/element/${element}/text`);
  }

  url() {
    return this.command('GET', '/url');
  }

  // The page as a PNG (Buffer).
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  async delete() {
    await request(this.base, 'DELETE', `/session/${this.id}`);
  }
}
