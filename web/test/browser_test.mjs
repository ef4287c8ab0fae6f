// The web page in a real browser, used as a person would: it chooses files,
// presses the buttons, downloads what the page offers, and compares every
// download and every printed log with what the native rigsplit writes and
// prints for the same files and settings.
//
//   node browser_test.mjs SITE_DIR OFFLINE_PAGE NPM_DIR RIGSPLIT SAMPLE_GENERATOR WORK_DIR
//
// Serves SITE_DIR on 127.0.0.1, drives Debian's chromium (/usr/bin/chromium)
// through puppeteer-core from NPM_DIR/node_modules, audits every tab with
// axe-core from there too, opens OFFLINE_PAGE (the page in one file) from
// disk with the network off, and leaves its models, downloads and
// screenshots (converted.png, inspect.png, inspected.png, wide.png,
// narrow.png, narrow-edit.png, narrow-inspect.png, narrow-cards.png,
// diff.png, offline.png) in WORK_DIR.
// Exit status 0 when every check passed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [siteDir, offlinePage, npmDir, rigsplitExe, generatorExe, workDir] = process.argv.slice(2).map((p) => path.resolve(p));
const require = createRequire(path.join(npmDir, 'package.json'));
const puppeteer = require('puppeteer-core');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// ---- Native runs ----

// Runs the native rigsplit in a fresh directory holding files ({ name:
// bytes }) and a rigsplit.cfg of configLines. Returns its exit status, what
// it printed and the bytes of each output file it names.
let nativeRuns = 0;
function runNative(configLines, files, outputs) {
  const dir = path.join(workDir, `native-${++nativeRuns}`);
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  fs.writeFileSync(path.join(dir, 'rigsplit.cfg'), configLines.join('\n') + '\n');
  const run = spawnSync(rigsplitExe, [], { cwd: dir });
  const out = {};
  for (const name of outputs) {
    const file = path.join(dir, name);
    if (fs.existsSync(file)) out[name] = fs.readFileSync(file);
  }
  return { status: run.status, stdout: run.stdout.toString('utf8'), files: out };
}

function makeSample(name, options = []) {
  const file = path.join(workDir, name);
  const run = spawnSync(generatorExe, [...options, file]);
  if (run.status !== 0) throw new Error(`${generatorExe} failed: ${run.stderr}`);
  return fs.readFileSync(file);
}

