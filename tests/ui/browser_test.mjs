// rtuaddr ui in Debian's chromium, driven by puppeteer-core: the page shows what lint and plan
// say, reads the device that rtuaddr serve simulates (values written by mbpoll, a stopped
// simulator and its return), writes only when started --writable, and refuses every request that
// breaks one of its rules with 403.
//
//   node browser_test.mjs --group list|tcp|rtu|measure --rtuaddr PATH --source DIR --artefacts DIR
//        [--wine] (runs PATH, rtuaddr.exe, under wine)
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {check, finish, startUi, stop, run, waitFor, freePort, canConnect, request, tool, jsonLines,
  tempFolder, mbpoll, mbpollValues, sleep, cutStream} from './harness.mjs';

const options = {};
for (let i = 2; i < process.argv.length; i++) {
  const name = process.argv[i].replace(/^--/, '');
  options[name] = process.argv[i + 1] && !process.argv[i + 1].startsWith('--') ? process.argv[++i] : true;
}
const here = path.dirname(new URL(import.meta.url).pathname);
const rtuaddr = options.wine ? ['wine', options.rtuaddr] : [options.rtuaddr];
const artefacts = options.artefacts || tempFolder('rtuaddr-ui-artefacts');
fs.mkdirSync(artefacts, {recursive: true});
const fixture = name => path.join(here, name);
// The page names its list as given: the lists of the screenshots are named from the source folder.
const shown = name => path.relative(options.source, path.join(here, name));

async function browser() {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=1280,900'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return puppeteer.launch({executablePath: '/usr/bin/chromium', headless: false, args: flags,
    userDataDir: tempFolder('rtuaddr-ui-chromium'), defaultViewport: {width: 1280, height: 900}, protocolTimeout: 30000});
}

async function openPage(chromium, ui) {
  const page = await chromium.newPage();
  page.on('pageerror', error => check('the page runs without a script error', false, error.message));
  await page.goto(ui.url);
  await page.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
  return page;
}

async function shot(page, name) {
  await page.screenshot({path: path.join(artefacts, name + '.png'), fullPage: false});
}

// The invalid lines as lint --json gives them, and as the page shows them.
async function checkLintLines(page, list) {
  const expected = jsonLines(tool(rtuaddr, ['lint', list, '--json']).out)
    .filter(o => !o.summary && o.valid === false)
    .map(o => o.line + ' ' + o.reason + ' ' + o.message).sort();
  await page.select('#filter-finding', ':invalid');
  const shown = await page.$$eval('#lines tbody tr', rows => rows.map(r =>
    r.dataset.line + ' ' + r.querySelector('.reason').textContent + ' ' + r.cells[7].textContent.split('warning: ')[0]));
  check('the page shows exactly lint\'s invalid lines and reasons (' + expected.length + ')',
    JSON.stringify(shown.sort()) === JSON.stringify(expected), 'page:\n' + shown.join('\n') + '\nlint:\n' + expected.join('\n'));
  await page.select('#filter-finding', '');
  const first = await page.$$eval('#lines tbody tr', rows => rows.map(r => r.className));
  const invalidFirst = first.slice(0, expected.length).every(c => c === 'invalid') &&
    first.slice(expected.length).every(c => c !== 'invalid');
  check('the invalid lines come first', invalidFirst, first.join(' '));
}

async function uploadList(page, file) {
  const before = await page.$eval('body', b => b.dataset.checked || '0');
  const input = await page.$('#file-input');
  await input.uploadFile(file);
  await page.waitForFunction(seen => document.body.dataset.checked !== seen, {timeout: 15000}, before);
}

async function securityChecks(ui) {
  const page = ui.api;
  const cases = [
    ['no token', {path: '/', headers: {Host: ui.authority}}],
    ['a wrong token', {path: '/?token=' + '0'.repeat(64), headers: {Host: ui.authority}}],
    ['the token in a cookie only', {path: '/api/state', headers: {Host: ui.authority, Cookie: ui.cookie}}],
    ['a wrong token in the header', {path: '/api/state', headers: {...page, 'X-Rtuaddr-Token': 'f'.repeat(64)}}],
    ['the API from another port of this host', {path: '/api/state', headers: {...page, 'Sec-Fetch-Site': 'same-site'}}],
    ['a GET with a foreign Origin', {path: '/api/state', headers: {...page, Origin: 'http://127.0.0.1:1'}}],
    ['a rebinding Host', {path: '/?token=' + ui.token, headers: {Host: 'attacker.example:' + ui.port}}],
    ['a Host of another port', {path: '/api/state', headers: {...page, Host: '127.0.0.1:1'}}],
    ['a foreign Origin', {method: 'POST', path: '/api/disconnect', headers: {...page, Origin: 'http://attacker.example'}}],
    ['no Origin on a POST', {method: 'POST', path: '/api/disconnect', headers: page}],
    ['an oversized body', {method: 'POST', path: '/api/list?name=big.csv', headers: {...page, Origin: ui.origin, 'Content-Type': 'text/csv'},
      body: 'x'.repeat(1024), lengthOnly: 9 * 1024 * 1024}],
  ];
  for (const [name, shape] of cases) {
    let answer;
    try {
      answer = await request(ui.port, shape);
    } catch (error) {
      answer = {status: 'error ' + error.message, body: ''};
    }
    check('403 and nothing else for ' + name, answer.status === 403 && answer.body === '' && !answer.headers['set-cookie'],
      'got ' + answer.status + ' ' + answer.body.slice(0, 100));
  }
  const allowed = await request(ui.port, {path: '/?token=' + ui.token, headers: {Host: ui.authority}});
  check('the token in the address opens the page and sets no cookie',
    allowed.status === 200 && !allowed.headers['set-cookie'], JSON.stringify(allowed.headers));
  const big = await request(ui.port, {method: 'POST', path: '/api/list?name=big.csv',
    headers: {...page, Origin: ui.origin, 'Content-Type': 'text/csv', 'Transfer-Encoding': 'chunked'}, body: 'y'.repeat(64 * 1024)});
  check('403 and nothing else for a chunked body', big.status === 403 && big.body === '', 'got ' + big.status);
}

