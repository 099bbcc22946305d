// The live-camera map: Leaflet with street tiles, imagery and a hybrid of
// both; one marker per camera, turned by its bearing, coloured by its kind,
// all on one canvas, with clusters where markers would overlap.
// Talks to Quorvane through quorvanePost (quorvane_post.js). The page sets
// window.QuorvaneMapTexts (language) and the tile addresses before this runs.
(function () {
  var texts = window.QuorvaneMapTexts || {};
  var tiles = window.QuorvaneMapSources || {};

  // What did not load is said in a note over the map, one line per failure,
  // always as text: the addresses in it come from the settings. The program
  // hears of each kind of failure once per page load: MapFailed(code) when
  // code from the CDN (the map library's script or style sheet, the marker
  // index) did not come, MapFailed(tiles) when no map tiles come.
  var note = document.createElement('div');
  note.id = 'quorvane-note';
  note.className = 'quorvane-note';
  note.setAttribute('role', 'status');
  note.style.display = 'none';
  document.body.appendChild(note);
  var noteLines = {};
  var reported = {};

  function showNote(line, kind, text) {
    var node = noteLines[line];
    if (!node) {
      node = noteLines[line] = document.createElement('div');
      note.appendChild(node);
    }
    node.textContent = text;
    note.style.display = '';
    if (!reported[kind]) {
      reported[kind] = true;
      quorvanePost('MapFailed(' + kind + ')');
    }
  }

  function hideNote(line) {
    var node = noteLines[line];
    if (!node) return;
    note.removeChild(node);
    delete noteLines[line];
    if (!note.firstChild) note.style.display = 'none';
  }

  // The origin of an address, for the note; the address itself when it is
  // none.
  function origin(address) {
    try {
      return new URL(address, location.href).origin;
    } catch (e) {
      return String(address || '');
    }
  }

  // A text of the page with {0} replaced by value, taken as it is.
  function fill(text, value) {
    return String(text || '').replace('{0}', function () { return value; });
  }

  var libraryScript = document.querySelector('script[src*="/npm/leaflet@"]');
  var libraryStyle = document.querySelector('link[href*="/npm/leaflet@"]');
  // The library's script runs before this one or not at all (not fetched,
  // or refused by its hash).
  if (typeof window.L === 'undefined') {
    showNote('script', 'code', fill(texts.libraryFailed, origin(libraryScript ? libraryScript.src : '')));
    return;
  }
  // The marker index comes from the CDN as well; without it the map shows,
  // but no markers.
  var indexScript = document.querySelector('script[src*="/npm/supercluster@"]');
  var indexLoaded = typeof window.Supercluster !== 'undefined';
  if (!indexLoaded)
    showNote('index', 'code', fill(texts.markersFailed, origin(indexScript ? indexScript.src : '')));
  // A style sheet that did not come has no sheet once the page has loaded.
  function checkStyle() {
    if (libraryStyle && !libraryStyle.sheet)
      showNote('style', 'code', fill(texts.styleFailed, origin(libraryStyle.href)));
  }
  if (document.readyState === 'complete') checkStyle(); else window.addEventListener('load', checkStyle);

  var map = L.map('map', { zoomControl: true, worldCopyJump: true }).setView([48.6, 31.2], 6);

  // The tiles of the current map type: the note shows when one fails before
  // any has loaded (or after many failures in a row) or when none has come
  // within tileWait.ms of waiting, and goes as soon as one loads. Only time
  // in which the page's requests could move counts as waiting: every
  // tileWait.stepMs the page asks its own server for its address, and a step
  // whose answer took longer than tileWait.heldMs does not count (while the
  // program is held up, none of the page's requests moves, the tiles' no
  // more than this one).
  var tileWait = { ms: 20000, stepMs: 1000, heldMs: 2000 };
  var tileState = { loaded: 0, failedInRow: 0, waiting: false, waitedMs: 0 };
  function tilesFailed(base) {
    showNote('tiles', 'tiles', fill(texts.tilesFailed, origin(base)));
  }
  function resetTiles() {
    tileState = { loaded: 0, failedInRow: 0, waiting: false, waitedMs: 0 };
  }
  function waitForTiles(base) {
    var state = tileState;
    if (state.waiting || state.loaded) return;
    state.waiting = true;
    function step() {
      if (state !== tileState || state.loaded) return;
      var asked = performance.now();
      var answered = function () {
        if (state !== tileState || state.loaded) return;
        var took = performance.now() - asked;
        if (took <= tileWait.heldMs) state.waitedMs += tileWait.stepMs + took;
        if (state.waitedMs >= tileWait.ms) tilesFailed(base); else setTimeout(step, tileWait.stepMs);
      };
      fetch(location.href, { method: 'HEAD', cache: 'no-store' }).then(answered, answered);
    }
    setTimeout(step, tileWait.stepMs);
  }
  function watchTiles(layer, base) {
    layer.on('tileloadstart', function () {
      waitForTiles(base);
    });
    layer.on('tileload', function () {
      tileState.loaded++;
      tileState.failedInRow = 0;
      hideNote('tiles');
    });
    layer.on('tileerror', function () {
      tileState.failedInRow++;
      if (!tileState.loaded || tileState.failedInRow >= 8) tilesFailed(base);
    });
    return layer;
  }

  var street = function () {
    return watchTiles(L.tileLayer(tiles.street + '/{z}/{x}/{y}.png',
                                  { maxZoom: 19, attribution: texts.streetCredit }), tiles.street);
  };
  var imagery = function () {
    return watchTiles(L.tileLayer(tiles.imagery + '/World_Imagery/MapServer/tile/{z}/{y}/{x}',
                                  { maxZoom: 19, attribution: texts.imageryCredit }), tiles.imagery);
  };
  var labels = function () {
    return watchTiles(L.tileLayer(tiles.imagery + '/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}',
                                  { maxZoom: 19 }), tiles.imagery);
  };
  var layers = {
    roadmap: street(),
    satellite: imagery(),
    hybrid: L.layerGroup([imagery(), labels()])
  };
  var current = layers.roadmap.addTo(map);

  function number(value) {
    var n = parseFloat(value);
    return isNaN(n) ? 0 : n;
  }

  // A title as text, never as markup: it comes from the camera list.
  function titleNode(title) {
    var node = document.createElement('span');
    node.textContent = title;
    return node;
  }

  // Where a longitude and a latitude lie on the Web Mercator square, 0..1
  // each way (the projection Leaflet uses: tile pixels are these times
  // 256 * 2^zoom).
  function mercatorX(lng) {
    return lng / 360 + 0.5;
  }
  function mercatorY(lat) {
    var sin = Math.sin(lat * Math.PI / 180);
    var y = 0.5 - 0.25 * Math.log((1 + sin) / (1 - sin)) / Math.PI;
    return y < 0 ? 0 : y > 1 ? 1 : y;
  }

  // The cameras on one canvas above the tiles. They are kept in a spatial
  // index that also clusters them: at a zoom where markers would overlap,
  // one circle with their number stands for them; zoomed in far enough each
  // camera has its own marker again. A redraw asks the index for what lies in
  // the view and draws only that.
  var MarkerRadius = 8;
  var ClusterRadiusPx = 30;      // markers closer than this are one cluster
  var ClusterMaxZoom = 14;       // above it every camera has its own marker
  var HitSlack = 2;              // pixels around a marker that still hit it
  var KindColours = ['#d0341e', '#1e66d0'];  // live broadcast, camera stream
  var ClusterColour = '#6b4fbb';

  function pixelRatio() {
    return L.Browser.retina ? 2 : 1;
  }

  function clusterRadius(count) {
    return count < 10 ? 12 : count < 100 ? 14 : count < 1000 ? 17 : count < 10000 ? 20 : 23;
  }

  // The markers at their points: each a dot in its kind's colour with a
  // white centre and a tick pointing where the camera looks. A few paths
  // hold them all (the browser fills paths later, off the page's thread,
  // while each copy of a picture costs the page's thread).
  function drawMarkers(ctx, items) {
    var r = MarkerRadius, i, item, kind;
    ctx.lineCap = 'round';
    for (kind = 0; kind < 2; kind++) {
      ctx.beginPath();
      for (i = 0; i < items.length; i++) {
        item = items[i];
        if (!item.camera || (item.camera.site ? 0 : 1) !== kind) continue;
        var a = item.camera.bearing * Math.PI / 180, dx = Math.sin(a), dy = -Math.cos(a);
        ctx.moveTo(item.x + dx * r * 0.6, item.y + dy * r * 0.6);
        ctx.lineTo(item.x + dx * r * 2.2, item.y + dy * r * 2.2);
      }
      ctx.lineWidth = 3;
      ctx.strokeStyle = KindColours[kind];
      ctx.stroke();
    }
    var rims = new Path2D();
    for (kind = 0; kind < 2; kind++) {
      var dots = new Path2D();
      for (i = 0; i < items.length; i++) {
        item = items[i];
        if (!item.camera || (item.camera.site ? 0 : 1) !== kind) continue;
        dots.moveTo(item.x + r, item.y);
        dots.arc(item.x, item.y, r, 0, Math.PI * 2, false);
      }
      ctx.fillStyle = KindColours[kind];
      ctx.fill(dots);
      rims.addPath(dots);
    }
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = '#fff';
    ctx.stroke(rims);
    ctx.beginPath();
    for (i = 0; i < items.length; i++) {
      item = items[i];
      if (!item.camera) continue;
      ctx.moveTo(item.x + r * 0.35, item.y);
      ctx.arc(item.x, item.y, r * 0.35, 0, Math.PI * 2, false);
    }
    ctx.fillStyle = '#fff';
    ctx.fill();
  }

  // The clusters: circles with the number of cameras each stands for.
  function drawClusters(ctx, items) {
    var i, item;
    ctx.beginPath();
    for (i = 0; i < items.length; i++) {
      item = items[i];
      if (!item.cluster) continue;
      ctx.moveTo(item.x + item.r, item.y);
      ctx.arc(item.x, item.y, item.r, 0, Math.PI * 2, false);
    }
    ctx.fillStyle = ClusterColour;
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.strokeStyle = '#fff';
    ctx.stroke();
    ctx.fillStyle = '#fff';
    ctx.font = 'bold 11px sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (i = 0; i < items.length; i++) {
      item = items[i];
      if (item.cluster) ctx.fillText(String(item.cluster.point_count), item.x, item.y + 0.5);
    }
  }

  var CameraLayer = L.Renderer.extend({
    options: { padding: 0.25 },

    initialize: function (options) {
      L.Renderer.prototype.initialize.call(this, options);
      this._cameras = [];
      this._index = null;
      this._drawnView = '';
      this._hover = null;
      this._tip = L.tooltip({ direction: 'auto' });
      this.count = 0;     // cameras
      this.drawn = 0;     // markers and clusters in the last drawing
      this.clusters = 0;  // of which clusters
      this.drawMs = 0;    // how long the last drawing took
      this.readMs = 0;    // how long reading the last marker JSON took
      this.indexMs = 0;   // how long indexing its cameras took
    },

    _initContainer: function () {
      var canvas = this._container = document.createElement('canvas');
      canvas.className = 'quorvane-cameras';
      this._ctx = canvas.getContext('2d');
      L.DomEvent.on(canvas, 'mousemove', this._onMouseMove, this);
      L.DomEvent.on(canvas, 'click', this._onClick, this);
      L.DomEvent.on(canvas, 'mouseout', this._onMouseOut, this);
    },

    _destroyContainer: function () {
      L.DomEvent.off(this._container);
      L.DomUtil.remove(this._container);
      delete this._ctx;
    },

    // The canvas follows the view: moved, sized and drawn anew when a pan or
    // a zoom ends (during a pan it moves with the map; during a zoom the
    // renderer scales it).
    _update: function () {
      if (this._map._animatingZoom && this._bounds) return;
      L.Renderer.prototype._update.call(this);
      this.redraw();
    },

    // Replaces the cameras (objects with lat, lng, bearing, site, title,
    // index) and draws them.
    setCameras: function (cameras) {
      this._closeTip();
      this._cameras = cameras;
      this.count = cameras.length;
      var points = new Array(cameras.length);
      for (var i = 0; i < cameras.length; i++) {
        var camera = cameras[i];
        points[i] = { type: 'Feature', properties: camera, geometry: { type: 'Point', coordinates: [camera.lng, camera.lat] } };
      }
      var started = performance.now();
      this._index = new Supercluster({ radius: ClusterRadiusPx, extent: 256, maxZoom: ClusterMaxZoom, minPoints: 2 });
      this._index.load(points);
      this.indexMs = performance.now() - started;
      this._drawnView = '';
      if (this._map) this.redraw();
    },

    // What the index holds around the layer points min..max at the map's
    // zoom, each with its layer point (x, y) and the radius it is drawn with.
    _itemsIn: function (min, max) {
      var map = this._map, zoom = Math.round(map.getZoom()), items = [];
      if (!this._index) return items;
      var sw = map.layerPointToLatLng([min.x, max.y]), ne = map.layerPointToLatLng([max.x, min.y]);
      var west = sw.lng, east = ne.lng;
      if (east - west >= 360) { west = -180; east = 180; }
      var found = this._index.getClusters([west, Math.max(-90, sw.lat), east, Math.min(90, ne.lat)], zoom);
      var world = 256 * Math.pow(2, zoom), origin = map.getPixelOrigin();
      var centreX = map.project(map.getCenter(), zoom).x;
      for (var i = 0; i < found.length; i++) {
        var f = found[i], p = f.properties, c = f.geometry.coordinates;
        var cluster = !!p.cluster;
        var wx = (cluster ? mercatorX(c[0]) : p.x) * world;
        // Markers of the world copy nearest the view.
        if (wx - centreX > world / 2) wx -= world; else if (centreX - wx > world / 2) wx += world;
        items.push({
          x: Math.round(wx) - origin.x,
          y: Math.round((cluster ? mercatorY(c[1]) : p.y) * world) - origin.y,
          r: cluster ? clusterRadius(p.point_count) : MarkerRadius,
          camera: cluster ? null : p,
          cluster: cluster ? p : null,
          lng: c[0], lat: c[1]
        });
      }
      return items;
    },

    redraw: function () {
      if (!this._map || !this._bounds || !this._ctx) return;
      var started = performance.now();
      var b = this._bounds, size = b.getSize(), ratio = pixelRatio(), canvas = this._container;
      var view = [b.min.x, b.min.y, size.x, size.y, ratio, this._map.getZoom(), this._map.getPixelOrigin()].join();
      if (view === this._drawnView) return;
      this._drawnView = view;
      // After a zoom the marker under the pointer may be part of a cluster now.
      var zoom = this._map.getZoom();
      if (zoom !== this._drawnZoom) this._closeTip();
      this._drawnZoom = zoom;
      L.DomUtil.setPosition(canvas, b.min);
      // Setting the size clears the canvas.
      canvas.width = ratio * size.x;
      canvas.height = ratio * size.y;
      canvas.style.width = size.x + 'px';
      canvas.style.height = size.y + 'px';
      var ctx = this._ctx;
      ctx.setTransform(ratio, 0, 0, ratio, -b.min.x * ratio, -b.min.y * ratio);
      var reach = Math.ceil(MarkerRadius * 2.2 + 4);
      var items = this._itemsIn(b.min.subtract([reach, reach]), b.max.add([reach, reach]));
      drawMarkers(ctx, items);
      drawClusters(ctx, items);
      var clusters = 0;
      for (var i = 0; i < items.length; i++) if (items[i].cluster) clusters++;
      this.drawn = items.length;
      this.clusters = clusters;
      this.drawMs = performance.now() - started;
    },

    // The marker or cluster under a mouse event, the nearest when several.
    _hit: function (e) {
      if (!this._map) return null;
      var p = this._map.mouseEventToLayerPoint(e), reach = 24 + HitSlack;
      var items = this._itemsIn(p.subtract([reach, reach]), p.add([reach, reach]));
      var best = null, bestDistance = Infinity;
      for (var i = 0; i < items.length; i++) {
        var d = Math.sqrt((items[i].x - p.x) * (items[i].x - p.x) + (items[i].y - p.y) * (items[i].y - p.y));
        if (d <= items[i].r + HitSlack && d < bestDistance) {
          best = items[i];
          bestDistance = d;
        }
      }
      return best;
    },

    _sameItem: function (a, b) {
      if (!a || !b) return a === b;
      return a.camera ? a.camera === b.camera : !!b.cluster && a.cluster.cluster_id === b.cluster.cluster_id;
    },

    // The text shown on hovering: a camera's title, or for a cluster the
    // number of cameras it stands for; always as text.
    _tipContent: function (item) {
      return titleNode(item.camera ? item.camera.title : String(item.cluster.point_count));
    },

    _onMouseMove: function (e) {
      if (!this._map || this._map.dragging && this._map.dragging._draggable && this._map.dragging._draggable._moving) return;
      var item = this._hit(e);
      if (this._sameItem(item, this._hover)) return;
      this._closeTip();
      this._hover = item;
      if (!item) return;
      this._container.style.cursor = 'pointer';
      this._tip.setLatLng([item.lat, item.lng]).setContent(this._tipContent(item));
      this._map.openTooltip(this._tip);
    },

    _onMouseOut: function () {
      this._closeTip();
    },

    _closeTip: function () {
      this._hover = null;
      if (this._container) this._container.style.cursor = '';
      if (this._map && this._map.hasLayer(this._tip)) this._map.closeTooltip(this._tip);
    },

    _onClick: function (e) {
      var map = this._map;
      if (!map || map.dragging && map.dragging.moved()) return;
      var item = this._hit(e);
      if (!item) return;
      L.DomEvent.stop(e);
      if (item.camera) {
        quorvanePost('MarkerClick(' + number(item.camera.index) + ':' + quorvaneArgument(item.camera.title) + ')');
        return;
      }
      // A cluster opens: the map zooms in to where its cameras part.
      var zoom = Math.min(this._index.getClusterExpansionZoom(item.cluster.cluster_id), map.getMaxZoom());
      map.setView([item.lat, item.lng], Math.max(zoom, map.getZoom() + 1));
    }
  });

  window.setCenterLatLng = function (lat, lon) {
    map.setView([number(lat), number(lon)], map.getZoom());
  };

  window.changeMapType = function (type) {
    var next = layers[type];
    if (!next || next === current) return;
    map.removeLayer(current);
    resetTiles();
    current = next.addTo(map);
    current.bringToBack && current.bringToBack();
  };

  window.setCenterByAddress = function (address) {
    var url = tiles.geocoder + '/search?format=json&limit=1&accept-language=' + (texts.language || 'en') +
              '&q=' + encodeURIComponent(address);
    fetch(url).then(function (response) {
      if (!response.ok) throw new Error(texts.geocodeFailed + ' ' + response.status);
      return response.json();
    }).then(function (found) {
      if (!found || !found.length) {
        quorvanePost('geocodeError(' + quorvaneArgument(texts.notFound + ': ' + address) + ')');
        return;
      }
      map.setView([number(found[0].lat), number(found[0].lon)], Math.max(map.getZoom(), 10));
    }).catch(function (error) {
      quorvanePost('geocodeError(' + quorvaneArgument(String(error && error.message || error)) + ')');
    });
  };

  // Replaces the camera markers with those of the marker JSON and answers
  // their number. A long list comes in parts: part (from 0) of parts; the
  // parts before the last are only read, and the last one shows them all
  // and answers. Once the new markers are on the screen the page says so
  // with MarkersDrawn(count).
  var cameraLayer = new CameraLayer().addTo(map);
  var pending = { cameras: [], next: 0, readMs: 0 };
  if (indexLoaded) window.setMarkers = function (json, part, parts) {
    part = part || 0;
    parts = parts || 1;
    var started = performance.now();
    if (part === 0) pending = { cameras: [], next: 0, readMs: 0 };
    // A part out of its order belongs to no list being read.
    if (part !== pending.next) return -1;
    pending.next++;
    var list = [];
    try {
      list = JSON.parse(json);
    } catch (e) {
      list = [];
    }
    if (!Array.isArray(list)) list = [];
    var cameras = pending.cameras;
    for (var i = 0; i < list.length; i++) {
      var camera = list[i];
      if (!camera || camera.latitude === undefined || camera.longitude === undefined) continue;
      var lat = number(camera.latitude), lng = number(camera.longitude);
      cameras.push({
        lat: lat, lng: lng, x: mercatorX(lng), y: mercatorY(lat),
        bearing: number(camera.bearing), site: camera.videoType === 0,
        title: String(camera.title || ''), index: camera.index
      });
    }
    pending.readMs += performance.now() - started;
    if (part + 1 < parts) return cameras.length;
    cameraLayer.readMs = pending.readMs;
    pending = { cameras: [], next: 0, readMs: 0 };
    cameraLayer.setCameras(cameras);
    var count = cameras.length;
    requestAnimationFrame(function () {
      setTimeout(function () { quorvanePost('MarkersDrawn(' + count + ')'); }, 0);
    });
    quorvanePost('return=' + count);
    return count;
  };

  map.on('moveend', function () {
    var c = map.getCenter();
    quorvanePost('MapCenterChanged(' + c.lat.toFixed(6) + ',' + c.lng.toFixed(6) + ')');
  });
  map.on('zoomend', function () {
    quorvanePost('ZoomChanged(' + map.getZoom() + ')');
  });

  var legend = L.control({ position: 'bottomleft' });
  legend.onAdd = function () {
    var box = L.DomUtil.create('div', 'quorvane-legend');
    box.innerHTML = '<span class="quorvane-dot quorvane-camera"></span>' + texts.cameraKind +
                    '<br><span class="quorvane-dot quorvane-site"></span>' + texts.siteKind;
    return box;
  };
  legend.addTo(map);

  // For who looks at the page from outside (tests, the console).
  window.quorvaneMap = map;
  window.quorvaneMarkers = cameraLayer;
  window.quorvaneTileWait = tileWait;
  quorvanePost('ScriptLoaded()');
  map.whenReady(function () {
    quorvanePost('MapLoaded()');
  });
})();
