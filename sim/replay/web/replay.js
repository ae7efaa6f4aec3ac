// The replay page: draws the recorded flight (the JSON in #flight-data) with three.js, follows
// a vessel with an orbiting camera and plays the flight back on a time slider.
//
// The address's fragment sets the page up: t=SECONDS (simulation time, as in the timeline)
// shows that moment, paused; follow=NAME picks the vessel to follow; paint=PART:RRGGBB,...
// draws every mesh unlit and flat, the named ones (the last part of a mesh's name, any letter
// case) in the given colours and the rest grey, on white, without the panels, and the ground
// only when it is named ("ground"), half see-through: a picture whose pixels say where each
// part is, and whether it is above or below the ground.
(function () {
  'use strict';

  // A fault stops the replay; say so on the page rather than leave a blank view.
  window.addEventListener('error', function (event) {
    var box = document.getElementById('failure');
    box.textContent = 'The replay stopped: ' + event.message;
    box.hidden = false;
  });

  var flight = JSON.parse(document.getElementById('flight-data').textContent);
  var options = parseFragment(location.hash);
  var paint = options.paint ? parsePaint(options.paint) : null;

  var minScreenRadius_m = 0.8;       // the camera frames at least this much around a vessel
  var framingMargin = 1.25;        // room around what is framed
  var markSpacing_px = 4;          // events closer than this on the slider share one mark
  var tipEventsShown = 8;          // events listed in one mark's tip before "and N more"
  var flameLength_m = 1.2;         // an engine's flame at full thrust
  var flameRadius_m = 0.12;
  var minGroundView = 0.4;         // near the ground, camera height per camera distance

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

  // ---- the flight's data ----

  function decodeColumn(column, scale) {
    var out = new Float64Array(column.length);
    var sum = 0;
    for (var i = 0; i < column.length; ++i) {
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
      vv: decodeColumn(track.vv, 1e2), mach: decodeColumn(track.mach, 1e3)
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
    var a = column[at.i];
    return at.f === 0 ? a : a + (column[at.i + 1] - a) * at.f;
  }

  var qa = new THREE.Quaternion(), qb = new THREE.Quaternion();
  // The vessel's state at time t: position, attitude, vertical speed, Mach number.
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
    state.exists = t >= track.t[0] - 1e-9;
    return true;
  }

  function levelAt(levels, t) {
    var level = 0;
    for (var i = 0; i < levels.length && levels[i][0] <= t + 1e-9; ++i) level = levels[i][1];
    return level;
  }

  // ---- the scene ----

  var view = document.getElementById('view');
  var renderer = new THREE.WebGLRenderer({
    antialias: !paint, preserveDrawingBuffer: true, logarithmicDepthBuffer: true
  });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setSize(window.innerWidth, window.innerHeight);
  view.appendChild(renderer.domElement);

  var scene = new THREE.Scene();
  scene.background = new THREE.Color(paint ? 0xffffff : 0x9fc3e0);
  var camera = new THREE.PerspectiveCamera(40, window.innerWidth / window.innerHeight, 0.05, 4e5);
  var controls = new THREE.OrbitControls(camera, renderer.domElement);
  controls.enableDamping = false;
  controls.enablePan = false;  // the camera stays on the vessel it follows
  controls.minDistance = 0.5;
  controls.maxDistance = 1e5;

  if (paint) {
    document.body.classList.add('bare');
    if (paint.ground) addGround(scene);
  } else {
    scene.add(new THREE.HemisphereLight(0xeef4ff, 0x556644, 0.75));
    var sun = new THREE.DirectionalLight(0xffffff, 0.8);
    sun.position.set(0.4, 1, 0.3);
    scene.add(sun);
    addGround(scene);
  }

  // The ground: a plane with grids of 10 m, 100 m and 1 km squares around the origin. It is
  // slightly see-through, so that a part that the flight model lets sink into it still shows.
  function addGround(target) {
    var material = paint ? new THREE.MeshBasicMaterial({
                             color: paint.ground, transparent: true, opacity: 0.5, depthWrite: false
                           })
                         : new THREE.MeshLambertMaterial({
                             color: 0x7d9a63, transparent: true, opacity: 0.82, depthWrite: false
                           });
    var ground = new THREE.Mesh(new THREE.CircleBufferGeometry(2e5, 64), material);
    ground.rotation.x = -Math.PI / 2;
    target.add(ground);
    if (paint) return;
    [[200, 20, 0x3f5530], [2000, 20, 0x34482a], [20000, 20, 0x2a3a22]].forEach(function (g, k) {
      var grid = new THREE.GridHelper(g[0], g[1], g[2], g[2]);
      grid.position.y = 0.02 * (k + 1);
      target.add(grid);
    });
  }

  function materialFor(mesh, group) {
    if (paint) {
      var colour = paint[shortName(mesh.name)] || new THREE.Color(0x808080);
      return new THREE.MeshBasicMaterial({ color: colour });
    }
    var c = group.color;
    return new THREE.MeshLambertMaterial({ color: new THREE.Color(c[0], c[1], c[2]) });
  }

  function geometryOf(group) {
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(group.pos, 3));
    geometry.setIndex(group.idx);
    if (group.nrm.length === group.pos.length) {
      geometry.setAttribute('normal', new THREE.Float32BufferAttribute(group.nrm, 3));
    } else {
      geometry.computeVertexNormals();
    }
    geometry.computeBoundingSphere();
    return geometry;
  }

  // A stand-in for a mesh the flight had no file for: a plain box the vessel's size.
  function standIn(vessel) {
    var edge = Math.max(0.3, Math.min(vessel.size, 5));
    var material = paint ? new THREE.MeshBasicMaterial({ color: 0x808080 })
                         : new THREE.MeshLambertMaterial({ color: 0xb0b0b0 });
    return new THREE.Mesh(new THREE.BoxBufferGeometry(edge, edge, edge), material);
  }

  var meshGeometries = flight.meshes.map(function (mesh) {
    return mesh.groups.map(function (group) {
      return { geometry: geometryOf(group), material: materialFor(mesh, group) };
    });
  });

  // A slot's mesh: one group of objects per shape it takes (the file's, then each turn of it
  // that the host made), of which the one in force is shown.
  function makeSlot(slot) {
    var node = new THREE.Group();
    node.position.set(slot.offset[0], slot.offset[1], slot.offset[2]);
    var shapes = slot.shapes.map(function (change) {
      var shape = new THREE.Group();
      meshGeometries[change[1]].forEach(function (part) {
        shape.add(new THREE.Mesh(part.geometry, part.material));
      });
      shape.visible = false;
      node.add(shape);
      return { from: change[0], node: shape };
    });
    return { data: slot, node: node, shapes: shapes };
  }

  function makeFlame(engine) {
    var geometry = new THREE.ConeBufferGeometry(flameRadius_m, 1, 12, 1, true);
    geometry.translate(0, -0.5, 0);  // the tip at the nozzle, the flame along -y
    var material = new THREE.MeshBasicMaterial({
      color: paint ? 0x808080 : 0xffa030, transparent: !paint, opacity: 0.85,
      side: THREE.DoubleSide
    });
    var flame = new THREE.Mesh(geometry, material);
    flame.position.set(engine.pos[0], engine.pos[1], engine.pos[2]);
    // The flame leaves against the thrust direction.
    var exhaust = new THREE.Vector3(-engine.dir[0], -engine.dir[1], -engine.dir[2]).normalize();
    flame.quaternion.setFromUnitVectors(new THREE.Vector3(0, -1, 0), exhaust);
    flame.visible = false;
    return { data: engine, object: flame };
  }

  var vessels = flight.vessels.map(function (data) {
    var root = new THREE.Group();
    scene.add(root);
    var vessel = {
      name: data.name, size: data.size, track: decodeTrack(data.track), root: root,
      slots: data.slots.map(makeSlot),
      flames: data.engines.map(makeFlame),
      state: { position: new THREE.Vector3(), attitude: new THREE.Quaternion() }
    };
    vessel.slots.forEach(function (slot) { root.add(slot.node); });
    vessel.flames.forEach(function (flame) { root.add(flame.object); });
    var drawn = vessel.slots.some(function (slot) {
      return slot.data.shapes.some(function (change) {
        return flight.meshes[change[1]].groups.length > 0;
      });
    });
    if (!drawn) root.add(standIn(data));
    return vessel;
  });

  function placeVessel(vessel, t) {
    var state = vessel.state;
    if (!stateAt(vessel.track, t, state)) {
      vessel.root.visible = false;
      return;
    }
    vessel.root.visible = state.exists;
    vessel.root.position.copy(state.position);
    vessel.root.quaternion.copy(state.attitude);
    vessel.slots.forEach(function (slot) {
      var d = slot.data;
      slot.node.visible = t >= d.from - 1e-9 && (d.to === null || t < d.to - 1e-9);
      var current = 0;
      for (var i = 1; i < slot.shapes.length && slot.shapes[i].from <= t + 1e-9; ++i) current = i;
      slot.shapes.forEach(function (shape, i) { shape.node.visible = i === current; });
    });
    vessel.flames.forEach(function (flame) {
      var level = levelAt(flame.data.levels, t);
      flame.object.visible = level > 0;
      flame.object.scale.set(1, Math.max(level, 0.05) * flameLength_m, 1);
    });
  }

  // ---- the camera ----

  var followed = 0;
  if (options.follow !== undefined) {
    vessels.forEach(function (v, i) { if (v.name === options.follow) followed = i; });
  }
  var framed = null;  // the sphere last framed: centre and radius
  var box = new THREE.Box3(), sphere = new THREE.Sphere();

  // What the followed vessel shows now, in world space: its visible meshes' bounding sphere.
  function framingOf(vessel) {
    box.makeEmpty();
    vessel.root.updateMatrixWorld(true);
    vessel.root.traverseVisible(function (object) {
      if (object.isMesh && object.geometry) {
        object.geometry.computeBoundingBox();
        var b = object.geometry.boundingBox.clone().applyMatrix4(object.matrixWorld);
        box.union(b);
      }
    });
    if (box.isEmpty()) box.setFromCenterAndSize(vessel.root.position, new THREE.Vector3(1, 1, 1));
    box.getBoundingSphere(sphere);
    return { centre: sphere.center.clone(), radius: Math.max(sphere.radius, minScreenRadius_m) };
  }

  function distanceFor(radius) {
    var halfFov = THREE.MathUtils ? THREE.MathUtils.degToRad(camera.fov / 2)
                                  : camera.fov / 2 * Math.PI / 180;
    var narrow = Math.min(halfFov, Math.atan(Math.tan(halfFov) * camera.aspect));
    return framingMargin * radius / Math.sin(narrow);
  }

  // Keeps the followed vessel in the middle: the camera moves with it, keeps the angle the
  // user orbited to, and moves out or in as what it frames grows or shrinks (a canopy opens),
  // keeping the user's zoom relative to that.
  function follow(reset) {
    var vessel = vessels[followed];
    if (!vessel) return;
    var now = framingOf(vessel);
    if (reset || framed === null) {
      var d = distanceFor(now.radius);
      controls.target.copy(now.centre);
      camera.position.copy(now.centre).add(new THREE.Vector3(0.45, 0.12, 1).normalize()
                                            .multiplyScalar(d));
    } else {
      var offset = camera.position.clone().sub(controls.target);
      if (Math.abs(now.radius / framed.radius - 1) > 0.05)
        offset.multiplyScalar(now.radius / framed.radius);
      else
        now.radius = framed.radius;
      controls.target.copy(now.centre);
      camera.position.copy(now.centre).add(offset);
    }
    framed = now;
    keepAboveGround();
    controls.update();
  }

  // Near the ground the camera looks down on the vessel rather than along the ground.
  function keepAboveGround() {
    var offset = camera.position.clone().sub(controls.target);
    var distance = offset.length();
    var lowest = Math.max(0.3, minGroundView * distance);
    if (camera.position.y >= lowest) return;
    var rise = Math.min(lowest - controls.target.y, 0.95 * distance);
    var across = Math.sqrt(Math.max(distance * distance - rise * rise, 0));
    var flat = new THREE.Vector2(offset.x, offset.z);
    if (flat.length() === 0) flat.set(0, 1);
    flat.setLength(across);
    camera.position.set(controls.target.x + flat.x, controls.target.y + rise,
                        controls.target.z + flat.y);
  }

  // ---- time ----

  var start = flight.start, end = Math.max(flight.end, flight.start);
  var time = options.t !== undefined && isFinite(parseFloat(options.t))
                 ? clampTime(parseFloat(options.t)) : start;
  var playing = options.t === undefined && !paint;
  var speed = 10;

  function clampTime(t) { return Math.min(end, Math.max(start, t)); }

  var slider = document.getElementById('slider');
  slider.min = start;
  slider.max = end;
  slider.step = 0.01;

  var playButton = document.getElementById('play');
  var speedSelect = document.getElementById('speed');
  var followSelect = document.getElementById('follow');
  document.getElementById('title').textContent = flight.title;

  vessels.forEach(function (v, i) {
    var option = document.createElement('option');
    option.value = i;
    option.textContent = v.name;
    followSelect.appendChild(option);
  });
  followSelect.value = followed;
  followSelect.addEventListener('change', function () {
    followed = parseInt(followSelect.value, 10);
    framed = null;
    show(time);
  });

  speedSelect.addEventListener('change', function () { speed = parseFloat(speedSelect.value); });
  playButton.addEventListener('click', function () { setPlaying(!playing); });
  slider.addEventListener('input', function () {
    setPlaying(false);
    show(parseFloat(slider.value));
    remember();
  });
  window.addEventListener('keydown', function (event) {
    if (event.key === ' ' && event.target.tagName !== 'SELECT') {
      event.preventDefault();
      setPlaying(!playing);
    }
  });
  window.addEventListener('hashchange', function () {
    var fresh = parseFragment(location.hash);
    if (fresh.t !== undefined && isFinite(parseFloat(fresh.t))) {
      setPlaying(false);
      show(clampTime(parseFloat(fresh.t)));
    }
  });

  function setPlaying(on) {
    if (on && time >= end) time = start;
    playing = on;
    playButton.innerHTML = playing ? '&#10074;&#10074;' : '&#9654;';
    if (!playing) remember();
  }

  // The paused moment goes into the address, so that a link shows it.
  function remember() {
    var fragment = '#t=' + time.toFixed(2);
    if (options.follow !== undefined || followed !== 0)
      fragment += '&follow=' + encodeURIComponent(vessels[followed].name);
    try {
      history.replaceState(null, '', fragment);
    } catch (refused) {
      // Some browsers keep the address of a local file fixed; the page works on without it.
    }
  }

  // ---- the readout, the scale and the event marks ----

  function formatNumber(value, decimals) {
    return isFinite(value) ? value.toFixed(decimals) : '-';
  }

  function updateReadout() {
    var vessel = vessels[followed];
    if (!vessel) return;
    var s = vessel.state;
    document.getElementById('ro-vessel').textContent = vessel.name;
    document.getElementById('ro-time').textContent = formatNumber(time, 2) + ' s';
    document.getElementById('ro-alt').textContent = formatNumber(s.position.y, 1) + ' m';
    document.getElementById('ro-vv').textContent = formatNumber(s.vv, 1) + ' m/s';
    document.getElementById('ro-mach').textContent = formatNumber(s.mach, 3);
  }

  function updateScale() {
    var distance = camera.position.distanceTo(controls.target);
    var metresPerPixel = 2 * distance * Math.tan(camera.fov * Math.PI / 360) / window.innerHeight;
    var longest = 140 * metresPerPixel;
    var step = Math.pow(10, Math.floor(Math.log10(longest)));
    var length = [5, 2, 1].map(function (k) { return k * step; })
                          .find(function (l) { return l <= longest; }) || step;
    document.getElementById('scale-bar').style.width = (length / metresPerPixel) + 'px';
    document.getElementById('scale-text').textContent =
        length >= 1000 ? (length / 1000) + ' km' : (length >= 1 ? length : length.toFixed(1)) + ' m';
  }

  function eventKind(event) {
    if (event.event === 'mesh_added' || event.event === 'mesh_removed') return 'mesh';
    if (event.event === 'detach') return 'detach';
    if (event.event === 'touchdown' || event.event === 'landed') return 'ground';
    return 'other';
  }

  function describe(event) {
    return event.t.toFixed(2) + ' s  ' + event.vessel + ': ' + event.event.replace('_', ' ') +
           (event.detail ? ' (' + event.detail + ')' : '');
  }

  var tip = document.getElementById('tip');

  function layoutMarks() {
    var marks = document.getElementById('marks');
    marks.textContent = '';
    var width = marks.clientWidth;
    var span = end - start;
    if (span <= 0 || width <= 0) return;
    var groups = [];
    flight.events.forEach(function (event) {
      var x = (event.t - start) / span * width;
      var last = groups[groups.length - 1];
      if (last && x - last.x < markSpacing_px) last.events.push(event);
      else groups.push({ x: x, events: [event] });
    });
    groups.forEach(function (group) {
      var mark = document.createElement('div');
      mark.className = 'mark ' + eventKind(group.events[0]);
      mark.style.left = group.x + 'px';
      var lines = group.events.slice(0, tipEventsShown).map(describe);
      if (group.events.length > tipEventsShown)
        lines.push('and ' + (group.events.length - tipEventsShown) + ' more');
      mark.dataset.tip = lines.join('\n');
      mark.setAttribute('aria-label', lines.join('; '));
      mark.addEventListener('mouseenter', function () {
        tip.textContent = mark.dataset.tip;
        tip.hidden = false;
        var r = mark.getBoundingClientRect();
        tip.style.left = Math.max(4, Math.min(r.left - 20, window.innerWidth - tip.offsetWidth - 4)) + 'px';
        tip.style.top = (r.top - tip.offsetHeight - 6) + 'px';
      });
      mark.addEventListener('mouseleave', function () { tip.hidden = true; });
      mark.addEventListener('click', function () {
        setPlaying(false);
        show(group.events[0].t);
        remember();
      });
      marks.appendChild(mark);
    });
  }

  // ---- drawing ----

  function show(t) {
    time = clampTime(t);
    vessels.forEach(function (v) { placeVessel(v, time); });
    follow(false);
    slider.value = time;
    updateReadout();
    updateScale();
    renderer.render(scene, camera);
  }

  var lastFrame = null;
  function frame(now) {
    if (playing && lastFrame !== null) {
      var next = time + (now - lastFrame) / 1000 * speed;
      if (next >= end) {
        next = end;
        setPlaying(false);
      }
      show(next);
    } else {
      show(time);
    }
    lastFrame = now;
    requestAnimationFrame(frame);
  }

  window.addEventListener('resize', function () {
    camera.aspect = window.innerWidth / window.innerHeight;
    camera.updateProjectionMatrix();
    renderer.setSize(window.innerWidth, window.innerHeight);
    layoutMarks();
    show(time);
  });

  vessels.forEach(function (v) { placeVessel(v, time); });
  follow(true);
  setPlaying(playing);
  layoutMarks();
  show(time);
  requestAnimationFrame(frame);
})();
