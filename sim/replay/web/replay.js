// The replay page: draws the recorded flight with three.js, follows a vessel with an orbiting
// camera and plays the flight back on a zoomable timeline, with the events listed in words
// and the followed vessel's telemetry under the view.
//
// The address's fragment sets the page up: t=SECONDS (simulation time, as in the timeline)
// shows that moment, paused; follow=NAME picks the vessel to follow. Both are obeyed when
// typed into the address of an open page, and the address follows the playback, so that a
// link shows the moment it was taken at. paint=PART:RRGGBB,... draws every mesh unlit and
// flat, the named ones (the last part of a mesh's name, any letter case) in the given colours
// and the rest grey, on white, without the panels and the aids, and the ground only when it is
// named ("ground"), half see-through: a picture whose pixels say where each part is, and
// whether it is above or below the ground.
//
// The page's state is also on its body element (data-time, data-rate, data-follow, ...), for
// whoever drives the page from outside.
(function () {
  'use strict';

  // A fault stops the replay; say so on the page rather than leave a blank view.
  window.addEventListener('error', function (event) {
    var box = document.getElementById('failure');
    box.textContent = 'The replay stopped: ' + event.message;
    box.hidden = false;
  });

  var addressInterval_ms = 500;  // how often a playing page writes its moment into the address
  var stalledFrame_ms = 100;     // no frame for this long: the timer moves the clock
  var scaleBarLongest_px = 120;
  var scaleHeight_px = 26;       // the bar and its text
  var scaleBelowVessel_px = 10;  // between what the camera frames and the scale bar

  var F = Replay.flight;
  var data = JSON.parse(document.getElementById('flight-data').textContent);
  var options = F.parseFragment(location.hash);
  var paint = options.paint ? F.parsePaint(options.paint) : null;
  if (paint) document.body.classList.add('bare');

  var view = document.getElementById('view');
  var world = Replay.scene.create(data, paint, view, document.getElementById('labels'));
  var eye = Replay.camera.create(world.camera, world.renderer.domElement);
  var vessels = world.vessels;
  var moments = F.momentsOf(data);
  var start = data.start, end = Math.max(data.end, data.start);
  var timeline = Replay.timeline.create(start, end, moments, {
    marks: document.getElementById('marks'), list: document.getElementById('event-list')
  });
  var clock = timeline.clock;
  var telemetry = Replay.telemetry.create(document.getElementById('telemetry'));

  var followed = vesselIndex(options.follow);
  var byLink = options.t !== undefined && isFinite(parseFloat(options.t));
  clock.time = byLink ? timeline.clampTime(parseFloat(options.t)) : start;
  clock.playing = !byLink && !paint;

  function vesselIndex(name) {
    for (var i = 0; i < vessels.length; ++i) if (vessels[i].name === name) return i;
    return 0;
  }

  // ---- controls ----

  var playButton = document.getElementById('play');
  var speedSelect = document.getElementById('speed');
  var slowBox = document.getElementById('slow');
  var followSelect = document.getElementById('follow');
  var slider = document.getElementById('slider');
  document.getElementById('title').textContent = data.title;

  vessels.forEach(function (v, i) {
    var option = document.createElement('option');
    option.value = i;
    option.textContent = v.name;
    followSelect.appendChild(option);
  });
  followSelect.value = followed;

  function setFollowed(index) {
    if (index === followed) return;
    followed = index;
    followSelect.value = followed;
    eye.refocus();
    remember();
    show();
  }

  followSelect.addEventListener('change', function () {
    setFollowed(parseInt(followSelect.value, 10));
  });
  speedSelect.value = String(clock.speed);
  speedSelect.addEventListener('change', function () {
    clock.speed = parseFloat(speedSelect.value);
    show();
  });
  slowBox.checked = clock.slowNearEvents;
  slowBox.addEventListener('change', function () {
    clock.slowNearEvents = slowBox.checked;
    show();
  });
  playButton.addEventListener('click', function () { timeline.setPlaying(!clock.playing); });
  document.getElementById('back').addEventListener('click', function (e) { stepFrame(-1, e.shiftKey); });
  document.getElementById('forward').addEventListener('click', function (e) { stepFrame(1, e.shiftKey); });
  document.getElementById('zoom-in').addEventListener('click', function () { timeline.zoom(0.5); });
  document.getElementById('zoom-out').addEventListener('click', function () { timeline.zoom(2); });
  document.getElementById('zoom-all').addEventListener('click', function () { timeline.wholeFlight(); });

  slider.addEventListener('input', function () {
    timeline.setPlaying(false);
    timeline.seek(parseFloat(slider.value), 'slider');
  });
  // The wheel over the timeline zooms it around the moment under the pointer.
  document.getElementById('timeline').addEventListener('wheel', function (event) {
    event.preventDefault();
    var box = slider.getBoundingClientRect();
    var share = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
    var at = clock.view.from + share * (clock.view.to - clock.view.from);
    timeline.zoom(event.deltaY < 0 ? 0.5 : 2, at);
  }, { passive: false });

  function stepFrame(direction, big) {
    timeline.step(direction, big, function (t) {
      return F.neighbourTimes(vessels[followed].track, t);
    });
  }

  var keys = {
    ' ': function () { timeline.setPlaying(!clock.playing); },
    ',': function (e) { stepFrame(-1, e.shiftKey); },
    '.': function (e) { stepFrame(1, e.shiftKey); },
    'ArrowLeft': function (e) { stepFrame(-1, e.shiftKey); },
    'ArrowRight': function (e) { stepFrame(1, e.shiftKey); },
    '+': function () { timeline.zoom(0.5); },
    '=': function () { timeline.zoom(0.5); },
    '-': function () { timeline.zoom(2); },
    '0': function () { timeline.wholeFlight(); }
  };
  window.addEventListener('keydown', function (event) {
    var tag = event.target && event.target.tagName;
    if (tag === 'SELECT' || (tag === 'INPUT' && event.target.type !== 'range')) return;
    var action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action(event);
  });

  // An address typed into an open page: its moment and its vessel.
  window.addEventListener('hashchange', function () {
    var fresh = F.parseFragment(location.hash);
    if (fresh.follow !== undefined) setFollowed(vesselIndex(fresh.follow));
    if (fresh.t !== undefined && isFinite(parseFloat(fresh.t))) {
      timeline.setPlaying(false);
      timeline.seek(parseFloat(fresh.t), 'address');
    }
  });

  timeline.onChange(function (reason) {
    if (reason === 'playing') {
      lastTick = null;  // the clock runs from now, not from the last frame before a pause
      playButton.innerHTML = clock.playing ? '&#10074;&#10074;' : '&#9654;';
      playButton.setAttribute('aria-label', clock.playing ? 'Pause' : 'Play');
    }
    if (reason === 'play') return;
    remember();
    show();  // at once, not at the next frame: the page answers its controls in place
  });

  // ---- the address ----

  var lastRemembered = -Infinity;
  function remember() {
    if (paint) return;
    var fragment = '#t=' + clock.time.toFixed(2);
    if (options.follow !== undefined || followed !== 0)
      fragment += '&follow=' + encodeURIComponent(vessels[followed].name);
    if (location.hash === fragment) return;
    try {
      history.replaceState(null, '', fragment);
    } catch (refused) {
      // Some browsers keep the address of a local file fixed; the page works on without it.
    }
  }

  // ---- readout and scale ----

  function formatNumber(value, decimals) {
    return isFinite(value) ? value.toFixed(decimals) : '-';
  }

  function setText(id, text) { document.getElementById(id).textContent = text; }

  function updateReadout() {
    var vessel = vessels[followed];
    if (!vessel) return;
    var s = vessel.state;
    setText('ro-vessel', vessel.name);
    setText('ro-time', formatNumber(clock.time, 2) + ' s');
    setText('ro-alt', formatNumber(s.position.y, 1) + ' m');
    setText('ro-vv', formatNumber(s.vv, 1) + ' m/s');
    setText('ro-gs', formatNumber(s.groundSpeed, 1) + ' m/s');
    setText('ro-as', formatNumber(s.airspeed, 1) + ' m/s');
    setText('ro-mach', formatNumber(s.mach, 3));
    setText('ro-q', formatNumber(s.q / 1000, 2) + ' kPa');
    var r = timeline.rate();
    setText('rate', clock.playing && r < clock.speed - 1e-9
                        ? '\u00d7' + (r < 1 ? r.toFixed(2) : r.toFixed(1)) + ' near an event' : '');
  }

  // The scale bar sits under the followed vessel and measures lengths at its distance.
  var scaleBox = document.getElementById('scale');
  function updateScale(width, height) {
    var metresPerPixel = eye.metresPerPixel(height);
    var longest = scaleBarLongest_px * metresPerPixel;
    var step = Math.pow(10, Math.floor(Math.log10(longest)));
    var length = [5, 2, 1].map(function (k) { return k * step; })
                          .find(function (l) { return l <= longest; }) || step;
    var bar_px = length / metresPerPixel;
    document.getElementById('scale-bar').style.width = bar_px.toFixed(1) + 'px';
    setText('scale-text', Replay.units.length(length).replace(/\.0 /, ' '));
    var p = eye.controls.target.clone().project(world.camera);
    var below_px = eye.framedRadius() / metresPerPixel + scaleBelowVessel_px;
    var x = (p.x + 1) / 2 * width, y = (1 - p.y) / 2 * height + below_px;
    var left = Math.max(4, Math.min(x - bar_px / 2, width - bar_px - 8));
    var top = clearOfLabels(left, Math.max(4, y), bar_px + 4, scaleHeight_px);
    scaleBox.style.left = left + 'px';
    scaleBox.style.top = Math.min(top, height - scaleHeight_px) + 'px';
    scaleBox.dataset.metres = length;
    scaleBox.dataset.px = bar_px.toFixed(2);
    scaleBox.dataset.metresPerPx = metresPerPixel.toPrecision(6);
  }

  // The top of a box at (left, top) moved down past the vessel labels it would cover.
  function clearOfLabels(left, top, width, height) {
    var boxes = Array.prototype.filter.call(document.querySelectorAll('.vessel-label'), function (l) {
      return !l.hidden && l.dataset.box;
    }).map(function (l) { return l.dataset.box.split(',').map(parseFloat); });
    boxes.sort(function (a, b) { return a[1] - b[1]; });
    boxes.forEach(function (b) {
      var apart = left >= b[0] + b[2] || b[0] >= left + width || top >= b[1] + b[3] ||
                  b[1] >= top + height;
      if (!apart) top = b[1] + b[3] + 4;
    });
    return top;
  }

  // What the page shows, on its body element.
  function publishState() {
    var d = document.body.dataset;
    d.time = clock.time.toFixed(3);
    d.now = performance.now().toFixed(1);  // the page's clock, ms
    d.playing = clock.playing;
    d.rate = timeline.rate().toFixed(3);
    d.follow = vessels[followed] ? vessels[followed].name : '';
    d.viewFrom = clock.view.from.toFixed(3);
    d.viewTo = clock.view.to.toFixed(3);
    d.elevation = eye.elevation_deg().toFixed(2);
    d.orbitElevation = (Math.asin(eye.orbit.direction.y) * 180 / Math.PI).toFixed(2);
    d.cameraY = world.camera.position.y.toFixed(3);
    var target = eye.controls.target;
    d.target = [target.x, target.y, target.z].map(function (v) { return v.toFixed(2); }).join(',');
    var grid = world.gridCentre();
    if (grid) d.grid = [grid.x, grid.z].map(function (v) { return v.toFixed(1); }).join(',');
    d.marks = timeline.markPlaces().map(function (x) { return x.toFixed(1); }).join(',');
  }

  // ---- drawing ----

  function show() {
    var width = view.clientWidth || window.innerWidth, height = view.clientHeight || window.innerHeight;
    world.place(clock.time);
    eye.follow(vessels[followed]);
    world.centreGround(eye.controls.target);
    slider.min = clock.view.from;
    slider.max = clock.view.to;
    slider.value = clock.time;
    if (!paint) {
      world.placeLabels(width, height);
      updateReadout();
      updateScale(width, height);
      telemetry.draw(vessels[followed], clock.view.from, clock.view.to, clock.time);
      timeline.markCurrent();
    }
    world.render();
    publishState();
  }

  // Each frame moves the clock by the time since the last one. Where the browser draws no
  // frames (a hidden window, a headless browser with nothing changing on screen), a timer
  // keeps a playing clock going.
  var lastTick = null;
  function tick(now) {
    if (lastTick !== null && now > lastTick)
      timeline.advance(Math.min((now - lastTick) / 1000, 0.25));
    if (clock.playing && now - lastRemembered >= addressInterval_ms) {
      remember();
      lastRemembered = now;
    }
    show();
    lastTick = now;
  }
  // One clock for both: a frame's own time stamp may lie before the timer's last tick.
  function frame() {
    tick(performance.now());
    requestAnimationFrame(frame);
  }
  setInterval(function () {
    var now = performance.now();
    if (clock.playing && (lastTick === null || now - lastTick > stalledFrame_ms)) tick(now);
  }, stalledFrame_ms);

  function resize() {
    world.resize(view.clientWidth || window.innerWidth, view.clientHeight || window.innerHeight);
    timeline.layout();
    show();
  }
  window.addEventListener('resize', resize);

  timeline.layout();
  timeline.setPlaying(clock.playing);
  resize();
  requestAnimationFrame(frame);
})();
