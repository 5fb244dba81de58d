// End-to-end check of the test page in a real browser.
//
// For each scenario: the test page is made from a sample test with quiza2html.xsl (the
// document gets the employee's SWebXMLParamList as the web server adds it, or none as on the
// /Test route), sent in windows-1251 with the META tag replaced as the server does, opened in
// headless Debian Chromium and answered by clicking. The body posted to /Person_TestResult is
// checked against the "TestResult" format and kept, with screenshots, in the artifacts folder.
//
// Scoring: every scenario leaves <name>.body (the raw form body) and <name>.expected (the test
// file and the scale values the run must come to) in the artifacts folder, for the C++ check
// (WebBrowserRunScoringTest) that feeds the body to ProcessTestResultNoStore.
//
// Usage: node run.mjs --workdir <ready working folder> --out <artifacts folder>
//                    [--page-tool <quiza_web_page program>] [--score-tool <quiza_web_score program>]
//                    [--data <folder of the page fixtures>]
// Without the page tool the pages are made with xsltproc. With the score tool the origin answers
// a posted run with the result page that the engine and qzact2html.xsl make of it, as the back
// office does, and the scenario checks and photographs that page too.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { encodeWindows1251, parseFormBody, startOrigin } from './origin.mjs';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith('--') ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
);
const workdir = path.resolve(args.workdir || '.');
const outDir = path.resolve(args.out || 'artifacts');
const pageTool = args['page-tool'] ? path.resolve(args['page-tool']) : '';
const scoreTool = args['score-tool'] ? path.resolve(args['score-tool']) : '';
const dataDir = args.data ? path.resolve(args.data) : '';
fs.mkdirSync(outDir, { recursive: true });

const CHROMIUM = process.env.QUIZA_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
];

const PERSON_ID = '00000A1B2C';
const PERSON_AUTH_CODE = '9F8E7D6C';

const SAMPLES = {
  calc: 'TestBase/Психология/Test_6578F2A13C9D4E7B_6578F2A13C9D4E7B.xml',
  exam: 'TestBase/Охрана труда/Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml',
  examTimed: 'TestBase/Охрана труда/Test_6578F4C05B21D6E3_6578F4C05B21D6E3.xml',
};

const LIBXSLT_META = '<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">';
const SERVER_META = '<META http-equiv="Content-Type" content="text/html; charset=windows-1251">';
// The web server's content policy (QuizaWebServContentPolicy): the pages it serves run under it.
// The back office's browser puts the page scripts inline and sends no policy.
const SERVER_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data:; object-src 'none'; base-uri 'self'; form-action 'self'; " +
  "frame-ancestors 'self'";
const SCRIPT_TAG =
  '<script language="JavaScript" src="quiza.js" charset="windows-1251" type="text/javascript"></script>';

// ---- page generation, as the web server's /Person_Test and /Test routes do ----

function withParamList(xml, params) {
  // The server appends SWebXMLParamList as the root's last child.
  let list = '\n <SWebXMLParamList>\n ';
  for (const [name, value] of params) list += ` <SWebXMLParam_${name}>${value}</SWebXMLParam_${name}>\n `;
  list += '</SWebXMLParamList>\n';
  const at = xml.lastIndexOf('</Test>');
  return xml.slice(0, at) + list + xml.slice(at);
}

// Sent as the server sends a transform's output: in windows-1251 with the META tag replaced.
function asServerSends(html) {
  if (!html.includes(LIBXSLT_META)) throw new Error('the transform wrote no META tag');
  return encodeWindows1251(html.replace(LIBXSLT_META, SERVER_META));
}

let currentSample = '';

