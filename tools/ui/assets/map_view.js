// The register map: per station and data area an axis of protocol addresses, every tag a block of
// the registers or bits lint placed it on, the duplicates and overlaps lint found marked, and the
// read requests of the plan as brackets over the blocks they serve, with their wire time.
'use strict';

const MapView = {
  drawnFor: null,
  tags: [],

  clashes: new Set(['duplicate-address', 'overlap', 'past-area-end']),

  groups() {
    const groups = new Map();
    const group = (station, area) => {
      const key = station + '\u0000' + area;
      if (!groups.has(key)) groups.set(key, {station, area, tags: [], requests: []});
      return groups.get(key);
    };
    MapView.tags = [];
    for (const line of (App.lint && App.lint.lines) || []) {
      if (line.summary || !line.modbus || line.modbus.quantity === undefined) continue;
      const index = MapView.tags.length;
      MapView.tags.push(line);
      group(line.station, line.modbus.area).tags.push({
        index, start: line.modbus.address, end: line.modbus.address + Math.max(1, line.modbus.quantity),
        clash: MapView.clashes.has(line.reason), line});
    }
    const plan = App.plan && App.plan.answer;
    for (const request of (plan && plan.requests) || []) {
      group(request.station, request.area).requests.push({start: request.start, end: request.start + request.quantity, request});
    }
    return [...groups.values()].sort((a, b) => a.station - b.station || a.area.localeCompare(b.area));
  },

  // Covered addresses in order; a gap of more than four addresses is drawn as a break.
  axis(group) {
    const spans = [...group.tags, ...group.requests].map(s => [s.start, s.end]).sort((a, b) => a[0] - b[0]);
    const segments = [];
    for (const [start, end] of spans) {
      const last = segments[segments.length - 1];
      if (last && start <= last.end + 4) last.end = Math.max(last.end, end);
      else segments.push({start, end});
    }
    let offset = 0;
    for (const segment of segments) {
      segment.offset = offset;
      offset += segment.end - segment.start + 2; // two places for the break that follows
    }
    const position = address => {
      let low = 0, high = segments.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (segments[middle].start <= address) low = middle; else high = middle - 1;
      }
      const s = segments[low];
      return s.offset + Math.min(address, s.end) - s.start;
    };
    return {segments, length: Math.max(0, offset - 2), position};
  },

  // Overlapping blocks go on lanes below each other, so that an overlap shows as two blocks.
  lanes(tags) {
    const ends = [];
    for (const tag of [...tags].sort((a, b) => a.start - b.start || b.end - a.end)) {
      let lane = ends.findIndex(end => end <= tag.start);
      if (lane < 0) { lane = ends.length; ends.push(0); }
      ends[lane] = tag.end;
      tag.lane = lane;
    }
    return Math.max(1, ends.length);
  },

  drawGroup(group, width) {
    const axis = MapView.axis(group);
    const lanes = MapView.lanes(group.tags);
    // A few tags are drawn wide enough to carry their names, thousands at 4 pixels an address.
    const unit = Math.max(4, Math.min(56, Math.floor((width - 20) / Math.max(1, axis.length))));
    const perRow = Math.max(16, Math.floor((width - 20) / unit));
    const layout = {unit, perRow, laneHeight: 16, bracketHeight: 32, tags: group.tags, axis};
    const {laneHeight, bracketHeight} = layout;
    const rowHeight = layout.rowHeight = bracketHeight + lanes * laneHeight + 14 + 6;
    const rows = Math.max(1, Math.ceil(axis.length / perRow));
    const place = pos => ({row: Math.floor(pos / perRow), x: 10 + (pos % perRow) * unit});
    // The blocks of one group are one path (thousands of tags draw at once); a click finds its
    // tag from where it fell.  The duplicates and overlaps are blocks of their own.
    const blocks = [];
    const parts = [];
    for (const tag of group.tags) {
      tag.from = axis.position(tag.start);
      tag.to = axis.position(tag.end - 1) + 1;
      for (let pos = tag.from; pos < tag.to;) {
        const p = place(pos);
        const run = Math.min(tag.to - pos, perRow - (pos % perRow));
        const y = p.row * rowHeight + bracketHeight + tag.lane * laneHeight;
        if (tag.clash) {
          parts.push('<rect class="tag clash" data-i="' + tag.index + '" x="' + p.x + '" y="' + y + '" width="' +
            (run * unit - 1) + '" height="' + (laneHeight - 2) + '"></rect>');
        } else {
          blocks.push('M' + p.x + ' ' + y + 'h' + (run * unit - 1) + 'v' + (laneHeight - 2) + 'h' + (1 - run * unit) + 'z');
        }
        if (run * unit >= 48 && pos === tag.from) {
          // The name, and the type where the block has room for it (a REAL shows as one block of two).
          const label = (tag.line.name || tag.line.text) + (tag.line.typeName ? ' ' + App.typeLabel(tag.line) : '');
          parts.push('<text class="block-label" x="' + (p.x + 3) + '" y="' + (y + laneHeight - 5) + '">' +
            App.escape(label.slice(0, Math.floor(run * unit / 6.5))) + '</text>');
        }
        pos += run;
      }
    }
    parts.unshift('<path class="tag blocks" d="' + blocks.join('') + '"></path>');
    group.requests.forEach((entry, n) => {
      const from = axis.position(entry.start), to = axis.position(entry.end - 1) + 1;
      let first = true;
      for (let pos = from; pos < to;) {
        const p = place(pos);
        const run = Math.min(to - pos, perRow - (pos % perRow));
        const y = p.row * rowHeight + bracketHeight - 4 - (n % 2) * 12, x2 = p.x + run * unit - 1;
        parts.push('<path class="bracket" data-r="' + n + '" d="M' + p.x + ' ' + (y + 3) + 'V' + y + 'H' + x2 + 'V' + (y + 3) + '"></path>');
        if (first) {
          const r = entry.request;
          const time = r.microseconds !== undefined ? (r.microseconds / 1000).toFixed(1) + ' ms' : (r.sent ? 'TCP' : 'not sent');
          parts.push('<text class="bracket-label" x="' + p.x + '" y="' + (y - 3) + '">FC' + r.function + ' ' +
            r.start + '+' + r.quantity + ', ' + time + '</text>');
        }
        first = false;
        pos += run;
      }
    });
    for (const segment of axis.segments) {
      const p = place(segment.offset);
      parts.push('<text class="axis" x="' + p.x + '" y="' + (p.row * rowHeight + bracketHeight + lanes * laneHeight + 10) + '">' + segment.start + '</text>');
      if (segment.offset > 0) {
        const b = place(segment.offset - 2);
        parts.push('<text class="gap" x="' + b.x + '" y="' + (b.row * rowHeight + bracketHeight + 10) + '">…</text>');
      }
    }
    const height = rows * rowHeight;
    const index = MapView.layouts.push(layout) - 1;
    return '<div class="map-area" data-station="' + group.station + '" data-area="' + App.escape(group.area) + '"><h3>Station ' +
      group.station + ', ' + App.escape(group.area) + ': ' + group.tags.length + (group.tags.length === 1 ? ' tag, ' : ' tags, ') + group.requests.length +
      (group.requests.length === 1 ? ' request' : ' requests') + ' <span class="muted">(protocol addresses from 0)</span></h3><svg data-layout="' + index + '" width="' + width +
      '" height="' + height + '" viewBox="0 0 ' + width + ' ' + height + '">' + parts.join('') + '</svg></div>';
  },

  // The tag under a point of a group's drawing.
  tagAt(layout, x, y) {
    const row = Math.floor(y / layout.rowHeight);
    const lane = Math.floor((y - row * layout.rowHeight - layout.bracketHeight) / layout.laneHeight);
    const column = Math.floor((x - 10) / layout.unit);
    if (lane < 0 || column < 0 || column >= layout.perRow) return null;
    const pos = row * layout.perRow + column;
    return layout.tags.find(t => t.lane === lane && t.from <= pos && pos < t.to) || null;
  },

  draw() {
    const box = document.getElementById('map');
    if (!document.getElementById('tab-map').classList.contains('active')) return;
    if (MapView.drawnFor === App.lint) return;
    const started = performance.now();
    MapView.drawnFor = App.lint;
    MapView.layouts = [];
    const width = Math.max(400, box.clientWidth || 1000);
    box.innerHTML = MapView.groups().map(g => MapView.drawGroup(g, width)).join('');
    const plan = App.plan && App.plan.answer;
    const summary = document.getElementById('map-summary');
    if (plan && plan.scanMicroseconds !== undefined) {
      const sent = plan.requests.filter(r => r.sent).length;
      summary.textContent = 'Scan: ' + sent + ' requests, ' + (plan.scanMicroseconds / 1000).toFixed(1) + ' ms at ' +
        plan.serial.baud + ' baud, ' + plan.serial.dataBits + ' data bits, parity ' + plan.serial.parity + ', ' +
        plan.serial.stopBits + ' stop bit' + (plan.serial.stopBits === 1 ? '' : 's');
    } else {
      summary.textContent = App.plan && App.plan.errors ? App.plan.errors : '';
    }
    MapView.drawMillis = performance.now() - started;
    document.getElementById('map').dataset.drawn = String(MapView.tags.length);
  },

  select(index) {
    const line = MapView.tags[index];
    if (!line) return;
    for (const old of document.querySelectorAll('#map .selected')) old.remove();
    for (const [n, layout] of MapView.layouts.entries()) {
      const tag = layout.tags.find(t => t.index === index);
      if (!tag) continue;
      const svg = document.querySelector('#map svg[data-layout="' + n + '"]');
      for (let pos = tag.from; pos < tag.to;) {
        const run = Math.min(tag.to - pos, layout.perRow - (pos % layout.perRow));
        const mark = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
        mark.setAttribute('class', 'selected');
        mark.setAttribute('x', 10 + (pos % layout.perRow) * layout.unit);
        mark.setAttribute('y', Math.floor(pos / layout.perRow) * layout.rowHeight + layout.bracketHeight + tag.lane * layout.laneHeight);
        mark.setAttribute('width', run * layout.unit - 1);
        mark.setAttribute('height', layout.laneHeight - 2);
        svg.appendChild(mark);
        pos += run;
      }
    }
    const detail = document.getElementById('map-detail');
    detail.innerHTML = '<b>Line ' + line.line + '</b>: ' + App.escape(line.name ?? '') + ' <code>' + App.escape(line.text) +
      '</code>, type ' + App.escape(App.typeLabel(line)) + ', station ' + line.station + ', ' + App.escape(line.modbus.area) +
      ' address ' + line.modbus.address + ' quantity ' + line.modbus.quantity +
      (line.valid ? '' : '<br><span class="verdict-invalid">' + App.escape(line.reason) + '</span>: ' + App.escape(line.message)) +
      (line.modbus.mbpoll ? '<br><code>' + App.escape(line.modbus.mbpoll) + '</code>' : '') +
      ' <button type="button" id="map-show-line">Show in the list</button>';
    detail.hidden = false;
    document.getElementById('map-show-line').addEventListener('click', () => ListView.show(line.line));
  },
};

document.getElementById('map').addEventListener('click', event => {
  const index = event.target.dataset && event.target.dataset.i;
  if (index !== undefined) {
    MapView.select(Number(index));
    return;
  }
  const svg = event.target.closest && event.target.closest('svg[data-layout]');
  if (!svg) return;
  const box = svg.getBoundingClientRect();
  const tag = MapView.tagAt(MapView.layouts[Number(svg.dataset.layout)], event.clientX - box.left, event.clientY - box.top);
  if (tag) MapView.select(tag.index);
});
App.onList(() => { MapView.drawnFor = null; MapView.draw(); });
