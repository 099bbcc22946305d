// Talking to Quorvane: quorvanePost('Call(arg)') posts "delphi:Call(arg)".
// Everything outside printable ASCII (and "%" itself) is percent-encoded as
// UTF-8 bytes, as the program's message grammar asks.
(function () {
  function encodeForBridge(text) {
    var out = '';
    var bytes = unescape(encodeURIComponent(String(text)));
    for (var i = 0; i < bytes.length; i++) {
      var code = bytes.charCodeAt(i);
      if (code >= 0x20 && code <= 0x7e && code !== 0x25) {
        out += bytes.charAt(i);
      } else {
        out += '%' + (code < 16 ? '0' : '') + code.toString(16).toUpperCase();
      }
    }
    return out;
  }

  // Text that must not break the call syntax: the separators become blanks.
  function argumentText(text) {
    return String(text).replace(/[,()]/g, ' ');
  }

  window.quorvanePost = function (call) {
    try {
      window.chrome.webview.postMessage('delphi:' + encodeForBridge(call));
    } catch (e) {
      // not inside Quorvane
    }
  };
  window.quorvaneArgument = argumentText;
})();
