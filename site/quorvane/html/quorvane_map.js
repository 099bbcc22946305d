// The live-camera map: Leaflet with street tiles, imagery and a hybrid of
// both; one marker per camera, turned by its bearing, coloured by its kind.
// Talks to Quorvane through quorvanePost (quorvane_post.js). The page sets
// window.QuorvaneMapTexts (language) and the tile addresses before this runs.
(function () {
  var texts = window.QuorvaneMapTexts || {};
  var tiles = window.QuorvaneMapSources || {};

  // What did not load is said in a note over the map, one line per failure,
  // always as text: the addresses in it come from the settings. The program
  // hears of each kind of failure once per page load: MapFailed(code) when
  // the map library (script or style sheet) did not come from the CDN,
  // MapFailed(tiles) when no map tiles come.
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
  // A style sheet that did not come has no sheet once the page has loaded.
  function checkStyle() {
    if (libraryStyle && !libraryStyle.sheet)
      showNote('style', 'code', fill(texts.styleFailed, origin(libraryStyle.href)));
  }
  if (document.readyState === 'complete') checkStyle(); else window.addEventListener('load', checkStyle);

  // Markers are drawn on one canvas: thousands of them stay quick.
  var map = L.map('map', { zoomControl: true, worldCopyJump: true, preferCanvas: true }).setView([48.6, 31.2], 6);

  // The tiles of the current map type: the note shows when one fails before
  // any has loaded (or after many failures in a row) or when none has come
  // in TileWaitMs, and goes as soon as one loads.
  var TileWaitMs = 20000;
  var tileState = { loaded: 0, failedInRow: 0, timer: null };
  function tilesFailed(base) {
    showNote('tiles', 'tiles', fill(texts.tilesFailed, origin(base)));
  }
  function resetTiles() {
    if (tileState.timer) clearTimeout(tileState.timer);
    tileState = { loaded: 0, failedInRow: 0, timer: null };
  }
  function watchTiles(layer, base) {
    layer.on('tileloadstart', function () {
      if (tileState.loaded || tileState.timer) return;
      tileState.timer = setTimeout(function () {
        if (!tileState.loaded) tilesFailed(base);
      }, TileWaitMs);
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
  var markers = L.layerGroup().addTo(map);

  function number(value) {
    var n = parseFloat(value);
    return isNaN(n) ? 0 : n;
  }

  // A camera on the canvas: a dot in its kind's colour with a white centre
  // and a tick pointing where the camera looks.
  var CameraMarker = L.CircleMarker.extend({
    _updateBounds: function () {
      var reach = this._radius * 2.4 + 2;
      var p = this._point, w = L.point(reach, reach);
      this._pxBounds = new L.Bounds(p.subtract(w), p.add(w));
    },
    _updatePath: function () {
      var renderer = this._renderer;
      if (!renderer._drawing || this._empty()) return;
      var ctx = renderer._ctx, p = this._point, r = this._radius;
      var a = this.options.bearing * Math.PI / 180, dx = Math.sin(a), dy = -Math.cos(a);
      ctx.beginPath();
      ctx.moveTo(p.x + dx * r * 0.6, p.y + dy * r * 0.6);
      ctx.lineTo(p.x + dx * r * 2.2, p.y + dy * r * 2.2);
      ctx.lineWidth = 3;
      ctx.lineCap = 'round';
      ctx.strokeStyle = this.options.fillColor;
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(p.x, p.y, r, 0, Math.PI * 2, false);
      renderer._fillStroke(ctx, this);
      ctx.beginPath();
      ctx.arc(p.x, p.y, r * 0.35, 0, Math.PI * 2, false);
      ctx.fillStyle = '#fff';
      ctx.fill();
    }
  });

  function cameraMarker(camera) {
    var site = camera.videoType === 0;
    return new CameraMarker([number(camera.latitude), number(camera.longitude)], {
      radius: 8, weight: 1.5, color: '#fff', fillOpacity: 1,
      fillColor: site ? '#d0341e' : '#1e66d0', bearing: number(camera.bearing)
    });
  }

  // A title as text, never as markup: it comes from the camera list.
  function titleNode(title) {
    var node = document.createElement('span');
    node.textContent = title;
    return node;
  }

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
  // their number.
  window.setMarkers = function (json) {
    var cameras = [];
    try {
      cameras = JSON.parse(json);
    } catch (e) {
      cameras = [];
    }
    if (!Array.isArray(cameras)) cameras = [];
    markers.clearLayers();
    var count = 0;
    cameras.forEach(function (camera) {
      if (!camera || camera.latitude === undefined || camera.longitude === undefined) return;
      var title = String(camera.title || '');
      var marker = cameraMarker(camera);
      marker.bindTooltip(function () { return titleNode(title); });
      marker.on('click', function () {
        quorvanePost('MarkerClick(' + number(camera.index) + ':' + quorvaneArgument(title) + ')');
      });
      markers.addLayer(marker);
      count++;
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

  window.quorvaneMap = map;  // for who looks at the page from outside (tests, the console)
  quorvanePost('ScriptLoaded()');
  map.whenReady(function () {
    quorvanePost('MapLoaded()');
  });
})();