// A list of 2,500 lines, three of them invalid at its end: the server sends the invalid lines and
// the first thousand others, the counts of all; the next lines come on request, until none is left.
async function longList(page) {
  const folder = tempFolder('rtuaddr-ui-long');
  const file = path.join(folder, 'long.csv');
  const lines = ['name,address,type'];
  for (let i = 0; i < 2497; i++) lines.push('T' + i + ',W' + (40001 + i) + ',int16');
  lines.push('Bad1,W99999,int16', 'Bad2,X1,int16', 'Bad3,W40001.99,bool');
  fs.writeFileSync(file, lines.join('\n') + '\n');
  await uploadList(page, file);
  await page.evaluate(() => { ListView.showAll = true; ListView.filter(); }); // every row loaded, drawn
  const rows = () => page.$$eval('#lines tbody tr', r => r.map(row => row.className));
  const first = await rows();
  const count = await page.$eval('#shown-count', c => c.textContent);
  check('a long list shows its invalid lines first and a thousand others, with the count of all',
    first.length === 1003 && first.slice(0, 3).every(c => c === 'invalid') && /\(2500 in the list\)/.test(count),
    first.length + ' rows; ' + count);
  for (let i = 0; i < 2; i++) {
    await page.click('#more-lines');
    await page.waitForFunction(n => document.querySelectorAll('#lines tbody tr').length > n, {timeout: 10000}, 1003 + i * 1000)
      .catch(() => {});
  }
  const all = await rows();
  check('the next lines come on request, each once, until none is left', all.length === 2500 &&
    (await page.$('#more-lines')) === null, all.length + ' rows');
}

// The Type column and the map name each type as the list writes it and as the tool reads it,
// never by the driver's number.
async function typeNames(page) {
  await uploadList(page, fixture('type_tags.csv'));
  const cases = [ // name, the Type column, the map's detail
    ['Level', 'REAL float', 'type REAL (float)'],
    ['Label', 'STRING string[16]', 'type STRING (string[16])'],
    ['Table', 'int16[4]', 'type int16[4]'],
    ['Plain', 'int16 inferred', 'type int16'],
    ['Count', 'Float4 float', 'type Float4 (float)'],
    ['Run', 'BOOL', 'type BOOL'],
  ];
  const shown = await page.$$eval('#lines tbody tr', rows => Object.fromEntries(rows.map(r => [r.cells[1].textContent, r.cells[3].textContent])));
  await page.click('#tabs button[data-tab="map"]');
  await page.waitForSelector('#map[data-drawn]');
  for (const [name, column, detail] of cases) {
    check('the Type column of ' + name + ' reads "' + column + '"', shown[name] === column, shown[name]);
    const index = await page.evaluate(wanted => MapView.tags.findIndex(t => t.name === wanted), name);
    await page.evaluate(i => MapView.select(i), index);
    const text = await page.$eval('#map-detail', d => d.textContent);
    check('the map names the type of ' + name, text.includes(', ' + detail + ','), text);
  }
  await page.click('#tabs button[data-tab="list"]');
}

// A page served on another port of 127.0.0.1, opened in the browser that holds the page: its
// <img> and its no-cors requests reach the API without the token's header, so nothing runs, and
// a scan asked to write a map file writes none.
async function crossPortAttack(chromium, ui) {
  const folder = tempFolder('rtuaddr-ui-attack');
  const written = path.join(folder, 'map.txt');
  const port = await freePort();
  const api = 'http://' + ui.authority + '/api/';
  const html = '<!doctype html><body>' +
    '<img src="' + api + 'plan?station=1">' +
    '<script>fetch(' + JSON.stringify(api + 'scan?map=&station=1&tcp=127.0.0.1:1&out-map=' + encodeURIComponent(written)) +
    ', {method: "POST", mode: "no-cors", credentials: "include"}).catch(() => {});' +
    'fetch(' + JSON.stringify(api + 'state') + ', {mode: "no-cors", credentials: "include"}).then(() => { document.body.dataset.done = "yes"; })' +
    '.catch(() => { document.body.dataset.done = "yes"; });</script></body>';
  const attacker = http.createServer((_, response) => { response.setHeader('Content-Type', 'text/html'); response.end(html); });
  await new Promise(resolve => attacker.listen(port, '127.0.0.1', resolve));
  const seen = [];
  const page = await chromium.newPage();
  page.on('response', response => { if (response.url().startsWith(api)) seen.push(response.status()); });
  try {
    await page.goto('http://127.0.0.1:' + port + '/');
    await page.waitForSelector('body[data-done="yes"]', {timeout: 10000}).catch(() => {});
    await sleep(500);
    check('a page of another port of the host gets 403 from every route (' + seen.join(' ') + ')',
      seen.length > 0 && seen.every(s => s === 403), seen.join(' '));
    check('and its request for a map file writes none', !fs.existsSync(written));
  } finally {
    await page.close();
    await new Promise(resolve => attacker.close(resolve));
  }
}

