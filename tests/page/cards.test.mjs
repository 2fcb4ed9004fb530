// The card list: drawing, folding, revealing, copying, and what survives a redraw.
import assert from 'node:assert/strict';

import { pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const MASK = '••••••••';

test('a card shows its record as text, folded and masked', async (t) => {
  const service = '<img src=x onerror="window.hacked=1">&amp; "q"';
  const id = `<b>id</b>&'"`;
  const memo = '<script>window.hacked=2</script> & <i>';
  const app = await suite.open(t, { accounts: [{ service, id, pass: suite.scramble('pw<&>'), memo }] });
  const { page } = app;

  const card = await page.$eval('#card-0', (card) => ({
    classes: card.getAttribute('class'),
    wrapStyle: card.querySelector('#wrap-0').getAttribute('style'),
    wrapClasses: card.querySelector('#wrap-0').getAttribute('class'),
    bodyClasses: card.querySelector('#body-0').getAttribute('class'),
    ids: [...card.querySelectorAll('[id]')].map((e) => e.id),
    captions: [...card.querySelectorAll('#body-0 span.uppercase')].map((s) => [s.textContent, getComputedStyle(s).textTransform]),
    boxes: [...card.querySelectorAll('.card-text-box')].map((b) => b.textContent),
    injected: card.querySelectorAll('img, script, b, i:not([data-lucide])').length,
    draggable: card.draggable,
  }));
  assert.equal(card.classes, 'fade-in block w-full p-2 rounded-2xl transition-all duration-300 shadow-sm list-card');
  assert.equal(card.wrapClasses, 'transition-all duration-300 ease-in-out');
  assert.match(card.wrapStyle.replace(/\s/g, ''), /display:grid;grid-template-rows:0fr;opacity:0;?/);
  assert.equal(card.bodyClasses, 'mt-2 space-y-4 pt-4 border-t card-detail pb-2');
  assert.deepEqual(card.ids.sort(), ['arrow-0', 'body-0', 'pass-icon-0', 'pass-text-0', 'wrap-0']);
  assert.deepEqual(card.captions, [
    ['User ID', 'uppercase'],
    ['Password', 'uppercase'],
    ['Memo', 'uppercase'],
  ]);
  assert.deepEqual(card.boxes, [id, MASK, memo]);
  assert.equal(card.injected, 0, 'no markup from the record');
  assert.equal(card.draggable, false);
  assert.equal(await app.serviceName(0).textContent(), service);
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  assert.equal(await page.$eval('#pass-icon-0', (i) => [i.tagName.toLowerCase(), i.getAttribute('data-lucide')].join(':')), 'svg:eye');

  await app.unfold(0);
  await app.copyIdButton(0).click();
  await app.settle();
  assert.equal(await app.clipboard(), id, 'the ID is copied unchanged');
  await app.copyPassButton(0).click();
  await app.settle();
  assert.equal(await app.clipboard(), 'pw<&>', 'the password is copied in clear');
  assert.equal(await app.toastText(), 'コピーしました');
});

test('a masked password always shows eight bullets', async (t) => {
  const passwords = ['abc', 'x'.repeat(40), ''];
  const app = await suite.open(t, { accounts: passwords.map((p, i) => suite.record(`s${i}`, 'i', p)) });
  for (const index of passwords.keys()) assert.equal(await app.passText(index), MASK);
});

test('folding and unfolding a card', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('A', 'a', 'a'), suite.record('B', 'b', 'b')] });
  const state = (index) =>
    app.page.evaluate((index) => {
      const wrap = document.getElementById(`wrap-${index}`);
      return [wrap.classList.contains('is-open'), wrap.style.gridTemplateRows, wrap.style.opacity, document.getElementById(`arrow-${index}`).style.transform];
    }, index);
  await app.serviceName(0).click();
  assert.deepEqual(await state(0), [true, '1fr', '1', 'rotate(180deg)']);
  await app.serviceName(1).click();
  assert.deepEqual(await state(1), [true, '1fr', '1', 'rotate(180deg)'], 'several cards may be open');
  assert.deepEqual(await state(0), [true, '1fr', '1', 'rotate(180deg)']);
  await app.serviceName(0).click();
  assert.deepEqual(await state(0), [false, '0fr', '0', 'rotate(0deg)']);
});

test('revealing and masking a password', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('A', 'a', 'secret')] });
  const icon = () => app.page.$eval('#pass-icon-0', (i) => `${i.tagName.toLowerCase()}:${i.getAttribute('data-lucide')}`);
  await app.reveal(0);
  assert.equal(await app.passText(0), 'secret');
  assert.equal(await icon(), 'svg:eye-off');
  await app.revealButton(0).click();
  assert.equal(await app.passText(0), MASK);
  assert.equal(await icon(), 'svg:eye');
});

