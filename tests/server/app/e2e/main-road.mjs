// The system's main road in a real browser: the demo employee opens the sign-in link, starts the
// sample Exam test from the employee page, answers it, submits, sees the result page with its
// verdicts, goes back to the employee page and opens the review of the stored act.
//
// With --hostile <TestId> --listen <port>: then opens that test, whose header tries to send the
// access code to a listener on that loopback port, and the picture TestData/images/hostile.svg,
// which tries the same; the listener must receive nothing.
//
// Usage: node main-road.mjs --link <sign-in link> --out <artifacts folder> --name <run name>
//                           [--hostile <TestId> --listen <port>]
// Prints "ACT <TestId> <ActId>" for the caller's database check; exit code 1 on any failure.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { chromium } from 'playwright-core';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith('--') ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
);
const link = args.link;
const outDir = path.resolve(args.out || 'artifacts');
const name = args.name || 'main-road';
fs.mkdirSync(outDir, { recursive: true });

const EXAM_TEST_ID = '6578F3B27A10C5D2';
const failures = [];
const expect = (cond, what) => {
  if (!cond) failures.push(what);
};

const browser = await chromium.launch({
  executablePath: process.env.QUIZA_CHROMIUM || '/usr/bin/chromium',
  args: [
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
  ],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  // Every wait ends at its event; the deadline is one a loaded machine never reaches.
  page.setDefaultTimeout(60000);
  const shot = (step) => page.screenshot({ path: path.join(outDir, `${name}-${step}.png`), fullPage: true });
  const shown = 'section.qz-step:not([hidden])';
  const answer = (text) => page.locator(`${shown} label.qz-answer`, { hasText: text }).click();
  const next = () => page.locator(`${shown} button.qz-next`).click();
  // Every page runs under the server's content policy: nothing of the walk may be refused by it,
  // and every page that carries the access code is kept by no cache.
  const violations = [];
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) violations.push(m.text());
  });
  page.on('response', (r) => {
    const h = r.headers();
    expect(/script-src 'self'/.test(h['content-security-policy'] || ''), `no content policy on ${r.url()}`);
    expect(h['referrer-policy'] === 'no-referrer', `no referrer policy on ${r.url()}`);
    if (/\/Person/.test(new URL(r.url()).pathname))
      expect(h['cache-control'] === 'no-store', `${r.url()} may be stored`);
  });

  // The employee page.
  let reply = await page.goto(link);
  expect(reply.status() === 200, `the employee page answered ${reply.status()}`);
  expect(/windows-1251/i.test(await page.evaluate(() => document.characterSet)), 'the page is not windows-1251');
  expect((await page.locator('h1').textContent()) === 'Демонстрационный сотрудник', 'the employee name is not shown');
  expect(await page.locator('#qz-acts .qz-empty').isVisible(), 'a new employee has acts');
  await shot('person');

  // The Exam test from the list of tests.
  await page.locator(`#qz-tests a[href*="TestId=${EXAM_TEST_ID}"]`).click();
  await page.waitForURL(/\/Person_Test\?/);
  await shot('test-intro');
  await page.getByRole('button', { name: 'Начать тест' }).click();
  await answer('101');
  await next();
  await answer('Выход');
  await next();
  await page.getByRole('button', { name: 'Пропустить' }).click();
  await answer('Регулярные перерывы');
  await answer('Гимнастика для глаз');
  await next();
  await answer('Запрещение');
  const [resultReply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/Person_TestResult')),
    next(),
  ]);
  await page.waitForLoadState('load');
  expect(resultReply.status() === 200, `the result page answered ${resultReply.status()}`);
  expect(resultReply.request().method() === 'POST', 'the result was not posted');

  await shot('result');
  fs.writeFileSync(path.join(outDir, `${name}-result.html`), await page.content());

  // The result page: the value and the verdict of each scale.
  const rating1 = page.locator('.qz-rating[data-rating-id="1"]');
  expect((await rating1.locator('.qz-value').textContent()) === '5', 'scale 1 is not 5');
  expect(
    (await rating1.locator('.qz-verdict').textContent()).trim() === 'Правила безопасной работы вы знаете хорошо.',
    'scale 1 verdict differs',
  );

  // Back to the employee page: the act is listed, and its review opens.
  await page.getByRole('link', { name: 'Страница сотрудника' }).click();
  await page.waitForURL(/\/Person\?/);
  const actLinks = page.locator(`#qz-acts a[href*="/Person_TestAct?"][href*="TestId=${EXAM_TEST_ID}"]`);
  expect((await actLinks.count()) === 1, `the employee page lists ${await actLinks.count()} acts`);
  await shot('person-after');
  const href = await actLinks.first().getAttribute('href');
  const actId = new URL(href, link).searchParams.get('ActId');
  await actLinks.first().click();
  await page.waitForURL(/\/Person_TestAct\?/);
  expect(
    (await page.locator('.qz-rating[data-rating-id="1"] .qz-value').textContent()) === '5',
    'the review does not show scale 1 as 5',
  );
  expect((await page.locator('#qz-answers li').count()) === 5, 'the review does not list the five questions');
  await shot('review');
  expect(violations.length === 0, `the content policy refused: ${violations.join('; ')}`);

  if (args.hostile) {
    let received = 0;
    const listener = net.createServer((socket) => {
      received += 1;
      socket.destroy();
    });
    await new Promise((resolve) => listener.listen(Number(args.listen), '127.0.0.1', resolve));
    try {
      const hostileLink = new URL(link);
      hostileLink.pathname = '/Person_Test';
      hostileLink.searchParams.set('TestId', args.hostile);
      reply = await page.goto(hostileLink.href);
      expect(reply.status() === 200, `the hostile test answered ${reply.status()}`);
      expect((await page.locator('img[onerror]').count()) === 1, 'the hostile header is not on the page');
      await page.goto(new URL('/TestData/images/hostile.svg', link).href);
      await page.waitForTimeout(1500);
      expect(received === 0, `the listener received ${received} connection(s)`);
      expect(violations.length > 0, 'the content policy refused nothing of the hostile pages');
    } finally {
      listener.close();
    }
  }
  console.log(`ACT ${EXAM_TEST_ID} ${actId}`);
} catch (error) {
  failures.push(String(error && error.stack ? error.stack : error));
} finally {
  await browser.close();
}
if (failures.length) {
  console.error(`${name}: FAILED\n  ${failures.join('\n  ')}`);
  process.exit(1);
}
console.error(`${name}: passed`);
