// The replay page's data: the recorded flight (the JSON in #flight-data) decoded into tracks,
// a vessel's state at any moment, the address's options and the events as moments in words.
var Replay = window.Replay || (window.Replay = {});

Replay.flight = (function () {
  'use strict';

  // The address's fragment as key=value pairs: t=SECONDS, follow=NAME, paint=PART:RRGGBB,...
  function parseFragment(hash) {
    var result = {};
    hash.replace(/^#/, '').split('&').forEach(function (pair) {
      if (!pair) return;
      var at = pair.indexOf('=');
      var key = at < 0 ? pair : pair.slice(0, at);
      result[decodeURIComponent(key)] = at < 0 ? '' : decodeURIComponent(pair.slice(at + 1));
    });
    return result;
  }

  function parsePaint(text) {
    var colours = {};
    text.split(',').forEach(function (entry) {
      var parts = entry.split(':');
      if (parts.length === 2) colours[parts[0].toLowerCase()] = new THREE.Color('#' + parts[1]);
    });
    return colours;
  }

  function shortName(meshName) {
    var parts = meshName.split(/[\\/]/);
    return parts[parts.length - 1].toLowerCase();
  }

  // A column of integers, each the difference to the one before, in units of 1/scale.
  function decodeColumn(column, scale) {
    var out = new Float64Array(column ? column.length : 0);
    var sum = 0;
    for (var i = 0; i < out.length; ++i) {
      sum += column[i];
      out[i] = sum / scale;
    }
    return out;
  }

  function decodeTrack(track) {
    return {
      t: decodeColumn(track.t, 1e3),
      x: decodeColumn(track.x, 1e2), y: decodeColumn(track.y, 1e2), z: decodeColumn(track.z, 1e2),
      qx: decodeColumn(track.qx, 1e4), qy: decodeColumn(track.qy, 1e4),
      qz: decodeColumn(track.qz, 1e4), qw: decodeColumn(track.qw, 1e4),
      vv: decodeColumn(track.vv, 1e2), mach: decodeColumn(track.mach, 1e3),
      gs: decodeColumn(track.gs, 1e2), as: decodeColumn(track.as, 1e2),
      q: decodeColumn(track.q, 1)
    };
  }

  // Index i of the last sample at or before t (0 before the first), and the fraction of the
  // way to sample i + 1.
  function bracket(times, t) {
    var n = times.length;
    if (n === 0) return null;
    if (t <= times[0]) return { i: 0, f: 0 };
    if (t >= times[n - 1]) return { i: n - 1, f: 0 };
    var lo = 0, hi = n - 1;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (times[mid] <= t) lo = mid; else hi = mid;
    }
    return { i: lo, f: (t - times[lo]) / (times[hi] - times[lo]) };
  }

  function lerp(column, at) {
    if (column.length === 0) return NaN;
    var a = column[at.i];
    return at.f === 0 ? a : a + (column[at.i + 1] - a) * at.f;
  }

  var qa = new THREE.Quaternion(), qb = new THREE.Quaternion();

  // The vessel's state at time t: position, attitude and its readouts. False without samples.
  function stateAt(track, t, state) {
    var at = bracket(track.t, t);
    if (at === null) return false;
    state.position.set(lerp(track.x, at), lerp(track.y, at), lerp(track.z, at));
    var i = at.i;
    qa.set(track.qx[i], track.qy[i], track.qz[i], track.qw[i]).normalize();
    if (at.f > 0) {
      var j = i + 1;
      qb.set(track.qx[j], track.qy[j], track.qz[j], track.qw[j]).normalize();
      THREE.Quaternion.slerp(qa, qb, state.attitude, at.f);
    } else {
      state.attitude.copy(qa);
    }
    state.vv = lerp(track.vv, at);
    state.mach = lerp(track.mach, at);
    state.groundSpeed = lerp(track.gs, at);
    state.airspeed = lerp(track.as, at);
    state.q = lerp(track.q, at);
    state.exists = t >= track.t[0] - 1e-9;
    return true;
  }

  function levelAt(levels, t) {
    var level = 0;
    for (var i = 0; i < levels.length && levels[i][0] <= t + 1e-9; ++i) level = levels[i][1];
    return level;
  }

  // The sample times of a track around t: the one before and the one after (frame steps).
  function neighbourTimes(track, t) {
    var times = track.t, n = times.length;
    var before = null, after = null;
    var lo = 0, hi = n;
    while (lo < hi) {  // first index with times[i] > t - epsilon
      var mid = (lo + hi) >> 1;
      if (times[mid] <= t + 1e-6) lo = mid + 1; else hi = mid;
    }
    after = lo < n ? times[lo] : null;
    var k = lo - 1;
    while (k >= 0 && times[k] >= t - 1e-6) --k;
    before = k >= 0 ? times[k] : null;
    return { before: before, after: after };
  }

  // A moment's kind, for its mark's colour: the first of its events that says most.
  function momentKind(moment) {
    var kinds = moment.kinds || [];
    if (kinds.indexOf('touchdown') >= 0 || kinds.indexOf('landed') >= 0) return 'ground';
    if (kinds.indexOf('detach') >= 0) return 'detach';
    if (kinds.indexOf('mesh_added') >= 0 || kinds.indexOf('mesh_removed') >= 0) return 'mesh';
    return 'other';
  }

  // A flight written before moments existed: one moment per event.
  function momentsOf(data) {
    if (data.moments) return data.moments;
    return data.events.map(function (e) {
      return { t: e.t, vessel: e.vessel, words: [e.words || e.event], kinds: [e.event] };
    });
  }

  return {
    parseFragment: parseFragment, parsePaint: parsePaint, shortName: shortName,
    decodeTrack: decodeTrack, stateAt: stateAt, levelAt: levelAt,
    neighbourTimes: neighbourTimes, momentKind: momentKind, momentsOf: momentsOf
  };
})();