function resultPage(post) {
  if (!scoreTool) return null;
  const body = path.join(outDir, 'post.tmp.body');
  const out = path.join(outDir, 'result.tmp.html');
  fs.writeFileSync(body, post.body);
  try {
    execFileSync(scoreTool, [workdir, path.join(workdir, currentSample), body, out], {
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    return asServerSends(fs.readFileSync(out, 'utf8'));
  } finally {
    fs.rmSync(body, { force: true });
    fs.rmSync(out, { force: true });
  }
}

// The back office puts the text of every script of DocumentRoot in place of its tag.
function inlineScripts(html) {
  const root = path.join(workdir, 'DocumentRoot');
  for (const name of fs.readdirSync(root).filter((n) => n.endsWith('.js'))) {
    const tag = `<script language="JavaScript" src="${name.toLowerCase()}" charset="windows-1251" type="text/javascript"></script>`;
    const text = fs.readFileSync(path.join(root, name), 'latin1');
    html = html.replace(tag, () => `\r\n<script language="JavaScript">\r\n${text}\r\n</script>\r\n`);
  }
  return html;
}

function makePage(sample, signedIn, inline) {
  const testFile = path.join(workdir, sample);
  const xsl = path.join(workdir, 'quiza2html.xsl');
  let html;
  if (pageTool) {
    // The project's own transform, as the web server runs it.
    const out = path.join(outDir, 'page.tmp.html');
    const sign = signedIn ? [PERSON_ID, PERSON_AUTH_CODE] : [];
    execFileSync(pageTool, [xsl, testFile, out, ...sign], { stdio: ['ignore', 'inherit', 'inherit'] });
    html = fs.readFileSync(out, 'utf8');
    fs.rmSync(out);
  } else {
    let xml = fs.readFileSync(testFile, 'utf8');
    if (signedIn) xml = withParamList(xml, [['PersonId', PERSON_ID], ['PersonAuthCode', PERSON_AUTH_CODE]]);
    html = execFileSync('xsltproc', [xsl, '-'], { input: xml, encoding: 'utf8' });
  }
  if (!html.includes(SCRIPT_TAG)) throw new Error('the page does not refer to quiza.js by its tag');
  return asServerSends(inline ? inlineScripts(html) : html);
}

// ---- checks ----

let passed = 0;
let failed = 0;

function expect(failures, cond, what) {
  if (!cond) failures.push(what);
}

function same(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

// Reads the posted "TestResult" text with the browser's XML parser.
async function readTestResult(browser, text) {
  const page = await browser.newPage();
  try {
    return await page.evaluate((t) => {
      const doc = new DOMParser().parseFromString(t, 'application/xml');
      if (doc.getElementsByTagName('parsererror').length) return { error: 'not well-formed' };
      const root = doc.documentElement;
      const attrs = (el) => Object.fromEntries(Array.from(el.attributes, (a) => [a.name, a.value]));
      const children = (el, name) => Array.from(el.children).filter((c) => c.tagName === name);
      const steps = children(root, 'StepsResults').flatMap((s) =>
        children(s, 'StepResult').map((r) => ({
          ...attrs(r),
          answers: children(r, 'StepResultAnswer').map((a) => a.getAttribute('AnswerId')),
        })),
      );
      const ratings = children(root, 'RatingsResults').flatMap((s) =>
        children(s, 'RatingResult').map((r) => attrs(r)),
      );
      return {
        root: root.tagName,
        attrs: attrs(root),
        hasSteps: children(root, 'StepsResults').length > 0,
        hasRatings: children(root, 'RatingsResults').length > 0,
        steps,
        ratings,
      };
    }, text);
  } finally {
    await page.close();
  }
}

function checkPost(failures, post, { sample, signedIn }) {
  expect(failures, post.path === '/Person_TestResult', `posted to ${post.path}`);
  expect(
    failures,
    /^application\/x-www-form-urlencoded/i.test(post.contentType),
    `content type ${post.contentType}`,
  );
  const fields = parseFormBody(post.body);
  const names = fields.map(([n]) => n);
  const want = signedIn
    ? ['TestId', 'TestContentVer', 'TestResult', 'PersonId', 'PersonAuthCode']
    : ['TestId', 'TestContentVer', 'TestResult'];
  expect(failures, same(names, want), `posted fields ${names.join(',')}`);
  const field = Object.fromEntries(fields);
  const id = path.basename(sample).match(/^Test_([0-9A-F]+)_([0-9A-F]+)\.xml$/);
  expect(failures, field.TestId === id[1], `TestId ${field.TestId}`);
  expect(failures, field.TestContentVer === id[2], `TestContentVer ${field.TestContentVer}`);
  if (signedIn) {
    expect(failures, field.PersonId === PERSON_ID, `PersonId ${field.PersonId}`);
    expect(failures, field.PersonAuthCode === PERSON_AUTH_CODE, `PersonAuthCode ${field.PersonAuthCode}`);
  }
  return field;
}

// ---- scenarios ----

const DESKTOP = { viewport: { width: 1280, height: 900 } };
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

async function answer(page, text) {
  await page.locator('section.qz-step:not([hidden]) label.qz-answer', { hasText: text }).click();
}

async function next(page) {
  await page.locator('section.qz-step:not([hidden]) button.qz-next').click();
}

async function shownStep(page) {
  return page.locator('section.qz-step:not([hidden])').getAttribute('data-step-id');
}

async function noSideScroll(page) {
  return page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth);
}

const scenarios = [
  {
    name: 'exam-desktop',
    sample: SAMPLES.exam,
    signedIn: true,
    context: DESKTOP,
    expectedRatings: [['1', 5]],
    expectedSteps: [5, 4],
    async run(page, shot, failures) {
      await shot('intro');
      await page.getByRole('button', { name: 'Начать тест' }).click();
      expect(failures, (await shownStep(page)) === '1', 'the first question is shown after the start');
      expect(
        failures,
        await page.locator('section.qz-step:not([hidden]) button.qz-next').isDisabled(),
        '"Далее" is enabled before a choice',
      );
      await answer(page, '101');
      await next(page);
      // The question with an HTML text and a picture.
      const img = page.locator('section.qz-step:not([hidden]) img');
      await img.waitFor();
      expect(failures, await img.evaluate((i) => i.complete && i.naturalWidth > 0), 'the picture did not load');
      expect(
        failures,
        (await page.locator('section.qz-step:not([hidden]) .qz-answer-text b').count()) === 1,
        'the HTML answer text is not shown as HTML',
      );
      await shot('question-picture');
      await answer(page, 'Выход');
      await next(page);
      // The timed question: skipped by the button.
      expect(failures, (await shownStep(page)) === '3', 'question 3 is not shown');
      expect(failures, await page.locator('#qz-timer-step').isVisible(), 'no timer on the timed question');
      await page.getByRole('button', { name: 'Пропустить' }).click();
      // Multiple choice, at most two answers.
      await answer(page, 'Регулярные перерывы');
      await answer(page, 'Гимнастика для глаз');
      const locked = await page
        .locator('section.qz-step:not([hidden]) input')
        .evaluateAll((inputs) => inputs.filter((i) => !i.checked).every((i) => i.disabled));
      expect(failures, locked, 'the other answers stay open after two were chosen');
      await shot('question-multiple');
      await next(page);
      await answer(page, 'Запрещение');
      await shot('last-question');
      await next(page);
    },
    checkResult(failures, r) {
      expect(failures, r.hasSteps && !r.hasRatings, 'an Exam run posts StepsResults only');
      expect(
        failures,
        same(
          r.steps.map((s) => [s.StepId, s.answers]),
          [['1', ['1']], ['2', ['2']], ['3', ['']], ['4', ['1', '3']], ['5', ['2']]],
        ),
        `posted steps ${JSON.stringify(r.steps)}`,
      );
    },
  },
  {
    name: 'exam-phone-step-timeout',
    sample: SAMPLES.exam,
    signedIn: true,
    context: PHONE,
    clock: true,
    expectedRatings: [['1', 1], ['2', 4]],
    expectedSteps: [5, 4],
    async run(page, shot, failures) {
      expect(failures, await noSideScroll(page), 'the intro scrolls sideways on a phone');
      await shot('intro');
      await page.getByRole('button', { name: 'Начать тест' }).click();
      await page.clock.runFor(4000);
      await answer(page, '101');
      await next(page);
      await page.clock.runFor(6000);
      expect(failures, await noSideScroll(page), 'the picture question scrolls sideways on a phone');
      await answer(page, 'Проход запрещён');
      await next(page);
      // Question 3 allows 30 seconds: nothing is chosen and the time runs out.
      expect(failures, (await shownStep(page)) === '3', 'question 3 is not shown');
      await page.clock.runFor(20000);
      expect(
        failures,
        (await page.locator('#qz-timer-step b').textContent()) === '0:10',
        `timer shows ${await page.locator('#qz-timer-step b').textContent()} after 20 s`,
      );
      await shot('timed-question');
      // On a short screen, scrolled down to the buttons when the time runs out: the next
      // question must start in view with the notice above it.
      await page.setViewportSize({ width: 390, height: 420 });
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      await page.clock.runFor(10000);
      expect(failures, (await shownStep(page)) === '4', 'the timed question did not move on when its time ran out');
      expect(failures, await page.locator('#qz-notice').isVisible(), 'no notice of the time-out');
      expect(
        failures,
        await page.locator('#qz-notice').evaluate((e) => e.getBoundingClientRect().top >= 0),
        'the time-out notice is scrolled out of view',
      );
      await page.setViewportSize(PHONE.viewport);
      await shot('after-timeout');
      await page.clock.runFor(3000);
      await answer(page, 'Работа без перерывов');
      await answer(page, 'Максимальная яркость');
      await next(page);
      await page.clock.runFor(2000);
      await answer(page, 'Разрешение');
      await next(page);
    },
    checkResult(failures, r) {
      expect(
        failures,
        same(
          r.steps.map((s) => [s.StepId, s.Duration, s.answers]),
          [
            ['1', '4', ['1']],
            ['2', '6', ['3']],
            ['3', '30', ['']],
            ['4', '3', ['2', '4']],
            ['5', '2', ['1']],
          ],
        ),
        `posted steps ${JSON.stringify(r.steps)}`,
      );
      expect(failures, r.attrs.Duration === '45', `run duration ${r.attrs.Duration}`);
    },
  },
  {
    name: 'exam-test-timeout',
    sample: SAMPLES.examTimed,
    signedIn: true,
    context: DESKTOP,
    clock: true,
    expectedRatings: [['1', 1]],
    expectedSteps: [3, 2],
    async run(page, shot, failures) {
      await page.getByRole('button', { name: 'Начать тест' }).click();
      expect(failures, await page.locator('#qz-timer-test').isVisible(), 'no timer for the whole test');
      await page.clock.runFor(10000);
      await answer(page, 'Убедиться');
      await next(page);
      await page.clock.runFor(100000);
      expect(
        failures,
        (await page.locator('#qz-timer-test b').textContent()) === '0:10',
        `test timer shows ${await page.locator('#qz-timer-test b').textContent()}`,
      );
      await shot('test-timer');
      await answer(page, '911');
      // The time of the test runs out: the answers go without a click. The post is held back
      // once, until the page that says so has been photographed, and then sent as it stood.
      await page.evaluate(() => {
        const send = window.fetch;
        window.fetch = function (...request) {
          window.qzHeldPost = true;
          window.fetch = send;
          return new Promise((resolve, reject) => {
            window.qzSendHeld = () => send.apply(window, request).then(resolve, reject);
          });
        };
      });
      await page.clock.runFor(10000);
      expect(failures, await page.evaluate(() => window.qzHeldPost === true), 'the page sent nothing when the time ran out');
      expect(failures, await page.locator('#qz-sending').isVisible(), 'no word that the answers are being sent');
      expect(failures, await page.locator('#qz-notice').isVisible(), 'no notice that the time of the test is over');
      await shot('sending');
      await page.evaluate(() => window.qzSendHeld());
    },
    checkResult(failures, r) {
      expect(
        failures,
        same(
          r.steps.map((s) => [s.StepId, s.Duration, s.answers]),
          [
            ['1', '10', ['1']],
            ['2', '110', ['1']],
            ['3', '0', ['']],
          ],
        ),
        `posted steps ${JSON.stringify(r.steps)}`,
      );
      expect(failures, r.attrs.Duration === '120', `run duration ${r.attrs.Duration}`);
    },
  },
  {
    // As the back office runs a test: no sign-in, the script put into the page.
    name: 'calc-anonymous-inline-script',
    sample: SAMPLES.calc,
    signedIn: false,
    inlineScripts: true,
    context: DESKTOP,
    expectedRatings: [['1', 6], ['2', 2]],
    expectedSteps: [0, 0],
    async run(page, shot, failures) {
      await shot('intro');
      await page.getByRole('button', { name: 'Начать тест' }).click();
      await answer(page, 'Спокойно');
      await next(page);
      await answer(page, 'Беспокойно');
      await next(page);
      await answer(page, 'Спорт');
      await answer(page, 'Общение');
      await next(page);
      expect(failures, (await shownStep(page)) === '4', 'question 4 is not shown');
      await page.getByRole('button', { name: 'Пропустить' }).click();
      await answer(page, 'Отчасти');
      await next(page);
      await answer(page, 'Иногда');
      await shot('last-question');
      await next(page);
    },
    checkResult(failures, r) {
      expect(failures, r.hasRatings && !r.hasSteps, 'a Calc run posts RatingsResults only');
      expect(
        failures,
        same(
          r.ratings.map((x) => [x.RatingId, x.Value]),
          [['1', '6'], ['2', '2']],
        ),
        `posted scale values ${JSON.stringify(r.ratings)}`,
      );
    },
  },
];

async function runScenario(browser, origin, sc) {
  const failures = [];
  const context = await browser.newContext({ ...sc.context, locale: 'ru-RU' });
  // Every wait ends at its event; the deadline is one a loaded machine never reaches.
  context.setDefaultTimeout(60000);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) errors.push(m.text());
  });
  let shots = 0;
  const shot = async (label) => {
    shots += 1;
    await page.screenshot({ path: path.join(outDir, `${sc.name}-${String(shots).padStart(2, '0')}-${label}.png`), fullPage: true });
  };
  try {
    const route = sc.signedIn ? '/Person_Test' : '/Test';
    origin.setPage(route, makePage(sc.sample, sc.signedIn, sc.inlineScripts));
    origin.setPolicy(sc.inlineScripts ? '' : SERVER_POLICY);
    const requestsBefore = origin.requests.length;
    const id = path.basename(sc.sample).match(/^Test_([0-9A-F]+)_/)[1];
    const query = sc.signedIn
      ? `?TestId=${id}&PersonId=${PERSON_ID}&PersonAuthCode=${PERSON_AUTH_CODE}`
      : `?TestId=${id}`;
    if (sc.clock) await page.clock.install({ time: new Date('2026-03-02T09:00:00') });
    await page.goto(origin.base + route + query);
    // Paused a second after the page's own time: on a loaded machine the load alone can take
    // longer than that, and the clock cannot be paused in its past.
    if (sc.clock) await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 1000));
    expect(failures, (await page.evaluate(() => document.characterSet)) === 'windows-1251', 'page charset');
    currentSample = sc.sample;
    const posted = origin.nextPost();
    await sc.run(page, shot, failures);
    const post = await posted;
    // The reply to the post replaces the test page.
    await page.waitForFunction(() => !document.getElementById('qz-test'));
    if (post.error) failures.push(`scoring: ${post.error}`);
    const fetchedScript = origin.requests.slice(requestsBefore).includes('/quiza.js');
    expect(failures, fetchedScript === !sc.inlineScripts, `the page ${fetchedScript ? 'fetched' : 'did not fetch'} quiza.js`);
    if (scoreTool) {
      // The result page: one block per scale value the run reached.
      await page.locator('#qz-act').waitFor();
      const shown = await page.locator('.qz-rating').evaluateAll((els) =>
        els.map((e) => [e.getAttribute('data-rating-id'), e.querySelector('.qz-value').textContent]),
      );
      expect(
        failures,
        same(shown, sc.expectedRatings.map(([id, v]) => [id, String(v)])),
        `result page shows ${JSON.stringify(shown)}`,
      );
      await shot('result');
    }
    fs.writeFileSync(path.join(outDir, `${sc.name}.body`), post.body);
    const field = checkPost(failures, post, sc);
    fs.writeFileSync(path.join(outDir, `${sc.name}.testresult.xml`), field.TestResult || '');
    const r = await readTestResult(browser, field.TestResult || '');
    if (r.error) {
      failures.push(`TestResult: ${r.error}`);
    } else {
      expect(failures, r.root === 'TestResult', `root ${r.root}`);
      expect(failures, r.attrs.TestId === field.TestId, 'TestResult TestId differs from the field');
      expect(failures, r.attrs.TestContentVer === field.TestContentVer, 'TestResult TestContentVer differs');
      expect(failures, /^\d+$/.test(r.attrs.Duration || ''), `run Duration ${r.attrs.Duration}`);
      for (const s of r.steps) expect(failures, /^\d+$/.test(s.Duration || ''), `step Duration ${s.Duration}`);
      sc.checkResult(failures, r);
    }
    // For the scoring check: the test file and the scale values the run must come to.
    fs.writeFileSync(
      path.join(outDir, `${sc.name}.expected`),
      [
        `test ${sc.sample}`,
        `steps ${sc.expectedSteps.join(' ')}`,
        ...sc.expectedRatings.map(([id, v]) => `rating ${id} ${v}`),
      ].join('\n') + '\n',
    );
  } catch (e) {
    failures.push(String(e && e.stack ? e.stack : e));
    await shot('failure').catch(() => {});
  } finally {
    for (const e of errors) failures.push(`page error: ${e}`);
    await context.close();
  }
  if (failures.length === 0) {
    passed += 1;
    console.log(`[PASS] ${sc.name}`);
  } else {
    failed += 1;
    console.log(`[FAIL] ${sc.name}`);
    for (const f of failures) console.log(`       ${f}`);
  }
}

