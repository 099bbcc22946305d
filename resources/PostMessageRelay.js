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
  // One word of a refusal is on its way at a time: refusals made meanwhile
  // are told in one more word when the program has answered, so a page that
  // keeps posting long strings costs the program one small call per answer.
  var refusing = false;
  var refusedMeanwhile = 0;  // the length of the last string refused meanwhile
  var refuse = function (length) {
    if (refusing) { refusedMeanwhile = length; return; }
    refusing = true;
    host.refused(token, length, function () {
      refusing = false;
      var next = refusedMeanwhile;
      refusedMeanwhile = 0;
      if (next) refuse(next);
    });
  };
  var send = function (item) {
    if (typeof item === 'string') host.post(token, item); else refuse(item);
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
