// window.chrome.webview.postMessage for the program's pages: each string goes
// to the program over the web channel, in order; strings posted before the
// channel is up wait for it. A value that is not a string posts "".
// The token is this web view's own; the program drops messages without it,
// so a frame that opens its own channel cannot talk to the program.
(function () {
  if (window.chrome && window.chrome.webview && window.chrome.webview.__quorvane) return;
  var token = '__QUORVANE_TOKEN__';
  var pending = [];
  var host = null;
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    __quorvane: true,
    postMessage: function (message) {
      var text = (typeof message === 'string') ? message : '';
      if (host) { host.post(token, text); } else { pending.push(text); }
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.quorvaneHost;
    for (var i = 0; i < pending.length; i++) host.post(token, pending[i]);
    pending = [];
  });
})();