async function groupList() {
  const ui = await startUi(rtuaddr, ['examples/tags.csv'], options.source);
  const chromium = await browser();
  try {
    const page = await openPage(chromium, ui);
    await page.reload();
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 15000}).catch(() => {});
    check('a reload opens the page again (its address keeps the token)',
      await page.$eval('body', b => b.dataset.ready === 'yes') && page.url().includes('token='), page.url());
    await crossPortAttack(chromium, ui);
    await checkLintLines(page, path.join(options.source, 'examples/tags.csv'));
    const vendored = path.join(options.source, 'tools/ui/assets/vendor/uplot');
    const pinned = path.join(here, 'node_modules/uplot');
    check('the page\'s uPlot is the pinned package\'s, with its licence',
      ['dist/uPlot.iife.min.js', 'dist/uPlot.min.css', 'LICENSE'].every(f =>
        fs.readFileSync(path.join(pinned, f)).equals(fs.readFileSync(path.join(vendored, path.basename(f))))));
    await shot(page, 'tag-list');
    await uploadList(page, fixture('map_tags.csv'));
    await checkLintLines(page, fixture('map_tags.csv'));
    await page.click('#tabs button[data-tab="map"]');
    await page.waitForSelector('#map[data-drawn]');
    const clashes = await page.$$eval('#map rect.tag.clash', rects => [...new Set(rects.map(r => r.dataset.i))].length);
    const lintClashes = jsonLines(tool(rtuaddr, ['lint', fixture('map_tags.csv'), '--json']).out)
      .filter(o => o.reason === 'overlap' || o.reason === 'duplicate-address').length;
    check('the map marks lint\'s overlap and duplicate (' + lintClashes + ')', clashes === lintClashes && clashes === 2,
      clashes + ' marked');
    const planned = JSON.parse(tool(rtuaddr, ['plan', fixture('map_tags.csv'), '--json']).out).requests;
    const labels = await page.$$eval('#map .bracket-label', texts => texts.map(t => t.textContent));
    const expectedLabels = planned.map(r => 'FC' + r.function + ' ' + r.start + '+' + r.quantity + ', ' +
      (r.microseconds / 1000).toFixed(1) + ' ms');
    check('the map draws each planned request with its wire time', JSON.stringify(labels.sort()) === JSON.stringify(expectedLabels.sort()),
      labels.join(' | ') + '\nplan: ' + expectedLabels.join(' | '));
    const groups = await page.$$eval('#map .map-area', areas => areas.map(a => a.dataset.station + ' ' + a.dataset.area));
    check('the map has one axis per station and data area', JSON.stringify(groups) ===
      JSON.stringify(['1 coils', '1 holding registers', '2 input registers']), groups.join(', '));
    await page.click('#map rect.tag.clash');
    const detail = await page.$eval('#map-detail', d => d.textContent);
    check('a click on a block shows its line', /Line (4|6)\b/.test(detail), detail);
    const coils = await page.$('#map .map-area[data-area="coils"] svg');
    const box = await coils.boundingBox();
    const unit = await page.evaluate(() => MapView.layouts[0].unit);
    await page.mouse.click(box.x + 10 + unit * 1.5, box.y + 32 + 5); // the second coil's block: B2, line 9
    const second = await page.$eval('#map-detail', d => d.textContent);
    check('a click on a block of the drawing shows that block\'s line', /^Line 9: Reset B2/.test(second), second);
    await shot(page, 'register-map');
    await page.click('#map-show-line');
    const highlighted = await page.$eval('#lines tr.highlight', r => r.dataset.line);
    check('the block\'s line is shown in the list', highlighted === '9', highlighted);
    await typeNames(page);
    await uploadList(page, path.join(options.source, 'examples/hmi-export.csv'));
    const translated = await page.waitForFunction(() => ListView.translatedText && ListView.translatedText.includes('Tag Name;'),
      {timeout: 10000}).then(() => page.evaluate(() => ListView.translatedText)).catch(() => '');
    const byTool = tool(rtuaddr, ['translate', path.join(options.source, 'examples/hmi-export.csv')]).out;
    check('the page offers translate\'s list of a list in another notation', translated === byTool && translated.includes('B10001'),
      'page:\n' + translated + '\ntranslate:\n' + byTool);
    await longList(page);
    await securityChecks(ui);
    await reloadStorm(ui, null);
  } finally {
    await chromium.close();
    check('rtuaddr ui ends on Ctrl-C with status 0', (await stop(ui.child)) === 0, ui.child.errors);
  }
}

// A hundred pages that load at once and a hundred event streams closed mid-stream leave the
// server answering and, when a device is watched, its scans going on.
async function reloadStorm(ui, page) {
  const headers = ui.api;
  const before = page ? await page.$eval('#device-status', s => s.textContent) : '';
  const loads = [];
  const streams = [];
  for (let i = 0; i < 100; i++) {
    loads.push(request(ui.port, {path: '/?token=' + ui.token, headers}).then(r => r.status));
    streams.push(cutStream(ui.port, '/api/events', headers, 200 + (i % 10) * 30));
  }
  const answers = await Promise.all(loads);
  const cut = await Promise.all(streams);
  await sleep(2500); // the server finds the closed streams at its next event or idle comment
  const state = await request(ui.port, {path: '/api/state', headers});
  check('a hundred pages loaded at once all get the page', answers.filter(a => a === 200).length === 100,
    answers.filter(a => a !== 200 && a !== 'closed').slice(0, 5).join(' '));
  check('the server answers after a hundred streams closed mid-stream', state.status === 200 && ui.child.exitCode === null,
    cut.map(c => c.status).join(' '));
  const again = await cutStream(ui.port, '/api/events', headers, 1500);
  check('and a new stream gets its events', again.status === 200 && again.read > 0, JSON.stringify(again));
  if (page) {
    const after = await waitFor('a scan after the storm', async () => {
      const now = await page.$eval('#device-status', s => s.textContent);
      return now !== before && /scan \d+/.test(now) ? now : null;
    });
    check('the device is still scanned after the storm', Boolean(after), after);
  }
}

async function valueOf(page, name) {
  return page.$$eval('#values tbody tr', (rows, wanted) => {
    const row = rows.find(r => r.querySelector('.name') && r.querySelector('.name').textContent === wanted);
    return row ? row.querySelector('.value').textContent : null;
  }, name);
}

async function connect(page, fields) {
  await page.click('#tabs button[data-tab="device"]');
  await page.$eval('#connect-form', (form, f) => {
    for (const [name, value] of Object.entries(f)) {
      if (name === 'via') form.querySelector('input[name="via"][value="' + value + '"]').checked = true;
      else form.elements[name].value = value;
    }
  }, fields);
  await page.click('#connect');
  await page.waitForFunction(() => /scan \d+/.test(document.getElementById('device-status').textContent), {timeout: 15000});
}

