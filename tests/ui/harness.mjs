// What the browser tests share: the processes they start (and always end), free ports, plain
// HTTP requests with headers of our choosing, and checks that count into "N passed, M failed".
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const started = new Set();
let passed = 0;
let failed = 0;

export function check(name, condition, detail = '') {
  if (condition) {
    passed += 1;
    console.log('ok: ' + name);
  } else {
    failed += 1;
    console.log('FAIL: ' + name + (detail ? '\n  ' + String(detail).replace(/\n/g, '\n  ') : ''));
  }
  return condition;
}

export function finish() {
  stopAll();
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

export function stopAll() {
  for (const child of started) {
    if (child.exitCode === null) child.kill('SIGKILL');
  }
}
process.on('exit', stopAll);

export function run(command, args, options = {}) {
  const child = spawn(command, args, {stdio: ['ignore', 'pipe', 'pipe'], ...options});
  started.add(child);
  child.output = '';
  child.errors = '';
  child.stdout.on('data', d => { child.output += d; });
  child.stderr.on('data', d => { child.errors += d; });
  child.exited = new Promise(resolve => child.on('exit', code => { started.delete(child); resolve(code); }));
  return child;
}

export async function stop(child, signal = 'SIGINT') {
  if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
  child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  const code = await child.exited;
  clearTimeout(timer);
  return code;
}

export function sleep(millis) {
  return new Promise(resolve => setTimeout(resolve, millis));
}

export async function waitFor(what, test, millis = 10000) {
  const end = Date.now() + millis;
  let last;
  while (Date.now() < end) {
    try {
      last = await test();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error('timed out waiting for ' + what + (last ? ': ' + last : ''));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export function canConnect(port) {
  return new Promise(resolve => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

// rtuaddr ui with the arguments; resolves once it has printed its address.  spawnOptions go to
// spawn beside cwd (env, detached).
export async function startUi(command, args, cwd = undefined, spawnOptions = {}) {
  const child = run(command[0], [...command.slice(1), 'ui', ...args, '--no-browser'], {cwd, ...spawnOptions});
  const url = await waitFor('the address of rtuaddr ui', () => {
    const match = /http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)/.exec(child.output);
    if (child.exitCode !== null) throw new Error('rtuaddr ui ended: ' + child.errors);
    return match;
  }, 20000);
  return {child, url: url[0], port: Number(url[1]), token: url[2], authority: '127.0.0.1:' + url[1],
    origin: 'http://127.0.0.1:' + url[1], cookie: 'rtuaddr_token_127_0_0_1_' + url[1] + '=' + url[2]};
}

// One HTTP request with exactly the headers given (Host included); resolves to status, headers, body.
export function request(port, {method = 'GET', path: target = '/', headers = {}, body = null, lengthOnly = null}) {
  return new Promise((resolve, reject) => {
    const outgoing = http.request({host: '127.0.0.1', port, method, path: target, headers, setHost: false, agent: false});
    let answered = false;
    outgoing.on('response', response => {
      answered = true;
      let text = '';
      response.on('data', d => { text += d; });
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers, body: text}));
      response.on('error', () => resolve({status: response.statusCode, headers: response.headers, body: text}));
    });
    // A server that refuses a request may close before the body is sent: the answer counts.
    outgoing.on('error', error => { if (!answered) reject(error); });
    if (lengthOnly !== null) outgoing.setHeader('Content-Length', String(lengthOnly));
    outgoing.end(body ?? undefined);
  });
}

// An event stream that is closed mid-stream, as a tab that goes: resolves to the status and the
// bytes read before it was cut.
export function cutStream(port, target, headers, afterMillis) {
  return new Promise(resolve => {
    const outgoing = http.request({host: '127.0.0.1', port, path: target, headers, setHost: false, agent: false});
    let read = 0;
    let status = 'no answer';
    outgoing.on('response', response => {
      status = response.statusCode;
      response.on('data', d => { read += d.length; });
      response.on('error', () => {});
    });
    outgoing.on('error', () => {});
    outgoing.end();
    setTimeout(() => { outgoing.destroy(); resolve({status, read}); }, afterMillis);
  });
}

export function tool(command, args) {
  try {
    return {status: 0, out: execFileSync(command[0], [...command.slice(1), ...args], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']})};
  } catch (error) {
    return {status: error.status, out: error.stdout ?? '', err: error.stderr ?? ''};
  }
}

export function jsonLines(text) {
  return text.split('\n').filter(l => l.startsWith('{')).map(l => JSON.parse(l));
}

export function tempFolder(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), name + '-'));
}

export function mbpoll(args) {
  return execFileSync('mbpoll', args, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 10000});
}

// The values mbpoll reads: "[1]: \t42" lines.
export function mbpollValues(text) {
  return [...text.matchAll(/^\[(\d+)\]:\s+(-?\d+)/gm)].map(m => Number(m[2]));
}
