// The tag list as lint judges it: one row per line, the invalid first, with lint's reason and the
// fix it proposes; filters by station, area and finding; lint's summary; and, where the list is
// written in another tool's notation, translate's list to download.
'use strict';

const ListView = {
  rows: [],

  verdict(line) {
    if (!line.valid) return 'invalid';
    return line.warnings && line.warnings.length ? 'warning' : 'valid';
  },

  findings(line) {
    const codes = [];
    if (line.reason) codes.push(line.reason);
    for (const warning of line.warnings || []) codes.push(warning.code);
    return codes;
  },

  fillSelect(id, values, all) {
    const select = document.getElementById(id);
    const kept = select.value;
    select.innerHTML = '<option value="">' + all + '</option>' +
      values.map(v => '<option value="' + App.escape(v) + '">' + App.escape(v) + '</option>').join('');
    if (values.includes(kept)) select.value = kept;
  },

  render() {
    const lint = App.lint;
    const problem = document.getElementById('list-problem');
    const summaryBox = document.getElementById('summary');
    problem.hidden = true;
    if (!lint || !lint.lines) {
      ListView.rows = [];
      summaryBox.textContent = '';
      ListView.filter();
      return;
    }
    const summary = lint.lines.find(l => l.summary);
    ListView.rows = lint.lines.filter(l => !l.summary && l.line !== undefined);
    const fileError = lint.lines.find(l => !l.summary && l.line === undefined);
    if (fileError || (!summary && lint.errors)) {
      problem.textContent = fileError ? fileError.message : lint.errors;
      problem.hidden = false;
    } else if (lint.errors) {
      problem.textContent = lint.errors;
      problem.hidden = false;
      problem.classList.add('muted');
    }
    const order = {invalid: 0, warning: 1, valid: 2};
    ListView.rows.sort((a, b) => order[ListView.verdict(a)] - order[ListView.verdict(b)] || a.line - b.line);
    if (summary) {
      let html = '<p id="summary-line"><b>' + summary.addresses + '</b> addresses, <b class="verdict-invalid">' +
        summary.invalid + '</b> invalid, <b class="verdict-warning">' + summary.warnings + '</b> warnings' +
        (summary.typesInferred ? '; data types inferred from the text' : '') + '</p>';
      if (summary.areas.length) {
        html += '<table class="grid"><tr><th>Link</th><th>Station</th><th>Area</th><th>Items</th><th>First</th><th>Last</th></tr>' +
          summary.areas.map(a => '<tr><td>' + a.link + '</td><td>' + a.station + '</td><td>' + App.escape(a.area) +
            '</td><td>' + a.items + '</td><td>' + App.escape(a.first) + '</td><td>' + App.escape(a.last) + '</td></tr>').join('') +
          '</table>';
      }
      summaryBox.innerHTML = html;
    } else {
      summaryBox.textContent = '';
    }
    const stations = [...new Set(ListView.rows.filter(r => r.station !== undefined).map(r => String(r.station)))].sort((a, b) => a - b);
    const areas = [...new Set(ListView.rows.filter(r => r.area).map(r => r.area))].sort();
    const findings = [...new Set(ListView.rows.flatMap(ListView.findings))].sort();
    ListView.fillSelect('filter-station', stations, 'every station');
    ListView.fillSelect('filter-area', areas, 'every area');
    const finding = document.getElementById('filter-finding');
    const kept = finding.value;
    finding.innerHTML = '<option value="">every line</option><option value=":invalid">invalid lines</option>' +
      '<option value=":warning">lines with a warning</option><option value=":valid">valid lines</option>' +
      findings.map(f => '<option value="' + App.escape(f) + '">' + App.escape(f) + '</option>').join('');
    finding.value = kept;
    ListView.filter();
    ListView.offerTranslation(summary);
  },

  filter() {
    const station = document.getElementById('filter-station').value;
    const area = document.getElementById('filter-area').value;
    const finding = document.getElementById('filter-finding').value;
    const shown = ListView.rows.filter(row => {
      if (station && String(row.station) !== station) return false;
      if (area && row.area !== area) return false;
      if (finding === ':invalid' || finding === ':warning' || finding === ':valid') return ListView.verdict(row) === finding.slice(1);
      return !finding || ListView.findings(row).includes(finding);
    });
    // A long list shows its first rows (the invalid ones come first) until all are asked for.
    const limit = ListView.showAll ? shown.length : Math.min(shown.length, 1000);
    const cells = [];
    for (const row of shown.slice(0, limit)) {
      const verdict = ListView.verdict(row);
      const messages = [];
      if (row.message) messages.push(App.escape(row.message));
      for (const warning of row.warnings || []) messages.push('warning: ' + App.escape(warning.message));
      cells.push('<tr class="' + verdict + '" data-line="' + row.line + '"><td>' + row.line + '</td><td>' +
        App.escape(row.name ?? '') + '</td><td>' + App.escape(row.text) +
        (row.translated && row.translated !== row.text ? ' → ' + App.escape(row.translated) : '') + '</td><td>' +
        App.typeHtml(row) + '</td><td>' +
        (row.station ?? '') + '</td><td>' + App.escape(row.area ?? '') + '</td><td class="verdict-' + verdict + '">' +
        verdict + (row.reason ? ' <span class="reason">' + App.escape(row.reason) + '</span>' : '') + '</td><td>' +
        messages.join('<br>') + '</td></tr>');
    }
    document.querySelector('#lines tbody').innerHTML = cells.join('');
    const count = document.getElementById('shown-count');
    const counts = App.lint && App.lint.counts;
    const total = counts ? counts.invalid + counts.others : ListView.rows.length;
    count.textContent = (limit < shown.length ? 'the first ' + limit + ' of ' : '') + shown.length + ' of ' +
      ListView.rows.length + ' lines' + (total > ListView.rows.length ? ' (' + total + ' in the list)' : '');
    if (App.lint && App.lint.rowsAfter !== undefined) {
      // The server sends a thousand lines at a time (the invalid ones first): the next on request.
      const more = document.createElement('button');
      more.type = 'button';
      more.id = 'more-lines';
      more.textContent = 'Load the next lines';
      more.addEventListener('click', ListView.loadMore);
      count.append(' ', more);
    }
    if (limit < shown.length) {
      const all = document.createElement('button');
      all.type = 'button';
      all.id = 'show-all';
      all.textContent = 'Show all';
      all.addEventListener('click', () => { ListView.showAll = true; ListView.filter(); });
      count.append(' ', all);
    }
  },

  async loadMore() {
    const lint = App.lint;
    const next = await App.get('/api/lint', Object.assign({}, App.options, {'rows-after': lint.rowsAfter}));
    if (App.lint !== lint || !next.lines) return; // another list, or other options, since
    lint.lines.push(...next.lines.filter(l => !l.summary && l.line !== undefined && l.valid));
    if (next.rowsAfter === undefined) delete lint.rowsAfter; else lint.rowsAfter = next.rowsAfter;
    ListView.render();
  },

  // translate's own list, offered when it differs from the list: the addresses in another notation.
  async offerTranslation(summary) {
    const box = document.getElementById('translation');
    const asked = ListView.offers = (ListView.offers || 0) + 1;
    box.hidden = true;
    ListView.translatedText = null;
    if (!summary || summary.invalid === 0 || App.options.from) return;
    const fields = {};
    for (const name of ['column', 'delimiter']) if (App.options[name]) fields[name] = App.options[name];
    const answer = await App.get('/api/translate', fields);
    if (!answer.changedLines || asked !== ListView.offers) return; // none, or a newer list is shown
    const name = (App.state.list ? App.state.list.name : 'list.csv').replace(/^.*[\\/]/, '');
    const base = name.replace(/(\.[^.]*)?$/, '');
    const extension = (/\.[^.]*$/.exec(name) || ['.csv'])[0];
    ListView.translatedText = answer.text;
    const url = URL.createObjectURL(new Blob([answer.text], {type: 'text/csv'}));
    box.innerHTML = 'translate rewrites ' + answer.changedLines + (answer.changedLines === 1 ? ' line' : ' lines') +
      ' of this list into the driver\'s notation. ' +
      '<a id="translation-download" download="' + App.escape(base + '-translated' + extension) + '" href="' + url +
      '">Download the list translated into the driver\'s notation</a>' +
      (answer.errors ? '<pre class="muted">' + App.escape(answer.errors) + '</pre>' : '');
    box.hidden = false;
  },

  show(line) {
    App.showTab('list');
    ListView.showAll = true;
    for (const id of ['filter-station', 'filter-area', 'filter-finding']) document.getElementById(id).value = '';
    ListView.filter();
    const row = document.querySelector('#lines tr[data-line="' + line + '"]');
    for (const old of document.querySelectorAll('#lines tr.highlight')) old.classList.remove('highlight');
    if (row) {
      row.classList.add('highlight');
      row.scrollIntoView({block: 'center'});
    }
  },
};

for (const id of ['filter-station', 'filter-area', 'filter-finding']) {
  document.getElementById(id).addEventListener('change', ListView.filter);
}
App.onList(ListView.render);