async function servedValues(page, wanted) {
  for (const [name, value] of Object.entries(wanted)) {
    await waitFor(name + ' = ' + value, async () => (await valueOf(page, name)) === value).catch(() => {});
  }
  const shown = {};
  for (const name of Object.keys(wanted)) shown[name] = await valueOf(page, name);
  check('the live table shows the served values', JSON.stringify(shown) === JSON.stringify(wanted), JSON.stringify(shown));
  const stations = await page.$$eval('#values tbody tr', rows => rows.map(r => r.querySelector('.station').textContent));
  check('the live table shows the station of each value', stations.length > 0 && stations.every(s => s === '1'),
    JSON.stringify(stations));
}

// The values of live_values.csv as the table shows them.
const liveValues = {Level: '42', Setpoint: '7', Spare: '5', Flow: '-123', Run: '1'};

function startSimulator(args) {
  return run(rtuaddr[0], [...rtuaddr.slice(1), 'serve', ...args, '--values', fixture('live_values.csv')]);
}

async function failureAndRecovery(page, restart) {
  await waitFor('a failed request', async () =>
    page.$eval('#requests tbody tr .state', s => s.classList.contains('state-bad')), 15000).catch(() => {});
  const failure = await page.$eval('#requests tbody tr .state', s => s.textContent);
  const tagState = await page.$$eval('#values tbody tr', rows => rows[0].querySelector('.state').textContent);
  const failing = /timeout|no answer|lost|refused|connection/i;
  check('a stopped simulator shows as the failure of the requests and their tags', failing.test(failure) &&
    failing.test(tagState), failure + ' / ' + tagState);
  await shot(page, 'device-failure');
  const simulator = await restart();
  await waitFor('a good request again', async () =>
    page.$eval('#requests tbody tr .state', s => s.classList.contains('state-good')), 20000).catch(() => {});
  const recovered = await page.$eval('#requests tbody tr .state', s => s.textContent);
  const failedCount = Number(await page.$eval('#requests tbody tr .failed', s => s.textContent));
  check('the page shows the recovery, with the failed polls counted', recovered === 'good' && failedCount > 0,
    recovered + ', ' + failedCount + ' failed');
  await servedValues(page, liveValues);
  return simulator;
}

async function groupTcp() {
  const port = await freePort();
  let simulator = startSimulator(['--tcp', '127.0.0.1:' + port]);
  await waitFor('the simulator', () => canConnect(port));
  const list = shown('live_tags.csv');
  const ui = await startUi(rtuaddr, [list], options.source);
  const writableUi = await startUi(rtuaddr, [list, '--writable'], options.source);
  const chromium = await browser();
  const registers = () => mbpollValues(mbpoll(['-m', 'tcp', '-p', String(port), '-a', '1', '-t', '4', '-r', '1', '-c', '3', '-1', '127.0.0.1']));
  try {
    const page = await openPage(chromium, ui);
    await connect(page, {via: 'tcp', tcp: '127.0.0.1:' + port, interval: '0.2'});
    await servedValues(page, liveValues);
    await page.click('#values tbody tr[data-tag="0"] input.pick');
    mbpoll(['-m', 'tcp', '-p', String(port), '-a', '1', '-t', '4', '-r', '1', '-1', '127.0.0.1', '1234']);
    await waitFor('Level = 1234', async () => (await valueOf(page, 'Level')) === '1234').catch(() => {});
    check('a value written by mbpoll appears in the table', (await valueOf(page, 'Level')) === '1234');
    await waitFor('1234 in the chart', () => page.evaluate(() => DeviceView.chart && DeviceView.chart.data[1].includes(1234))).catch(() => {});
    check('and in the chart', await page.evaluate(() => Boolean(DeviceView.chart) && DeviceView.chart.data[1].includes(1234)));
    await page.click('#frames-box summary');
    await page.waitForFunction(() => document.getElementById('frames').textContent.includes('01 03 06 04 D2'), {timeout: 5000}).catch(() => {});
    const frames = await page.$eval('#frames', f => f.textContent);
    check('the frames log shows the request sent and the answer', /→ 00 00 00 00 00 06 01 03 00 00 00 03/.test(frames) &&
      /← 00 00 00 00 00 09 01 03 06 04 D2 00 07 00 05/.test(frames), frames.split('\n').slice(-6).join('\n'));
    await shot(page, 'device');

    // Read only: no request of any form writes.
    const headers = {...ui.api, Origin: ui.origin};
    const attempts = [
      ['POST', '/api/write?address=W40002&value=99&confirm=yes'],
      ['POST', '/api/write?address=W40002&value=99'],
      ['PUT', '/api/write?address=W40002&value=99&confirm=yes'],
      ['POST', '/api/connect?tcp=127.0.0.1:' + port + '&writable='],
      ['POST', '/api/lint?address=W40002&value=99'],
      ['GET', '/api/write?address=W40002&value=99&confirm=yes'],
    ];
    const statuses = [];
    for (const [method, target] of attempts) statuses.push((await request(ui.port, {method, path: target, headers})).status);
    const outFile = path.join(tempFolder('rtuaddr-ui-out'), 'written.csv');
    const scanOut = await request(ui.port, {method: 'POST', path: '/api/scan?map=&station=1&tcp=127.0.0.1:' + port +
      '&out=' + encodeURIComponent(outFile), headers: {...headers, 'Content-Length': '0'}});
    await sleep(1000);
    check('no request makes the server write a file (scan --out)', !fs.existsSync(outFile), scanOut.status + ' ' + scanOut.body);
    await connect(page, {via: 'tcp', tcp: '127.0.0.1:' + port, interval: '0.2'}); // the scan let go of the device
    const afterAttempts = registers();
    check('without --writable no request writes (' + statuses.join(' ') + ')',
      JSON.stringify(afterAttempts) === JSON.stringify([1234, 7, 5]) && statuses.every(s => s >= 400 || s === 200),
      afterAttempts.join(' '));
    check('the read-only page has no write control', await page.$eval('.write-column', c => getComputedStyle(c).display === 'none'));

    // Writable: the page writes exactly the value confirmed.
    const writer = await openPage(chromium, writableUi);
    await connect(writer, {via: 'tcp', tcp: '127.0.0.1:' + port, interval: '0.2'});
    await writer.click('#values tbody tr[data-tag="1"] button.write');
    await writer.$eval('#write-value', input => { input.value = '77'; });
    await writer.click('#write-preview');
    await writer.waitForFunction(() => document.getElementById('write-frame').textContent !== '—');
    const frame = await writer.$eval('#write-frame', f => f.textContent);
    check('the confirmation shows the frame to be sent', frame === '00 01 00 00 00 06 01 06 00 01 00 4D', frame);
    check('nothing is written before the confirmation', JSON.stringify(registers()) === JSON.stringify([1234, 7, 5]));
    await shot(writer, 'device-write');
    await writer.click('#write-confirm');
    await writer.waitForFunction(() => document.getElementById('write-result').textContent !== '');
    const result = await writer.$eval('#write-result', r => r.textContent);
    check('with --writable a write from the page changes exactly that value', result === 'written' &&
      JSON.stringify(registers()) === JSON.stringify([1234, 77, 5]), result + ' ' + registers().join(' '));
    await writer.keyboard.press('Escape');
    await waitFor('Setpoint = 77', async () => (await valueOf(writer, 'Setpoint')) === '77').catch(() => {});
    check('the page reads the written value back', (await valueOf(writer, 'Setpoint')) === '77');

    await reloadStorm(ui, page);
    await stop(simulator);
    simulator = await failureAndRecovery(page, async () => {
      const again = startSimulator(['--tcp', '127.0.0.1:' + port]);
      await waitFor('the simulator again', () => canConnect(port));
      return again;
    });

    // The map scan of station 1 shows the ranges that the scan command finds.
    await page.bringToFront(); // a tab behind the writable page's gets no animation frames to click in
    await page.click('#scan-box summary');
    await page.$eval('#scan-form', form => { form.elements.map.checked = true; form.elements.station.value = '1'; });
    await page.click('#scan-start');
    await page.waitForSelector('#scan-box[data-done="yes"]', {timeout: 60000}).catch(() => {});
    const spans = await page.$$eval('#scan-spans tbody tr', rows => rows.map(r => [...r.cells].map(c => c.textContent).join(' ')));
    const byTool = jsonLines(tool(rtuaddr, ['scan', '--map', '--station', '1', '--tcp', '127.0.0.1:' + port, '--json']).out)
      .find(o => o.spans).spans.map(s => s.area + ' ' + s.first + ' ' + s.last + ' ' + s.state);
    check('the map scan shows the ranges the scan command finds', spans.length > 0 && JSON.stringify(spans) === JSON.stringify(byTool),
      spans.join(' | ') + '\nscan: ' + byTool.join(' | '));
    await shot(page, 'map-scan');
  } finally {
    await chromium.close();
    check('rtuaddr ui ends on Ctrl-C with status 0', (await stop(ui.child)) === 0 && (await stop(writableUi.child)) === 0);
    await stop(simulator);
  }
}

