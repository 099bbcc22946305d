// The program's end of the page call, in a script world of its own that the
// page's scripts cannot enter: only this script holds the web channel (its
// transport exists in this world alone) and this web view's token.
// Each string the page posts arrives here synchronously, in order, and is
// checked before anything is sent: a string longer than the program takes is
// never sent, only its length, so the program logs the refusal without ever
// reading the string. Strings posted before the channel is up wait for it.
(function () {
  if (window.__quorvaneRelay) return;
  window.__quorvaneRelay = true;
  var token = '__QUORVANE_TOKEN__';
  var limit = __QUORVANE_MAX_LENGTH__;
  var pending = [];
  var host = null;
  var send = function (item) {
    if (typeof item === 'string') host.post(token, item); else host.refused(token, item);
  };
  window.addEventListener('quorvane-post', function (event) {
    var detail = event.detail;
    var item;
    if (typeof detail === 'string') {
      item = detail.length > limit ? detail.length : detail;
    } else if (typeof detail === 'number' && detail > limit && detail <= Number.MAX_SAFE_INTEGER) {
      item = Math.floor(detail);  // the page call's word for a string it did not hand over
    } else {
      return;
    }
    if (host) send(item); else pending.push(item);
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.quorvaneHost;
    for (var i = 0; i < pending.length; i++) send(pending[i]);
    pending = [];
  });
})();