// ---- the other pages: looked at, not answered ----

// The employee page and the two pages of a stored attempt, made from the fixtures of the
// content checks, photographed at both widths. Every link must lead to a route of the server
// with the fields that route reads.
const VIEWS = [
  { name: 'person', xsl: 'qzpsn2html.xsl', doc: 'PersonInfo.xml', signedIn: true, personId: PERSON_ID, authCode: PERSON_AUTH_CODE, root: '#qz-person' },
  { name: 'person-empty', xsl: 'qzpsn2html.xsl', doc: 'PersonInfo_Empty.xml', signedIn: true, personId: '00000FFFFF', authCode: '00000000', root: '#qz-person' },
  // The web server's review route: the act with the test appended, for a signed-in employee.
  { name: 'act-review-route', xsl: 'qzact2html.xsl', doc: 'TestActView_ExamReview.xml', signedIn: true, addSignIn: true, personId: PERSON_ID, authCode: PERSON_AUTH_CODE, root: '#qz-act' },
  // The back office's review of a stored act.
  { name: 'review', xsl: 'qzrsl2html.xsl', doc: 'TestActView_ExamReview.xml', signedIn: false, root: '#qz-review' },
];

const ROUTE_FIELDS = {
  '/Person': ['PersonId', 'PersonAuthCode'],
  '/Person_Test': ['TestId', 'PersonId', 'PersonAuthCode'],
  '/Person_TestAct': ['TestId', 'ActId', 'PersonId', 'PersonAuthCode'],
};