async function groupRtu() {
  const folder = tempFolder('rtuaddr-ui-pty');
  const line = run('socat', ['-d', '-d', 'pty,raw,echo=0,link=' + folder + '/device', 'pty,raw,echo=0,link=' + folder + '/page']);
  await waitFor('the pty pair', () => fs.existsSync(folder + '/device') && fs.existsSync(folder + '/page'));
  let simulator = startSimulator(['--port', folder + '/device']);
  await waitFor('the simulator', () => simulator.output.includes('serving'), 10000).catch(() => {});
  const ui = await startUi(rtuaddr, [shown('live_tags.csv')], options.source);
  const chromium = await browser();
  try {
    const page = await openPage(chromium, ui);
    // The scan finds the simulator's station at its setting, and "use this device" connects to it.
    await page.click('#tabs button[data-tab="device"]');
    await page.$eval('#connect-form', (form, port) => {
      form.querySelector('input[name="via"][value="port"]').checked = true;
      form.elements.port.value = port;
      form.elements.interval.value = '0.3';
      form.elements.timeout.value = '300';
    }, folder + '/page');
    await page.click('#scan-box summary');
    await page.$eval('#scan-form', form => {
      form.elements.stations.value = '1-3';
      form.elements.baud.value = '9600'; // a pty answers at any rate
      form.elements.parity.value = 'even';
    });
    await page.click('#scan-start');
    await page.waitForSelector('#scan-box[data-done="yes"]', {timeout: 30000}).catch(() => {});
    const found = await page.$$eval('#scan-found tbody tr', rows => rows.map(r => r.cells[0].textContent + ': ' + r.cells[1].textContent));
    const scanStatus = await page.$eval('#scan-status', s => s.textContent);
    check('the scan finds the device\'s station and setting as it goes', JSON.stringify(found) ===
      JSON.stringify(['1: 9600 baud, 8 data bits, parity even, 1 stop bit']) && /scan done in .*: 1 device in 3 tries/.test(scanStatus),
      found.join(' | ') + ' / ' + scanStatus);
    await shot(page, 'scan');
    await page.click('#scan-found tbody tr button.use');
    await page.waitForFunction(() => /scan \d+/.test(document.getElementById('device-status').textContent), {timeout: 15000});
    await servedValues(page, liveValues);
    const frames = await page.evaluate(() => DeviceView.frames.join('\n'));
    check('the frames log shows the RTU request with its CRC', /→ 01 03 00 00 00 03 05 CB/.test(frames), frames.split('\n').slice(-4).join('\n'));
    // A simulator that stops answering (a device that hangs): the requests time out; it goes on
    // and the page shows the recovery.  Closing the pty's device end would end socat's pair.
    simulator.kill('SIGSTOP');
    simulator = await failureAndRecovery(page, async () => { simulator.kill('SIGCONT'); return simulator; });
  } finally {
    await chromium.close();
    check('rtuaddr ui ends on Ctrl-C with status 0', (await stop(ui.child)) === 0);
    await stop(simulator);
    await stop(line, 'SIGTERM');
  }
}

