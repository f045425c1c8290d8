// The device: connect by serial port or TCP, then the plan's requests with their state and
// counters, every tag's value with its time, a trend of the tags picked, the frames on the line,
// and (on a writable page) a write of one tag after its frame was shown.  The values come from
// the server's scans, as server-sent events.
'use strict';

const DeviceView = {
  plan: null,
  valueCells: [],
  requestCells: [],
  history: {times: [], values: []}, // times in seconds; values[t] one array per tag
  picked: new Set(),
  chart: null,
  frames: [],
  windowSeconds: 300,
  maxPoints: 600,
  lastScan: null,

  number(text) {
    if (text === 'true') return 1;
    if (text === 'false') return 0;
    const value = Number(text);
    return Number.isFinite(value) ? value : null;
  },

  timeText(millis) {
    if (!millis) return '';
    const d = new Date(millis);
    return d.toLocaleTimeString('en-GB') + '.' + String(d.getMilliseconds()).padStart(3, '0');
  },

  build(plan) {
    DeviceView.plan = plan;
    DeviceView.history = {times: [], values: plan ? plan.tags.map(() => []) : []};
    DeviceView.picked = new Set();
    DeviceView.frames = [];
    const values = document.querySelector('#values tbody');
    const requests = document.querySelector('#requests tbody');
    values.innerHTML = '';
    requests.innerHTML = '';
    DeviceView.valueCells = [];
    DeviceView.requestCells = [];
    DeviceView.drawChart();
    DeviceView.showConnection(plan);
    if (!plan) return;
    // The station of each value (link#station where the list has links): two devices' W40001
    // are two rows that say whose they are.
    const valueRows = plan.tags.map((tag, i) => {
      const write = tag.unwritable ? '<span class="muted unwritable">' + App.escape(tag.unwritable) + '</span>'
        : '<button type="button" class="write" data-tag="' + i + '">Write…</button>';
      const orders = tag.orders ? ' <button type="button" class="orders" data-tag="' + i + '" title="the value in each byte order">' +
        'orders</button>' : '';
      return '<tr data-tag="' + i + '"><td><input type="checkbox" class="pick" data-tag="' + i + '"></td><td class="name">' +
        App.escape(tag.name) + '</td><td class="station">' + App.escape((tag.link !== undefined ? tag.link + '#' : '') + (tag.station ?? '')) +
        '</td><td class="address">' + App.escape(tag.address) + '</td><td class="type">' + App.escape(tag.typeName ?? tag.type) + orders +
        '</td><td class="value"></td><td class="time"></td><td class="state">' + App.escape(tag.problem ?? '') +
        '</td><td class="write-column">' + write + '</td></tr>';
    });
    values.innerHTML = valueRows.join('');
    for (const row of values.rows) {
      DeviceView.valueCells.push({value: row.querySelector('.value'), time: row.querySelector('.time'),
        state: row.querySelector('.state'), text: null, stateText: null, row, orders: null});
    }
    requests.innerHTML = plan.requests.map((r, i) =>
      '<tr data-request="' + i + '"><td>' + (i + 1) + '</td><td>' + r.station + '</td><td>' + r.function + '</td><td>' +
      r.firstReference + (r.lastReference !== r.firstReference ? ' to ' + r.lastReference : '') + '</td><td class="state"></td><td class="good"></td><td class="failed"></td></tr>').join('');
    for (const row of requests.rows) {
      DeviceView.requestCells.push({state: row.cells[4], good: row.cells[5], failed: row.cells[6]});
    }
  },

  // The connect form shows the connection in use (given on the command line, or by the form
  // before a reload), and the line above the values names it.
  showConnection(plan) {
    const form = document.getElementById('connect-form');
    const inUse = document.getElementById('connection-in-use');
    form.classList.toggle('in-use', Boolean(plan));
    if (!plan) {
      inUse.textContent = 'not connected';
      return;
    }
    inUse.textContent = 'connected to ' + plan.target;
    const connection = plan.connection || {};
    for (const via of ['tcp', 'port', 'rtu-over-tcp']) {
      if (connection[via] === undefined) continue;
      form.querySelector('input[name="via"][value="' + via + '"]').checked = true;
    }
    for (const [name, value] of Object.entries(connection)) {
      if (form.elements[name] && form.elements[name].type !== 'radio') form.elements[name].value = value;
    }
    form.elements.interval.value = String(plan.intervalMillis / 1000);
  },

  // The four byte orders of a tag, under its row, from the next scan on (read --all-orders).
  async toggleOrders(t) {
    const cells = DeviceView.valueCells[t];
    const shown = !cells.orders;
    const answer = await App.post('/api/orders', {tag: String(t), shown: shown ? 'yes' : 'no'});
    if (!answer.ok) return;
    if (shown) {
      const row = document.createElement('tr');
      row.className = 'orders-row';
      row.dataset.ordersOf = String(t);
      row.innerHTML = '<td></td><td colspan="8" class="orders-cell muted">the four orders at the next scan…</td>';
      cells.row.after(row);
      cells.orders = row.querySelector('.orders-cell');
    } else {
      cells.orders.parentElement.remove();
      cells.orders = null;
    }
  },

  showOrders(cells, tag) {
    if (!cells.orders || !tag.orders) return;
    const units = tag.units ? ' ' + tag.units : '';
    cells.orders.classList.remove('muted');
    cells.orders.innerHTML = Object.entries(tag.orders).map(([order, values]) => '<span class="order" data-order="' + order +
      '"><b>' + order + '</b> ' + App.escape(values.join(' ') + units) + '</span>').join(' ') +
      ' <span class="muted">registers ' + App.escape(tag.raw.join(' ')) + '</span>';
  },

  drawChart() {
    const box = document.getElementById('chart');
    if (DeviceView.chart) { DeviceView.chart.destroy(); DeviceView.chart = null; }
    box.innerHTML = '';
    const plan = DeviceView.plan;
    const picked = [...DeviceView.picked];
    if (!plan || !picked.length) {
      box.innerHTML = '<p class="muted">Tick tags in the table to draw their trend.</p>';
      return;
    }
    const colours = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf'];
    // Each tag on a scale and an axis of its own, in its colour, left and right in turn: a sine
    // of a few units is not drawn flat beside a ramp to a thousand.
    const scales = {x: {time: true}};
    const axes = [{}];
    const series = [{}];
    picked.forEach((t, n) => {
      const tag = plan.tags[t];
      const key = 'tag' + t;
      const colour = colours[n % colours.length];
      scales[key] = {auto: true};
      series.push({label: (tag.name || tag.address) + (tag.units ? ' (' + tag.units + ')' : ''), stroke: colour,
        width: 1.5, spanGaps: false, scale: key});
      axes.push({scale: key, side: n % 2 ? 1 : 3, stroke: colour, grid: {show: n === 0}, size: 56});
    });
    DeviceView.chart = new uPlot({width: Math.max(400, box.clientWidth - 10), height: 260, series, scales, axes},
      DeviceView.chartData(), box);
  },

  chartData() {
    return [DeviceView.history.times].concat([...DeviceView.picked].map(t => DeviceView.history.values[t]));
  },

  record(scan) {
    const history = DeviceView.history;
    history.times.push(scan.time / 1000);
    scan.tags.forEach((tag, t) => history.values[t].push(tag.values ? DeviceView.number(tag.values[0]) : null));
    const oldest = scan.time / 1000 - DeviceView.windowSeconds;
    let drop = 0;
    while (drop < history.times.length && (history.times[drop] < oldest || history.times.length - drop > DeviceView.maxPoints)) drop++;
    if (drop) {
      history.times.splice(0, drop);
      for (const values of history.values) values.splice(0, drop);
    }
    if (DeviceView.chart) DeviceView.chart.setData(DeviceView.chartData());
  },

  update(scan) {
    DeviceView.lastScan = scan;
    const status = document.getElementById('device-status');
    if (!scan.connected) {
      status.textContent = 'not connected';
      document.getElementById('disconnect').disabled = true;
      return;
    }
    if (scan.plan) DeviceView.build(scan.plan); // a request refused for an absent address was split
    if (!DeviceView.plan || scan.tags.length !== DeviceView.plan.tags.length) return;
    const failed = scan.requests.filter(r => !r.ok).length;
    status.textContent = DeviceView.plan.target + ': scan ' + scan.scan + ' at ' + DeviceView.timeText(scan.time) +
      ', ' + scan.millis + ' ms, ' + (failed ? failed + ' of ' + scan.requests.length + ' requests failed' : 'every request good') +
      (scan.line ? ' (the line is ' + scan.line + ')' : '');
    status.className = failed ? 'state-bad' : 'state-good';
    scan.requests.forEach((r, i) => {
      const cells = DeviceView.requestCells[i];
      const state = r.ok ? 'good' : r.error;
      if (cells.state.textContent !== state) {
        cells.state.textContent = state;
        cells.state.className = 'state ' + (r.ok ? 'state-good' : 'state-bad');
      }
      cells.good.textContent = r.good;
      cells.failed.textContent = r.failed;
    });
    scan.tags.forEach((tag, t) => {
      const cells = DeviceView.valueCells[t];
      const values = tag.values ?? tag.last;
      const text = values ? values.join(' ') + (tag.units ? ' ' + tag.units : '') : '';
      if (cells.text !== text) { cells.value.textContent = text; cells.text = text; }
      cells.time.textContent = DeviceView.timeText(tag.time);
      const state = tag.values ? 'good' : tag.error;
      if (cells.stateText !== state) {
        cells.state.textContent = state;
        cells.state.className = 'state ' + (tag.values ? 'state-good' : 'state-bad');
        cells.stateText = state;
      }
      DeviceView.showOrders(cells, tag);
    });
    DeviceView.record(scan);
    DeviceView.logFrames(scan);
  },

  logFrames(scan) {
    const time = DeviceView.timeText(scan.time);
    scan.requests.forEach((r, i) => {
      DeviceView.frames.push(time + ' request ' + (i + 1) + ' → ' + r.sent);
      DeviceView.frames.push(time + ' request ' + (i + 1) + ' ← ' + (r.received ?? '(' + r.error + ')'));
    });
    if (DeviceView.frames.length > 400) DeviceView.frames.splice(0, DeviceView.frames.length - 400);
    if (document.getElementById('frames-box').open) {
      document.getElementById('frames').textContent = DeviceView.frames.join('\n');
    }
  },

  async connect(event) {
    event.preventDefault();
    const form = document.getElementById('connect-form');
    const via = form.elements.via.value;
    const fields = {interval: form.elements.interval.value, baud: form.elements.baud.value,
      parity: form.elements.parity.value, 'stop-bits': form.elements['stop-bits'].value, timeout: form.elements.timeout.value};
    fields[via] = form.elements[via].value;
    if (form.elements.echo.value) fields.echo = form.elements.echo.value;
    Object.assign(fields, App.options); // the list is read with its own options, as lint read it
    const problem = document.getElementById('device-problem');
    problem.hidden = true;
    const answer = await App.post('/api/connect', fields);
    if (!answer.ok) {
      problem.textContent = answer.error;
      problem.hidden = false;
      return;
    }
    DeviceView.build(answer.plan);
    document.getElementById('disconnect').disabled = false;
  },

  async disconnect() {
    await App.post('/api/disconnect');
    DeviceView.build(null);
    document.getElementById('device-status').textContent = 'not connected';
    document.getElementById('disconnect').disabled = true;
  },

  writeTag: null,

  openWrite(t) {
    DeviceView.writeTag = t;
    const tag = DeviceView.plan.tags[t];
    document.getElementById('write-what').textContent = (tag.name ? tag.name + ' ' : '') + tag.address + ' (' +
      (tag.typeName ?? tag.type) + (tag.units ? ', in ' + tag.units : '') + (tag.scale ? ', scaled' : '') + ')';
    const shown = DeviceView.lastScan && DeviceView.lastScan.tags && DeviceView.lastScan.tags[t];
    document.getElementById('write-value').value = shown && shown.values ? shown.values.join(' ') : '';
    document.getElementById('write-frame').textContent = '—';
    document.getElementById('write-result').textContent = '';
    document.getElementById('write-confirm').disabled = true;
    document.getElementById('write-dialog').showModal();
  },

  async write(confirm) {
    const tag = DeviceView.plan.tags[DeviceView.writeTag];
    // The tag's station and link (which a list's columns may give apart from the address), its
    // scaling and its order go with it: the value is the engineering value shown.
    const fields = {address: tag.address, value: document.getElementById('write-value').value, type: tag.type,
      scale: tag.scale, offset: tag.offset, 'byte-order': tag.byteOrder};
    if (tag.station !== undefined) fields.station = tag.station;
    if (tag.link !== undefined) fields.link = tag.link;
    if (confirm) fields.confirm = 'yes';
    const answer = await App.post('/api/write', fields);
    const result = document.getElementById('write-result');
    const reply = answer.answer || {};
    if (!confirm) {
      document.getElementById('write-frame').textContent = reply.rtuFrame || reply.tcpFrame || '—';
      result.textContent = reply.ok ? '' : (reply.error || answer.errors);
      document.getElementById('write-confirm').disabled = !reply.ok;
      return;
    }
    result.textContent = reply.ok ? 'written' : (reply.error || answer.errors || 'not written');
    result.className = reply.ok ? 'state-good' : 'state-bad';
    document.getElementById('write-confirm').disabled = true;
  },

  async loadPorts() {
    const answer = await App.get('/api/ports');
    document.getElementById('port-list').innerHTML = answer.ports.map(p => '<option value="' + App.escape(p) + '">').join('');
    if (answer.ports.length) document.querySelector('#connect-form input[name="port"]').placeholder = answer.ports[0];
  },

  start() {
    document.getElementById('connect-form').addEventListener('submit', DeviceView.connect);
    document.getElementById('disconnect').addEventListener('click', DeviceView.disconnect);
    document.querySelector('#values tbody').addEventListener('change', event => {
      if (!event.target.classList.contains('pick')) return;
      const t = Number(event.target.dataset.tag);
      if (event.target.checked) DeviceView.picked.add(t); else DeviceView.picked.delete(t);
      DeviceView.drawChart();
    });
    document.querySelector('#values tbody').addEventListener('click', event => {
      if (event.target.classList.contains('write')) DeviceView.openWrite(Number(event.target.dataset.tag));
      if (event.target.classList.contains('orders')) DeviceView.toggleOrders(Number(event.target.dataset.tag));
    });
    document.getElementById('write-preview').addEventListener('click', () => DeviceView.write(false));
    document.getElementById('write-value').addEventListener('input', () => { document.getElementById('write-confirm').disabled = true; });
    document.getElementById('write-confirm').addEventListener('click', () => DeviceView.write(true));
    document.getElementById('write-cancel').addEventListener('click', () => document.getElementById('write-dialog').close());
    document.getElementById('frames-box').addEventListener('toggle', () => {
      document.getElementById('frames').textContent = DeviceView.frames.join('\n');
    });
    DeviceView.loadPorts();
    if (App.state.connected && App.state.plan) {
      DeviceView.build(App.state.plan);
      document.getElementById('disconnect').disabled = false;
    } else {
      DeviceView.build(null);
    }
    App.events('/api/events', (name, data) => { if (name === 'scan') DeviceView.update(JSON.parse(data)); });
  },
};
