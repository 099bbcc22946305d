// The live-camera map: Leaflet with street tiles, imagery and a hybrid of
// both; one marker per camera, turned by its bearing, coloured by its kind.
// Talks to Quorvane through quorvanePost (quorvane_post.js). The page sets
// window.QuorvaneMapTexts (language) and the tile addresses before this runs.
(function () {
  var texts = window.QuorvaneMapTexts || {};
  var tiles = window.QuorvaneMapSources || {};
  // Markers are drawn on one canvas: thousands of them stay quick.
  var map = L.map('map', { zoomControl: true, worldCopyJump: true, preferCanvas: true }).setView([48.6, 31.2], 6);

  var street = function () {
    return L.tileLayer(tiles.street + '/{z}/{x}/{y}.png', { maxZoom: 19, attribution: texts.streetCredit });
  };
  var imagery = function () {
    return L.tileLayer(tiles.imagery + '/World_Imagery/MapServer/tile/{z}/{y}/{x}',
                       { maxZoom: 19, attribution: texts.imageryCredit });
  };
  var labels = function () {
    return L.tileLayer(tiles.imagery + '/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}',
                       { maxZoom: 19 });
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