// A serial device server whose line echoes (serve --rtu-over-tcp --echo): the page connects over
// RTU over TCP with the echo found out, shows the served values, and its scan finds the station.
async function groupServer() {
  const port = await freePort();
  const simulator = startSimulator(['--rtu-over-tcp', '127.0.0.1:' + port, '--echo']);
  await waitFor('the simulator', () => canConnect(port));
  const ui = await startUi(rtuaddr, [shown('live_tags.csv')], options.source);
  const chromium = await browser();
  try {
    const page = await openPage(chromium, ui);
    await page.click('#tabs button[data-tab="device"]');
    await page.click('#scan-box summary');
    await page.$eval('#connect-form', (form, where) => {
      form.querySelector('input[name="via"][value="rtu-over-tcp"]').checked = true;
      form.elements['rtu-over-tcp'].value = where;
      form.elements.interval.value = '0.3';
    }, '127.0.0.1:' + port);
    await page.$eval('#scan-form', form => { form.elements.stations.value = '1-3'; });
    await page.click('#scan-start');
    await page.waitForSelector('#scan-box[data-done="yes"]', {timeout: 30000}).catch(() => {});
    const found = await page.$$eval('#scan-found tbody tr', rows => rows.map(r => r.cells[0].textContent + ': ' + r.cells[1].textContent));
    check('the scan over RTU over TCP finds the station behind the echo', JSON.stringify(found) ===
      JSON.stringify(['1: 127.0.0.1:' + port]), found.join(' | '));
    await connect(page, {via: 'rtu-over-tcp', 'rtu-over-tcp': '127.0.0.1:' + port, echo: '', interval: '0.3'});
    await servedValues(page, liveValues);
  } finally {
    await chromium.close();
    check('rtuaddr ui ends on Ctrl-C with status 0', (await stop(ui.child)) === 0);
    await stop(simulator);
  }
}

