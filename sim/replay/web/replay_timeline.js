// The replay page's time: the playback clock (speed, slow motion, slowing down near events,
// frame steps), the timeline's window (the whole flight, or zoomed around a moment), the event
// marks on it, which stay apart however the events crowd, and the event list in words.
var Replay = window.Replay || (window.Replay = {});

Replay.timeline = (function () {
  'use strict';

  var markGap_px = 11;          // marks closer than this are spread apart
  var nearEventRate = 0.5;      // playback rate at an event, when slowing near events
  var rateRampPerSecond = 2;    // and its rise per second of flight away from the nearest one
  var minWindow_s = 0.5;        // the narrowest zoom of the timeline
  var zoomStep = 2;             // each zoom in or out
  var eventZoom_s = 4;          // the window a double-clicked event zooms to
  var bigStep_s = 1;            // a frame step with shift held

  function create(start, end, moments, elements) {
    var clock = {
      time: start, playing: false, speed: 10, slowNearEvents: true,
      view: { from: start, to: end }
    };
    var listeners = [];
    var marksWidth = 0;

    function clampTime(t) { return Math.min(end, Math.max(start, t)); }

    // Seconds of flight from t to the nearest event.
    function toNearestEvent(t) {
      var best = Infinity;
      for (var i = 0; i < moments.length; ++i) best = Math.min(best, Math.abs(moments[i].t - t));
      return best;
    }

    function rate() {
      if (!clock.slowNearEvents || moments.length === 0) return clock.speed;
      return Math.min(clock.speed, nearEventRate + rateRampPerSecond * toNearestEvent(clock.time));
    }

    function changed(reason) { listeners.forEach(function (f) { f(reason); }); }

    function seek(t, reason) {
      clock.time = clampTime(t);
      keepInView();
      changed(reason || 'seek');
    }

    function setPlaying(on) {
      if (on && clock.time >= end) clock.time = start;
      clock.playing = on;
      changed('playing');
    }

    // One frame of playback: `elapsed_s` of the reader's time. Near an event the clock moves
    // in small steps, so that a slowed approach does not jump over it.
    function advance(elapsed_s) {
      if (!clock.playing) return;
      var left = elapsed_s;
      var t = clock.time;
      while (left > 1e-9 && t < end) {
        clock.time = t;
        var r = rate();
        var slice = Math.min(left, 0.02);
        t = Math.min(end, t + slice * r);
        left -= slice;
      }
      clock.time = t;
      if (clock.time >= end) clock.playing = false;
      keepInView();
      changed('play');
    }

    // The window moves along with a playing clock that leaves it.
    function keepInView() {
      var span = clock.view.to - clock.view.from;
      if (clock.time >= clock.view.from && clock.time <= clock.view.to) return;
      var from = clock.time < clock.view.from ? clock.time - span * 0.1 : clock.time - span * 0.9;
      setView(from, from + span);
    }

    function setView(from, to) {
      var span = Math.max(Math.min(to - from, end - start), Math.min(minWindow_s, end - start));
      from = Math.max(start, Math.min(from, end - span));
      clock.view.from = from;
      clock.view.to = from + span;
      layout();
      changed('view');
    }

    // Zooms by `factor` (below 1: in) keeping the moment `around` where it is on the timeline.
    function zoom(factor, around) {
      var v = clock.view, span = v.to - v.from;
      var at = around === undefined ? clock.time : around;
      var share = span > 0 ? (at - v.from) / span : 0.5;
      var fresh = span * factor;
      setView(at - share * fresh, at - share * fresh + fresh);
    }

    function zoomAround(t, span_s) { setView(t - span_s / 2, t + span_s / 2); }

    function wholeFlight() { setView(start, end); }

    // The moment before or after the current one among `times` (a vessel's samples): a frame.
    function step(direction, bigStep, frameTimes) {
      setPlaying(false);
      if (bigStep) return seek(clock.time + direction * bigStep_s, 'step');
      var around = frameTimes(clock.time);
      var next = direction > 0 ? around.after : around.before;
      if (next !== null && next !== undefined) seek(next, 'step');
    }

    // ---- marks and list ----

    function xOf(t) {
      var v = clock.view;
      return v.to > v.from ? (t - v.from) / (v.to - v.from) * marksWidth : 0;
    }

    // Marks in order of time, spread where they crowd: each run of marks closer than the gap
    // is laid out evenly around the middle of their true places, within the timeline.
    function spreadMarks(xs, width) {
      var clusters = [];
      xs.forEach(function (x, i) {
        clusters.push({ first: i, count: 1, sum: x });
        for (;;) {
          var n = clusters.length;
          if (n < 2) break;
          var a = clusters[n - 2], b = clusters[n - 1];
          if (startOf(a, width) + a.count * markGap_px <= startOf(b, width)) break;
          clusters.splice(n - 2, 2, { first: a.first, count: a.count + b.count, sum: a.sum + b.sum });
        }
      });
      var placed = new Array(xs.length);
      clusters.forEach(function (c) {
        var from = startOf(c, width);
        for (var k = 0; k < c.count; ++k) placed[c.first + k] = from + k * markGap_px;
      });
      return placed;
    }

    function startOf(cluster, width) {
      var spread = (cluster.count - 1) * markGap_px;
      var from = cluster.sum / cluster.count - spread / 2;
      return Math.max(0, Math.min(from, Math.max(width - spread, 0)));
    }

    function layout() {
      var marks = elements.marks;
      marks.textContent = '';
      marksWidth = marks.clientWidth;
      var v = clock.view;
      if (!(v.to > v.from) || marksWidth <= 0) return;
      var shown = moments.filter(function (m) { return m.t >= v.from - 1e-9 && m.t <= v.to + 1e-9; });
      var trueXs = shown.map(function (m) { return xOf(m.t); });
      var xs = spreadMarks(trueXs, marksWidth);
      shown.forEach(function (moment, i) {
        var tick = document.createElement('div');
        tick.className = 'mark-place';
        tick.style.left = trueXs[i] + 'px';
        marks.appendChild(tick);
        var mark = document.createElement('button');
        mark.type = 'button';
        mark.className = 'mark ' + Replay.flight.momentKind(moment);
        mark.style.left = xs[i] + 'px';
        mark.title = describe(moment);
        mark.setAttribute('aria-label', describe(moment));
        mark.addEventListener('click', function () {
          setPlaying(false);
          seek(moment.t, 'event');
        });
        marks.appendChild(mark);
      });
    }

    function describe(moment) {
      return moment.t.toFixed(2) + ' s  ' + moment.words.join(', ');
    }

    function buildList() {
      var list = elements.list;
      list.textContent = '';
      moments.forEach(function (moment, i) {
        var item = document.createElement('li');
        item.className = Replay.flight.momentKind(moment);
        var when = document.createElement('span');
        when.className = 'when';
        when.textContent = moment.t.toFixed(2) + ' s';
        var what = document.createElement('span');
        what.className = 'what';
        what.textContent = moment.words.join(', ');
        item.appendChild(when);
        item.appendChild(what);
        item.title = 'Go to this moment; double-click to zoom the timeline around it';
        item.addEventListener('click', function () {
          setPlaying(false);
          seek(moment.t, 'event');
        });
        item.addEventListener('dblclick', function () { zoomAround(moment.t, eventZoom_s); });
        item.dataset.index = i;
        list.appendChild(item);
      });
    }

    // The last moment at or before the clock, highlighted and kept in the list's view.
    var currentIndex = -2;
    function markCurrent() {
      var index = -1;
      for (var i = 0; i < moments.length && moments[i].t <= clock.time + 1e-6; ++i) index = i;
      if (index === currentIndex) return;
      currentIndex = index;
      Array.prototype.forEach.call(elements.list.children, function (item, i) {
        item.classList.toggle('current', i === index);
        item.classList.toggle('past', i < index);
      });
      var item = elements.list.children[index];
      if (item) scrollListTo(item);
    }

    // Scrolls the list, and only the list, so that the item shows.
    function scrollListTo(item) {
      var list = elements.list;
      var top = item.offsetTop - list.offsetTop, bottom = top + item.offsetHeight;
      if (top < list.scrollTop) list.scrollTop = top;
      else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
    }

    buildList();

    return {
      clock: clock, rate: rate, seek: seek, setPlaying: setPlaying, advance: advance,
      zoom: zoom, zoomAround: zoomAround, wholeFlight: wholeFlight, step: step,
      layout: layout, markCurrent: markCurrent, clampTime: clampTime,
      onChange: function (f) { listeners.push(f); },
      markPlaces: function () {
        return Array.prototype.map.call(elements.marks.querySelectorAll('.mark'), function (m) {
          return parseFloat(m.style.left);
        });
      }
    };
  }

  return { create: create };
})();
