// A scan of the line, as the scan command runs it: each device it finds as it finds it, the
// summary at the end, the ranges of a map scan, and "use this device", which connects to it.
'use strict';

const ScanView = {
  events: null,
  started: 0,

  line(form) {
    const via = form.elements.via.value;
    return {via, target: form.elements[via].value};
  },

  async start(event) {
    event.preventDefault();
    const connect = document.getElementById('connect-form');
    const form = document.getElementById('scan-form');
    const {via, target} = ScanView.line(connect);
    const fields = {[via]: target};
    if (connect.elements.echo.value) fields.echo = connect.elements.echo.value;
    if (form.elements.map.checked) {
      // The search for stations times each try by its frames; a map scan waits --timeout.
      fields.map = true;
      fields.timeout = connect.elements.timeout.value;
      fields.station = form.elements.station.value;
    } else {
      for (const name of ['stations', 'baud', 'parity', 'probe']) fields[name] = form.elements[name].value;
      if (via !== 'port') delete fields.baud, delete fields.parity; // a server's line has its own settings
    }
    document.querySelector('#scan-found tbody').innerHTML = '';
    document.querySelector('#scan-spans tbody').innerHTML = '';
    document.getElementById('scan-found').hidden = true;
    document.getElementById('scan-spans').hidden = true;
    const status = document.getElementById('scan-status');
    const answer = await App.post('/api/scan', fields);
    if (!answer.ok) {
      status.textContent = answer.error;
      return;
    }
    DeviceView.build(null);
    document.getElementById('disconnect').disabled = true;
    ScanView.started = Date.now();
    ScanView.found = 0;
    ScanView.cancelled = false;
    delete document.getElementById('scan-box').dataset.done;
    document.getElementById('scan-cancel').disabled = false;
    status.textContent = 'scanning…';
    if (ScanView.events) ScanView.events.close();
    ScanView.events = App.events('/api/scan/events', (name, data) => {
      if (name === 'line') {
        ScanView.show(JSON.parse(data), via, target);
        return;
      }
      if (name !== 'done') return;
      ScanView.events.close();
      ScanView.events = null;
      document.getElementById('scan-cancel').disabled = true;
      const end = JSON.parse(data);
      if (end.errors) status.textContent += ' ' + end.errors;
      document.getElementById('scan-box').dataset.done = 'yes';
    });
  },

  show(line, via, target) {
    const status = document.getElementById('scan-status');
    const seconds = ((Date.now() - ScanView.started) / 1000).toFixed(1);
    if (line.found === 'device') {
      ScanView.found += 1;
      const serial = line.serial;
      const settings = serial ? serial.baud + ' baud, ' + serial.dataBits + ' data bits, parity ' + serial.parity + ', ' +
        serial.stopBits + ' stop bit' + (serial.stopBits === 1 ? '' : 's') : line.host + ':' + line.port;
      const row = document.createElement('tr');
      row.innerHTML = '<td>' + line.station + '</td><td>' + App.escape(settings) + '</td><td>' + App.escape(line.answer ?? '') +
        '</td><td><button type="button" class="use">Use this device</button></td>';
      row.querySelector('.use').addEventListener('click', () => ScanView.use(line, via, target));
      document.querySelector('#scan-found tbody').append(row);
      document.getElementById('scan-found').hidden = false;
      status.textContent = 'scanning… ' + ScanView.found + ' found in ' + seconds + ' s';
    } else if (line.summary) {
      status.textContent = 'scan done in ' + seconds + ' s: ' + line.devices + (line.devices === 1 ? ' device' : ' devices') +
        ' in ' + line.tries + ' tries' + (line.interrupted ? (ScanView.cancelled ? ' (cancelled)' : ' (interrupted)') : '');
    } else if (line.spans) {
      document.querySelector('#scan-spans tbody').innerHTML = line.spans.map(s => '<tr><td>' + App.escape(s.area) + '</td><td>' +
        App.escape(s.first) + '</td><td>' + App.escape(s.last) + '</td><td>' + App.escape(s.state) + '</td></tr>').join('');
      document.getElementById('scan-spans').hidden = false;
      status.textContent = 'map of station ' + line.station + ' done in ' + seconds + ' s: ' + line.requests + ' requests, ' +
        line.timeouts + ' timeouts, ' + line.exceptions + ' exceptions';
    } else if (line.map && line.maxMicroseconds !== undefined) {
      status.textContent = 'mapping ' + line.map + ' ' + line.station + ': at most ' + line.maxRequests + ' requests, ' +
        (line.maxMicroseconds / 1e6).toFixed(1) + ' s at most if nothing answers';
    } else if (line.message || line.error) {
      status.textContent = line.message || line.error;
    }
  },

  // Stops the running scan at its next try, as Ctrl-C stops the scan command: it ends with its
  // summary and the devices found so far.
  async cancel() {
    const answer = await App.post('/api/scan/cancel');
    if (!answer.ok) return;
    ScanView.cancelled = true;
    document.getElementById('scan-cancel').disabled = true;
    document.getElementById('scan-status').textContent += ' cancelling…';
  },

  // Connects to the device found: its line settings, and its station for the list's addresses
  // that name none.
  use(line, via, target) {
    const fields = {via, [via]: target};
    if (line.serial) {
      Object.assign(fields, {baud: String(line.serial.baud), parity: line.serial.parity,
        'stop-bits': line.serial.stopBits === 1 ? '' : String(line.serial.stopBits)});
    }
    App.options.station = String(line.station);
    const form = document.getElementById('connect-form');
    for (const [name, value] of Object.entries(fields)) {
      if (name === 'via') form.querySelector('input[name="via"][value="' + value + '"]').checked = true;
      else form.elements[name].value = value;
    }
    document.getElementById('options-form').elements.station.value = App.options.station;
    form.requestSubmit();
  },
};

document.getElementById('scan-form').addEventListener('submit', ScanView.start);
document.getElementById('scan-cancel').addEventListener('click', ScanView.cancel);
