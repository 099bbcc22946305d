// window.chrome.webview.postMessage for the program's pages. The page call
// hands each string to the program's relay (PostMessageRelay.js), which runs
// in a script world of its own: the page's scripts reach neither the relay
// nor the channel behind it, only this call and the event it raises.
// A value that is not a string posts "". A string longer than the program
// takes is not handed over at all, only its length, so that the program can
// log the refusal; the relay checks every string again, whoever raised it.
(function () {
  if (window.chrome && window.chrome.webview && window.chrome.webview.__quorvane) return;
  var limit = __QUORVANE_MAX_LENGTH__;
  var target = window;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var PostEvent = CustomEvent;
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    __quorvane: true,
    postMessage: function (message) {
      var text = (typeof message === 'string') ? message : '';
      dispatch.call(target, new PostEvent('quorvane-post', { detail: text.length > limit ? text.length : text }));
    }
  };
})();