// ---- A static file server for the site ----

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png',
};
function serve(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const target = file.endsWith(path.sep) ? path.join(file, 'index.html') : file;
    fs.readFile(target, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(target)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- Checks ----

let passed = 0;
let failed = 0;
async function check(name, body) {
  try {
    await body();
    passed += 1;
    console.log(`ok   ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL ${name}\n     ${String(error.stack || error).split('\n').join('\n     ')}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

function expectSameBytes(actual, expected, what) {
  expect(expected !== undefined, `native rigsplit wrote no ${what}`);
  expect(actual !== undefined, `the page offered no ${what}`);
  expect(Buffer.compare(actual, expected) === 0,
    `${what}: the page's ${actual.length} bytes differ from native rigsplit's ${expected.length} bytes`);
}

// Runs axe-core on each tab of the page as it stands and throws on any
// violation of WCAG 2.1 level A or AA, naming the rule and the elements.
// Leaves the tab that was open selected.
async function audit(page, when) {
  if (!await page.evaluate(() => typeof window.axe === 'object')) await page.addScriptTag({ content: axeSource });
  const open = await page.$eval('[role="tab"][aria-selected="true"]', (tab) => tab.id);
  const found = [];
  for (const tab of await page.$$eval('[role="tab"]', (tabs) => tabs.map((t) => t.id))) {
    await page.click(`#${tab}`);
    const violations = await page.evaluate(async () => {
      const result = await window.axe.run(document, {
        runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
        resultTypes: ['violations'],
      });
      return result.violations.map((v) => `${v.id} (${v.impact}): ${v.help}; ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(' | ')}`);
    });
    for (const violation of violations) found.push(`${tab} ${when}: ${violation}`);
  }
  await page.click(`#${open}`);
  expect(found.length === 0, `axe-core found:\n${found.join('\n')}`);
}

// The sentences a refused run printed, each from its "ERROR:" on.
function nativeErrors(stdout) {
  return stdout.split('\n').filter((line) => line.includes('ERROR:')).map((line) => line.slice(line.indexOf('ERROR:')));
}

// ---- The page ----

const flags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function openPage(browser, origin) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('request', (request) => {
    if (!request.url().startsWith(origin) && !request.url().startsWith('blob:') && !request.url().startsWith('data:')) {
      problems.push(`request outside the site: ${request.url()}`);
    }
  });
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return { page, problems };
}

let downloadCount = 0;
// Clicks every download link in the result area and returns { name: bytes }
// of what the browser saved.
async function download(page, session, resultSelector) {
  const dir = path.join(workDir, `downloads-${++downloadCount}`);
  fs.mkdirSync(dir, { recursive: true });
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const names = await page.$$eval(`${resultSelector} a[download]`, (links) => links.map((a) => a.getAttribute('download')));
  for (const link of await page.$$(`${resultSelector} a[download]`)) await link.click();
  const deadline = Date.now() + 20000;
  for (;;) {
    const present = fs.readdirSync(dir);
    if (names.every((name) => present.includes(name)) && !present.some((name) => name.endsWith('.crdownload'))) break;
    if (Date.now() > deadline) throw new Error(`downloads ${names.join(', ')} did not arrive; found ${present.join(', ')}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return Object.fromEntries(names.map((name) => [name, fs.readFileSync(path.join(dir, name))]));
}

async function chooseFile(page, inputId, bytes, name) {
  const dir = path.join(workDir, `chosen-${inputId}-${Date.now()}`);
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  await (await page.$(`#${inputId}`)).uploadFile(file);
  return file;
}

async function setNumber(page, inputId, value) {
  await page.$eval(`#${inputId}`, (input) => { input.value = ''; });
  await page.type(`#${inputId}`, String(value));
}

// Presses the form's button and waits for the outcome (not "Working").
async function submit(page, formId) {
  await page.click(`#${formId} button[type="submit"]`);
  await page.waitForFunction((id) => {
    const outcome = document.querySelector(`#${id} .result .outcome`);
    return outcome && !outcome.classList.contains('busy');
  }, { timeout: 60000 }, formId);
}

async function shownOutcome(page, formId) {
  return page.$eval(`#${formId} .result`, (area) => ({
    completed: area.querySelector('.outcome.ok') !== null,
    errors: Array.from(area.querySelectorAll('.outcome.error li')).map((li) => li.textContent),
    alert: area.querySelector('[role="alert"]') !== null,
    links: area.querySelectorAll('a[download]').length,
    log: area.querySelector('details.log pre') ? area.querySelector('details.log pre').textContent : null,
    report: area.querySelector('.copyable pre') ? area.querySelector('.copyable pre').textContent : null,
  }));
}

// Presses Convert on a big file and, while it runs, uses the page: clicks
// on the tabs, one after the other, must be answered while the module
// converts (between the "Converting" and the "Gathering" stage), with the
// run's button disabled, and a second submit must start no second run. The
// page must have said what it was doing: reading, converting, gathering,
// preparing the downloads. The clicks come from outside the page, so on a
// busy machine they may all miss a conversion of a few tens of milliseconds:
// the run is tried again then, up to five times (a page that blocks while
// converting can answer no click in that time, however often it is tried).
// A click of the left button at x, y through the browser's input events,
// as a mouse gives it; resolves when the page has taken both events.
function clickAt(session, x, y) {
  const event = (type) => session.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  return Promise.all([event('mousePressed'), event('mouseReleased')]);
}

async function watchedSubmit(page) {
  await page.evaluate(() => window.scrollTo(0, 0));
  const middle = async (selector) => {
    const box = await (await page.$(selector)).boundingBox();
    expect(box.y >= 0 && box.y + box.height <= 900, `${selector} is not in the window`);
    return [box.x + box.width / 2, box.y + box.height / 2];
  };
  const button = await middle('#convert-form button[type="submit"]');
  const tabs = [await middle('#tab-edit'), await middle('#tab-convert')];
  const input = await page.createCDPSession();
  let seen = null;
  let answered = 0;
  for (let attempt = 1; attempt <= 5 && answered === 0; ++attempt) {
    await page.evaluate(() => {
      const area = document.getElementById('convert-result');
      const form = document.getElementById('convert-form');
      if (window.seen) window.seen.observer.disconnect();
      window.seen = { stages: [], clicks: [], ended: null, disabled: null };
      window.seen.observer = new MutationObserver(() => {
        const busy = area.querySelector('.outcome.busy span');
        const last = window.seen.stages[window.seen.stages.length - 1];
        if (busy && (!last || last.text !== busy.textContent)) {
          window.seen.stages.push({ text: busy.textContent, at: performance.now() });
          if (/^Converting /.test(busy.textContent) && window.seen.disabled === null) {
            window.seen.disabled = form.querySelector('button[type="submit"]').disabled;
            form.requestSubmit();
          }
        }
        if (!busy && area.querySelector('.outcome') && window.seen.ended === null) window.seen.ended = performance.now();
      });
      window.seen.observer.observe(area, { subtree: true, childList: true, characterData: true });
      if (!window.tabClicks) {
        window.tabClicks = true;
        for (const tab of document.querySelectorAll('#tab-edit, #tab-convert')) {
          tab.addEventListener('click', () => window.seen.clicks.push(performance.now()));
        }
      }
    });
    const started = Date.now();
    await page.mouse.click(...button);
    let ended = false;
    const ending = page.waitForFunction(() => window.seen.ended !== null, { timeout: 60000 }).then(() => { ended = true; });
    // Clicks in batches sent at once, so that the page's input queue never
    // runs dry while the run goes on; each batch ends on the Convert tab.
    while (!ended) {
      await Promise.all(Array.from({ length: 10 }, (_, index) => clickAt(input, ...tabs[index % 2])));
    }
    await ending;
    await new Promise((resolve) => setTimeout(resolve, 300));  // time for a second run to show, if one started
    seen = await page.evaluate(() => ({ stages: window.seen.stages, clicks: window.seen.clicks, disabled: window.seen.disabled }));
    const texts = seen.stages.map((stage) => stage.text);
    const kinds = [/^Reading large\.mds \(9,\d{3},\d{3} bytes\)…$/, /^Converting large\.mds…$/, /^Gathering the MDM and the MDX…$/,
      /^Preparing the downloads…$/];
    expect(texts.length === kinds.length && kinds.every((kind, index) => kind.test(texts[index])),
      `the page showed the stages ${JSON.stringify(texts)} (a second run, or a stage missing)`);
    const [converting, gathering] = [seen.stages[1].at, seen.stages[2].at];
    answered = seen.clicks.filter((at) => at > converting && at < gathering).length;
    console.log(`     (attempt ${attempt}: the 9.5 MB conversion took ${Date.now() - started} ms in the page, the module `
      + `${Math.round(gathering - converting)} ms of it; ${answered} of ${seen.clicks.length} clicks answered meanwhile)`);
  }
  await input.detach();
  expect(answered > 0, 'no click was answered while the module converted');
  expect(seen.disabled === true, 'the Convert button was not disabled during the run');
  const state = await page.evaluate(() => ({
    enabled: !document.querySelector('#convert-form button[type="submit"]').disabled,
    tab: document.querySelector('[role="tab"][aria-selected="true"]').id,
  }));
  expect(state.enabled, 'the Convert button stayed disabled after the run');
  expect(state.tab === 'tab-convert', `the clicks left ${state.tab} open`);
}

async function selectTab(page, name) {
  await page.click(`#tab-${name}`);
}

async function main() {
  fs.rmSync(workDir, { recursive: true, force: true });
  fs.mkdirSync(workDir, { recursive: true });
  const sample = makeSample('sample.mds');
  const tall = makeSample('sample_tall.mds', ['--scale', '110']);
  const moreBones = makeSample('sample_60.mds', ['--bones', '60']);
  const large = makeSample('large.mds', ['--large']);

  const server = await serve(siteDir);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const userDataDir = fs.mkdtempSync(path.join(workDir, 'profile-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir,
    args: flags,
  });
  await browser.defaultBrowserContext().overridePermissions(origin,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const session = await browser.target().createCDPSession();
  try {
    const { page, problems } = await openPage(browser, origin);
    await page.setViewport({ width: 1280, height: 900 });

    // The MDM and MDX the native tool makes of the samples, for the edits.
    const convertConfig = (mds, baseFrame, report) => [
      'MODE=3', 'MDS=model.mds', 'MDM=model.mdm', 'MDX=model.mdx', `BASEFRAME=${baseFrame}`, `REPORT=${report}`];
    const nativeConvert = (mds, baseFrame, report) => runNative(
      convertConfig(mds, baseFrame, report), { 'model.mds': mds }, ['model.mdm', 'model.mdx']);
    const tallFiles = nativeConvert(tall, 0, 0).files;
    const moreBonesFiles = nativeConvert(moreBones, 0, 0).files;

    await check('accessibility: axe-core finds no WCAG 2.1 A or AA violation on any tab of the fresh page', async () => {
      await audit(page, 'before any operation');
    });

    // Conversions: the sample (whose outputs the edits below start from) and
    // the benchmark's model of nearly 10 MB, the largest the tool takes, at
    // its last frame. The page must answer while that one converts.
    let converted = {};
    const closing = '\n\n --- All done ---\n\n';
    const conversions = [
      { file: 'sample.mds', bytes: sample, frames: 32, baseFrame: 7, report: true, screenshot: 'converted.png' },
      { file: 'large.mds', bytes: large, frames: 5293, baseFrame: 5292, report: false, watch: true },
    ];
    for (const conversion of conversions) {
      const { file, bytes, frames, baseFrame, report } = conversion;
      await check(`convert: ${file} at base frame ${baseFrame} gives the MDM, MDX and log of rigsplit MODE 3`, async () => {
        const chosen = await chooseFile(page, 'convert-mds', bytes, file);
        await page.waitForFunction((text) => document.getElementById('convert-frame-range').textContent === text,
          {}, `This MDS has ${frames} frames: choose 0 to ${frames - 1}.`);
        const field = await page.$eval('#convert-frame', (input) => ({ min: input.min, max: input.max }));
        expect(field.min === '0' && field.max === String(frames - 1), `the base frame field spans ${field.min} to ${field.max}`);
        await setNumber(page, 'convert-frame', baseFrame);
        if (await page.$eval('#convert-report', (box) => box.checked) !== report) await page.click('#convert-report');
        if (conversion.watch) await watchedSubmit(page);
        else await submit(page, 'convert-form');
        const shown = await shownOutcome(page, 'convert-form');
        expect(shown.completed, `the page shows no success: ${JSON.stringify(shown).slice(0, 2000)}`);
        if (conversion.screenshot) await page.screenshot({ path: path.join(workDir, conversion.screenshot), fullPage: true });
        const got = await download(page, session, '#convert-result');
        const stem = file.replace(/\.mds$/, '');
        expect(Object.keys(got).sort().join() === `${stem}.mdm,${stem}.mdx`, `downloads are named ${Object.keys(got).join(', ')}`);
        const native = nativeConvert(bytes, baseFrame, report ? 1 : 0);
        expect(native.status === 1, `native rigsplit failed:\n${native.stdout}`);
        expectSameBytes(got[`${stem}.mdm`], native.files['model.mdm'], 'MDM');
        expectSameBytes(got[`${stem}.mdx`], native.files['model.mdx'], 'MDX');
        expect(shown.log === native.stdout, `the page's log differs from rigsplit's output:\n${shown.log}`);
        expect(fs.readFileSync(chosen).equals(bytes), 'the chosen MDS changed');
        // The report, in a section of its own, is what the run printed
        // between the conversion and its closing line.
        if (report) {
          const without = nativeConvert(bytes, baseFrame, 0).stdout;
          expect(without.endsWith(closing) && native.stdout.endsWith(closing), 'native rigsplit printed no closing line');
          const expected = native.stdout.slice(without.length - closing.length, native.stdout.length - closing.length);
          expect(expected.length > 0 && shown.report === expected,
            `the report section shows ${JSON.stringify((shown.report || '').slice(0, 200))}, rigsplit printed ${JSON.stringify(expected.slice(0, 200))}`);
        } else {
          expect(shown.report === null, 'a report section without the report asked for');
        }
        if (file === 'sample.mds') converted = got;
      });
    }

    await check('convert: the copy button puts the report on the clipboard', async () => {
      await chooseFile(page, 'convert-mds', sample, 'sample.mds');
      if (!await page.$eval('#convert-report', (box) => box.checked)) await page.click('#convert-report');
      await submit(page, 'convert-form');
      const report = (await shownOutcome(page, 'convert-form')).report;
      expect(report, 'no report section');
      await page.bringToFront();
      await page.click('#convert-result .copyable button');
      await page.waitForFunction(() => document.querySelector('#convert-result .copied').textContent !== '');
      const said = await page.$eval('#convert-result .copied', (status) => status.textContent);
      expect(said === 'Copied.', `after the copy the page says ${said}`);
      const clipboard = await page.evaluate(() => navigator.clipboard.readText());
      expect(clipboard === report, `the clipboard holds ${JSON.stringify(clipboard.slice(0, 200))}`);
      await page.click('#convert-report');
    });

    await check('accessibility: no violation on any tab after a conversion with its report', async () => {
      await audit(page, 'after a conversion');
    });

    await check('convert: a file dropped on the MDS field is the chosen MDS', async () => {
      await page.evaluate((base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], 'dropped.mds'));
        const zone = document.getElementById('convert-mds').closest('.drop');
        zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, tall.toString('base64'));
      await page.waitForFunction(() => document.getElementById('convert-frame-range').textContent === 'This MDS has 32 frames: choose 0 to 31.');
      const chosen = await page.$eval('#convert-mds', (input) => [input.files.length, input.files[0].name, input.files[0].size]);
      expect(JSON.stringify(chosen) === JSON.stringify([1, 'dropped.mds', tall.length]), `the field holds ${chosen}`);
    });

    // Each edit with its inputs, run in the page and by the native tool.
    const edits = [
      {
        what: 'replace the tags of an MDM (MODE 4)', form: 'tags-form',
        inputs: { 'tags-source': () => ['sample.mdm', converted['sample.mdm']], 'tags-reference': () => ['tall.mdm', tallFiles['model.mdm']] },
        download: 'sample_tags.mdm',
        config: ['MODE=4', 'MDMSOURCE=source.mdm', 'REFERENCEMDM=reference.mdm', 'MDM=edited.mdm'],
        files: () => ({ 'source.mdm': converted['sample.mdm'], 'reference.mdm': tallFiles['model.mdm'] }),
        output: 'edited.mdm',
      },
      {
        what: 'copy bone parameters into an MDX (MODE 5)', form: 'bones-form',
        inputs: { 'bones-source': () => ['sample.mdx', converted['sample.mdx']], 'bones-reference': () => ['tall.mdx', tallFiles['model.mdx']] },
        download: 'sample_bones.mdx',
        config: ['MODE=5', 'MDXSOURCE=source.mdx', 'REFERENCEMDX=reference.mdx', 'MDX=edited.mdx'],
        files: () => ({ 'source.mdx': converted['sample.mdx'], 'reference.mdx': tallFiles['model.mdx'] }),
        output: 'edited.mdx',
      },
      {
        what: 'rescale an MDM by 150 percent (MODE 6)', form: 'rescale-mdm-form',
        inputs: { 'rescale-mdm-source': () => ['sample.mdm', converted['sample.mdm']] }, percent: ['rescale-mdm-percent', 150],
        download: 'sample_150.mdm',
        config: ['MODE=6', 'MDMSOURCE=source.mdm', 'MDM=edited.mdm', 'RESCALEFACTOR=150'],
        files: () => ({ 'source.mdm': converted['sample.mdm'] }),
        output: 'edited.mdm',
      },
      {
        what: 'rescale an MDX by 37 percent (MODE 7)', form: 'rescale-mdx-form',
        inputs: { 'rescale-mdx-source': () => ['sample.mdx', converted['sample.mdx']] }, percent: ['rescale-mdx-percent', 37],
        download: 'sample_37.mdx',
        config: ['MODE=7', 'MDXSOURCE=source.mdx', 'MDX=edited.mdx', 'RESCALEFACTOR=37'],
        files: () => ({ 'source.mdx': converted['sample.mdx'] }),
        output: 'edited.mdx',
      },
    ];
    await selectTab(page, 'edit');
    for (const edit of edits) {
      await check(`edit: ${edit.what} as rigsplit does`, async () => {
        for (const [inputId, file] of Object.entries(edit.inputs)) {
          const [name, bytes] = file();
          await chooseFile(page, inputId, bytes, name);
        }
        if (edit.percent) await setNumber(page, ...edit.percent);
        await submit(page, edit.form);
        const shown = await shownOutcome(page, edit.form);
        expect(shown.completed, `the page shows no success: ${JSON.stringify(shown)}`);
        const got = await download(page, session, `#${edit.form} .result`);
        expect(Object.keys(got).join() === edit.download, `the download is named ${Object.keys(got).join(', ')}`);
        const native = runNative(edit.config, edit.files(), [edit.output]);
        expect(native.status === 1, `native rigsplit failed:\n${native.stdout}`);
        expectSameBytes(got[edit.download], native.files[edit.output], edit.output);
        expect(shown.log === native.stdout, `the page's log differs from rigsplit's output:\n${shown.log}`);
      });
    }

    // Refused runs: the page shows rigsplit's own sentences and no download.
    const noFrames = Buffer.from(sample);
    noFrames.writeInt32LE(0, 80);  // the header's frame count
    const refusals = [
      { what: 'an MDS cut short', form: 'convert-form', tab: 'convert', inputs: { 'convert-mds': ['cut.mds', sample.subarray(0, 5000)] },
        native: () => nativeConvert(sample.subarray(0, 5000), 0, 0), sentence: /^ERROR:This MDS is cut short/ },
      { what: 'a file that is no MDS', form: 'convert-form', tab: 'convert', inputs: { 'convert-mds': ['notes.mds', Buffer.from('just some text, not a model\n')] },
        native: () => nativeConvert(Buffer.from('just some text, not a model\n'), 0, 0), sentence: /^ERROR:This MDS seems to be wrong file\.$/ },
      { what: 'an MDS without frames', form: 'convert-form', tab: 'convert', inputs: { 'convert-mds': ['still.mds', noFrames] },
        native: () => nativeConvert(noFrames, 0, 0), sentence: /^ERROR:This MDS has no animation data\.$/ },
      { what: 'bone parameters from an MDX of another skeleton', form: 'bones-form', tab: 'edit',
        inputs: { 'bones-source': ['sample.mdx', () => converted['sample.mdx']], 'bones-reference': ['other.mdx', () => moreBonesFiles['model.mdx']] },
        native: () => runNative(['MODE=5', 'MDXSOURCE=source.mdx', 'REFERENCEMDX=reference.mdx', 'MDX=edited.mdx'],
          { 'source.mdx': converted['sample.mdx'], 'reference.mdx': moreBonesFiles['model.mdx'] }, ['edited.mdx']),
        sentence: /^ERROR: Number of bones not same\.$/ },
    ];
    for (const refusal of refusals) {
      await check(`refused: ${refusal.what} shows rigsplit's error and no download`, async () => {
        await selectTab(page, refusal.tab);
        for (const [inputId, [name, bytes]] of Object.entries(refusal.inputs)) {
          await chooseFile(page, inputId, typeof bytes === 'function' ? bytes() : bytes, name);
        }
        if (refusal.form === 'convert-form') await setNumber(page, 'convert-frame', 0);
        await submit(page, refusal.form);
        const shown = await shownOutcome(page, refusal.form);
        const native = refusal.native();
        expect(native.status === 0, 'native rigsplit did not refuse the file');
        expect(!shown.completed && shown.alert, `the page does not show a refusal: ${JSON.stringify(shown)}`);
        expect(shown.links === 0, 'the page offers a download after a refused run');
        expect(JSON.stringify(shown.errors) === JSON.stringify(nativeErrors(native.stdout)),
          `the page shows ${JSON.stringify(shown.errors)}, rigsplit printed ${JSON.stringify(nativeErrors(native.stdout))}`);
        expect(shown.errors.some((sentence) => refusal.sentence.test(sentence)), `no error sentence like ${refusal.sentence}`);
        expect(shown.log === native.stdout, `the page's log differs from rigsplit's output:\n${shown.log}`);
      });
    }

    await check('inspect: a skeleton array folds open as a tree and DOT becomes an SVG', async () => {
      await selectTab(page, 'inspect');
      const tree = await page.evaluate(async () => {
        const area = document.getElementById('inspect-result');
        await window.rigsplitInspect.renderInspectReport(area, {
          summary: { kind: 'MDX', bones: 4 },
          skeleton: [
            { index: 0, name: 'pelvis', parent: -1 },
            { index: 1, name: 'spine', parent: 0, flags: 0 },
            { index: 2, name: 'head', parent: 1 },
            { index: 3, name: 'loop', parent: 3 },
          ],
          dot: 'digraph skeleton { pelvis -> spine; spine -> head; }',
        });
        const summaries = Array.from(area.querySelectorAll('.skeleton-tree summary')).map((s) => s.textContent);
        const head = area.querySelector('.skeleton-tree details details li').textContent;
        const labels = Array.from(area.querySelectorAll('svg.graph text')).map((t) => t.textContent).sort();
        return { summaries, head, labels, tops: area.querySelector('.skeleton-tree').children.length };
      });
      await page.screenshot({ path: path.join(workDir, 'inspect.png'), fullPage: true });
      expect(JSON.stringify(tree.summaries) === JSON.stringify(['#0 pelvis', '#1 spine flags 0']), `tree branches: ${tree.summaries}`);
      expect(tree.head === '#2 head', `leaf: ${tree.head}`);
      expect(tree.tops === 2, `the bone that is its own parent is not at the top: ${tree.tops} top bones`);
      expect(JSON.stringify(tree.labels) === JSON.stringify(['head', 'pelvis', 'spine']), `graph labels: ${tree.labels}`);
    });

    // Inspections through the page's form, each compared with what the
    // native rigsplit-inspect prints for the same files under the same names.
    const inspectExe = path.join(path.dirname(rigsplitExe), 'rigsplit-inspect');
    const nativeInspect = (files) => {
      const dir = path.join(workDir, `inspect-${++nativeRuns}`);
      fs.mkdirSync(dir, { recursive: true });
      for (const [name, bytes] of files) fs.writeFileSync(path.join(dir, name), bytes);
      const names = files.map(([name]) => name);
      const text = spawnSync(inspectExe, names, { cwd: dir }).stdout.toString('utf8');
      const json = JSON.parse(spawnSync(inspectExe, ['--json', ...names], { cwd: dir }).stdout.toString('utf8'));
      // The terminal adds each finding's code, and once a hint where it is
      // explained; the page states the sentences alone.
      const lines = text.split('\n')
        .filter((line) => /^(verdict|WARNING|misfit|no misfit|the MDM uses|not compared):? /.test(line))
        .map((line) => line.replace(/ \[[A-Za-z]+\]( \(rigsplit-inspect --explain [A-Za-z]+\))?$/, ''));
      return { lines, json };
    };
    const inspectOnPage = async (file, pair) => {
      await selectTab(page, 'inspect');
      await chooseFile(page, 'inspect-file', file[1], file[0]);
      if (pair) await chooseFile(page, 'inspect-pair', pair[1], pair[0]);
      else await page.$eval('#inspect-pair', (input) => { input.value = ''; });
      await submit(page, 'inspect-form');
      await page.waitForFunction(() => document.querySelector('#inspect-result .verdict'), { timeout: 60000 });
      // The picture is drawn after the report; wait for it where there is one.
      await page.waitForFunction(() => {
        const box = document.querySelector('#inspect-result .graph-box');
        return !box || box.querySelector('svg, .outcome');
      }, { timeout: 60000 });
      return page.$eval('#inspect-result', (area) => ({
        lines: Array.from(area.querySelectorAll('.verdict-box p, .pair-box p')).map((p) => p.textContent),
        files: Array.from(area.querySelectorAll('.report-file:not(.pair) h3')).map((h) => h.textContent),
        branches: area.querySelectorAll('.skeleton-tree details').length,
        bones: Array.from(area.querySelectorAll('.skeleton-tree .bone-index')).map((b) => b.textContent),
        tables: Array.from(area.querySelectorAll('table caption')).map((c) => c.textContent),
        graphNodes: area.querySelectorAll('svg.graph g.node').length,
        graphLabel: area.querySelector('svg.graph') ? area.querySelector('svg.graph').getAttribute('aria-label') : null,
        summaryOpenable: Array.from(area.querySelectorAll('.skeleton-tree summary')).every((s) => s.tabIndex === 0),
        text: area.textContent,
      }));
    };
    const malformed = Buffer.from(sample.subarray(0, 3000));
    // The sample's MDX with bone 4 (the chest, which the first tag hangs on)
    // made a child of bone 2: a sound skeleton, but not the one the tags'
    // bone lists were made from.
    const bentMdx = (mdx) => {
      const bent = Buffer.from(mdx);
      bent.writeInt32LE(2, bent.readInt32LE(84) + 4 * 80 + 64);
      return bent;
    };
    // The sample's MDX with a line feed and an escape sequence in bone 1's name.
    const hostileMdx = (mdx) => {
      const hostile = Buffer.from(mdx);
      hostile.write('arm\n\x1b[2J\0', hostile.readInt32LE(84) + 80, 'latin1');
      return hostile;
    };
    const inspections = [
      { what: "the sample's MDS is sound and its skeleton is shown as a tree and a picture", file: ['sample.mds', sample],
        screenshot: true,
        expectShown: (shown, native) => {
          expect(JSON.stringify(shown.lines) === JSON.stringify(['verdict: sound']), `verdict: ${shown.lines}`);
          const bones = native.json.files[0].skeleton.length;
          expect(shown.bones.length === bones && shown.bones[0] === '#0', `tree bones: ${shown.bones.length} of ${bones}`);
          expect(shown.branches > 0 && shown.summaryOpenable, 'the tree has no branches that fold open by keyboard');
          expect(shown.graphNodes === bones, `the picture has ${shown.graphNodes} nodes for ${bones} bones`);
          expect(shown.graphLabel, 'the picture has no accessible label');
          expect(shown.tables.includes('3 surfaces'), `tables: ${shown.tables}`);
        } },
      { what: 'a cut-off MDS shows the fault sentence rigsplit-inspect prints', file: ['broken.mds', malformed],
        expectShown: (shown, native) => {
          const fault = native.json.files[0].verdict.fault;
          expect(fault !== null, 'native rigsplit-inspect found no fault in the cut-off file');
          expect(shown.lines[0] === `verdict: ${fault.message}`, `the page shows ${shown.lines[0]}, the JSON says ${fault.message}`);
        } },
      { what: 'control bytes of a name show as \\xNN, as rigsplit-inspect prints them', file: ['hostile.mdx', () => hostileMdx(converted['sample.mdx'])],
        expectShown: (shown) => {
          expect(shown.text.includes('arm\\x0A\\x1B[2J'), 'the page does not show the name as arm\\x0A\\x1B[2J');
          expect(!shown.text.includes('\x1b'), 'the escape byte of the name reached the page');
        } },
      { what: 'an MDX cut inside its header shows only the fields it holds', file: ['cut.mdx', () => converted['sample.mdx'].subarray(0, 60)],
        expectShown: (shown, native) => {
          expect(shown.lines[0] === `verdict: ${native.json.files[0].verdict.fault.message}`, `the page shows ${shown.lines[0]}`);
          expect(!shown.text.includes('Offset to EOF'), 'the page shows an Offset to EOF the file does not hold');
        } },
      { what: 'an MDM with the MDX of another skeleton shows the misfit', file: ['sample.mdm', () => converted['sample.mdm']],
        pair: ['bent.mdx', () => bentMdx(converted['sample.mdx'])],
        expectShown: (shown, native) => {
          expect(native.json.pair && native.json.pair.compared && !native.json.pair.fits, 'native rigsplit-inspect found no misfit');
          expect(shown.lines.some((line) => line.startsWith('misfit: ')), `no misfit shown: ${shown.lines}`);
          expect(JSON.stringify(shown.files) === JSON.stringify(['sample.mdm: MDM', 'bent.mdx: MDX']), `files: ${shown.files}`);
        } },
    ];
    for (const inspection of inspections) {
      await check(`inspect: ${inspection.what}`, async () => {
        const file = [inspection.file[0], typeof inspection.file[1] === 'function' ? inspection.file[1]() : inspection.file[1]];
        const pair = inspection.pair
          ? [inspection.pair[0], typeof inspection.pair[1] === 'function' ? inspection.pair[1]() : inspection.pair[1]] : null;
        const shown = await inspectOnPage(file, pair);
        const native = nativeInspect(pair ? [file, pair] : [file]);
        expect(JSON.stringify(shown.lines) === JSON.stringify(native.lines),
          `the page shows ${JSON.stringify(shown.lines)}, rigsplit-inspect printed ${JSON.stringify(native.lines)}`);
        inspection.expectShown(shown, native);
        if (inspection.screenshot) await page.screenshot({ path: path.join(workDir, 'inspected.png'), fullPage: true });
      });
    }

    await check('inspect: a bone name with a control byte shows as \\xNN, as rigsplit-inspect prints it, and nothing raw', async () => {
      const named = Buffer.from(sample);
      named[named.readInt32LE(92) + 3] = 0x07;  // the first bone, "pelvis", becomes "pel\x07is"
      const shown = await inspectOnPage(['named.mds', named], null);
      const dir = path.join(workDir, 'named');
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, 'named.mds'), named);
      const text = spawnSync(inspectExe, ['named.mds'], { cwd: dir }).stdout.toString('utf8');
      const escaped = (text.match(/pel\\x[0-9A-F]{2}is/) || [])[0];
      expect(escaped === 'pel\\x07is', `rigsplit-inspect printed no escaped name: ${text.slice(0, 400)}`);
      const onPage = await page.evaluate(() => {
        const area = document.getElementById('inspect-result');
        return {
          tree: area.querySelector('.skeleton-tree summary').textContent,
          raw: /[\x00-\x08\x0b-\x1f\x7f]/.test(area.textContent),
          picture: Array.from(area.querySelectorAll('svg.graph text')).map((t) => t.textContent).filter((t) => t.startsWith('#0 pel')),
        };
      });
      expect(onPage.tree.includes(`"${escaped}"`), `the tree shows ${JSON.stringify(onPage.tree)}`);
      expect(!onPage.raw, 'the report shows a raw control byte');
      expect(JSON.stringify(onPage.picture) === JSON.stringify([`#0 ${escaped}`]), `picture labels: ${JSON.stringify(onPage.picture)}`);
      expect(shown.lines[0] === 'verdict: sound', `verdict: ${shown.lines}`);
    });

    await check('inspect: the report downloads as JSON and DOT equal to rigsplit-inspect --json and --dot, the picture as SVG', async () => {
      await inspectOnPage(['sample.mds', sample], null);
      const got = await download(page, session, '#inspect-result');
      expect(Object.keys(got).sort().join() === 'sample.dot,sample.json,sample.svg', `downloads: ${Object.keys(got)}`);
      const dir = path.join(workDir, 'inspect-downloads');
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, 'sample.mds'), sample);
      const native = (option) => spawnSync(inspectExe, [option, 'sample.mds'], { cwd: dir }).stdout;
      expectSameBytes(got['sample.json'], native('--json'), 'JSON report');
      expectSameBytes(got['sample.dot'], native('--dot'), 'DOT graph');
      const svg = got['sample.svg'].toString('utf8');
      const bones = JSON.parse(native('--json').toString('utf8')).files[0].skeleton.length;
      expect(svg.startsWith('<?xml') || svg.startsWith('<svg'), `the SVG begins ${svg.slice(0, 40)}`);
      expect((svg.match(/class="node"/g) || []).length === bones, `the SVG has ${(svg.match(/class="node"/g) || []).length} nodes for ${bones} bones`);
      const full = await page.$eval('#inspect-result .graph-tools a', (a) => ({ href: a.href, target: a.target, text: a.textContent }));
      expect(full.href.startsWith('blob:') && full.target === '_blank', `the full-size link: ${JSON.stringify(full)}`);
    });

    await check('inspect: the skeleton picture zooms in and out, moves by dragging, and fits the width again', async () => {
      const state = () => page.$eval('#inspect-result .graph-box', (box) => ({
        width: box.querySelector('svg').getBoundingClientRect().width,
        boxWidth: box.clientWidth,
        scrollWidth: box.scrollWidth,
        left: box.scrollLeft,
        top: box.scrollTop,
        readout: box.parentElement.querySelector('.zoom-readout').textContent,
      }));
      const press = (name) => page.evaluate((text) => Array.from(document.querySelectorAll('#inspect-result .graph-tools button'))
        .find((b) => b.textContent === text).click(), name);
      const fitted = await state();
      expect(fitted.width <= fitted.boxWidth && fitted.readout === 'Fitted to the width', `at first: ${JSON.stringify(fitted)}`);
      await press('Zoom in');
      await press('Zoom in');
      await press('Zoom in');
      const zoomed = await state();
      expect(zoomed.width > fitted.width * 3 && zoomed.scrollWidth > zoomed.boxWidth && /^\d+ percent$/.test(zoomed.readout),
        `zoomed in: ${JSON.stringify(zoomed)}`);
      await page.$eval('#inspect-result .graph-box', (element) => element.scrollIntoView());
      const box = await (await page.$('#inspect-result .graph-box')).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2 - 120, box.y + box.height / 2 - 60, { steps: 5 });
      await page.mouse.up();
      const dragged = await state();
      expect(dragged.left !== zoomed.left, `the drag did not move the picture: ${JSON.stringify([zoomed, dragged])}`);
      await press('Zoom out');
      const smaller = await state();
      expect(smaller.width < zoomed.width, `zoom out: ${JSON.stringify(smaller)}`);
      await press('Fit to the width');
      const again = await state();
      expect(Math.abs(again.width - fitted.width) < 1 && again.readout === 'Fitted to the width', `fitted again: ${JSON.stringify(again)}`);
    });

    await check('accessibility: no violation on any tab after the inspections and edits', async () => {
      await audit(page, 'after operations');
    });

    // The sample button of each tab fills its form; the forms then run.
    const nativeSample = makeSample('native-sample.mds');
    const chosenFiles = (ids) => page.evaluate(async (inputIds) => {
      const out = {};
      for (const id of inputIds) {
        const file = document.getElementById(id).files[0];
        out[id] = file ? [file.name, btoa(String.fromCharCode(...new Uint8Array(await file.arrayBuffer())))] : null;
      }
      return out;
    }, ids);
    const pressSample = async (tab) => {
      await selectTab(page, tab);
      await page.click(`#panel-${tab} button.sample`);
      await page.waitForFunction((id) => /^The sample is in the form/.test(document.querySelector(`#panel-${id} .sample-said`).textContent),
        { timeout: 60000 }, tab);
    };
    await check('sample: on the Convert tab the button chooses the MDS rigsplit-sample writes, which converts as rigsplit does', async () => {
      await page.$eval('#convert-mds', (input) => { input.value = ''; });
      await pressSample('convert');
      const files = await chosenFiles(['convert-mds']);
      expect(files['convert-mds'] && files['convert-mds'][0] === 'sample.mds', `the MDS field holds ${files['convert-mds']}`);
      expectSameBytes(Buffer.from(files['convert-mds'][1], 'base64'), nativeSample, 'sample MDS');
      await page.waitForFunction(() => document.getElementById('convert-frame-range').textContent === 'This MDS has 32 frames: choose 0 to 31.');
      await setNumber(page, 'convert-frame', 0);
      await submit(page, 'convert-form');
      const got = await download(page, session, '#convert-result');
      const native = nativeConvert(nativeSample, 0, 0);
      expectSameBytes(got['sample.mdm'], native.files['model.mdm'], 'MDM of the sample');
      expectSameBytes(got['sample.mdx'], native.files['model.mdx'], 'MDX of the sample');
    });
    await check('sample: on the Edit tab the button fills every edit, and each edit runs', async () => {
      const ids = ['tags-source', 'tags-reference', 'bones-source', 'bones-reference', 'rescale-mdm-source', 'rescale-mdx-source'];
      for (const id of ids) await page.$eval(`#${id}`, (input) => { input.value = ''; });
      await pressSample('edit');
      const files = await chosenFiles(ids);
      const names = ids.map((id) => files[id] && files[id][0]);
      expect(JSON.stringify(names) === JSON.stringify(['sample.mdm', 'sample_tall.mdm', 'sample.mdx', 'sample_tall.mdx', 'sample.mdm', 'sample.mdx']),
        `the fields hold ${names}`);
      const native = nativeConvert(nativeSample, 0, 0).files;
      expectSameBytes(Buffer.from(files['tags-source'][1], 'base64'), native['model.mdm'], 'sample MDM');
      expectSameBytes(Buffer.from(files['bones-source'][1], 'base64'), native['model.mdx'], 'sample MDX');
      for (const form of ['tags-form', 'bones-form', 'rescale-mdm-form', 'rescale-mdx-form']) {
        await submit(page, form);
        const shown = await shownOutcome(page, form);
        expect(shown.completed && shown.links === 1, `${form} with the sample: ${JSON.stringify(shown).slice(0, 1000)}`);
      }
    });
    await check('sample: on the Inspect tab the button chooses the sample MDM with its MDX, which fit', async () => {
      await pressSample('inspect');
      const files = await chosenFiles(['inspect-file', 'inspect-pair']);
      expect(files['inspect-file'][0] === 'sample.mdm' && files['inspect-pair'][0] === 'sample.mdx',
        `the fields hold ${files['inspect-file'][0]} and ${files['inspect-pair'][0]}`);
      await submit(page, 'inspect-form');
      await page.waitForFunction(() => document.querySelector('#inspect-result .pair-box'), { timeout: 60000 });
      const lines = await page.$$eval('#inspect-result .verdict-box p, #inspect-result .pair-box p', (ps) => ps.map((p) => p.textContent));
      const native = nativeInspect(['inspect-file', 'inspect-pair'].map((id) => [files[id][0], Buffer.from(files[id][1], 'base64')]));
      expect(JSON.stringify(lines) === JSON.stringify(native.lines),
        `the page shows ${JSON.stringify(lines)}, rigsplit-inspect printed ${JSON.stringify(native.lines)}`);
      expect(native.json.pair && native.json.pair.compared && native.json.pair.fits, 'the sample MDM and MDX do not fit');
    });

    // Differences, each compared with what the native rigsplit-inspect
    // --diff prints for the same files under the same names.
    const nativeDiff = (before, after) => {
      const dir = path.join(workDir, `diff-${++nativeRuns}`);
      fs.mkdirSync(dir, { recursive: true });
      for (const [name, bytes] of [before, after]) fs.writeFileSync(path.join(dir, name), bytes);
      const text = spawnSync(inspectExe, ['--diff', before[0], after[0]], { cwd: dir });
      const json = spawnSync(inspectExe, ['--diff', '--json', before[0], after[0]], { cwd: dir });
      return { text: text.stdout, status: text.status, stderr: text.stderr.toString('utf8'), json: json.stdout };
    };
    const diffOnPage = async (before, after) => {
      await selectTab(page, 'diff');
      await chooseFile(page, 'diff-before', before[1], before[0]);
      await chooseFile(page, 'diff-after', after[1], after[0]);
      await submit(page, 'diff-form');
      return page.$eval('#diff-result', (area) => ({
        verdict: area.querySelector('.outcome').textContent,
        text: area.querySelector('.diff-text') ? area.querySelector('.diff-text').textContent : null,
        added: Array.from(area.querySelectorAll('.diff-text .added')).map((line) => line.textContent),
        removed: Array.from(area.querySelectorAll('.diff-text .removed')).map((line) => line.textContent),
        links: area.querySelectorAll('a[download]').length,
      }));
    };
    await check('diff: an MDM and its rescaled copy show what rigsplit-inspect --diff prints; text and JSON download as it prints them', async () => {
      const rescaled = runNative(['MODE=6', 'MDMSOURCE=source.mdm', 'MDM=edited.mdm', 'RESCALEFACTOR=150'],
        { 'source.mdm': converted['sample.mdm'] }, ['edited.mdm']).files['edited.mdm'];
      const before = ['sample.mdm', converted['sample.mdm']];
      const after = ['sample_150.mdm', rescaled];
      const shown = await diffOnPage(before, after);
      const native = nativeDiff(before, after);
      expect(native.status === 1, `native rigsplit-inspect --diff ended with ${native.status}`);
      expect(shown.text === native.text.toString('utf8'), `the page shows:\n${shown.text}\nrigsplit-inspect printed:\n${native.text}`);
      expect(/^The two MDM files differ: /.test(shown.verdict), `verdict: ${shown.verdict}`);
      await page.screenshot({ path: path.join(workDir, 'diff.png'), fullPage: true });
      const got = await download(page, session, '#diff-result');
      expectSameBytes(got['sample-sample_150.diff.txt'], native.text, 'diff text');
      expectSameBytes(got['sample-sample_150.diff.json'], native.json, 'diff JSON');
    });
    await check('diff: an MDX with a bone only the new file has marks it as added; the same file twice is the same', async () => {
      const shown = await diffOnPage(['sample.mdx', converted['sample.mdx']], ['other.mdx', moreBonesFiles['model.mdx']]);
      const native = nativeDiff(['sample.mdx', converted['sample.mdx']], ['other.mdx', moreBonesFiles['model.mdx']]);
      expect(shown.text === native.text.toString('utf8'), `the page shows:\n${shown.text}\nrigsplit-inspect printed:\n${native.text}`);
      const expectedAdded = native.text.toString('utf8').split('\n').filter((line) => /^\s*\+ /.test(line));
      expect(expectedAdded.length > 0 && JSON.stringify(shown.added) === JSON.stringify(expectedAdded),
        `lines marked added: ${JSON.stringify(shown.added)}`);
      const same = await diffOnPage(['sample.mdx', converted['sample.mdx']], ['copy.mdx', converted['sample.mdx']]);
      expect(same.verdict === 'The same in every field of the MDX format.', `verdict: ${same.verdict}`);
    });
    await check('diff: files of two kinds are not compared, with the sentence rigsplit-inspect gives', async () => {
      const before = ['sample.mdm', converted['sample.mdm']];
      const after = ['sample.mdx', converted['sample.mdx']];
      const shown = await diffOnPage(before, after);
      const native = nativeDiff(before, after);
      expect(native.status === 2, `native rigsplit-inspect --diff ended with ${native.status}`);
      const sentence = native.stderr.trim().replace(/^rigsplit-inspect: cannot compare: /, '');
      expect(shown.verdict === `Not compared: ${sentence}`, `the page says ${shown.verdict}, rigsplit-inspect ${native.stderr}`);
      expect(shown.text === null && shown.links === 0, 'a diff is shown for files not compared');
    });
    await check('sample: on the Diff tab the button chooses the sample MDM and that of the taller figure, which differ', async () => {
      await pressSample('diff');
      const files = await chosenFiles(['diff-before', 'diff-after']);
      expect(files['diff-before'][0] === 'sample.mdm' && files['diff-after'][0] === 'sample_tall.mdm',
        `the fields hold ${files['diff-before'][0]} and ${files['diff-after'][0]}`);
      await submit(page, 'diff-form');
      const verdict = await page.$eval('#diff-result .outcome', (line) => line.textContent);
      expect(/^The two MDM files differ: /.test(verdict), `verdict: ${verdict}`);
    });
    await check('accessibility: no violation on any tab after the samples and the comparisons', async () => {
      await audit(page, 'after the samples and comparisons');
    });

    await check('keyboard: arrow keys move between the tabs; every field has a label', async () => {
      await page.focus('#tab-diff');
      await page.keyboard.press('ArrowRight');
      const state = await page.evaluate(() => ({
        focused: document.activeElement.id,
        convertShown: !document.getElementById('panel-convert').hidden,
        lastHidden: document.getElementById('panel-diff').hidden,
        unlabelled: Array.from(document.querySelectorAll('input')).filter((input) => input.labels.length === 0).map((input) => input.id),
      }));
      expect(state.focused === 'tab-convert' && state.convertShown && state.lastHidden, `after ArrowRight: ${JSON.stringify(state)}`);
      expect(state.unlabelled.length === 0, `fields without a label: ${state.unlabelled}`);
      await page.keyboard.press('Tab');
      const next = await page.evaluate(() => document.activeElement.id);
      expect(next === 'panel-convert', `Tab from the tab list goes to ${next}`);
    });

    await check('layout: wide and narrow windows show the page without sideways scrolling', async () => {
      await selectTab(page, 'convert');
      await page.evaluate(() => document.querySelector('#convert-result details.log') && document.querySelector('#convert-result details.log').removeAttribute('open'));
      for (const [name, width] of [['wide', 1280], ['narrow', 360]]) {
        await page.setViewport({ width, height: 900 });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        expect(overflow <= 0, `${name}: the page is ${overflow} pixels wider than the window`);
        await page.screenshot({ path: path.join(workDir, `${name}.png`), fullPage: true });
      }
      await selectTab(page, 'edit');
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      expect(overflow <= 0, `narrow, Edit tab: the page is ${overflow} pixels wider than the window`);
      await page.screenshot({ path: path.join(workDir, 'narrow-edit.png'), fullPage: true });
      // The Inspect tab still shows the last report (an MDM whose name is one
      // long path, and tables wider than the window, which scroll in place).
      await selectTab(page, 'inspect');
      const shown = await page.evaluate(() => document.querySelectorAll('#panel-inspect .table-scroll').length);
      expect(shown > 0, 'narrow, Inspect tab: no report to lay out');
      const inspectOverflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      expect(inspectOverflow <= 0, `narrow, Inspect tab: the page is ${inspectOverflow} pixels wider than the window`);
      await page.screenshot({ path: path.join(workDir, 'narrow-inspect.png'), fullPage: true });
    });

    await check('layout: at 390 pixels each surface and tag is a card that fits the window, its values under their names', async () => {
      await page.setViewport({ width: 390, height: 844 });
      await selectTab(page, 'inspect');
      const cards = await page.evaluate(() => Array.from(document.querySelectorAll('#inspect-result table')).map((table) => ({
        caption: table.querySelector('caption').textContent,
        region: [table.parentElement.scrollWidth, table.parentElement.clientWidth],
        rows: Array.from(table.querySelectorAll('tbody tr')).map((row) => {
          const box = row.getBoundingClientRect();
          const cells = Array.from(row.cells);
          return {
            display: getComputedStyle(row).display,
            inside: box.left >= 0 && box.right <= window.innerWidth,
            labels: cells.map((cell) => getComputedStyle(cell, '::before').content),
            cellsInside: cells.every((cell) => cell.getBoundingClientRect().right <= box.right + 0.5),
          };
        }),
        heads: Array.from(table.querySelectorAll('thead th')).map((th) => th.textContent),
      })));
      expect(cards.some((table) => /surfaces$/.test(table.caption)), `tables: ${cards.map((t) => t.caption)}`);
      for (const table of cards) {
        expect(table.region[0] <= table.region[1], `${table.caption}: the table scrolls sideways (${table.region})`);
        for (const row of table.rows) {
          expect(row.display === 'block' && row.inside && row.cellsInside, `${table.caption}: a row is no card in the window: ${JSON.stringify(row)}`);
          expect(JSON.stringify(row.labels) === JSON.stringify(table.heads.map((head) => JSON.stringify(head))),
            `${table.caption}: a card labels its values ${row.labels}, the columns are ${table.heads}`);
        }
      }
      await page.screenshot({ path: path.join(workDir, 'narrow-cards.png'), fullPage: true });
      await audit(page, 'at 390 pixels');
      await page.setViewport({ width: 1280, height: 900 });
    });

    await check('address: the open tab is in the address, and a reload or a link opens it', async () => {
      await selectTab(page, 'edit');
      expect(await page.evaluate(() => location.hash) === '#edit', 'the Edit tab is not in the address');
      await page.reload();
      await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
      const afterReload = await page.$eval('[role="tab"][aria-selected="true"]', (tab) => tab.id);
      expect(afterReload === 'tab-edit', `after a reload the open tab is ${afterReload}`);
      const linked = await browser.newPage();
      await linked.goto(`${origin}/index.html#inspect`);
      await linked.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
      const state = await linked.evaluate(() => ({
        tab: document.querySelector('[role="tab"][aria-selected="true"]').id,
        shown: Array.from(document.querySelectorAll('[role="tabpanel"]')).filter((panel) => !panel.hidden).map((panel) => panel.id),
      }));
      await linked.close();
      expect(state.tab === 'tab-inspect' && JSON.stringify(state.shown) === '["panel-inspect"]', `a link to #inspect opens ${JSON.stringify(state)}`);
    });

    await check('the page loaded nothing from outside the site and raised no script error', async () => {
      expect(problems.length === 0, problems.join('\n'));
    });

    await check('offline: the site offers the one-file page as a download', async () => {
      const got = await download(page, session, '#offline-link');
      expectSameBytes(got['rigsplit.html'], fs.readFileSync(offlinePage), 'rigsplit.html');
    });

    await check('offline: the one-file page opened from disk with the network off converts the sample as rigsplit does', async () => {
      const offline = await browser.newPage();
      const trouble = [];
      offline.on('pageerror', (error) => trouble.push(String(error)));
      await offline.setRequestInterception(true);
      offline.on('request', (request) => {
        const url = request.url();
        if (url === pathToFileURL(offlinePage).href || /^(data|blob):/.test(url)) return request.continue();
        trouble.push(`request outside the file: ${url}`);
        return request.abort();
      });
      await offline.setOfflineMode(true);
      await offline.setViewport({ width: 1280, height: 900 });
      await offline.goto(pathToFileURL(offlinePage).href);
      await offline.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
      await offline.click('#panel-convert button.sample');
      await offline.waitForFunction(() => /^The sample is in the form/.test(document.querySelector('#panel-convert .sample-said').textContent),
        { timeout: 60000 });
      await offline.waitForFunction(() => document.getElementById('convert-frame-range').textContent === 'This MDS has 32 frames: choose 0 to 31.');
      await submit(offline, 'convert-form');
      const got = await download(offline, session, '#convert-result');
      const native = nativeConvert(nativeSample, 0, 0);
      expectSameBytes(got['sample.mdm'], native.files['model.mdm'], 'MDM of the sample');
      expectSameBytes(got['sample.mdx'], native.files['model.mdx'], 'MDX of the sample');
      await offline.screenshot({ path: path.join(workDir, 'offline.png'), fullPage: true });
      // The Graphviz renderer is inside the file too.
      await offline.click('#tab-inspect');
      await offline.click('#panel-inspect button.sample');
      await offline.waitForFunction(() => /^The sample is in the form/.test(document.querySelector('#panel-inspect .sample-said').textContent),
        { timeout: 60000 });
      await submit(offline, 'inspect-form');
      await offline.waitForFunction(() => document.querySelector('#inspect-result .graph-box svg, #inspect-result .graph-box .outcome'),
        { timeout: 60000 });
      const nodes = await offline.$$eval('#inspect-result svg.graph g.node', (found) => found.length);
      expect(nodes > 0, 'the offline page drew no skeleton');
      expect(await offline.$('#offline-link') === null, 'the offline page offers itself for download');
      await audit(offline, 'offline, after the sample');
      await offline.close();
      expect(trouble.length === 0, trouble.join('\n'));
    });
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
