// The replay page's camera: it orbits the vessel it follows. The user's orbit (the direction
// from the vessel to the camera, and the zoom relative to what is framed) is kept apart from
// where the camera is drawn: near the ground the drawn camera is lifted to stay above it, and
// once the vessel climbs away or another one is followed, the user's own angle comes back.
var Replay = window.Replay || (window.Replay = {});

Replay.camera = (function () {
  'use strict';

  var minScreenRadius_m = 0.8;  // the camera frames at least this much around a vessel
  var framingMargin = 1.25;     // room around what is framed
  var eyeHeight_m = 0.3;        // the drawn camera stays this far above the ground
  var defaultDirection = new THREE.Vector3(0.45, 0.12, 1).normalize();

  function create(camera, domElement) {
    var controls = new THREE.OrbitControls(camera, domElement);
    controls.enableDamping = false;
    controls.enablePan = false;  // the camera stays on the vessel it follows
    controls.minDistance = 0.5;
    controls.maxDistance = 1e5;

    var orbit = { direction: defaultDirection.clone(), zoom: 1 };  // the user's
    var framedRadius = null;
    var dragging = false;
    var box = new THREE.Box3(), part = new THREE.Box3(), sphere = new THREE.Sphere();

    // What the vessel shows now, in world space: its visible meshes' bounding sphere.
    function framingOf(vessel) {
      box.makeEmpty();
      vessel.root.updateMatrixWorld(true);
      vessel.root.traverseVisible(function (object) {
        if (object.isMesh && object.geometry) {
          // A mesh's vertices never change once built: its box is found once.
          if (!object.geometry.boundingBox) object.geometry.computeBoundingBox();
          box.union(part.copy(object.geometry.boundingBox).applyMatrix4(object.matrixWorld));
        }
      });
      if (box.isEmpty()) box.setFromCenterAndSize(vessel.root.position, new THREE.Vector3(1, 1, 1));
      box.getBoundingSphere(sphere);
      return { centre: sphere.center.clone(), radius: Math.max(sphere.radius, minScreenRadius_m) };
    }

    function distanceFor(radius) {
      var halfFov = camera.fov / 2 * Math.PI / 180;
      var narrow = Math.min(halfFov, Math.atan(Math.tan(halfFov) * camera.aspect));
      return framingMargin * radius / Math.sin(narrow);
    }

    // The user turns or zooms: that becomes the orbit, measured from the vessel.
    function takeUsersOrbit() {
      var offset = camera.position.clone().sub(controls.target);
      var distance = offset.length();
      if (distance === 0 || framedRadius === null) return;
      orbit.direction.copy(offset).divideScalar(distance);
      orbit.zoom = distance / distanceFor(framedRadius);
    }
    controls.addEventListener('start', function () { dragging = true; });
    controls.addEventListener('end', function () {
      takeUsersOrbit();
      dragging = false;
    });
    controls.addEventListener('change', function () { if (dragging) takeUsersOrbit(); });

    // Puts the camera on the vessel along the user's orbit; what it frames may grow or shrink
    // (a canopy opens) and the distance follows it, by small changes not at all, so the view
    // does not breathe.
    function follow(vessel) {
      if (!vessel) return;
      var now = framingOf(vessel);
      if (framedRadius === null || Math.abs(now.radius / framedRadius - 1) > 0.05)
        framedRadius = now.radius;
      controls.target.copy(now.centre);
      if (dragging) return;  // the controls move the camera while the user drags
      var distance = distanceFor(framedRadius) * orbit.zoom;
      camera.position.copy(now.centre).addScaledVector(orbit.direction, distance);
      keepAboveGround();
      camera.lookAt(controls.target);
    }

    // The drawn camera never goes below eye level over the ground; the orbit stays the user's.
    function keepAboveGround() {
      if (camera.position.y >= eyeHeight_m) return;
      var offset = camera.position.clone().sub(controls.target);
      var distance = offset.length();
      var rise = Math.min(eyeHeight_m - controls.target.y, distance);
      var across = Math.sqrt(Math.max(distance * distance - rise * rise, 0));
      var flat = new THREE.Vector2(offset.x, offset.z);
      if (flat.length() === 0) flat.set(0, 1);
      flat.setLength(across);
      camera.position.set(controls.target.x + flat.x, controls.target.y + rise,
                          controls.target.z + flat.y);
    }

    // A new vessel to follow: the same angle and zoom, framed afresh.
    function refocus() { framedRadius = null; }

    // The angle above the horizon at which the camera looks at its target, degrees.
    function elevation_deg() {
      var offset = camera.position.clone().sub(controls.target);
      return Math.asin(offset.y / Math.max(offset.length(), 1e-9)) * 180 / Math.PI;
    }

    return {
      controls: controls, follow: follow, refocus: refocus, elevation_deg: elevation_deg,
      orbit: orbit,
      framedRadius: function () { return framedRadius || minScreenRadius_m; },
      // Metres per pixel at the depth of the followed vessel, for a screen `height_px` tall.
      metresPerPixel: function (height_px) {
        var depth = camera.position.distanceTo(controls.target);
        return 2 * depth * Math.tan(camera.fov * Math.PI / 360) / height_px;
      }
    };
  }

  return { create: create };
})();
