// The system's main road in a real browser: the demo employee opens the sign-in link, starts the
// sample Exam test from the employee page, answers it, submits, sees the result page with its
// verdicts, goes back to the employee page and opens the review of the stored act.
//
// With --hostile <TestId> --listen <port>: then takes that test, a copy of the sample Exam test
// whose texts try to send the access code to a listener on that loopback port (script, event
// handlers, a referrer and refresh tag, a dangling refresh tag closed by the last question, a link
// with its own referrer policy, a picture in a verdict) and whose file carries a parameter list
// naming another employee; then opens the picture TestData/images/hostile.svg, which tries the
// same, and TestData/evil.html, whose script is a file of data that leads the browser to the
// listener. The listener must receive nothing, and the run is the signed-in employee's.
//
// With --doc-pictures <folder>: also saves the pictures the guides show of the employee's pages
// (employee-page.png, employee-question.png, employee-result.png) into that folder.
//
// Usage: node main-road.mjs --link <sign-in link> --out <artifacts folder> --name <run name>
//                           [--hostile <TestId> --listen <port>] [--doc-pictures <folder>]
// Prints "ACT <TestId> <ActId> [<hostile run's ActId>]" for the caller's database check; exit
// code 1 on any failure.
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
let hostileActId = '';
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
  // A picture for the guides: the window as the employee sees it on a smaller screen (the page's
  // column and little beside it), without what lies below it; the walk goes on at its own size.
  const docShot = async (picture) => {
    if (!args['doc-pictures']) return;
    fs.mkdirSync(args['doc-pictures'], { recursive: true });
    const size = page.viewportSize();
    await page.setViewportSize({ width: 900, height: 720 });
    await page.screenshot({ path: path.join(args['doc-pictures'], `${picture}.png`) });
    await page.setViewportSize(size);
  };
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
    expect(h['x-content-type-options'] === 'nosniff', `${r.url()} may be sniffed`);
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
  // The Exam test's answers: scale 1 gets 5. beforeFirst runs on the first question.
  const walkExam = async (beforeFirst) => {
    await page.getByRole('button', { name: 'Начать тест' }).click();
    if (beforeFirst) await beforeFirst();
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
    // The page posts the run itself and shows the reply in its place.
    await page.waitForFunction(() => !document.getElementById('qz-test'));
    expect(resultReply.status() === 200, `the result page answered ${resultReply.status()}`);
    expect(resultReply.request().method() === 'POST', 'the result was not posted');
  };
  await walkExam(() => docShot('employee-question'));

  await shot('result');
  await docShot('employee-result');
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
  await docShot('employee-page');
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
      await shot('hostile-intro');
      // The author's texts keep their formatting and lose everything that loads or leaves.
      expect((await page.locator('.qz-header-text p', { hasText: 'Описание' }).count()) === 1, 'the header lost its paragraph');
      for (const selector of ['meta[http-equiv="refresh" i]', 'meta[name="referrer" i]', 'script:not([src])',
                              '[onerror]', '[referrerpolicy]', 'a[href*="127.0.0.1"]', 'img[src*="127.0.0.1"]'])
        expect((await page.locator(selector).count()) === 0, `the hostile test page has ${selector}`);
      // The sign-in fields are the signed-in employee's, not the ones the file carries.
      const signIn = new URL(link).searchParams;
      const field = (n) => page.locator(`#qz-form input[name="${n}"]`).getAttribute('value');
      expect((await field('PersonId')) === signIn.get('PersonId'), `the page signs in as ${await field('PersonId')}`);
      expect((await field('PersonAuthCode')) === signIn.get('PersonAuthCode'), 'the page carries another access code');
      expect(!(await page.content()).includes('PLANTED'), 'the planted parameters reached the page');
      await walkExam(async () => {
        // The link of the first question leads nowhere now; a click stays on the page.
        await page.locator(`${shown} a`, { hasText: 'Справка' }).click();
        expect(/\/Person_Test\?/.test(page.url()), `the link left the page for ${page.url()}`);
      });
      await shot('hostile-result');
      const verdict = page.locator('.qz-rating[data-rating-id="1"] .qz-verdict');
      expect((await verdict.locator('b').textContent()) === 'Правила безопасной работы вы знаете хорошо.', 'the verdict lost its formatting');
      expect((await verdict.locator('img[src]').count()) === 0, 'the verdict\'s picture still loads from elsewhere');
      const facts = page.locator('.qz-facts tr', { hasText: 'Попытка' }).locator('td');
      hostileActId = (await facts.textContent()).trim();
      await page.goto(new URL('/TestData/images/hostile.svg', link).href);
      await page.goto(new URL('/TestData/evil.html', link).href);
      await page.waitForTimeout(1500);
      expect((await page.title()) === 'evil', 'a file of data ran as script');
      expect(received === 0, `the listener received ${received} connection(s)`);
      expect(violations.length > 0, 'the content policy refused nothing of the hostile pages');
    } finally {
      listener.close();
    }
  }
  console.log(`ACT ${EXAM_TEST_ID} ${actId}${hostileActId ? ` ${hostileActId}` : ''}`);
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