function makeView(view) {
  const xsl = path.join(workdir, view.xsl);
  const doc = path.join(dataDir, view.doc);
  const out = path.join(outDir, 'view.tmp.html');
  let html;
  if (pageTool) {
    // The employee fixtures carry their own SWebXMLParamList; the review route's act gets it here.
    const sign = view.addSignIn ? [PERSON_ID, PERSON_AUTH_CODE] : [];
    execFileSync(pageTool, [xsl, doc, out, ...sign], { stdio: ['ignore', 'inherit', 'inherit'] });
    html = fs.readFileSync(out, 'utf8');
    fs.rmSync(out);
  } else {
    let xml = fs.readFileSync(doc, 'utf8');
    if (view.addSignIn) {
      const at = xml.lastIndexOf('</TestActView>');
      xml = `${xml.slice(0, at)}<SWebXMLParamList><SWebXMLParam_PersonId>${PERSON_ID}</SWebXMLParam_PersonId><SWebXMLParam_PersonAuthCode>${PERSON_AUTH_CODE}</SWebXMLParam_PersonAuthCode></SWebXMLParamList>${xml.slice(at)}`;
    }
    html = execFileSync('xsltproc', [xsl, '-'], { input: xml, encoding: 'utf8' });
  }
  return asServerSends(html);
}