test('a reveal survives a redraw and an unfolded card does not', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('A', 'a', 'one'), suite.record('B', 'b', 'two')] });
  await app.reveal(0);
  await app.unfold(1);
  await app.addEntry({ service: 'C', id: 'c', pass: 'three' });
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'C']);
  assert.equal(await app.passText(0), 'one');
  assert.equal(await app.passText(1), MASK);
  assert.equal(await app.passText(2), MASK);
  assert.equal(await app.page.$$eval('#list .is-open', (open) => open.length), 0, 'every card is folded after a redraw');
});

test('a reveal stays on its record when an earlier record is deleted', async (t) => {
  const accounts = ['r0', 'r1', 'r2', 'r3', 'r4'].map((s) => suite.record(s, s, `pw-${s}`));
  const app = await suite.open(t, { accounts });
  await app.reveal(3);
  await app.deleteButton(1).click();
  await app.page.click('#btnConfirmDelete');
  await app.settle();
  assert.deepEqual(await app.cardServices(), ['r0', 'r2', 'r3', 'r4']);
  const shown = [];
  for (const index of [0, 1, 2, 3]) shown.push(await app.passText(index));
  assert.deepEqual(shown, [MASK, MASK, 'pw-r3', MASK]);
});

test('the memo box trims the ends, keeps inner lines and says "No description" when empty', async (t) => {
  const cases = [
    ['only blanks', '  \n \t\n  ', null],
    ['empty', '', null],
    ['missing', undefined, null],
    ['inner line breaks', '\n\n  first\n\nsecond  \n\n', 'first\n\nsecond'],
    ['long word', 'x'.repeat(300), 'x'.repeat(300)],
  ];
  const accounts = cases.map(([name, memo]) => {
    const record = { service: name, id: 'i', pass: suite.scramble('p') };
    if (memo !== undefined) record.memo = memo;
    return record;
  });
  const app = await suite.open(t, { viewport: { width: 500, height: 900 }, accounts });
  for (const [index, [name, , shown]] of cases.entries()) {
    const box = await app.page.$eval(`#card-${index}`, (card) => {
      const box = card.querySelectorAll('.card-text-box')[2];
      const placeholder = box.querySelector('span.italic');
      return {
        text: box.textContent,
        placeholder: placeholder && [placeholder.textContent, placeholder.getAttribute('class')],
        whiteSpace: getComputedStyle(box).whiteSpace,
        wordBreak: getComputedStyle(box).wordBreak,
      };
    });
    if (shown === null) {
      assert.deepEqual(box.placeholder, ['No description', 'opacity-20 italic'], name);
    } else {
      assert.equal(box.text, shown, name);
      assert.equal(box.placeholder, null, name);
      assert.equal(box.whiteSpace, 'pre-wrap', name);
      assert.equal(box.wordBreak, 'break-all', name);
    }
  }
  await app.unfold(4);
  const wraps = await app.page.$eval('#card-4', (card) => {
    const box = card.querySelectorAll('.card-text-box')[2];
    return box.scrollWidth <= box.clientWidth && box.clientHeight > 40;
  });
  assert.equal(wraps, true, 'a long word wraps onto several lines');
});

test('long texts are cut with an ellipsis and copied whole', async (t) => {
  const long = 'service-name-'.repeat(20);
  const longId = 'user-'.repeat(40);
  const app = await suite.open(t, { viewport: { width: 500, height: 900 }, accounts: [{ service: long, id: longId, pass: suite.scramble('p'.repeat(60)), memo: '' }] });
  await app.reveal(0);
  const cut = await app.page.evaluate(() =>
    ['#card-0 span.font-bold', '#card-0 .card-text-box span.truncate', '#pass-text-0'].map((selector) => {
      const e = document.querySelector(selector);
      return [getComputedStyle(e).textOverflow, getComputedStyle(e).whiteSpace, e.scrollWidth > e.clientWidth];
    }),
  );
  for (const c of cut) assert.deepEqual(c, ['ellipsis', 'nowrap', true]);
  await app.copyIdButton(0).click();
  await app.settle();
  assert.equal(await app.clipboard(), longId);
});

test('two copies within 2000 ms keep the toast up until 2000 ms after the second', async (t) => {
  const app = await suite.open(t, { clock: true, accounts: [suite.record('A', 'a', 'pw')] });
  const { page } = app;
  await app.unfold(0);
  await app.copyIdButton(0).click();
  await app.settle();
  assert.equal(await app.toastText(), 'コピーしました');
  await page.clock.runFor(1200);
  await app.copyPassButton(0).click();
  await app.settle();
  await page.clock.runFor(1999);
  assert.equal(await app.toastText(), 'コピーしました');
  await page.clock.runFor(1);
  assert.equal(await app.toastText(), null);
});

