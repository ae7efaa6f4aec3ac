// The replay page's telemetry: the followed vessel's altitude, vertical and total speed, Mach
// number and dynamic pressure against time, one lane each, over the timeline's window, with
// a cursor at the current moment.
var Replay = window.Replay || (window.Replay = {});

Replay.telemetry = (function () {
  'use strict';

  var namesWidth_px = 112;   // the lanes' names and current values, on the left
  var rangeWidth_px = 44;    // then each lane's range
  var compactLane_px = 24;   // lanes lower than this (a phone) put name and value on one line
  var compactNames_px = 118; // and leave the ranges out
  var lanePad_px = 3;
  var lanes = [
    { name: 'altitude', short: 'alt', unit: 'm', series: [{ column: 'y', colour: '#1f5fbf' }], decimals: 0 },
    { name: 'speed', short: 'v', unit: 'm/s', series: [{ column: 'gs', colour: '#c0392b', label: 'total' },
                                          { column: 'vv', colour: '#7f8c8d', label: 'vertical' }],
      decimals: 1 },
    { name: 'Mach', short: 'M', unit: '', series: [{ column: 'mach', colour: '#8e44ad' }], decimals: 3 },
    { name: 'dyn. pressure', short: 'q', unit: 'kPa', scale: 1e-3,
      series: [{ column: 'q', colour: '#b8860b' }], decimals: 2 }
  ];

  function create(canvas) {
    var background = document.createElement('canvas');
    var drawnFor = null;

    function valueAt(track, column, t, scale) {
      var times = track.t, values = track[column];
      if (!values || values.length === 0) return NaN;
      var lo = 0, hi = times.length - 1;
      if (t <= times[0]) return values[0] * scale;
      if (t >= times[hi]) return values[hi] * scale;
      while (hi - lo > 1) {
        var mid = (lo + hi) >> 1;
        if (times[mid] <= t) lo = mid; else hi = mid;
      }
      var f = (t - times[lo]) / (times[hi] - times[lo]);
      return (values[lo] + (values[hi] - values[lo]) * f) * scale;
    }

    // Each lane's range over the window: the values its series take there, zero included.
    function rangeOf(lane, track, from, to) {
      var lo = 0, hi = 0, scale = lane.scale || 1;
      for (var i = 0; i < track.t.length; ++i) {
        if (track.t[i] < from || track.t[i] > to) continue;
        lane.series.forEach(function (s) {
          var v = track[s.column][i] * scale;
          if (isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
        });
      }
      if (hi - lo <= 0) hi = lo + 1;
      return { lo: lo, hi: hi };
    }

    function isCompact(height) { return height / lanes.length < compactLane_px; }

    function laneBox(k, width, height) {
      var laneHeight = height / lanes.length;
      var left = isCompact(height) ? compactNames_px : namesWidth_px + rangeWidth_px;
      var pad = isCompact(height) ? 1 : lanePad_px;
      return { x0: left, x1: width - 4, y0: k * laneHeight + pad, y1: (k + 1) * laneHeight - pad };
    }

    function drawBackground(track, from, to, width, height, ratio) {
      background.width = width * ratio;
      background.height = height * ratio;
      var g = background.getContext('2d');
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, width, height);
      lanes.forEach(function (lane, k) {
        var box = laneBox(k, width, height);
        var range = rangeOf(lane, track, from, to);
        lane.range = range;
        g.fillStyle = k % 2 ? 'rgba(240,244,248,0.9)' : 'rgba(250,251,252,0.9)';
        g.fillRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        var y = function (v) {
          return box.y1 - (v - range.lo) / (range.hi - range.lo) * (box.y1 - box.y0);
        };
        if (range.lo < 0 && range.hi > 0) {
          g.strokeStyle = '#c8ced4';
          g.beginPath();
          g.moveTo(box.x0, y(0));
          g.lineTo(box.x1, y(0));
          g.stroke();
        }
        lane.series.forEach(function (s) {
          g.strokeStyle = s.colour;
          g.lineWidth = 1.5;
          g.beginPath();
          for (var px = box.x0; px <= box.x1; ++px) {
            var t = from + (px - box.x0) / (box.x1 - box.x0) * (to - from);
            var v = valueAt(track, s.column, t, lane.scale || 1);
            if (px === box.x0) g.moveTo(px, y(v)); else g.lineTo(px, y(v));
          }
          g.stroke();
        });
        if (isCompact(height)) return;
        g.fillStyle = '#4a5a6a';
        g.font = '10px system-ui, sans-serif';
        g.textAlign = 'right';
        g.fillText(format(range.hi, lane.decimals), box.x0 - 4, box.y0 + 8);
        g.fillText(format(range.lo, lane.decimals), box.x0 - 4, box.y1);
      });
    }

    function format(v, decimals) {
      return isFinite(v) ? v.toFixed(decimals) : '-';
    }

    // Draws the chart for `vessel` over [from, to] with the cursor at `time`.
    function draw(vessel, from, to, time) {
      var width = canvas.clientWidth, height = canvas.clientHeight;
      if (!vessel || width <= 0 || height <= 0 || !(to > from)) return;
      var ratio = window.devicePixelRatio || 1;
      var key = [vessel.name, from, to, width, height, ratio].join(' ');
      if (key !== drawnFor) {
        drawBackground(vessel.track, from, to, width, height, ratio);
        drawnFor = key;
      }
      var g = canvas.getContext('2d');
      g.setTransform(1, 0, 0, 1, 0, 0);
      // Resized only when its size changes (a resize reallocates it); cleared otherwise.
      var pixelsWide = Math.floor(width * ratio), pixelsHigh = Math.floor(height * ratio);
      if (canvas.width !== pixelsWide || canvas.height !== pixelsHigh) {
        canvas.width = pixelsWide;
        canvas.height = pixelsHigh;
      } else {
        g.clearRect(0, 0, canvas.width, canvas.height);
      }
      g.drawImage(background, 0, 0);
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      var box = laneBox(0, width, height);
      var cursorX = box.x0 + (time - from) / (to - from) * (box.x1 - box.x0);
      g.strokeStyle = '#d0021b';
      g.lineWidth = 1.5;
      g.beginPath();
      g.moveTo(cursorX, 0);
      g.lineTo(cursorX, height);
      g.stroke();
      canvas.dataset.cursorX = cursorX.toFixed(1);
      var compact = isCompact(height);
      lanes.forEach(function (lane, k) {
        var b = laneBox(k, width, height);
        var values = lane.series.map(function (s) {
          return format(valueAt(vessel.track, s.column, time, lane.scale || 1), lane.decimals);
        });
        var value = values.join(' / ') + (lane.unit ? ' ' + lane.unit : '');
        g.textAlign = 'left';
        g.font = (compact ? 10 : 11) + 'px system-ui, sans-serif';
        if (compact) {
          g.fillStyle = lane.series[0].colour;
          g.fillText(lane.short + ' ' + value, 4, (b.y0 + b.y1) / 2 + 3.5);
          return;
        }
        g.fillStyle = '#1b2733';
        g.fillText(lane.name, 6, b.y0 + 11);
        g.fillStyle = lane.series[0].colour;
        g.fillText(value, 6, b.y1 - 1);
      });
    }

    return { draw: draw, lanes: lanes };
  }

  return { create: create };
})();