async function runView(browser, origin, view, ctxName, ctx) {
  const failures = [];
  const name = `${view.name}-${ctxName}`;
  const context = await browser.newContext({ ...ctx, locale: 'ru-RU' });
  context.setDefaultTimeout(60000);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) errors.push(m.text());
  });
  try {
    const route = `/view-${view.name}`;
    origin.setPage(route, makeView(view));
    // The act review of the back office (qzrsl2html.xsl) is shown by its browser, not served.
    origin.setPolicy(view.xsl === 'qzrsl2html.xsl' ? '' : SERVER_POLICY);
    await page.goto(origin.base + route);
    await page.locator(view.root).waitFor();
    expect(failures, (await page.evaluate(() => document.characterSet)) === 'windows-1251', 'page charset');
    expect(failures, await noSideScroll(page), 'the page scrolls sideways');
    const hrefs = await page.locator('a[href]').evaluateAll((as) => as.map((a) => a.href));
    if (!view.signedIn) expect(failures, hrefs.length === 0, `links on a page without sign-in: ${hrefs.join(' ')}`);
    for (const href of hrefs) {
      const url = new URL(href);
      const want = ROUTE_FIELDS[url.pathname];
      if (!want) {
        failures.push(`link to an unknown route ${href}`);
        continue;
      }
      const names = [...url.searchParams.keys()];
      expect(failures, same(names, want), `link ${href} carries ${names.join(',')}`);
      expect(failures, url.searchParams.get('PersonId') === view.personId, `link ${href} loses PersonId`);
      expect(failures, url.searchParams.get('PersonAuthCode') === view.authCode, `link ${href} loses PersonAuthCode`);
      for (const n of names) expect(failures, url.searchParams.get(n) !== '', `link ${href}: empty ${n}`);
    }
    // Nothing a user must read may be cut off inside a box.
    const clipped = await page.evaluate(() =>
      Array.from(document.querySelectorAll('body *'))
        .filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
        .map((e) => e.tagName + '.' + e.className),
    );
    expect(failures, clipped.length === 0, `clipped boxes ${clipped.join(' ')}`);
    await page.screenshot({ path: path.join(outDir, `${name}.png`), fullPage: true });
  } catch (e) {
    failures.push(String(e && e.stack ? e.stack : e));
  } finally {
    for (const e of errors) failures.push(`page error: ${e}`);
    await context.close();
  }
  if (failures.length === 0) {
    passed += 1;
    console.log(`[PASS] ${name}`);
  } else {
    failed += 1;
    console.log(`[FAIL] ${name}`);
    for (const f of failures) console.log(`       ${f}`);
  }
}

