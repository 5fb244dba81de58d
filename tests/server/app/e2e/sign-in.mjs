// Sign-ins in a real browser against the application server that the calling test runs (its
// throttle on the server's own delays), while wrong codes for the employee's id flood in from
// other loopback addresses.
//
// --scenario link: the employee signs in once, then follows the sign-in link from a page of
// another site (a mail page on 127.0.0.2) while the id is flooded: the browser sends its device
// cookie with the link, the server knows it (sets no new one), and the employee page comes at
// once.
//
// --scenario busy-run: the employee answers the sample Exam test; when the test says so (the file
// "locked" in the control folder: the page thread is held), the run is posted and the server is
// too busy to check it. The browser stays on the test page with the answers and says that they
// are being sent; the page sends them again by itself, and once the test says so (the file
// "free") the run gets its result page.
//
// --scenario db-busy: the same while another connection holds the database's write lock longer
// than the server waits for it.
//
// --scenario send-again: while another connection holds the database, runs with odd values (CR LF,
// quotes, markup, references, bytes windows-1251 lacks, Cyrillic, 40 KB) are posted; each reply page
// "Ответы не сохранены", opened in a browser without scripts, sends back on "Отправить еще раз"
// the very bytes that were posted.
//
// In busy-run and db-busy, the result then takes its act's address: a reload shows the stored act again and posts
// nothing.
//
// Usage: node sign-in.mjs --scenario link|busy-run|db-busy|send-again --server <http://127.0.0.1:port>
//                         --person <id> --code <code> --test <TestId> --control <folder>
//                         --out <artifacts folder>
// Exit code 1 on any failure, with the failures on standard error.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith('--') ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
);
const server = args.server;
const link = `${server}/Person?PersonId=${args.person}&PersonAuthCode=${args.code}`;
const outDir = path.resolve(args.out || 'artifacts');
fs.mkdirSync(outDir, { recursive: true });
const failures = [];
const expect = (cond, what) => {
  if (!cond) failures.push(what);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const control = (name) => path.join(args.control, name);
const waitFor = async (name) => {
  for (let i = 0; i < 1200 && !fs.existsSync(control(name)); i++) await sleep(50);
  if (!fs.existsSync(control(name))) throw new Error(`no "${name}" from the test`);
};

// Wrong codes for the id from three other addresses, two connections each, one after another.
function flood() {
  let going = true;
  let refused = 0;
  const open = new Set();
  const wrong = `/Person?PersonId=${args.person}&PersonAuthCode=WRONGCODE`;
  const send = (from) => {
    if (!going) return;
    const req = http.get(`${server}${wrong}`, { localAddress: from, agent: false }, (res) => {
      if (res.statusCode === 404) refused += 1;
      res.resume();
      res.on('end', () => {
        open.delete(req);
        send(from);
      });
    });
    open.add(req);
    req.on('error', () => {
      open.delete(req);
      if (going) setTimeout(() => send(from), 50);
    });
  };
  for (const from of ['127.0.0.3', '127.0.0.4', '127.0.0.5']) {
    send(from);
    send(from);
  }
  return {
    refused: () => refused,
    waiting: () => open.size,
    stop: () => {
      going = false;
      for (const req of open) req.destroy();
    },
  };
}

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
let guesses = null;
let mail = null;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(60000);
  const shot = (step) => page.screenshot({ path: path.join(outDir, `sign-in-${args.scenario}-${step}.png`), fullPage: true });

  if (args.scenario === 'link') {
    // The first sign-in sets the device cookie, sent with top-level links from other sites.
    const first = await page.goto(link);
    expect(first.status() === 200, `the first sign-in answered ${first.status()}`);
    const set = (await first.headerValue('set-cookie')) || '';
    expect(/^QuizaDevice_[0-9A-F]+=/.test(set), `no device cookie: ${set}`);
    expect(/SameSite=Lax/.test(set), `the device cookie is not SameSite=Lax: ${set}`);

    mail = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(`<!DOCTYPE html><html><body><p>Уведомление о тестировании</p><a id="link" href="${link}">Пройти тестирование</a></body></html>`);
    });
    await new Promise((r) => mail.listen(0, '127.0.0.2', r));
    await page.goto(`http://127.0.0.2:${mail.address().port}/letter`);

    // The calling test makes the id's shared turn a minute long: once a wrong code is refused,
    // the flood's next ones wait that long, and so would a browser the server does not know.
    guesses = flood();
    for (let i = 0; i < 600 && guesses.refused() < 1; i++) await sleep(50);
    expect(guesses.refused() >= 1, 'the wrong codes were not checked');

    const started = Date.now();
    const [reply] = await Promise.all([
      page.waitForResponse((r) => r.url() === link),
      page.locator('#link').click(),
    ]);
    await page.waitForLoadState('load');
    const took = Date.now() - started;
    const sent = (await reply.request().allHeaders()).cookie || '';
    expect(/QuizaDevice_[0-9A-F]+=/.test(sent), `the link from the mail page carried no device cookie: "${sent}"`);
    expect(reply.status() === 200, `the sign-in from the mail page answered ${reply.status()}`);
    expect(!(await reply.headerValue('set-cookie')), 'the known browser was given a new cookie');
    // At once: the server checks it beside the flood, while the flood's wrong codes still wait
    // for the id's shared turn of a minute. Half of that turn leaves a loaded machine tens of
    // seconds for the check itself and the page.
    expect(took < 30000, `the sign-in from the mail page took ${took} ms`);
    expect(guesses.waiting() > 0, 'the flood was not waiting for its turn');
    await shot('from-mail');
    console.log(`SIGNED-IN ${took} ms; wrong codes checked: ${guesses.refused()}`);
  } else if (args.scenario === 'busy-run' || args.scenario === 'db-busy') {
    // Every reply to a posted run, in order: the page sends the run again by itself.
    const replies = [];
    page.on('response', (r) => {
      if (r.url().endsWith('/Person_TestResult')) replies.push(r);
    });
    const test = await page.goto(`${server}/Person_Test?TestId=${args.test}&PersonId=${args.person}&PersonAuthCode=${args.code}`);
    expect(test.status() === 200, `the test page answered ${test.status()}`);
    const shown = 'section.qz-step:not([hidden])';
    const answer = (text) => page.locator(`${shown} label.qz-answer`, { hasText: text }).click();
    const next = () => page.locator(`${shown} button.qz-next`).click();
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
    fs.writeFileSync(control('ready'), '');
    await waitFor('locked');

    const [busy] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith('/Person_TestResult')),
      next(),
    ]);
    expect(busy.status() === 503, `the busy server answered the run ${busy.status()}`);
    expect(Number(await busy.headerValue('retry-after')) >= 1, 'the busy reply names no time to send again');
    await page.locator('#qz-msg-send-again').waitFor({ state: 'visible', timeout: 30000 });
    expect(/\/Person_Test\?/.test(page.url()), `the test page was left for ${page.url()}`);
    expect(await page.locator('#qz-msg-sending').isVisible(), 'the page does not say that the answers are being sent');
    const told = await page.locator('#qz-sending').innerText();
    expect(/отправляются/.test(told), `the page tells: ${told}`);
    const kept = await page.locator('#qz-form input[name="TestResult"]').inputValue();
    expect((kept.match(/<StepResult /g) || []).length >= 4 && /AnswerId="\d+"/.test(kept), `the answers are not kept: ${kept}`);
    await shot('kept');
    // Leaving the page now would lose the answers: the browser asks first, and the page stays.
    const asked = [];
    const onDialog = (d) => {
      asked.push(d.type());
      d.dismiss().catch(() => {});
    };
    page.on('dialog', onDialog);
    await page.evaluate(() => setTimeout(() => window.location.reload(), 0));
    for (let i = 0; i < 100 && asked.length === 0; i++) await sleep(50);
    page.off('dialog', onDialog);
    expect(asked.includes('beforeunload'), `a reload with unsent answers asked ${asked.join(' ') || 'nothing'}`);
    expect(/\/Person_Test\?/.test(page.url()), `the reload left the test page for ${page.url()}`);
    expect((await page.locator('#qz-form input[name="TestResult"]').inputValue()) === kept, 'the reload lost the kept answers');
    fs.writeFileSync(control('kept'), '');
    await waitFor('free');
    const freed = Date.now();

    // Sent again by the page itself once the server can take it, soon after the lock's end: the
    // server names a second and the page waits half of it to all of it.
    for (let i = 0; i < 1200 && !replies.some((r) => r.status() === 200); i++) await sleep(20);
    const storedAfter = Date.now() - freed;
    if (args.scenario === 'db-busy') {
      expect(storedAfter < 2000, `the run was stored ${storedAfter} ms after the lock's end`);
    }
    const stored = replies.filter((r) => r.status() === 200);
    expect(stored.length === 1, `${stored.length} replies stored the run (${replies.map((r) => r.status()).join(' ')})`);
    expect(replies.length >= 2 && replies.slice(0, -1).every((r) => r.status() === 503), `the replies were ${replies.map((r) => r.status()).join(' ')}`);
    await page.locator('.qz-rating[data-rating-id="1"] .qz-value').waitFor();
    expect((await page.locator('.qz-rating[data-rating-id="1"] .qz-value').textContent()) === '5', 'the result page does not show scale 1 as 5');
    await shot('result');

    // The result replaced the test page in place and took its act's address: a reload shows the
    // stored act again, posts nothing and opens no new run; the test page is no longer behind it.
    const posted = replies.length;
    const act = await page.locator('#qz-act td').nth(1).textContent();
    expect(/\/Person_TestAct\?TestId=[^&]+&ActId=\d+&PersonId=/.test(page.url()), `after the result the address is ${page.url()}`);
    await page.reload();
    await page.locator('.qz-rating[data-rating-id="1"] .qz-value').waitFor();
    expect((await page.locator('.qz-rating[data-rating-id="1"] .qz-value').textContent()) === '5', 'the reloaded act does not show scale 1 as 5');
    expect((await page.locator('#qz-act td').nth(1).textContent()) === act, 'the reload shows another act');
    expect((await page.locator('section.qz-step').count()) === 0, 'the reload opened the test again');
    expect(replies.length === posted, 'the reload posted the run again');
    await shot('reloaded');
    await page.goBack();
    expect(!/\/Person_Test\?/.test(page.url()), `back from the result leads to the test page ${page.url()}`);
    console.log(`${args.scenario}: replies ${replies.map((r) => r.status()).join(' ')}; stored ${storedAfter} ms after the lock's end; reloaded ${act}`);
  } else if (args.scenario === 'send-again') {
    // Runs posted while the database is held come back in "Ответы не сохранены"; the page shown
    // in a browser without scripts sends, on "Отправить еще раз", the very bytes that were posted.
    const latin = (text) => Buffer.from(text, 'latin1');
    const cyrillic = Buffer.from([0xce, 0xf2, 0xe2, 0xe5, 0xf2, 0x20, 0xff, 0xe0]); // "Ответ яа"
    let long = Buffer.alloc(0);
    while (long.length < 40000) long = Buffer.concat([long, cyrillic, latin(" 'a' & <b> \"c\"\r\n\t\x98\xff\x80 ")]);
    const texts = {
      'CR LF': latin('one\r\ntwo\r\n'),
      quotes: latin('"double" \'single\' `back`'),
      markup: latin("'><script>alert(1)</script></form><input name='TestResult' value='x"),
      references: latin('&amp; &#39; &#0; &lt; &#8364; &'),
      'not windows-1251': latin('\x98 \xff \x80 \x7f \t'),
      Cyrillic: cyrillic,
      long,
    };
    const encode = (bytes) => [...bytes].map((b) => (/[A-Za-z0-9]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, '0')}`)).join('');
    const decode = (text) => {
      const out = [];
      for (let i = 0; i < text.length; i++) {
        if (text[i] === '%') {
          out.push(parseInt(text.slice(i + 1, i + 3), 16));
          i += 2;
        } else out.push(text[i] === '+' ? 0x20 : text.charCodeAt(i));
      }
      return Buffer.from(out);
    };
    const post = (body) =>
      new Promise((resolve, reject) => {
        const req = http.request(`${server}/Person_TestResult`, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) } }, (res) => {
          const parts = [];
          res.on('data', (d) => parts.push(d));
          res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(parts) }));
        });
        req.on('error', reject);
        req.end(body);
      });
    fs.writeFileSync(control('ready'), '');
    await waitFor('locked');
    const context = await browser.newContext({ javaScriptEnabled: false });
    const quiet = await context.newPage();
    quiet.setDefaultTimeout(60000);
    let duration = 300;
    for (const [name, text] of Object.entries(texts)) {
      duration += 1;
      const result = Buffer.concat([
        latin(`<TestResult TestId="${args.test}" TestContentVer="${args.test}" Duration="${duration}"><!--`),
        text,
        latin('--><StepsResults><StepResult StepId="1" Duration="2"><StepResultAnswer AnswerId="1"/></StepResult></StepsResults></TestResult>'),
      ]);
      const fields = { TestId: latin(args.test), TestContentVer: latin(args.test), TestResult: result, PersonId: latin(args.person), PersonAuthCode: latin(args.code) };
      const reply = await post(Object.entries(fields).map(([k, v]) => `${k}=${encode(v)}`).join('&'));
      expect(reply.status === 503, `${name}: the held database answered ${reply.status}`);
      // The reply page in the browser, at the server's address, and what its button posts.
      // Under the server's own type: the page's encoding is the one its head names.
      await quiet.route(`${server}/not-stored`, (route) => route.fulfill({ status: 200, headers: { 'Content-Type': reply.type }, body: reply.body }));
      let sent = null;
      await quiet.route(`${server}/Person_TestResult`, (route) => {
        sent = route.request().postDataBuffer();
        route.fulfill({ status: 200, headers: { 'Content-Type': 'text/plain' }, body: 'ok' });
      });
      await quiet.goto(`${server}/not-stored`);
      expect((await quiet.locator('script').count()) === 0, `${name}: the page holds a script`);
      expect((await quiet.locator('input').count()) === 5, `${name}: the page holds ${await quiet.locator('input').count()} inputs`);
      await quiet.getByRole('button', { name: 'Отправить еще раз' }).click();
      for (let i = 0; i < 200 && sent === null; i++) await sleep(50);
      const back = Object.fromEntries((sent ? sent.toString('latin1') : '').split('&').map((pair) => pair.split('=')).map(([k, v]) => [k, decode(v || '')]));
      for (const [k, v] of Object.entries(fields)) {
        expect(back[k] && Buffer.compare(back[k], v) === 0, `${name}: ${k} came back as ${back[k] ? back[k].toString('latin1').slice(0, 200) : 'nothing'}`);
      }
      await quiet.unrouteAll();
    }
    await context.close();
    fs.writeFileSync(control('kept'), '');
    console.log(`send-again: ${Object.keys(texts).length} forms came back as posted`);
  } else {
    failures.push(`no scenario "${args.scenario}"`);
  }
} catch (error) {
  failures.push(String(error && error.stack ? error.stack : error));
} finally {
  if (guesses) guesses.stop();
  if (mail) mail.close();
  await browser.close();
}
if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
