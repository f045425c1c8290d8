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

  async get(path, fields = {}) {
    const response = await fetch(path + App.query(fields), {credentials: 'same-origin'});
    if (!response.ok && response.status !== 409) throw new Error(path + ': ' + response.status);
    return response.json();
  },

  async post(path, fields = {}, body = undefined) {
    const response = await fetch(path + App.query(fields), {method: 'POST', credentials: 'same-origin', body});
    if (!response.ok && response.status !== 409) throw new Error(path + ': ' + response.status);
    return response.json();
  },

  // The list's options of the command line ("--delimiter=;") into the form.
  takeArguments(args) {
    App.options = {};
    for (const arg of args || []) {
      const match = /^--([a-z-]+)(?:=(.*))?$/.exec(arg);
      if (match) App.options[match[1]] = match[2] ?? '';
    }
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
    // The token came in the address; the cookie holds it now, so the address bar need not.
    if (location.search.includes('token=')) history.replaceState(null, '', '/');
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
      App.takeArguments(App.state.list.arguments);
      await App.checkList();
    }
    if (typeof DeviceView !== 'undefined') DeviceView.start();
    document.body.dataset.ready = 'yes';
  },
};

window.addEventListener('DOMContentLoaded', () => App.start());