// ---- the form as the script posts it ----

// The page posts the run itself (fetch) and must send the bytes the browser sends for the same
// form: values the page may carry, honest and hostile, go into the form as extra fields; the
// test runs out of time, the script's body is kept (nothing is sent), and the browser then
// submits the same form itself. The two bodies must be equal, byte for byte.
const FORM_VALUES = [
  'Тест ёЁ №',
  'Outside the code page: ✓ 😀 中 ā',
  'a+b&c%d=e;f?g#h',
  'CR LF\r\nLF\nCR\rend',
  '<x a="&amp;"/> \' " \\',
  '\u0098\u00a0\u20ac\u201a\u0192\u201e',
  'lone \ud800 surrogate \udc00',
  'tab\tnul\u0000del\u007f',
  'Файл отчета (копия).xml',
  'x'.repeat(20000),
];

async function runFormEncoding(browser, origin) {
  const failures = [];
  const context = await browser.newContext({ ...DESKTOP, locale: 'ru-RU' });
  context.setDefaultTimeout(60000);
  const page = await context.newPage();
  try {
    const bodies = [];
    await page.route('**/Person_TestResult', async (route) => {
      bodies.push(route.request().postDataBuffer().toString('latin1'));
      await route.fulfill({ status: 200, contentType: 'text/html; charset=windows-1251', body: '<html><body id="posted">ok</body></html>' });
    });
    origin.setPage('/Person_Test', makePage(SAMPLES.examTimed, true, false));
    origin.setPolicy(SERVER_POLICY);
    const id = path.basename(SAMPLES.examTimed).match(/^Test_([0-9A-F]+)_/)[1];
    await page.clock.install({ time: new Date('2026-03-02T09:00:00') });
    await page.goto(`${origin.base}/Person_Test?TestId=${id}&PersonId=${PERSON_ID}&PersonAuthCode=${PERSON_AUTH_CODE}`);
    await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 1000));
    await page.evaluate((values) => {
      const form = document.getElementById('qz-form');
      values.forEach((v, i) => {
        for (const [name, value] of [[`Extra${i}`, v], [`${v.slice(0, 40)}${i}`, 'name']]) {
          const input = document.createElement('input');
          input.type = 'hidden';
          input.name = name;
          input.value = value;
          form.appendChild(input);
        }
      });
      // The script's post is kept here; the browser's own submission follows.
      window.fetch = (url, init) => {
        window.qzScriptBody = init.body;
        return new Promise(() => {});
      };
    }, FORM_VALUES);
    await page.getByRole('button', { name: 'Начать тест' }).click();
    await page.clock.runFor(600000);
    await page.waitForFunction(() => typeof window.qzScriptBody === 'string');
    const script = await page.evaluate(() => window.qzScriptBody);
    await Promise.all([page.waitForNavigation(), page.evaluate(() => document.getElementById('qz-form').submit())]);
    expect(failures, bodies.length === 1, `${bodies.length} bodies posted by the browser`);
    const native = bodies[0] || '';
    const scriptPairs = script.split('&');
    const nativePairs = native.split('&');
    const differ = nativePairs.filter((p, i) => p !== scriptPairs[i]).map((p) => `browser ${p.slice(0, 120)} script ${(scriptPairs[nativePairs.indexOf(p)] || '').slice(0, 120)}`);
    expect(failures, script === native && differ.length === 0, `the script's body differs: ${differ.join('; ')}`);
  } catch (e) {
    failures.push(String(e && e.stack ? e.stack : e));
  } finally {
    await context.close();
  }
  if (failures.length === 0) {
    passed += 1;
    console.log('[PASS] form-encoding');
  } else {
    failed += 1;
    console.log('[FAIL] form-encoding');
    for (const f of failures) console.log(`       ${f}`);
  }
}

const only = process.env.QUIZA_E2E_ONLY;
if (!only) {
  // Results of an earlier run must not be scored again.
  for (const f of fs.readdirSync(outDir)) {
    if (/\.(body|expected|png|xml)$/.test(f)) fs.rmSync(path.join(outDir, f));
  }
}
const origin = await startOrigin(path.join(workdir, 'DocumentRoot'), resultPage);
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
try {
  for (const sc of scenarios) {
    if (!only || sc.name === only) await runScenario(browser, origin, sc);
  }
  if (!only || only === 'form-encoding') await runFormEncoding(browser, origin);
  if (dataDir) {
    for (const view of VIEWS) {
      if (only && view.name !== only) continue;
      await runView(browser, origin, view, 'desktop', DESKTOP);
      await runView(browser, origin, view, 'phone', PHONE);
    }
  }
} finally {
  await browser.close();
  await origin.close();
}
console.log(`Screenshots and posted bodies: ${outDir}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
