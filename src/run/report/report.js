(function () {
  'use strict';
  // Entries come in data files that call vistrelIndex and vistrelChunk (a page opened from
  // file:// may load scripts but read no file). Only the tiles on screen are in the document, and
  // every text of an entry goes in as text, never as markup.
  var folder = encodeURIComponent(document.body.dataset.folder);
  var TILE_H = 262, TILE_W = 240, GAP = 12, MAX_LOADING = 6, MAX_BAND = 64, NEAR = 3;
  var OUTCOMES = ['Good', 'Failed', 'Skipped', 'Stopped'];
  var index = null, chunks = [], all = [], inLineOrder = true;
  var nextChunk = 0, loading = 0, arrived = 0;
  var view = [], groups = null, openGroup = null, columns = 1, tileWidth = TILE_W;
  var state = {outcome: '', status: '', query: '', sort: 'line', descending: false, group: false};
  var tiles = document.getElementById('tiles');
  var grid = document.getElementById('grid');
  var detail = document.getElementById('detail');

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function padded(n) { var s = String(n); while (s.length < 4) s = '0' + s; return s; }
  function loadScript(name, onDone) {
    var s = document.createElement('script');
    // In order of asking; a run still going rewrites its files, so no cached copy is taken.
    s.async = false;
    s.src = folder + '/' + name + (index && !index.ended ? '?' + Date.now() : '');
    s.onload = s.onerror = function (event) { s.remove(); onDone(event.type === 'load'); };
    document.head.appendChild(s);
  }
  // A file named relative to the page; anything with a scheme of its own is not loaded.
  function localLink(file) {
    if (typeof file !== 'string' || file === '' || /^[a-z][a-z0-9+.-]*:/i.test(file)) return null;
    return file.split('/').map(encodeURIComponent).join('/');
  }
  function webLink(url) { return typeof url === 'string' && /^https?:\/\//i.test(url) ? url : null; }
  function seconds(ms) { return ((ms || 0) / 1000).toFixed(1) + ' s'; }
  function titleOf(e) { return e.title || ''; }

  // Data files ------------------------------------------------------------------------------
  window.vistrelIndex = function (data) {
    var first = index === null;
    index = data;
    document.getElementById('count-all').textContent = data.entries;
    OUTCOMES.forEach(function (o) {
      document.getElementById('count-' + o).textContent = (data.counts && data.counts[o]) || 0;
    });
    // A run still going: its last file may have grown.
    if (!first && chunks.length > 0) nextChunk = Math.min(nextChunk, chunks.length - 1);
    loadChunks();
  };
  window.vistrelChunk = function (n, json) {
    var data = JSON.parse(json), fields = data.fields, rows = data.rows, list = [];
    for (var r = 0; r < rows.length; ++r) {
      var e = {}, row = rows[r];
      for (var f = 0; f < fields.length; ++f) e[fields[f]] = row[f];
      e._title = titleOf(e).toLowerCase();
      list.push(e);
    }
    if (chunks[n]) all.length -= chunks[n].entries.length;  // a file that grew, always the last one
    chunks[n] = searchable(list);
    for (var i = 0; i < list.length; ++i) {
      if (all.length && all[all.length - 1].line > list[i].line) inLineOrder = false;
      all.push(list[i]);
    }
    ++arrived;
  };
  // What a search looks in, one string per file: a single indexOf over it finds the matches of
  // a thousand entries, far faster than one per entry.
  function searchable(list) {
    var starts = new Int32Array(list.length), parts = [], at = 0;
    for (var i = 0; i < list.length; ++i) {
      var e = list[i];
      var text = (String(e.url || '') + '\n' + String(e.entry || '') + '\n' + titleOf(e))
          .toLowerCase().replace(/\u0001/g, ' ');
      starts[i] = at;
      parts.push(text);
      at += text.length + 1;
    }
    return {entries: list, text: parts.join('\u0001'), starts: starts};
  }
  function entryAt(chunk, position) {
    var low = 0, high = chunk.starts.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (chunk.starts[middle] <= position) low = middle; else high = middle - 1;
    }
    return low;
  }
  function searched(query) {
    var found = [];
    chunks.forEach(function (chunk) {
      for (var at = chunk.text.indexOf(query); at >= 0;) {
        var i = entryAt(chunk, at), e = chunk.entries[i];
        if (passes(e)) found.push(e);
        if (i + 1 >= chunk.starts.length) break;
        at = chunk.text.indexOf(query, chunk.starts[i + 1]);
      }
    });
    return found;
  }
  function loadChunks() {
    while (index && loading < MAX_LOADING && nextChunk < index.chunks) {
      ++loading;
      loadScript(padded(nextChunk++) + '.js', function () {
        --loading;
        loadChunks();
        scheduleRebuild();
      });
    }
    showLoading();
  }
  function allLoaded() { return index !== null && loading === 0 && nextChunk >= index.chunks; }
  function showLoading() {
    var done = allLoaded();
    document.getElementById('loading').textContent =
        done ? '' : 'loading ' + all.length + ' of ' + (index ? index.entries : '?');
    document.body.dataset.loaded = done ? 'true' : 'false';
  }

  // What is shown ---------------------------------------------------------------------------
  function statusClass(e) { return e.http_status ? Math.floor(e.http_status / 100) : 0; }
  function passes(e) {
    if (state.outcome && e.outcome !== state.outcome) return false;
    return state.status === '' || statusClass(e) === Number(state.status);
  }
  var orders = {
    line: function (a, b) { return a.line - b.line; },
    time: function (a, b) { return (a.total_ms || 0) - (b.total_ms || 0) || a.line - b.line; },
    status: function (a, b) { return (a.http_status || 0) - (b.http_status || 0) || a.line - b.line; },
    title: function (a, b) { return a._title < b._title ? -1 : a._title > b._title ? 1 : a.line - b.line; }
  };
  function selected() {
    var query = state.query.trim().toLowerCase();
    var plain = !state.outcome && state.status === '' && query === '';
    var list = plain ? all : query !== '' ? searched(query) : all.filter(passes);
    if (!(state.sort === 'line' && inLineOrder)) {
      if (list === all) list = all.slice();
      list.sort(orders[state.sort]);
    }
    if (state.descending) list = (list === all ? all.slice() : list).reverse();
    return list;
  }

  // Look-alike pages: equal perceptual hashes, then hashes at most NEAR bits apart. Two such
  // hashes agree in at least one of four 16-bit bands, so only pages sharing a band are compared.
  function bits(x) {
    x = x - ((x >>> 1) & 0x55555555);
    x = (x & 0x33333333) + ((x >>> 2) & 0x33333333);
    return (((x + (x >>> 4)) & 0x0F0F0F0F) * 0x01010101) >>> 24;
  }
  function lookAlikeGroups(list) {
    var byHash = new Map();
    list.forEach(function (e) {
      if (typeof e.phash !== 'string' || !/^[0-9a-f]{16}$/i.test(e.phash)) return;
      var members = byHash.get(e.phash);
      if (members) members.push(e); else byHash.set(e.phash, [e]);
    });
    var hashes = Array.from(byHash.keys()), n = hashes.length;
    var high = new Uint32Array(n), low = new Uint32Array(n), parent = new Int32Array(n);
    for (var i = 0; i < n; ++i) {
      high[i] = parseInt(hashes[i].slice(0, 8), 16);
      low[i] = parseInt(hashes[i].slice(8), 16);
      parent[i] = i;
    }
    function root(i) { while (parent[i] !== i) i = parent[i] = parent[parent[i]]; return i; }
    for (var band = 0; band < 4; ++band) {
      var buckets = new Map();
      for (i = 0; i < n; ++i) {
        var word = band < 2 ? high[i] : low[i];
        var key = (band % 2 ? word & 0xFFFF : word >>> 16);
        var bucket = buckets.get(key);
        if (bucket) bucket.push(i); else buckets.set(key, [i]);
      }
      buckets.forEach(function (b) {
        if (b.length < 2 || b.length > MAX_BAND) return;
        for (var x = 0; x < b.length; ++x)
          for (var y = x + 1; y < b.length; ++y)
            if (bits(high[b[x]] ^ high[b[y]]) + bits(low[b[x]] ^ low[b[y]]) <= NEAR)
              parent[root(b[x])] = root(b[y]);
      });
    }
    var byRoot = new Map();
    for (i = 0; i < n; ++i) {
      var r = root(i), group = byRoot.get(r);
      if (group) group.push.apply(group, byHash.get(hashes[i]));
      else byRoot.set(r, byHash.get(hashes[i]).slice());
    }
    return Array.from(byRoot.values()).sort(function (a, b) {
      return b.length - a.length || a[0].line - b[0].line;
    });
  }

  function rebuild() {
    var list = selected();
    groups = state.group ? lookAlikeGroups(list) : null;
    if (openGroup && !state.group) openGroup = null;
    view = openGroup ? openGroup : groups || list;
    var shown = groups && !openGroup
        ? groups.length + ' groups of ' + list.length + ' entries'
        : 'showing ' + view.length + ' of ' + all.length;
    document.getElementById('shown').textContent = shown;
    layout();
    showLoading();
  }
  var rebuildTimer = null, lastRebuild = 0;
  // While files arrive the view follows them, at most a few times a second.
  function scheduleRebuild() {
    if (rebuildTimer !== null) return;
    var wait = arrived <= 1 || allLoaded() ? 0 : Math.max(0, 500 - (Date.now() - lastRebuild));
    rebuildTimer = setTimeout(function () {
      rebuildTimer = null;
      lastRebuild = Date.now();
      rebuild();
    }, wait);
  }

  // The grid: only the rows on screen are in the document.
  function layout() {
    var width = tiles.clientWidth || grid.clientWidth;
    columns = Math.max(1, Math.floor((width + GAP) / (TILE_W + GAP)));
    tileWidth = (width - GAP * (columns - 1)) / columns;
    tiles.style.height = Math.ceil(view.length / columns) * (TILE_H + GAP) + 'px';
    draw();
  }
  function draw() {
    var top = -tiles.getBoundingClientRect().top, rowHeight = TILE_H + GAP;
    var first = Math.max(0, Math.floor(top / rowHeight) - 1);
    var last = Math.ceil((top + window.innerHeight) / rowHeight) + 1;
    var end = Math.min(view.length, last * columns), fragment = document.createDocumentFragment();
    for (var i = first * columns; i < end; ++i) {
      var tile = view[i] instanceof Array ? groupTile(view[i]) : entryTile(view[i]);
      tile.style.top = Math.floor(i / columns) * rowHeight + 'px';
      tile.style.left = (i % columns) * (tileWidth + GAP) + 'px';
      tile.style.width = tileWidth + 'px';
      fragment.appendChild(tile);
    }
    tiles.textContent = '';
    tiles.appendChild(fragment);
  }
  function entryTile(e, onClick) {
    var outcome = OUTCOMES.indexOf(e.outcome) >= 0 ? e.outcome : '';
    var figure = element('figure', 'entry ' + outcome);
    figure.id = 'line-' + Number(e.line);
    var link = localLink(e.file);
    if (link) {
      var img = element('img');
      img.src = link;
      img.alt = '';
      figure.appendChild(img);
    } else {
      figure.appendChild(element('div', 'none'));
    }
    var caption = element('figcaption');
    caption.appendChild(element('span', 'outcome', e.outcome));
    caption.appendChild(document.createTextNode(' ' + String(e.entry || '')));
    if (titleOf(e)) caption.appendChild(element('div', 'title', titleOf(e)));
    caption.appendChild(element('div', 'reason', e.reason));
    var meta = 'line ' + e.line + ' \u00b7 ' + seconds(e.total_ms);
    if (e.http_status) meta += ' \u00b7 HTTP ' + e.http_status;
    if (e.attempt > 1) meta += ' \u00b7 attempt ' + e.attempt;
    if (e.final_url && e.final_url !== e.url) meta += '\n\u2192 ' + e.final_url;
    var metaLine = element('div', 'meta', meta);
    metaLine.style.whiteSpace = 'pre-line';
    caption.appendChild(metaLine);
    figure.appendChild(caption);
    figure.addEventListener('click', onClick || function () { showDetail(e); });
    return figure;
  }
  function groupTile(group) {
    var tile = entryTile(group[0], function () {
      openGroup = group;
      showBack();
      rebuild();
    });
    if (group.length > 1) tile.appendChild(element('span', 'group', group.length + ' alike'));
    return tile;
  }
  function showBack() {
    var back = document.getElementById('back');
    if (!openGroup) { if (back) back.remove(); return; }
    if (back) return;
    back = element('button', '', 'Back to the groups');
    back.id = 'back';
    back.type = 'button';
    back.addEventListener('click', function () { openGroup = null; showBack(); rebuild(); });
    grid.insertBefore(back, tiles);
  }

  // One entry's facts, and its capture at full size (or its thumbnail).
  function showDetail(e) {
    detail.textContent = '';
    var close = element('button', 'close', 'Close');
    close.type = 'button';
    close.addEventListener('click', function () { detail.close(); });
    detail.appendChild(close);
    detail.appendChild(element('h2', '', e.entry));
    var table = element('table');
    Object.keys(e).forEach(function (key) {
      if (key.charAt(0) === '_' || e[key] === null || e[key] === '') return;
      var row = element('tr'), value = e[key], cell = element('td');
      row.appendChild(element('th', '', key));
      var text = typeof value === 'object' ? JSON.stringify(value, null, 1) : String(value);
      var web = (key === 'url' || key === 'final_url') ? webLink(value) : null;
      var local = (key === 'file' || key === 'capture') ? localLink(value) : null;
      if (web || local) {
        var a = element('a', '', text);
        a.href = web || local;
        a.rel = 'noopener noreferrer';
        a.target = '_blank';
        cell.appendChild(a);
      } else {
        cell.textContent = text;
        if (typeof value === 'object') cell.style.whiteSpace = 'pre-wrap';
      }
      row.appendChild(cell);
      table.appendChild(row);
    });
    detail.appendChild(table);
    var picture = localLink(e.capture) || localLink(e.file);
    if (picture) {
      var img = element('img');
      img.src = picture;
      img.alt = '';
      detail.appendChild(img);
    }
    if (!detail.open) detail.showModal();
  }
  detail.addEventListener('click', function (event) { if (event.target === detail) detail.close(); });

  // Controls --------------------------------------------------------------------------------
  Array.prototype.forEach.call(document.querySelectorAll('.filters button'), function (button) {
    button.addEventListener('click', function () {
      state.outcome = button.dataset.outcome;
      Array.prototype.forEach.call(document.querySelectorAll('.filters button'), function (b) {
        b.classList.toggle('on', b === button);
      });
      rebuild();
    });
  });
  function control(id, property, key, delay) {
    var input = document.getElementById(id), timer = null;
    input.addEventListener(delay ? 'input' : 'change', function () {
      clearTimeout(timer);
      timer = setTimeout(function () {
        state[key] = input[property];
        if (key === 'group') { openGroup = null; showBack(); }
        rebuild();
      }, delay);
    });
  }
  control('status', 'value', 'status', 0);
  control('search', 'value', 'query', 150);
  control('sort', 'value', 'sort', 0);
  control('descending', 'checked', 'descending', 0);
  control('group', 'checked', 'group', 0);
  var drawing = false;
  window.addEventListener('scroll', function () {
    if (drawing) return;
    drawing = true;
    requestAnimationFrame(function () { drawing = false; draw(); });
  });
  window.addEventListener('resize', layout);

  // A run still going rewrites its index; look again now and then until it has ended.
  setInterval(function () {
    if (index && !index.ended && allLoaded()) loadScript('index.js', function () {});
  }, 5000);
  loadScript('index.js', function (ok) {
    if (!ok) document.getElementById('loading').textContent = 'No entries yet.';
    showLoading();
  });
})();
