// The web page in a real browser, used as a person would: it chooses files,
// presses the buttons, downloads what the page offers, and compares every
// download and every printed log with what the native rigsplit writes and
// prints for the same files and settings.
//
//   node browser_test.mjs SITE_DIR NPM_DIR RIGSPLIT SAMPLE_GENERATOR WORK_DIR
//
// Serves SITE_DIR on 127.0.0.1, drives Debian's chromium (/usr/bin/chromium)
// through puppeteer-core from NPM_DIR/node_modules, and leaves its models,
// downloads and screenshots (converted.png, inspect.png, wide.png,
// narrow.png, narrow-edit.png, narrow-inspect.png) in WORK_DIR. Exit status 0
// when every check passed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

const [siteDir, npmDir, rigsplitExe, generatorExe, workDir] = process.argv.slice(2).map((p) => path.resolve(p));
const require = createRequire(path.join(npmDir, 'package.json'));
const puppeteer = require('puppeteer-core');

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
  }));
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

    // Conversions: the sample (whose outputs the edits below start from) and
    // the benchmark's model of nearly 10 MB, the largest the tool takes, at
    // its last frame.
    let converted = {};
    const conversions = [
      { file: 'sample.mds', bytes: sample, frames: 32, baseFrame: 7, report: true, screenshot: 'converted.png' },
      { file: 'large.mds', bytes: large, frames: 5293, baseFrame: 5292, report: false },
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
        await submit(page, 'convert-form');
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
        if (file === 'sample.mds') converted = got;
      });
    }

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

    await check('keyboard: arrow keys move between the tabs; every field has a label', async () => {
      await page.focus('#tab-inspect');
      await page.keyboard.press('ArrowRight');
      const state = await page.evaluate(() => ({
        focused: document.activeElement.id,
        convertShown: !document.getElementById('panel-convert').hidden,
        inspectHidden: document.getElementById('panel-inspect').hidden,
        unlabelled: Array.from(document.querySelectorAll('input')).filter((input) => input.labels.length === 0).map((input) => input.id),
      }));
      expect(state.focused === 'tab-convert' && state.convertShown && state.inspectHidden, `after ArrowRight: ${JSON.stringify(state)}`);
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

    await check('the page loaded nothing from outside the site and raised no script error', async () => {
      expect(problems.length === 0, problems.join('\n'));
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