// The device as an engineer reads it (engineer_tags.csv on two stations of rtuaddr serve): the
// connect form shows the connection given on the command line, the values name their station
// and carry their units, a Write button stands only where the tag can be written, a tag's four
// byte orders are those of read --all-orders, each charted tag has a scale of its own, and a
// scan can be cancelled.
async function groupEngineer() {
  const port = await freePort();
  const where = '127.0.0.1:' + port;
  const simulator = run(rtuaddr[0], [...rtuaddr.slice(1), 'serve', '--tcp', where, '--station', '1', '--station', '2',
    '--values', fixture('engineer_values.csv')]);
  await waitFor('the simulator', () => canConnect(port));
  const list = shown('engineer_tags.csv');
  const ui = await startUi(rtuaddr, [list, '--tcp', where, '--interval', '0.3', '--timeout', '200', '--writable'], options.source);
  const chromium = await browser();
  try {
    const page = await openPage(chromium, ui);
    await page.click('#tabs button[data-tab="device"]');
    await page.waitForFunction(() => /scan \d+/.test(document.getElementById('device-status').textContent), {timeout: 15000});
    const form = await page.$eval('#connect-form', f => ({via: f.querySelector('input[name="via"]:checked').value,
      tcp: f.elements.tcp.value, interval: f.elements.interval.value, timeout: f.elements.timeout.value,
      inUse: document.getElementById('connection-in-use').textContent}));
    check('the connect form shows the connection in use', form.via === 'tcp' && form.tcp === where && form.interval === '0.3' &&
      form.timeout === '200' && form.inUse.includes(where), JSON.stringify(form));

    // name: station shown, value as read prints it, a Write button or the reason there is none
    const rows = [
      ['Ramp', '1', null, 'button'],
      ['Temp', '1', '25 °C', 'button'],
      ['Fixed', '1', '3', 'the list marks it Read Only'],
      ['Pi', '1', '3.25', 'button'],
      ['Input', '1', '5', 'input registers cannot be written'],
      ['Switch', '1', '1', 'button'],
      ['Contact', '1', '1', 'discrete inputs cannot be written'],
      ['Ramp2', '2', null, 'button'],
    ];
    await waitFor('the values', async () => (await valueOf(page, 'Temp')) === '25 °C').catch(() => {});
    const table = await page.$$eval('#values tbody tr[data-tag]', trs => Object.fromEntries(trs.map(r => [r.querySelector('.name').textContent, {
      station: r.querySelector('.station').textContent,
      value: r.querySelector('.value').textContent,
      write: r.querySelector('button.write') ? 'button' : r.querySelector('.write-column').textContent}])));
    for (const [name, station, value, write] of rows) {
      const row = table[name] || {};
      check(name + ': station ' + station + (value ? ', value ' + value : '') + ', write: ' + write,
        row.station === station && (value === null || row.value === value) && row.write === write,
        JSON.stringify(row));
    }

    // The four orders of Pi, as read --all-orders gives them.
    const byTool = JSON.parse(tool(rtuaddr, ['read', 'W40010', '--type', 'float', '--all-orders', '--json', '--tcp', where]).out);
    await page.click('#values tbody tr[data-tag="4"] button.orders');
    await waitFor('the four orders', () => page.$$eval('.orders-cell .order', o => o.length === 4)).catch(() => {});
    const orders = await page.$$eval('.orders-cell .order', spans => spans.map(o => [o.dataset.order, o.textContent.split(' ').slice(1).join(' ')]));
    const registers = await page.$eval('.orders-cell', c => c.textContent).catch(() => '');
    check('a tag\'s row shows its four orders as read --all-orders does', orders.length === 4 &&
      orders.every(([order, value]) => Number(value) === byTool.orders[order][0]) && registers.includes(byTool.raw.join(' ')),
      JSON.stringify(orders) + ' ' + registers + '\nread: ' + JSON.stringify(byTool));
    check('and names them ABCD, BADC, CDAB, DCBA', orders.map(o => o[0]).join(' ') === 'ABCD BADC CDAB DCBA', orders.join(' '));
    await page.click('#values tbody tr[data-tag="4"] button.orders');
    await waitFor('the orders taken away', async () => (await page.$$('.orders-row')).length === 0).catch(() => {});
    check('a second click takes them away', (await page.$$('.orders-row')).length === 0);
    const noOrders = await request(ui.port, {method: 'POST', path: '/api/orders?tag=6&shown=yes', headers: {...ui.api, Origin: ui.origin}});
    const stray = await request(ui.port, {method: 'POST', path: '/api/orders?tag=4&shown=yes&out=x', headers: {...ui.api, Origin: ui.origin}});
    check('a coil has no orders (409), and the route takes no other field (400)', noOrders.status === 409 && stray.status === 400,
      noOrders.status + ' ' + stray.status);

    // A write of the scaled tag takes its engineering value: 30 °C is 700 in the register.
    await page.click('#values tbody tr[data-tag="2"] button.write');
    const offered = await page.$eval('#write-value', input => input.value);
    await page.$eval('#write-value', input => { input.value = '30'; });
    await page.click('#write-preview');
    await page.waitForFunction(() => document.getElementById('write-frame').textContent !== '—', {timeout: 10000}).catch(() => {});
    const frame = await page.$eval('#write-frame', f => f.textContent);
    check('the write dialog offers the engineering value and frames 30 °C as 700', offered === '25' &&
      frame === '00 01 00 00 00 06 01 06 00 04 02 BC', offered + ' / ' + frame);
    await page.click('#write-confirm');
    await page.waitForFunction(() => document.getElementById('write-result').textContent !== '', {timeout: 10000}).catch(() => {});
    const written = mbpollValues(mbpoll(['-m', 'tcp', '-p', String(port), '-a', '1', '-t', '4', '-r', '5', '-c', '1', '-1', '127.0.0.1']));
    check('and mbpoll reads 700 there', JSON.stringify(written) === '[700]', written.join(' '));
    await page.keyboard.press('Escape');
    await waitFor('Temp = 30 °C', async () => (await valueOf(page, 'Temp')) === '30 °C').catch(() => {});
    check('the page reads 30 °C back', (await valueOf(page, 'Temp')) === '30 °C', await valueOf(page, 'Temp'));

    // A ramp to 1000 and a sine of +-5: each on its own scale, neither drawn flat.
    await page.click('#values tbody tr[data-tag="0"] input.pick');
    await page.click('#values tbody tr[data-tag="1"] input.pick');
    await sleep(4500);
    const scales = await page.evaluate(() => {
      const chart = DeviceView.chart;
      return chart.series.slice(1).map(s => ({scale: s.scale, min: chart.scales[s.scale].min, max: chart.scales[s.scale].max}));
    });
    const [ramp, wave] = scales;
    check('each charted tag has a scale of its own, fitted to its values', scales.length === 2 && ramp.scale !== wave.scale &&
      ramp.max - ramp.min > 500 && wave.max - wave.min > 5 && wave.max - wave.min < 20, JSON.stringify(scales));
    check('and an axis of its own', await page.$$eval('#chart .u-axis', a => a.length) === 3);
    await shot(page, 'device-engineer');

    // A scan of every station over TCP, where only 1 and 2 answer: cancelled, it ends at once
    // with its summary, well before its 247 tries.
    await page.click('#scan-box summary');
    await page.$eval('#scan-form', f => { f.elements.stations.value = '1-247'; f.elements.map.checked = false; });
    await page.click('#scan-start');
    await waitFor('the scan finds the first station', () => page.$$eval('#scan-found tbody tr', r => r.length > 0), 15000).catch(() => {});
    const cancelled = Date.now();
    await page.click('#scan-cancel');
    await page.waitForSelector('#scan-box[data-done="yes"]', {timeout: 10000}).catch(() => {});
    const status = await page.$eval('#scan-status', s => s.textContent);
    const tries = Number((/in (\d+) tries/.exec(status) || [])[1]);
    check('a scan cancelled from the page ends with its summary', /\(cancelled\)/.test(status) && tries < 247 &&
      Date.now() - cancelled < 5000, status);
    check('the cancel button is off once the scan is done', await page.$eval('#scan-cancel', b => b.disabled));
    const none = await request(ui.port, {method: 'POST', path: '/api/scan/cancel', headers: {...ui.api, Origin: ui.origin}});
    check('no scan runs: a cancel gets 409', none.status === 409, none.status + ' ' + none.body);

    // A list with links: the values name the link and the station of each.
    await uploadList(page, fixture('link_tags.csv'));
    await connect(page, {via: 'tcp', tcp: where, interval: '0.3'});
    const linked = await page.$$eval('#values tbody tr[data-tag]', trs => trs.map(r =>
      r.querySelector('.name').textContent + ' ' + r.querySelector('.station').textContent));
    check('a list with links shows the link and the station of each value', JSON.stringify(linked) ===
      JSON.stringify(['Near 1#1', 'Far 1#2']), linked.join(' | '));
  } finally {
    await chromium.close();
    check('rtuaddr ui ends on Ctrl-C with status 0', (await stop(ui.child)) === 0, ui.child.errors);
    await stop(simulator);
  }
}

// By hand, not in CTest (times are measured, never asserted): the load of a 10,000-tag list.
async function groupMeasure() {
  const folder = tempFolder('rtuaddr-ui-measure');
  const list = path.join(folder, 'tags-10000.csv');
  const lines = ['name,address,type'];
  for (let i = 0; i < 10000; i++) lines.push('Tag' + i + ',' + (i % 2 ? 'W' + (40001 + i) : 'B' + (1 + i)) + ',' + (i % 2 ? 'int16' : 'bool'));
  fs.writeFileSync(list, lines.join('\n') + '\n');
  const ui = await startUi(rtuaddr, [list]);
  const chromium = await browser();
  try {
    const page = await chromium.newPage();
    const started = Date.now();
    await page.goto(ui.url);
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 60000});
    const loaded = Date.now() - started;
    await page.click('#tabs button[data-tab="map"]');
    await page.waitForSelector('#map[data-drawn]');
    const timings = await page.evaluate(() => ({check: App.lastCheckMillis, map: MapView.drawMillis}));
    console.log('measure: 10,000 tags: page ready in ' + loaded + ' ms (lint and plan answered and the table drawn in ' +
      timings.check.toFixed(0) + ' ms), map drawn in ' + timings.map.toFixed(0) + ' ms');
    check('the 10,000 tags are drawn', (await page.$eval('#map', m => m.dataset.drawn)) === '10000');
    await shot(page, 'map-10000');
  } finally {
    await chromium.close();
    await stop(ui.child);
  }
}

