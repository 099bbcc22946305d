// The live-camera map: Leaflet with street tiles, imagery and a hybrid of
// both; one marker per camera, turned by its bearing, coloured by its kind.
// Talks to Quorvane through quorvanePost (quorvane_post.js). The page sets
// window.QuorvaneMapTexts (language) and the tile addresses before this runs.
(function () {
  var texts = window.QuorvaneMapTexts || {};
  var tiles = window.QuorvaneMapSources || {};
  var map = L.map('map', { zoomControl: true, worldCopyJump: true }).setView([48.6, 31.2], 6);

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

  function markerIcon(camera) {
    var kind = camera.videoType === 0 ? 'site' : 'camera';
    return L.divIcon({
      className: 'quorvane-marker quorvane-' + kind,
      iconSize: [26, 26],
      iconAnchor: [13, 13],
      html: '<div class="quorvane-arrow" style="transform: rotate(' + number(camera.bearing) + 'deg)"></div>'
    });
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
      var marker = L.marker([number(camera.latitude), number(camera.longitude)],
                            { icon: markerIcon(camera), title: String(camera.title || '') });
      marker.on('click', function () {
        quorvanePost('MarkerClick(' + camera.index + ':' + quorvaneArgument(camera.title || '') + ')');
      });
      marker.addTo(markers);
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

  quorvanePost('ScriptLoaded()');
  map.whenReady(function () {
    quorvanePost('MapLoaded()');
  });
})();
