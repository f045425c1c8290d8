// The page's frame: the session's state, the calls to the server, the tabs, opening and dropping
// a list.  Every verdict, plan and value comes from the tool's own commands through /api/.
'use strict';

const App = {
  state: null,
  lint: null,   // lint's answer: its objects, one per line, and the summary
  plan: null,   // plan's answer
  options: {},  // the list's options, by name
  listeners: [],

  escape(text) {
    return String(text).replace(/[&<>"']/g, c => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c]));
  },

  // A line's type as the engineer reads it: the list's own name (REAL, Float4), with the name the
  // tool reads it as where that differs (float, string[16]); an inferred type says so.
  typeHtml(line) {
    const read = line.typeName ?? '';
    if (line.typeText) {
      const same = read.toLowerCase() === line.typeText.trim().toLowerCase();
      return App.escape(line.typeText) + (read && !same ? ' <span class="muted">' + App.escape(read) + '</span>' : '');
    }
    const source = {inferred: 'inferred', option: '--type'}[line.typeSource] ?? '';
    return App.escape(read) + (source ? ' <span class="muted">' + source + '</span>' : '');
  },

  typeLabel(line) {
    const read = line.typeName ?? '';
    if (!line.typeText) return read;
    return line.typeText + (read && read.toLowerCase() !== line.typeText.trim().toLowerCase() ? ' (' + read + ')' : '');
  },

  query(fields) {
    const params = new URLSearchParams();
    // A field true is a flag (--map); an empty one is left out, as an option not given.
    for (const [name, value] of Object.entries(fields)) {
      if (value === true) params.append(name, '');
      else if (value !== undefined && value !== null && value !== false && value !== '') params.append(name, value);
    }
    const text = params.toString();
    return text ? '?' + text : '';
  },

  // The session's token, from the page's address: every request to /api/ carries it in a header,
  // which no page of another origin can set.  No cookie holds it.
  token: new URLSearchParams(location.search).get('token') || '',

  headers() {
    return {'X-Rtuaddr-Token': App.token};
  },

  async get(path, fields = {}) {
    const response = await fetch(path + App.query(fields), {credentials: 'omit', headers: App.headers()});
    if (!response.ok && response.status !== 409 && response.status !== 400) throw new Error(path + ': ' + response.status);
    return response.json();
  },

  async post(path, fields = {}, body = undefined) {
    const response = await fetch(path + App.query(fields), {method: 'POST', credentials: 'omit', headers: App.headers(), body});
    if (!response.ok && response.status !== 409 && response.status !== 400) throw new Error(path + ': ' + response.status);
    return response.json();
  },

  // Server-sent events read with fetch, which carries the token's header (an EventSource cannot):
  // each event's name and data to onEvent until the stream ends or close() is called.
  events(path, onEvent) {
    const abort = new AbortController();
    (async () => {
      const response = await fetch(path, {credentials: 'omit', headers: App.headers(), signal: abort.signal});
      if (!response.ok || !response.body) return;
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let buffer = '';
      for (;;) {
        const {value, done} = await reader.read();
        if (done) return;
        buffer += value;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          let name = 'message';
          const data = [];
          for (const line of block.split('\n')) {
            if (line.startsWith('event: ')) name = line.slice(7);
            else if (line.startsWith('data: ')) data.push(line.slice(6));
          }
          if (data.length) onEvent(name, data.join('\n'));
        }
      }
    })().catch(() => {});
    return {close: () => abort.abort()};
  },

  // The list's options of the command line ({delimiter: ';'}) into the form.
  takeOptions(options) {
    App.options = Object.assign({}, options || {});
    const form = document.getElementById('options-form');
    for (const element of form.elements) {
      if (element.name) element.value = App.options[element.name] ?? '';
    }
  },

  readOptions() {
    const form = document.getElementById('options-form');
    App.options = {};
    for (const element of form.elements) {
      if (element.name && element.value !== '') App.options[element.name] = element.value;
    }
  },

  onList(listener) { App.listeners.push(listener); },

  async checkList() {
    const started = performance.now();
    const [lint, plan] = await Promise.all([App.get('/api/lint', App.options), App.get('/api/plan', App.options)]);
    App.lint = lint;
    App.plan = plan;
    for (const listener of App.listeners) listener();
    App.lastCheckMillis = performance.now() - started;
    document.body.dataset.checked = String(App.state.list ? App.state.list.version : 0);
  },

  async upload(file) {
    const body = await file.arrayBuffer();
    await App.post('/api/list', {name: file.name}, body);
    App.state = await App.get('/api/state');
    document.getElementById('list-name').textContent = file.name;
    await App.checkList();
  },

  showTab(name) {
    for (const button of document.querySelectorAll('#tabs button')) {
      button.classList.toggle('active', button.dataset.tab === name);
    }
    for (const section of document.querySelectorAll('.tab')) {
      section.classList.toggle('active', section.id === 'tab-' + name);
    }
    if (name === 'map' && typeof MapView !== 'undefined') MapView.draw();
  },

  async start() {
    // The address keeps its token, so that a reload opens the page again.
    App.state = await App.get('/api/state');
    document.body.classList.toggle('writable', App.state.writable);
    const mode = document.getElementById('mode');
    mode.textContent = App.state.writable ? 'writes allowed' : 'read only';
    mode.classList.toggle('writable', App.state.writable);
    for (const button of document.querySelectorAll('#tabs button')) {
      button.addEventListener('click', () => App.showTab(button.dataset.tab));
    }
    document.getElementById('file-input').addEventListener('change', event => {
      if (event.target.files.length) App.upload(event.target.files[0]);
    });
    const zone = document.getElementById('drop-zone');
    document.addEventListener('dragover', event => { event.preventDefault(); zone.classList.add('over'); });
    document.addEventListener('dragleave', () => zone.classList.remove('over'));
    document.addEventListener('drop', event => {
      event.preventDefault();
      zone.classList.remove('over');
      if (event.dataTransfer.files.length) App.upload(event.dataTransfer.files[0]);
    });
    document.getElementById('options-form').addEventListener('submit', event => {
      event.preventDefault();
      App.readOptions();
      App.checkList();
    });
    if (App.state.list) {
      document.getElementById('list-name').textContent = App.state.list.name;
      App.takeOptions(App.state.list.options);
      await App.checkList();
    }
    if (App.state.subscribed && typeof SubscribedView !== 'undefined') SubscribedView.start();
    else if (typeof DeviceView !== 'undefined') DeviceView.start();
    document.body.dataset.ready = 'yes';
  },
};

window.addEventListener('DOMContentLoaded', () => App.start());