// By hand, not in CTest: the CPU and memory of rtuaddr ui while it polls 2000 tags at 1 Hz over
// Modbus TCP with the page open and eight tags in its chart, for a minute.
async function groupLoad() {
  const folder = tempFolder('rtuaddr-ui-load');
  const list = path.join(folder, 'tags-2000.csv');
  const lines = ['name,address,type'];
  for (let i = 0; i < 2000; i++) lines.push('Tag' + i + ',W' + (40001 + i) + ',int16');
  fs.writeFileSync(list, lines.join('\n') + '\n');
  const port = await freePort();
  const simulator = run(rtuaddr[0], [...rtuaddr.slice(1), 'serve', '--tcp', '127.0.0.1:' + port]);
  await waitFor('the simulator', () => canConnect(port));
  const ui = await startUi(rtuaddr, [list, '--tcp', '127.0.0.1:' + port, '--interval', '1']);
  const chromium = await browser();
  const stat = () => {
    const fields = fs.readFileSync('/proc/' + ui.child.pid + '/stat', 'utf8').split(') ')[1].split(' ');
    const status = fs.readFileSync('/proc/' + ui.child.pid + '/status', 'utf8');
    return {ticks: Number(fields[11]) + Number(fields[12]), rss: Number(/VmRSS:\s+(\d+)/.exec(status)[1]),
      peak: Number(/VmHWM:\s+(\d+)/.exec(status)[1])};
  };
  try {
    const page = await openPage(chromium, ui);
    await page.click('#tabs button[data-tab="device"]');
    await page.waitForFunction(() => /scan \d+/.test(document.getElementById('device-status').textContent), {timeout: 20000});
    for (let t = 0; t < 8; t++) await page.click('#values tbody tr[data-tag="' + t * 250 + '"] input.pick');
    await sleep(5000);
    const before = stat();
    const started = Date.now();
    await sleep(60000);
    const after = stat();
    const seconds = (Date.now() - started) / 1000;
    const status = await page.$eval('#device-status', s => s.textContent);
    console.log('measure: 2000 tags at 1 Hz, chart of 8 open, ' + seconds.toFixed(0) + ' s: server CPU ' +
      ((after.ticks - before.ticks) / 100 / seconds * 100).toFixed(2) + ' % of a core, RSS ' + (after.rss / 1024).toFixed(1) +
      ' MiB (was ' + (before.rss / 1024).toFixed(1) + ' MiB, peak ' + (after.peak / 1024).toFixed(1) + ' MiB); ' + status);
    await shot(page, 'device-2000');
    check('the page keeps up with the scans', /every request good/.test(status), status);
  } finally {
    await chromium.close();
    await stop(ui.child);
    await stop(simulator);
  }
}

// The page where the temporary folder cannot be written, as on a locked-down PC: the commands'
// output is kept in memory, so the page shows lint's verdict, and only a list dropped on the page
// is refused, with the reason.  A folder below a plain file stands for it, since root may write
// into any folder.  Wine takes TEMP and TMP from the prefix's registry, not from the environment,
// so there cmd sets them for rtuaddr.exe alone, and Ctrl-C goes to the process group.
async function groupTemp() {
  const holder = path.join(tempFolder('rtuaddr-ui-temp'), 'file');
  fs.writeFileSync(holder, '');
  const blocked = path.join(holder, 'temp');
  let command = rtuaddr;
  let spawnOptions = {env: {...process.env, TMPDIR: blocked, TMP: blocked, TEMP: blocked}};
  if (options.wine) {
    const windows = 'Z:' + blocked.replaceAll('/', '\\');
    command = ['wine', 'cmd', '/c', 'set TMP=' + windows + '&& set TEMP=' + windows + '&& ' +
      'Z:' + path.resolve(options.rtuaddr).replaceAll('/', '\\')];
    spawnOptions = {detached: true};
  }
  const ui = await startUi(command, ['examples/tags.csv'], options.source, spawnOptions);
  const chromium = await browser();
  try {
    const page = await openPage(chromium, ui);
    await checkLintLines(page, path.join(options.source, 'examples/tags.csv'));
    check('ui says why no list can be opened on the page',
      /lists cannot be opened on the page, as the temporary folder cannot be written/.test(ui.child.errors), ui.child.errors);
    const plan = JSON.parse((await request(ui.port, {path: '/api/plan', headers: ui.api})).body);
    check('the plan answers as plan --json does', JSON.stringify(plan.answer) ===
      JSON.stringify(JSON.parse(tool(rtuaddr, ['plan', path.join(options.source, 'examples/tags.csv'), '--json']).out)),
      JSON.stringify(plan).slice(0, 300));
    const upload = await request(ui.port, {method: 'POST', path: '/api/list?name=other.csv',
      headers: {...ui.api, Origin: ui.origin, 'Content-Type': 'text/csv'}, body: 'address\nW40001\n'});
    check('a list dropped on the page is refused with the reason', upload.status === 507 &&
      /temporary folder cannot be written/.test(JSON.parse(upload.body).error), upload.status + ' ' + upload.body);
  } finally {
    await chromium.close();
    if (options.wine && ui.child.exitCode === null) process.kill(-ui.child.pid, 'SIGINT');
    check('Ctrl-C ends the page with status 0', await stop(ui.child) === 0, ui.child.errors);
  }
}

const groups = {list: groupList, tcp: groupTcp, rtu: groupRtu, server: groupServer, engineer: groupEngineer, measure: groupMeasure, load: groupLoad, temp: groupTemp};
try {
  await groups[options.group]();
} catch (error) {
  check('group ' + options.group + ' runs to its end', false, error.stack);
}
finish();
