// The replay page's 3D scene: the ground and its grids, the vessels from their meshes, and
// the aids that show height and distance: each vessel's trajectory, a drop line and a shadow
// on the ground below it, and a label beside it.
var Replay = window.Replay || (window.Replay = {});

Replay.scene = (function () {
  'use strict';

  var flameLength_m = 1.2;  // an engine's flame at full thrust
  var flameRadius_m = 0.12;
  var groundRadius_m = 2e5;
  // Grids of 10 m, 100 m and 1 km squares, 20 squares across, each kept around the point
  // the camera looks at and snapped to its own squares, so that its lines stay put.
  var grids = [{ cell_m: 10, colour: 0x4f6a3c }, { cell_m: 100, colour: 0x3c5430 },
               { cell_m: 1000, colour: 0x2e4124 }];
  var gridCells = 20;
  var vesselColours = ['#1f5fbf', '#d2691e', '#2e8b57', '#8e44ad', '#c0392b', '#7f8c8d'];
  var shadowOpacity = 0.35;
  var ghostOpacity = 0.3;
  // Drawing order: the ground, what lies on it (grids, shadows), then what stands above it.
  var onGroundOrder = 1, aboveGroundOrder = 2;
  var labelOffset_px = 14;
  var labelGap_px = 2;

  function create(data, paint, container, labelLayer) {
    var renderer = new THREE.WebGLRenderer({
      antialias: !paint, preserveDrawingBuffer: true, logarithmicDepthBuffer: true
    });
    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.setSize(container.clientWidth || window.innerWidth,
                     container.clientHeight || window.innerHeight);
    container.appendChild(renderer.domElement);

    var scene = new THREE.Scene();
    scene.background = new THREE.Color(paint ? 0xffffff : 0x9fc3e0);
    var camera = new THREE.PerspectiveCamera(40, window.innerWidth / window.innerHeight, 0.05,
                                             4e5);
    var ground = null, gridObjects = [];

    if (paint) {
      if (paint.ground) ground = addGround(scene, paint);
    } else {
      scene.add(new THREE.HemisphereLight(0xeef4ff, 0x556644, 0.75));
      var sun = new THREE.DirectionalLight(0xffffff, 0.8);
      sun.position.set(0.4, 1, 0.3);
      scene.add(sun);
      ground = addGround(scene, null);
      gridObjects = grids.map(function (g, k) {
        var grid = new THREE.GridHelper(g.cell_m * gridCells, gridCells, g.colour, g.colour);
        grid.position.y = 0.01 * (k + 1);
        // On the ground, not fighting it for depth: drawn over it, before what stands on it.
        grid.material.depthTest = false;
        grid.renderOrder = onGroundOrder;
        grid.userData.cell_m = g.cell_m;
        scene.add(grid);
        return grid;
      });
    }

    var meshGeometries = data.meshes.map(function (mesh) {
      return mesh.groups.map(function (group) {
        return { geometry: geometryOf(group), material: materialFor(paint, mesh, group) };
      });
    });

    var vessels = data.vessels.map(function (vesselData, index) {
      return makeVessel(vesselData, index, scene, meshGeometries, data, paint, labelLayer);
    });

    // Keeps the ground and the grids around `centre`.
    function centreGround(centre) {
      gridObjects.forEach(function (grid) {
        var cell = grid.userData.cell_m;
        grid.position.x = Math.round(centre.x / cell) * cell;
        grid.position.z = Math.round(centre.z / cell) * cell;
      });
      if (ground) {
        var far = groundRadius_m / 4;
        ground.position.x = Math.round(centre.x / far) * far;
        ground.position.z = Math.round(centre.z / far) * far;
      }
    }

    function place(t) {
      vessels.forEach(function (v) { placeVessel(v, t, data); });
    }

    // Labels follow their vessels on screen, pushed down below each other where they would
    // overlap; a vessel off screen or behind the camera hides its label.
    function placeLabels(width, height) {
      var p = new THREE.Vector3();
      var shown = [];
      vessels.forEach(function (v) {
        if (!v.label) return;
        var visible = v.root.visible;
        if (visible) {
          p.copy(v.state.position).project(camera);
          visible = p.z < 1 && Math.abs(p.x) <= 1 && Math.abs(p.y) <= 1;
        }
        v.label.hidden = !visible;
        if (!visible) return;
        v.label.querySelector('.height').textContent = Replay.units.length(v.state.position.y);
        shown.push({
          label: v.label, x: (p.x + 1) / 2 * width + labelOffset_px,
          y: (1 - p.y) / 2 * height - labelOffset_px,
          w: v.label.offsetWidth, h: v.label.offsetHeight
        });
      });
      shown.sort(function (a, b) { return a.y - b.y; });
      shown.forEach(function (box, i) {
        for (var pass = 0, moved = true; moved && pass <= i; ++pass) {
          moved = false;
          for (var k = 0; k < i; ++k) {
            var other = shown[k];
            var apart = box.x >= other.x + other.w || other.x >= box.x + box.w ||
                        box.y >= other.y + other.h || other.y >= box.y + box.h;
            if (apart) continue;
            box.y = other.y + other.h + labelGap_px;
            moved = true;
          }
        }
        box.label.style.transform =
            'translate(' + box.x.toFixed(1) + 'px,' + box.y.toFixed(1) + 'px)';
        box.label.dataset.box = [box.x, box.y, box.w, box.h].map(function (v) {
          return v.toFixed(1);
        }).join(',');
      });
    }

    // What lies below the ground (a part the flight model lets sink into it) shows through
    // it as a faint ghost: the vessels drawn again, only below the ground, over everything.
    var ghost = paint ? null : new THREE.MeshBasicMaterial({
      color: 0x1b2733, transparent: true, opacity: ghostOpacity, depthTest: false,
      depthWrite: false, clippingPlanes: [new THREE.Plane(new THREE.Vector3(0, -1, 0), 0)]
    });
    renderer.localClippingEnabled = true;
    function renderGhosts() {
      var hidden = [];
      scene.children.forEach(function (object) {
        var isVessel = vessels.some(function (v) { return v.root === object; });
        if (!isVessel && object.visible) {
          object.visible = false;
          hidden.push(object);
        }
      });
      var background = scene.background;
      scene.background = null;
      scene.overrideMaterial = ghost;
      renderer.autoClear = false;
      renderer.render(scene, camera);
      renderer.autoClear = true;
      scene.overrideMaterial = null;
      scene.background = background;
      hidden.forEach(function (object) { object.visible = true; });
    }

    function resize(width, height) {
      camera.aspect = width / height;
      camera.updateProjectionMatrix();
      renderer.setSize(width, height);
    }

    return {
      renderer: renderer, scene: scene, camera: camera, vessels: vessels,
      centreGround: centreGround, place: place, placeLabels: placeLabels, resize: resize,
      gridCentre: function () {
        return gridObjects.length ? gridObjects[0].position : null;
      },
      render: function () {
        renderer.render(scene, camera);
        if (ghost) renderGhosts();
      }
    };
  }

  // The ground: an opaque plane. In a painted picture it is half see-through, so that a part
  // below it shows mixed with its colour.
  function addGround(target, paint) {
    var material = paint ? new THREE.MeshBasicMaterial({
                             color: paint.ground, transparent: true, opacity: 0.5,
                             depthWrite: false
                           })
                         : new THREE.MeshLambertMaterial({ color: 0x7d9a63 });
    var ground = new THREE.Mesh(new THREE.CircleBufferGeometry(groundRadius_m, 64), material);
    ground.rotation.x = -Math.PI / 2;
    target.add(ground);
    return ground;
  }

  function materialFor(paint, mesh, group) {
    if (paint) {
      var colour = paint[Replay.flight.shortName(mesh.name)] || new THREE.Color(0x808080);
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
  function standIn(vessel, paint) {
    var edge = Math.max(0.3, Math.min(vessel.size, 5));
    var material = paint ? new THREE.MeshBasicMaterial({ color: 0x808080 })
                         : new THREE.MeshLambertMaterial({ color: 0xb0b0b0 });
    var box = new THREE.Mesh(new THREE.BoxBufferGeometry(edge, edge, edge), material);
    box.renderOrder = aboveGroundOrder;
    return box;
  }

  // A slot's mesh: one group of objects per shape it takes (the file's, then each turn of it
  // that the host made), of which the one in force is shown.
  function makeSlot(slot, meshGeometries) {
    var node = new THREE.Group();
    node.position.set(slot.offset[0], slot.offset[1], slot.offset[2]);
    var shapes = slot.shapes.map(function (change) {
      var shape = new THREE.Group();
      meshGeometries[change[1]].forEach(function (part) {
        var mesh = new THREE.Mesh(part.geometry, part.material);
        mesh.renderOrder = aboveGroundOrder;
        shape.add(mesh);
      });
      shape.visible = false;
      node.add(shape);
      return { from: change[0], node: shape };
    });
    return { data: slot, node: node, shapes: shapes };
  }

  function makeFlame(engine, paint) {
    var geometry = new THREE.ConeBufferGeometry(flameRadius_m, 1, 12, 1, true);
    geometry.translate(0, -0.5, 0);  // the tip at the nozzle, the flame along -y
    var material = new THREE.MeshBasicMaterial({
      color: paint ? 0x808080 : 0xffa030, transparent: !paint, opacity: 0.85,
      side: THREE.DoubleSide
    });
    var flame = new THREE.Mesh(geometry, material);
    flame.renderOrder = aboveGroundOrder;
    flame.position.set(engine.pos[0], engine.pos[1], engine.pos[2]);
    // The flame leaves against the thrust direction.
    var exhaust = new THREE.Vector3(-engine.dir[0], -engine.dir[1], -engine.dir[2]).normalize();
    flame.quaternion.setFromUnitVectors(new THREE.Vector3(0, -1, 0), exhaust);
    flame.visible = false;
    return { data: engine, object: flame };
  }

  // The whole path the vessel flies, as a thin line in its colour.
  function trajectoryOf(track, colour) {
    var points = new Float32Array(track.t.length * 3);
    for (var i = 0; i < track.t.length; ++i) {
      points[3 * i] = track.x[i];
      points[3 * i + 1] = track.y[i];
      points[3 * i + 2] = track.z[i];
    }
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(points, 3));
    var line = new THREE.Line(geometry, new THREE.LineBasicMaterial({
      color: colour, transparent: true, opacity: 0.7
    }));
    line.renderOrder = aboveGroundOrder;
    return line;
  }

  function dropLineOf(colour) {
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(6), 3));
    var line = new THREE.Line(geometry, new THREE.LineDashedMaterial({
      color: colour, dashSize: 1, gapSize: 0.6, transparent: true, opacity: 0.8
    }));
    line.renderOrder = aboveGroundOrder;
    return line;
  }

  function shadowOf(size_m) {
    var shadow = new THREE.Mesh(
        new THREE.CircleBufferGeometry(Math.max(size_m, 0.5) * 0.6, 32),
        new THREE.MeshBasicMaterial({
          color: 0x000000, transparent: true, opacity: shadowOpacity, depthWrite: false
        }));
    shadow.rotation.x = -Math.PI / 2;
    shadow.material.depthTest = false;
    shadow.renderOrder = onGroundOrder;
    return shadow;
  }

  function labelOf(name, colour, layer) {
    var label = document.createElement('div');
    label.className = 'vessel-label';
    label.style.borderColor = colour;
    var title = document.createElement('span');
    title.className = 'name';
    title.textContent = name;
    var height = document.createElement('span');
    height.className = 'height';
    label.appendChild(title);
    label.appendChild(height);
    label.dataset.vessel = name;
    layer.appendChild(label);
    return label;
  }

  function makeVessel(vesselData, index, scene, meshGeometries, data, paint, labelLayer) {
    var colour = vesselColours[index % vesselColours.length];
    var root = new THREE.Group();
    scene.add(root);
    var vessel = {
      name: vesselData.name, size: vesselData.size, colour: colour,
      track: Replay.flight.decodeTrack(vesselData.track), root: root,
      slots: vesselData.slots.map(function (s) { return makeSlot(s, meshGeometries); }),
      flames: vesselData.engines.map(function (e) { return makeFlame(e, paint); }),
      state: { position: new THREE.Vector3(), attitude: new THREE.Quaternion() }
    };
    vessel.slots.forEach(function (slot) { root.add(slot.node); });
    vessel.flames.forEach(function (flame) { root.add(flame.object); });
    var drawn = vessel.slots.some(function (slot) {
      return slot.data.shapes.some(function (change) {
        return data.meshes[change[1]].groups.length > 0;
      });
    });
    if (!drawn) root.add(standIn(vesselData, paint));
    if (!paint) {
      vessel.trajectory = trajectoryOf(vessel.track, colour);
      vessel.dropLine = dropLineOf(colour);
      vessel.shadow = shadowOf(vesselData.size);
      scene.add(vessel.trajectory, vessel.dropLine, vessel.shadow);
      vessel.label = labelOf(vesselData.name, colour, labelLayer);
    }
    return vessel;
  }

  function placeVessel(vessel, t) {
    var state = vessel.state;
    var known = Replay.flight.stateAt(vessel.track, t, state);
    vessel.root.visible = known && state.exists;
    if (known) {
      vessel.root.position.copy(state.position);
      vessel.root.quaternion.copy(state.attitude);
    }
    vessel.slots.forEach(function (slot) {
      var d = slot.data;
      slot.node.visible = t >= d.from - 1e-9 && (d.to === null || t < d.to - 1e-9);
      var current = 0;
      for (var i = 1; i < slot.shapes.length && slot.shapes[i].from <= t + 1e-9; ++i) current = i;
      slot.shapes.forEach(function (shape, i) { shape.node.visible = i === current; });
    });
    vessel.flames.forEach(function (flame) {
      var level = Replay.flight.levelAt(flame.data.levels, t);
      flame.object.visible = level > 0;
      flame.object.scale.set(1, Math.max(level, 0.05) * flameLength_m, 1);
    });
    placeGroundAids(vessel);
  }

  // The drop line from the vessel straight down to the ground, and its shadow there.
  function placeGroundAids(vessel) {
    if (!vessel.dropLine) return;
    var p = vessel.state.position;
    var visible = vessel.root.visible;
    var line = vessel.dropLine;
    var points = line.geometry.attributes.position;
    points.setXYZ(0, p.x, p.y, p.z);
    points.setXYZ(1, p.x, 0, p.z);
    points.needsUpdate = true;
    line.geometry.computeBoundingSphere();
    line.computeLineDistances();
    line.material.dashSize = line.material.gapSize = Math.max(p.y / 40, 0.05);
    line.visible = visible && p.y > 0.05;
    vessel.shadow.position.set(p.x, 0.02, p.z);
    vessel.shadow.visible = visible;
  }

  return { create: create };
})();

// Lengths and speeds as a reader wants them.
Replay.units = {
  length: function (m) {
    if (!isFinite(m)) return '-';
    var a = Math.abs(m);
    if (a >= 10000) return (m / 1000).toFixed(1) + ' km';
    if (a >= 100) return m.toFixed(0) + ' m';
    return m.toFixed(1) + ' m';
  }
};
