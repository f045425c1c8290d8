'use strict';
// ui --subscribe: the value table shows what the pollers publish below the broker's prefix, read
// only.  A topic is PREFIX/POLLER/LINK/STATION/TAG (POLLER one or more levels) and its payload is
// poll's sample; PREFIX/POLLER/state says whether that poller is online.  Everything here came
// from the broker, so it reaches the page as text only (textContent), never as markup.

const SubscribedView = {
  pageSize: 5000,

  cell(row, text, className) {
    const td = row.insertCell();
    td.textContent = text;
    if (className) td.className = className;
    return td;
  },

  // The topic's levels below the prefix: {poller, link, station, tag}, or a state.
  split(topic, prefix) {
    const levels = topic.slice(prefix.length + 1).split('/');
    if (levels.length >= 2 && (levels.at(-1) === 'state' || levels.at(-1) === 'lost')) {
      return {poller: levels.slice(0, -1).join('/'), kind: levels.at(-1)};
    }
    if (levels.length < 3) return {poller: '', kind: 'other'};
    return {poller: levels.slice(0, -3).join('/'), link: levels.at(-3), station: levels.at(-2), tag: levels.at(-1), kind: 'sample'};
  },

  sampleRow(body, where, payload) {
    let sample = null;
    try { sample = JSON.parse(payload); } catch (e) { sample = null; }
    const row = body.insertRow();
    row.className = 'subscribed';
    SubscribedView.cell(row, '');
    const ok = sample && typeof sample === 'object';
    SubscribedView.cell(row, ok && sample.name ? String(sample.name) : where.tag, 'name');
    SubscribedView.cell(row, (where.poller ? where.poller + ' ' : '') + where.link + '#' + where.station, 'station');
    SubscribedView.cell(row, ok ? String(sample.address ?? '') : '', 'address');
    SubscribedView.cell(row, ok ? String(sample.type ?? '') : '', 'type');
    const values = ok && Array.isArray(sample.values) ? sample.values.join(' ') + (sample.units ? ' ' + sample.units : '') : '';
    SubscribedView.cell(row, values, 'value');
    SubscribedView.cell(row, ok ? String(sample.time ?? '') : '', 'time');
    const good = ok && sample.ok === true;
    const state = !ok ? 'not a sample: ' + payload.slice(0, 200) : good ? 'good' : String(sample.error ?? 'bad');
    SubscribedView.cell(row, state, 'state ' + (good ? 'state-good' : 'state-bad'));
    SubscribedView.cell(row, '', 'write-column');
  },

  async refresh() {
    let page = await App.get('/api/subscribed', {offset: 0, limit: SubscribedView.pageSize});
    const entries = [...page.topics];
    while (entries.length < page.count && page.topics.length) {
      page = await App.get('/api/subscribed', {offset: entries.length, limit: SubscribedView.pageSize});
      entries.push(...page.topics);
    }
    const body = document.createElement('tbody');
    const pollers = [];
    for (const entry of entries) {
      const where = SubscribedView.split(entry.topic, page.prefix);
      if (where.kind === 'state') pollers.push(where.poller + ' ' + entry.payload);
      if (where.kind === 'sample') SubscribedView.sampleRow(body, where, entry.payload);
    }
    document.querySelector('#values tbody').replaceWith(body);
    const dropped = page.droppedTopics + page.droppedPayloads;
    const status = document.getElementById('device-status');
    status.textContent = 'watching ' + page.broker + '/' + page.prefix + '/# (read only): ' +
      (page.connected ? 'connected' : 'not connected (' + page.problem + ')') + '; ' + entries.length + ' topics' +
      (pollers.length ? '; pollers: ' + pollers.join(', ') : '') +
      (dropped ? '; ' + page.droppedTopics + ' messages dropped past ' + page.maxTopics + ' topics, ' +
        page.droppedPayloads + ' too long' : '');
    document.body.dataset.subscribed = String(entries.length);
  },

  start() {
    document.getElementById('connect-form').hidden = true;
    document.getElementById('scan-box').hidden = true;
    App.showTab('device');
    const tick = async () => {
      try { await SubscribedView.refresh(); } catch (e) { document.getElementById('device-status').textContent = String(e); }
      setTimeout(tick, 1000);
    };
    tick();
  },
};