test('a refused clipboard write shows no toast', async (t) => {
  const app = await suite.open(t, { clipboard: 'refuse', accounts: [suite.record('A', 'a', 'pw')] });
  await app.unfold(0);
  await app.copyIdButton(0).click();
  await app.copyPassButton(0).click();
  await app.settle();
  assert.equal(await app.toastText(), null);
  assert.ok(app.consoleOf('error').length >= 1, 'the failure goes to the console');
});

test('a card whose record local storage lost acts on what it shows, and the next change puts it back', async (t) => {
  const a = suite.record('A', 'a', 'pw-a');
  const b = suite.record('B', 'b', 'pw-b');
  const app = await suite.open(t, { accounts: [a, b] });
  await app.unfold(1);
  await app.page.evaluate((one) => localStorage.setItem('accounts', JSON.stringify(one)), [a]);
  await app.reveal(1);
  assert.equal(await app.passText(1), 'pw-b');
  await app.copyPassButton(1).click();
  await app.settle();
  assert.equal(await app.clipboard(), 'pw-b');

  await app.addEntry({ service: 'C', id: 'c', pass: 'pw-c' });
  const c = suite.record('C', 'c', 'pw-c');
  assert.deepEqual(await app.stored(), [a, b, c]);
  assert.equal(app.mirror(), JSON.stringify([a, b, c], null, 2));
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'C']);
});

test('the controls of a folded card take no focus until it is unfolded', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('A', 'a', 'pw-a'), suite.record('B', 'b', 'pw-b')] });
  const { page } = app;
  const tabStops = async () => {
    await page.$eval('#app > header button[title="設定"]', (button) => button.focus());
    const stops = [];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press('Tab');
      stops.push(await page.evaluate(() => {
        const active = document.activeElement;
        const card = active.closest('.list-card');
        return card ? `${card.id}:${active.closest('[id^="wrap-"]') ? 'detail' : 'title'}` : active.tagName;
      }));
    }
    return stops;
  };
  assert.equal(await page.$eval('#wrap-0', (wrap) => wrap.inert), true);
  assert.equal((await tabStops()).some((stop) => stop.endsWith(':detail')), false, 'nothing inside a folded detail');

  await app.unfold(1);
  assert.equal(await page.$eval('#wrap-1', (wrap) => wrap.inert), false);
  const stops = await tabStops();
  assert.ok(stops.includes('card-1:detail'), stops.join(' '));
  assert.ok(!stops.includes('card-0:detail'), stops.join(' '));
  await app.serviceName(1).click();
  await page.waitForFunction(() => document.getElementById('wrap-1').inert, null, { polling: 50 });
  assert.equal(await page.$eval('#wrap-1 > div', (clip) => getComputedStyle(clip).display), 'none', 'folded away, the detail is not rendered');
});

// The web view's cost of running animations grows with the square of their number; a very long
// list plays its mass effects only where they can be seen.
test('a long list fades in and changes colour only on the cards in view', async (t) => {
  const count = 2500;
  const accounts = Array.from({ length: count }, (_, i) => suite.record(`s${i}`, `id${i}`, 'pw'));
  const app = await suite.open(t, { accounts });
  const { page } = app;

  const effects = () => page.evaluate((last) => {
    const fading = (index) => document.getElementById(`card-${index}`).closest('.list-card')
      .getAnimations().filter((a) => a.animationName === 'fadeIn').length;
    window.editItem(last + 1); // redraws the list (no record there)
    return { first: fading(0), last: fading(last) };
  }, count - 1);
  assert.deepEqual(await effects(), { first: 1, last: 0 }, 'a redraw at the top');

  const outlines = await page.evaluate(() => document.getElementById('list').outerHTML.length);
  const colours = await page.evaluate((last) => {
    window.toggleTheme();
    const card = (index) => document.getElementById(`card-${index}`).closest('.list-card');
    const transitions = (element) => element.getAnimations({ subtree: true }).filter((a) => a instanceof CSSTransition).length;
    return { first: transitions(card(0)), last: transitions(card(last)) };
  }, count - 1);
  assert.ok(colours.first > 0, 'a card in view changes colour gradually');
  assert.equal(colours.last, 0, 'a card out of view takes its colour at once');
  assert.equal(await page.evaluate(() => document.getElementById('list').outerHTML.length), outlines, 'the markup is unchanged');

  await page.evaluate(() => {
    const list = document.getElementById('list');
    list.scrollTop = list.scrollHeight;
  });
  assert.deepEqual(await effects(), { first: 0, last: 1 }, 'a redraw scrolled to the end');
});
